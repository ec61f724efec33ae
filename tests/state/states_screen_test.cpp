// The rewind history and the local save-states screen: the live thumbnail,
// capture cadence and settings, restores, the panels a user sees and the
// screen's key handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "atomic_file.h"
#include "host_runtime.h"
#include "load_hold.h"
#include "machine_records.h"
#include "pad_input.h"
#include "rewind_history.h"
#include "runner_paths.h"
#include "runtime_ui.h"
#include "save_states_screen.h"
#include "slot_file_edit.h"
#include "slot_files.h"
#include "snapshot.h"
#include "states_screen.h"
#include "tbe_snap_ring.h"
#include "temp_dir.h"
#include "two_scenes.h"
#include "user_file.h"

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

// The ring takes the values the host settled, used at the nearer end of its
// range; it reads no environment of its own, so a switch the host settled
// otherwise cannot make it build another ring.
TEST(RewindHistory, TheRingTakesTheValuesItIsGivenAndReadsNoSwitch) {
    EnvGuard guard;
    setenv("ZERUVUZODUVIR_REWIND", "0", 1);
    setenv("ZERUVUZODUVIR_REWIND_DEPTH", "2147483648", 1);
    setenv("ZERUVUZODUVIR_REWIND_INTERVAL", "4294967297", 1);
    struct Case {
        int depth, interval;
        int want_depth, want_interval;
    } cases[] = {{2, 0, 4, 1}, {1000, 90, 240, 60}, {60, 6, 60, 6}, {7, -3, 7, 1}};
    for (const Case &c : cases) {
        rewind_history_init(1, c.depth, c.interval);
        EXPECT_EQ(rewind_history().depth, c.want_depth) << c.depth;
        EXPECT_EQ(rewind_history().interval, c.want_interval) << c.interval;
        EXPECT_NE(rewind_history().ring, nullptr);
    }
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
        for (LoadRefusal &r : g_slot_table.refused) r = LoadRefusal::none;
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
    g_slot_table.refused[0] = g_slot_table.refused[4] = LoadRefusal::other_game;
    g_slot_table.exists[4] = 1;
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
    std::vector<Text> all(std::begin(texts), std::end(texts));
    // Why a load was refused: in a picture box, in the status line, and in
    // the hold's 240-pixel box from x 12, left of its border.
    std::vector<std::string> status;
    for (int r = static_cast<int>(LoadRefusal::missing); r <= static_cast<int>(LoadRefusal::no_memory); ++r) {
        const LoadRefusal why = static_cast<LoadRefusal>(r);
        all.push_back({load_refusal_words(why, true), 414 + 26, 1, 414 + 26 + 120});
        all.push_back({load_refusal_words(why, false), 12, 1, 239});
        status.push_back(std::string("LOAD FAILED: ") + load_refusal_words(why, false));
    }
    // Why a save failed: in the status line and in the hold's box.
    for (int r = static_cast<int>(SaveRefusal::disk_full); r <= static_cast<int>(SaveRefusal::cannot_write); ++r) {
        const SaveRefusal why = static_cast<SaveRefusal>(r);
        all.push_back({save_refusal_words(why), 12, 1, 239});
        status.push_back(std::string("SAVE FAILED: ") + save_refusal_words(why));
    }
    for (const std::string &s : status) {
        all.push_back({s.c_str(), 22, 1, 640});
        EXPECT_LT(s.size(), sizeof g_states_screen.status) << s;
    }
    char notice[3][32];
    std::snprintf(notice[0], sizeof notice[0], kLoadNoticeFormat, 9);
    std::snprintf(notice[1], sizeof notice[1], kSavedNoticeFormat, 9);
    std::snprintf(notice[2], sizeof notice[2], kSaveFailedNoticeFormat, 9);
    for (const char *n : notice) all.push_back({n, 12, 1, 239});
    const uint8_t *fallback = font8_glyph('?');
    for (const Text &t : all) {
        SCOPED_TRACE(t.text);
        const int n = static_cast<int>(std::strlen(t.text));
        EXPECT_GT(n, 0);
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

// ---- refused loads, as the player sees them ----------------------------------

// The text drawn in `colour` from (x, y) in the 8 x 8 font, read back cell by
// cell against the glyphs ("~" for a cell that is none); blanks at the end
// dropped.
std::string read_text8(const uint32_t *px, int pitch, int x, int y, int cells, uint32_t colour) {
    std::string text;
    for (int k = 0; k < cells; ++k) {
        uint8_t rows[8] = {};
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b)
                if (px[(y + r) * pitch + x + 8 * k + b] == colour) rows[r] |= static_cast<uint8_t>(1u << b);
        char got = '~';
        for (int c = ' '; c <= 'Z'; ++c)
            if (std::memcmp(font8_glyph(static_cast<unsigned char>(c)), rows, 8) == 0) got = static_cast<char>(c);
        text += got;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The text in `colour` somewhere in the row of glyphs `width` pixels wide
// from (x, y), wherever in it the text starts: the reading without a cell
// that is no glyph; blanks around it dropped.
std::string find_text8(const uint32_t *px, int pitch, int x, int y, int width, uint32_t colour) {
    std::string best;
    size_t best_bad = SIZE_MAX;
    for (int o = 0; o < 8; ++o) {
        std::string t = read_text8(px, pitch, x + o, y, (width - o) / 8, colour);
        t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
        const size_t bad = static_cast<size_t>(std::count(t.begin(), t.end(), '~'));
        if (bad < best_bad) best = t, best_bad = bad;
    }
    return best;
}

// The text in a box of the panel `width` pixels wide.
std::string panel_text(int x, int y, int width, uint32_t colour) {
    return find_text8(g_states_panel, kPanelW, x, y, width, colour);
}

constexpr char kThisImage[] = "0123456789abcdef0123456789abcdef01234567";
constexpr char kOtherImage[] = "fedcba9876543210fedcba9876543210fedcba98";

// Slot files of each kind a load refuses, beside one this game takes.
// The hold's clock, which the tests move.
uint64_t s_hold_now;

class Refusals : public Modal {
protected:
    void SetUp() override {
        Modal::SetUp();
        runner_set_game_image(kOtherImage);
        EXPECT_EQ(runner_save_state_file(slot(9).c_str()), 1);
        other_ = read_file(slot(9));
        runner_set_game_image(kThisImage);
        EXPECT_EQ(runner_save_state_file(slot(9).c_str()), 1);
        good_ = read_file(slot(9));
        damaged_ = good_;
        damaged_[kSlotRamAt + 0x1234] = static_cast<char>(damaged_[kSlotRamAt + 0x1234] ^ 0x80);
        // The saved PC made odd: no instruction the 68000 could resume at.
        unrunnable_ = good_;
        unrunnable_[kSlotRegsAt + offsetof(M68kRegisters, PC)] |= 1;
        unrunnable_ = resealed(unrunnable_);
        // Before the check a cut file is known only once it is read.
        cut_old_ = good_.substr(0, good_.size() - 3);
        std::memcpy(cut_old_.data(), kUncheckedSaveMagic, 8);
        std::memset(cut_old_.data() + kSlotCheckTagAt, 0, 32);
        std::remove(slot(9).c_str());
    }
    void TearDown() override {
        load_hold_destroy_texture();
        runner_set_game_image(nullptr);
        Modal::TearDown();
    }
    std::string slot(int n) { return dir_ / ("native_save_" + std::to_string(n) + ".bin"); }
    // One frame of the hold's box at time ms, as the frame loop draws it.
    void frame(uint64_t ms) {
        s_hold_now = ms;
        host_handle_events();
        host_tick_load_hold();
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        draw_load_hold(renderer_);
        SDL_RenderPresent(renderer_);
    }
    std::string good_, other_, damaged_, unrunnable_, cut_old_;
};

// The grid says in each cell why its load would be refused and offers no
// LOAD there; Enter on such a cell says why in the status line.
TEST_F(Refusals, TheGridSaysWhyAndOffersNoLoad) {
    write_file(slot(1), good_);
    write_file(slot(2), other_);
    write_file(slot(3), damaged_);
    write_file(slot(4), unrunnable_);
    write_file(slot(5), "not a state at all");
    write_file(slot(6), cut_old_);
    states_screen_open_slots();
    save_states_draw_panel();
    const struct {
        int slot;
        const char *box, *action;
    } cells[] = {
        {1, "SAVED", "LOAD"},      {2, "OTHER GAME", ""}, {3, "DAMAGED", ""}, {4, "CANNOT RUN", ""},
        {5, "NOT A STATE", ""},    {6, "SAVED", "LOAD"},  {7, "EMPTY", "NEW"},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(c.slot);
        const int x = 207 * ((c.slot - 1) % 3), y = 116 * ((c.slot - 1) / 3);
        EXPECT_EQ(panel_text(26 + x, 112 + y, 120, kWhite), c.box);
        EXPECT_EQ(panel_text(152 + x, 101 + y, 213 - 152, kWhite), c.action);
    }
    const struct {
        int slot;
        const char *status;
    } accepts[] = {
        {2, "LOAD FAILED: ANOTHER GAME'S STATE"}, {3, "LOAD FAILED: THE FILE IS DAMAGED"},
        {4, "LOAD FAILED: THIS STATE CANNOT BE RUN"}, {5, "LOAD FAILED: NOT A SAVE STATE"},
        // Found only by reading it: said, and LOAD is gone from the cell.
        {6, "LOAD FAILED: THE FILE IS DAMAGED"},
    };
    for (const auto &a : accepts) {
        SCOPED_TRACE(a.slot);
        g_states_screen.selected = a.slot - 1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(states_screen_accept(), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_states_screen.mode, StatesMode::slot_grid);
        save_states_draw_panel();
        EXPECT_EQ(panel_text(22, 421, 600, kGold), a.status);
    }
    EXPECT_EQ(panel_text(207 * 2 + 26, 116 + 112, 120, kWhite), "DAMAGED");
    EXPECT_EQ(panel_text(207 * 2 + 152, 116 + 101, 213 - 152, kWhite), "");
    g_states_screen.selected = 0;
    EXPECT_EQ(states_screen_accept(), 1);
}

// The terminal says a refused load in the words the screen shows for it, and
// the file: a text file as a slot is "not a save state" on both.
TEST_F(Refusals, TheTerminalSaysWhatTheScreenSays) {
    write_file(slot(2), other_);
    write_file(slot(3), damaged_);
    write_file(slot(4), unrunnable_);
    write_file(slot(5), "just some notes\n");
    states_screen_open_slots();
    const struct {
        int slot;
        const char *screen, *terminal;
    } cases[] = {
        {5, "LOAD FAILED: NOT A SAVE STATE", "load failed: not a save state\n"},
        {2, "LOAD FAILED: ANOTHER GAME'S STATE", "load failed: another game's state ("},
        {3, "LOAD FAILED: THE FILE IS DAMAGED", "load failed: the file is damaged ("},
        {4, "LOAD FAILED: THIS STATE CANNOT BE RUN", "load failed: this state cannot be run ("},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        g_states_screen.selected = c.slot - 1;
        testing::internal::CaptureStderr();
        states_screen_accept();
        const std::string err = testing::internal::GetCapturedStderr();
        save_states_draw_panel();
        EXPECT_EQ(panel_text(22, 421, 600, kGold), c.screen);
        EXPECT_EQ(err.rfind("[LOAD] " + slot(c.slot) + ": " + c.terminal, 0), 0u) << err;
        EXPECT_EQ(err.find("own-backend"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

uint64_t hold_ticks(void) { return s_hold_now; }
int hold_focus(void) { return 1; }
uint8_t s_no_keys[SDL_NUM_SCANCODES];
const uint8_t *hold_keyboard(int *count) {
    *count = SDL_NUM_SCANCODES;
    return s_no_keys;
}

// Holding F1 on a slot the load refuses: the bar fills, then the same box
// says the slot was not loaded and why, for three seconds; on one it loads,
// that it was loaded.
TEST_F(Refusals, TheHoldOverlaySaysWhy) {
    g_hold_ops = {hold_ticks, hold_focus, runner_save_state_file, runner_load_state_file};
    g_input_keyboard_state = hold_keyboard;
    const struct {
        const char *name;
        const std::string &file;
        const char *why;  // null: it loads, and the box says so in one line
    } cases[] = {
        {"another game's", other_, "ANOTHER GAME'S STATE"},
        {"damaged", damaged_, "THE FILE IS DAMAGED"},
        {"not to be run", unrunnable_, "THIS STATE CANNOT BE RUN"},
        {"this game's", good_, nullptr},
    };
    const uint32_t *shown_px = static_cast<uint32_t *>(surface_->pixels);
    const int pitch = surface_->pitch / 4;
    // The overlay at 320 x 224 lies at (40, 176), 240 x 40, drawn 1:1.
    auto key = [](bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = SDLK_F1;
        e.key.keysym.scancode = SDL_SCANCODE_F1;
        SDL_PushEvent(&e);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(slot(1), c.file);
        key(true);
        frame(10000);
        frame(11400);
        EXPECT_EQ(read_text8(shown_px, pitch, 52, 184, 16, kWhite), "LOADING STATE...");
        testing::internal::CaptureStderr();
        frame(11500);
        testing::internal::GetCapturedStderr();
        const std::string line1 = read_text8(shown_px, pitch, 52, 184, 27, kWhite);
        const std::string line2 = read_text8(shown_px, pitch, 52, 198, 27, kGold);
        const std::string middle = read_text8(shown_px, pitch, 52, 192, 27, kWhite);
        key(false);
        frame(14400);
        const std::string later = read_text8(shown_px, pitch, 52, 198, 27, kGold);
        const std::string later_middle = read_text8(shown_px, pitch, 52, 192, 27, kWhite);
        frame(14600);
        const std::string gone = read_text8(shown_px, pitch, 52, 198, 27, kGold);
        EXPECT_EQ(line1, c.why ? "SLOT 1 NOT LOADED:" : "");
        EXPECT_EQ(line2, c.why ? c.why : "");
        EXPECT_EQ(middle, c.why ? "" : "SLOT 1 LOADED");
        EXPECT_EQ(later, line2) << "still said 2.9 s after";
        EXPECT_EQ(later_middle, middle) << "still said 2.9 s after";
        EXPECT_EQ(gone, "") << "gone 3.1 s after";
        EXPECT_EQ(read_text8(shown_px, pitch, 52, 192, 27, kWhite), "") << "gone 3.1 s after";
        EXPECT_EQ(shown(40, 176), 0xFF000000u);
    }
}

// ---- saves, as the player sees them ----------------------------------------

std::string slot_path(const std::string &folder, int n) {
    return folder + "native_save_" + std::to_string(n) + ".bin";
}

// Opens the menu on the named page's row, as its keys do.
void menu_go_to(const char *page, const char *label) {
    tarvex_runtime_ui *ui = s_runtime_ui.menu;
    tarvex_runtime_ui_open(ui);
    for (int i = 0; i < ui->page_count && std::strcmp(ui->page_names[ui->page], page) != 0; ++i)
        tarvex_runtime_ui_key(ui, kUiKeyDown, 0);
    tarvex_runtime_ui_key(ui, kUiKeyAccept, 0);
    for (int i = 0; i < 8; ++i) {
        const tarvex_runtime_ui_item *it = tarvex_runtime_ui_page_entry(ui, ui->selected, nullptr, 0);
        if (it && std::strcmp(it->label, label) == 0) return;
        tarvex_runtime_ui_key(ui, kUiKeyDown, 0);
    }
    FAIL() << "no row " << label;
}

// The menu's status lines as its layout places them, joined.
std::string menu_status(void) {
    MenuLayout layout;
    tarvex_runtime_ui_layout(s_runtime_ui.menu, 320, 224, &layout);
    std::string status;
    for (int i = 0; i < layout.count; ++i)
        if (layout.texts[i].role == kMenuStatus) status += (status.empty() ? "" : " ") + std::string(layout.texts[i].text);
    return status;
}

// Every way a slot is saved says so where the player is looking, and a
// failed save says why: Shift+F3 and the pad's quick save in the hold's box
// (two lines, or the one line in its middle), the grid's S in its status
// line, the menu's row in its status. The box goes after three seconds.
TEST_F(Refusals, EverySaveIsSaidOnScreen) {
    g_hold_ops = {hold_ticks, hold_focus, runner_save_state_file, runner_load_state_file};
    g_input_keyboard_state = hold_keyboard;
    runtime_menu_create();
    write_file(dir_ / "file", "a file where the data folder should be");
    const struct {
        const char *name;
        const char *why;  // empty: saved
    } cases[] = {
        {"saved", ""},
        {"disk full", "THE DISK IS FULL"},
        {"folder is a file", "THE FOLDER IS A FILE"},
    };
    const uint32_t *shown_px = static_cast<uint32_t *>(surface_->pixels);
    const int pitch = surface_->pitch / 4;
    // The box at 320 x 224 lies at (40, 176), 240 x 40, drawn 1:1.
    auto box = [&](const std::string &head, const std::string &why) {
        if (why.empty()) {
            EXPECT_EQ(read_text8(shown_px, pitch, 52, 192, 27, kWhite), head);
            EXPECT_EQ(read_text8(shown_px, pitch, 52, 198, 27, kGold), "");
        } else {
            EXPECT_EQ(read_text8(shown_px, pitch, 52, 184, 27, kWhite), head);
            EXPECT_EQ(read_text8(shown_px, pitch, 52, 198, 27, kGold), why);
        }
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool failed = c.why[0] != 0;
        const std::string folder = std::string(c.name) == "folder is a file" ? dir_ / "file/" : dir_.path() + "/";
        runner_paths_set(folder.c_str(), "/nonexistent/");
        snprintf(g_slot_dir, sizeof g_slot_dir, "%s", folder.c_str());
        if (std::string(c.name) == "disk full") g_atomic_file_fault_after = 8;
        testing::internal::CaptureStderr();

        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_F3;
        e.key.keysym.scancode = SDL_SCANCODE_F3;
        e.key.keysym.mod = KMOD_LSHIFT;
        SDL_PushEvent(&e);
        frame(20000);
        box(failed ? "SLOT 3 NOT SAVED:" : "SLOT 3 SAVED", c.why);
        frame(22900);
        box(failed ? "SLOT 3 NOT SAVED:" : "SLOT 3 SAVED", c.why);
        frame(23100);
        box("", "");

        s_pending_save = 1;
        frame(30000);
        box(failed ? "SLOT 1 NOT SAVED:" : "SLOT 1 SAVED", c.why);

        states_screen_open_slots();
        g_states_screen.selected = 4;
        states_screen_save();
        save_states_draw_panel();
        EXPECT_EQ(panel_text(22, 421, 600, kGold), failed ? "SAVE FAILED: " + std::string(c.why) : "SLOT 5 SAVED");
        states_screen_close();

        s_quickstate_slot = 4;
        menu_go_to("Save states", "Save state");
        s_runtime_ui.menu->status_timer = 0;
        tarvex_runtime_ui_key(s_runtime_ui.menu, kUiKeyAccept, 0);
        EXPECT_EQ(menu_status(), failed ? "Save failed: " + std::string(c.why) : "Done");
        tarvex_runtime_ui_close(s_runtime_ui.menu);

        testing::internal::GetCapturedStderr();
        g_atomic_file_fault_after = 0;
        for (int slot : {1, 3, 4, 5}) EXPECT_EQ(access(slot_path(folder, slot).c_str(), F_OK) == 0, !failed) << slot;
        for (int slot : {1, 3, 4, 5}) std::remove(slot_path(folder, slot).c_str());
    }
    runner_paths_set((dir_.path() + "/").c_str(), "/nonexistent/");
}

// A load from the slot grid closes it, and the game's box then says the slot
// was loaded (a refused one is said in the grid's status line, which stays);
// the menu's load says so too, and a refused one says why in the menu.
TEST_F(Refusals, EveryLoadIsSaidOnScreen) {
    g_hold_ops = {hold_ticks, hold_focus, runner_save_state_file, runner_load_state_file};
    g_input_keyboard_state = hold_keyboard;
    runtime_menu_create();
    write_file(slot(2), good_);
    write_file(slot(4), other_);
    const uint32_t *shown_px = static_cast<uint32_t *>(surface_->pixels);
    const int pitch = surface_->pitch / 4;
    s_hold_now = 40000;
    states_screen_open_slots();
    g_states_screen.selected = 1;
    push_key(SDLK_RETURN);
    int running = 1;
    testing::internal::CaptureStderr();
    save_states_screen_run(renderer_, nullptr, &running, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_states_screen.mode, StatesMode::closed);
    frame(40100);
    EXPECT_EQ(read_text8(shown_px, pitch, 52, 192, 27, kWhite), "SLOT 2 LOADED");
    frame(43100);
    EXPECT_EQ(read_text8(shown_px, pitch, 52, 192, 27, kWhite), "");

    s_quickstate_slot = 4;
    menu_go_to("Save states", "Load state");
    testing::internal::CaptureStderr();
    tarvex_runtime_ui_key(s_runtime_ui.menu, kUiKeyAccept, 0);
    tarvex_runtime_ui_key(s_runtime_ui.menu, kUiKeyAccept, 0);  // the second press loads
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(menu_status(), "Load failed: ANOTHER GAME'S STATE");
    tarvex_runtime_ui_close(s_runtime_ui.menu);

    s_quickstate_slot = 2;
    s_hold_now = 50000;
    menu_go_to("Save states", "Load state");
    tarvex_runtime_ui_key(s_runtime_ui.menu, kUiKeyAccept, 0);
    tarvex_runtime_ui_key(s_runtime_ui.menu, kUiKeyAccept, 0);
    EXPECT_FALSE(tarvex_runtime_ui_is_open(s_runtime_ui.menu));
    frame(50100);
    EXPECT_EQ(read_text8(shown_px, pitch, 52, 192, 27, kWhite), "SLOT 2 LOADED");
}

// ---- small windows ----------------------------------------------------------

// Whether `text` is drawn in `colour` one pixel a font pixel anywhere in the
// picture, in the in-game menu's 5 x 7 font (cells 6 wide) or the 8 x 8 font.
template <typename Lit>
bool finds_text(const SDL_Surface *shown, const std::string &text, uint32_t colour, int advance, int columns, int rows,
                Lit lit) {
    const uint32_t *px = static_cast<const uint32_t *>(shown->pixels);
    const int pitch = shown->pitch / 4, n = static_cast<int>(text.size());
    for (int y = 0; y + rows <= shown->h; ++y)
        for (int x = 0; x + advance * n <= shown->w; ++x) {
            bool same = true;
            for (int k = 0; k < n && same; ++k)
                for (int r = 0; r < rows && same; ++r)
                    for (int c = 0; c < columns && same; ++c)
                        same = (px[(y + r) * pitch + x + advance * k + c] == colour) ==
                               lit(static_cast<unsigned char>(text[k]), r, c);
            if (same) return true;
        }
    return false;
}

bool finds_text5(const SDL_Surface *shown, const std::string &text, uint32_t colour) {
    return finds_text(shown, text, colour, 6, 5, 7, [](unsigned char ch, int r, int c) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<unsigned char>(ch - 32);
        const uint64_t glyph = ch == '|' ? kMenuFontBar : kMenuFont5x7[ch - 32];
        return ((glyph >> (5 * r)) & (16u >> c)) != 0;
    });
}

bool finds_text8(const SDL_Surface *shown, const std::string &text, uint32_t colour) {
    return finds_text(shown, text, colour, 8, 8, 8, [](unsigned char ch, int r, int c) {
        return ((font8_glyph(ch)[r] >> c) & 1) != 0;
    });
}

// Whether `text`, drawn at (x, y) of the 640 x 448 panel in the 8 x 8 font at
// `scale`, reads in the picture where the panel shows at (px, py), `ph` rows
// high: each font pixel's middle is sampled.
bool reads_text8(const SDL_Surface *shown, int px, int py, int ph, int x, int y, int scale, const std::string &text,
                 uint32_t colour) {
    const uint32_t *pixels = static_cast<const uint32_t *>(shown->pixels);
    const double f = ph / 448.0;
    for (size_t k = 0; k < text.size(); ++k) {
        const uint8_t *glyph = font8_glyph(static_cast<unsigned char>(text[k]));
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b) {
                const int sx = px + static_cast<int>((x + 8.0 * scale * k + scale * (b + 0.5)) * f);
                const int sy = py + static_cast<int>((y + scale * (r + 0.5)) * f);
                const bool lit = pixels[sy * (shown->pitch / 4) + sx] == colour;
                if (lit != (((glyph[r] >> b) & 1) != 0)) return false;
            }
    }
    return true;
}

// At every window scale, in the picture's place or over bars, every text of
// the slot grid and the rewind strip reads whole: in the 8 x 8 font at its
// place, or in either font at one pixel a font pixel. At scale 1 a
// 640 x 448 panel shrunk to 252 rows reads in neither.
TEST_F(Modal, EveryTextOfTheGridAndTheStripReadsAtEveryScale) {
    std::vector<uint32_t> thumb(kThumbPixels, 0xFF20A040u);
    ASSERT_EQ(runner_save_state_file((dir_ / "native_save_1.bin").c_str()), 1);
    save_slot_thumb(1, thumb.data());
    ASSERT_EQ(runner_save_state_file((dir_ / "native_save_2.bin").c_str()), 1);
    write_file(dir_ / "native_save_3.bin", "not a state at all");
    SceneRun run;
    for (int i = 0; i < 3; ++i) {
        two_scenes_step(&run);
        rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
    }
    struct Text {
        std::string text;
        int x, y, scale;
        uint32_t colour;
    };
    std::vector<Text> grid = {
        {"SAVE STATES", 22, 20, 2, kGold},
        {kSlotGridHint, 23, 44, 1, kWhite},
        {"SAVED", 207 + 63, 112, 1, kWhite},
        {"NOT A STATE", 414 + 26 + (120 - 88) / 2, 112, 1, kWhite},
        {"SELECTED", 414 + 28, 232 + 162, 1, kGold},
        {"LOAD FAILED: ANOTHER GAME'S STATE", 22, 421, 1, kGold},
    };
    for (int i = 0; i < kSlotCount; ++i) {
        const int x = 207 * (i % 3), y = 116 * (i / 3);
        grid.push_back({"SLOT " + std::to_string(i + 1), 152 + x, 80 + y, 1, kGold});
        if (i != 2) grid.push_back({i < 2 ? "LOAD" : "NEW", 152 + x, 101 + y, 1, kWhite});
        if (i >= 3) grid.push_back({"EMPTY", 63 + x, 112 + y, 1, kWhite});
    }
    const std::vector<Text> strip = {
        {"REWIND", 20, 288, 2, kGold},
        {"0.0 SECONDS BACK  |  LEFT OLDER  RIGHT NEWER", 20, 313, 1, kWhite},
        {kRewindFooter, 20, 436, 1, kWhite},
    };
    // The window, the picture's logical size and integer scaling; where the
    // panel shows: SDL's letterbox of the picture (x = (window - picture) /
    // 2), except where that is under 448 rows: then the window's own rows.
    const struct {
        const char *name;
        int w, h, lw, lh, integer;
        int px, py, ph;
    } scales[] = {
        {"1x", 448, 252, 320, 224, 0, 44, 0, 252},
        {"1x widescreen, integer", 448, 252, 448, 224, 1, 44, 0, 252},
        {"2x", 896, 504, 320, 224, 0, 88, 0, 504},
        {"2x widescreen, integer", 896, 504, 448, 224, 1, 128, 28, 448},
        {"3x", 1344, 756, 320, 224, 0, 132, 0, 756},
        {"8x widescreen", 3584, 2016, 448, 252, 0, 352, 0, 2016},
    };
    for (const auto &sc : scales) {
        SCOPED_TRACE(sc.name);
        SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormat(0, sc.w, sc.h, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
        SDL_RenderSetIntegerScale(renderer, sc.integer ? SDL_TRUE : SDL_FALSE);
        SDL_RenderSetLogicalSize(renderer, sc.lw, sc.lh);
        for (int view = 0; view < 2; ++view) {
            SCOPED_TRACE(view ? "rewind strip" : "slot grid");
            if (view) {
                ASSERT_EQ(states_screen_open_rewind(), 1);
            } else {
                states_screen_open_slots();
                g_states_screen.selected = 8;
                std::snprintf(g_states_screen.status, sizeof g_states_screen.status, "%s",
                              "LOAD FAILED: ANOTHER GAME'S STATE");
            }
            SDL_AddTimer(100, push_key_later, reinterpret_cast<void *>(static_cast<intptr_t>(SDLK_ESCAPE)));
            int running = 1;
            save_states_screen_run(renderer, nullptr, &running, 1);
            ASSERT_EQ(g_states_screen.mode, StatesMode::closed);
            for (const Text &t : view ? strip : grid)
                EXPECT_TRUE(reads_text8(surface, sc.px, sc.py, sc.ph, t.x, t.y, t.scale, t.text, t.colour) ||
                            finds_text5(surface, t.text, t.colour) || finds_text8(surface, t.text, t.colour))
                    << t.text;
        }
        int lw = 0, lh = 0;
        SDL_RenderGetLogicalSize(renderer, &lw, &lh);
        EXPECT_EQ(lw * 1000 + lh, sc.lw * 1000 + sc.lh) << "the picture's logical size is put back";
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
}

}  // namespace
