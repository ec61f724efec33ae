/*
 * Tests how the launcher passes binding edits to the right store for the current console, and how
 * the labels on screen and the ini files follow. A test picks a console through the model's
 * profile, makes an edit or a reload, then compares the model's label arrays, the stores and the
 * exact file text. The fixture points the launcher's global paths at files in a scratch directory.
 * Players count from 1 in the launcher calls but from 0 in the stores and label arrays.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "binding_dispatch.h"
#include "binding_labels.h"
#include "generic_keybinds.h"
#include "genesis_binds.h"
#include "ini_files.h"
#include "launcher_config_files.h"
#include "launcher_model.h"
#include "test_files.h"

namespace {

class BindingDispatch : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        model_.reset(new LauncherModel());
        config_ = dir_ + "/config.ini";
        // The globals point into strings owned by the fixture, so config_ must not change during a
        // test, and TearDown clears both pointers before the strings are destroyed. The base SetUp
        // has to run first, because dir_ is needed to build the path.
        g_launcher_config_path = config_.c_str();
        g_launcher_keybinds_path = path_.c_str();
    }
    void TearDown() override {
        g_launcher_config_path = nullptr;
        g_launcher_keybinds_path = nullptr;
        ScratchDir::TearDown();
    }
    std::unique_ptr<LauncherModel> model_;
    std::string config_;
};

TEST_F(BindingDispatch, HotKeyChordsAndAssistKeysGoToKeyMap) {
    char chord[64];
    // Left and right modifiers count the same, and the order of the names is fixed: left Shift
    // with right Ctrl gives "Ctrl+Shift+R".
    EXPECT_EQ(launcher_binds_hotkey_chord(SDL_SCANCODE_R, SDLK_r, KMOD_LSHIFT | KMOD_RCTRL, chord), 1);
    EXPECT_STREQ(chord, "Ctrl+Shift+R");
    EXPECT_EQ(launcher_binds_hotkey_chord(SDL_SCANCODE_F5, SDLK_F5, KMOD_LALT, chord), 1);
    EXPECT_STREQ(chord, "Alt+F5");
    EXPECT_EQ(launcher_binds_hotkey_chord(SDL_SCANCODE_R, SDLK_r, KMOD_NONE, chord), 1);
    EXPECT_STREQ(chord, "R");
    // A modifier pressed alone makes no chord. The call returns 0 and empties the buffer, so the
    // "R" from the call before does not remain in it.
    EXPECT_EQ(launcher_binds_hotkey_chord(SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LCTRL, chord), 0);
    EXPECT_STREQ(chord, "");
    EXPECT_EQ(launcher_binds_hotkey_chord(SDL_SCANCODE_RGUI, SDLK_RGUI, KMOD_NONE, chord), 0);

    // The comment and the foreign section are there to show that an edit leaves the rest of the
    // file as it was and adds [KeyMap] at the end.
    put_at(config_, "# mine\n[Video]\nScale = 3\n");
    launcher_binds_set_hotkey(model_.get(), 1, "Ctrl+Shift+R");
    EXPECT_STREQ(model_->hotkey_labels[1], "Ctrl+Shift+R");
    // An empty chord removes the binding, and the two places show it differently: the label says
    // "(unbound)" and the file says "None".
    launcher_binds_set_hotkey(model_.get(), 4, "");
    EXPECT_STREQ(model_->hotkey_labels[4], "(unbound)");
    EXPECT_EQ(text_at(config_), "# mine\n[Video]\nScale = 3\n\n[KeyMap]\nReset = Ctrl+Shift+R\nTurbo = None\n");

    // The one KeyMap reader reads both back.
    LauncherModel *fresh = new LauncherModel();
    launcher_hotkeys_load(fresh, nullptr, config_.c_str());
    EXPECT_STREQ(fresh->hotkey_labels[1], "Ctrl+Shift+R");
    EXPECT_STREQ(fresh->hotkey_labels[4], "(unbound)");
    delete fresh;

    // Assist keys: psx and ps2 only.
    launcher_binds_set_assist_key(model_.get(), 0, 0);
    EXPECT_EQ(text_at(config_).find("Rewind"), std::string::npos);
    model_->profile = &kSystemProfilePsx;
    // With a count of 4, index 4 is the first one out of range, so the last of the three calls
    // below must leave no trace in the file.
    model_->assist_key_count = 4;
    // A non-zero start value makes the clearing of this key visible in the model.
    model_->settings.assist_keys[0] = 65;
    launcher_binds_set_assist_key(model_.get(), 0, 0);
    launcher_binds_set_assist_key(model_.get(), 2, SDL_SCANCODE_TAB);
    launcher_binds_set_assist_key(model_.get(), 4, SDL_SCANCODE_TAB);
    EXPECT_EQ(model_->settings.assist_keys[0], 0);
    EXPECT_EQ(model_->settings.assist_keys[2], SDL_SCANCODE_TAB);
    // Turbo is both a hot key and an assist key: one entry.
    EXPECT_EQ(text_at(config_),
              "# mine\n[Video]\nScale = 3\n\n[KeyMap]\nReset = Ctrl+Shift+R\nTurbo = Tab\nRewind = None\n");
}

TEST_F(BindingDispatch, AKeyMapThatCannotBeWrittenKeepsTheOldLabel) {
    // A directory in place of the file makes both the read and the write fail, which accounts for
    // the two messages expected below. The label set next must survive, so that the screen does
    // not show a binding that was never saved.
    ASSERT_EQ(mkdir(config_.c_str(), 0755), 0);
    snprintf(model_->hotkey_labels[0], 32, "Alt+Return");
    testing::internal::CaptureStderr();
    launcher_binds_set_hotkey(model_.get(), 0, "F11");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[launcher] cannot read " + config_ + ": not a regular file (a directory, FIFO or device)\n" +
                  "[Keybinds] could not write " + config_ + "\n");
    EXPECT_STREQ(model_->hotkey_labels[0], "Alt+Return");
}

TEST_F(BindingDispatch, LabelsFollowTheConsole) {
    // Genesis player 2 with an axis binding, player 7 unbound throughout.
    model_->profile = &kSystemProfileGenesis;
    gen_binds_init(nullptr);
    // The store's index 1 is player 2. Axis 1 with direction -1 is shown as "lefty-", while the
    // neighbouring slots keep their default labels.
    ASSERT_TRUE(gen_binds_set_pad(nullptr, 1, 3, PadBinding{2, 1, -1}));
    for (int p = 1; p <= 8; p++) reload_player_display(model_.get(), p);
    EXPECT_STREQ(model_->pad_labels[1][3], "lefty-");
    EXPECT_STREQ(model_->pad_labels[1][0], "dpup");
    EXPECT_STREQ(model_->key_labels[1][6], ",");
    EXPECT_STREQ(model_->key_labels[0][7], "Return");
    EXPECT_STREQ(model_->key_labels[2][0], "(unbound)");  // player 3: no keys by default
    EXPECT_STREQ(model_->pad_labels[2][0], "dpup");
    for (int b = 0; b < 12; b++) {
        EXPECT_STREQ(model_->key_labels[6][b], "(unbound)") << b;
        EXPECT_STREQ(model_->pad_labels[6][b], "(unbound)") << b;
    }

    // A generic console: a key on mouse button 3.
    model_->profile = &kSystemProfileSnes;
    generic_binds_reset_all();
    // The table turns the console's row 4 into a slot of the generic store. Mouse buttons are
    // coded from 513 upwards, so 515 is shown as "Mouse3".
    ASSERT_EQ(generic_binds_set_key(0, kKbIndexSnes[4], 515), 1);
    reload_player_display(model_.get(), 1);
    EXPECT_STREQ(model_->key_labels[0][4], "Mouse3");
    EXPECT_STREQ(model_->key_labels[0][0], "Up");
    reload_player_display(model_.get(), 3);
    EXPECT_STREQ(model_->key_labels[2][0], "(unbound)");

    // PlayStation second keys are unbound by default.
    model_->profile = &kSystemProfilePsx;
    // The old text shows that the reload really writes the second-key label and does not just
    // leave an empty field alone.
    snprintf(model_->key_alt_labels[0][23], 32, "stale");
    reload_player_display(model_.get(), 1);
    EXPECT_STREQ(model_->key_alt_labels[0][23], "(unbound)");

    // 512 and 518 lie just outside the mouse codes 513 to 517. Those two, a negative code and the
    // unnamed key 400 all read "(unbound)", the same as 0.
    const struct {
        int32_t code;
        const char *label;
    } keys[] = {{0, "(unbound)"}, {4, "A"}, {513, "Mouse1"}, {517, "Mouse5"}, {400, "(unbound)"},
                {512, "(unbound)"}, {518, "(unbound)"}, {-3, "(unbound)"}};
    for (const auto &k : keys) {
        char out[kBindLabelSize];
        launcher_binds_key_label(k.code, out);
        EXPECT_STREQ(out, k.label) << k.code;
    }

    // Here an unnamed key keeps its number, as in "Key 400", unlike in the function above. Kinds 3
    // and 4 are the positive and negative direction of a named axis, 6 and 7 the same for a
    // numbered one. Kinds outside 1 to 7 give a dash.
    const struct {
        int kind, value;
        const char *label;
    } fields[] = {
        {1, 4, "A"},        {1, 400, "Key 400"},       {1, -1, "Key -1"},      {2, 0, "A"},
        {2, 14, "D-Pad Right"}, {2, 15, "Button"},     {3, 1, "L-Stick Down"}, {3, 6, "Axis+"},
        {4, 3, "R-Stick Up"}, {4, 5, "RT"},            {4, -1, "Axis-"},       {5, 7, "Btn 7"},
        {6, 2, "Axis 2+"},  {7, 2, "Axis 2-"},         {0, 0, "\xE2\x80\x94"}, {8, 1, "\xE2\x80\x94"},
    };
    for (const auto &f : fields) {
        char out[kBindLabelSize];
        launcher_binds_n64_field_label(f.kind, f.value, out);
        EXPECT_STREQ(out, f.label) << f.kind << "/" << f.value;
    }
}

TEST_F(BindingDispatch, GenericConsolesEditTheGenericFile) {
    generic_binds_reset_all();
    generic_binds_read((dir_ + "/keybinds.ini").c_str());
    // The row is the button's place in the console's own list, and the slot its place in the
    // shared store: row 6 on the gba and row 7 on the 3do both lead to slot 4.
    const struct {
        const SystemProfile *profile;
        int row, slot;
    } cases[] = {
        {&kSystemProfileSnes, 4, 0},   // a
        {&kSystemProfileGba, 6, 4},    // l
        {&kSystemProfile3do, 7, 4},    // l
        {&kSystemProfileNds, 11, 7},   // any other id: snes rows, select
        {nullptr, 8, 4},               // no profile
    };
    for (const auto &c : cases) {
        model_->profile = c.profile;
        launcher_binds_set_button(model_.get(), 2, c.row, SDL_SCANCODE_K);
        EXPECT_EQ(generic_binds_key(1, c.slot), SDL_SCANCODE_K) << c.row;
        EXPECT_STREQ(model_->key_labels[1][c.row], "K");
    }
    // Rows past a console's table and players past 8 store nothing.
    model_->profile = &kSystemProfileGba;
    // Row 10 is past the gba's table, and player 9 is past the last player. Slot 2 of player 1
    // must still hold S afterwards.
    launcher_binds_set_button(model_.get(), 1, 10, SDL_SCANCODE_K);
    launcher_binds_set_button(model_.get(), 9, 0, SDL_SCANCODE_K);
    EXPECT_EQ(generic_binds_key(0, 2), SDL_SCANCODE_S);

    model_->profile = &kSystemProfileSnes;
    launcher_binds_reset_player(model_.get(), 2);
    // The reset has to reach three places: the store, checked slot by slot, the labels, and the
    // file, where no K may remain.
    for (int s = 0; s < kGenericSlots; s++) EXPECT_EQ(generic_binds_key(1, s), generic_binds_default_key(1, s)) << s;
    EXPECT_STREQ(model_->key_labels[1][4], "X");
    EXPECT_EQ(text_at(dir_ + "/keybinds.ini").find("= K"), std::string::npos);

    // Consoles with stores of their own never fall to the generic file.
    model_->profile = &kSystemProfileNes;
    // None of these calls may touch the shared store: slot 8 of player 1 must still hold the Up
    // key at the end.
    launcher_binds_set_button(model_.get(), 1, 0, SDL_SCANCODE_K);
    launcher_binds_set_pad_button_slot(model_.get(), 1, 0, 0, 1, 3, 0);
    launcher_binds_reset_player(model_.get(), 1);
    EXPECT_EQ(generic_binds_key(0, 8), SDL_SCANCODE_UP);
}

TEST_F(BindingDispatch, WindowStartCreatesTheGenericFileInTheWorkingFolder) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The file is created under a relative name, so the test moves into the scratch directory. The
    // working folder belongs to the whole process and has to be restored before TearDown deletes
    // that directory.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    model_->profile = &kSystemProfileGba;
    // Player 8's label is filled beforehand to show that the window start refreshes the last
    // player too, not only the first.
    snprintf(model_->key_labels[7][0], 32, "stale");
    testing::internal::CaptureStdout();
    launcher_binds_window_start(model_.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote keybinds.ini\n");
    EXPECT_EQ(text_at(dir_ + "/keybinds.ini").rfind("# Controller Keybinds\n", 0), 0u);
    EXPECT_STREQ(model_->key_labels[0][0], "Up");
    EXPECT_STREQ(model_->key_labels[0][6], "C");  // gba row 6 is "l"
    EXPECT_STREQ(model_->key_labels[7][0], "(unbound)");
    testing::internal::CaptureStdout();
    launcher_binds_window_start(model_.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded keybinds.ini\n");
    ASSERT_EQ(chdir(here), 0);
}

TEST_F(BindingDispatch, TheCoresConfigWriteBackReachesTheFile) {
    TarvexLauncherCConfig config = {};
    config.console_name = "SUPER NINTENDO";
    config.config_path = config_.c_str();
    config.has_vsync = 1;
    put_at(config_, "; keep me\n[Graphics]\nVSync = 1\n\n[Other]\n");
    TarvexLauncherCSettings before = {}, after = {};
    before.vsync_mode = 1;
    after.vsync_mode = 3;
    // Only differences between the two records are written. Player 1's source is the same in both
    // and so gets no line, while player 2's goes from 0 to 2 and adds both SourceP2 and
    // EnableGamepad2. VSync goes from 1 to 3 and is rewritten in place as "adaptive".
    before.player_source[0] = after.player_source[0] = 1;
    after.player_source[1] = 2;
    launcher_settings_write_config_ini(&config, &after, &before);
    EXPECT_EQ(text_at(config_),
              "; keep me\n[Graphics]\nVSync = adaptive\n\n[Other]\n\n[Controller]\nSourceP2 = 2\n\n[GamepadMap]\n"
              "EnableGamepad2 = true\n");
}

}  // namespace
