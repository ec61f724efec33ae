#include <gtest/gtest.h>

#include <string>

#include <SDL.h>

#include <memory>

#include "binding_dispatch.h"
#include "ini_files.h"
#include "launcher_model.h"
#include "pad_store.h"
#include "system_profiles.h"
#include "test_files.h"

using namespace pad_store;

namespace {

// The default "[mapping]" of the psx spec, keys padded to 9 columns.
const char kPsxMappingDefaults[] =
    "[mapping]\n"
    "up        = dpup\n"
    "down      = dpdown\n"
    "left      = dpleft\n"
    "right     = dpright\n"
    "triangle  = y\n"
    "circle    = b\n"
    "cross     = a\n"
    "square    = x\n"
    "l1        = leftshoulder\n"
    "l2        = lefttrigger\n"
    "r1        = rightshoulder\n"
    "r2        = righttrigger\n"
    "l3        = leftstick\n"
    "r3        = rightstick\n"
    "start     = start\n"
    "select    = back\n"
    "ls_up     = lefty-\n"
    "ls_down   = lefty+\n"
    "ls_left   = leftx-\n"
    "ls_right  = leftx+\n"
    "rs_up     = righty-\n"
    "rs_down   = righty+\n"
    "rs_left   = rightx-\n"
    "rs_right  = rightx+\n"
    "\n";

const char kSeed[] =
    "; PSXTarvex input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

class PadStoreTest : public ScratchDir {
protected:
    void SetUp() override {
        ScratchDir::SetUp();
        pad_store_clear_all();
        path_ = dir_ + "/input.ini";
    }
    std::string label(const PadSpec *spec, const char *guid, int input) {
        char out[32];
        tui_pad_binds_label(spec, path_.c_str(), guid, input, out);
        return out;
    }
};

TEST_F(PadStoreTest, NoFileWritesSeedAndDefaultMapping) {
    tui_pad_binds_init(&kPsxPadSpec, path_.c_str());
    EXPECT_EQ(text(), std::string(kSeed) + kPsxMappingDefaults);
}

TEST_F(PadStoreTest, OtherSectionsKeptAndStoreSectionsReplaced) {
    put("[controller]\nenabled = false\n\n[Mapping]\nUp = DPUp, x\ncircle = NONE\nbogus = a\n"
        "[other]\nk = v\n");
    tui_pad_binds_init(&kPsxPadSpec, path_.c_str());
    EXPECT_EQ(label(&kPsxPadSpec, "", 0), "dpup");
    // "none" reads as unbound; the label falls back to the default.
    EXPECT_EQ(label(&kPsxPadSpec, "", 5), "b");
    tui_pad_binds_set(&kPsxPadSpec, path_.c_str(), "03000000abcdef12", 6, 1, SDL_CONTROLLER_BUTTON_B, 0);
    std::string mapping = kPsxMappingDefaults;
    mapping.replace(mapping.find("circle    = b"), 13, "circle    = none");
    const std::string expected =
        "[controller]\nenabled = false\n[other]\nk = v\n" + mapping +
        "[mapping.03000000abcdef12]\n"
        "deadzone  = 10\n"
        "name_custom = 0\n" +
        std::string(kPsxMappingDefaults)
            .substr(10)
            .replace(std::string(kPsxMappingDefaults).substr(10).find("cross     = a"), 13, "cross     = b");
    EXPECT_EQ(text(), expected);
}

// A pad's deadzone by the settings' number rule: text that is no number
// keeps the pad's default (10), a number outside 0..100 is used at the
// nearer end; either is said in one line.
TEST_F(PadStoreTest, ADeadzoneThatIsNoNumberKeepsTheDefault) {
    const struct {
        const char *text;
        int used;
        bool said;
    } cases[] = {{"40", 40, false}, {"40 ; mine", 40, false}, {"abc", 10, true}, {"40x", 10, true},
                 {"", 10, true},    {"150", 100, true},       {"-5", 0, true}};
    for (const auto &c : cases) {
        pad_store_clear_all();
        put(std::string("[mapping.ab]\ndeadzone = ") + c.text + "\n");
        testing::internal::CaptureStderr();
        PadStore *store = tui_pad_binds_init(&kPsxPadSpec, path_.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(store, nullptr);
        PadMap *m = pad_store::find_map(store, "ab");
        ASSERT_NE(m, nullptr) << c.text;
        EXPECT_EQ(m->deadzone, c.used) << c.text;
        EXPECT_EQ(err.find("deadzone: '") != std::string::npos, c.said) << c.text << err;
    }
}

TEST_F(PadStoreTest, CrossedDpadIsHealedAndRewritten) {
    put("[controller]\n[mapping]\nls_up = lefty-\n[mapping.ab]\nup = dpdown\ndown = dpdown\n");
    tui_pad_binds_init(&kPsxPadSpec, path_.c_str());
    EXPECT_EQ(label(&kPsxPadSpec, "ab", 0), "dpup");
    EXPECT_NE(text().find("[mapping.ab]\ndeadzone  = 10\nname_custom = 0\nup        = dpup\n"), std::string::npos);
}

TEST_F(PadStoreTest, FileWithoutStickLinesIsRewrittenOnce) {
    put("[mapping]\nup = dpup\n");
    tui_pad_binds_init(&kPsxPadSpec, path_.c_str());
    // Nothing but the store's own sections: the seed comes first.
    EXPECT_EQ(text(), std::string(kSeed) + kPsxMappingDefaults);
    // In the current layout it is left alone.
    put("[mapping]\n  ls_up = lefty-\n");
    tui_pad_binds_init(&kPsxPadSpec, path_.c_str());
    EXPECT_EQ(text(), "[mapping]\n  ls_up = lefty-\n");
}

TEST_F(PadStoreTest, ControlCharactersInNamesAreDropped) {
    tui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "0300aaaa", "Pad\n[controller]\r\x7f" "evil");
    tui_pad_binds_save_profile(&kPsxPadSpec, path_.c_str(), "0300bbbb", "My\tPad", 1, 150);
    EXPECT_NE(text().find("[gamepads]\n0300aaaa = Pad[controller]evil\n0300bbbb = MyPad\n\n"),
              std::string::npos);
    EXPECT_NE(text().find("[mapping.0300bbbb]\ndeadzone  = 100\nname_custom = 1\n"), std::string::npos);
    // Read back from the file.
    tui_pad_binds_init(&kPsxPadSpec, path_.c_str());
    char guid[40], name[64];
    ASSERT_EQ(tui_pad_binds_known_at(path_.c_str(), 0, guid, name), 1);
    EXPECT_STREQ(guid, "0300aaaa");
    EXPECT_STREQ(name, "Pad[controller]evil");
    ASSERT_EQ(tui_pad_binds_known_at(path_.c_str(), 1, guid, name), 1);
    EXPECT_STREQ(name, "MyPad");
    EXPECT_EQ(tui_pad_binds_known_at(path_.c_str(), 2, guid, name), 0);
}

TEST_F(PadStoreTest, IdsThatCannotBeWrittenBackAreNotKeptAndSavesAreStable) {
    // Ids the file could not hold as a "[gamepads]" key: "[odd" would come
    // back as a header, "a=b" split as key and value, "two words" as another.
    put("[gamepads]\n0300cafe = Pad\ntwo words = Second\n\n"
        "[mapping.[odd]\nname = First\ncross = b\n[mapping.a=b]\nname = Third\n");
    tui_pad_binds_init(&kPsxPadSpec, path_.c_str());
    // The first save drops the seed's blank lines; from then on it is stable.
    tui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "0300cafe", "Pad");
    const std::string once = text();
    EXPECT_NE(once.find("[gamepads]\n0300cafe = Pad\n\n"), std::string::npos) << once;
    EXPECT_EQ(once.find("odd"), std::string::npos) << once;
    EXPECT_EQ(once.find("a=b"), std::string::npos) << once;
    EXPECT_EQ(once.find("two words"), std::string::npos) << once;
    tui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "[new", "Typed");
    tui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "0300cafe", "Pad");
    EXPECT_EQ(text(), once);
    char guid[40], name[64];
    ASSERT_EQ(tui_pad_binds_known_at(path_.c_str(), 0, guid, name), 1);
    EXPECT_STREQ(guid, "0300cafe");
    EXPECT_EQ(tui_pad_binds_known_at(path_.c_str(), 1, guid, name), 0);
}

// The reader trims blanks around a value: names are stored trimmed, and a
// blank one is no name, so a save reads back as it was written.
TEST_F(PadStoreTest, NamesAreStoredTrimmed) {
    tui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "0300aaaa", "   ");
    tui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "0300bbbb", "  Two  Sticks ");
    EXPECT_NE(text().find("[gamepads]\n0300bbbb = Two  Sticks\n\n"), std::string::npos) << text();
    const std::string once = text();
    pad_store_clear_all();
    tui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "0300bbbb", "Two  Sticks");
    EXPECT_EQ(text(), once);
}

// Headers the reader takes for the store's own, though written oddly: the
// writer replaces them too, instead of keeping a copy beside its own.
TEST_F(PadStoreTest, OddlyWrittenStoreHeadersAreReplacedNotKept) {
    const std::string cases[] = {
        "\v[Mapping]\ncircle = x\n",
        "[mapping   \ncircle = x\n",
        std::string("[mapping]\0junk\ncircle = x\n", 26),
    };
    for (const std::string &c : cases) {
        put("[controller]\nenabled = true\n" + c);
        pad_store_clear_all();
        tui_pad_binds_init(&kPsxPadSpec, path_.c_str());
        EXPECT_EQ(label(&kPsxPadSpec, "", 5), "x");
        tui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "0300cafe", "Pad");
        const std::string once = text();
        size_t headers = 0;
        for (size_t at = once.find("apping]"); at != std::string::npos; at = once.find("apping]", at + 1)) ++headers;
        EXPECT_EQ(headers, 1u) << once;
        EXPECT_EQ(once.find_first_of(std::string("\v\0", 2)), std::string::npos) << once;
        EXPECT_EQ(once.find("[mapping "), std::string::npos) << once;
        EXPECT_EQ(once.rfind("[controller]\nenabled = true\n[gamepads]\n", 0), 0u) << once;
        tui_pad_binds_remember(&kPsxPadSpec, path_.c_str(), "0300cafe", "Pad");
        EXPECT_EQ(text(), once);
    }
}

TEST_F(PadStoreTest, NamesAxesLabelsAndLimits) {
    const char *p = path_.c_str();
    tui_pad_binds_set(&kPsxPadSpec, p, "g1", 16, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);
    EXPECT_EQ(label(&kPsxPadSpec, "g1", 16), "lefty-");
    tui_pad_binds_set(&kPsxPadSpec, p, "g1", 16, 2, SDL_CONTROLLER_AXIS_LEFTY, 0);
    EXPECT_EQ(label(&kPsxPadSpec, "g1", 16), "lefty+");
    tui_pad_binds_remember(&kPsxPadSpec, p, "g1", "Gamepad");
    char guid[40], name[64];
    ASSERT_EQ(tui_pad_binds_known_at(p, 0, guid, name), 1);
    EXPECT_STREQ(name, "Controller");
    tui_pad_binds_save_profile(&kPsxPadSpec, p, "g1", "Mine", 1, 10);
    tui_pad_binds_remember(&kPsxPadSpec, p, "g1", "Other");
    tui_pad_binds_known_at(p, 0, guid, name);
    EXPECT_STREQ(name, "Mine");
    for (int i = 0; i < 20; ++i) tui_pad_binds_reset(&kPsxPadSpec, p, ("pad" + std::to_string(i)).c_str());
    EXPECT_EQ(tui_pad_binds_known_at(p, 15, guid, name), 1);
    EXPECT_EQ(tui_pad_binds_known_at(p, 16, guid, name), 0);
    EXPECT_EQ(label(&kTuiGbaPadSpec, "", 10), "(unbound)");
    EXPECT_EQ(label(&kTuiGbaPadSpec, "", 9), "back");
    char out[64];
    const struct {
        const char *guid, *label;
    } fallbacks[] = {{"030000005e0400008e02000010010000", "Controller \xE2\x80\xA6" "10010000"},
                     {"abcdef", "Controller abcdef"},
                     {"", "Controller"},
                     {nullptr, "Controller"}};
    for (const auto &f : fallbacks) {
        psx_fallback_pad_label(f.guid, out);
        EXPECT_STREQ(out, f.label);
    }
    char sibling[1024];
    tui_pad_binds_sibling_path("/a/b/keybinds.ini", sibling);
    EXPECT_STREQ(sibling, "/a/b/input.ini");
    tui_pad_binds_sibling_path("keybinds.ini", sibling);
    EXPECT_STREQ(sibling, "input.ini");
}

TEST_F(PadStoreTest, N64FileFromGamepadsGainsFullSection) {
    put("[gamepads]\nAB12 = Pad\n");
    tui_pad_binds_init(&kN64PadSpec, path_.c_str());
    tui_pad_binds_reset(&kN64PadSpec, path_.c_str(), "ab12");
    const std::string t = text();
    EXPECT_EQ(t.rfind("; Dremix input mapping.", 0), 0u);
    EXPECT_NE(t.find("[gamepads]\nab12 = Pad\n\n[mapping]\na           = a\n"), std::string::npos);
    EXPECT_NE(t.find("[mapping.ab12]\ndeadzone    = 15\nname_custom = 0\na           = a\nb           = b\n"
                     "z           = lefttrigger+\n"),
              std::string::npos);
}

TEST_F(PadStoreTest, DispatcherBindsTheChosenPsxGamepad) {
    const std::string keybinds = dir_ + "/keybinds.ini";
    g_launcher_keybinds_path = keybinds.c_str();
    auto model = std::make_unique<LauncherModel>();
    model->profile = &kSystemProfilePsx;
    // No chosen gamepad: nothing is stored.
    launcher_binds_set_pad_button(model.get(), 1, 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    EXPECT_EQ(text(), "");
    model->settings.player_source[0] = 2;
    snprintf(model->settings.player_pad_guid[0], 40, "0300cafe");
    snprintf(model->player_pad_name[0], 64, "Pad\nOne");
    launcher_binds_set_pad_button(model.get(), 1, 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    g_launcher_keybinds_path = nullptr;
    EXPECT_STREQ(model->pad_labels[0][6], "y");
    EXPECT_NE(text().find("[gamepads]\n0300cafe = PadOne\n\n"), std::string::npos);
    EXPECT_NE(text().find("name_custom = 0\nup        = dpup\n"), std::string::npos);
    EXPECT_NE(text().find("cross     = y\n"), std::string::npos);
}

}  // namespace
