// The readers of a switch's value: a value they take is used without a word;
// any other gets one line naming the switch and the values allowed (once per
// value, however often it is read), and the fallback is used.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bad_value.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// What a settings or switch value counts as a number: the whole text, a
// sign allowed; a settings file's note only where one may follow.
TEST(BadValue, ANumberIsTheWholeText) {
    // Overflow clamps to INT64_MAX or -INT64_MAX and still counts as a number. With a note
    // allowed, trailing blanks or text after ; or # may follow the digits, but a bare word may
    // not. Hex is not read here.
    const struct {
        const char *text;
        bool note_may_follow, number;
        int64_t value;
    } cases[] = {
        {"60", false, true, 60},
        {"-5", false, true, -5},
        {"+7", false, true, 7},
        {"99999999999999999999", false, true, INT64_MAX},
        {"-99999999999999999999", false, true, -INT64_MAX},
        {"abc", false, false, 0},
        {"4x", false, false, 0},
        {" 4", false, false, 0},
        {"4 ", false, false, 0},
        {"", false, false, 0},
        {"-", false, false, 0},
        {"0x10", false, false, 0},
        {"4 ; mine", false, false, 0},
        {"4 ; mine", true, true, 4},
        {"4# mine", true, true, 4},
        {"4  ", true, true, 4},
        {"4 mine", true, false, 0},
        {"4x", true, false, 0},
        {"; 4", true, false, 0},
    };
    for (const auto &c : cases) {
        int64_t v = 0;
        EXPECT_EQ(bad_value_integer(c.text, c.note_may_follow, &v), c.number) << c.text;
        // The stored value is compared only for accepted text; the rows of refused text make no
        // promise about it.
        if (c.number) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    int64_t v = 0;
    // Null text is not a number, even where a note may follow.
    EXPECT_FALSE(bad_value_integer(nullptr, true, &v));
}

TEST(BadValue, NumbersTakeTheWholeTextInRange) {
    struct Case {
        const char *name, *text;
        int64_t lo, hi, fallback;
        // Words for the message in place of the fallback number: "none" is printed for -1, while
        // null prints the number itself.
        const char *used;
        int64_t expected;
        // Expected stderr text; empty means the value was used, or was unset or blank, without a
        // word. An upper limit of INT64_MAX is worded "0 or more" instead of as a range. The
        // 20-digit row is refused here, not clamped as in the test above.
        const char *line;
    } cases[] = {
        {"T_FRAME", "12", 0, INT64_MAX, 0, nullptr, 12, ""},
        {"T_FRAME", nullptr, 0, INT64_MAX, 7, nullptr, 7, ""},
        {"T_FRAME", "", 0, INT64_MAX, 7, nullptr, 7, ""},
        {"T_FRAME", "12x", 0, INT64_MAX, 0, nullptr, 0,
         "T_FRAME: '12x' is not allowed (a whole number, 0 or more); using 0\n"},
        {"T_FRAME", "-1", 0, INT64_MAX, -1, "none", -1,
         "T_FRAME: '-1' is not allowed (a whole number, 0 or more); using none\n"},
        {"T_FRAME", " 5", 0, INT64_MAX, 0, nullptr, 0,
         "T_FRAME: ' 5' is not allowed (a whole number, 0 or more); using 0\n"},
        {"T_FRAME", "99999999999999999999", 0, INT64_MAX, 0, nullptr, 0,
         "T_FRAME: '99999999999999999999' is not allowed (a whole number, 0 or more); using 0\n"},
        {"T_FD", "65", 1, 64, 3, nullptr, 3, "T_FD: '65' is not allowed (a whole number from 1 to 64); using 3\n"},
        {"T_FD", "64", 1, 64, 3, nullptr, 64, ""},
    };
    for (const Case &c : cases) {
        // Captures each row separately, so an empty line proves silence for that row. Bad values
        // are reported once per switch and value, so a new bad row needs a text not yet used with
        // the same name.
        CaptureStderr();
        EXPECT_EQ(bad_value_number(c.name, c.text, c.lo, c.hi, c.fallback, c.used), c.expected)
            << (c.text ? c.text : "(unset)");
        EXPECT_EQ(GetCapturedStderr(), c.line) << (c.text ? c.text : "(unset)");
    }
}

// Digits may be in either case with one optional 0x. 1000000 is read as hex, one above the limit
// of FFFFFF. A prefix without digits is refused, and so is a second prefix, which strtoull would
// accept if the first had been stripped by hand.
TEST(BadValue, HexAddresses) {
    struct Case {
        const char *text;
        int64_t expected;
        const char *line;
    } cases[] = {
        {"43E8", 0x43E8, ""},
        {"0x43e8", 0x43E8, ""},
        {"FFFFFF", 0xFFFFFF, ""},
        {"1000000", 0, "T_PC: '1000000' is not allowed (a hex number from 0 to FFFFFF); using none\n"},
        {"43G8", 0, "T_PC: '43G8' is not allowed (a hex number from 0 to FFFFFF); using none\n"},
        {"0x", 0, "T_PC: '0x' is not allowed (a hex number from 0 to FFFFFF); using none\n"},
        {"0x0x12", 0, "T_PC: '0x0x12' is not allowed (a hex number from 0 to FFFFFF); using none\n"},
    };
    for (const Case &c : cases) {
        CaptureStderr();
        EXPECT_EQ(bad_value_hex("T_PC", c.text, 0, 0xFFFFFF, 0, "none"), c.expected) << c.text;
        EXPECT_EQ(GetCapturedStderr(), c.line) << c.text;
    }
}

// The low end is excluded and the high end included, so 1 is refused and 4 taken. "inf" reads as a
// number to strtod but lies above 4. The fallback 0.0 is outside the range, so it can't be
// mistaken for an accepted value.
TEST(BadValue, DecimalsAboveTheLowEndUpToTheHighEnd) {
    struct Case {
        const char *text;
        double expected;
        const char *line;
    } cases[] = {
        {"2", 2.0, ""},
        {"1.5", 1.5, ""},
        {"4", 4.0, ""},
        {"1", 0.0, "T_SCALE: '1' is not allowed (a number above 1 and at most 4); using the desktop's scale\n"},
        {"2x", 0.0, "T_SCALE: '2x' is not allowed (a number above 1 and at most 4); using the desktop's scale\n"},
        {"inf", 0.0, "T_SCALE: 'inf' is not allowed (a number above 1 and at most 4); using the desktop's scale\n"},
        {"4.5", 0.0, "T_SCALE: '4.5' is not allowed (a number above 1 and at most 4); using the desktop's scale\n"},
    };
    for (const Case &c : cases) {
        // The accepted values have exact binary forms, which is why plain equality works on these
        // doubles.
        CaptureStderr();
        EXPECT_EQ(bad_value_decimal("T_SCALE", c.text, 1.0, 4.0, 0.0, "the desktop's scale"), c.expected) << c.text;
        EXPECT_EQ(GetCapturedStderr(), c.line) << c.text;
    }
}

TEST(BadValue, PairsSpansAndSizes) {
    // The first flag lets the second number be left out. The second flag makes the pair a span: a
    // missing end copies the start, so "10" gives 10 and 10, and an end below the start is
    // refused.
    const BadValuePair span = {"from[:to]", ':', true, true, {0, 0}, {INT64_MAX, INT64_MAX}};
    // Both flags are off, so both numbers are needed and the first may exceed the second, as in
    // 1280x720. The lower limit of 1 refuses "0x720" as a zero width; it is not taken as hex.
    const BadValuePair size = {"WxH", 'x', false, false, {1, 1}, {INT32_MAX, INT32_MAX}};
    struct Case {
        const BadValuePair *pair;
        const char *text;
        // 1 when the pair is taken, 0 when the text is unset and -1 when it is refused.
        int result;
        int64_t first, second;
        const char *line;
    } cases[] = {
        {&span, "10:20", 1, 10, 20, ""},
        {&span, "10", 1, 10, 10, ""},
        {&span, nullptr, 0, -5, -5, ""},
        {&span, "20:10", -1, -5, -5, "T_PAIR: '20:10' is not allowed (from[:to]); using none\n"},
        {&span, "10:", -1, -5, -5, "T_PAIR: '10:' is not allowed (from[:to]); using none\n"},
        {&span, "a:b", -1, -5, -5, "T_PAIR: 'a:b' is not allowed (from[:to]); using none\n"},
        {&size, "1280x720", 1, 1280, 720, ""},
        {&size, "1280", -1, -5, -5, "T_PAIR: '1280' is not allowed (WxH); using none\n"},
        {&size, "0x720", -1, -5, -5, "T_PAIR: '0x720' is not allowed (WxH); using none\n"},
        {&size, "1280x720x3", -1, -5, -5, "T_PAIR: '1280x720x3' is not allowed (WxH); using none\n"},
    };
    for (const Case &c : cases) {
        // -5 lies outside both pairs' limits, so finding it afterwards proves that unset and
        // refused text leave the output alone.
        int64_t out[2] = {-5, -5};
        CaptureStderr();
        EXPECT_EQ(bad_value_pair("T_PAIR", c.text, *c.pair, out, "none"), c.result) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(GetCapturedStderr(), c.line) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(out[0], c.first) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(out[1], c.second) << (c.text ? c.text : "(unset)");
    }
    // A second number left out keeps the one given (a probe's depth).
    const BadValuePair probe = {"period[:depth]", ':', true, false, {0, 0}, {100, 100}};
    // The 8 is the caller's default depth. With the span flag off, "30" replaces only the first
    // number, and a second number smaller than the first is fine.
    int64_t out[2] = {0, 8};
    EXPECT_EQ(bad_value_pair("T_PROBE", "30", probe, out, "no probe"), 1);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(out[1], 8);
}

TEST(BadValue, WordsAndFlags) {
    static const char *const kWords[] = {"exec", "cpu", "ram"};
    CaptureStderr();
    // The result is the word's index in the list, or -1 when there is no match. Case matters, so
    // "RAM" is refused; the null text is silent, which is why the capture holds one line for three
    // calls.
    EXPECT_EQ(bad_value_word("T_WORD", "ram", kWords, 3, "none"), 2);
    EXPECT_EQ(bad_value_word("T_WORD", nullptr, kWords, 3, "none"), -1);
    EXPECT_EQ(bad_value_word("T_WORD", "RAM", kWords, 3, "none"), -1);
    EXPECT_EQ(GetCapturedStderr(), "T_WORD: 'RAM' is not allowed (exec, cpu or ram); using none\n");

    // The flag reader takes its text from the environment, so the test sets a real variable,
    // overwriting any earlier value.
    setenv("T_FLAG", "yes", 1);
    CaptureStderr();
    EXPECT_EQ(bad_value_env_flag("T_FLAG", 1), 1);
    EXPECT_EQ(GetCapturedStderr(), "T_FLAG: 'yes' is not allowed (0 or 1); using 1 (on)\n");
    setenv("T_FLAG", "0", 1);
    // A valid 0 wins over a fallback of 1.
    EXPECT_EQ(bad_value_env_flag("T_FLAG", 1), 0);
    // Removing the variable tests the unset case, where the fallback is returned, and keeps it
    // from reaching later tests.
    unsetenv("T_FLAG");
    EXPECT_EQ(bad_value_env_flag("T_FLAG", 0), 0);
}

// A switch read every frame says its bad value once; another bad value of it
// is said again.
TEST(BadValue, SaidOncePerValue) {
    // One capture spans all five reads, so repeats would show up as extra lines.
    CaptureStderr();
    // Only the message is held back on repeats; the fallback of 1 is returned on each read.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bad_value_number("T_ONCE", "soon", 0, 9, 1, nullptr), 1);
    // A different bad text for the same switch gets its own line, and its repeat is silent again.
    EXPECT_EQ(bad_value_number("T_ONCE", "later", 0, 9, 1, nullptr), 1);
    EXPECT_EQ(bad_value_number("T_ONCE", "later", 0, 9, 1, nullptr), 1);
    EXPECT_EQ(GetCapturedStderr(), "T_ONCE: 'soon' is not allowed (a whole number from 0 to 9); using 1\n"
                                   "T_ONCE: 'later' is not allowed (a whole number from 0 to 9); using 1\n");
}

}  // namespace
