// The configuration page's mouse, motion, light-gun and 3D camera cards and
// the assist shortcuts card and binding editor, drawn headless through the
// UI probe and checked in the model and in temporary bindings files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "connected_pads.h"
#include "ini_files.h"
#include "nes_gb_binds.h"
#include "ui_harness.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool has_line(const std::string &path, const std::string &line) {
    return ("\n" + read_text(path)).find("\n" + line + "\n") != std::string::npos;
}

// A scratch keybinds.ini and config.ini; the NES keys load again from them.
struct TempBinds {
    std::string dir, keybinds, config;
    explicit TempBinds(const char *keybinds_text = nullptr) {
        dir = ::testing::TempDir() + "cards_" + std::to_string(getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
        keybinds = dir + "/keybinds.ini";
        config = dir + "/config.ini";
        if (keybinds_text) std::ofstream(keybinds) << keybinds_text;
        g_launcher_keybinds_path = keybinds.c_str();
        g_launcher_config_path = config.c_str();
        s_nes_binds_init = 0;
    }
    ~TempBinds() {
        g_launcher_keybinds_path = nullptr;
        g_launcher_config_path = nullptr;
        s_nes_binds_init = 0;
        fs::remove_all(dir);
    }
};

std::unique_ptr<LauncherModel> console_model(const char *console_name) {
    static TarvexLauncherCConfig cfg;
    cfg = TarvexLauncherCConfig{};
    cfg.console_name = console_name;
    cfg.max_players = 2;
    return genesis_model(&cfg);
}

const ProbeItem *find_nth(const std::string &label, const char *kind, int nth) {
    for (const ProbeItem &it : ui_probe_items()) {
        if (it.kind != kind) continue;
        const size_t hashes = it.label.find("##");
        if (it.label != label && !(hashes == label.size() && it.label.compare(0, hashes, label) == 0)) continue;
        if (nth-- == 0) return &it;
    }
    return nullptr;
}

std::vector<std::string> labels_of(const char *kind) {
    std::vector<std::string> out;
    for (const ProbeItem &it : ui_probe_items())
        if (it.kind == kind) out.push_back(it.label);
    return out;
}

// One card (by default the whole configuration page) in a window filling
// the display, with clicks that redraw the same body.
struct CardPage {
    HeadlessUi ui;
    LauncherModel *m;
    std::function<void()> body;
    CardPage(LauncherModel *model, const char *platform = "genesis", std::function<void()> draw = nullptr)
        : ui(1280, 1400, platform), m(model), body(std::move(draw)) {
        if (!body) body = [this] { draw_controller_config_view(m, ui.theme); };
    }
    void frame() {
        ui.frame(m, [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(ui.width, ui.height));
            ImGui::Begin("cards", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
        });
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    bool click_at(ImVec2 at, bool ctrl = false) {
        ui.mouse = at;
        frame();
        ImGui::GetIO().KeyCtrl = ctrl;
        ui.mouse_down = true;
        frame();
        ImGui::GetIO().KeyCtrl = false;
        ui.mouse_down = false;
        frame();
        return true;
    }
    bool click(const std::string &label, const char *kind, int nth = 0, bool ctrl = false) {
        const ProbeItem *item = find_nth(label, kind, nth);
        return item && click_at(item->centre(), ctrl);
    }
    void press(int scancode) {
        ImGuiIO &io = ImGui::GetIO();
        io.KeysDown[scancode] = true;
        frame();
        io.KeysDown[scancode] = false;
        frame();
    }
    // Replaces the text of the focused field.
    void retype(const char *text) {
        press(SDL_SCANCODE_END);
        for (int i = 0; i < 12; ++i) press(SDL_SCANCODE_BACKSPACE);
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame();
    }
};

}  // namespace

// --- Controller pak --------------------------------------------------------

TEST(PakCard, ShownForPakPortsOnly) {
    TempBinds files;
    auto n64 = console_model("NINTENDO 64");
    n64->settings.player_source[0] = 1;
    CardPage page(n64.get(), "n64");
    page.frames(2);
    EXPECT_NE(ui_probe_find("cfg_pak", "container"), nullptr);
    EXPECT_NE(ui_probe_find("CONTROLLER PAK", "text"), nullptr);
    auto gen = genesis_model();
    CardPage gen_page(gen.get());
    gen_page.frames(2);
    EXPECT_EQ(ui_probe_find("cfg_pak", "container"), nullptr);
}

// --- Mouse -----------------------------------------------------------------

TEST(MouseCard, TypedSensitivityIsClamped) {
    auto m = genesis_model();
    m->settings.mouse_sensitivity = 0.2f;
    CardPage page(m.get(), "genesis", nullptr);
    page.body = [&] { draw_mouse_card(m.get(), page.ui.theme); };
    page.frames(2);
    struct Case {
        const char *typed;
        float stored;
    };
    for (const Case &c : {Case{"0.001", 0.01f}, Case{"9", 0.5f}}) {
        ASSERT_TRUE(page.click("##msens", "slider", 0, true));  // Ctrl+click types a value
        page.retype(c.typed);
        page.press(SDL_SCANCODE_RETURN);
        EXPECT_FLOAT_EQ(m->settings.mouse_sensitivity, c.stored) << c.typed;
    }
}

TEST(MouseCard, ButtonCombosShowNoneAndChangeAlone) {
    auto m = genesis_model();  // buttons Up, Down, Left, Right, A, B, C, Start ...
    m->settings.mouse_buttons[0] = 99;
    m->settings.mouse_buttons[1] = 4;
    m->settings.mouse_buttons[2] = -1;
    CardPage page(m.get());
    page.body = [&] { draw_mouse_card(m.get(), page.ui.theme); };
    page.frames(2);
    EXPECT_EQ(labels_of("preview"), (std::vector<std::string>{"None", "A", "None"}));
    EXPECT_NE(ui_probe_find("Middle click", "text"), nullptr);

    // The second combo opens alone and its choice lands in its own row.
    ASSERT_TRUE(page.click("##mbtn", "combo", 1));
    page.frames(2);
    EXPECT_EQ(ui_probe_count("None", "selectable"), 1);
    ASSERT_TRUE(page.click("B", "selectable"));
    page.frames(2);
    EXPECT_EQ(m->settings.mouse_buttons[0], 99);
    EXPECT_EQ(m->settings.mouse_buttons[1], 5);
    EXPECT_EQ(m->settings.mouse_buttons[2], -1);
    ASSERT_TRUE(page.click("##mbtn", "combo", 2));
    page.frames(2);
    ASSERT_TRUE(page.click("Start", "selectable"));
    EXPECT_EQ(m->settings.mouse_buttons[1], 5);
    EXPECT_EQ(m->settings.mouse_buttons[2], 7);
    ASSERT_TRUE(page.click("Invert Y", "checkbox"));
    EXPECT_EQ(m->settings.mouse_invert_y, 1);
    EXPECT_EQ(m->settings.mouse_invert_x, 0);
}

// --- Motion ----------------------------------------------------------------

TEST(MotionCard, OutputMeterAndStatus) {
    auto m = genesis_model();
    m->has_motion = true;
    m->settings.gyro_sensitivity = 1.0f;
    m->settings.player_source[0] = 2;
    m->player_live_pad[0] = 3;
    struct Row {
        int pads;  // 0: none connected
        int gyro_valid;
        float rate;
        const char *status, *line;
        float marker_at;
        bool good;
    };
    // -128 x rate x sensitivity, clamped to 1536: 12 rad/s gives -1536.
    const Row rows[] = {
        {0, 0, 0.0f, "No gyro controller detected", "Output +0 / 1536   Sensor +0.00 rad/s", 0.5f, false},
        {1, 0, 5.0f, "Selected controller has no gyro sensor", "Output +0 / 1536   Sensor +0.00 rad/s", 0.5f, false},
        {1, 1, 12.0f, "Gyro Pad", "Output -1536 / 1536   Sensor +12.00 rad/s", 0.0f, true},
        {1, 1, -3.0f, "Gyro Pad", "Output +384 / 1536   Sensor -3.00 rad/s", 0.625f, true},
        {1, 1, NAN, "Gyro Pad", "Output +0 / 1536   Sensor +0.00 rad/s", 0.5f, true},
    };
    CardPage page(m.get());
    for (const Row &r : rows) {
        g_pad_count = r.pads;
        g_pads[0] = LauncherPad{3, "Gyro Pad", "0300aa", r.gyro_valid, r.rate};
        page.frames(3);
        EXPECT_NE(ui_probe_find("cfg_motion", "container"), nullptr);
        EXPECT_NE(ui_probe_find(r.status, "text"), nullptr) << r.status;
        EXPECT_NE(ui_probe_find(r.line, "text"), nullptr) << r.line;
        const ProbeItem *meter = ui_probe_find("##gyro_meter", "meter");
        const ProbeItem *marker = ui_probe_find("##gyro_meter", "marker");
        ASSERT_NE(meter, nullptr);
        ASSERT_NE(marker, nullptr);
        EXPECT_NEAR(marker->centre().x, meter->min.x + r.marker_at * meter->width(), 0.5f) << r.line;
        EXPECT_EQ(marker->color, probe_packed(r.good ? page.ui.theme.good : page.ui.theme.warn));
        EXPECT_LE(meter->width(), 360.0f);
        EXPECT_EQ(meter->height(), 26.0f);
    }
    // Player 2's page has no motion card.
    m->config_player = 1;
    page.frames(2);
    EXPECT_EQ(ui_probe_find("cfg_motion", "container"), nullptr);
    g_pad_count = 0;
}

// --- Light gun -------------------------------------------------------------

TEST(ZapperCard, TogglesWriteBothKeysOrTheModel) {
    TempBinds files("[zapper]\nmouse = false\ncrosshair = true\n\n[gamepad1]\na = a,b\n");
    auto m = console_model("NINTENDO ENTERTAINMENT SYSTEM");
    m->has_zapper = true;
    m->zapper_mouse = true;
    m->zapper_crosshair = true;
    m->settings.player_source[0] = 1;
    CardPage page(m.get(), "nes");
    page.frames(3);
    ASSERT_NE(ui_probe_find("ZAPPER (LIGHT GUN)", "text"), nullptr);
    ASSERT_TRUE(page.click("Show crosshair (hides the OS cursor)", "checkbox"));
    EXPECT_FALSE(m->zapper_crosshair);
    EXPECT_TRUE(has_line(files.keybinds, "mouse = true"));
    EXPECT_TRUE(has_line(files.keybinds, "crosshair = false"));
    EXPECT_TRUE(has_line(files.keybinds, "a = a,b"));
    EXPECT_EQ(s_nes_zapper_mouse, 1);
    EXPECT_EQ(s_nes_zapper_crosshair, 0);

    // Bindings held by the game: the model's settings only.
    m->binds_in_config = true;
    page.frames(2);  // the binding table takes its other shape
    const std::string before = read_text(files.keybinds);
    ASSERT_TRUE(page.click("Mouse acts as the Zapper", "checkbox"));
    EXPECT_FALSE(m->zapper_mouse);
    EXPECT_EQ(m->settings.zapper_mouse_setting, -1);
    ASSERT_TRUE(page.click("Show crosshair (hides the OS cursor)", "checkbox"));
    EXPECT_EQ(m->settings.zapper_crosshair_setting, 1);
    EXPECT_EQ(read_text(files.keybinds), before);
}

TEST(ZapperCard, UnwritableFileKeepsTheSwitch) {
    TempBinds files;
    fs::create_directories(files.keybinds);  // a folder where the file should be
    auto m = console_model("NINTENDO ENTERTAINMENT SYSTEM");
    m->has_zapper = true;
    m->zapper_mouse = true;
    CardPage page(m.get(), "nes");
    page.body = [&] { draw_zapper_card(m.get(), page.ui.theme); };
    page.frames(2);
    ASSERT_TRUE(page.click("Mouse acts as the Zapper", "checkbox"));
    EXPECT_TRUE(m->zapper_mouse);
}

// --- 3D camera -------------------------------------------------------------

namespace {

struct FakeFeatures {
    TarvexLauncherCModProvider table{};
    struct Row {
        int ok, enabled, camera;
    } rows[2] = {{1, 1, 0}, {1, 1, 1}};
    FakeFeatures() {
        table.user_data = this;
        table.feature_count = [](void *) { return 2; };
        table.feature_at = [](void *u, int i, TarvexLauncherCModFeature *out, int) {
            const Row &r = static_cast<FakeFeatures *>(u)->rows[i];
            snprintf(out->id, sizeof out->id, "feature%d", i);
            out->enabled = r.enabled;
            out->camera_input = r.camera;
            return r.ok;
        };
    }
};

}  // namespace

TEST(CameraCard, ShowRuleOverTheFeatures) {
    TempBinds files;
    auto m = console_model("NINTENDO ENTERTAINMENT SYSTEM");
    FakeFeatures fake;
    m->mod_provider = &fake.table;
    m->settings.player_source[0] = 1;
    CardPage page(m.get(), "nes");
    struct Case {
        int player;
        FakeFeatures::Row second;
        bool shown;
    };
    const Case cases[] = {
        {0, {1, 1, 1}, true},
        {1, {1, 1, 1}, false},  // never for player 2
        {0, {1, 0, 1}, false},  // running but switched off
        {0, {1, 1, 0}, false},  // enabled, not running
        {0, {0, 1, 1}, false},  // the query fails
    };
    for (const Case &c : cases) {
        m->config_player = c.player;
        fake.rows[1] = c.second;
        page.frames(2);
        EXPECT_EQ(ui_probe_find("cfg_camera", "container") != nullptr, c.shown)
            << c.player << " " << c.second.ok << c.second.enabled << c.second.camera;
    }
    m->mod_provider = nullptr;
    m->config_player = 0;
    page.frames(2);
    EXPECT_EQ(ui_probe_find("cfg_camera", "container"), nullptr);
}

TEST(CameraCard, TableCaptureAndReset) {
    TempBinds files("[camera]\nlook_up = W\nzoom_in = None\n");
    auto m = console_model("NINTENDO ENTERTAINMENT SYSTEM");
    CardPage page(m.get(), "nes");
    page.body = [&] { draw_camera_card(m.get(), page.ui.theme); };
    page.frames(2);
    EXPECT_EQ(labels_of("column"), (std::vector<std::string>{"Action", "Keyboard", "Gamepad default"}));
    EXPECT_NE(ui_probe_find("camera_binds", "table"), nullptr);
    EXPECT_NE(ui_probe_find("W", "button"), nullptr);
    EXPECT_NE(ui_probe_find("Toggle Voxel 3D", "text"), nullptr);
    const ProbeItem *stick = ui_probe_find("Right stick right", "text");
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->color, probe_packed(page.ui.theme.text_muted));
    EXPECT_EQ(ui_probe_count("-", "text"), 8);

    // A click listens for one key; the key goes to the file.
    ASSERT_TRUE(page.click("(unbound)", "button"));  // zoom_in
    EXPECT_TRUE(m->camera_capture_active);
    EXPECT_EQ(m->camera_capture_action, 6);
    page.frame();
    EXPECT_NE(ui_probe_find("[ press a key... ]", "button"), nullptr);
    const ProbeItem *listen = ui_probe_find("Listening... (Esc cancels, Backspace unbinds)", "text");
    ASSERT_NE(listen, nullptr);
    EXPECT_EQ(listen->color, probe_packed(page.ui.theme.warn));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_Q;
    key.key.keysym.sym = SDLK_q;
    EXPECT_TRUE(try_capture(m.get(), &key));
    EXPECT_TRUE(has_line(files.keybinds, "zoom_in = Q"));

    // Reset: the keypad names in the file and on the buttons at once.
    ASSERT_TRUE(page.click("Reset Camera Bindings", "button"));
    page.frame();
    EXPECT_TRUE(has_line(files.keybinds, "look_up = Keypad 8"));
    EXPECT_TRUE(has_line(files.keybinds, "zoom_in = Keypad +"));
    EXPECT_TRUE(has_line(files.keybinds, "toggle = Keypad 0"));
    EXPECT_NE(ui_probe_find("Keypad 8", "button"), nullptr);
    EXPECT_EQ(ui_probe_find("W", "button"), nullptr);

    // Another console: Reset leaves its file alone.
    TempBinds other("[camera]\nlook_up = W\n");
    auto snes = console_model("SUPER NINTENDO");
    CardPage snes_page(snes.get(), "snes");
    snes_page.body = [&] { draw_camera_card(snes.get(), snes_page.ui.theme); };
    snes_page.frames(2);
    ASSERT_TRUE(snes_page.click("Reset Camera Bindings", "button"));
    EXPECT_EQ(read_text(other.keybinds), "[camera]\nlook_up = W\n");
}

// --- Assist shortcuts card -------------------------------------------------

namespace {

const char *const kShortcutNames[3] = {"Rewind", "Save menu", "Fast forward"};

std::unique_ptr<LauncherModel> assist_model(const char *console_name, int count) {
    auto m = console_model(console_name);
    m->assist_keys_table = kShortcutNames;
    m->assist_key_count = count;
    m->assist_select_index = -1;
    return m;
}

// Player 1 on a connected gamepad (instance 3).
void connect_player1(LauncherModel *m) {
    g_pad_count = 1;
    g_pads[0] = LauncherPad{3, "Pad", "0300bb", 0, 0.0f};
    m->settings.player_source[0] = 2;
    m->player_live_pad[0] = 3;
}

}  // namespace

TEST(AssistCard, FastForwardBlock) {
    TempBinds files;
    auto m = assist_model("SEGA GENESIS", 2);
    m->fast_forward_mode = 1;
    m->fast_forward_min = 20;
    m->fast_forward_max = 50;
    m->settings.fast_forward_speed = 30;
    CardPage page(m.get());
    page.body = [&] { draw_controller_assist_shortcuts(m.get(), page.ui.theme); };
    page.frames(2);
    EXPECT_EQ(ui_probe_find("FAST FORWARD", "text"), nullptr);
    EXPECT_EQ(ui_probe_find("##ff_slider", "slider"), nullptr);
    EXPECT_NE(ui_probe_find("HOST SHORTCUTS", "text"), nullptr);
    EXPECT_NE(ui_probe_find("(keyboard and controller)", "text"), nullptr);

    // Mode 10 over 20..50: a 2.0x..5.0x slider.
    m->fast_forward_mode = 10;
    page.frames(2);
    ASSERT_NE(ui_probe_find("FAST FORWARD", "text"), nullptr);
    ASSERT_NE(ui_probe_find("##ff_slider", "slider"), nullptr);
    const ProbeItem slider = *ui_probe_find("##ff_slider", "slider");
    EXPECT_EQ(slider.width(), 220.0f);
    page.click_at(ImVec2(slider.max.x - 2, slider.centre().y));
    EXPECT_EQ(m->settings.fast_forward_speed, 50);
    page.click_at(ImVec2(slider.min.x + 2, slider.centre().y));
    EXPECT_EQ(m->settings.fast_forward_speed, 20);

    ASSERT_NE(ui_probe_find("Speed", "input"), nullptr);
    const ImVec2 field(ui_probe_find("Speed", "input")->min.x + 10, ui_probe_find("Speed", "input")->centre().y);
    page.click_at(field);  // the field, not its step buttons
    page.retype("7.3");
    EXPECT_EQ(m->settings.fast_forward_speed, 50);
    page.press(SDL_SCANCODE_RETURN);
    page.click_at(field);
    page.retype("3.46");
    EXPECT_EQ(m->settings.fast_forward_speed, 35);  // 34.6 to the nearest
    page.press(SDL_SCANCODE_RETURN);

    ASSERT_TRUE(page.click("3x", "button"));
    EXPECT_EQ(m->settings.fast_forward_speed, 30);
    ASSERT_TRUE(page.click("Shortcut mode", "combo"));
    page.frames(2);
    ASSERT_TRUE(page.click("Toggle", "selectable"));
    EXPECT_EQ(m->settings.fast_forward_toggle, 1);
}

TEST(AssistCard, ColumnsNoticesAndChordHint) {
    TempBinds files;
    const std::string kHidden = "Controller shortcuts hidden: set Player 1's input source to a gamepad.";
    const std::string kHint =
        "Single-button shortcuts fire with Select held; capture two buttons together for a chord without Select.";
    // psx with player 1 on the keyboard: no pad column.
    auto psx = assist_model("PLAYSTATION", 2);
    psx->has_assist_tools = true;
    psx->settings.player_source[0] = 1;
    psx->settings.assist_keys[0] = 0x202;
    g_pad_count = 0;
    CardPage page(psx.get(), "psx");
    page.body = [&] { draw_controller_assist_shortcuts(psx.get(), page.ui.theme); };
    page.frames(2);
    EXPECT_EQ(labels_of("column"), (std::vector<std::string>{"Action", "Keyboard"}));
    EXPECT_NE(ui_probe_find("controller_assist_binds", "table"), nullptr);
    EXPECT_NE(ui_probe_find("ASSIST SHORTCUTS", "text"), nullptr);
    EXPECT_NE(ui_probe_find("(global; requires Assist Tools)", "text"), nullptr);
    EXPECT_NE(ui_probe_find(kHidden, "text"), nullptr);
    EXPECT_NE(ui_probe_find("Mouse2", "button"), nullptr);
    psx->settings.player_source[0] = 2;  // a gamepad that is not connected
    page.frames(1);
    EXPECT_NE(ui_probe_find("Controller shortcuts hidden: Player 1's gamepad is not connected.", "text"), nullptr);

    // Connected: the pad column, and the hint only for single-button codes.
    connect_player1(psx.get());
    struct Case {
        int pads[2];
        bool hint;
    };
    const Case cases[] = {{{0, 0}, false},       {{5, 0}, true},     {{1000 + 16 + 64, -1}, false},
                          {{0, 101}, true},      {{1000 + 16, 0}, false}};
    for (const Case &c : cases) {
        psx->settings.assist_pads[0] = c.pads[0];
        psx->settings.assist_pads[1] = c.pads[1];
        page.frames(1);
        EXPECT_EQ(labels_of("column"), (std::vector<std::string>{"Action", "Keyboard", "Controller"}));
        EXPECT_EQ(ui_probe_find(kHint, "text") != nullptr, c.hint) << c.pads[0] << " " << c.pads[1];
    }
    // Another console never shows the hint.
    auto gen = assist_model("SEGA GENESIS", 2);
    gen->settings.assist_pads[0] = 5;
    CardPage gen_page(gen.get());
    gen_page.body = [&] { draw_controller_assist_shortcuts(gen.get(), gen_page.ui.theme); };
    gen_page.frames(2);
    EXPECT_EQ(labels_of("column"), (std::vector<std::string>{"Action", "Keyboard", "Controller"}));
    EXPECT_EQ(ui_probe_find(kHint, "text"), nullptr);
    EXPECT_NE(ui_probe_find("select###pad", "button"), nullptr);  // pad code 5, button 4, without a prefix
    g_pad_count = 0;
}

TEST(AssistCard, CapturesOpenForTheirShortcut) {
    TempBinds files;
    auto m = assist_model("SEGA GENESIS", 2);
    m->camera_capture_active = true;
    CardPage page(m.get());
    page.body = [&] { draw_controller_assist_shortcuts(m.get(), page.ui.theme); };
    page.frames(2);
    ASSERT_TRUE(page.click("(unbound)", "button", 2));  // shortcut 1's key
    EXPECT_TRUE(m->capture_active && m->capture_assist && m->capture_accept_mouse);
    EXPECT_FALSE(m->capture_pad || m->camera_capture_active || m->hotkey_capture_active);
    EXPECT_EQ(m->capture_button, 1);
    page.frame();
    EXPECT_NE(ui_probe_find("[ key... ]", "button"), nullptr);
    EXPECT_NE(ui_probe_find("Listening... (Esc cancels, Backspace unbinds)", "text"), nullptr);
    ASSERT_TRUE(page.click("(unbound)", "button", 1));  // shortcut 0's pad
    EXPECT_TRUE(m->capture_pad);
    EXPECT_EQ(m->capture_button, 0);
    page.frame();
    EXPECT_NE(ui_probe_find("[ button... ]", "button"), nullptr);
}

// --- Assist binding editor -------------------------------------------------

TEST(AssistEditor, PadOnlyMaskedAndTexts) {
    TempBinds files;
    auto m = assist_model("SEGA GENESIS", 3);
    m->assist_pad_only = true;
    m->assist_description = "Pads only here.";
    CardPage page(m.get());
    page.body = [&] { draw_controller_assist_shortcuts(m.get(), page.ui.theme); };
    page.frames(2);
    EXPECT_NE(ui_probe_find("controller_shortcuts", "table"), nullptr);
    EXPECT_EQ(labels_of("column"), (std::vector<std::string>{"Action", "Controller"}));
    EXPECT_NE(ui_probe_find("CONTROLLER SHORTCUTS", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Pads only here.", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Reset Host Shortcuts", "button"), nullptr);
    const ProbeItem *pad = ui_probe_find("(unbound)", "button");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->width(), 170.0f);

    // One masked shortcut: "See Hotkeys", and no key button to capture with.
    m->assist_pad_only = false;
    m->assist_pad_only_mask = 1u << 1;
    m->has_assist_tools = true;
    m->settings.assist_keys[0] = 514;
    page.frames(1);
    EXPECT_EQ(labels_of("column"), (std::vector<std::string>{"Action", "Keyboard", "Controller"}));
    EXPECT_NE(ui_probe_find("ASSIST CONTROLS", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Global controls; they only operate while Assist Tools is enabled.", "text"), nullptr);
    EXPECT_NE(ui_probe_find("See Hotkeys", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Mouse2", "button"), nullptr);
    int key_buttons = 0;
    for (const std::string &label : labels_of("button")) key_buttons += label.find("###key") != std::string::npos;
    EXPECT_EQ(key_buttons, 2);
    ASSERT_TRUE(page.click("Mouse2", "button"));
    EXPECT_TRUE(m->capture_active && m->capture_assist && !m->capture_pad);
    page.frame();
    EXPECT_NE(ui_probe_find("[ press a key... ]", "button"), nullptr);
}

TEST(AssistEditor, PadLabels) {
    auto psx = console_model("PLAYSTATION");
    auto gen = console_model("SEGA GENESIS");
    struct Case {
        const LauncherModel *model;
        int code;
        const char *text;
    };
    // SDL's names: button 0 "a", 4 "back" (shown "select"), 6 "start"; axis 0 "leftx".
    const Case cases[] = {{psx.get(), 1, "select + a"},        {psx.get(), 101, "select + leftx+"},
                          {psx.get(), 1000 + 16 + 64, "select + start"}, {psx.get(), 1000 + 1, "a"},
                          {psx.get(), 0, "(unbound)"},          {psx.get(), -1, "(unbound)"},
                          {gen.get(), 1, "a"},                  {gen.get(), 1000 + 16, "select"}};
    for (const Case &c : cases) {
        char out[112];
        assist_pad_label(c.model, c.code, out);
        EXPECT_STREQ(out, c.text) << c.code;
    }
}

TEST(AssistEditor, ResetPassesEveryKeyToKeyMap) {
    TempBinds files;
    auto m = assist_model("PLAYSTATION", 2);
    m->has_assist_tools = true;
    m->assist_pad_only_mask = 1u << 1;
    m->assist_default_keys[0] = SDL_SCANCODE_F8;
    m->assist_default_keys[1] = SDL_SCANCODE_F7;
    m->assist_default_pads[0] = 1000 + 16 + 64;
    m->assist_default_pads[1] = -1;
    m->settings.assist_keys[0] = SDL_SCANCODE_A;
    m->settings.assist_keys[1] = SDL_SCANCODE_S;
    m->settings.assist_pads[0] = 3;
    m->settings.assist_pads[1] = 4;
    CardPage page(m.get(), "psx");
    page.body = [&] { draw_assist_binding_editor(m.get(), page.ui.theme, "assist_binds"); };
    page.frames(2);
    ASSERT_TRUE(page.click("Reset Assist Controls", "button"));
    EXPECT_EQ(m->settings.assist_keys[0], SDL_SCANCODE_F8);
    EXPECT_EQ(m->settings.assist_keys[1], SDL_SCANCODE_S);  // pad-only: kept
    EXPECT_EQ(m->settings.assist_pads[0], 1000 + 16 + 64);
    EXPECT_EQ(m->settings.assist_pads[1], -1);
    EXPECT_TRUE(has_line(files.config, "Rewind = F8"));
    EXPECT_TRUE(has_line(files.config, "SaveStateMenu = S"));
}

TEST(AssistEditor, AssistToolsPage) {
    TempBinds files;
    auto m = assist_model("SEGA GENESIS", 2);
    m->has_assist_tools = true;
    m->binds_in_config = true;
    m->page = 5;
    HeadlessUi ui(1280, 800);
    ui.frames(m.get(), 3);
    EXPECT_NE(ui_probe_find("assist_binds", "table"), nullptr);
    EXPECT_NE(ui_probe_find("ASSIST CONTROLS", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Reset Assist Controls", "button"), nullptr);
}
