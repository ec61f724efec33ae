// The PlayStation binding tables and the gamepad profile rows drawn headless
// through the UI probe, driven by clicks, SDL events and virtual SDL pads,
// and checked in the keybinds file, config.ini and the gamepad store.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "binding_dispatch.h"
#include "ini_files.h"
#include "launcher_widgets.h"
#include "pad_store.h"
#include "psx_keybinds.h"
#include "ui_harness.h"
#include "virtual_pads.h"

namespace fs = std::filesystem;

namespace {

// A 32-character GUID; its last eight characters name an unnamed pad.
constexpr const char *kGuid = "03000000de2800000112000011010000";
constexpr const char *kUnnamed = "Controller \xE2\x80\xA6" "11010000";
constexpr const char *kTipTail = "\nClick to rebind (key or mouse button), right-click to clear";

// A theme colour as the probe reports it.
uint32_t packed(const LvkColor &c) { return ImGui::ColorConvertFloat4ToU32(lvk_vec4(c)); }

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of one "[section]" of a file, up to the next header.
std::string section_of(const std::string &path, const std::string &name) {
    const std::string text = read_text(path);
    const size_t at = text.find("[" + name + "]\n");
    if (at == std::string::npos) return "";
    const size_t body = text.find('\n', at) + 1;
    const size_t end = text.find("\n[", body);
    return text.substr(body, end == std::string::npos ? std::string::npos : end + 1 - body);
}

// A scratch folder for one console's keybinds path, config.ini and input.ini,
// with the bindings modules' loaded state forgotten.
struct ConsoleFiles {
    std::string dir, keybinds, config, store;
    explicit ConsoleFiles(const char *keybinds_name) {
        dir = ::testing::TempDir() + "padrows_" + std::to_string(getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
        keybinds = dir + "/" + keybinds_name;
        config = dir + "/config.ini";
        store = dir + "/input.ini";
        g_launcher_keybinds_path = keybinds.c_str();
        g_launcher_config_path = config.c_str();
        s_psx_binds_init = 0;
        pad_store::pad_store_clear_all();
    }
    ~ConsoleFiles() {
        g_launcher_keybinds_path = nullptr;
        g_launcher_config_path = nullptr;
        s_psx_binds_init = 0;
        pad_store::pad_store_clear_all();
        fs::remove_all(dir);
    }
};

// The configuration page of player 1 on a console, its files loaded.
// (snes keeps its keys in the working directory's generic file, which these
// tests leave alone: its rows only write config.ini.)
std::unique_ptr<LauncherModel> console_model(const char *console_name, bool load_binds = true) {
    TarvexLauncherCConfig cfg{};
    cfg.console_name = console_name;
    cfg.max_players = 4;
    auto m = genesis_model(&cfg);
    m->page = 2;
    m->config_player = 0;
    if (load_binds) launcher_binds_window_start(m.get());
    return m;
}

// The drawn items of one kind whose label ends with `suffix`, in draw order.
std::vector<ProbeItem> items_ending(const char *kind, const std::string &suffix) {
    std::vector<ProbeItem> out;
    for (const ProbeItem &it : ui_probe_items())
        if (it.kind == kind && it.label.size() >= suffix.size() &&
            it.label.compare(it.label.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(it);
    return out;
}

// A left (0) or right (1) click on the item; the harness drives the left button.
void press_at(HeadlessUi &ui, LauncherModel *m, const ProbeItem &item, int button) {
    ui.mouse = item.centre();
    ui.frame(m);
    for (bool down : {true, false}) {
        if (button == 0)
            ui.mouse_down = down;
        else
            ImGui::GetIO().MouseDown[button] = down;
        ui.frame(m);
    }
}

const ProbeItem *find_button(const std::string &label) { return ui_probe_find(label, "button"); }

bool enabled_button(const std::string &label) {
    const ProbeItem *it = find_button(label);
    return it && it->enabled;
}

const char *tooltip_now() {
    const std::vector<ProbeItem> &items = ui_probe_items();
    for (const ProbeItem &it : items)
        if (it.kind == "tooltip") return it.label.c_str();
    return "";
}

// Empties the focused dialog field and types `text` into it.
void retype(HeadlessUi &ui, LauncherModel *m, const char *text) {
    for (int i = 0; i < 70; ++i) ui.press(m, SDL_SCANCODE_BACKSPACE);
    if (*text) ui.type(m, text);
    ui.frame(m);
}

// Player 1 of psx on a virtual pad (after a spare), its page drawn.
struct PsxPadPage {
    ConsoleFiles files{"keybinds.ini"};
    VirtualPads pads;
    int pad;
    std::string guid;
    std::unique_ptr<LauncherModel> m = console_model("PLAYSTATION");
    HeadlessUi ui{1280, 1400, "psx"};
    PsxPadPage() {
        pads.attach("Spare Pad");
        pad = pads.attach("Test Pad");
        guid = g_pads[1].guid;
        launcher_model_set_source(m.get(), 0, 2, pad, "Test Pad", guid.c_str());
        ui.frames(m.get(), 3);
    }
};

}  // namespace

TEST(PsxTables, HeldTriggerWaitsForReleaseBeforeBinding) {
    PsxPadPage page;
    HeadlessUi &ui = page.ui;
    LauncherModel *const m = page.m.get();
    const int pad = page.pad;
    std::vector<ProbeItem> cells = items_ending("button", "###pad");
    ASSERT_EQ(cells.size(), 24u);
    EXPECT_EQ(cells[8].label, "a###pad");  // Cross, the ninth cell

    VirtualPads::set_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000);
    press_at(ui, m, cells[8], 0);
    ui.frame(m);
    ASSERT_TRUE(m->capture_active);
    EXPECT_EQ(m->capture_button, 6);
    EXPECT_TRUE(m->capture_wait_release);
    EXPECT_NE(find_button("[ release button... ]"), nullptr);
    const ProbeItem *line = ui_probe_find("Release Button (Esc cancels, Backspace unbinds)", "text");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->color, packed(ui.theme.warn));

    // Still held: nothing bound. Released: the wait ends, still nothing bound.
    const std::string before = read_text(page.files.store);
    SDL_Event held = pad_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000);
    EXPECT_TRUE(try_capture(m, &held));
    EXPECT_TRUE(m->capture_wait_release);
    VirtualPads::set_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);  // a trigger's rest
    SDL_Event released = pad_axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);
    EXPECT_TRUE(try_capture(m, &released));
    EXPECT_FALSE(m->capture_wait_release);
    EXPECT_TRUE(m->capture_active);
    EXPECT_EQ(read_text(page.files.store), before);
    ui.frame(m);
    EXPECT_NE(find_button("[ press a button... ]"), nullptr);
    EXPECT_NE(ui_probe_find("Map an input to Cross (Esc cancels, Backspace unbinds)", "text"), nullptr);

    SDL_Event b = pad_button(pad, SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(try_capture(m, &b));
    EXPECT_FALSE(m->capture_active);
    EXPECT_NE(section_of(page.files.store, "mapping." + page.guid).find("\ncross     = b\n"),
              std::string::npos);
}

TEST(PsxTables, MapAllWalksTheInputsInTableOrder) {
    PsxPadPage page;
    HeadlessUi &ui = page.ui;
    LauncherModel *const m = page.m.get();
    const int pad = page.pad;
    ASSERT_TRUE(ui.click(m, "Map All Bindings", "button"));

    // D-pad, left stick, face buttons, right stick, shoulders, Start, Select, L3, R3.
    const int order[24] = {0, 1, 2, 3, 16, 17, 18, 19, 6, 5, 7, 4, 20, 21, 22, 23, 8, 9, 10, 11, 14, 15, 12, 13};
    for (int step = 0; step < 24; ++step) {
        ASSERT_TRUE(m->capture_active) << step;
        ASSERT_EQ(m->capture_button, order[step]) << step;
        ASSERT_TRUE(m->capture_map_all);
        if (step) {
            EXPECT_TRUE(m->capture_wait_release);
            SDL_Event rest = pad_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
            EXPECT_TRUE(try_capture(m, &rest));
        }
        const int row = order[step];
        SDL_Event e;
        if (row < 4) {
            e = pad_button(pad, SDL_CONTROLLER_BUTTON_DPAD_UP + row);
        } else if (row >= 16) {
            const int axis = row < 20 ? (row < 18 ? 1 : 0) : (row < 22 ? 3 : 2);
            e = pad_axis(pad, axis, row % 2 ? 30000 : -30000);
        } else {
            // Cross, Circle, Square, Triangle take Y, X, B, A; the rest Start.
            const int face = step >= 8 && step < 12 ? 3 - (step - 8) : SDL_CONTROLLER_BUTTON_START;
            e = pad_button(pad, face);
        }
        if (step == 12) {
            ui.frame(m);
            EXPECT_NE(ui_probe_find("Map an input to R-Stick Up (Esc cancels, Backspace unbinds) \xE2\x80\x94 Map All"),
                      nullptr);
        }
        EXPECT_TRUE(try_capture(m, &e));
    }
    EXPECT_FALSE(m->capture_active);
    EXPECT_FALSE(m->capture_map_all);
    const std::string mapping = section_of(page.files.store, "mapping." + page.guid);
    for (const char *line : {"\ncross     = y\n", "\ncircle    = x\n", "\nsquare    = b\n", "\ntriangle  = a\n",
                             "\nls_up     = lefty-\n", "\nrs_left   = rightx-\n", "\nup        = dpup\n"})
        EXPECT_NE(mapping.find(line), std::string::npos) << line;
    EXPECT_STREQ(m->pad_labels[0][6], "y");
}

TEST(PsxTables, DuplicateKeysTooltipsAndRightClick) {
    ConsoleFiles files("keybinds.ini");
    auto m = console_model("PLAYSTATION");
    m->settings.player_source[0] = 1;
    launcher_binds_set_button_slot(m.get(), 1, 6, 0, SDL_SCANCODE_K);  // Cross
    launcher_binds_set_button_slot(m.get(), 1, 5, 1, SDL_SCANCODE_K);  // Circle's second key
    HeadlessUi ui(1280, 1400, "psx");
    ui.frames(m.get(), 3);
    EXPECT_NE(ui_probe_find("KEYBOARD BINDINGS - PLAYER 1", "text"), nullptr);
    std::vector<ProbeItem> keys = items_ending("button", "###key");
    ASSERT_EQ(keys.size(), 48u);
    // Cells run in walk order, two keys each: Cross is cell 8, Circle cell 9.
    const ProbeItem cross = keys[16], cross_alt = keys[17], circle_alt = keys[19], square = keys[20];
    EXPECT_EQ(cross.label, "K###key");
    EXPECT_EQ(circle_alt.label, "K###key");
    EXPECT_EQ(cross.color, packed(ui.theme.warn));
    EXPECT_EQ(circle_alt.color, packed(ui.theme.warn));
    EXPECT_EQ(square.label, "Z###key");
    EXPECT_NE(square.color, packed(ui.theme.warn));
    EXPECT_EQ(cross_alt.label, "-###key");

    ui.mouse = cross.centre();
    ui.frames(m.get(), 2);
    EXPECT_EQ(std::string(tooltip_now()), std::string("Primary bind: K\nAlso bound to: Circle") + kTipTail);
    ui.mouse = circle_alt.centre();
    ui.frames(m.get(), 2);
    EXPECT_EQ(std::string(tooltip_now()), std::string("Alternate bind: K\nAlso bound to: Cross") + kTipTail);
    ui.mouse = square.centre();
    ui.frames(m.get(), 2);
    EXPECT_EQ(std::string(tooltip_now()), std::string("Primary bind: Z") + kTipTail);

    // A right click on an empty slot changes nothing; on a key it clears it.
    const std::string before = read_text(files.keybinds);
    press_at(ui, m.get(), cross_alt, 1);
    EXPECT_EQ(read_text(files.keybinds), before);
    EXPECT_FALSE(m->capture_active);
    press_at(ui, m.get(), cross, 1);
    const std::string player1 = section_of(files.keybinds, "player1");
    EXPECT_NE(player1.find("\ncross     = None\n"), std::string::npos) << player1;
    EXPECT_NE(player1.find("\ncircle    = S, K\n"), std::string::npos) << player1;
    ui.frame(m.get());
    keys = items_ending("button", "###key");
    EXPECT_EQ(keys[16].label, "(unbound)###key");
    EXPECT_NE(keys[19].color, packed(ui.theme.warn));

    // A click opens the second key's capture, with its status line.
    press_at(ui, m.get(), keys[19], 0);
    ui.frame(m.get());
    EXPECT_TRUE(m->capture_active);
    EXPECT_EQ(m->capture_slot, 1);
    EXPECT_NE(find_button("[ press... ]"), nullptr);
    EXPECT_NE(ui_probe_find("Map an alternate key / mouse button to Circle (Esc cancels, Backspace unbinds)", "text"),
              nullptr);
    EXPECT_NE(find_button("Load"), nullptr);  // the keyboard profile row follows the table
}

TEST(PsxTables, SaveProfileNoteAndRename) {
    ConsoleFiles files("keybinds.ini");
    auto m = console_model("PLAYSTATION");
    launcher_model_set_source(m.get(), 0, 2, 40, nullptr, "");
    HeadlessUi ui(1280, 1400, "psx");
    ui.frames(m.get(), 3);
    // No GUID: nothing to save under, so no button to claim it was saved.
    EXPECT_NE(find_button("Save Profile"), nullptr);
    EXPECT_FALSE(enabled_button("Save Profile"));
    EXPECT_FALSE(enabled_button("Rename Gamepad"));

    launcher_model_set_source(m.get(), 0, 2, 40, nullptr, kGuid);
    m->settings.player_deadzone[0] = 130;
    ui.frame(m.get());
    ASSERT_TRUE(ui.click(m.get(), "Save Profile", "button"));
    EXPECT_STREQ(m->player_pad_name[0], kUnnamed);
    EXPECT_NE(section_of(files.store, "gamepads").find(std::string(kGuid) + " = " + kUnnamed + "\n"),
              std::string::npos);
    const std::string mapping = section_of(files.store, std::string("mapping.") + kGuid);
    EXPECT_NE(mapping.find("deadzone  = 100\nname_custom = 0\n"), std::string::npos) << mapping;
    // The note stays 2.5 s on the frame clock (frames of 1/60 s).
    ui.frames(m.get(), 145);
    const ProbeItem *note = ui_probe_find("Input Profile Saved!", "text");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->color, packed(ui.theme.accent2));
    ui.frames(m.get(), 10);
    EXPECT_EQ(ui_probe_find("Input Profile Saved!", "text"), nullptr);

    ASSERT_TRUE(ui.click(m.get(), "Rename Gamepad", "button"));
    ui.frames(m.get(), 2);
    retype(ui, m.get(), "Couch Pad");
    ASSERT_TRUE(ui.click(m.get(), "OK", "button"));
    EXPECT_STREQ(m->player_pad_name[0], "Couch Pad");
    EXPECT_NE(section_of(files.store, "gamepads").find(std::string(kGuid) + " = Couch Pad\n"), std::string::npos);
}

TEST(PadProfileRows, SnesSaveRenameAndDeleteInConfigIni) {
    ConsoleFiles files("keybinds.ini");
    auto m = console_model("SUPER NINTENDO", false);
    m->settings.player_source[0] = 1;
    HeadlessUi ui(1280, 1400, "snes");
    ui.frames(m.get(), 3);
    for (const char *label : {"Save Profile", "Rename", "Delete Profile"}) {
        ASSERT_NE(find_button(label), nullptr) << label;
        EXPECT_FALSE(enabled_button(label)) << label;
    }

    // A device name with a line break is written on one line.
    launcher_model_set_source(m.get(), 0, 2, 40, "Arcade\r\nStick", kGuid);
    m->settings.player_deadzone[0] = 150;
    ui.frame(m.get());
    ASSERT_TRUE(ui.click(m.get(), "Save Profile", "button"));
    const std::string section = std::string("Controller.") + kGuid;
    EXPECT_EQ(section_of(files.config, section),
              "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
              "Deadzone = 100\n"
              "Name = ArcadeStick\n");

    // An empty name keeps OK disabled and Enter does nothing.
    ASSERT_TRUE(ui.click(m.get(), "Rename", "button"));
    ui.frames(m.get(), 2);
    EXPECT_NE(ui_probe_find("Display name for this controller:", "text"), nullptr);
    retype(ui, m.get(), "");
    EXPECT_FALSE(enabled_button("OK"));
    ui.press(m.get(), SDL_SCANCODE_RETURN);
    EXPECT_NE(ui_probe_find("##snes_rename_pad", "input"), nullptr);
    ASSERT_TRUE(ui.click(m.get(), "##snes_rename_pad", "input"));
    retype(ui, m.get(), "Left Stick");
    ui.press(m.get(), SDL_SCANCODE_RETURN);
    ui.frame(m.get());
    EXPECT_EQ(ui_probe_find("##snes_rename_pad", "input"), nullptr);
    EXPECT_STREQ(m->player_pad_name[0], "Left Stick");
    EXPECT_EQ(section_of(files.config, section),
              "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
              "Deadzone = 100\n"
              "Name = Left Stick\n"
              "NameCustom = 1\n");

    ASSERT_TRUE(ui.click(m.get(), "Delete Profile", "button"));
    EXPECT_EQ(section_of(files.config, section), "Controls = \nDeadzone = \nName = \nNameCustom = 0\n");
    EXPECT_EQ(m->settings.player_source[0], 2);  // the pad in use stays
}

TEST(PadProfileRows, N64SaveRenameAndDeleteMovePlayersToTheKeyboard) {
    ConsoleFiles files("input.cfg");
    auto m = console_model("NINTENDO 64");
    launcher_model_set_source(m.get(), 0, 2, 40, nullptr, kGuid);  // no name: "Gamepad"
    launcher_model_set_source(m.get(), 2, 2, 40, nullptr, kGuid);
    HeadlessUi ui(1280, 1400, "n64");
    ui.frames(m.get(), 3);
    ASSERT_TRUE(ui.click(m.get(), "Save Profile", "button"));
    EXPECT_STREQ(m->player_pad_name[0], kUnnamed);
    EXPECT_NE(section_of(files.store, "gamepads").find(std::string(kGuid) + " = " + kUnnamed + "\n"),
              std::string::npos);
    EXPECT_NE(ui_probe_find("Input Profile Saved!", "text"), nullptr);

    // The rename dialog starts from the player's name and cleans it.
    copy_str(m->player_pad_name[0], sizeof m->player_pad_name[0], "Line\nBreak");
    ASSERT_TRUE(ui.click(m.get(), "Rename Gamepad", "button"));
    ui.frames(m.get(), 2);
    ASSERT_TRUE(ui.click(m.get(), "OK", "button"));
    EXPECT_STREQ(m->player_pad_name[0], "LineBreak");
    EXPECT_NE(section_of(files.store, "gamepads").find(std::string(kGuid) + " = LineBreak\n"), std::string::npos);
    EXPECT_NE(section_of(files.store, std::string("mapping.") + kGuid).find("name_custom = 1\n"), std::string::npos);

    ASSERT_TRUE(ui.click(m.get(), "Delete Gamepad", "button"));
    for (int p : {0, 2}) {
        EXPECT_EQ(m->settings.player_source[p], 1) << p;
        EXPECT_STREQ(m->settings.player_pad_guid[p], "") << p;
    }
    EXPECT_EQ(read_text(files.store).find(kGuid), std::string::npos);
}
