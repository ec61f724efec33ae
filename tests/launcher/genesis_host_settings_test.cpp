#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "binding_dispatch.h"
#include "binding_labels.h"
#include "genesis_binds.h"
#include "ini_files.h"
#include "launcher_fields.h"
#include "launcher_model.h"
#include "settings.h"
#include "test_files.h"

namespace {

using GenesisHostSettings = ScratchDir;

void replace_line(std::string &text, const std::string &from, const std::string &to, size_t after = 0) {
    size_t at = text.find(from + "\n", after);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The launcher edits the file the host wrote; the host reads the edits back,
// saves the whole file again, and the launcher finds its edits unchanged.
TEST_F(GenesisHostSettings, EditsSurviveTheHostsReloadAndSave) {
    app_config_set_defaults();
    input_map_set_defaults();
    g_input_map[3].keys[2] = 61;
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    std::string expected = text();

    gen_binds_init(path_.c_str());
    EXPECT_EQ(gen_binds_key(nullptr, 3, 2), 61);
    ASSERT_TRUE(gen_binds_set_key(nullptr, 0, 0, 4));
    ASSERT_TRUE(gen_binds_set_pad(nullptr, 0, 4, PadBinding{2, 2, -1}));
    ASSERT_TRUE(gen_binds_set_key(nullptr, 1, 7, 0));
    ASSERT_TRUE(gen_binds_set_pad(nullptr, 1, 5, PadBinding{0, 0, 0}));
    gen_write_player(path_.c_str(), 0);
    gen_write_player(path_.c_str(), 1);

    size_t p2 = expected.find("[input.p2]");
    replace_line(expected, "key.Up = 82", "key.Up = 4");
    replace_line(expected, "pad.A = button:1", "pad.A = axis:2:-");
    replace_line(expected, "key.Start = 229", "key.Start = 0", p2);
    replace_line(expected, "pad.B = button:0", "pad.B = none", p2);
    EXPECT_EQ(text(), expected);

    input_map_set_defaults();
    app_config_load(path_.c_str());
    EXPECT_EQ(g_input_map[0].device, 3);
    EXPECT_EQ(g_input_map[0].keys[0], 4);
    EXPECT_EQ(g_input_map[0].pad_binds[4].kind, 2);
    EXPECT_EQ(g_input_map[0].pad_binds[4].sign, -1);
    EXPECT_EQ(g_input_map[1].keys[7], 0);
    EXPECT_EQ(g_input_map[1].pad_binds[5].kind, 0);
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    EXPECT_EQ(text(), expected);

    // The game's map, then the launcher's reading of the file into the same
    // store from its defaults.
    PlayerInputMap game[kGenMaxPlayers];
    memcpy(game, g_input_map, sizeof game);
    gen_binds_init(path_.c_str());
    for (int p = 0; p < kGenMaxPlayers; p++)
        for (int b = 0; b < kGenButtonCount; b++) {
            EXPECT_EQ(gen_binds_key(nullptr, p, b), game[p].keys[b]) << p << "/" << b;
            PadBinding pad = gen_binds_pad(nullptr, p, b);
            EXPECT_EQ(pad.kind, game[p].pad_binds[b].kind) << p << "/" << b;
            EXPECT_EQ(pad.index, game[p].pad_binds[b].index) << p << "/" << b;
            EXPECT_EQ(pad.sign, game[p].pad_binds[b].sign) << p << "/" << b;
        }
}

// A user's whole file through the game and the launcher's binding screen:
// the game's load and save, the screen opened and bindings set to what they
// hold leave every byte; a binding changed rewrites its own line alone, the
// game plays with it at once, and the game's reload and save keep the file
// as the screen left it.
TEST_F(GenesisHostSettings, AUsersFileRoundTripsThroughTheBindingScreen) {
    app_config_set_defaults();
    input_map_set_defaults();
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    std::string users = text();
    replace_line(users, "key.Up = 82", "key.Up=82   ; the arrow");
    const size_t p2 = users.find("[input.p2]");
    replace_line(users, "pad.B = button:0", "pad.B =  button:0", p2);
    replace_line(users, "key.Up = 0", "key.Up = 50", users.find("[input.p5]"));
    users += "# the end\n";
    put(users);
    app_config_set_defaults();
    input_map_set_defaults();
    app_config_load(path_.c_str());
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    EXPECT_EQ(text(), users);

    auto model = std::make_unique<LauncherModel>();
    model->profile = &kSystemProfileGenesis;
    g_launcher_keybinds_path = path_.c_str();
    launcher_binds_window_start(model.get());
    EXPECT_STREQ(model->key_labels[0][0], "Up");
    launcher_binds_set_button(model.get(), 1, 0, SDL_SCANCODE_UP);
    launcher_binds_set_pad_button(model.get(), 2, 5, 1, 0, 0);
    EXPECT_EQ(text(), users);

    launcher_binds_set_button(model.get(), 2, 0, SDL_SCANCODE_T);
    std::string expected = users;
    replace_line(expected, "key.Up = 12", "key.Up = 23", p2);
    EXPECT_EQ(text(), expected);
    EXPECT_EQ(g_input_map[1].keys[0], SDL_SCANCODE_T);
    EXPECT_EQ(g_input_map[4].keys[0], 50);
    app_config_reload(path_.c_str());
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    EXPECT_EQ(text(), expected);
    g_launcher_keybinds_path = nullptr;
}

// The game and the launcher read a player's lines by one rule: for each
// file below, what the launcher shows for every player is what the game
// plays with, and an entry the game does not take leaves both at the default.
TEST_F(GenesisHostSettings, TheGameAndTheLauncherReadAPlayersLinesAlike) {
    const char *kFiles[] = {
        "[input.p1]\nkey.Up = 4 ; my note\npad.Up = axis:3\n",
        "  [input.p2] trailing\n\tkey.Down=5\r\npad.B\t=\tbutton:8\n",
        "[input.p3]\nkey.Up = 900\nkey.Up = 26\npad.A = trigger\n",
        "[input.p1]\nKey.Up = 1\nkey.up = 1\nkey.Bogus = 1\n[Input.p1]\nkey.Down = 7\n",
        "[input.p4\nkey.Left = 9\n[input.p4]\n# key.Right = 10\n; key.A = 11\nkey.B = +12\n",
        "key.Up = 3\n[input.p01]\nkey.Up = 3\n[input.p2 ]\nkey.Up = 3\n[input.p7]\nkey.Up = 3\n",
        "[input.p1]\nkey.Up = 99999999999\nkey.Down = -1\npad.Left = button:\npad.Right = axis:1:*\n",
    };
    for (const char *file : kFiles) {
        put(file);
        app_config_set_defaults();
        input_map_set_defaults();
        testing::internal::CaptureStderr();
        app_config_load(path_.c_str());
        testing::internal::GetCapturedStderr();
        PlayerInputMap played[kGenMaxPlayers];
        memcpy(played, g_input_map, sizeof played);
        gen_binds_init(path_.c_str());
        for (int p = 0; p < kGenMaxPlayers; p++)
            for (int b = 0; b < kGenButtonCount; b++) {
                EXPECT_EQ(gen_binds_key(nullptr, p, b), played[p].keys[b]) << file << p << "/" << b;
                const PadBinding pad = gen_binds_pad(nullptr, p, b), &game = played[p].pad_binds[b];
                EXPECT_EQ(memcmp(&pad, &game, sizeof pad), 0) << file << p << "/" << b;
            }
    }
    // What the first files set, as the file says it.
    put(kFiles[0]);
    gen_binds_init(path_.c_str());
    EXPECT_EQ(gen_binds_key(nullptr, 0, 0), 4);
    EXPECT_EQ(gen_binds_pad(nullptr, 0, 0).kind, 2);
    put(kFiles[2]);
    gen_binds_init(path_.c_str());
    EXPECT_EQ(gen_binds_key(nullptr, 2, 0), 26);
}

// A binding the game does not take: the game says it in one line and keeps
// the default; the launcher shows that default too, and its rewrite of the
// player's other bindings leaves the user's line as written.
TEST_F(GenesisHostSettings, ABindingNotTakenShowsTheDefaultAndItsLineIsKept) {
    struct Case {
        const char *line;
        int button;
        bool pad;
        const char *said;
    } cases[] = {
        {"key.Up = 900", 0, false,
         "settings.ini [input.p1] key.Up: '900' is not allowed (a whole number from 0 to 511); using 82\n"},
        {"key.Down = -4", 1, false,
         "settings.ini [input.p1] key.Down: '-4' is not allowed (a whole number from 0 to 511); using 81\n"},
        {"key.Left = left", 2, false,
         "settings.ini [input.p1] key.Left: 'left' is not allowed (a whole number from 0 to 511); using 80\n"},
        {"pad.A = trigger", 4, true,
         "settings.ini [input.p1] pad.A: 'trigger' is not allowed (none, button:N or axis:N:+ or "
         "axis:N:-); using what it was\n"},
        {"pad.B = button:", 5, true,
         "settings.ini [input.p1] pad.B: 'button:' is not allowed (none, button:N or axis:N:+ or "
         "axis:N:-); using what it was\n"},
        {"pad.C = button:x", 6, true,
         "settings.ini [input.p1] pad.C: 'button:x' is not allowed (none, button:N or axis:N:+ or "
         "axis:N:-); using what it was\n"},
        {"pad.Start = axis:9:-1", 7, true,
         "settings.ini [input.p1] pad.Start: 'axis:9:-1' is not allowed (none, button:N or axis:N:+ or "
         "axis:N:-); using what it was\n"},
        {"pad.X = axis:1:*", 8, true,
         "settings.ini [input.p1] pad.X: 'axis:1:*' is not allowed (none, button:N or axis:N:+ or "
         "axis:N:-); using what it was\n"},
    };
    for (const Case &c : cases) {
        const std::string file = std::string("[input.p1]\n") + c.line + "\nkey.Mode = 42\n";
        put(file);
        app_config_set_defaults();
        input_map_set_defaults();
        testing::internal::CaptureStderr();
        app_config_load(path_.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.line;
        gen_binds_init(path_.c_str());
        if (c.pad) {
            const PadBinding shown = gen_binds_pad(nullptr, 0, c.button);
            EXPECT_EQ(shown.kind, kGenDefaultPad[c.button].kind) << c.line;
            EXPECT_EQ(shown.index, kGenDefaultPad[c.button].index) << c.line;
            EXPECT_EQ(g_input_map[0].pad_binds[c.button].index, kGenDefaultPad[c.button].index) << c.line;
        } else {
            EXPECT_EQ(gen_binds_key(nullptr, 0, c.button), kGenDefaultKeyP1[c.button]) << c.line;
            EXPECT_EQ(g_input_map[0].keys[c.button], kGenDefaultKeyP1[c.button]) << c.line;
        }
        ASSERT_TRUE(gen_binds_set_key(nullptr, 0, 11, 43));
        ASSERT_EQ(gen_write_player(path_.c_str(), 0), 1);
        const std::string after = text();
        EXPECT_NE(after.find(std::string("\n") + c.line + "\n"), std::string::npos) << after;
        EXPECT_NE(after.find("\nkey.Mode = 43\n"), std::string::npos) << after;
        // Bound anew, it is written.
        if (c.pad) ASSERT_TRUE(gen_binds_set_pad(nullptr, 0, c.button, PadBinding{1, 15, 0}));
        else ASSERT_TRUE(gen_binds_set_key(nullptr, 0, c.button, 20));
        ASSERT_EQ(gen_write_player(path_.c_str(), 0), 1);
        EXPECT_EQ(text().find(std::string("\n") + c.line + "\n"), std::string::npos) << c.line;
        const std::string bound = std::string("\n") + (c.pad ? "pad." : "key.") + kGenKeyName[c.button] +
                                  (c.pad ? " = button:15\n" : " = 20\n");
        EXPECT_NE(text().find(bound), std::string::npos) << text();
    }
}

// Player 1's section as a user keeps it: the numbers at their defaults and
// every binding entry, with lines changed as the case says.
std::string p1_section(std::initializer_list<std::pair<const char *, const char *>> changes = {}) {
    std::string text = "[input.p1]\ndevice = 3\npad_type = 0\ndeadzone = 25\n";
    for (GenBindKind kind : kGenBindKinds)
        for (int b = 0; b < kGenButtonCount; b++) {
            char name[kGenEntryNameSize], value[kPadBindTextSize];
            gen_bind_entry_name(kind, b, name);
            gen_bind_entry_value(kind, b, kGenDefaultKeyP1, kGenDefaultPad, value);
            text += std::string(name) + " = " + value + "\n";
        }
    for (const auto &change : changes) replace_line(text, change.first, change.second);
    return text;
}

// The game's save and the launcher's rewrite of a player's bindings keep
// the user's lines by one rule: a line stays as written while the value read
// from it (or used instead of it) is the value in effect; a changed value
// replaces the line the reader takes it from; a missing entry goes after the
// last line of the section's last block. Both writers leave the same player
// section; the game's file has its other sections after it.
TEST_F(GenesisHostSettings, BothWritersKeepTheUsersLinesByOneRule) {
    struct Case {
        const char *name;
        std::string file;
        int button;    // key changed
        int32_t code;  // to this
        std::string expected;
    };
    const std::string note = p1_section({{"key.Up = 82", "key.Up = 82   ; the arrow"}});
    const std::string twice = p1_section({{"deadzone = 25", "deadzone = 25\nkey.Up = 7"}});
    const std::string cut = p1_section({{"pad.Mode = button:4", "; player 1 again\n[input.p1]\n# mode unbound"}});
    const Case cases[] = {
        {"a note after an unchanged value", note, 4, 0,
         p1_section({{"key.Up = 82", "key.Up = 82   ; the arrow"}, {"key.A = 29", "key.A = 0"}})},
        {"a changed value", note, 0, 26, p1_section({{"key.Up = 82", "key.Up = 26"}})},
        {"a pad text read as what it writes", p1_section({{"pad.Up = button:11", "pad.Up = axis:3"}}), 4, 0,
         p1_section({{"pad.Up = button:11", "pad.Up = axis:3"}, {"key.A = 29", "key.A = 0"}})},
        {"a comment, an unknown key and an entry commented out",
         p1_section({{"key.Up = 82", "; arrows\nkey.Bogus = 1\n# key.Up = 4\nkey.Up = 82"}}), 0, 26,
         p1_section({{"key.Up = 82", "; arrows\nkey.Bogus = 1\n# key.Up = 4\nkey.Up = 26"}})},
        {"an earlier line of the key the reader passes over", twice, 0, 26,
         p1_section({{"deadzone = 25", "deadzone = 25\nkey.Up = 7"}, {"key.Up = 82", "key.Up = 26"}})},
        {"a value not taken, unchanged", p1_section({{"key.Up = 82", "key.Up = 900"}}), 4, 0,
         p1_section({{"key.Up = 82", "key.Up = 900"}, {"key.A = 29", "key.A = 0"}})},
        {"a value not taken, changed", p1_section({{"key.Up = 82", "key.Up = 900"}}), 0, 26,
         p1_section({{"key.Up = 82", "key.Up = 26"}})},
        {"a missing entry in a section of two blocks", cut, 4, 0,
         p1_section({{"key.A = 29", "key.A = 0"},
                     {"pad.Mode = button:4", "; player 1 again\n[input.p1]\n# mode unbound\npad.Mode = button:4"}})},
    };
    for (const Case &c : cases) {
        put(c.file);
        gen_binds_init(path_.c_str());
        ASSERT_TRUE(gen_binds_set_key(nullptr, 0, c.button, c.code));
        ASSERT_EQ(gen_write_player(path_.c_str(), 0), 1) << c.name;
        EXPECT_EQ(text(), c.expected) << "launcher: " << c.name;

        put(c.file);
        app_config_set_defaults();
        input_map_set_defaults();
        testing::internal::CaptureStderr();
        app_config_load(path_.c_str());
        testing::internal::GetCapturedStderr();
        g_input_map[0].keys[c.button] = c.code;
        ASSERT_EQ(app_config_save(path_.c_str()), 1) << c.name;
        const std::string game = text();
        EXPECT_EQ(game.substr(0, c.expected.size()), c.expected) << "game: " << c.name;
        EXPECT_EQ(game.compare(c.expected.size(), 3, "\n[v"), 0) << "game: " << c.name << "\n" << game;
    }
}

}  // namespace

namespace {

// A hand-edited settings.ini: comments, host-owned lines, a section the
// launcher never touches.
const char kFixture[] =
    "# my settings\n"
    "[video]\n"
    "window_scale = 3\n"
    "\n"
    "[input.p1] ; keyboard player\n"
    "device = 1    # keyboard\n"
    "pad_type = 1  # six buttons\n"
    "deadzone = 20\n"
    "; pressing Up on the keyboard\n"
    "key.Up = 82\n"
    "pad.Up = button:11\n"
    "\n"
    "[input.p2]\n"
    "device = 2\n"
    "key.Start = 40\n"
    "\n"
    "[input.p3]\n"
    "key.Up = 7\n";

class GenesisDispatch : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        put(kFixture);
        g_launcher_keybinds_path = path_.c_str();
        model_.reset(new LauncherModel());
        model_->profile = &kSystemProfileGenesis;
        launcher_binds_window_start(model_.get());
    }
    void TearDown() override {
        g_launcher_keybinds_path = nullptr;
        ScratchDir::TearDown();
    }
    // The fixture with player 1's section completed by the rewrite: the
    // entries it lacked follow its last non-blank line.
    static std::string rewritten_p1(const std::string &up_key, const std::string &up_pad) {
        std::string p1 = up_key + "\n" + up_pad + "\n";
        for (int b = 1; b < kGenButtonCount; b++)
            p1 += std::string("key.") + kGenKeyName[b] + " = " + std::to_string(kGenDefaultKeyP1[b]) + "\n";
        for (int b = 1; b < kGenButtonCount; b++) {
            char text[kPadBindTextSize];
            format_pad_bind(&kGenDefaultPad[b], text);
            p1 += std::string("pad.") + kGenKeyName[b] + " = " + text + "\n";
        }
        std::string out = kFixture;
        const std::string old = "key.Up = 82\npad.Up = button:11\n";
        out.replace(out.find(old), old.size(), p1);
        return out;
    }
    std::unique_ptr<LauncherModel> model_;
};

TEST_F(GenesisDispatch, EditsLandInSettingsIniAndTheHostReadsThemBack) {
    // Player 3 is shown but not edited.
    launcher_binds_set_button(model_.get(), 3, 0, SDL_SCANCODE_W);
    launcher_binds_set_pad_button(model_.get(), 3, 0, 1, 0, 0);
    EXPECT_EQ(text(), kFixture);
    EXPECT_EQ(gen_binds_key(nullptr, 2, 0), 7);
    EXPECT_STREQ(model_->key_labels[2][0], "D");

    launcher_binds_set_button(model_.get(), 1, 0, SDL_SCANCODE_W);
    launcher_binds_set_pad_button_slot(model_.get(), 1, 0, 0, 1, 0, 0);
    EXPECT_EQ(text(), rewritten_p1("key.Up = 26", "pad.Up = button:0"));
    EXPECT_STREQ(model_->key_labels[0][0], "W");
    EXPECT_STREQ(model_->pad_labels[0][0], "a");

    // An axis keeps only its direction; slot 1 takes nothing on this console.
    launcher_binds_set_pad_button(model_.get(), 2, 5, 2, 4, 7);
    launcher_binds_set_pad_button_slot(model_.get(), 2, 6, 1, 1, 3, 0);
    EXPECT_STREQ(model_->pad_labels[1][5], "lefttrigger+");
    EXPECT_STREQ(model_->pad_labels[1][6], "x");

    input_map_set_defaults();
    app_config_load(path_.c_str());
    EXPECT_EQ(g_input_map[0].keys[0], SDL_SCANCODE_W);
    EXPECT_EQ(g_input_map[0].pad_binds[0].kind, 1);
    EXPECT_EQ(g_input_map[0].pad_binds[0].index, 0);
    EXPECT_EQ(g_input_map[0].device, 1);
    EXPECT_EQ(g_input_map[0].deadzone, 20);
    EXPECT_EQ(g_input_map[1].pad_binds[5].kind, 2);
    EXPECT_EQ(g_input_map[1].pad_binds[5].index, 4);
    EXPECT_EQ(g_input_map[1].pad_binds[5].sign, 1);
    EXPECT_EQ(g_input_map[1].keys[7], 40);
    EXPECT_EQ(g_input_map[2].keys[0], 7);

    // Reset puts back the default columns of each player.
    launcher_binds_reset_player(model_.get(), 1);
    launcher_binds_reset_player(model_.get(), 2);
    EXPECT_EQ(text().find("key.Up = 26"), std::string::npos);
    app_config_load(path_.c_str());
    for (int b = 0; b < kGenButtonCount; b++) {
        EXPECT_EQ(g_input_map[0].keys[b], kGenDefaultKeyP1[b]) << b;
        EXPECT_EQ(g_input_map[1].keys[b], kGenDefaultKeyP2[b]) << b;
        EXPECT_EQ(g_input_map[1].pad_binds[b].kind, kGenDefaultPad[b].kind) << b;
        EXPECT_EQ(g_input_map[1].pad_binds[b].index, kGenDefaultPad[b].index) << b;
    }
    EXPECT_STREQ(model_->key_labels[0][0], "Up");
    EXPECT_STREQ(model_->pad_labels[1][5], "a");
}

TEST_F(GenesisDispatch, AFileThatCannotBeWrittenKeepsTheOldBindingAndLabel) {
    // Root writes read-only files; a directory in the file's place stops
    // anyone.
    if (geteuid() == 0) {
        ASSERT_EQ(unlink(path_.c_str()), 0);
        ASSERT_EQ(mkdir(path_.c_str(), 0755), 0);
    } else {
        ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    }
    testing::internal::CaptureStderr();
    launcher_binds_set_button(model_.get(), 1, 0, SDL_SCANCODE_W);
    launcher_binds_set_pad_button(model_.get(), 1, 0, 2, 1, -1);
    launcher_binds_reset_player(model_.get(), 2);
    // Each refusal with its reason, then the dispatcher's line.
    const std::string line = (geteuid() == 0 ? "[launcher] cannot read " + path_ +
                                                   ": not a regular file (a directory, FIFO or device)\n"
                                             : "[launcher] could not write " + path_ +
                                                   " (Permission denied); the file is as it was\n") +
                             "[Keybinds] could not write " + path_ + "\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + line + line);
    EXPECT_EQ(gen_binds_key(nullptr, 0, 0), 82);
    EXPECT_EQ(gen_binds_pad(nullptr, 0, 0).index, 11);
    EXPECT_EQ(gen_binds_key(nullptr, 1, 7), 40);  // player 2's Start from the file, not the default
    EXPECT_STREQ(model_->key_labels[0][0], "Up");
    EXPECT_STREQ(model_->pad_labels[0][0], "dpup");
    EXPECT_STREQ(model_->key_labels[1][7], "Return");
}

}  // namespace
