// The switch readers on arbitrary text: no crash; each answer is inside its
// range or the fallback, a pair is filled only when taken, and a number read
// is the one its digits spell.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bad_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const char *t = text.c_str();
    const int64_t n = bad_value_number("F_NUMBER", t, 1, 64, -1, nullptr);
    if (n != -1 && (n < 1 || n > 64)) abort();
    const int64_t h = bad_value_hex("F_HEX", t, 0, 0xFFFFFF, -1, "none");
    if (h != -1 && (h < 0 || h > 0xFFFFFF)) abort();
    const double d = bad_value_decimal("F_DECIMAL", t, 1.0, 4.0, 0.0, "none");
    if (d != 0.0 && !(d > 1.0 && d <= 4.0)) abort();
    static const BadValuePair kSpan = {"from[:to]", ':', true, true, {0, 0}, {INT64_MAX, INT64_MAX}};
    int64_t span[2] = {-1, -1};
    const int r = bad_value_pair("F_SPAN", t, kSpan, span, "none");
    if (r == 1 ? (span[0] < 0 || span[1] < span[0]) : (span[0] != -1 || span[1] != -1)) abort();
    // A number taken is one the text's digits spell: a short one reads back
    // the same through strtoll.
    for (bool note : {false, true}) {
        int64_t v = 0;
        if (bad_value_integer(t, note, &v) && size < 12 && v != std::strtoll(t, nullptr, 10)) abort();
    }
    static const char *const kWords[] = {"exec", "cpu", "ram"};
    const int w = bad_value_word("F_WORD", t, kWords, 3, "none");
    if (w < -1 || w > 2) abort();
    return 0;
}
