#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "binding_dispatch.h"
#include "binding_labels.h"
#include "generic_keybinds.h"
#include "ini_files.h"
#include "launcher_model.h"
#include "pad_store.h"
#include "psx_keybinds.h"
#include "system_profiles.h"
#include "test_files.h"

namespace {

class ConsoleRows : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        pad_store::pad_store_clear_all();
        s_psx_binds_init = 0;
        keybinds_ = dir_ + "/keybinds.ini";
        input_ = dir_ + "/input.ini";
        g_launcher_keybinds_path = keybinds_.c_str();
        model_.reset(new LauncherModel());
    }
    void TearDown() override {
        g_launcher_keybinds_path = nullptr;
        ScratchDir::TearDown();
    }
    void choose_pad(int player0, const char *guid, const char *name) {
        model_->settings.player_source[player0] = 2;
        snprintf(model_->settings.player_pad_guid[player0], 40, "%s", guid);
        snprintf(model_->player_pad_name[player0], 64, "%s", name);
    }
    std::string keybinds_, input_;
    std::unique_ptr<LauncherModel> model_;
};

// The [mapping.<guid>] section the gba store writes for a pad: keys padded to
// 11 columns, the ten buttons then their second sources.
std::string gba_section(const char *guid, const char *a_alt) {
    return std::string("[mapping.") + guid +
           "]\n"
           "deadzone    = 20\nname_custom = 0\n"
           "up          = dpup\ndown        = dpdown\nleft        = dpleft\nright       = dpright\n"
           "a           = a\nb           = b\nl           = leftshoulder\nr           = rightshoulder\n"
           "start       = start\nselect      = back\n"
           "up_alt      = none\ndown_alt    = none\nleft_alt    = none\nright_alt   = none\n"
           "a_alt       = " +
           a_alt +
           "\nb_alt       = none\nl_alt       = none\nr_alt       = none\nstart_alt   = none\n"
           "select_alt  = none\n\n";
}

TEST_F(ConsoleRows, PsxKeysTwoPerButtonAndPlayersSixToEightUnbound) {
    model_->profile = &kSystemProfilePsx;
    // Cross (row 6) is X by default; X as its second key clears the first,
    // and X on square as well is kept.
    launcher_binds_set_button_slot(model_.get(), 1, 6, 1, SDL_SCANCODE_X);
    launcher_binds_set_button(model_.get(), 1, 7, SDL_SCANCODE_X);
    EXPECT_STREQ(model_->key_labels[0][6], "(unbound)");
    EXPECT_STREQ(model_->key_alt_labels[0][6], "X");
    EXPECT_STREQ(model_->key_labels[0][7], "X");
    EXPECT_STREQ(model_->key_labels[0][14], "Return");
    EXPECT_STREQ(model_->pad_labels[0][6], "a");  // no pad chosen: the default mapping
    const std::string t = text_at(keybinds_);
    EXPECT_NE(t.find("[player1]\nup        = Up\n"), std::string::npos);
    EXPECT_NE(t.find("cross     = None, X\nsquare    = X\n"), std::string::npos);

    // Player 7 has no keys: every label unbound, the file untouched.
    snprintf(model_->key_labels[6][3], 32, "stale");
    launcher_binds_set_button(model_.get(), 7, 3, SDL_SCANCODE_K);
    for (int r = 0; r < 24; r++) {
        EXPECT_STREQ(model_->key_labels[6][r], "(unbound)") << r;
        EXPECT_STREQ(model_->key_alt_labels[6][r], "(unbound)") << r;
    }
    EXPECT_EQ(text_at(keybinds_), t);

    // Out of range: nothing.
    launcher_binds_set_button_slot(model_.get(), 1, 24, 0, SDL_SCANCODE_K);
    launcher_binds_set_button_slot(model_.get(), 9, 0, 0, SDL_SCANCODE_K);
    EXPECT_EQ(text_at(keybinds_), t);

    // Reset without a pad: first keys back to the defaults, second keys gone.
    launcher_binds_reset_player(model_.get(), 1);
    EXPECT_STREQ(model_->key_labels[0][6], "X");
    EXPECT_STREQ(model_->key_alt_labels[0][6], "(unbound)");
    EXPECT_STREQ(model_->key_labels[0][7], "Z");
    EXPECT_NE(text_at(keybinds_).find("cross     = X\nsquare    = Z\n"), std::string::npos);
}

TEST_F(ConsoleRows, PsxResetWithAPadResetsOnlyThePad) {
    model_->profile = &kSystemProfilePs2;
    choose_pad(1, "03000000aabbccdd", "Pad Two");
    launcher_binds_set_button(model_.get(), 2, 0, SDL_SCANCODE_W);
    launcher_binds_set_pad_button(model_.get(), 2, 0, 1, SDL_CONTROLLER_BUTTON_A, 0);
    EXPECT_STREQ(model_->pad_labels[1][0], "a");
    EXPECT_NE(text_at(input_).find("[mapping.03000000aabbccdd]\n"), std::string::npos);
    EXPECT_NE(text_at(input_).find("up        = a\n"), std::string::npos);

    launcher_binds_reset_player(model_.get(), 2);
    EXPECT_STREQ(model_->pad_labels[1][0], "dpup");
    EXPECT_EQ(text_at(input_).find("up        = a\n"), std::string::npos);
    EXPECT_STREQ(model_->key_labels[1][0], "W");  // keys kept
    EXPECT_NE(text_at(keybinds_).find("[player2]\nup        = W\n"), std::string::npos);
}

TEST_F(ConsoleRows, PsxWindowStartLoadsBothFilesAndNamesPads) {
    model_->profile = &kSystemProfilePsx;
    put_at(input_, "[gamepads]\n0300cafe0300cafe = Arcade Stick\n");
    choose_pad(0, "0300cafe0300cafe", "Gamepad");
    choose_pad(2, "0300beef0300beef", "");
    launcher_binds_window_start(model_.get());
    EXPECT_NE(text_at(keybinds_).find("[player5]\n"), std::string::npos);
    EXPECT_STREQ(model_->player_pad_name[0], "Arcade Stick");
    EXPECT_STREQ(model_->player_pad_name[2], "Controller \xE2\x80\xA6" "0300beef");
    EXPECT_STREQ(model_->key_labels[4][15], "Right Shift");
    EXPECT_STREQ(model_->pad_labels[0][15], "back");
    // The file predates the stick inputs: rewritten once in today's layout.
    EXPECT_NE(text_at(input_).find("ls_up     = lefty-\n"), std::string::npos);
}

TEST_F(ConsoleRows, PsxKeyThatCannotBeWrittenIsTakenBack) {
    model_->profile = &kSystemProfilePsx;
    reload_player_display(model_.get(), 1);
    ASSERT_STREQ(model_->key_labels[0][0], "Up");
    // A folder where the file was: the write fails whoever runs the test.
    std::filesystem::remove(keybinds_);
    std::filesystem::create_directory(keybinds_);
    testing::internal::CaptureStderr();
    launcher_binds_set_button(model_.get(), 1, 0, SDL_SCANCODE_K);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[Keybinds] could not write " + keybinds_),
              std::string::npos);
    EXPECT_STREQ(model_->key_labels[0][0], "Up");
}

TEST_F(ConsoleRows, GbaPlayerOnePadHasTwoSourcesPerButton) {
    model_->profile = &kSystemProfileGba;
    generic_binds_reset_all();
    generic_binds_read(keybinds_.c_str());
    // No pad chosen: nothing stored.
    launcher_binds_set_pad_button_slot(model_.get(), 1, 4, 1, 1, SDL_CONTROLLER_BUTTON_X, 0);
    EXPECT_FALSE(std::filesystem::exists(input_));

    choose_pad(0, "0500f00d", "Pocket Pad");
    launcher_binds_set_pad_button_slot(model_.get(), 1, 4, 1, 1, SDL_CONTROLLER_BUTTON_X, 0);
    EXPECT_EQ(text_at(input_),
              std::string("[gamepads]\n0500f00d = Pocket Pad\n\n[mapping]\n"
                          "up          = dpup\ndown        = dpdown\nleft        = dpleft\nright       = dpright\n"
                          "a           = a\nb           = b\nl           = leftshoulder\nr           = rightshoulder\n"
                          "start       = start\nselect      = back\n"
                          "up_alt      = none\ndown_alt    = none\nleft_alt    = none\nright_alt   = none\n"
                          "a_alt       = none\nb_alt       = none\nl_alt       = none\nr_alt       = none\n"
                          "start_alt   = none\nselect_alt  = none\n\n") +
                  gba_section("0500f00d", "x"));
    EXPECT_STREQ(model_->pad_labels[0][4], "a");
    EXPECT_STREQ(model_->pad_alt_labels[0][4], "x");
    EXPECT_STREQ(model_->pad_alt_labels[0][5], "(unbound)");
    EXPECT_STREQ(model_->key_labels[0][0], "Up");  // the keys stay in the generic file

    // Only player 1, rows 0-9, slots 0-1.
    const std::string before = text_at(input_);
    launcher_binds_set_pad_button_slot(model_.get(), 2, 4, 0, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    launcher_binds_set_pad_button_slot(model_.get(), 1, 10, 0, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    launcher_binds_set_pad_button_slot(model_.get(), 1, 4, 2, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    EXPECT_EQ(text_at(input_), before);

    // Reset on a pad: the pad's sources back to the defaults.
    launcher_binds_reset_player(model_.get(), 1);
    EXPECT_STREQ(model_->pad_alt_labels[0][4], "(unbound)");
    EXPECT_NE(text_at(input_).find(gba_section("0500f00d", "none")), std::string::npos);

    // On the keyboard, reset is the generic one.
    ASSERT_EQ(generic_binds_set_key(0, kGbaKbIndex[4], SDL_SCANCODE_K), 1);
    model_->settings.player_source[0] = 1;
    launcher_binds_reset_player(model_.get(), 1);
    EXPECT_EQ(generic_binds_key(0, kGbaKbIndex[4]), generic_binds_default_key(0, kGbaKbIndex[4]));
}

}  // namespace
