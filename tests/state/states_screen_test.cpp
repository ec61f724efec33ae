// The rewind history and the local save-states screen: the live thumbnail,
// capture cadence and settings, restores, the panels a user sees and the
// screen's key handling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "load_hold.h"
#include "rewind_history.h"
#include "runner_paths.h"
#include "save_states_screen.h"
#include "slot_files.h"
#include "snapshot.h"
#include "states_screen.h"
#include "tbe_snap_ring.h"
#include "temp_dir.h"
#include "two_scenes.h"

namespace {

constexpr uint32_t kGold = 0xFFF6C66B;
constexpr uint32_t kWhite = 0xFFF2F1EA;
constexpr uint32_t kBack = 0xFF101A31;

uint32_t panel(int x, int y) { return g_states_panel[y * kPanelW + x]; }

struct EnvGuard {
    ~EnvGuard() {
        unsetenv("ZERUVUZODUVIR_REWIND");
        unsetenv("ZERUVUZODUVIR_REWIND_DEPTH");
        unsetenv("ZERUVUZODUVIR_REWIND_INTERVAL");
        rewind_history_shutdown();
    }
};

TEST(RewindHistory, SettingsAreClampedAndTheSwitchOnlyTurnsRewindOff) {
    EnvGuard guard;
    struct Case {
        const char *depth, *interval;
        int want_depth, want_interval;
    } cases[] = {{"2", "0", 4, 1}, {"1000", "90", 240, 60}, {"", "", 60, 6}, {"7", "-3", 7, 1}};
    for (const Case &c : cases) {
        setenv("ZERUVUZODUVIR_REWIND_DEPTH", c.depth, 1);
        setenv("ZERUVUZODUVIR_REWIND_INTERVAL", c.interval, 1);
        rewind_history_init(1, 60, 6);
        EXPECT_EQ(rewind_history().depth, c.want_depth) << c.depth;
        EXPECT_EQ(rewind_history().interval, c.want_interval) << c.interval;
        EXPECT_NE(rewind_history().ring, nullptr);
    }
    setenv("ZERUVUZODUVIR_REWIND", "0", 1);
    rewind_history_init(1, 60, 6);
    EXPECT_EQ(rewind_history().ring, nullptr);
    setenv("ZERUVUZODUVIR_REWIND", "1", 1);
    rewind_history_init(0, 60, 6);
    EXPECT_EQ(rewind_history().ring, nullptr);
}

TEST(RewindHistory, TheLiveThumbnailKeepsTheAspect) {
    std::vector<uint32_t> src(512 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 512; ++x) src[y * 512 + x] = 0x00000000u | (uint32_t)(y << 12 | x);
    // 320 x 224: 128 columns, 89 rows from row 0.
    rewind_history_note_frame(src.data(), 512, 320, 224);
    EXPECT_EQ(g_live_thumb[10 * 128 + 20], 0xFF000000u | (uint32_t)((10 * 224 / 89) << 12 | (20 * 320 / 128)));
    EXPECT_EQ(g_live_thumb[88 * 128 + 127], 0xFF000000u | (uint32_t)((88 * 224 / 89) << 12 | (127 * 320 / 128)));
    EXPECT_EQ(g_live_thumb[89 * 128 + 5], 0xFF000000u);
    // 256 x 224: 90 rows, 102 columns from column 13.
    rewind_history_note_frame(src.data(), 512, 256, 224);
    EXPECT_EQ(g_live_thumb[5 * 128 + 12], 0xFF000000u);
    EXPECT_EQ(g_live_thumb[5 * 128 + 13 + 7], 0xFF000000u | (uint32_t)((5 * 224 / 90) << 12 | (7 * 256 / 102)));
    EXPECT_EQ(g_live_thumb[89 * 128 + 114], 0xFF000000u | (uint32_t)((89 * 224 / 90) << 12 | (101 * 256 / 102)));
    EXPECT_EQ(g_live_thumb[5 * 128 + 115], 0xFF000000u);
}

class Rewind : public testing::Test {
protected:
    void SetUp() override { two_scenes_boot(); }
    void TearDown() override { rewind_history_shutdown(); }
    // A frame, then the host's per-frame note; the record of the frame.
    std::string frame() {
        std::string line = two_scenes_step(&run_);
        rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
        return line;
    }
    SceneRun run_;
    EnvGuard guard_;
};

TEST_F(Rewind, CapturesEveryIntervalFrames) {
    rewind_history_init(1, 8, 6);
    for (int i = 1; i <= 13; ++i) {
        frame();
        EXPECT_EQ(rewind_history().tick, static_cast<uint32_t>(i / 6)) << i;
    }
    EXPECT_EQ(rewind_history().count, 2);
    EXPECT_EQ(states_screen_open_rewind(), 1);
    EXPECT_EQ(g_states_screen.mode, StatesMode::rewind_browser);
    g_states_screen.mode = StatesMode::closed;
}

TEST_F(Rewind, TheBrowserNeedsTwoEntries) {
    rewind_history_init(1, 8, 1);
    frame();
    EXPECT_EQ(states_screen_open_rewind(), 0);
    EXPECT_EQ(g_states_screen.mode, StatesMode::closed);
}

TEST_F(Rewind, RestoringThirtyBackRepeatsTheFrames) {
    rewind_history_init(1, 60, 1);
    // Scene 2 from frame 10, so frames end inside its routine.
    run_.start_frames = {10};
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i) lines.push_back(frame());
    ASSERT_EQ(rewind_history().count, 50);
    // Entry k back was captured after frame 49 - k; the frames after it follow.
    g_states_screen.mode = StatesMode::rewind_browser;
    g_states_screen.selected = 30;
    ASSERT_EQ(states_screen_accept(), 1);
    EXPECT_EQ(g_states_screen.mode, StatesMode::closed);
    EXPECT_EQ(rewind_history().count, 20);
    EXPECT_EQ(rewind_history().tick, 20u);
    run_.frame = 20;
    for (int i = 20; i < 50; ++i) EXPECT_EQ(frame(), lines[i]) << "frame " << i;
}

TEST_F(Rewind, RestoringIndexThreeOfTenKeepsSeven) {
    rewind_history_init(1, 10, 1);
    for (int i = 0; i < 12; ++i) frame();
    ASSERT_EQ(rewind_history().count, 10);
    const size_t bytes = rewind_history().bytes;
    g_states_screen.mode = StatesMode::rewind_browser;
    g_states_screen.selected = 3;
    ASSERT_EQ(states_screen_accept(), 1);
    EXPECT_EQ(rewind_history().count, 7);
    EXPECT_EQ(rewind_history().tick, 9u);
    EXPECT_LT(rewind_history().bytes, bytes);
    EXPECT_EQ(tbe_snap_ring_count(rewind_history().ring), 7u);
    EXPECT_EQ(tbe_snap_ring_newest_tick(rewind_history().ring), 9u);
    frame();
    EXPECT_EQ(rewind_history().tick, 10u);
    EXPECT_EQ(rewind_history().count, 8);
}

TEST_F(Rewind, ARefusedRestoreChangesNothing) {
    rewind_history_init(1, 10, 1);
    for (int i = 0; i < 4; ++i) frame();
    tbe_snap_ring_drop_tick(rewind_history().ring, 2);  // the entry two back has lost its snapshot
    g_states_screen.mode = StatesMode::rewind_browser;
    g_states_screen.selected = 2;
    EXPECT_EQ(states_screen_accept(), 0);
    EXPECT_EQ(g_states_screen.mode, StatesMode::rewind_browser);
    EXPECT_EQ(rewind_history().count, 4);
    g_states_screen.mode = StatesMode::closed;
}

// ---- panels ----------------------------------------------------------------

class Panels : public testing::Test {
protected:
    void SetUp() override {
        std::memset(g_slot_table.exists, 0, sizeof g_slot_table.exists);
        std::memset(g_slot_table.has_thumb, 0, sizeof g_slot_table.has_thumb);
        std::memset(g_slot_table.foreign, 0, sizeof g_slot_table.foreign);
        for (size_t i = 0; i < kThumbPixels; ++i) g_slot_table.thumb[0][i] = 0xFF000000u | static_cast<uint32_t>(i);
        g_slot_table.exists[0] = g_slot_table.has_thumb[0] = 1;
        g_slot_table.exists[1] = 1;
    }
    void TearDown() override { g_states_screen.mode = StatesMode::closed; }
};

TEST_F(Panels, TheSlotGrid) {
    g_states_screen.mode = StatesMode::slot_grid;
    g_states_screen.selected = 0;
    std::snprintf(g_states_screen.status, sizeof g_states_screen.status, "SLOT 1 SAVED");
    save_states_draw_panel();
    EXPECT_EQ(panel(5, 3), 0xFFB66937u);
    EXPECT_EQ(panel(5, 300), kBack);
    // "S" of "SAVE STATES" at scale 2 from (22, 20): first row 1E = bits 1-4.
    EXPECT_EQ(panel(22, 20), kBack);
    for (int x = 24; x < 32; ++x) EXPECT_EQ(panel(x, 20), kGold) << x;
    // Slot 1: its thumbnail, gold border, LOAD ("L" row 0 = 06).
    EXPECT_EQ(panel(20, 68), kGold);
    EXPECT_EQ(panel(26 + 60, 73 + 42), g_slot_table.thumb[0][(42 * 90 / 84) * 128 + 60 * 128 / 120]);
    EXPECT_EQ(panel(153, 101), kWhite);
    EXPECT_EQ(panel(152, 101), 0xFF23324Cu);
    // Slot 2: SAVED ("S" row 0 = 1E) in an empty box; slot 3: EMPTY ("E" row 0 = 7F) and NEW ("N" = 63).
    EXPECT_EQ(panel(207 + 63 + 1, 112), kWhite);
    EXPECT_EQ(panel(207 + 63, 112), 0xFF17243Cu);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(panel(414 + 63 + x, 112), kWhite);
    EXPECT_EQ(panel(414 + 63 + 7, 112), 0xFF17243Cu);
    EXPECT_EQ(panel(414 + 152, 101), kWhite);
    EXPECT_EQ(panel(414 + 152 + 2, 101), 0xFF23324Cu);
    EXPECT_EQ(panel(414 + 152 + 5, 101), kWhite);
    EXPECT_EQ(panel(227, 68), 0xFF556481u) << "unselected border";
    // The status line: "S" at (22, 421).
    EXPECT_EQ(panel(23, 421), kGold);
    // The hint's "|" at column 15 is a bar (18: bits 3-4 on rows 0-6), not
    // the "?" (row 0 = 1E).
    for (int y = 44; y < 51; ++y) {
        EXPECT_EQ(panel(23 + 15 * 8 + 3, y), kWhite) << y;
        EXPECT_EQ(panel(23 + 15 * 8 + 4, y), kWhite) << y;
        EXPECT_EQ(panel(23 + 15 * 8 + 1, y), 0xFF101A31u) << y;
    }
    // Characters without a glyph still draw the "?".
    std::memset(g_states_panel, 0, sizeof g_states_panel);
    save_states_draw_text("~", 0, 0, 1, kWhite);
    save_states_draw_text("?", 8, 0, 1, kWhite);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(panel(x, y), panel(x + 8, y)) << x << "," << y;
    EXPECT_EQ(panel(1, 0), kWhite);
}

// Another image's state: no picture, "OTHER GAME" in the empty box.
TEST_F(Panels, AnotherImagesSlot) {
    g_states_screen.mode = StatesMode::slot_grid;
    g_states_screen.selected = 8;
    g_states_screen.status[0] = 0;
    g_slot_table.foreign[0] = 1;
    g_slot_table.exists[4] = g_slot_table.foreign[4] = 1;
    save_states_draw_panel();
    for (int c : {0, 1}) {
        const int x = c ? 207 : 0, y = c ? 116 : 0;
        SCOPED_TRACE(c);
        EXPECT_EQ(panel(26 + 60 + x, 73 + 42 + y), 0xFF17243Cu) << "no picture";
        // "O" row 0 = 1C: bits 2-4 from x 46.
        EXPECT_EQ(panel(46 + 1 + x, 112 + y), 0xFF17243Cu);
        for (int k = 2; k <= 4; ++k) EXPECT_EQ(panel(46 + k + x, 112 + y), kWhite) << k;
        // "SAVED" is not drawn: its "S" would light x 64, where "H" has none.
        EXPECT_EQ(panel(63 + 1 + x, 112 + y), 0xFF17243Cu);
    }
}

// Every text the slot grid and the rewind band can show: a glyph for every
// character, and whole inside its box (8 pixels a character times the scale).
TEST_F(Panels, EveryTextHasItsGlyphsAndFitsItsBox) {
    struct Text {
        const char *text;
        int x, scale, right;  // the box's right edge, exclusive
    };
    char rewind_hint[96];
    // The longest: depth 240 at interval 60 selects up to 239 seconds back.
    std::snprintf(rewind_hint, sizeof rewind_hint, kRewindHintFormat, 239.0);
    EXPECT_STREQ(rewind_hint, "239.0 SECONDS BACK  |  LEFT OLDER  RIGHT NEWER");
    const Text texts[] = {
        {"SAVE STATES", 22, 2, 640}, {kSlotGridHint, 23, 1, 640},
        // In the rightmost cell (414 + 20, 194 wide) and its picture box (414 + 26, 120 wide).
        {"SLOT 9", 414 + 152, 1, 414 + 20 + 194 - 1}, {"LOAD", 414 + 152, 1, 414 + 20 + 194 - 1},
        {"NEW", 414 + 152, 1, 414 + 20 + 194 - 1}, {"EMPTY", 414 + 63, 1, 414 + 26 + 120},
        {"SAVED", 414 + 63, 1, 414 + 26 + 120}, {"OTHER GAME", 414 + 46, 1, 414 + 26 + 120},
        {"SELECTED", 414 + 28, 1, 414 + 20 + 194 - 1},
        {"SLOT 9 SAVED", 22, 1, 640}, {"SAVE FAILED", 22, 1, 640}, {"LOAD FAILED", 22, 1, 640},
        {"REWIND", 20, 2, 640}, {rewind_hint, 20, 1, 640}, {kRewindFooter, 20, 1, 640},
    };
    const uint8_t *fallback = font8_glyph('?');
    for (const Text &t : texts) {
        SCOPED_TRACE(t.text);
        const int n = static_cast<int>(std::strlen(t.text));
        for (int k = 0; k < n; ++k) EXPECT_NE(font8_glyph(static_cast<unsigned char>(t.text[k])), fallback) << k;
        EXPECT_LE(t.x + 8 * t.scale * n, t.right);
    }
}

TEST_F(Panels, TheRewindBand) {
    rewind_history_init(1, 8, 1);
    two_scenes_boot();
    SceneRun run;
    for (int i = 0; i < 2; ++i) {
        two_scenes_step(&run);
        for (uint32_t &p : g_live_thumb) p = 0;
        rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
    }
    ASSERT_EQ(states_screen_open_rewind(), 1);
    save_states_draw_panel();
    EXPECT_EQ(panel(5, 100), 0u) << "the game shows through";
    EXPECT_EQ(panel(5, 277), kGold);
    EXPECT_EQ(panel(5, 300), 0xEC101A31u);
    // Two pictures: the older left, the selected (newest) right with a gold border.
    EXPECT_EQ(panel(20, 334), 0xFF7483A0u);
    EXPECT_EQ(panel(173, 334), kGold);
    const RewindHistory &h = rewind_history();
    const RewindEntry &newest = h.entries[(h.head - 1 + h.depth) % h.depth];
    EXPECT_EQ(panel(173 + 70, 334 + 50), newest.thumb[(50 * 90 / 99) * 128 + 70 * 128 / 141]);
    EXPECT_EQ(panel(20 + 3 * 153 + 10, 380), 0xEC101A31u) << "no third picture";
    rewind_history_shutdown();
}

// ---- the screen's loop -----------------------------------------------------

Uint32 push_key_later(Uint32, void *param) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = static_cast<SDL_Keycode>(reinterpret_cast<intptr_t>(param));
    SDL_PushEvent(&e);
    return 0;
}

void push_key(SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat ? 1 : 0;
    SDL_PushEvent(&e);
}

class Modal : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER), 0) << SDL_GetError();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 320, 224, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr);
        runner_paths_set((dir_.path() + "/").c_str(), "/nonexistent/");
        two_scenes_boot();
        SceneRun run;
        two_scenes_step(&run);
        rewind_history_init(1, 8, 1);
        snprintf(g_slot_dir, sizeof g_slot_dir, "%s/", dir_.path().c_str());
    }
    void TearDown() override {
        rewind_history_shutdown();
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
        SDL_Quit();
    }
    uint32_t shown(int x, int y) { return static_cast<uint32_t *>(surface_->pixels)[y * surface_->pitch / 4 + x]; }
    TempDir dir_;
    SDL_Surface *surface_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
};

TEST_F(Modal, KeysMoveSaveAndClose) {
    states_screen_open_slots();
    push_key(SDLK_RIGHT);
    push_key(SDLK_RIGHT);
    push_key(SDLK_RIGHT, true);  // repeats move too
    push_key(SDLK_DOWN);
    push_key(SDLK_RETURN);  // slot 7 has no file: nothing
    push_key(SDLK_s);
    SDL_AddTimer(300, push_key_later, reinterpret_cast<void *>(static_cast<intptr_t>(SDLK_ESCAPE)));
    int running = 1;
    save_states_screen_run(renderer_, nullptr, &running, 1);
    EXPECT_EQ(running, 1);
    EXPECT_EQ(g_states_screen.mode, StatesMode::closed);
    EXPECT_EQ(g_states_screen.selected, 0);
    EXPECT_STREQ(g_states_screen.status, "SLOT 7 SAVED");
    EXPECT_EQ(read_file(dir_ / "native_save_7.bin").substr(0, 7), "KVOWNS5");
    EXPECT_EQ(read_file(dir_ / "native_save_7.bin.thumb").size(), 46088u);
    // The last picture: the panel over the whole 320 x 224 target at half size.
    EXPECT_EQ(shown(100, 2), 0xFFB66937u);
    EXPECT_EQ(shown(310, 215), kBack);
}

TEST_F(Modal, EnterLoadsASlotAndQuitEndsAtOnce) {
    ASSERT_EQ(runner_save_state_file((dir_ / "native_save_1.bin").c_str()), 1);
    states_screen_open_slots();
    push_key(SDLK_RETURN);
    int running = 1;
    save_states_screen_run(renderer_, nullptr, &running, 1);
    EXPECT_EQ(g_states_screen.mode, StatesMode::closed);
    EXPECT_EQ(running, 1);

    states_screen_open_slots();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    save_states_screen_run(renderer_, nullptr, &running, 1);
    EXPECT_EQ(running, 0);
    EXPECT_EQ(g_states_screen.mode, StatesMode::slot_grid) << "the mode is left for the shut-down";
}

}  // namespace
