// The one line a user's value the program cannot take gets, wherever it was
// read (an environment switch, settings.ini, debug.ini): it names the value,
// the values allowed and the one used instead. Writes to standard error only;
// any thread.
//
// The readers below are for switches read where they are used, some of them
// every frame: each says a bad value once per process (per name and value),
// however often it is read. Unset or empty reads as the fallback without a
// word. `used` is what the line says is used instead.
#pragma once

#include <cstdint>

// "NAME: 'value' is not allowed (allowed); using used". The value is shown cut
// short at 64 characters: a settings line may be as long as the file.
void bad_value_say(const char *name, const char *value, const char *allowed, const char *used);
// bad_value_say, once per process for a name and value however often read.
void bad_value_say_once(const char *name, const char *value, const char *allowed, const char *used);

// The one rule for "is this text a number" in a user's settings and
// switches: an optional sign and base-10 digits, nothing before them and
// nothing after, but for a settings file's note (blanks, then ';' or '#')
// when note_may_follow. Saturated at int64's ends, so a huge number stays
// huge. false for any other text ("abc", "4x", " 4"): the caller uses its
// default, never a number made up from part of the text.
bool bad_value_integer(const char *text, bool note_may_follow, int64_t *out);

// The whole text a base-10 whole number in lo..hi; else fallback.
int64_t bad_value_number(const char *name, const char *text, int64_t lo, int64_t hi, int64_t fallback,
                         const char *used);

// bad_value_number on the environment switch `name`.
int64_t bad_value_env_number(const char *name, int64_t lo, int64_t hi, int64_t fallback, const char *used);

// The whole text a hex number in lo..hi, "0x" before it allowed; else fallback.
int64_t bad_value_hex(const char *name, const char *text, int64_t lo, int64_t hi, int64_t fallback,
                      const char *used);

// The whole text a decimal number above lo and at most hi ("2", "1.5"); else
// fallback.
double bad_value_decimal(const char *name, const char *text, double lo, double hi, double fallback,
                         const char *used);

// Two base-10 whole numbers joined by `sep` ("from:to", "WxH"), each in its
// lo..hi. `form` says the pair's shape and ranges in the line.
struct BadValuePair {
    const char *form;
    char sep;
    bool second_optional; // "period" alone stands for "period:" with out[1] as given
    bool ordered;         // the second not below the first; left out, it is the first
    int64_t lo[2], hi[2];
};
// 1 with out[] filled (out[1] kept when the second is left out), 0 unset or
// empty, -1 said; out[] is untouched unless 1.
int bad_value_pair(const char *name, const char *text, const BadValuePair &pair, int64_t out[2],
                   const char *used);

// The environment switch `name` exactly "0" or "1" as 0 or 1; else
// fallback, said as "0 (off)" or "1 (on)".
int bad_value_env_flag(const char *name, int fallback);

// The text one of words[0..count); its index, else -1 (said unless unset or
// empty). The line lists the words.
int bad_value_word(const char *name, const char *text, const char *const *words, int count, const char *used);
