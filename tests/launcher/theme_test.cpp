// The launcher theme: palette choice by platform id, the Genesis colours as
// published in the palette table, the common metrics, and the override mask.
#include <gtest/gtest.h>

#include <cstring>

#include "launcher_theme.h"

namespace {

// The background and accent of each palette, from the palette table.
struct Signature {
    const char *palette;
    LvkColor background, accent;
};
const Signature kSignatures[] = {
    {"default", {0.039f, 0.051f, 0.086f, 1}, {0.604f, 0.361f, 1, 1}},
    {"genesis", {0.035f, 0.047f, 0.075f, 1}, {0.09f, 0.635f, 0.902f, 1}},
    {"gb", {0.043f, 0.055f, 0.031f, 1}, {0.545f, 0.675f, 0.059f, 1}},
    {"gbc", {0.055f, 0.039f, 0.063f, 1}, {0.859f, 0.239f, 0.616f, 1}},
    {"gba", {0.047f, 0.043f, 0.09f, 1}, {0.463f, 0.427f, 0.945f, 1}},
    {"nes", {0.051f, 0.055f, 0.063f, 1}, {0.898f, 0.196f, 0.153f, 1}},
    {"nds", {0.035f, 0.043f, 0.055f, 1}, {0.078f, 0.788f, 0.886f, 1}},
    {"n64", {0.075f, 0.078f, 0.086f, 1}, {0.878f, 0.227f, 0.184f, 1}},
    {"psx", {0.039f, 0.047f, 0.078f, 1}, {0.18f, 0.49f, 1, 1}},
    {"ps2", {0.012f, 0.028f, 0.075f, 1}, {0.26f, 0.58f, 1, 1}},
    {"psp", {0.025f, 0.045f, 0.085f, 1}, {0.72f, 0.9f, 1, 1}},
    {"cdi", {0.025f, 0.043f, 0.059f, 1}, {0.29f, 0.855f, 0.784f, 1}},
};

bool same(const LvkColor &a, const LvkColor &b) { return memcmp(&a, &b, sizeof a) == 0; }

const char *palette_of(const LauncherTheme &t) {
    for (const Signature &s : kSignatures)
        if (same(t.background, s.background) && same(t.accent, s.accent)) return s.palette;
    return "?";
}

TEST(Theme, PaletteByPlatformId) {
    g_game_overrides = {};
    const struct {
        const char *id;
        const char *palette;
    } rows[] = {
        {"GENESIS", "genesis"}, {"Genesis", "genesis"}, {"gen", "genesis"}, {"g", "default"},   {"PS2", "psx"},
        {"ps2", "ps2"},         {"psx", "psx"},         {"psp", "psp"},     {"PSP", "psp"},     {"pspx", "psx"},
        {"gbx", "gb"},          {"gba", "gba"},         {"GBC", "gbc"},     {"gb", "gb"},       {"snes", "default"},
        {"", "default"},        {nullptr, "default"},   {"nes", "nes"},     {"nds", "nds"},     {"N64", "n64"},
        {"cdi", "cdi"},         {"cdix", "default"},    {"3ds", "default"}, {"smsgg", "default"}, {"vita", "default"},
    };
    for (const auto &r : rows) {
        LauncherTheme t = launcher_theme_for_game(r.id);
        EXPECT_STREQ(palette_of(t), r.palette) << (r.id ? r.id : "(null)");
    }
}

TEST(Theme, GenesisColoursAndMetrics) {
    g_game_overrides = {};
    LauncherTheme t = launcher_theme_for_game("genesis");
    const float want[16][4] = {
        {0.035f, 0.047f, 0.075f, 1}, {0.059f, 0.082f, 0.129f, 1}, {0.067f, 0.094f, 0.149f, 1},
        {0.106f, 0.153f, 0.235f, 1}, {0.082f, 0.114f, 0.176f, 1}, {0.122f, 0.173f, 0.263f, 1},
        {0.149f, 0.204f, 0.298f, 1}, {0.09f, 0.635f, 0.902f, 1},  {0.055f, 0.451f, 0.702f, 1},
        {1, 1, 1, 1},                {0.09f, 0.635f, 0.902f, 1},  {0.914f, 0.929f, 0.961f, 1},
        {0.498f, 0.545f, 0.643f, 1}, {0.275f, 0.89f, 0.608f, 1},  {0.961f, 0.698f, 0.235f, 1},
        {0.22f, 0.882f, 0.902f, 1},
    };
    const LvkColor *fields[16] = {&t.background, &t.background2, &t.panel,      &t.panel_hovered,
                                  &t.control,    &t.control_hovered, &t.border, &t.accent,
                                  &t.accent_dim, &t.accent_text, &t.accent2,    &t.text,
                                  &t.text_muted, &t.good,        &t.warn,       &t.focus_ring};
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(fields[i]->r, want[i][0]) << i;
        EXPECT_FLOAT_EQ(fields[i]->g, want[i][1]) << i;
        EXPECT_FLOAT_EQ(fields[i]->b, want[i][2]) << i;
        EXPECT_FLOAT_EQ(fields[i]->a, want[i][3]) << i;
    }
    EXPECT_FLOAT_EQ(t.scanline.a, 0.18f);
    EXPECT_EQ(t.space_xs, 4);
    EXPECT_EQ(t.space_sm, 8);
    EXPECT_EQ(t.space_md, 16);
    EXPECT_EQ(t.space_lg, 24);
    EXPECT_EQ(t.radius_sm, 6);
    EXPECT_EQ(t.radius_lg, 14);
    EXPECT_EQ(t.font_size, 18);
    EXPECT_FLOAT_EQ(t.focus_ring_width, 2.5f);
    EXPECT_EQ(t.background_kind, 0);
    EXPECT_EQ(t.scanlines, 1);

    LauncherTheme psp = launcher_theme_for_game("psp");
    EXPECT_EQ(psp.radius_lg, 16);
    EXPECT_EQ(psp.background_kind, 2);
    EXPECT_EQ(psp.scanlines, 0);
    EXPECT_FLOAT_EQ(psp.panel.a, 0.72f);
    LauncherTheme ps2 = launcher_theme_for_game("ps2");
    EXPECT_EQ(ps2.background_kind, 1);
    EXPECT_EQ(ps2.scanlines, 0);
    EXPECT_EQ(launcher_theme_for_game("nes").scanlines, 1);
    EXPECT_EQ(launcher_theme_for_game("x").scanlines, 1);
    EXPECT_EQ(launcher_theme_for_game("gb").scanlines, 0);
}

TEST(Theme, OverrideMaskOfOneChangesOnlyTheBackground) {
    g_game_overrides = {};
    LauncherTheme plain = launcher_theme_for_game("genesis");
    g_game_overrides.mask = 1;
    for (LvkColor &c : g_game_overrides.colors) c = {0.5f, 0.25f, 0.125f, 1};
    LauncherTheme t = launcher_theme_for_game("genesis");
    g_game_overrides = {};
    EXPECT_TRUE(same(t.background, {0.5f, 0.25f, 0.125f, 1}));
    LauncherTheme rest = t;
    rest.background = plain.background;
    EXPECT_EQ(memcmp(&rest, &plain, sizeof rest), 0) << "nothing else changes, scanline and metrics included";
}

}  // namespace
