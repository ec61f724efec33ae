// The 17 console profiles, in table order, and the Genesis profile in full.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "system_profiles.h"

namespace {

struct ProfileRow {
    const SystemProfile *profile;
    const char *id, *console, *short_id, *media;
    int buttons, players;
    const char *pad_image;
    int pad_types, patterns;
    const char *brand;
    uint32_t hotkeys;
    int disc_based;  // capability word 25
    int media_cap;   // field 60
};

const ProfileRow kRows[] = {
    {&kSystemProfileGb, "gb", "GAME BOY", "gb", "ROM", 8, 1, "pad_gb.tga", 0, 3, "brand_gb.tga", 0, 0, 0},
    {&kSystemProfileGbc, "gbc", "GAME BOY COLOR", "gbc", "ROM", 8, 1, "pad_gbc.tga", 0, 3, "brand_gbc.tga", 0, 0, 0},
    {&kSystemProfileNds, "nds", "NINTENDO DS", "nds", "ROM", 12, 1, "pad_nds.tga", 0, 2, "brand_nds.tga", 0, 0, 1},
    {&kSystemProfile3ds, "3ds", "NINTENDO 3DS", nullptr, "Cartridge", 16, 1, "", 0, 2, "", 0, 0, 1},
    {&kSystemProfile3do, "3do", "3DO", nullptr, "Disc", 11, 1, "", 0, 1, "", 487, 0, 1},
    {&kSystemProfileNes, "nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM", 8, 4, "pad_nes.tga", 0, 1,
     "brand_nes.tga", 0, 0, 1},
    {&kSystemProfileGba, "gba", "GAME BOY ADVANCE", "gba", "ROM", 10, 1, "pad_gba.tga", 0, 3, nullptr, 1013, 0, 0},
    {&kSystemProfile_smsgg, "smsgg", "MASTER SYSTEM", nullptr, "ROM", 12, 2, "pad.tga", 0, 0, nullptr, 2047, 0, 0},
    {&kSystemProfile_vb, "vb", "VIRTUAL BOY", nullptr, "ROM", 14, 4, "pad.tga", 0, 3, nullptr, 2047, 0, 0},
    {&kSystemProfileGenesis, "genesis", "SEGA GENESIS", "genesis", "ROM", 12, 6, "pad_genesis.tga", 2, 4,
     "brand_genesis.tga", 0, 0, 0},
    {&kSystemProfileN64, "n64", "NINTENDO 64", "n64", "ROM", 18, 4, "pad_n64.tga", 0, 3, "", 0, 0, 0},
    {&kSystemProfileSnes, "snes", "SUPER NINTENDO", nullptr, "ROM", 12, 8, "pad.tga", 0, 4, nullptr, 51199, 0, 0},
    {&kSystemProfilePsx, "psx", "PLAYSTATION", "psx", "Disc", 24, 8, "pad.tga", 1, 5, "brand_psx.tga", 967569, 1, 1},
    {&kSystemProfilePs2, "ps2", "PLAYSTATION 2", "ps2", "Disc", 24, 2, "pad_ps2.png", 0, 5, "", 0, 0, 1},
    {&kSystemProfilePsp, "psp", "PSP", "psp", "Game / VSH", 12, 1, "", 0, 2, "", 0, 1, 1},
    {&kSystemProfileVita, "psvita", "PLAYSTATION VITA", nullptr, "Backup", 20, 1, "pad_vita.tga", 0, 4, "", 0, 1, 1},
    {&kSystemProfileCdi, "cdi", "PHILIPS CD-I", "cdi", "Disc", 6, 1, "", 0, 2, "", 0, 1, 1},
};

void expect_text(const char *actual, const char *expected, const char *what, const char *id) {
    if (!expected) {
        EXPECT_EQ(actual, nullptr) << what << " of " << id;
    } else {
        ASSERT_NE(actual, nullptr) << what << " of " << id;
        EXPECT_STREQ(actual, expected) << what << " of " << id;
    }
}

TEST(SystemProfiles, SeventeenInTableOrder) {
    static_assert(sizeof kRows / sizeof kRows[0] == kSystemProfileCount);
    for (int i = 0; i < kSystemProfileCount; ++i) {
        const ProfileRow &r = kRows[i];
        const SystemProfile *p = kSystemProfiles[i];
        ASSERT_EQ(p, r.profile) << "position " << i;
        expect_text(p->id, r.id, "id", r.id);
        expect_text(p->console_name, r.console, "console name", r.id);
        expect_text(p->short_id, r.short_id, "short id", r.id);
        expect_text(p->media_noun, r.media, "media noun", r.id);
        EXPECT_EQ(p->button_count, r.buttons) << r.id;
        EXPECT_EQ(p->max_players, r.players) << r.id;
        expect_text(p->pad_image, r.pad_image, "pad image", r.id);
        EXPECT_EQ(p->pad_type_count, r.pad_types) << r.id;
        EXPECT_EQ(p->file_pattern_count, r.patterns) << r.id;
        expect_text(p->brand_image, r.brand, "brand image", r.id);
        EXPECT_EQ(p->hotkey_mask, r.hotkeys) << r.id;
        EXPECT_EQ(system_profile_word(p, 25), r.disc_based) << r.id;
        EXPECT_EQ(p->fixed_sample_rate, r.media_cap) << r.id;
        ASSERT_NE(p->config_panels, nullptr);
        EXPECT_STREQ(p->config_panels[0], "controller_config");
        EXPECT_EQ(p->config_panels[1], nullptr);
        for (int b = 0; b < p->button_count; ++b) EXPECT_EQ(p->buttons[b].index, b) << r.id << " button " << b;
    }
}

TEST(SystemProfiles, GenesisInFull) {
    const SystemProfile &g = kSystemProfileGenesis;
    const char *names[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
    for (int i = 0; i < 12; ++i) EXPECT_STREQ(g.buttons[i].name, names[i]);
    EXPECT_EQ(g.pad_image_analog, nullptr);
    EXPECT_EQ(g.pad_image_digital, nullptr);
    EXPECT_EQ(g.pad_capability, 1);
    EXPECT_EQ(g.keys_per_button, 1);
    EXPECT_EQ(g.pad_bindings, 1);
    EXPECT_EQ(g.bind_layout, nullptr);
    EXPECT_EQ(g.pad_types[0].value, 0);
    EXPECT_STREQ(g.pad_types[0].name, "3-Button");
    EXPECT_EQ(g.pad_types[0].buttons, 8);
    EXPECT_EQ(g.pad_types[1].value, 1);
    EXPECT_STREQ(g.pad_types[1].name, "6-Button");
    EXPECT_EQ(g.pad_types[1].buttons, 12);
    for (int w = 1; w <= 32; ++w) {
        bool set = w == 3 || w == 4 || w == 7 || w == 8 || w == 9 || w == 10 || w == 23;
        EXPECT_EQ(system_profile_word(&g, w), set ? 1 : 0) << "word " << w;
    }
    EXPECT_STREQ(g.dashboard_panels[0], "game");
    EXPECT_STREQ(g.dashboard_panels[1], "controller");
    EXPECT_EQ(g.dashboard_panels[2], nullptr);
    EXPECT_STREQ(g.settings_panels[0], "video");
    EXPECT_STREQ(g.settings_panels[1], "audio");
    EXPECT_EQ(g.settings_panels[2], nullptr);
    EXPECT_EQ(g.screen_kind_count, 0);
    const char *patterns[4] = {"*.bin", "*.md", "*.gen", "*.smd"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(g.file_patterns[i], patterns[i]);
    EXPECT_STREQ(g.file_filter_label, "Sega Genesis ROM (.bin/.md/.gen/.smd)");
    EXPECT_EQ(g.renderer_names, nullptr);
    EXPECT_EQ(g.wordmark_image, nullptr);
    for (uint8_t b : g.reserved) EXPECT_EQ(b, 0);
}

TEST(SystemProfiles, CapabilityWordsOfOthers) {
    EXPECT_EQ(system_profile_word(&kSystemProfilePsx, 3), 2);
    EXPECT_EQ(system_profile_word(&kSystemProfilePsx, 4), 2);
    EXPECT_EQ(system_profile_word(&kSystemProfilePsx, 2), 1);
    EXPECT_EQ(system_profile_word(&kSystemProfileN64, 1), 1);
    EXPECT_EQ(kSystemProfileN64.bind_layout_columns * kSystemProfileN64.bind_layout_rows, 18);
    EXPECT_EQ(kSystemProfileSnes.bind_layout_columns * kSystemProfileSnes.bind_layout_rows, 12);
    EXPECT_STREQ(kSystemProfileNes.renderer_names[0], "Accelerated");
    EXPECT_STREQ(kSystemProfileGba.screen_kind_names[4], "Classic");
    EXPECT_EQ(kSystemProfileGb.screen_kind_count, 7);
    EXPECT_STREQ(kSystemProfileN64.wordmark_image, "wordmark_n64.tga");
    EXPECT_STREQ(kSystemProfilePsx.pad_image_analog, "pad_analog.tga");
    EXPECT_STREQ(kSystemProfileVita.buttons[19].name, "Right stick right");
    EXPECT_EQ(kSystemProfile_smsgg.file_filter_label, nullptr);
}

}  // namespace
