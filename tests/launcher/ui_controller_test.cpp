// The controller panel, input sources, configuration page and binding table
// drawn headless through the UI probe, and the binding capture fed SDL
// events, checked in the model and in the bindings files (virtual SDL pads
// stand in for real ones).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "binding_dispatch.h"
#include "binding_labels.h"
#include "connected_pads.h"
#include "ini_files.h"
#include "launcher_config_files.h"
#include "launcher_widgets.h"
#include "ui_harness.h"
#include "virtual_pads.h"

namespace fs = std::filesystem;

namespace {

// Rounds each channel to a byte and puts red in the lowest one, the layout in which a probe item
// reports its colour. A channel of 0.5 gives 127.5 + 0.5, cut to 128. Channels must lie in 0 to 1,
// as a larger one would spill into the next byte.
uint32_t packed(const LvkColor &c) {
    auto b = [](float v) { return (uint32_t)(v * 255.0f + 0.5f); };
    return b(c.r) | b(c.g) << 8 | b(c.b) << 16 | b(c.a) << 24;
}

// Reads in binary so that line ends compare exactly as written. A file that cannot be opened gives
// an empty string, so a search in it fails instead of throwing.
std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Despite its name this matches the end of the label: binding buttons carry a changing text
// followed by the fixed "###bind". The size test comes first because the subtraction in the
// compare would wrap for a label shorter than the suffix.
int count_kind_prefix(const char *kind, const std::string &suffix) {
    int n = 0;
    for (const ProbeItem &it : ui_probe_items())
        if (it.kind == kind && it.label.size() >= suffix.size() &&
            it.label.compare(it.label.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++n;
    return n;
}

// A scratch folder holding the Genesis settings.ini and config.ini.
struct BindFiles {
    // The launcher's path globals point into these strings, so they must not be changed while the
    // object lives.
    std::string dir, settings, config;
    BindFiles() {
        // The process id keeps test processes that run side by side out of each other's folder.
        dir = ::testing::TempDir() + "ctl_" + std::to_string(getpid());
        fs::remove_all(dir);
        fs::create_directories(dir);
        settings = dir + "/settings.ini";
        config = dir + "/config.ini";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // anything reads it. Only settings.ini is created; config.ini is just named, and the hot
        // key test relies on its absence.
        std::ofstream(settings) << "; mine\n[video]\nwindow_scale = 3\n[input.p1]\nkey.Up = 4\n";
        g_launcher_keybinds_path = settings.c_str();
        g_launcher_config_path = config.c_str();
    }
    ~BindFiles() {
        // The globals are cleared before the strings they point into are destroyed, so later tests
        // do not see dangling paths.
        g_launcher_keybinds_path = nullptr;
        g_launcher_config_path = nullptr;
        fs::remove_all(dir);
    }
};

// Builds a key press without the SDL queue. The repeat flag marks the presses a held key goes on
// sending, which the capture must tell from a fresh one.
SDL_Event key_event(SDL_Keycode sym, SDL_Scancode code, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// Opens a row's capture by setting the model's fields directly, so the capture tests need no drawn
// page. The hot key and assist flags are left as they are.
void open_key_capture(LauncherModel *m, int row) {
    m->capture_active = true;
    m->capture_button = row;
    m->capture_slot = 0;
    m->capture_pad = false;
    m->capture_accept_mouse = true;
}

// Opens a combo and lets its popup settle where it stays.
bool open_combo(HeadlessUi &ui, LauncherModel *m, const char *id) {
    if (!ui.click(m, id, "combo")) return false;
    ui.frames(m, 2);
    return true;
}

}  // namespace

// The program ships no pad picture: its block then takes no room, and the
// pad type buttons follow the panel's title. A picture that is there is drawn
// between the two.
TEST(ControllerPanel, AnAbsentPadPictureTakesNoRoom) {
    HeadlessUi ui;
    auto m = genesis_model();
    // The picture is a global shared by all tests, so it is put back at the end.
    const LauncherTexture saved = g_pad;
    for (bool picture : {false, true}) {
        SCOPED_TRACE(picture);
        // The texture is 240 by 156, and the check below expects it drawn 78 high, half its size.
        g_pad = picture ? LauncherTexture{7, 240, 156, false} : LauncherTexture{};
        ui.frames(m.get(), 2);
        const ProbeItem *title = ui_probe_find("PLAYER 1", "text");
        const ProbeItem *type = ui_probe_find("3-Button", "button");
        ASSERT_TRUE(title && type);
        const ProbeItem *image = nullptr;
        // Only an image lying wholly between the title's bottom edge and the button's top edge
        // counts, so images elsewhere on the screen cannot satisfy or break the checks.
        for (const ProbeItem &i : ui_probe_items())
            if (i.kind == "image" && i.min.y >= title->max.y && i.max.y <= type->min.y) image = &i;
        if (picture) {
            ASSERT_NE(image, nullptr);
            EXPECT_FLOAT_EQ(image->height(), 78.0f);
        } else {
            EXPECT_EQ(image, nullptr);
            EXPECT_LT(type->min.y - title->max.y, 20.0f);
        }
    }
    g_pad = saved;
}

TEST(ControllerPanel, SourceStatusTabsAndConfigure) {
    HeadlessUi ui;
    auto m = genesis_model();
    // The pad count is a global that earlier tests may have changed; zero brings up the disabled
    // "no gamepad" entry checked below.
    g_pad_count = 0;
    ui.frames(m.get(), 2);
    const ProbeItem *status = ui_probe_find("not assigned", "text");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->color, packed(ui.theme.text_muted));
    EXPECT_NE(ui_probe_find("3-Button", "button"), nullptr);
    EXPECT_NE(ui_probe_find("6-Button", "button"), nullptr);

    ASSERT_TRUE(open_combo(ui, m.get(), "##src"));
    const ProbeItem *none_pad = ui_probe_find("(no gamepad connected)", "selectable");
    ASSERT_NE(none_pad, nullptr);
    EXPECT_FALSE(none_pad->enabled);
    EXPECT_NE(ui_probe_find("None", "selectable"), nullptr);
    ASSERT_TRUE(ui.click(m.get(), "Keyboard", "selectable"));
    // Source 1 is the keyboard. Elsewhere in these tests 2 is a gamepad and 0 is no source.
    EXPECT_EQ(m->settings.player_source[0], 1);
    // The status text is drawn from the model, so it takes another frame before the new source
    // shows.
    ui.frame(m.get());
    status = ui_probe_find("connected", "text");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->color, packed(ui.theme.good));

    ASSERT_TRUE(ui.click(m.get(), "Player 2", "tab"));
    // Player indices count from 0, so the second tab is 1. Configure must carry that index over to
    // config_player, or the page would edit the wrong player.
    EXPECT_EQ(m->player_tab, 1);
    ui.frame(m.get());
    ASSERT_TRUE(ui.click(m.get(), "Configure", "button"));
    EXPECT_EQ(m->page, 2);
    EXPECT_EQ(m->config_player, 1);
}

// A microphone on player 2's seat whose device test turns on when started.
struct FakeFixed {
    // The table holds pointers to this object's own fields and to the object itself, so a fake
    // must stay where it was built and outlive the frames that draw it.
    TarvexLauncherCFixedController table{};
    const char *devices[3] = {"Mic A", "Mic B", "Mic C"};
    // Device 9 and gain 40 are out of range on purpose: the panel is expected to bring them back
    // to 2, the last of three devices, and to 30, writing through the table's pointers.
    int32_t device = 9;
    int32_t gain = 40;
    bool active = false;
    std::vector<std::pair<int, int>> starts_and_stops;  // op, device
    FakeFixed() {
        table.player = 1;
        table.name = "MICROPHONE";
        table.subtitle = "Plugged into port 2";
        table.description = "Speak to test.";
        table.devices = devices;
        table.device_count = 3;
        table.device_index = &device;
        table.input_gain_db = &gain;
        table.user_data = this;
        // The lambda captures nothing so that it converts to a plain function pointer; the object
        // comes back through user_data.
        table.test_device = [](void *u, int op, int dev, TarvexFixedTestState *state) {
            auto *f = static_cast<FakeFixed *>(u);
            // Op 1 starts the test and op 2 stops it. Op 0 only asks for the state and is left out
            // of the log, otherwise the number of frames drawn would change the expected list.
            if (op != 0) f->starts_and_stops.push_back({op, dev});
            if (op == 1) f->active = true;
            if (op == 2) f->active = false;
            state->active = f->active;
            state->level = 3.0f;
        };
    }
};

TEST(ControllerPanel, FixedControllerTakesItsSeat) {
    HeadlessUi ui;
    auto m = genesis_model();
    FakeFixed fixed;
    m->fixed_controller = &fixed.table;
    ui.frames(m.get(), 2);
    EXPECT_EQ(ui_probe_find("fixed_controller", "container"), nullptr);  // player 1's own panel
    ASSERT_TRUE(ui.click(m.get(), "Player 2", "tab"));
    ui.frames(m.get(), 2);
    EXPECT_NE(ui_probe_find("fixed_controller", "container"), nullptr);
    EXPECT_EQ(ui_probe_find("Configure", "button"), nullptr);
    EXPECT_EQ(fixed.device, 2);  // 9 of three devices
    EXPECT_NE(ui_probe_find("Mic C", "preview"), nullptr);
    EXPECT_EQ(fixed.gain, 30);
    EXPECT_NE(ui_probe_find("Plugged into port 2", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Speak to test.", "text"), nullptr);
    ASSERT_TRUE(ui.click(m.get(), "Test microphone", "button"));
    // The button's label follows the state reported by the device test, so a frame has to pass
    // before the stop button can be found.
    ui.frame(m.get());
    ASSERT_TRUE(ui.click(m.get(), "Stop microphone test", "button"));
    // Each pair is op and device: a start and a stop, both with the corrected device 2 and not the
    // original 9.
    EXPECT_EQ(fixed.starts_and_stops, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

TEST(ControllerPanel, SameGuidPadsAndPadsInUse) {
    VirtualPads pads;
    // The spare pad takes place 0 in the pad list, so the two equal pads sit at 1 and 2 and a
    // mix-up with the first listed pad would show.
    pads.attach("Spare Pad");
    const int first = pads.attach("Test Pad");
    const int second = pads.attach("Test Pad");
    ASSERT_EQ(g_pad_count, 3);
    // Player 2 holds the first "Test Pad".
    auto m = genesis_model();
    // Seat 1 is player 2 and source 2 is a gamepad. The GUID comes from list place 1, the first
    // "Test Pad"; as its twin shares it, the instance has to tell the two apart.
    launcher_model_set_source(m.get(), 1, 2, first, "Test Pad", g_pads[1].guid);
    HeadlessUi ui;
    ui.frames(m.get(), 3);  // the cards take their measured heights
    ASSERT_TRUE(open_combo(ui, m.get(), "##src"));
    const ProbeItem *held = ui_probe_find("Test Pad", "selectable");
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->enabled);
    ASSERT_TRUE(ui.click(m.get(), "Test Pad (2)", "selectable"));
    EXPECT_EQ(m->settings.player_source[0], 2);
    EXPECT_STREQ(m->player_pad_name[0], "Test Pad (2)");
    // The setting holds the value attach returned plus one.
    EXPECT_EQ(m->settings.player_pad_instance[0], second + 1);

    // On snes the held pad stays selectable and moves.
    BindFiles files;
    TarvexLauncherCConfig cfg{};
    cfg.console_name = "SUPER NINTENDO";
    cfg.max_players = 2;
    auto s = genesis_model(&cfg);
    launcher_model_set_source(s.get(), 1, 2, first, "Test Pad", g_pads[1].guid);
    HeadlessUi snes(1280, 800, "snes");
    snes.frames(s.get(), 3);
    ASSERT_TRUE(open_combo(snes, s.get(), "##src"));
    held = ui_probe_find("Test Pad", "selectable");
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(held->enabled);
    ASSERT_TRUE(snes.click(s.get(), "Test Pad", "selectable"));
    EXPECT_EQ(s->settings.player_pad_instance[0], first + 1);
    // Taking the pad for player 1 leaves player 2 with no source, so one pad never serves both
    // seats here.
    EXPECT_EQ(s->settings.player_source[1], 0);
}

TEST(ConfigPage, PadTypeGivesTheRowCount) {
    BindFiles files;
    for (int type : {0, 1}) {
        // A new UI and model for each pad type, so nothing from the first pass can carry over into
        // the second.
        HeadlessUi ui;
        auto m = genesis_model();
        m->page = 2;
        m->config_player = 0;
        m->settings.player_source[0] = 1;
        m->settings.player_pad_type[0] = type;
        ui.frames(m.get(), 2);
        EXPECT_NE(ui_probe_find("CONTROLLER - PLAYER 1", "text"), nullptr);
        EXPECT_NE(ui_probe_find("INPUT BINDINGS - PLAYER 1", "text"), nullptr);
        EXPECT_NE(ui_probe_find("cfg_src", "container"), nullptr);
        EXPECT_NE(ui_probe_find("cfg_binds", "container"), nullptr);
        EXPECT_EQ(count_kind_prefix("button", "###bind"), type ? 12 : 8);
        // The two truth values must differ: for type 0 the right side is true, so "Mode" must be
        // missing, and for type 1 it must be drawn.
        EXPECT_NE(ui_probe_find("Mode", "text") != nullptr, type == 0);
    }
}

TEST(ConfigPage, NoBindingsEndsThePageAfterTheSources) {
    BindFiles files;
    HeadlessUi ui;
    auto m = genesis_model();
    m->page = 2;
    m->settings.player_source[0] = 1;
    // The zapper is switched on so that the missing cfg_zapper card below is owed to no_bindings
    // and not to a game without one.
    m->has_zapper = true;
    m->no_bindings = true;
    ui.frames(m.get(), 2);
    EXPECT_NE(ui_probe_find("cfg_src", "container"), nullptr);
    EXPECT_EQ(ui_probe_find("cfg_binds", "container"), nullptr);
    EXPECT_EQ(ui_probe_find("cfg_zapper", "container"), nullptr);
    EXPECT_EQ(count_kind_prefix("button", "###bind"), 0);
}

TEST(BindingTable, PadCodeTexts) {
    // Codes of 0 or less are unbound. A button is stored as its SDL index plus 1, so 10 is button
    // 9. 100 and 101 are the two directions of axis 0. From 1000 on the rest is a bit mask of
    // buttons: 16 is bit 4 (back) and 64 is bit 6 (start), while 1000 alone has an empty mask. 41
    // is button 40, which SDL does not name.
    struct Case {
        int code;
        const char *text;
    };
    // SDL's names: axis 0 "leftx", button 0 "a", 4 "back", 6 "start", 9 "leftshoulder".
    const Case cases[] = {{0, "(unbound)"},   {-1, "(unbound)"},          {1, "a"},           {10, "l1"},
                          {101, "leftx+"},    {100, "leftx-"},            {1000, "(unbound)"},
                          {1000 + 16, "select"}, {1000 + 16 + 64, "select + start"}, {41, "button"}};
    for (const Case &c : cases) {
        char out[96];
        settings_pad_label(c.code, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.code;
    }
    // Four bytes leave room for three characters and the terminator, so a long label is cut and
    // still ends properly.
    char cut[4];
    settings_pad_label(1000 + 16 + 64, cut, sizeof cut);
    EXPECT_STREQ(cut, "sel");
    // Key codes are SDL scancodes, with mouse buttons stored as 0x200 plus the SDL button number.
    // 0x200 is 512, the size of SDL's scancode range, so the two cannot collide.
    EXPECT_STREQ(settings_key_label(0x201), "Mouse1");
    EXPECT_STREQ(settings_key_label(SDL_SCANCODE_W), "W");
    EXPECT_STREQ(settings_key_label(0), "(unbound)");
}

TEST(BindingTable, AutoMapWalkWithEscapeAndCancel) {
    BindFiles files;
    HeadlessUi ui;
    auto m = genesis_model();
    m->page = 2;
    m->settings.player_source[0] = 1;
    ui.frames(m.get(), 2);
    ASSERT_TRUE(ui.click(m.get(), "Auto Map All", "button"));
    // The walk opens the capture of its next row while a frame is drawn, hence the frame after
    // each step in this test.
    ui.frame(m.get());
    EXPECT_TRUE(m->capture_active);
    EXPECT_EQ(m->capture_button, 0);
    // The prompt as it fits the button.
    const ProbeItem *prompt = nullptr;
    for (const ProbeItem &it : ui_probe_items())
        if (it.kind == "button" && it.label.find("press") != std::string::npos && it.label.find("###bind") != std::string::npos)
            prompt = &it;
    ASSERT_NE(prompt, nullptr);
    // Dear ImGui shows only the part before "###"; the rest is the item's identity and takes no
    // width.
    const std::string shown = prompt->label.substr(0, prompt->label.find("###"));
    // The visible text plus the frame padding on both sides must fit the button, or the prompt
    // would be clipped.
    EXPECT_LE(ImGui::CalcTextSize(shown.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x, prompt->width()) << shown;
    EXPECT_NE(ui_probe_find("Auto Map 1/8 - press Up", "text"), nullptr);

    SDL_Event w = key_event(SDLK_w, SDL_SCANCODE_W);
    EXPECT_TRUE(try_capture(m.get(), &w));
    ui.frame(m.get());
    EXPECT_EQ(m->capture_button, 1);
    // 26 is the scancode of W. The value replaces the 4 that BindFiles wrote for this key.
    EXPECT_NE(read_text(files.settings).find("key.Up = 26\n"), std::string::npos);
    // Escape skips the Down row only.
    SDL_Event esc = key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(try_capture(m.get(), &esc));
    ui.frame(m.get());
    EXPECT_TRUE(m->capture_active);
    EXPECT_EQ(m->capture_button, 2);
    // Mouse motion and a refused mouse button reach Dear ImGui; Cancel ends
    // the walk and its capture.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    // A false return means the event was not consumed. If the capture swallowed these, the Cancel
    // button could not be reached with the mouse during a walk.
    EXPECT_FALSE(try_capture(m.get(), &motion));
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    EXPECT_FALSE(try_capture(m.get(), &click));
    ASSERT_TRUE(ui.click(m.get(), "Cancel Auto Map", "button"));
    EXPECT_FALSE(m->capture_active);
    // The walk's position lives outside the model, and -1 means no walk is running. Ending the
    // capture alone would let the next frame open another one.
    EXPECT_EQ(s_automap_i, -1);
    ui.frame(m.get());
    EXPECT_NE(ui_probe_find("Auto Map All", "button"), nullptr);
}

TEST(BindingTable, AutoMapWaitsForThePadToRest) {
    BindFiles files;
    VirtualPads pads;
    pads.attach("Spare Pad");
    const int pad = pads.attach("Walk Pad");
    HeadlessUi ui;
    auto m = genesis_model();
    m->page = 2;
    launcher_model_set_source(m.get(), 0, 2, pad, "Walk Pad", g_pads[1].guid);
    // The stick is pushed before the walk starts. Without the wait, this deflection could be taken
    // as the answer for the first row.
    VirtualPads::set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000);
    ui.frames(m.get(), 2);
    ASSERT_TRUE(ui.click(m.get(), "Auto Map All", "button"));
    ui.frame(m.get());
    EXPECT_FALSE(m->capture_active);
    const ProbeItem *wait = ui_probe_find("Auto Map - release the controller to continue", "text");
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->color, packed(ui.theme.warn));
    VirtualPads::set_axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    ui.frame(m.get());
    EXPECT_TRUE(m->capture_active);
    EXPECT_TRUE(m->capture_pad);
    EXPECT_NE(ui_probe_find("Auto Map 1/8 - press Up on the controller", "text"), nullptr);
    // The walk is still running here and its state is static, so it is ended by hand; otherwise a
    // later test's frames would continue it.
    s_automap_i = s_automap_player = -1;
}

TEST(Capture, KeysAndHotKeysInTheFiles) {
    BindFiles files;
    auto m = genesis_model();
    SDL_Event w = key_event(SDLK_w, SDL_SCANCODE_W);
    EXPECT_FALSE(try_capture(m.get(), &w));  // nothing open

    // Escape: nothing written.
    const std::string before = read_text(files.settings);
    open_key_capture(m.get(), 0);
    SDL_Event esc = key_event(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_TRUE(try_capture(m.get(), &esc));
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(read_text(files.settings), before);

    // Backspace clears once; its repeat finds no capture.
    open_key_capture(m.get(), 0);
    SDL_Event back = key_event(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    EXPECT_TRUE(try_capture(m.get(), &back));
    EXPECT_FALSE(m->capture_active);
    EXPECT_NE(read_text(files.settings).find("key.Up = 0\n"), std::string::npos);
    SDL_Event back_repeat = key_event(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, true);
    // The first press closed the capture, so the repeat of the held key is passed on instead of
    // clearing anything further.
    EXPECT_FALSE(try_capture(m.get(), &back_repeat));

    // Hot keys: a lone modifier keeps the capture; Ctrl names before Shift.
    m->hotkey_capture_active = true;
    m->hotkey_capture_index = 1;
    SDL_Event shift = key_event(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT);
    EXPECT_TRUE(try_capture(m.get(), &shift));
    EXPECT_TRUE(m->hotkey_capture_active);
    // BindFiles never creates config.ini, so its absence proves that the modifier alone wrote
    // nothing.
    EXPECT_FALSE(fs::exists(files.config));
    SDL_Event chord = key_event(SDLK_r, SDL_SCANCODE_R, KMOD_LSHIFT | KMOD_LCTRL);
    EXPECT_TRUE(try_capture(m.get(), &chord));
    EXPECT_FALSE(m->hotkey_capture_active);
    EXPECT_STREQ(m->hotkey_labels[1], "Ctrl+Shift+R");
    EXPECT_NE(read_text(files.config).find("Reset = Ctrl+Shift+R\n"), std::string::npos);
    // A key without a symbol unbinds the hot key.
    m->hotkey_capture_active = true;
    // The capture index is still 1, so this acts on the chord just stored. An unbound hot key
    // reads "(unbound)" on screen and "None" in the file.
    SDL_Event nameless = key_event(0, SDL_SCANCODE_UNKNOWN);
    EXPECT_TRUE(try_capture(m.get(), &nameless));
    EXPECT_STREQ(m->hotkey_labels[1], "(unbound)");
    EXPECT_NE(read_text(files.config).find("Reset = None\n"), std::string::npos);
}

TEST(Capture, GenesisPadButtonsAndAxes) {
    BindFiles files;
    VirtualPads pads;
    pads.attach("Spare Pad");
    const int pad = pads.attach("Bind Pad");
    auto m = genesis_model();
    launcher_model_set_source(m.get(), 0, 2, pad, "Bind Pad", g_pads[1].guid);
    // stored tells whether the event ends the capture, and line is the text then expected in the
    // file. A stored case without a line checks only that the capture closes.
    struct Case {
        SDL_Event event;
        bool stored;
        const char *line;
    };
    // An axis counts from 20000 in either direction: 19999 is refused, 20000 gives "+" and -20000
    // gives "-". Every case binds the same row, so each stored one replaces the entry before it.
    const Case cases[] = {
        {pad_button(pad, SDL_CONTROLLER_BUTTON_A), true, "pad.Up = button:0\n"},
        {pad_axis(pad, 2, 19999), false, nullptr},
        {pad_axis(pad, 2, 20000), true, "pad.Up = axis:2:+\n"},
        {pad_axis(pad, 1, -20000), true, "pad.Up = axis:1:-\n"},
        {pad_button(pad + 7, SDL_CONTROLLER_BUTTON_B), false, nullptr},  // another pad
        {pad_axis(pad, 7, 30000), true, nullptr},                         // an axis SDL does not name
        {pad_button(pad, 40), true, nullptr},
    };
    for (const Case &c : cases) {
        m->capture_active = m->capture_pad = true;
        m->capture_button = 0;
        m->capture_slot = 0;
        const std::string before = read_text(files.settings);
        // Refused events are consumed as well, so the return value is true in every case and only
        // the capture flag tells them apart.
        EXPECT_TRUE(try_capture(m.get(), &c.event));
        EXPECT_EQ(!m->capture_active, c.stored);
        if (c.line) {
            EXPECT_NE(read_text(files.settings).find(c.line), std::string::npos) << c.line;
        } else if (!c.stored) {
            EXPECT_EQ(read_text(files.settings), before);
        }
        // A refused event leaves the capture open, so it is closed before the next case.
        m->capture_active = false;
    }
}

TEST(Capture, ConsoleRulesAssistChordsAndMapAll) {
    BindFiles files;
    VirtualPads pads;
    pads.attach("Spare Pad");
    const int pad = pads.attach("Assist Pad");
    // No assigned pad on n64, psx and gba: the event is consumed, nothing bound.
    for (const char *console : {"NINTENDO 64", "PLAYSTATION", "GAME BOY ADVANCE"}) {
        TarvexLauncherCConfig cfg{};
        cfg.console_name = console;
        auto m = genesis_model(&cfg);
        m->capture_active = m->capture_pad = true;
        // The pad is attached but belongs to no player of this model, which is what makes these
        // consoles refuse it.
        SDL_Event e = pad_button(pad, SDL_CONTROLLER_BUTTON_A);
        EXPECT_TRUE(try_capture(m.get(), &e)) << console;
        EXPECT_TRUE(m->capture_active) << console;
    }
    // psx D-pad rows take only their own direction; other rows refuse the stick.
    {
        TarvexLauncherCConfig cfg{};
        cfg.console_name = "PLAYSTATION";
        auto m = genesis_model(&cfg);
        launcher_model_set_source(m.get(), 0, 2, pad, "Assist Pad", g_pads[1].guid);
        m->capture_active = m->capture_pad = true;
        // Row 0 does not belong to Left, so the press is consumed and the capture goes on waiting.
        // Row 8 below is no D-pad row and refuses the right stick in the same way.
        m->capture_button = 0;
        SDL_Event left = pad_button(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        EXPECT_TRUE(try_capture(m.get(), &left));
        EXPECT_TRUE(m->capture_active);
        m->capture_button = 8;
        SDL_Event stick = pad_axis(pad, SDL_CONTROLLER_AXIS_RIGHTX, 30000);
        EXPECT_TRUE(try_capture(m.get(), &stick));
        EXPECT_TRUE(m->capture_active);
    }
    // Assist shortcuts: chords, and "select" alone only on its own shortcut.
    auto m = genesis_model();
    m->assist_key_count = 2;
    m->assist_select_index = 0;
    // Reopens the capture before each press, because a stored shortcut closes it.
    auto assist = [&](int index) {
        m->capture_active = m->capture_pad = m->capture_assist = true;
        m->capture_button = index;
    };
    assist(1);
    SDL_Event select = pad_button(pad, SDL_CONTROLLER_BUTTON_BACK);
    EXPECT_TRUE(try_capture(m.get(), &select));
    // Select alone is refused on shortcut 1, but on shortcut 0, named by assist_select_index, it
    // is stored as a mask: 1000 plus 16, the bit of button 4.
    EXPECT_TRUE(m->capture_active);
    assist(0);
    EXPECT_TRUE(try_capture(m.get(), &select));
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(m->settings.assist_pads[0], 1000 + 16);
    // The chord is read from the buttons held on the pad, not only from the event. With A (bit 0,
    // value 1) held, pressing B (bit 1, value 2) stores 1000 + 3.
    VirtualPads::set_button(pad, SDL_CONTROLLER_BUTTON_A, true);
    assist(1);
    SDL_Event b = pad_button(pad, SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(try_capture(m.get(), &b));
    EXPECT_EQ(m->settings.assist_pads[1], 1000 + 3);
    VirtualPads::set_button(pad, SDL_CONTROLLER_BUTTON_A, false);
    assist(1);
    SDL_Event b_alone = pad_button(pad, SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(try_capture(m.get(), &b_alone));
    // With A released, B is a single button and gets the plain code, index 1 plus 1, instead of a
    // mask.
    EXPECT_EQ(m->settings.assist_pads[1], 2);

    // Map All: each stored key opens the next step; a repeat is ignored.
    TarvexLauncherCConfig cfg{};
    cfg.console_name = "PLAYSTATION";
    auto psx = genesis_model(&cfg);
    launcher_model_begin_map_all(psx.get());
    ASSERT_TRUE(psx->capture_active);
    SDL_Event k = key_event(SDLK_k, SDL_SCANCODE_K);
    EXPECT_TRUE(try_capture(psx.get(), &k));
    // Unlike the Auto Map walk, this one moves on inside try_capture, so no frame is drawn in
    // between.
    EXPECT_EQ(psx->map_all_step, 1);
    SDL_Event repeat = key_event(SDLK_k, SDL_SCANCODE_K, KMOD_NONE, true);
    EXPECT_TRUE(try_capture(psx.get(), &repeat));
    // If the repeat counted, holding one key a little too long would bind it to the following rows
    // too.
    EXPECT_EQ(psx->map_all_step, 1);
}

TEST(Capture, ModelHeldBindingsAndUnwritableFiles) {
    // Mode H: a mouse button goes into the model's table.
    {
        auto m = genesis_model();
        // With this flag the binding is kept in the model's settings, so this part runs before any
        // bindings files exist.
        m->binds_in_config = true;
        m->mouse_key_binds = true;
        open_key_capture(m.get(), 2);
        SDL_Event click{};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.button = SDL_BUTTON_RIGHT;
        EXPECT_TRUE(try_capture(m.get(), &click));
        // Indexed by player, then row. The right button is SDL button 3, which gives 0x203.
        EXPECT_EQ(m->settings.bind_keys[0][2], 0x203);
        EXPECT_FALSE(m->capture_active);
    }
    // A settings.ini that cannot be written keeps the old binding and label.
    BindFiles files;
    fs::remove(files.settings);
    // A folder in the file's place makes writing fail for every user, while removing the write
    // permission would not stop a test run as root.
    ASSERT_EQ(mkdir(files.settings.c_str(), 0755), 0);
    auto m = genesis_model();
    reload_player_display(m.get(), 1);
    const std::string old_label = m->key_labels[0][0];
    open_key_capture(m.get(), 0);
    SDL_Event w = key_event(SDLK_w, SDL_SCANCODE_W);
    // The key is consumed even though the write fails, so the failure shows only in the unchanged
    // label.
    EXPECT_TRUE(try_capture(m.get(), &w));
    EXPECT_EQ(std::string(m->key_labels[0][0]), old_label);
    // Guards the check above: had the label been "W" from the start, an unchanged label would
    // prove nothing.
    EXPECT_NE(old_label, "W");
    EXPECT_TRUE(fs::is_directory(files.settings));
}

namespace {

// The last drawn item of that label (a dialog's button after the row's).
const ProbeItem *find_last(const std::string &label, const char *kind) {
    // Each match overwrites the one before, so the item drawn last wins. Searching back from
    // position 0 is a prefix test: "Save" also finds "Save##id", but not "Save as...".
    const ProbeItem *found = nullptr;
    for (const ProbeItem &it : ui_probe_items())
        if (it.kind == kind && (it.label == label || it.label.rfind(label + "##", 0) == 0)) found = &it;
    return found;
}

bool click_last(HeadlessUi &ui, LauncherModel *m, const std::string &label) {
    const ProbeItem *item = find_last(label, "button");
    if (!item) return false;
    // The position is taken before the first frame, since drawing renews the probe's items. The
    // pointer then hovers, presses and releases in separate frames, because a Dear ImGui button
    // fires on release; the last frame draws the result.
    ui.mouse = item->centre();
    ui.frame(m);
    ui.mouse_down = true;
    ui.frame(m);
    ui.mouse_down = false;
    ui.frame(m);
    ui.frame(m);
    return true;
}

void retype(HeadlessUi &ui, LauncherModel *m, const char *text) {
    // The field may be filled already, so it is emptied first. Forty backspaces are enough for the
    // short names used here; a longer text would leave a rest in front of the new one.
    for (int i = 0; i < 40; ++i) ui.press(m, SDL_SCANCODE_BACKSPACE);
    ui.type(m, text);
    ui.frame(m);
}

}  // namespace

TEST(KeyboardProfiles, SaveReplaceRenameDeleteAndNotes) {
    BindFiles files;
    const std::string dir = files.dir + "/profiles";
    // Sends the profiles into the scratch folder, so the test leaves the user's own profiles alone
    // and the folder's removal cleans them up.
    setenv("TARVEX_UI_KEYBOARD_PROFILES_DIR", dir.c_str(), 1);
    HeadlessUi ui;
    auto m = genesis_model();
    m->page = 2;
    m->settings.player_source[0] = 1;
    ui.frames(m.get(), 3);
    ASSERT_NE(ui_probe_find("Default", "preview"), nullptr);
    EXPECT_NE(ui_probe_find("Keys in use: not saved as a profile", "text"), nullptr);

    ASSERT_TRUE(ui.click(m.get(), "Save as...", "button"));
    ui.frames(m.get(), 2);
    // The blanks around the name must be dropped: the file is "My Keys.ini", in a subfolder for
    // the console.
    ui.type(m.get(), "  My Keys ");
    ui.frame(m.get());
    ASSERT_TRUE(click_last(ui, m.get(), "Save"));
    EXPECT_TRUE(fs::exists(dir + "/genesis/My Keys.ini")) << dir;
    EXPECT_NE(ui_probe_find("Keys in use: My Keys", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Profile saved: My Keys", "text"), nullptr);

    // The same name in other letter case replaces the listed profile.
    ASSERT_TRUE(ui.click(m.get(), "Save as...", "button"));
    ui.frames(m.get(), 2);
    retype(ui, m.get(), "my keys");
    EXPECT_NE(find_last("Replace", "button"), nullptr);
    const ProbeItem *exists = ui_probe_find("A profile of that name exists. Saving replaces its keys.", "text");
    ASSERT_NE(exists, nullptr);
    EXPECT_EQ(exists->color, packed(ui.theme.text_muted));
    ASSERT_TRUE(click_last(ui, m.get(), "Replace"));
    // The list keeps the spelling it had, "My Keys", although "my keys" was typed.
    EXPECT_NE(ui_probe_find("My Keys", "preview"), nullptr);

    // Rename in capitals, then delete: back to Default.
    ASSERT_TRUE(ui.click(m.get(), "Rename", "button"));
    ui.frames(m.get(), 2);
    retype(ui, m.get(), "MY KEYS");
    ASSERT_TRUE(click_last(ui, m.get(), "Rename"));
    // Both spellings are checked, so the rename must have moved the file and not copied it. This
    // needs a file system that tells letter case apart.
    EXPECT_TRUE(fs::exists(dir + "/genesis/MY KEYS.ini"));
    EXPECT_FALSE(fs::exists(dir + "/genesis/My Keys.ini"));
    EXPECT_NE(ui_probe_find("MY KEYS", "preview"), nullptr);
    ASSERT_TRUE(ui.click(m.get(), "Delete", "button"));
    ui.frames(m.get(), 2);
    ASSERT_TRUE(click_last(ui, m.get(), "Delete"));
    EXPECT_FALSE(fs::exists(dir + "/genesis/MY KEYS.ini"));
    EXPECT_NE(ui_probe_find("Default", "preview"), nullptr);
    EXPECT_NE(ui_probe_find("Profile deleted: MY KEYS", "text"), nullptr);

    // The note goes 3 s after it was set (frames of 1/60 s).
    ui.frames(m.get(), 170);
    EXPECT_NE(ui_probe_find("Profile deleted: MY KEYS", "text"), nullptr);
    ui.frames(m.get(), 15);
    EXPECT_EQ(ui_probe_find("Profile deleted: MY KEYS", "text"), nullptr);
    // The variable belongs to the whole process, so it is removed before other tests run.
    unsetenv("TARVEX_UI_KEYBOARD_PROFILES_DIR");
}
