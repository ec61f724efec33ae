/*
 * Checks settings given as text against a range, a shape or a word list, and prints one line to
 * standard error when a value is refused. The readers return a parsed value or the caller's
 * fallback (for pairs and words, a status or an index) and hand refusals to bad_value_say_once,
 * which remembers what it has said in a table shared by all threads under a lock.
 * bad_value_integer stands apart: it prints nothing and leaves the answer to its caller.
 */
#include "bad_value.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "identity_hash.h"

void bad_value_say(const char *name, const char *value, const char *allowed, const char *used) {
    fprintf(stderr, "%s: '%.64s%s' is not allowed (%s); using %s\n", name, value, strlen(value) > 64 ? "..." : "",
            allowed, used);
}

namespace {

// Name-and-value pairs already said. Past the last slot a value is said again:
// more bad switches than that in one run is a script, not a user.
enum { kSaidMax = 64 };
uint64_t s_said[kSaidMax];
int s_said_count;
std::mutex s_said_lock;

// The = between the parts keeps AB with C and A with BC from feeding the hash the same bytes.
uint64_t said_key(const char *name, const char *value) {
    uint64_t h = genesis_fnv1a64(name, strlen(name));
    h = genesis_fnv1a64("=", 1, h);
    return genesis_fnv1a64(value, strlen(value), h);
}

}  // namespace

// While the table has room, the key is recorded under the lock before the line is printed, so of
// two threads with the same bad value only one prints. The printing itself happens after the lock
// is released.
void bad_value_say_once(const char *name, const char *value, const char *allowed, const char *used) {
    const uint64_t key = said_key(name, value);
    {
        std::lock_guard<std::mutex> hold(s_said_lock);
        for (int i = 0; i < s_said_count; ++i)
            if (s_said[i] == key) return;
        if (s_said_count < kSaidMax) s_said[s_said_count++] = key;
    }
    bad_value_say(name, value, allowed, used);
}

namespace {

// A number's fallback as the line says it, when the caller names none.
const char *used_text(const char *used, int64_t fallback, char *buf, size_t room) {
    if (used) return used;
    snprintf(buf, room, "%" PRId64, fallback);
    return buf;
}

bool is_digit(char c, int base) {
    return (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// The whole of [text, end) digits of `base` making a number in lo..hi (no
// sign, no space, no prefix).
bool whole_in(const char *text, const char *end, int base, int64_t lo, int64_t hi, int64_t *out) {
    if (text == end) return false;
    for (const char *p = text; p != end; ++p)
        if (!is_digit(*p, base)) return false;
    errno = 0;
    char *stop = nullptr;
    const unsigned long long v = strtoull(text, &stop, base);
    // strtoull stops by itself at the first character that is no digit, here the separator or the
    // terminator, and that must be end. The INT64_MAX test comes before the casts below, which
    // would otherwise turn a large value negative.
    if (stop != end || errno == ERANGE || v > (unsigned long long)INT64_MAX) return false;
    if ((int64_t)v < lo || (int64_t)v > hi) return false;
    *out = (int64_t)v;
    return true;
}

void range_text(char *buf, size_t room, const char *kind, int64_t lo, int64_t hi, bool hex) {
    if (hi == INT64_MAX) snprintf(buf, room, "a %s, %" PRId64 " or more", kind, lo);
    else if (hex) snprintf(buf, room, "a %s from %" PRIX64 " to %" PRIX64, kind, lo, hi);
    else snprintf(buf, room, "a %s from %" PRId64 " to %" PRId64, kind, lo, hi);
}

int64_t number_in(const char *name, const char *text, int base, int64_t lo, int64_t hi, int64_t fallback,
                  const char *used) {
    if (!text || !text[0]) return fallback;
    const char *digits = text;
    // 0x1F is read from 1F on, as 31; 0x alone leaves no digits and is refused.
    if (base == 16 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) digits += 2;
    int64_t v;
    if (whole_in(digits, digits + strlen(digits), base, lo, hi, &v)) return v;
    char allowed[96], fallback_text[24];
    range_text(allowed, sizeof allowed, base == 16 ? "hex number" : "whole number", lo, hi, base == 16);
    bad_value_say_once(name, text, allowed, used_text(used, fallback, fallback_text, sizeof fallback_text));
    return fallback;
}

}  // namespace

bool bad_value_integer(const char *text, bool note_may_follow, int64_t *out) {
    if (!text) return false;
    const char *p = text;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const int digit = *p - '0';
        // Compares before multiplying, as v * 10 + digit could overflow. Once v is INT64_MAX it
        // stays there, and its negative also fits, so the sign can wait until the end.
        v = v > (INT64_MAX - digit) / 10 ? INT64_MAX : v * 10 + digit;
    }
    if (note_may_follow) {
        while (*p == ' ' || *p == '\t') ++p;
        // With a note allowed, "30 ; fast" reads as 30, while "30 fast" stops at the f and is
        // refused.
        if (*p == ';' || *p == '#') p += strlen(p);
    }
    if (*p != '\0') return false;
    *out = negative ? -v : v;
    return true;
}

int64_t bad_value_number(const char *name, const char *text, int64_t lo, int64_t hi, int64_t fallback,
                         const char *used) {
    return number_in(name, text, 10, lo, hi, fallback, used);
}

int64_t bad_value_env_number(const char *name, int64_t lo, int64_t hi, int64_t fallback, const char *used) {
    return number_in(name, getenv(name), 10, lo, hi, fallback, used);
}

int64_t bad_value_hex(const char *name, const char *text, int64_t lo, int64_t hi, int64_t fallback,
                      const char *used) {
    return number_in(name, text, 16, lo, hi, fallback, used);
}

double bad_value_decimal(const char *name, const char *text, double lo, double hi, double fallback,
                         const char *used) {
    if (!text || !text[0]) return fallback;
    // Digits and one point only: strtod would also take "inf", "1e3" and hex.
    bool digits = false, point = false, plain = true;
    for (const char *p = text; *p && plain; ++p) {
        if (*p >= '0' && *p <= '9') digits = true;
        else if (*p == '.' && !point) point = true;
        else plain = false;
    }
    if (plain && digits) {
        const double v = strtod(text, nullptr);
        // lo is outside the range and hi inside: for 0 to 4, "0" is refused and "4" taken. A lone
        // point never gets here because digits stays false.
        if (v > lo && v <= hi) return v;
    }
    char allowed[96], fallback_text[24];
    snprintf(allowed, sizeof allowed, "a number above %g and at most %g", lo, hi);
    if (!used) snprintf(fallback_text, sizeof fallback_text, "%g", fallback);
    bad_value_say_once(name, text, allowed, used ? used : fallback_text);
    return fallback;
}

int bad_value_pair(const char *name, const char *text, const BadValuePair &pair, int64_t out[2], const char *used) {
    if (!text || !text[0]) return 0;
    const char *sep = strchr(text, pair.sep);
    const char *end = text + strlen(text);
    // The second slot starts from the caller's out[1], so that must be set before the call: it is
    // the answer when an unordered pair leaves the second number out.
    int64_t v[2] = {0, out[1]};
    bool ok = whole_in(text, sep ? sep : end, 10, pair.lo[0], pair.hi[0], &v[0]);
    if (ok && sep) ok = whole_in(sep + 1, end, 10, pair.lo[1], pair.hi[1], &v[1]);
    else if (ok) ok = pair.second_optional;
    // In an ordered pair with an optional second, "5" gives 5 and 5; "9:4" is refused even if both
    // numbers are in range.
    if (ok && pair.ordered) {
        if (!sep) v[1] = v[0];
        ok = v[1] >= v[0];
    }
    if (!ok) {
        bad_value_say_once(name, text, pair.form, used);
        return -1;
    }
    out[0] = v[0];
    out[1] = v[1];
    return 1;
}

int bad_value_env_flag(const char *name, int fallback) {
    static const char *const kFlag[] = {"0", "1"};
    // The index is the flag's value, so the order of kFlag matters; -1 covers unset and refused
    // alike, and both take the fallback.
    const int v = bad_value_word(name, getenv(name), kFlag, 2, fallback ? "1 (on)" : "0 (off)");
    return v < 0 ? fallback : v;
}

int bad_value_word(const char *name, const char *text, const char *const *words, int count, const char *used) {
    if (!text || !text[0]) return -1;
    for (int i = 0; i < count; ++i)
        if (strcmp(text, words[i]) == 0) return i;
    char allowed[256];
    size_t n = 0;
    allowed[0] = '\0';
    // snprintf returns the length it wanted, so n can pass the buffer's size; the loop test then
    // stops before the subtraction wraps. Three words come out as "a, b or c".
    for (int i = 0; i < count && n < sizeof allowed; ++i)
        n += (size_t)snprintf(allowed + n, sizeof allowed - n, "%s%s", i == 0 ? "" : i + 1 == count ? " or " : ", ",
                              words[i]);
    bad_value_say_once(name, text, allowed, used);
    return -1;
}
