// Presentation and pacing rules, the colour models and the host's paths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "host_runtime.h"
#include "machine_records.h"
#include "row_sink.h"
#include "settings.h"
#include "vdp_render.h"

namespace {

constexpr uint64_t kGiga = 1000000000ull;

TEST(FramePacer, NtscRateOnANanosecondCounterHasNoDrift) {
    FramePacer p;
    pavrin_frame_pacer_setup(&p, kGiga, 60000.0 / 1001.0);
    ASSERT_EQ(p.period, 16683333u);
    EXPECT_NEAR(p.fraction, 1.0 / 3.0, 1e-6);
    const uint64_t start = 5000;
    uint64_t now = start, previous = 0;
    for (int k = 0; k < 3000; ++k) {
        const uint64_t d = pavrin_frame_pacer_deadline(&p, now);
        if (k == 0) {
            EXPECT_EQ(d, start);
        } else {
            const uint64_t step = d - previous;
            EXPECT_TRUE(step == p.period || step == p.period + 1) << step;
        }
        previous = d;
        now = d;  // presented exactly on time
    }
    // 3,000 frames of 16,683,333 1/3 ticks: one extra tick every third frame.
    const uint64_t total = p.next_deadline - start;
    EXPECT_NEAR((double)total, 3000.0 * 16683333.0 + 1000.0, 1.0);
}

TEST(FramePacer, LatenessBeyondOnePeriodResyncsLessKeepsTheSchedule) {
    struct Case {
        uint64_t late;  // how far past the stored deadline the next call comes
        bool resync;
    };
    const Case cases[] = {{0, false}, {16683333 / 2, false}, {16683333, false}, {2 * 16683333, true}};
    for (const Case &c : cases) {
        FramePacer p;
        pavrin_frame_pacer_setup(&p, kGiga, 60000.0 / 1001.0);
        pavrin_frame_pacer_deadline(&p, 1000);
        const uint64_t stored = p.next_deadline;
        const uint64_t now = stored + c.late;
        const uint64_t d = pavrin_frame_pacer_deadline(&p, now);
        EXPECT_EQ(d, c.resync ? now : stored) << "late by " << c.late;
    }
}

TEST(FramePacer, ACounterSlowerThanTheTargetMeansNoPacing) {
    FramePacer p;
    pavrin_frame_pacer_setup(&p, 30, 60.0);
    EXPECT_EQ(p.period, 0u);
    EXPECT_EQ(pavrin_frame_pacer_deadline(&p, 777), 777u);
    EXPECT_EQ(p.started, 0);
}

TEST(HostWait, ReturnsOnTheDeadlineNotBefore) {
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0);
    const uint64_t f = SDL_GetPerformanceFrequency();
    const uint64_t deadline = SDL_GetPerformanceCounter() + f * 8 / 1000;  // 8 ms
    genesis_host_wait_until(deadline, f);
    EXPECT_GE(SDL_GetPerformanceCounter(), deadline);
    // A past deadline and a zero frequency return at once.
    genesis_host_wait_until(0, f);
    genesis_host_wait_until(deadline + f * 100, 0);
    SDL_Quit();
}

struct LogicalCase {
    int ws_on, mode, cells, fill, integer, raw;
    int frame_w, frame_h, out_w, out_h;
    int lw, lh, li;
};

TEST(LogicalSize, FollowsTheWidescreenAndScalingTable) {
    const LogicalCase cases[] = {
        // widescreen off: 256 shows as 320; interlace halves in "tv" only
        {0, 0, 8, 0, 1, 0, 256, 224, 0, 0, 320, 224, 1},
        {0, 0, 8, 0, 0, 0, 320, 448, 0, 0, 320, 224, 0},
        {0, 0, 8, 0, 0, 1, 320, 448, 0, 0, 320, 448, 0},
        // fixed columns
        {1, 1, 8, 0, 1, 0, 320, 224, 0, 0, 448, 224, 1},
        {1, 1, 8, 0, 0, 0, 320, 224, 0, 0, 448, 252, 0},
        // adaptive
        {1, 2, 5, 0, 1, 0, 320, 224, 1920, 1080, 400, 224, 1},
        {1, 2, 5, 1, 1, 0, 320, 224, 1920, 1080, 1920, 1080, 0},
        {1, 2, 5, 2, 0, 0, 320, 224, 0, 0, 400, 224, 0},
    };
    for (const LogicalCase &c : cases) {
        s_ws_user_on = c.ws_on;
        s_presentation_mode = c.mode;
        s_ws_user_cells = c.cells;
        s_interlace_raw = c.raw;
        g_app_config.widescreen_fill = c.fill;
        g_app_config.integer_scale = c.integer;
        int lw = 0, lh = 0, li = -1;
        host_logical_size(c.frame_w, c.frame_h, c.out_w, c.out_h, &lw, &lh, &li);
        EXPECT_EQ(lw, c.lw) << "mode " << c.mode << " fill " << c.fill;
        EXPECT_EQ(lh, c.lh) << "mode " << c.mode << " fill " << c.fill;
        EXPECT_EQ(li, c.li) << "mode " << c.mode << " fill " << c.fill;
    }
    s_ws_user_on = s_presentation_mode = s_interlace_raw = 0;
}

TEST(AdaptiveWidescreen, ColumnsFollowTheWindowAspect) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    struct Case {
        int w, h, columns, canvas;
    };
    const Case cases[] = {{1920, 1080, 5, 400}, {1280, 1024, 0, 320}, {2560, 1080, 12, 512}};
    memset(g_ram, 0, sizeof g_ram);
    for (const Case &c : cases) {
        SDL_Window *w = SDL_CreateWindow("t", 0, 0, c.w, c.h, SDL_WINDOW_HIDDEN);
        ASSERT_NE(w, nullptr);
        SDL_Renderer *r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(r, nullptr);
        s_video_renderer = r;
        s_presentation_mode = 2;
        s_ws_user_on = 0;
        prepare_host_view(nullptr);
        EXPECT_EQ(s_ws_user_on, 1);
        EXPECT_EQ(s_ws_user_cells, c.columns) << c.w << "x" << c.h;
        EXPECT_EQ(s_ws_canvas_w, c.canvas) << c.w << "x" << c.h;
        // Work RAM says "not gameplay": the picture is not widened.
        EXPECT_EQ(s_ws_extra, 0);
        SDL_DestroyRenderer(r);
        SDL_DestroyWindow(w);
    }
    s_video_renderer = nullptr;
    s_presentation_mode = 0;
    s_ws_user_on = 0;
    SDL_Quit();
}

uint32_t argb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

TEST(ColorModel, RawLeavesLadderColoursAlone) {
    static const uint8_t ladder[8] = {0, 49, 87, 119, 146, 174, 206, 255};
    color_lut_build(0);
    EXPECT_EQ(s_color_lut.identity, 1);
    uint32_t row[512], out[512];
    for (int i = 0; i < 512; ++i) row[i] = argb(ladder[i & 7], ladder[(i >> 3) & 7], ladder[i >> 6]);
    present_color_row(&s_color_lut, row, out, 512);
    EXPECT_EQ(memcmp(row, out, sizeof row), 0);
}

TEST(ColorModel, ShadowAndHighlightMapToTheNearestNormalLevel) {
    color_lut_build(0);
    EXPECT_EQ(color_lut_index(argb(255, 255, 255)), color_lut_index(argb(255, 255, 255)));
    EXPECT_EQ(color_lut_index(argb(255, 255, 255)), 511u);
    EXPECT_EQ(color_lut_index(argb(130, 0, 0)), 3u);    // shadowed level 7
    EXPECT_EQ(color_lut_index(argb(0, 0, 130)), 3u << 6);
}

TEST(ColorModel, KnownEntriesOfTheLinearAndCrtModels) {
    color_lut_build(4);
    EXPECT_EQ(s_color_lut.identity, 0);
    EXPECT_EQ(s_color_lut.colors[511], argb(255, 255, 255));
    EXPECT_EQ(s_color_lut.colors[0], argb(0, 0, 0));
    EXPECT_EQ(s_color_lut.colors[1 | 1 << 3 | 1 << 6], argb(31, 31, 31));
    color_lut_build(1);
    EXPECT_EQ(s_color_lut.colors[0], argb(25, 25, 25));
    color_lut_build(0);
}

TEST(ColorModel, FrameMappingKeepsTheStride) {
    color_lut_build(4);
    uint32_t src[4 * 3], dst[4 * 3];
    for (uint32_t &p : src) p = argb(255, 255, 255);
    for (uint32_t &p : dst) p = 0x12345678;
    color_lut_map_frame(src, dst, 2, 3, 4);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(dst[y * 4 + 0], argb(255, 255, 255));
        EXPECT_EQ(dst[y * 4 + 2], 0x12345678u);  // beyond the width: untouched
    }
    color_lut_build(0);
}

TEST(HostPaths, ExecutableDirectoryAndRelativeNames) {
    char dir[kExeDirSize];
    host_find_exe_dir("/opt/game/Game.AppImage", "ignored", dir);
    EXPECT_STREQ(dir, "/opt/game/");
    host_find_exe_dir("C:\\games\\genesis.exe", nullptr, dir);
    EXPECT_STREQ(dir, "C:\\games\\");
    host_find_exe_dir(nullptr, nullptr, dir);  // /proc/self/exe
    EXPECT_EQ(dir[0], '/');
    EXPECT_EQ(dir[strlen(dir) - 1], '/');

    snprintf(s_exe_dir, sizeof s_exe_dir, "/exe/");
    s_data_dir[0] = '\0';
    EXPECT_STREQ(exe_relative("settings.ini"), "/exe/settings.ini");
    snprintf(s_data_dir, sizeof s_data_dir, "/data/");
    EXPECT_STREQ(exe_relative("settings.ini"), "/data/settings.ini");
    char buf[512];
    EXPECT_STREQ(resolve_runner_path("/abs/dump.bin", buf), "/abs/dump.bin");
    EXPECT_STREQ(resolve_runner_path("dump.bin", buf), "/data/dump.bin");
    s_data_dir[0] = '\0';
}

}  // namespace
