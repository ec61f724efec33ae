#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "genesis_binds.h"
#include "genesis_pad_text.h"

namespace {

TEST(PadText, FormatsEachKind) {
    struct Case {
        PadBinding binding;
        const char *text;
    } cases[] = {
        {{1, 11, 0}, "button:11"},
        {{2, 3, -1}, "axis:3:-"},
        {{2, 3, 1}, "axis:3:+"},
        {{2, 0, 0}, "axis:0:+"},
        {{0, 7, 1}, "none"},
        {{5, 1, 0}, "none"},
    };
    for (const Case &c : cases) {
        char text[kPadBindTextSize];
        memset(text, 'x', sizeof text);
        format_pad_bind(&c.binding, text);
        EXPECT_STREQ(text, c.text);
    }
}

TEST(PadText, ParsesEachForm) {
    struct Case {
        const char *text;
        PadBinding binding;
    } cases[] = {
        {"button:11", {1, 11, 0}},
        {"axis:2:-", {2, 2, -1}},
        {"axis:2:+", {2, 2, 1}},
        {"axis:2", {2, 2, 1}},  // no second ":" reads as the positive half
        {"axis: 4:-", {2, 4, -1}},
        {"button:", {1, 0, 0}},
        {"button:99999999999", {1, 2147483647, 0}},
        {"none", {0, 0, 0}},
        {"Button:3", {0, 0, 0}},
        {"", {0, 0, 0}},
    };
    for (const Case &c : cases) {
        PadBinding b = {9, 9, 9};
        gen_parse_pad(c.text, &b);
        EXPECT_EQ(b.kind, c.binding.kind) << c.text;
        EXPECT_EQ(b.index, c.binding.index) << c.text;
        EXPECT_EQ(b.sign, c.binding.sign) << c.text;
    }
    PadBinding b = {1, 1, 1};
    gen_parse_pad(nullptr, &b);
    EXPECT_EQ(b.kind, 0);
}

TEST(PadText, LabelsUseControllerNames) {
    struct Case {
        int kind, index, sign;
        const char *label;
    } cases[] = {
        {1, 11, 0, "dpup"},
        {1, 0, 0, "a"},
        {2, 0, -1, "leftx-"},
        {2, 5, 1, "righttrigger+"},
        {2, 1, 0, "lefty+"},
        {1, 99, 0, "(unbound)"},
        {1, -1, 0, "(unbound)"},
        {2, 99, -1, "axis-"},
        {0, 11, 0, "(unbound)"},
        {3, 0, 0, "(unbound)"},
    };
    for (const Case &c : cases) {
        char label[kPadLabelSize];
        genesis_pad_label(c.kind, c.index, c.sign, label);
        EXPECT_STREQ(label, c.label);
    }
}

}  // namespace
