// The widened picture of a still gameplay scene, as the real executable shows
// it: checked pixel by pixel against the scene's hand-worked layout.
#include "host_run_util.h"
#include "png_read.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;
constexpr int kExtra = 64;  // 8 columns of 8 pixels per side

// Plane B at screen x (native coordinates, scroll 0): 8-pixel columns red,
// green, ... from plane x 0. Its seam lies at the native left edge, so the
// left extra area mirrors the picture's first 64 pixels; on the right the
// plane continues (plane x 320-383).
uint32_t plane_b(int x) {
    const int plane_x = x < 0 ? -1 - x : x;
    return (plane_x / 8) % 2 == 0 ? kRed : kGreen;
}

const std::string kWideSettings = "[video]\nwidescreen = 1\nwidescreen_adaptive = 0\nwidescreen_cells = 8\n";

Png exit_picture(const TempDir &dir, const std::string &settings, const std::string &name) {
    write_file(dir / "settings.ini", settings);
    RunResult r = run({kRom, "--max-frames", "10"}, {{"GENESIS_USER_DIR", dir.path.string()},
                                                     {"GENESIS_SCREENSHOT_AT_EXIT", dir / name}});
    EXPECT_EQ(r.code, 0) << r.err;
    Png png;
    EXPECT_TRUE(load_png(dir / name, &png)) << r.err;
    return png;
}

TEST(WidescreenScene, TheExtraAreasShowThePlaneTheNeighbourSpriteAndBlackHudSides) {
    TempDir dir;
    const Png wide = exit_picture(dir, kWideSettings, "wide.png");
    ASSERT_EQ(wide.w, 320 + 2 * kExtra);
    ASSERT_EQ(wide.h, 224);
    int hud = 0, plane = 0;
    for (int y = 0; y < 224; ++y) {
        for (int x = -kExtra; x < 320 + kExtra; ++x) {
            if (x == 0) x = 320;
            uint32_t want = plane_b(x);
            if (y < 16) want = kBlack;  // HUD window band
            if (y >= 100 && y < 108 && x >= 324 && x < 332) want = kBlue;  // the neighbour sprite
            // The parked sprite at x -40..-33, rows 150-157, is not drawn: plane B shows.
            const uint32_t got = wide.at(kExtra + x, y);
            if (got != want) {
                ADD_FAILURE() << "x " << x << " y " << y << " got " << std::hex << got << " want " << want;
                return;
            }
            (y < 16 ? hud : plane)++;
        }
    }
    EXPECT_EQ(hud, 16 * 128);
    EXPECT_EQ(plane, 208 * 128);
    // The visible sprite next to it.
    EXPECT_EQ(wide.at(kExtra + 314, 102), kWhite);

    // The native 320 columns are the frame with widening off.
    const Png narrow = exit_picture(dir, "[video]\nwidescreen = 0\n", "narrow.png");
    ASSERT_EQ(narrow.w, 320);
    ASSERT_EQ(narrow.h, 224);
    int differ = 0;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 320; ++x) differ += narrow.at(x, y) != wide.at(kExtra + x, y);
    EXPECT_EQ(differ, 0);
}

TEST(WidescreenScene, TranslatedAndInterpretedRunsHashTheSameWidenedFrames) {
    kExe = WS_SCENE_TRANSLATED_EXE;
    // Runs 0 and 1 widened (translated, forced interpreted), run 2 not.
    std::string hashes[3];
    for (int run_kind = 0; run_kind < 3; ++run_kind) {
        TempDir dir;
        write_file(dir / "settings.ini", run_kind < 2 ? kWideSettings : "[video]\nwidescreen = 0\n");
        std::map<std::string, std::string> env = {{"GENESIS_USER_DIR", dir.path.string()},
                                                  {"QZ5_VIDEO_HASHES", dir / "hashes.txt"}};
        if (run_kind == 1) env["GENESIS_FORCE_INTERP"] = "1";
        RunResult r = run({kRom, "--max-frames", "12", "--hash-frames", "12"}, env);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string width = run_kind < 2 ? "w=448" : "w=320";
        EXPECT_NE(r.err.find("[FBHASH] frame=12 " + width + " h=224"), std::string::npos) << r.err;
        hashes[run_kind] = read_file(dir / "hashes.txt");
    }
    const auto a = lines_of(hashes[0]), b = lines_of(hashes[1]), off = lines_of(hashes[2]);
    ASSERT_EQ(a.size(), 12u);
    EXPECT_EQ(a, b);
    // The hash file covers the native picture at the canvas centre: the same
    // as without widening.
    EXPECT_EQ(a, off);
}

// The GPU renderer in the real executable: the narrow scene is presented
// from the GPU at scale 2 and verified against the CPU picture; widened, the
// HUD's side blanking withdraws every capture and the CPU image is shown.
TEST(WidescreenScene, GpuPresentsTheNarrowSceneAndLeavesTheWidenedOneToTheCpu) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    for (int wide = 0; wide < 2; ++wide) {
        SCOPED_TRACE(wide ? "widened" : "narrow");
        TempDir dir;
        write_file(dir / "settings.ini", wide ? kWideSettings : "[video]\nwidescreen = 0\n");
        write_file(dir / "debug.ini", "");  // the renderer's own lines are debug mode's
        RunResult r = run({kRom, "--max-frames", "10"},
                          {{"GENESIS_USER_DIR", dir.path.string()}, {"SDL_VIDEODRIVER", "x11"},
                           {"GENESIS_INTERNAL_SCALE", "2"}, {"GENESIS_HD_VERIFY_AT", "3"},
                           {"GENESIS_HD_CAPTURE", dir / "gpu.png"}});
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_NE(r.err.find("[HD_GPU] backend=opengl"), std::string::npos) << r.err;
        if (!wide) {
            EXPECT_NE(r.err.find("[HD_VERIFY] frame=3 "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("output=640x448 pixels=286720 mismatches=0 "), std::string::npos) << r.err;
            Png png;
            ASSERT_TRUE(load_png(dir / "gpu.png", &png));
            EXPECT_EQ(png.w, 640);
            EXPECT_EQ(png.h, 448);
        } else {
            // Only the opening frames before the scene's HUD reach the GPU.
            EXPECT_EQ(r.err.find("[HD_VERIFY]"), std::string::npos) << r.err;
            const size_t at = r.err.find("[HD_GPU] frames=");
            ASSERT_NE(at, std::string::npos) << r.err;
            EXPECT_LT(std::stoi(r.err.substr(at + 16)), 3) << r.err;
        }
    }
}

// Without debug mode the GPU renderer at work says nothing: its sizes and
// counts are a developer's lines.
TEST(WidescreenScene, TheGpuRenderersLinesAreDebugModes) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
    TempDir dir;
    write_file(dir / "settings.ini", "[video]\nwidescreen = 0\ninternal_scale = 3\n");
    // The check's own line (a developer switch's) shows the GPU drew.
    RunResult r = run({kRom, "--max-frames", "10"}, {{"GENESIS_USER_DIR", dir.path.string()},
                                                      {"SDL_VIDEODRIVER", "x11"},
                                                      {"GENESIS_HD_VERIFY_AT", "3"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[HD_VERIFY] frame=3 "), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[HD_GPU]"), std::string::npos) << r.err;
}

}  // namespace
