// The Genesis button table, the default bindings, the pad binding text
// ("button:%d", "axis:%d:%c", "none") and the players' sections of
// settings.ini ("[input.p1]".."[input.p6]" with "key.Up = 82" and "pad.Up =
// button:11" entries). Shared by the launcher's bindings and the game host's
// settings.ini code, so both read and write the same lines by one rule.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    kGenButtonCount = 12,
    kPadBindTextSize = 32,
    kGenKeyCodeMax = 511,  // SDL's scancodes are below 512
};

// kind: 0 none, 1 controller button, 2 controller axis.
// sign: -1 or +1 for an axis (which half presses the button), else 0.
struct PadBinding {
    int32_t kind;
    int32_t index;
    int32_t sign;
};

// Button order of key and pad arrays and of the settings.ini entry names.
extern const char *const kGenKeyName[kGenButtonCount];
extern const int32_t kGenDefaultKeyP1[kGenButtonCount];
extern const int32_t kGenDefaultKeyP2[kGenButtonCount];
extern const PadBinding kGenDefaultPad[kGenButtonCount];

// Writes the binding's text into a 32-byte buffer.
void format_pad_bind(const PadBinding *binding, char *text);
// Reads a binding text; anything unrecognised (null included) gives kind 0.
void gen_parse_pad(const char *text, PadBinding *binding);
// Whether a pad entry's text is a binding: "none", "button:N" or "axis:N:+" /
// "axis:N:-" (the sign left out is "+"), N digits. kGenPadTextAllowed says so
// in a bad value's line.
bool gen_pad_text_ok(const char *text);
extern const char kGenPadTextAllowed[];

// A key entry's value: wholly a base-10 number, a note after it allowed, as
// every settings number is read (bad_value_integer), that is one of SDL's
// scancodes, 0..kGenKeyCodeMax; kGenKeyTextAllowed says
// so in a bad value's line.
bool gen_key_text_read(const char *text, int32_t *code);
extern const char kGenKeyTextAllowed[];

// The one line a value of settings.ini that its key does not take gets, once
// however often the file is read: "settings.ini [section] key: 'value' is
// not allowed (allowed); using used".
void gen_settings_say_not_taken(const char *section, const char *key, const char *value, const char *allowed,
                                const char *used);

// ---- The players' sections ----

enum {
    kGenInputSections = 6,  // "[input.p1]".."[input.p6]"
    kGenEntryNameSize = 24, // "input.p6", "key.Start", with room for any int
};

// The player (0-based) a section name selects ("input.p1" is 0), else -1.
int gen_input_section_player(const char *name);
// The section's name of a player (0-based) into kGenEntryNameSize bytes.
void gen_input_section_name(int player, char *out);

enum GenBindKind : uint8_t { kGenBindNone, kGenBindKey, kGenBindPad };
constexpr GenBindKind kGenBindKinds[] = {kGenBindKey, kGenBindPad};  // in the file's order

// An entry's name, "key.Up" or "pad.Mode", into kGenEntryNameSize bytes.
void gen_bind_entry_name(GenBindKind kind, int button, char *out);
// Its value as written, from the player's keys[] and pads[] (32 bytes).
void gen_bind_entry_value(GenBindKind kind, int button, const int32_t *keys, const PadBinding *pads, char *out);

// What one entry of a player's section (name and value as ini_parse_line
// gives them) did to that player's keys[] and pads[].
struct GenBindRead {
    GenBindKind kind;  // kGenBindNone: not a binding entry; nothing changed
    int button;
    bool taken;        // false: no value the game takes (the kind's allowed
                       // text says which are); the binding keeps what it held
};
GenBindRead gen_bind_entry_read(const char *name, const char *value, int32_t *keys, PadBinding *pads);
