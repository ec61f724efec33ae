/*
 * Checks how players set to a gamepad get their pad, live instance id and display name under the
 * PSX profile. Each test fills three places: the player slots of a LauncherModel, the global table
 * of connected pads, and an ini text with remembered names and mappings. It then runs the
 * per-frame sync, the launch preparation or the name hydration, and looks at the slots and the ini
 * text afterwards. The pad table and the keybinds path are globals, so the fixture resets them
 * around every test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "connected_pads.h"
#include "ini_files.h"
#include "launcher_model.h"
#include "pad_store.h"
#include "psx_pad_sources.h"
#include "system_profiles.h"
#include "test_files.h"

namespace {

// "Controller …" followed by the GUID's last 8 characters.
#define ELLIPSIS "\xE2\x80\xA6"

class PsxPadSources : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        pad_store::pad_store_clear_all();
        keybinds_ = dir_ + "/keybinds.ini";
        // The global only borrows the buffer of keybinds_, so that string must not change while a
        // test runs. TearDown sets the pointer back to null before the fixture and its string are
        // destroyed.
        g_launcher_keybinds_path = keybinds_.c_str();
        path_ = dir_ + "/input.ini";
        memset(g_pads, 0, sizeof g_pads);
        g_pad_count = 0;
        m_.reset(new LauncherModel());
        m_->profile = &kSystemProfilePsx;
        // Eight players with multitap on is the widest setup. Tests about the two console ports
        // narrow both values themselves.
        m_->max_players = 8;
        m_->settings.multitap = 1;
    }
    void TearDown() override {
        g_launcher_keybinds_path = nullptr;
        g_pad_count = 0;
        ScratchDir::TearDown();
    }
    // Fills slot k of the pad table. The count only grows: plugging slot 1 makes it 2, and
    // plugging slot 0 again replaces that pad while the count stays. Slots must be filled from 0
    // up, or a zeroed entry is counted as connected.
    static void plug(int k, int instance, const char *name, const char *guid) {
        g_pads[k].instance = instance;
        snprintf(g_pads[k].name, sizeof g_pads[k].name, "%s", name);
        snprintf(g_pads[k].guid, sizeof g_pads[k].guid, "%s", guid);
        if (g_pad_count < k + 1) g_pad_count = k + 1;
    }
    // Source 2 marks a gamepad player. The bounds 40 and 64 are written out because they stand for
    // the model's array sizes, and must follow if those shrink. A live id of 0 means no connected
    // pad.
    void gamepad(int p, const char *guid, const char *name, int live = 0) {
        m_->settings.player_source[p] = 2;
        snprintf(m_->settings.player_pad_guid[p], 40, "%s", guid);
        snprintf(m_->player_pad_name[p], 64, "%s", name);
        m_->player_live_pad[p] = live;
    }
    std::string guid(int p) const { return m_->settings.player_pad_guid[p]; }
    std::string name(int p) const { return m_->player_pad_name[p]; }
    bool has(const std::string &s) const { return text().find(s) != std::string::npos; }

    std::string keybinds_;
    std::unique_ptr<LauncherModel> m_;
};

// With one pad and two players without a GUID, the second player gets the same pad instead of
// staying empty. The third slot is outside max_players and keeps its empty GUID.
TEST_F(PsxPadSources, TwoPlayersShareTheOnlyConnectedPad) {
    m_->max_players = 2;
    m_->settings.multitap = 0;
    gamepad(0, "", "");
    gamepad(1, "", "");
    gamepad(2, "", "");  // beyond the two visible ports: left alone
    plug(0, 7, "Pad A", "030000005e0400008e02000010010000");
    launcher_binds_sync_psx_pad_sources(m_.get(), 1);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(guid(p), "030000005e0400008e02000010010000") << p;
        EXPECT_EQ(m_->player_live_pad[p], 7) << p;
        EXPECT_EQ(name(p), "Pad A") << p;
    }
    EXPECT_EQ(guid(2), "");
}

TEST_F(PsxPadSources, UnpluggedPadsKeepNamesAndArePickedUpByGuid) {
    put("[gamepads]\n0300aaaa = Stored Pad\n0300eeee = Gamepad\n");
    const struct {
        const char *guid, *name, *expected;
    } cases[] = {
        {"0300aaaa", "Old", "Stored Pad"},
        {"03000000aaaabbbbccccdddd12345678", "", "Controller " ELLIPSIS "12345678"},
        {"0300bbbb", "Gamepad", "Controller " ELLIPSIS "0300bbbb"},
        {"0300cccc", "Old", "Old"},
        {"0300eeee", "Kept", "Kept"},  // a stored "Gamepad" is no name
    };
    int p = 0;
    // The live id 5 is stale on purpose: no pad is connected, so the sync has to bring it back to
    // 0.
    for (const auto &c : cases) gamepad(p++, c.guid, c.name, 5);
    launcher_binds_sync_psx_pad_sources(m_.get(), 0);
    p = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(guid(p), c.guid) << p;
        EXPECT_EQ(name(p), c.expected) << p;
        EXPECT_EQ(m_->player_live_pad[p], 0) << p;
        ++p;
    }

    // Back in with a new instance id, SDL calling it "Gamepad": the live id
    // follows, the name stays.
    plug(0, 9, "Gamepad", "03000000aaaabbbbccccdddd12345678");
    launcher_binds_sync_psx_pad_sources(m_.get(), 1);
    EXPECT_EQ(m_->player_live_pad[1], 9);
    EXPECT_EQ(name(1), "Controller " ELLIPSIS "12345678");
    // Neither the made-up label nor SDL's generic "Gamepad" counts as a name worth remembering, so
    // the GUID has not reached the file yet.
    EXPECT_FALSE(has("12345678"));

    // A real SDL name replaces it and is remembered.
    plug(0, 9, "DualShock 4", "03000000aaaabbbbccccdddd12345678");
    launcher_binds_sync_psx_pad_sources(m_.get(), 1);
    EXPECT_EQ(name(1), "DualShock 4");
    // The new entry goes to the end of the section. Existing lines keep their order, even the one
    // whose stored value is "Gamepad".
    EXPECT_TRUE(has("[gamepads]\n0300aaaa = Stored Pad\n0300eeee = Gamepad\n"
                    "03000000aaaabbbbccccdddd12345678 = DualShock 4\n\n"))
        << text();

    // Nothing changed since: later frames leave the file alone.
    put("hand edited\n");
    // The GUID is no longer in the file, yet three more syncs must not write it back: saving
    // follows a change of name, not a lookup in the file.
    for (int i = 0; i < 3; ++i) launcher_binds_sync_psx_pad_sources(m_.get(), 1);
    EXPECT_EQ(text(), "hand edited\n");
    EXPECT_EQ(m_->player_live_pad[1], 9);
}

// A name the user typed beats the one SDL reports. Player 1 has no stored name and a pad SDL only
// calls "Gamepad", so the name already in the model stays.
TEST_F(PsxPadSources, UserTypedNameSurvivesSyncAndLaunch) {
    put("[gamepads]\n0300cafe = My Own Pad\n\n[mapping.0300cafe]\nname_custom = 1\nls_up = lefty-\n");
    gamepad(0, "0300cafe", "Gamepad");
    m_->settings.player_deadzone[0] = 25;
    gamepad(1, "0300f00d", "Old");
    plug(0, 4, "Xbox Controller", "0300cafe");
    plug(1, 6, "Gamepad", "0300f00d");
    launcher_binds_sync_psx_pad_sources(m_.get(), 2);
    EXPECT_EQ(m_->player_live_pad[0], 4);
    EXPECT_EQ(name(0), "My Own Pad");
    EXPECT_EQ(m_->player_live_pad[1], 6);
    EXPECT_EQ(name(1), "Old");

    // The launch writes one [gamepads] entry and one [mapping.GUID] section per pad. It keeps
    // name_custom = 1 where it was set, writes 0 for the pad that is new to the file, and adds
    // each player's dead zone.
    launcher_binds_prepare_psx_launch(m_.get(), 2);
    EXPECT_EQ(name(0), "My Own Pad");
    EXPECT_EQ(name(1), "Old");
    EXPECT_FALSE(has("Xbox Controller"));
    EXPECT_TRUE(has("[gamepads]\n0300cafe = My Own Pad\n0300f00d = Old\n\n")) << text();
    EXPECT_TRUE(has("[mapping.0300cafe]\ndeadzone  = 25\nname_custom = 1\n")) << text();
    EXPECT_TRUE(has("[mapping.0300f00d]\ndeadzone  = 0\nname_custom = 0\n")) << text();
}

// Candidates come from the [gamepads] entries first and then from [mapping.GUID] sections.
// aaaa1111 is held by player 0, so player 1 gets bbbb2222, player 2 gets cccc3333 and player 3
// finds nothing left.
TEST_F(PsxPadSources, WithoutPadsPlayersTakeRememberedPadsNotHeld) {
    put("[gamepads]\naaaa1111 = First\nbbbb2222 = Gamepad\n\n[mapping.cccc3333]\nls_up = lefty-\n");
    gamepad(0, "aaaa1111", "");
    gamepad(1, "", "");
    gamepad(2, "", "");
    gamepad(3, "", "");
    launcher_binds_sync_psx_pad_sources(m_.get(), 0);
    const struct {
        const char *guid, *name;
    } expected[] = {
        {"aaaa1111", "First"},
        {"bbbb2222", "Controller " ELLIPSIS "bbbb2222"},
        {"cccc3333", "Controller " ELLIPSIS "cccc3333"},
        {"", ""},  // every remembered pad is held
    };
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(m_->settings.player_source[p], 2) << p;
        EXPECT_EQ(guid(p), expected[p].guid) << p;
        EXPECT_EQ(name(p), expected[p].name) << p;
        EXPECT_EQ(m_->player_live_pad[p], 0) << p;
    }
}

// Under the PS2 profile the sync and the launch preparation change neither the slots nor the file,
// although a matching pad is connected. Only the hydration still works, replacing "Gamepad" with
// the stored name.
TEST_F(PsxPadSources, Ps2OnlyFillsNames) {
    m_->profile = &kSystemProfilePs2;
    const std::string file = "[gamepads]\n0300beef = Beef Pad\n";
    put(file);
    gamepad(0, "", "");
    gamepad(1, "0300beef", "Gamepad", 3);
    m_->settings.player_deadzone[1] = 50;
    plug(0, 8, "Pad", "0300beef");
    launcher_binds_sync_psx_pad_sources(m_.get(), 1);
    launcher_binds_prepare_psx_launch(m_.get(), 1);
    EXPECT_EQ(guid(0), "");
    EXPECT_EQ(name(0), "");
    EXPECT_EQ(m_->player_live_pad[1], 3);
    EXPECT_EQ(name(1), "Gamepad");
    EXPECT_EQ(text(), file);

    launcher_binds_hydrate_psx_pad_names(m_.get());
    EXPECT_EQ(name(1), "Beef Pad");
}

// Players are served in order. Player 0 takes pad 0 although player 3 names it, because that claim
// comes later, and player 1 takes the next free pad. Player 2's pad is not connected, so it is
// stored under its made-up label.
TEST_F(PsxPadSources, LaunchChoosesFreePadsAndLimitsDeadZones) {
    m_->max_players = 2;  // the launch looks at all eight players
    m_->settings.multitap = 0;
    gamepad(0, "", "");
    gamepad(1, "", "");
    gamepad(2, "g0000003", "Gamepad");
    gamepad(3, "g0000001", "Gamepad");  // holds pad 0, but after players 0 to 2
    m_->settings.player_deadzone[0] = 60;
    m_->settings.player_deadzone[1] = -5;
    m_->settings.player_deadzone[2] = 40;
    m_->settings.player_deadzone[3] = 150;
    plug(0, 1, "Pad One", "g0000001");
    plug(1, 2, "Pad Two", "g0000002");
    launcher_binds_prepare_psx_launch(m_.get(), 2);
    EXPECT_EQ(guid(0), "g0000001");
    EXPECT_EQ(m_->player_live_pad[0], 1);
    EXPECT_EQ(guid(1), "g0000002");
    EXPECT_EQ(m_->player_live_pad[1], 2);
    EXPECT_EQ(name(1), "Pad Two");
    EXPECT_EQ(name(3), "Pad One");
    EXPECT_EQ(m_->player_live_pad[3], 1);
    EXPECT_TRUE(has("[gamepads]\ng0000001 = Pad One\ng0000002 = Pad Two\ng0000003 = Controller " ELLIPSIS
                    "g0000003\n\n"))
        << text();
    // Players 0 and 3 share this pad with dead zones 60 and 150. The later player's value is the
    // one left in the file, limited to 100, just as -5 becomes 0 below.
    EXPECT_TRUE(has("[mapping.g0000001]\ndeadzone  = 100\nname_custom = 0\n")) << text();
    EXPECT_TRUE(has("[mapping.g0000002]\ndeadzone  = 0\nname_custom = 0\n")) << text();
    EXPECT_TRUE(has("[mapping.g0000003]\ndeadzone  = 40\nname_custom = 0\n")) << text();
}

// Hydration fills only an empty name or "Gamepad". "Kept" therefore survives although the file
// says Alpha, whereas the sync replaces such a name with the stored one. A GUID shorter than eight
// characters is shown whole, without the ellipsis.
TEST_F(PsxPadSources, HydrateFillsMissingNames) {
    put("[gamepads]\n0300aaaa = Alpha\n0300bbbb = Beta\n0300dddd = Gamepad\n");
    const struct {
        int source;
        const char *guid, *name, *expected;
    } cases[] = {
        {2, "0300aaaa", "", "Alpha"},
        {2, "0300bbbb", "Gamepad", "Beta"},
        {2, "abc123", "", "Controller abc123"},
        {2, "0300dddd", "", "Controller " ELLIPSIS "0300dddd"},
        {2, "0300aaaa", "Kept", "Kept"},
        {2, "", "", ""},
        {1, "0300aaaa", "", ""},  // keyboard player
    };
    const int n = (int)(sizeof cases / sizeof cases[0]);
    for (int p = 0; p < n; ++p) {
        gamepad(p, cases[p].guid, cases[p].name);
        // Set after gamepad(), which always writes source 2 and would undo the keyboard row.
        m_->settings.player_source[p] = cases[p].source;
    }
    launcher_binds_hydrate_psx_pad_names(m_.get());
    for (int p = 0; p < n; ++p) EXPECT_EQ(name(p), cases[p].expected) << p;
}

}  // namespace
