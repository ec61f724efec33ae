#include "genesis_pad_text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bad_value.h"

const char *const kGenKeyName[kGenButtonCount] = {"Up", "Down", "Left", "Right", "A", "B",
                                                  "C",  "Start", "X",  "Y",     "Z", "Mode"};
const int32_t kGenDefaultKeyP1[kGenButtonCount] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
const int32_t kGenDefaultKeyP2[kGenButtonCount] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
const PadBinding kGenDefaultPad[kGenButtonCount] = {
    {1, 11, 0}, {1, 12, 0}, {1, 13, 0}, {1, 14, 0}, {1, 1, 0}, {1, 0, 0},
    {1, 2, 0},  {1, 6, 0},  {1, 3, 0},  {1, 9, 0},  {1, 10, 0}, {1, 4, 0},
};

namespace {

// Saturated so a huge number cannot wrap into a small valid index.
int32_t pad_text_number(const char *text) {
    long v = strtol(text, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    return (int32_t)v;
}

// The whole of [text, end) digits, few enough for an index.
bool index_text(const char *text, const char *end) {
    if (text == end || end - text > 9) return false;
    for (const char *p = text; p != end; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

}  // namespace

const char kGenPadTextAllowed[] = "none, button:N or axis:N:+ or axis:N:-";

bool gen_pad_text_ok(const char *text) {
    if (!text) return false;
    if (strcmp(text, "none") == 0) return true;
    const char *end = text + strlen(text);
    if (strncmp(text, "button:", 7) == 0) return index_text(text + 7, end);
    if (strncmp(text, "axis:", 5) != 0) return false;
    // The sign left out reads as "+", as gen_parse_pad reads it.
    const char *sign = strchr(text + 5, ':');
    if (!sign) return index_text(text + 5, end);
    return (sign[1] == '+' || sign[1] == '-') && sign[2] == '\0' && index_text(text + 5, sign);
}

void format_pad_bind(const PadBinding *binding, char *text) {
    if (binding->kind == 1)
        snprintf(text, kPadBindTextSize, "button:%d", binding->index);
    else if (binding->kind == 2)
        snprintf(text, kPadBindTextSize, "axis:%d:%c", binding->index, binding->sign < 0 ? '-' : '+');
    else
        snprintf(text, kPadBindTextSize, "none");
}

void gen_parse_pad(const char *text, PadBinding *binding) {
    binding->kind = 0;
    binding->index = 0;
    binding->sign = 0;
    if (!text) return;
    if (strncmp(text, "button:", 7) == 0) {
        binding->kind = 1;
        binding->index = pad_text_number(text + 7);
    } else if (strncmp(text, "axis:", 5) == 0) {
        binding->kind = 2;
        binding->index = pad_text_number(text + 5);
        const char *last = strrchr(text, ':');
        binding->sign = last[1] == '-' ? -1 : 1;
    }
}

const char kGenKeyTextAllowed[] = "a whole number from 0 to 511";
static_assert(kGenKeyCodeMax == 511, "kGenKeyTextAllowed names the largest scancode");

bool gen_key_text_read(const char *text, int32_t *code) {
    int64_t v = 0;
    if (!bad_value_integer(text, true, &v) || v < 0 || v > kGenKeyCodeMax) return false;
    *code = (int32_t)v;
    return true;
}

void gen_settings_say_not_taken(const char *section, const char *key, const char *value, const char *allowed,
                                const char *used) {
    char name[96];
    snprintf(name, sizeof name, "settings.ini [%s] %.48s", section, key);
    bad_value_say_once(name, value, allowed, used);
}

int gen_input_section_player(const char *name) {
    if (!name || strncmp(name, "input.p", 7) != 0) return -1;
    const char digit = name[7];
    if (digit < '1' || digit >= '1' + kGenInputSections || name[8] != '\0') return -1;
    return digit - '1';
}

void gen_input_section_name(int player, char *out) { snprintf(out, kGenEntryNameSize, "input.p%d", player + 1); }

void gen_bind_entry_name(GenBindKind kind, int button, char *out) {
    snprintf(out, kGenEntryNameSize, "%s.%s", kind == kGenBindKey ? "key" : "pad", kGenKeyName[button]);
}

void gen_bind_entry_value(GenBindKind kind, int button, const int32_t *keys, const PadBinding *pads, char *out) {
    if (kind == kGenBindKey)
        snprintf(out, kPadBindTextSize, "%d", keys[button]);
    else
        format_pad_bind(&pads[button], out);
}

GenBindRead gen_bind_entry_read(const char *name, const char *value, int32_t *keys, PadBinding *pads) {
    GenBindRead read{kGenBindNone, -1, false};
    if (strncmp(name, "key.", 4) == 0) read.kind = kGenBindKey;
    else if (strncmp(name, "pad.", 4) == 0) read.kind = kGenBindPad;
    else return read;
    for (int b = 0; b < kGenButtonCount; b++)
        if (strcmp(name + 4, kGenKeyName[b]) == 0) read.button = b;
    if (read.button < 0) return GenBindRead{kGenBindNone, -1, false};
    if (read.kind == kGenBindKey) {
        read.taken = gen_key_text_read(value, &keys[read.button]);
    } else {
        read.taken = gen_pad_text_ok(value);
        if (read.taken) gen_parse_pad(value, &pads[read.button]);
    }
    return read;
}
