// The launcher run's parts that need no window: emoji elements and flag
// sprites, the window fit, the script parser, the colour key, the picker
// self-test and the netplay hand-off.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <imgui.h>

#include "launcher_frame.h"
#include "launcher_ui.h"
#include "pictures.h"
#include "special_files.h"

namespace fs = std::filesystem;

namespace {

std::string tmp_dir(const char *name) {
    fs::path p = fs::path(::testing::TempDir()) / (std::string(name) + "_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

std::string read_all(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// An uncompressed 32-bit top-down TGA, written by hand.
void write_tga(const std::string &path, int w, int h, const std::vector<uint8_t> &rgba) {
    std::ofstream f(path, std::ios::binary);
    uint8_t head[18] = {0, 0, 2};
    head[12] = (uint8_t)(w & 0xFF);
    head[13] = (uint8_t)(w >> 8);
    head[14] = (uint8_t)(h & 0xFF);
    head[15] = (uint8_t)(h >> 8);
    head[16] = 32;
    head[17] = 0x28;  // top-left origin, 8 alpha bits
    f.write(reinterpret_cast<char *>(head), sizeof head);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const char bgra[4] = {(char)rgba[i + 2], (char)rgba[i + 1], (char)rgba[i], (char)rgba[i + 3]};
        f.write(bgra, 4);
    }
}

// ---------------------------------------------------------------------------
// Emoji elements

struct ScanCase {
    const char *name;
    std::string text;
    size_t want;
};

TEST(ScanElement, Table) {
    const ScanCase cases[] = {
        {"empty", "", 0},
        {"plain letter", "a", 0},
        {"keycap 1 FE0F 20E3", "1\xEF\xB8\x8F\xE2\x83\xA3", 7},
        {"keycap without FE0F", "#\xE2\x83\xA3", 4},
        {"1 alone", "1", 0},
        {"2764 alone", "\xE2\x9D\xA4", 0},
        {"2764 FE0F", "\xE2\x9D\xA4\xEF\xB8\x8F", 6},
        {"231A alone", "\xE2\x8C\x9A", 3},
        {"1F600 1F3FB", "\xF0\x9F\x98\x80\xF0\x9F\x8F\xBB", 8},
        {"two skin tones", "\xF0\x9F\x8F\xBB\xF0\x9F\x8F\xBB", 4},
        {"flag F R", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 8},
        {"lone indicator", "\xF0\x9F\x87\xAB" "a", 4},
        {"black flag with tags",
         "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE\xF3\xA0\x81\xA7"
         "\xF3\xA0\x81\xBF",
         28},
        {"black flag, tags unterminated",
         "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE\xF3\xA0\x81\xA7", 4},
        {"stray continuation", "\x80\xE2\x8C\x9A", 0},
        {"cut sequence", "\xF0\x9F\x98", 0},
    };
    for (const ScanCase &c : cases)
        EXPECT_EQ(scan_element(reinterpret_cast<const unsigned char *>(c.text.data()), c.text.size()), c.want)
            << c.name;
}

TEST(Utf8Decode, InvalidBytesAreReplacementOfOneByte) {
    const struct {
        std::string text;
        uint32_t cp;
        int len;
    } cases[] = {{"A", 'A', 1},          {"\xC3\xA9", 0xE9, 2},       {"\xE2\x82\xAC", 0x20AC, 3},
                 {"\xF0\x9F\x98\x80", 0x1F600, 4}, {"\x80", 0xFFFD, 1}, {"\xF8\x80", 0xFFFD, 1},
                 {"\xC3" "A", 0xFFFD, 1}};
    for (const auto &c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(utf8_decode(reinterpret_cast<const unsigned char *>(c.text.data()), c.text.size(), &cp), c.len);
        EXPECT_EQ(cp, c.cp);
    }
}

TEST(EmojiCodePoints, FlagsAndFontRangesMapToPrivateUse) {
    const std::string fr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    EXPECT_EQ(tarvex_emoji_private_code_point(reinterpret_cast<const unsigned char *>(fr.data()), fr.size()),
              0xE000u + 26 * 5 + 17);
    const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600: 768 code points after the first range starts
    EXPECT_EQ(tarvex_emoji_private_code_point(reinterpret_cast<const unsigned char *>(grin.data()), grin.size()),
              0xE300u + 768);
    EXPECT_EQ(tarvex_emoji_font_code_point(0xE300u + 768), 0x1F600u);
    EXPECT_EQ(tarvex_emoji_font_code_point(0xE300u + 1231), 0x1F9FFu);
    EXPECT_EQ(tarvex_emoji_font_code_point(0xE300u + 1232), 0u);
}

// A 1300 x 1300 sheet: cell (5, 17) holds a flag whose left half is red and
// right half blue; every other cell is empty except (0, 0).
class FlagSheet : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tmp_dir("flags");
        const int n = 1300, cell = 50;
        std::vector<uint8_t> rgba((size_t)n * n * 4, 0);
        auto paint = [&](int row, int col, auto color) {
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x) {
                    uint8_t *p = &rgba[((size_t)(row * cell + y) * n + col * cell + x) * 4];
                    color(x, y, p);
                }
        };
        paint(5, 17, [](int x, int, uint8_t *p) {
            p[0] = x < 25 ? 255 : 0;
            p[2] = x < 25 ? 0 : 255;
            p[3] = 255;
        });
        paint(0, 0, [](int, int, uint8_t *p) { p[1] = 200, p[3] = 128; });
        write_tga(dir_ + "/flags.tga", n, n, rgba);
        write_tga(dir_ + "/narrow.tga", 1299, 1300, std::vector<uint8_t>((size_t)1299 * 1300 * 4, 255));
    }
    std::string dir_;
};

TEST_F(FlagSheet, FranceRendersAtEighteenPixels) {
    ASSERT_TRUE(tarvex_emoji_flags_load((dir_ + "/flags.tga").c_str()));
    EXPECT_EQ(g_cell_w, 50);
    EXPECT_EQ(g_present[5 * 26 + 17], 1);
    EXPECT_EQ(g_present[5 * 26 + 18], 0);
    TarvexEmojiImage img;
    const std::string fr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    ASSERT_TRUE(tarvex_emoji_render(fr.data(), fr.size(), 18, &img));
    EXPECT_EQ(img.width, 18);
    EXPECT_EQ(img.height, 18);
    auto px = [&](int x, int y) { return std::vector<int>(img.pixels + (y * 18 + x) * 4, img.pixels + (y * 18 + x) * 4 + 4); };
    // Step 50/18: output column 0 covers source 0..1 (red), column 17 covers 47..49 (blue).
    EXPECT_EQ(px(0, 0), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(px(17, 17), (std::vector<int>{0, 0, 255, 255}));
    // Column 8 covers source columns 22..24, all red; column 9 covers 25..27, all blue.
    EXPECT_EQ(px(8, 5), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(px(9, 5), (std::vector<int>{0, 0, 255, 255}));
    free(img.pixels);

    // A missing cell and a lone indicator do not render.
    const std::string fs2 = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB8";
    EXPECT_FALSE(tarvex_emoji_render(fs2.data(), fs2.size(), 18, &img));
    EXPECT_FALSE(tarvex_emoji_render(fr.data(), 4, 18, &img));
    // A sheet whose width does not divide by 26 is refused; the old one stays.
    EXPECT_FALSE(tarvex_emoji_flags_load((dir_ + "/narrow.tga").c_str()));
    EXPECT_EQ(g_cell_w, 50);
    EXPECT_FALSE(tarvex_emoji_flags_load(""));
}

// RLE TGAs whose headers claim more than they may are refused from the
// header, before anything is allocated or decoded from the zeros past their
// end (both found by the fuzzer): 32 bytes claiming 2,560 x 65,460 pixels
// (167 million, ten times the 4096 x 4096 ceiling), and 21 bytes claiming
// 44,832 x 257 (under the ceiling, but 21 bytes hold at most 21 x 8,256;
// decoded, it took ten seconds).
TEST_F(FlagSheet, AHeaderClaimingMoreThanItMayIsRefusedUndecoded) {
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        int w, h;
    } kCases[] = {
        {"gigapixels",
         {0x01, 0x00, 0x0a, 0x00, 0x41, 0x00, 0x01, 0x00, 0x0a, 0x00, 0x41, 0x00, 0x00, 0x0a, 0xb4, 0xff,
          0x20, 0x01, 0x81, 0xaf, 0x0a, 0x00, 0x0a, 0xb4, 0xff, 0x20, 0x01, 0x81, 0xaf, 0x0a, 0x00, 0x0f},
         2560, 65460},
        {"more than its bytes hold",
         {0x01, 0x00, 0x0a, 0xe5, 0xf1, 0x01, 0x00, 0x00, 0x41, 0x00, 0x01,
          0x81, 0x20, 0xaf, 0x01, 0x01, 0x20, 0x00, 0x0a, 0x00, 0x0f},
         44832, 257},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/huge.tga";
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        fclose(f);
        f = fopen(path.c_str(), "rb");
        int w = 0, h = 0;
        ASSERT_TRUE(lvk_image_probe(f, &w, &h));
        fclose(f);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(lvk_image_load_rgba(path.c_str(), &w, &h), nullptr);
        ASSERT_TRUE(tarvex_emoji_flags_load((dir_ + "/flags.tga").c_str()));
        EXPECT_FALSE(tarvex_emoji_flags_load(path.c_str()));
        EXPECT_EQ(g_cell_w, 50);  // the old sheet stays
    }
}

// A picture is a user's file: a FIFO in its place does not hold the launcher,
// and a device, folder or file over the picture cap is refused with a line.
TEST_F(FlagSheet, APictureThatIsNoFileIsRefusedWithALine) {
    // 2 x 2, 32-bit, uncompressed, top-left origin: it decodes on its own.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
    tga.resize(tga.size() + 16, 0x80);
    int w = 0, h = 0;
    const std::string good = dir_ + "/good.tga";
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char *>(tga.data()), (std::streamsize)tga.size());
    uint8_t *pixels = lvk_image_load_rgba(good.c_str(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    lvk_image_free(pixels);
    int n = 0;
    for (const SpecialFileCase &c : kSpecialFileCases) {
        const std::string path = dir_ + "/special" + std::to_string(n++) + ".tga";
        if (c.kind == kSpecialOverCap) {
            // The same picture padded past the cap: it would decode if read.
            fs::copy_file(good, path);
            fs::resize_file(path, kLvkMaxImageFileBytes + 1);
        } else {
            ASSERT_TRUE(make_special_file(c.kind, path, kLvkMaxImageFileBytes)) << c.name;
        }
        const BoundedRun run = run_bounded([&] {
            int pw = 0, ph = 0;
            return lvk_image_load_rgba(path.c_str(), &pw, &ph) ? 1 : 0;
        });
        EXPECT_EQ(run.code, 0) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("[launcher] cannot read " + path + ": " + c.reason), std::string::npos)
            << c.name << ": " << run.err;
    }
}

// ---------------------------------------------------------------------------
// Font files

// A font file is read as every outside file is: a FIFO does not hold the
// launcher, a link to /dev/zero or a folder is refused, and a file past the
// cap is not taken whole; each is said with its reason, and the atlas keeps
// only the font it had. A real file's bytes reach the atlas as they are.
TEST(FontFiles, AreReadAsEveryOutsideFileIs) {
    const std::string dir = tmp_dir("font_files");
    int n = 0;
    for (const SpecialFileCase &c : kSpecialFileCases) {
        const std::string path = dir + "/special" + std::to_string(n++) + ".ttf";
        ASSERT_TRUE(make_special_file(c.kind, path, kFontFileMaxBytes)) << c.name;
        const BoundedRun run = run_bounded([&] {
            ImGui::CreateContext();
            ImGui::GetIO().Fonts->AddFontDefault();
            const ImWchar ranges[] = {0x2000, 0x206F, 0};
            merge_font_if_present(path.c_str(), 16.0f, 1.0f, ranges);
            return ImGui::GetIO().Fonts->ConfigData.Size == 1 ? 0 : 1;
        });
        EXPECT_EQ(run.code, 0) << c.name << ": " << run.err;
        EXPECT_NE(run.err.find("[launcher] cannot read " + path + ": " + c.reason), std::string::npos)
            << c.name << ": " << run.err;
    }
    const std::string real = dir + "/real.ttf";
    std::ofstream(real, std::ios::binary) << "not a font, but bytes";
    int size = 0;
    void *bytes = font_file_bytes(real.c_str(), &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string((const char *)bytes, (size_t)size), "not a font, but bytes");
    ImGui::MemFree(bytes);
    EXPECT_EQ(font_file_bytes((dir + "/absent.ttf").c_str(), &size), nullptr);
    EXPECT_EQ(size, 0);
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Window fit

TEST(PlatformFit, Cases) {
    const struct {
        int uw, uh, w, h;
    } cases[] = {{1366, 728, 830, 664}, {1024, 600, 820, 536}, {1920, 1080, 1100, 880}, {40, 40, 1100, 880}};
    for (const auto &c : cases) {
        int w = 0, h = 0;
        launcher_platform_fit(1100, 880, c.uw, c.uh, &w, &h);
        EXPECT_EQ(w, c.w) << c.uw << "x" << c.uh;
        EXPECT_EQ(h, c.h) << c.uw << "x" << c.uh;
    }
}

TEST(PlatformFit, ForcedUsableBounds) {
    SDL_Rect r{};
    setenv("LVK_FORCE_USABLE_BOUNDS", "1280x720", 1);
    EXPECT_TRUE(forced_usable_bounds(&r));
    EXPECT_EQ(r.w, 1280);
    EXPECT_EQ(r.h, 720);
    // A bad size is said once, however often the window is fitted.
    const struct {
        const char *value, *line;
    } bad[] = {
        {"0x720", "LVK_FORCE_USABLE_BOUNDS: '0x720' is not allowed (WxH, two whole numbers above 0); using the "
                  "desktop's usable area\n"},
        {"1280x720px", "LVK_FORCE_USABLE_BOUNDS: '1280x720px' is not allowed (WxH, two whole numbers above 0); "
                       "using the desktop's usable area\n"},
        {"abc", "LVK_FORCE_USABLE_BOUNDS: 'abc' is not allowed (WxH, two whole numbers above 0); using the "
                "desktop's usable area\n"},
        {"", ""},
    };
    for (const auto &c : bad) {
        setenv("LVK_FORCE_USABLE_BOUNDS", c.value, 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(forced_usable_bounds(&r)) << c.value;
        EXPECT_FALSE(forced_usable_bounds(&r)) << c.value;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    unsetenv("LVK_FORCE_USABLE_BOUNDS");
}

// ---------------------------------------------------------------------------
// Script parser

TEST(ScriptParser, EdgeList) {
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    setenv("LVK_SCRIPT", " ;;key:escape; wait:3;quit", 1);
    ::testing::internal::CaptureStderr();
    launcher_debug_init();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[dbg] script: 3 commands\n");
    ASSERT_EQ(launcher_debug_command_count(), 3);
    EXPECT_STREQ(launcher_debug_command(0), "key:escape");
    EXPECT_STREQ(launcher_debug_command(1), "wait:3");
    EXPECT_STREQ(launcher_debug_command(2), "quit");

    // Without a window or model: wait skips three steps, quit ends.
    LauncherPlatform none{};
    // key:escape (no window: id 0) goes down, and up at the next step, so a
    // frame sees it held.
    auto queued = [] {
        std::vector<Uint32> types;
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) types.push_back(ev.type);
        return types;
    };
    EXPECT_EQ(launcher_debug_step_impl(&none, nullptr), 0);
    EXPECT_EQ(queued(), std::vector<Uint32>{SDL_KEYDOWN});
    EXPECT_EQ(launcher_debug_step_impl(&none, nullptr), 0);  // wait:3
    EXPECT_EQ(queued(), std::vector<Uint32>{SDL_KEYUP});
    SDL_Event e;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(launcher_debug_step_impl(&none, nullptr), 0);
    EXPECT_EQ(launcher_debug_step_impl(&none, nullptr), 1);

    std::string many;
    for (int i = 0; i < 70; ++i) many += "wait:0;";
    setenv("LVK_SCRIPT", many.c_str(), 1);
    ::testing::internal::CaptureStderr();
    launcher_debug_init();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(launcher_debug_command_count(), 64);

    // A script without quit ends one step after its last command; model
    // commands wait for a model; clamps.
    setenv("LVK_SCRIPT", "cardtab:5;player:-3;click:10.7,20.2,6;click:10,3.7e23;padaxis:6,0;padaxis:0,40000", 1);
    ::testing::internal::CaptureStderr();
    launcher_debug_init();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(launcher_debug_step_impl(&none, nullptr), 0);
    EXPECT_STREQ(launcher_debug_peek(), "cardtab:5");  // held without a model
    auto model = std::make_unique<LauncherModel>();
    memset(model.get(), 0, sizeof *model);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(launcher_debug_step_impl(&none, model.get()), 0);
    EXPECT_EQ(model->save_card_tab, 1);
    EXPECT_EQ(model->config_player, 0);
    int events = 0;
    while (SDL_PollEvent(&e)) ++events;
    EXPECT_EQ(events, 0);  // button 6, a point outside any window, axis 6 and 40,000 queue nothing
    EXPECT_EQ(launcher_debug_step_impl(&none, model.get()), 1);
    unsetenv("LVK_SCRIPT");
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

TEST(ScriptParser, ClickQueuesMotionAndButtonsAtWholePixels) {
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    setenv("LVK_SCRIPT", "click:10.7,20.2", 1);
    ::testing::internal::CaptureStderr();
    launcher_debug_init();
    ::testing::internal::GetCapturedStderr();
    LauncherPlatform none{};
    EXPECT_EQ(launcher_debug_step_impl(&none, nullptr), 0);
    SDL_Event e;
    std::vector<SDL_Event> got;
    while (SDL_PollEvent(&e))
        if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) got.push_back(e);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].type, (Uint32)SDL_MOUSEBUTTONDOWN);
    EXPECT_EQ(got[1].button.x, 10);
    EXPECT_EQ(got[1].button.y, 20);
    EXPECT_EQ(got[1].button.button, 1);
    unsetenv("LVK_SCRIPT");
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// ---------------------------------------------------------------------------
// Colour key

TEST(ColorKey, ToleranceTwentyFourAgainstTwentyFive) {
    std::vector<uint8_t> px = {100, 100, 100, 255,   124, 110, 90, 255,  125, 100, 100, 255,
                               100, 76, 100, 255,    100, 100, 75, 255,  100, 100, 100, 255};
    launcher_texture_color_key(px.data(), 6, 1, 24);
    EXPECT_EQ(px[3], 0);    // the key pixel itself
    EXPECT_EQ(px[7], 0);    // 24, 10, 10
    EXPECT_EQ(px[11], 255); // 25
    EXPECT_EQ(px[15], 0);   // 24 below
    EXPECT_EQ(px[19], 255); // 25 below
    EXPECT_EQ(px[23], 0);
    EXPECT_EQ(px[4], 124);  // colours stay
}

// ---------------------------------------------------------------------------
// Entry hand-offs

TEST(RunWindow, PickerSelfTestPrintsThreeLinesWithoutAWindow) {
    const std::string dir = tmp_dir("picker");
    const std::string stub = dir + "/zenity";
    {
        std::ofstream f(stub);
        f << "#!/bin/sh\necho /games/picked.bin\nexit 0\n";
    }
    fs::permissions(stub, fs::perms::owner_all);
    const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);
    setenv("TARVEX_UI_PICKER_SELFTEST", "1", 1);
    ::testing::internal::CaptureStdout();
    TarvexLauncherCSettings settings{};
    const int rc = tarvex_launcher_run_window("t", &settings, nullptr, "", "");
    const std::string out = ::testing::internal::GetCapturedStdout();
    unsetenv("TARVEX_UI_PICKER_SELFTEST");
    setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(out,
              "[picker-selftest] native_available=1\n"
              "[picker-selftest] result=1 path=[/games/picked.bin]\n"
              "[picker-selftest] builtin_fallback=no\n");
}

TEST(RunWindow, NetplayHandoffWithoutCallbacksWritesTheStatusLine) {
    const std::string dir = tmp_dir("handoff");
    const std::string record = dir + "/launch.rec";
    std::ofstream(record) << "{}";
    setenv("TARVEX_NETPLAY_LAUNCH", record.c_str(), 1);
    TarvexLauncherCSettings settings{};
    memset(settings.netplay_seat, 7, sizeof settings.netplay_seat);
    ::testing::internal::CaptureStderr();
    const int rc = tarvex_launcher_run_window("t", &settings, nullptr, "", "");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(getenv("TARVEX_NETPLAY_LAUNCH"), nullptr);
    EXPECT_EQ(read_all(record + ".status"),
              "{\"ok\":false,\"why\":\"this build of the game cannot start a match it did not negotiate itself; "
              "update the game\"}\n");
    EXPECT_NE(err.find("netplay handoff: this build of the game"), std::string::npos);
}

TEST(HandoffStatus, EscapesControlCharactersQuotesAndBackslashes) {
    const std::string dir = tmp_dir("status");
    handoff_status((dir + "/r").c_str(), false, "a\"b\\c\td\ne");
    EXPECT_EQ(read_all(dir + "/r.status"), "{\"ok\":false,\"why\":\"a\\\"b\\\\c d e\"}\n");
    handoff_status((dir + "/s").c_str(), true, nullptr);
    EXPECT_EQ(read_all(dir + "/s.status"), "{\"ok\":true}\n");
    handoff_status("", true, nullptr);  // no status file, no crash
}

}  // namespace
