// Hot keys, the press-and-hold load and pad hot-plug, in this process: SDL
// events go through the frame loop's own event pass with the clock, the
// window's focus, the keyboard array and the slot files replaced, and pads
// are SDL's virtual joysticks with a controller mapping.
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_runtime.h"
#include "load_hold.h"
#include "pad_input.h"
#include "pad_input_links.h"
#include "rewind_history.h"
#include "runner_paths.h"
#include "runtime_ui.h"
#include "settings.h"

namespace {

uint64_t s_now;
int s_focus = 1;
std::vector<std::string> s_saved, s_loaded;
uint8_t s_keys[SDL_NUM_SCANCODES];

uint64_t fake_ticks(void) { return s_now; }
int fake_focus(void) { return s_focus; }
int fake_save(const char *path, SaveRefusal *) {
    s_saved.push_back(path);
    return 1;
}
int fake_load(const char *path, LoadRefusal *) {
    s_loaded.push_back(path);
    return 1;
}
const uint8_t *fake_keyboard(int *count) {
    *count = SDL_NUM_SCANCODES;
    return s_keys;
}

class HoldKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        char dir[] = "/tmp/hold_keys_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        // The slot thumbnails a save writes go here.
        runner_paths_set((std::string(dir) + "/").c_str(), nullptr);
        rewind_history_init(0, 4, 1);
    }
    static void TearDownTestSuite() {
        close_all_pads();
        SDL_Quit();
    }
    void SetUp() override {
        g_hold_ops = {fake_ticks, fake_focus, fake_save, fake_load};
        g_input_keyboard_state = fake_keyboard;
        memset(s_keys, 0, sizeof s_keys);
        s_now = 10000;
        s_focus = 1;
        s_saved.clear();
        s_loaded.clear();
        load_hold_cancel();
        s_load_hold_focused = 1;
        s_gameplay_blocked = 0;
        s_pending_load = 0;
        s_pending_save = 0;
        s_screen_request = 0;
        input_map_set_defaults();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    static void key(SDL_Keycode sym, bool down, Uint16 mod = 0, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void window_event(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }
    // One pass of the frame loop up to the machine step, at time `ms`.
    static void pass(uint64_t ms) {
        s_now = ms;
        host_handle_events();
        s_gameplay_blocked = tarvex_runtime_ui_is_open(s_runtime_ui.menu) ? 1 : 0;
        host_tick_load_hold();
    }
};

TEST_F(HoldKeys, FunctionKeysSaveLoadAndOpenScreens) {
    // Shift+F7 saves slot 7 at once.
    key(SDLK_F7, true, KMOD_LSHIFT);
    pass(10000);
    EXPECT_EQ(s_saved, std::vector<std::string>{"native_save_7.bin"});
    EXPECT_EQ(s_load_hold.source, 0u);
    EXPECT_EQ(s_screen_request, 0);
    // F7 alone asks for the save-states screen, F8 for the rewind screen.
    key(SDLK_F7, true);
    pass(10010);
    EXPECT_EQ(host_take_screen_request(), 2);
    key(SDLK_F8, true);
    pass(10020);
    EXPECT_EQ(host_take_screen_request(), 1);
    EXPECT_EQ(s_load_hold.source, 0u);
    // Ctrl+F7 starts a hold on slot 7.
    key(SDLK_F7, true, KMOD_LCTRL);
    pass(10030);
    EXPECT_EQ(s_load_hold.source, 2u);
    EXPECT_EQ(s_load_hold.slot, 7u);
    EXPECT_EQ(s_load_key, SDLK_F7);
    EXPECT_EQ(host_take_screen_request(), 0);
}

// Each case presses F3 at 10,000 ms, then does its step at `at` ms, then
// passes frames until 14,000 ms.
TEST_F(HoldKeys, TheHoldLoadsOnceAfterOneAndAHalfSeconds) {
    enum Step { kRelease, kNothing, kShift, kFocusEvent, kFocusQuery, kSecondKey, kClockBack, kMenu };
    const struct {
        const char *name;
        Step step;
        uint64_t at;
        int loads;  // of slot 3
    } cases[] = {
        {"released at 1,400 ms", kRelease, 11400, 0},
        {"held 1,500 ms and on", kNothing, 0, 1},
        {"released after loading", kRelease, 11600, 1},
        {"Shift during the hold", kShift, 11000, 0},
        {"focus lost (event)", kFocusEvent, 11000, 0},
        {"focus lost (window flag)", kFocusQuery, 11000, 0},
        {"a second function key", kSecondKey, 10500, 1},
        {"the clock goes back", kClockBack, 10500, 0},
        {"the menu opens", kMenu, 11000, 0},
    };
    runtime_menu_create();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        tarvex_runtime_ui_close(s_runtime_ui.menu);
        key(SDLK_F3, true);
        pass(10000);
        ASSERT_EQ(s_load_hold.source, 2u);
        for (uint64_t t = 10016; t <= 14000; t += 16) {
            if (t >= c.at && t < c.at + 16) {
                switch (c.step) {
                case kRelease: key(SDLK_F3, false); break;
                case kShift: s_keys[SDL_SCANCODE_LSHIFT] = 1; break;
                case kFocusEvent: window_event(SDL_WINDOWEVENT_FOCUS_LOST); break;
                case kFocusQuery: s_focus = 0; break;
                case kSecondKey: key(SDLK_F5, true); break;
                case kClockBack: t = 9000; break;
                case kMenu: key(SDLK_ESCAPE, true); break;
                case kNothing: break;
                }
            }
            pass(t);
            if (t == 9000) break;
        }
        int loads = 0;
        for (const std::string &p : s_loaded) loads += p == "native_save_3.bin";
        EXPECT_EQ(loads, c.loads);
        EXPECT_EQ(s_loaded.size(), (size_t)c.loads);  // nothing else loaded
        if (c.step == kSecondKey) { EXPECT_EQ(s_load_hold.slot, 3u); }
        if (c.loads == 0 || c.step == kRelease) { EXPECT_EQ(s_load_hold.source, 0u); }
    }
    tarvex_runtime_ui_close(s_runtime_ui.menu);
}

TEST_F(HoldKeys, NoHoldStartsWithoutFocusOrWhileTheMenuIsOpen) {
    s_focus = 0;
    key(SDLK_F2, true);
    pass(10000);
    EXPECT_EQ(s_load_hold.source, 0u);
    s_focus = 1;
    key(SDLK_F2, true, 0, true);  // a repeat starts nothing
    pass(10010);
    EXPECT_EQ(s_load_hold.source, 0u);
    runtime_menu_create();
    key(SDLK_ESCAPE, true);
    pass(10020);
    ASSERT_TRUE(tarvex_runtime_ui_is_open(s_runtime_ui.menu));
    EXPECT_EQ(menu_pause_request, 1);
    key(SDLK_F2, true);
    pass(10030);
    EXPECT_EQ(s_load_hold.source, 0u);
    // Escape at the page list closes the menu again.
    key(SDLK_ESCAPE, true);
    pass(10040);
    EXPECT_FALSE(tarvex_runtime_ui_is_open(s_runtime_ui.menu));
}

// --- pads ------------------------------------------------------------------------

// A virtual pad with every controller button, mapped one to one.
struct VirtualPad {
    int device = -1;
    SDL_Joystick *joy = nullptr;

    // The mapping is keyed by the device's GUID, known once it is attached:
    // attach once to learn it, then plug the pad in for real.
    VirtualPad() {
        int probe = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, SDL_CONTROLLER_BUTTON_MAX, 0);
        if (probe < 0) return;
        char guid[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(probe), guid, sizeof guid);
        SDL_JoystickDetachVirtual(probe);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        std::string map = std::string(guid) + ",Test pad,";  // where SDL has no mapping of its own
        static const char *const kNames[] = {"a", "b", "x", "y", "back", "guide", "start", "leftstick",
                                             "rightstick", "leftshoulder", "rightshoulder", "dpup", "dpdown",
                                             "dpleft", "dpright"};
        for (int b = 0; b < 15; ++b) map += std::string(kNames[b]) + ":b" + std::to_string(b) + ",";
        SDL_GameControllerAddMapping(map.c_str());
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0, SDL_CONTROLLER_BUTTON_MAX, 0);
    }
    // The joystick handle of the controller the host opened for it.
    bool attached_to_player1() {
        if (!s_pad[0]) return false;
        joy = SDL_GameControllerGetJoystick(s_pad[0]);
        return joy != nullptr;
    }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joy, b, down ? 1 : 0); }
    void unplug() {
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        device = -1;
    }
    ~VirtualPad() { unplug(); }
};

// Captures standard error around a block.
struct StderrCapture {
    FILE *tmp = tmpfile();
    int saved = dup(2);
    StderrCapture() {
        fflush(stderr);
        dup2(fileno(tmp), 2);
    }
    std::string take() {
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        std::string text;
        rewind(tmp);
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) text.append(buf, n);
        fclose(tmp);
        return text;
    }
};

class HoldPads : public HoldKeys {
protected:
    void SetUp() override {
        HoldKeys::SetUp();
        close_all_pads();
        s_player_limit = 2;
    }
    // Passes frames for `ms` from `from`, 16 ms apart.
    static uint64_t run(uint64_t from, uint64_t ms) {
        for (uint64_t t = from; t < from + ms; t += 16) pass(t);
        return from + ms;
    }
};

TEST_F(HoldPads, APlugEventOpensThePadAndShouldersSaveAndLoad) {
    VirtualPad pad;
    if (pad.device < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    pass(10000);
    ASSERT_TRUE(pad.attached_to_player1()) << "the added controller was not opened";
    // Left shoulder: quick save of slot 1.
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    pass(10016);
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    pass(10032);
    EXPECT_EQ(s_saved, std::vector<std::string>{"native_save_1.bin"});
    // Right shoulder held: a pad hold on slot 1 that loads after 1.5 s.
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    pass(10048);
    EXPECT_EQ(s_load_hold.source, 1u);
    EXPECT_EQ(s_load_hold.slot, 1u);
    run(10064, 1600);
    EXPECT_EQ(s_loaded, std::vector<std::string>{"native_save_1.bin"});
    // Letting go ends it; Back with the shoulder starts nothing.
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false);
    pass(11700);
    EXPECT_EQ(s_load_hold.source, 0u);
    pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    run(11716, 1600);
    EXPECT_EQ(s_load_hold.source, 0u);
    EXPECT_EQ(s_loaded.size(), 1u);
}

TEST_F(HoldPads, ASixButtonPadsShouldersNeitherSaveNorLoad) {
    VirtualPad pad;
    if (pad.device < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    g_input_map[0].pad_type = 1;
    pass(10000);
    ASSERT_TRUE(pad.attached_to_player1());
    pad.button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    run(10016, 1600);
    EXPECT_TRUE(s_saved.empty());
    EXPECT_TRUE(s_loaded.empty());
    EXPECT_EQ(s_load_hold.source, 0u);
}

TEST_F(HoldPads, UnpluggingDuringAPadHoldCancelsItAndSaysSo) {
    VirtualPad pad;
    if (pad.device < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    pass(10000);
    ASSERT_TRUE(pad.attached_to_player1());
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    pass(10016);
    ASSERT_EQ(s_load_hold.source, 1u);
    const std::string name = SDL_GameControllerName(s_pad[0]);
    StderrCapture err;
    pad.unplug();
    run(10032, 1600);
    const std::string text = err.take();
    EXPECT_NE(text.find("[gamepad] P1 removed: " + name + "\n"), std::string::npos) << text;
    EXPECT_EQ(s_pad[0], nullptr);
    EXPECT_EQ(s_load_hold.source, 0u);
    EXPECT_TRUE(s_loaded.empty());
    // Plugged in again, it is player 1's pad once more.
    VirtualPad again;
    pass(12000);
    EXPECT_TRUE(again.attached_to_player1());
}

TEST_F(HoldPads, AChordHeldForManyFramesOpensItsScreenOnce) {
    VirtualPad pad;
    if (pad.device < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
    pass(10000);
    ASSERT_TRUE(pad.attached_to_player1());
    host_take_screen_request();
    pad.button(SDL_CONTROLLER_BUTTON_BACK, true);
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
    int rewinds = 0;
    for (int f = 0; f < 120; ++f) {
        pass(10016 + 16 * (uint64_t)f);
        rewinds += host_take_screen_request() == 1;
    }
    EXPECT_EQ(rewinds, 1);
    // Let go and press again: once more.
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, false);
    pass(13000);
    host_take_screen_request();
    pad.button(SDL_CONTROLLER_BUTTON_RIGHTSTICK, true);
    pass(13016);
    EXPECT_EQ(host_take_screen_request(), 1);
}

}  // namespace
