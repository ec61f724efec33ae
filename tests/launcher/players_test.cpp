// Players, ports, tabs, input sources, pad types and the capture stores.
#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"

namespace {

using Players = CoreTest;

// A player index maps to a port only while it is below the visible player count. Index 2 and index
// -1 both give -1, so callers must treat a negative port as no port.
TEST_F(Players, GenesisHasTwoTabsOnPortsZeroAndOne) {
    LauncherModel &m = init();
    EXPECT_EQ(launcher_model_visible_player_count(&m), 2);
    EXPECT_EQ(launcher_model_controller_port(&m, 0), 0);
    EXPECT_EQ(launcher_model_controller_port(&m, 1), 1);
    EXPECT_EQ(launcher_model_controller_port(&m, 2), -1);
    EXPECT_EQ(launcher_model_controller_port(&m, -1), -1);
    // The field is set directly to an out-of-range tab, so it is the accessor that must clamp: 5
    // reads as 1, the last tab, and -2 reads as 0.
    m.player_tab = 5;
    EXPECT_EQ(launcher_model_player_tab(&m), 1);
    m.player_tab = -2;
    EXPECT_EQ(launcher_model_player_tab(&m), 0);
    // A null model counts as one player, not zero.
    EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);
}

// Player n gets the n-th set bit of the mask, counted from the lowest: in 0b1010 bits 1 and 3 are
// set, so player 0 is on port 1, player 1 on port 3, and player 2 has none. The mask is set before
// init() so that the model starts with it.
TEST_F(Players, PortMaskBitsOneAndThree) {
    cfg_.port_mask = 0b1010;
    LauncherModel &m = init();
    EXPECT_EQ(launcher_model_controller_port(&m, 0), 1);
    EXPECT_EQ(launcher_model_controller_port(&m, 1), 3);
    EXPECT_EQ(launcher_model_controller_port(&m, 2), -1);
    m.player_tab = 7;
    EXPECT_EQ(launcher_model_player_tab(&m), 1);  // two tabs
}

TEST_F(Players, PadTypesOnGenesis) {
    LauncherModel &m = init();
    // Mode 1 goes in first so that a refused mode shows as no change; starting from 0, a reset to
    // 0 would look the same as a refusal.
    launcher_model_set_pad_mode(&m, 0, 1);
    EXPECT_EQ(m.settings.player_pad_type[0], 1);
    launcher_model_set_pad_mode(&m, 0, 2);  // not a Genesis pad type
    EXPECT_EQ(m.settings.player_pad_type[0], 1);
    launcher_model_set_pad_mode(&m, 0, 3);
    EXPECT_EQ(m.settings.player_pad_type[0], 1);
    // Nothing to compare here: the call passes by returning on a null model.
    launcher_model_set_pad_mode(nullptr, 0, 1);
}

TEST_F(Players, PadModesWithoutAList) {
    cfg_.console_name = "SUPER NINTENDO";
    settings_->player_source[0] = 1;
    LauncherModel &m = init();
    EXPECT_EQ(m.settings.player_pad_type[0], 2);  // a keyboard player starts on D-Pad
    launcher_model_set_pad_mode(&m, 0, 1);      // and cannot leave it
    EXPECT_EQ(m.settings.player_pad_type[0], 2);
    EXPECT_EQ(m.settings.player_pad_type[3], 1);  // 0 becomes Analog
    m.settings.player_source[1] = 2;
    // For a pad player, an out-of-range mode goes to the nearer end of 1 to 2 (9 gives 2, -1 gives
    // 1), unlike on Genesis, where it leaves the setting alone.
    launcher_model_set_pad_mode(&m, 1, 9);
    EXPECT_EQ(m.settings.player_pad_type[1], 2);
    launcher_model_set_pad_mode(&m, 1, -1);
    EXPECT_EQ(m.settings.player_pad_type[1], 1);
}

TEST_F(Players, SourcesAndLabels) {
    LauncherModel &m = init();
    // The instance is stored plus one, 4 as 5, which leaves 0 to mean that no pad is bound.
    launcher_model_set_source(&m, 0, 2, 4, "Gamepad", "03000000de280000ff11000001000000");
    EXPECT_EQ(m.settings.player_source[0], 2);
    EXPECT_EQ(m.settings.player_pad_instance[0], 5);
    EXPECT_STREQ(launcher_model_player_src_label(&m, 0), "03000000de280000ff11000001000000");
    launcher_model_set_source(&m, 0, 2, 4, "Arcade Stick", nullptr);
    EXPECT_STREQ(launcher_model_player_src_label(&m, 0), "Arcade Stick");
    launcher_model_set_source(&m, 0, 3, 0, nullptr, nullptr);  // PS1 mouse off "psx": none
    // Falling back to none also clears the instance and GUID, so nothing of the earlier pad stays
    // with the player.
    EXPECT_EQ(m.settings.player_source[0], 0);
    EXPECT_EQ(m.settings.player_pad_instance[0], 0);
    EXPECT_STREQ(m.settings.player_pad_guid[0], "");
    EXPECT_STREQ(launcher_model_player_src_label(&m, 0), "None");
    launcher_model_set_source(&m, 1, 1, 0, nullptr, nullptr);
    EXPECT_STREQ(launcher_model_player_src_label(&m, 1), "Keyboard");
    launcher_model_set_source(&m, 1, 2, 0, nullptr, nullptr);
    EXPECT_STREQ(launcher_model_player_src_label(&m, 1), "Gamepad");
}

TEST_F(Players, OnePadOnePlayerOnSnes) {
    cfg_.console_name = "SUPER NINTENDO";
    LauncherModel &m = init();
    launcher_model_set_source(&m, 0, 2, 7, "Pad", "g");
    // Instance 7 is already player 0's; the latest claim wins, and player 0 drops to no source
    // instead of both sharing the pad.
    launcher_model_set_source(&m, 1, 2, 7, "Pad", "g");
    EXPECT_EQ(m.settings.player_source[0], 0);
    EXPECT_EQ(m.settings.player_source[1], 2);
}

TEST_F(Players, SwapSeatsKeepsBindings) {
    LauncherModel &m = init();
    launcher_model_set_source(&m, 0, 2, 1, "Left", "gl");
    launcher_model_set_source(&m, 1, 1, 0, nullptr, nullptr);
    m.settings.player_deadzone[0] = 15;
    m.settings.bind_keys[0][0] = 82;
    // Source, GUID, pad name and deadzone move with the player, while key bindings belong to the
    // seat: 82 stays in row 0 though its player is now in seat 1.
    swap_seats_0_1(&m);
    EXPECT_EQ(m.settings.player_source[0], 1);
    EXPECT_EQ(m.settings.player_source[1], 2);
    EXPECT_STREQ(m.settings.player_pad_guid[1], "gl");
    EXPECT_STREQ(m.player_pad_name[1], "Left");
    EXPECT_EQ(m.settings.player_deadzone[1], 15);
    EXPECT_EQ(m.settings.bind_keys[0][0], 82);
}

TEST_F(Players, CaptureStores) {
    LauncherModel &m = init();
    m.capture_active = true;
    m.capture_button = 11;  // "Mode": bindable with the 6-button pad only
    m.settings.player_pad_type[0] = 0;
    launcher_model_set_captured_key(&m, 30);
    EXPECT_EQ(m.settings.bind_keys[0][11], 0);
    m.settings.player_pad_type[0] = 1;
    launcher_model_set_captured_key(&m, 30);
    EXPECT_EQ(m.settings.bind_keys[0][11], 30);
    launcher_model_set_captured_pad(&m, 9);  // the capture wants a key
    EXPECT_EQ(m.settings.bind_pads[0][11], 0);
    m.capture_pad = true;
    launcher_model_set_captured_pad(&m, 9);
    EXPECT_EQ(m.settings.bind_pads[0][11], 9);

    // Extra keys: a pad-only entry stores a cleared pad as -1 and takes no key.
    m.assist_key_count = 3;
    // Bit n marks entry n as pad-only, so 0b10 covers entry 1 alone. Entry 2, the last of the
    // three, takes the same key 44 that entry 1 refuses.
    m.assist_pad_only_mask = 0b10;
    m.capture_assist = true;
    m.capture_button = 1;
    launcher_model_set_captured_pad(&m, 0);
    EXPECT_EQ(m.settings.assist_pads[1], -1);
    m.capture_pad = false;
    launcher_model_set_captured_key(&m, 44);
    EXPECT_EQ(m.settings.assist_keys[1], 0);
    m.capture_button = 2;
    launcher_model_set_captured_key(&m, 44);
    EXPECT_EQ(m.settings.assist_keys[2], 44);
}

TEST_F(Players, MapAllOnAPsxKeyboardPlayer) {
    cfg_.console_name = "PLAYSTATION";
    LauncherModel &m = init();
    m.settings.player_source[0] = 1;
    launcher_model_begin_map_all(&m);
    ASSERT_TRUE(m.capture_map_all);
    std::vector<int> order;
    for (int i = 0; i < 24; ++i) {
        ASSERT_TRUE(m.capture_active);
        EXPECT_FALSE(m.capture_pad);
        // The button is noted before the advance, which moves the capture on to the next one.
        order.push_back(m.capture_button);
        launcher_model_set_captured_key(&m, 100 + i);
        launcher_model_map_all_advance(&m);
    }
    EXPECT_FALSE(m.capture_map_all);
    EXPECT_FALSE(m.capture_active);
    // The walk visits each index from 0 to 23 once, but not in numeric order, so a binding's slot
    // cannot be told from its step. Step 8, counted from 0, lands on index 6 and stores 100 + 8 =
    // 108.
    const std::vector<int> expected = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4,
                                       20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(m.settings.bind_keys[0][6], 108);  // Cross, the ninth step

    cfg_.console_name = "SEGA GENESIS";
    LauncherModel &g = init();
    launcher_model_begin_map_all(&g);
    EXPECT_FALSE(g.capture_map_all);  // PlayStation only
}

// Names bound for a file lose every control character, whole characters only.
TEST(PadNames, ControlCharactersAreDropped) {
    // The capacity includes the terminating zero: with 4, "abcdef" keeps three letters, and a
    // two-byte character after "ab" is left out whole because it would need a fifth byte.
    struct Case {
        const char *in;
        size_t capacity;
        const char *out;
    };
    // Some literals are split because a hex escape would otherwise swallow a following letter such
    // as B or C as another digit.
    const Case cases[] = {
        {"Pad\r\nOne", 64, "PadOne"},
        {"\tTab\x1B[2J\x7F", 64, "Tab[2J"},
        {"A\xC2\x85" "B\xC2\x9F" "C", 64, "ABC"},                // NEL and APC (U+0085, U+009F)
        {"Caf\xC3\xA9 \xC2\xA0Pad", 64, "Caf\xC3\xA9 \xC2\xA0Pad"},  // e-acute, no-break space kept
        {"ab\xC3\xA9", 4, "ab"},                                  // never half a character
        {"abcdef", 4, "abc"},
        {"a\xC2\xC2\x8E" "b\x8E\xF3\xC2" "c\xE2\x82" "d\xFF\xC0\xAF", 64, "abcd"},  // no whole character
        {"\xE2\x82\xAC\xF0\x9F\x8E\xAE", 64, "\xE2\x82\xAC\xF0\x9F\x8E\xAE"},        // euro sign, game pad
        {nullptr, 8, ""},
    };
    for (const Case &c : cases) {
        char out[64];
        // The filler makes a missing terminator visible, as stray x characters after the text.
        memset(out, 'x', sizeof out);
        lm_sanitize_name(out, c.capacity, c.in);
        EXPECT_STREQ(out, c.out) << (c.in ? c.in : "(null)");
    }
    char same[16] = "In\nPlace";
    // Source and destination are the same buffer, so the function must not overwrite bytes it has
    // yet to read.
    lm_sanitize_name(same, sizeof same, same);
    EXPECT_STREQ(same, "InPlace");
    // Once is enough: stray bytes before a control character go with it.
    char twice[16];
    // Two stray lead bytes stand before C2 8E, which is the control character U+008E. Dropping
    // only that pair would leave broken bytes in front of Z; a second pass over the result must
    // change nothing.
    lm_sanitize_name(same, sizeof same, "\xC2\xC2\xC2\x8EZ");
    lm_sanitize_name(twice, sizeof twice, same);
    EXPECT_STREQ(same, "Z");
    EXPECT_STREQ(twice, same);
}

}  // namespace
