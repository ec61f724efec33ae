// The Genesis button table, the default bindings and the pad binding text
// ("button:%d", "axis:%d:%c", "none"). Shared by the launcher's bindings and
// the game host's settings.ini code, so both read and write the same lines.
#pragma once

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
