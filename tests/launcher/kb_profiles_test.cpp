#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "binding_dispatch.h"
#include "genesis_binds.h"
#include "ini_files.h"
#include "kb_adapter.h"
#include "kb_profiles.h"
#include "launcher_model.h"
#include "special_files.h"
#include "test_files.h"

namespace {

class KbProfiles : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        unsetenv("TARVEX_UI_KEYBOARD_PROFILES_DIR");
        unsetenv("PSXTARVEX_KEYBOARD_PROFILES_DIR");
        unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", (dir_ + "/home").c_str(), 1);
        profiles_ = dir_ + "/profiles";
        setenv("TARVEX_UI_KEYBOARD_PROFILES_DIR", profiles_.c_str(), 1);
        model_.reset(new LauncherModel());
        model_->profile = &kSystemProfileGenesis;
        g_launcher_keybinds_path = path_.c_str();
        put("[video]\nwindow_scale = 2\n");
        gen_binds_init(path_.c_str());
    }
    void TearDown() override {
        g_launcher_keybinds_path = nullptr;
        ScratchDir::TearDown();
    }
    const KbAdapter *adapter(const char **binds = nullptr) {
        const char *path = nullptr;
        const KbAdapter *a = kb_adapter(model_.get(), &path);
        if (binds) *binds = path;
        return a;
    }
    std::string in_use(int player) {
        const char *binds = nullptr;
        const KbAdapter *a = adapter(&binds);
        tui_kbp_in_use(a, tui_kbp_dir(a), binds, player);
        return g_kb_profiles.in_use;
    }
    std::string profiles_;
    std::unique_ptr<LauncherModel> model_;
};

TEST_F(KbProfiles, NameRules) {
    const struct {
        const char *name;
        int result;
    } cases[] = {
        {"My Keys (2)", 0}, {"a/b", 1},    {"x:y", 1},     {"caf\xC3\xA9", 1}, {" lead", 1},   {"trail.", 1},
        {".", 1},           {"trail ", 1}, {"con", 1},     {"CON.x", 1},       {"Com1", 1},    {"lpt9.ini", 1},
        {"con2", 0},        {"comx", 0},   {"DEFAULT", 2}, {"Default", 2},     {"", 1},        {"a+b-c_d.e", 0},
        {"123456789012345678901234567890123", 1},          {"12345678901234567890123456789012", 0},
        {"tab\there", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(kbp_check_name(c.name), c.result) << c.name;
    EXPECT_EQ(kbp_check_name(nullptr), 1);
}

TEST_F(KbProfiles, TheFolderFollowsTheVariables) {
    KbAdapter psx = {};
    psx.id = "psx";
    psx.dir_env = "PSXTARVEX_KEYBOARD_PROFILES_DIR";
    psx.dir_sub = "psxtarvex/keyboard-profiles";
    const KbAdapter *genesis = adapter();
    ASSERT_NE(genesis, nullptr);

    setenv("PSXTARVEX_KEYBOARD_PROFILES_DIR", "/p/own", 1);
    setenv("TARVEX_UI_KEYBOARD_PROFILES_DIR", "/t/ui", 1);
    setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
    setenv("HOME", "/h/me", 1);
    EXPECT_STREQ(tui_kbp_dir(&psx), "/p/own");
    EXPECT_STREQ(tui_kbp_dir(genesis), "/t/ui/genesis");
    setenv("PSXTARVEX_KEYBOARD_PROFILES_DIR", "", 1);
    EXPECT_STREQ(tui_kbp_dir(&psx), "/t/ui/psx");
    unsetenv("TARVEX_UI_KEYBOARD_PROFILES_DIR");
    EXPECT_STREQ(tui_kbp_dir(&psx), "/x/cfg/psxtarvex/keyboard-profiles");
    EXPECT_STREQ(tui_kbp_dir(genesis), "/x/cfg/tarvex-ui/keyboard-profiles/genesis");
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_STREQ(tui_kbp_dir(genesis), "/h/me/.config/tarvex-ui/keyboard-profiles/genesis");
    unsetenv("HOME");
    EXPECT_STREQ(tui_kbp_dir(genesis), "");
    EXPECT_STREQ(tui_kbp_current_dir(), "");
    const std::string huge(1100, 'h');
    setenv("HOME", huge.c_str(), 1);
    EXPECT_STREQ(tui_kbp_dir(genesis), "");
    EXPECT_STREQ(tui_kbp_dir(nullptr), "");
}

TEST_F(KbProfiles, ListingOrderAndFindingTheSpellingOnDisk) {
    std::filesystem::create_directories(profiles_ + "/genesis/sub.ini");
    for (const char *name : {"b.ini", "A.ini", "a.INI", "Default.ini", "bad!.ini", "notes.txt", ".ini", "my keys.ini"})
        put_at(profiles_ + "/genesis/" + name, "");
    const char *dir = tui_kbp_dir(adapter());
    ASSERT_EQ(tui_kbp_list(dir), 6);
    const char *expected[6] = {"Default", "A", "a", "b", "my keys", "sub"};
    for (int i = 0; i < 6; i++) EXPECT_STREQ(g_kb_profiles.names[i], expected[i]) << i;
    char path[kKbpPathSize];
    ASSERT_EQ(kbp_find(dir, "MY KEYS", path), 1);
    EXPECT_EQ(std::string(path), profiles_ + "/genesis/my keys.ini");
    EXPECT_EQ(kbp_find(dir, "nope", path), 0);
    EXPECT_EQ(kbp_find(dir, "bad!", path), 0);

    EXPECT_LT(kbp_order("abc", "abd"), 0);
    EXPECT_LT(kbp_order("ABC", "abc"), 0);
    EXPECT_GT(kbp_order("b", "A"), 0);
    EXPECT_EQ(kbp_order("x", "x"), 0);

    std::filesystem::remove_all(profiles_ + "/genesis");
    std::filesystem::create_directories(profiles_ + "/genesis");
    for (int i = 0; i < 70; i++) put_at(profiles_ + "/genesis/p" + std::to_string(100 + i) + ".ini", "");
    ASSERT_EQ(tui_kbp_list(dir), 64);
    EXPECT_STREQ(g_kb_profiles.names[1], "p100");
    EXPECT_STREQ(g_kb_profiles.names[63], "p162");
}

// Files that name no profile do not fill the list, so they do not keep a
// listing reading either: it looks at the first 4,096 entries, with a line.
TEST_F(KbProfiles, AListingLooksAtTheFirst4096Entries) {
    const std::string folder = profiles_ + "/genesis";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 4200; i++) put_at(folder + "/n" + std::to_string(i) + ".txt", "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(tui_kbp_list(tui_kbp_dir(adapter())), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[launcher] " + folder + ": looked at its first 4096 entries; the rest are not listed\n");
    EXPECT_STREQ(g_kb_profiles.names[0], "Default");
}

TEST_F(KbProfiles, PlayerTwosDefaultsRoundTripThroughAProfile) {
    EXPECT_EQ(tui_kbp_save(model_.get(), 2, "Second", false), kKbpDone);
    const std::string file = profiles_ + "/genesis/Second.ini";
    const std::string saved = text_at(file);
    EXPECT_EQ(saved.substr(0, saved.find("[player1]")),
              "# genesis keyboard profile: one player's keys. The file name is the\n"
              "# profile's name. Values are SDL key names, which name a key by its\n"
              "# place on the keyboard; \"None\" leaves an input unbound.\n\n");
    EXPECT_NE(saved.find("\nc         = comma\n"), std::string::npos);
    EXPECT_NE(saved.find("\nstart     = Right Shift\n"), std::string::npos);
    EXPECT_NE(saved.find("\nmode      = /\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));

    EXPECT_EQ(in_use(1), "Default");
    EXPECT_EQ(tui_kbp_load(model_.get(), 1, "second"), kKbpDone);
    for (int b = 0; b < kGenButtonCount; b++) EXPECT_EQ(gen_binds_key(nullptr, 0, b), kGenDefaultKeyP2[b]) << b;
    EXPECT_EQ(in_use(0), "Second");
    EXPECT_EQ(in_use(1), "Default");
    EXPECT_NE(text().find("key.C = 54\n"), std::string::npos);

    EXPECT_EQ(tui_kbp_load(model_.get(), 1, "Default"), kKbpDone);
    EXPECT_EQ(gen_binds_key(nullptr, 0, 6), kGenDefaultKeyP1[6]);
    EXPECT_EQ(in_use(0), "Default");
    EXPECT_EQ(tui_kbp_load(model_.get(), 1, "missing"), kKbpMissing);
    EXPECT_EQ(tui_kbp_load(model_.get(), 1, "a/b"), kKbpInvalidName);
    EXPECT_EQ(tui_kbp_load(model_.get(), 3, "Second"), kKbpFailed);
}

TEST_F(KbProfiles, ReplacingAndTheInUseCache) {
    ASSERT_TRUE(gen_binds_set_key(nullptr, 0, 0, SDL_SCANCODE_W));
    ASSERT_EQ(tui_kbp_save(model_.get(), 1, "Mine", false), kKbpDone);
    EXPECT_EQ(in_use(0), "Mine");
    const std::string file = profiles_ + "/genesis/Mine.ini";
    const std::string before = text_at(file);

    ASSERT_TRUE(gen_binds_set_key(nullptr, 0, 0, SDL_SCANCODE_T));
    EXPECT_EQ(tui_kbp_save(model_.get(), 1, "MINE", false), kKbpExists);
    EXPECT_EQ(text_at(file), before);
    EXPECT_EQ(in_use(0), "");  // a key change is a new stamp
    EXPECT_EQ(tui_kbp_save(model_.get(), 1, "MINE", true), kKbpDone);
    EXPECT_NE(text_at(file), before);
    EXPECT_FALSE(std::filesystem::exists(profiles_ + "/genesis/MINE.ini"));
    EXPECT_EQ(in_use(0), "Mine");  // the save bumped the generation

    // A file changed behind the cache's back shows after a generation bump.
    put_at(file, "[player1]\nup = W\n");
    EXPECT_EQ(in_use(0), "Mine");
    tui_kbp_bump_generation();
    EXPECT_EQ(in_use(0), "");
    // Two files with the same keys: the first in sorted order.
    put_at(profiles_ + "/genesis/zz.ini", "[player1]\nup = T\n");
    put_at(profiles_ + "/genesis/Aa.ini", "[player1]\nup = T\n");
    tui_kbp_bump_generation();
    EXPECT_EQ(in_use(0), "Aa");

    EXPECT_EQ(tui_kbp_save(model_.get(), 1, "Default", false), kKbpReserved);
    EXPECT_EQ(tui_kbp_save(model_.get(), 1, "a:b", false), kKbpInvalidName);
    EXPECT_EQ(tui_kbp_save(model_.get(), 3, "Third", false), kKbpFailed);
}

TEST_F(KbProfiles, AFailedWriteKeepsTheOldProfileAndLeavesNoTemporaryFile) {
    // A folder of that name stands in the profile's place.
    std::filesystem::create_directories(profiles_ + "/genesis/Taken.ini/inside");
    EXPECT_EQ(tui_kbp_save(model_.get(), 1, "Taken", true), kKbpFailed);

    // A replacement that cannot be written whole leaves the old profile.
    ASSERT_EQ(tui_kbp_save(model_.get(), 1, "Kept", false), kKbpDone);
    const std::string kept = text_at(profiles_ + "/genesis/Kept.ini");
    ASSERT_GT(kept.size(), 256u);
    ASSERT_TRUE(gen_binds_set_key(nullptr, 0, 0, SDL_SCANCODE_T));
    testing::internal::CaptureStderr();
    {
        FileSizeLimit limit(256);  // room for the captured message, not for the profile
        EXPECT_EQ(tui_kbp_save(model_.get(), 1, "Kept", true), kKbpFailed);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("(File too large); the file is as it was"), std::string::npos) << err;
    EXPECT_EQ(text_at(profiles_ + "/genesis/Kept.ini"), kept);
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(profiles_ + "/genesis"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Kept.ini", "Taken.ini"}));

    // No folder at all: nothing set.
    unsetenv("TARVEX_UI_KEYBOARD_PROFILES_DIR");
    unsetenv("HOME");
    EXPECT_EQ(tui_kbp_save(model_.get(), 1, "Nowhere", false), kKbpFailed);
}

TEST_F(KbProfiles, AReadOnlyFolderGivesAFailureAndNoTemporaryFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    std::filesystem::create_directories(profiles_ + "/genesis");
    ASSERT_EQ(chmod((profiles_ + "/genesis").c_str(), 0555), 0);
    EXPECT_EQ(tui_kbp_save(model_.get(), 1, "Locked", false), kKbpFailed);
    chmod((profiles_ + "/genesis").c_str(), 0755);
    EXPECT_FALSE(std::filesystem::exists(profiles_ + "/genesis/Locked.ini.tmp"));
}

// A key name no key has gets one line naming the profile, the player and
// the button; the button keeps the key it had.
TEST_F(KbProfiles, AKeyNameNoKeyHasIsSaidAndTheKeyKept) {
    const KbAdapter *genesis = adapter();
    KbAdapter two = *genesis;
    two.keys = 2;
    const std::string f = dir_ + "/p.ini";
    const struct {
        const KbAdapter *adapter;
        const char *text;
        int32_t first, second;  // keys[0], keys[1]
        const char *said;
    } cases[] = {
        {genesis, "[player1]\nup = gibberish\n", kGenDefaultKeyP1[0], kGenDefaultKeyP1[1],
         " [player1] up: 'gibberish' is not allowed (a key's name as the keyboard page shows it, or None); using Up\n"},
        {genesis, "[player2]\nDown = Kaypad 5\n", kGenDefaultKeyP2[0], kGenDefaultKeyP2[1],
         " [player2] Down: 'Kaypad 5' is not allowed (a key's name as the keyboard page shows it, or None); using "
         "K\n"},
        {&two, "[player1]\nup = W, Nope\n", SDL_SCANCODE_W, kGenDefaultKeyP1[0],
         " [player1] up: 'Nope' is not allowed (a key's name as the keyboard page shows it, or None); using Up\n"},
        {genesis, "[player1]\nup = None\ndown = Keypad 5\n", 0, SDL_SCANCODE_KP_5, ""},
    };
    for (const auto &c : cases) {
        put_at(f, c.text);
        int32_t keys[64];
        testing::internal::CaptureStderr();
        ASSERT_EQ(kbp_generic_read(c.adapter, c.text[7] == '2' ? 1 : 0, f.c_str(), keys), 1) << c.text;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, *c.said ? f + c.said : "") << c.text;
        EXPECT_EQ(keys[0], c.first) << c.text;
        EXPECT_EQ(keys[1], c.second) << c.text;
    }
}

TEST_F(KbProfiles, ReadingProfileFiles) {
    const KbAdapter *genesis = adapter();
    const std::string f = dir_ + "/p.ini";
    int32_t keys[64];
    const struct {
        const char *text;
        int player;
        int ok;
        int32_t up, down;  // buttons 0 and 1 when read
    } cases[] = {
        {"[player1]\nup = W\n", 1, 1, SDL_SCANCODE_W, kGenDefaultKeyP1[1]},
        {"[player2]\nup = A\n[player1]\nup = B\n", 1, 1, SDL_SCANCODE_A, kGenDefaultKeyP2[1]},
        {"[player2]\nup = A\n[player1]\nup = B\n", 2, 1, SDL_SCANCODE_B, kGenDefaultKeyP1[1]},
        {"[player3]\nup = A\n", 0, 0, 0, 0},
        {"[Player1]\nup = A\n", 0, 0, 0, 0},
        {"[player1]\nunknown = A\n", 0, 0, 0, 0},
        {"[player 1]\n  UP = esc  \nDown=ESCAPE\n", 0, 1, 41, 41},
        {"[player1]\nup = None\ndown = gibberish\n", 0, 1, 0, kGenDefaultKeyP1[1]},
        {"[player1]\nup = Return, Keypad Enter\n", 0, 1, 40, kGenDefaultKeyP1[1]},
        {"[player1]\nup = comma\ndown = Keypad Comma\n", 0, 1, 54, 133},
        {"# c\n; c\n[player]\nup = A\n", 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        put_at(f, c.text);
        EXPECT_EQ(kbp_generic_read(genesis, c.player, f.c_str(), keys), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(keys[0], c.up) << c.text;
        EXPECT_EQ(keys[1], c.down) << c.text;
    }
    EXPECT_EQ(kbp_generic_read(genesis, 0, (dir_ + "/none.ini").c_str(), keys), 0);

    // A line is read whole, however long: a comment's tail is no binding
    // and no section, and a long binding line is one binding.
    const struct {
        std::string text;
        int32_t up, down;
    } long_lines[] = {
        {"[player1]\n#" + std::string(254, 'x') + "up = Q\ndown = W\n", kGenDefaultKeyP1[0], SDL_SCANCODE_W},
        {"[player1]\n;" + std::string(300, 'x') + "[player2]\nup = Q\n", SDL_SCANCODE_Q, kGenDefaultKeyP1[1]},
        {"[player1]\nup = Q" + std::string(400, ' ') + "\ndown = W\n", SDL_SCANCODE_Q, SDL_SCANCODE_W},
    };
    for (const auto &c : long_lines) {
        SCOPED_TRACE(c.text.substr(0, 14));
        put_at(f, c.text.c_str());
        ASSERT_EQ(kbp_generic_read(genesis, 0, f.c_str(), keys), 1);
        EXPECT_EQ(keys[0], c.up);
        EXPECT_EQ(keys[1], c.down);
    }

    // Two keys per button: the alternate after the comma.
    KbAdapter two = *genesis;
    two.keys = 2;
    put_at(f, "[player1]\nup = Return, Keypad Enter\ndown = Q\n");
    ASSERT_EQ(kbp_generic_read(&two, 0, f.c_str(), keys), 1);
    EXPECT_EQ(keys[0], 40);
    EXPECT_EQ(keys[1], SDL_SCANCODE_KP_ENTER);
    EXPECT_EQ(keys[2], SDL_SCANCODE_Q);
    EXPECT_EQ(keys[3], 0);

    KbAdapter snes = {};
    snes.id = "snes";
    EXPECT_EQ(kbp_scancode_of(&snes, "MOUSE3"), 515);
    EXPECT_EQ(kbp_scancode_of(genesis, "mouse3"), 0);
    EXPECT_EQ(kbp_scancode_of(genesis, "LAlt"), 226);
    EXPECT_EQ(kbp_scancode_of(genesis, ""), 0);
    char name[64];
    kbp_key_name(&snes, 517, name);
    EXPECT_STREQ(name, "Mouse5");
    kbp_key_name(genesis, 517, name);
    EXPECT_STREQ(name, "None");
    kbp_key_name(genesis, 400, name);
    EXPECT_STREQ(name, "None");
    kbp_key_name(genesis, 133, name);
    EXPECT_STREQ(name, "keypad comma");
}

}  // namespace
