// The local save-states screen in a real window (Xvfb under the test run):
// over a game frame it shows the slot grid with a slot's thumbnail, or the
// rewind band under the game picture; Escape closes it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rewind_history.h"
#include "save_states_screen.h"
#include "slot_files.h"
#include "states_screen.h"
// Desktop libraries SDL loads stay resident so the leak check can name them.
#include "../../host/run/resident_libraries.h"
#include "runner_paths.h"
#include "temp_dir.h"
#include "two_scenes.h"

namespace {

Uint32 press_escape(Uint32, void *) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
    return 0;
}

class ScreenWindow : public testing::Test {
protected:
    void SetUp() override {
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        unsetenv("SDL_VIDEODRIVER");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("save states", 0, 0, 640, 448, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(renderer_, nullptr) << SDL_GetError();
        SDL_RenderSetLogicalSize(renderer_, 320, 224);
        game_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 512, 480);
        ASSERT_NE(game_, nullptr);

        runner_paths_set((dir_.path() + "/").c_str(), "/nonexistent/");
        two_scenes_boot();
        rewind_history_init(1, 8, 1);
        snprintf(g_slot_dir, sizeof g_slot_dir, "%s/", dir_.path().c_str());
        SceneRun run;
        for (int i = 0; i < 3; ++i) {
            two_scenes_step(&run);
            rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
        }
        SDL_UpdateTexture(game_, nullptr, s_framebuf, s_frame_stride * 4);
    }
    void TearDown() override {
        rewind_history_shutdown();
        if (game_) SDL_DestroyTexture(game_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    // Runs the screen until a timed Escape, then reads what the window shows.
    void show() {
        SDL_AddTimer(250, press_escape, nullptr);
        int running = 1;
        save_states_screen_run(renderer_, game_, &running, 1);
        EXPECT_EQ(running, 1);
        EXPECT_EQ(g_states_screen.mode, StatesMode::closed) << "Escape closed the screen";
        shown_.assign(640 * 448, 0);
        SDL_RenderSetLogicalSize(renderer_, 0, 0);
        ASSERT_EQ(SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shown_.data(), 640 * 4), 0);
    }
    // Other programs on the same X server may switch the screen mode, which
    // makes the window drop its picture: show again when a known pixel is off.
    void show_until(int x, int y, uint32_t expected, void (*open)()) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            open();
            show();
            if (at(x, y) == expected) return;
        }
    }
    uint32_t at(int x, int y) const { return shown_[y * 640 + x] | 0xFF000000u; }
    uint32_t game(int x, int y) const { return s_framebuf[(y / 2) * s_frame_stride + x / 2] | 0xFF000000u; }

    TempDir dir_;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *game_ = nullptr;
    std::vector<uint32_t> shown_;
};

TEST_F(ScreenWindow, TheSlotGridWithAThumbnail) {
    std::vector<uint32_t> thumb(kThumbPixels, 0xFF20A040u);
    ASSERT_EQ(runner_save_state_file("native_save_1.bin"), 1);
    save_slot_thumb(1, thumb.data());
    show_until(300, 4, 0xFFB66937u, [] { states_screen_open_slots(); });
    for (int y = 80; y < 150; y += 7)
        for (int x = 30; x < 140; x += 9) ASSERT_EQ(at(x, y), 0xFF20A040u) << x << "," << y;
    for (int y = 60; y < 440; y += 20)
        for (int x = 2; x < 18; x += 5) ASSERT_EQ(at(x, y), 0xFF101A31u) << x << "," << y;  // opaque margin
    EXPECT_EQ(at(300, 4), 0xFFB66937u);
}

TEST_F(ScreenWindow, TheRewindBandUnderTheGamePicture) {
    show_until(5, 277, 0xFFF6C66Bu, [] { ASSERT_EQ(states_screen_open_rewind(), 1); });
    int differing = 0;
    for (int y = 20; y < 260; y += 11)
        for (int x = 10; x < 630; x += 13) differing += at(x, y) != game(x, y);
    EXPECT_EQ(differing, 0) << "the game picture shows above the band";
    // The band: 0xEC101A31 over the game picture.
    for (int y = 345; y < 425; y += 10)
        for (int x = 480; x < 630; x += 15) {
            const uint32_t g = game(x, y), s = at(x, y);
            for (int shift : {0, 8, 16}) {
                const int band = (0x101A31 >> shift) & 0xFF, under = (g >> shift) & 0xFF;
                const int want = (band * 0xEC + under * (255 - 0xEC)) / 255;
                EXPECT_NEAR(static_cast<int>((s >> shift) & 0xFF), want, 2) << x << "," << y;
            }
        }
    for (int x = 10; x < 630; x += 31) EXPECT_EQ(at(x, 277), 0xFFF6C66Bu);
}

}  // namespace
