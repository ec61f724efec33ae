// The game panel of disc consoles drawn headless from fake launch
// descriptions: the verdict block, the save row, the artwork gallery, the
// cover job with an injected download, and the disc and PLAYSTATION 2
// layouts. Textures are faked from the image headers (no GL here).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cover_art.h"
#include "launcher_widgets.h"
#include "special_files.h"
#include "pictures.h"
#include "stb_glue.h"
#include "ui_harness.h"
#include "window_test_env.h"

namespace fs = std::filesystem;

namespace {

// Gives the 32-bit colour the probe records, with red in the lowest byte and alpha in the highest.
// Adding 0.5 rounds instead of truncating: for kRed, 0.945 * 255 = 240.975 becomes 241 (0xF1) and
// 0.322 gives 82 (0x52), so the result is 0xFF5252F1. Inputs have to lie in 0 to 1, or a channel
// would spill into the next one.
uint32_t packed(const LvkColor &c) {
    auto b = [](float v) { return (uint32_t)(v * 255.0f + 0.5f); };
    return b(c.r) | b(c.g) << 8 | b(c.b) << 16 | b(c.a) << 24;
}
// The failure colour is a constant here, while the good, warn and muted colours are taken from the
// theme of the HeadlessUi.
const LvkColor kRed{0.945f, 0.322f, 0.322f, 1.0f};
// What a checklist row shows when it has no value. It differs from the empty string that row_of
// returns for a row that was not drawn.
const char *const kDash = "\xE2\x80\x94";

// Replaces whatever the file held. The stream is a temporary that closes at the end of the
// statement, so the bytes are on disk before the next line reads them, and binary mode leaves line
// ends alone.
void write_text(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// An RGB PNG of w x h in one colour (big enough for the cover check).
void write_png(const std::string &path, int w, int h) {
    // The cast comes first so that the whole product is computed in size_t and not in int.
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    // A fixed seed gives the same picture on every run.
    uint32_t x = 12345;
    for (uint8_t &v : rgb) v = (uint8_t)((x = x * 1103515245u + 12345u) >> 24);  // noise: over 1 KiB compressed
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but carries
    // on.
    ASSERT_EQ(lvk_png_write_rgb(path.c_str(), w, h, rgb.data()), 0);
}

// Only a PNG header claiming w x h: the fake loader reads no further.
void write_png_header(const std::string &path, uint32_t w, uint32_t h) {
    // The length 16 is passed because the literal contains zero bytes, at which a plain conversion
    // would stop. It covers the 8 signature bytes, the 4-byte chunk length (13) and the 4-byte
    // chunk type.
    std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the high byte first, so 4096 is written as 00 00 10 00.
    for (uint32_t v : {w, h})
        for (int sh = 24; sh >= 0; sh -= 8) s += (char)((v >> sh) & 0xFF);
    // The rest of the 13 header bytes: 8 bits per channel, colour type 2 (RGB), then compression,
    // filter and interlace at 0. The length is again explicit because of the zeros.
    s += std::string("\x08\x02\x00\x00\x00", 5);
    // Fills the place of the chunk's checksum with zeros, not a computed value, so these files
    // suit only a reader that does not verify it.
    s += std::string(4, '\0');
    write_text(path, s);
}

// Textures from the image header alone; ids count up, frees are counted.
std::vector<std::string> s_loaded;
// Counts textures released through fake_free since the last Fresh; entries with id 0 do not count.
int s_freed;
// Returns a texture with id 0 both when the file does not open and when its header is not
// recognised. The tests rely on that zero to tell a failed load from a real one.
LauncherTexture fake_load(const char *path) {
    LauncherTexture t{};
    FILE *f = fopen(path, "rb");
    if (!f) return t;
    int w = 0, h = 0;
    if (lvk_image_probe(f, &w, &h)) {
        // The name is recorded before the id is computed, so the first id is 101 and a loaded
        // picture can never get id 0.
        s_loaded.push_back(fs::path(path).filename().string());
        t = LauncherTexture{(uint32_t)(100 + s_loaded.size()), w, h, false};
    }
    fclose(f);
    return t;
}
void fake_free(LauncherTexture *t) {
    // Only a live texture counts, and its id is zeroed afterwards, so freeing the same object
    // twice adds one and not two. A file that failed to load adds nothing.
    if (t->id) ++s_freed;
    t->id = 0;
}

// Globals of the screens back to a fresh run for each test.
struct Fresh {
    // Tests declare this object first, so it is built before the window and the model and
    // destroyed after them. The counters start at zero here, which lets tests compare s_freed with
    // exact numbers.
    Fresh() {
        g_art_texture_load = fake_load;
        g_art_texture_free = fake_free;
        s_loaded.clear();
        s_freed = 0;
        g_artwork.clear();
        g_boxart = LauncherTexture{};
        g_cover_path.clear();
        g_cover_line[0] = '\0';
        // Marks the download tool as found, so the cover button does not depend on whether the
        // machine running the tests has curl. 0 stands for not found and -1 for not looked up yet.
        g_cover_tool = 1;
        g_verdict_ok = g_verdict_warn = g_verdict_bad = g_verdict_none = LauncherTexture{};
    }
    // Takes the made-up texture ids out of the globals while the fakes are still installed, and
    // only then puts the real loader, free and fetch functions back.
    ~Fresh() {
        g_artwork.clear();
        g_boxart = LauncherTexture{};
        g_art_texture_load = launcher_texture_load;
        g_art_texture_free = launcher_texture_free;
        g_cover_fetch = launcher_cover_fetch_curl;
        g_cover_fetch_user = nullptr;
        g_cover_tool = -1;
    }
};

// The config is static so that it outlives the call. There is only one, and each call overwrites
// it, so a pointer to it kept from an earlier model would show the newest console's values. Tests
// that build several consoles need to keep this in mind.
std::unique_ptr<LauncherModel> console_model(const char *platform, const char *name) {
    static TarvexLauncherCConfig s_config;
    s_config = TarvexLauncherCConfig{};
    s_config.title = "Disc Game";
    s_config.region = "NTSC-U";
    s_config.console_name = name;
    s_config.platform_id = platform;
    s_config.media_noun = "Disc";
    s_config.max_players = 2;
    TarvexLauncherCSettings settings{};
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &s_config, "");
    return m;
}

// Fills in the fields as if a disc had been chosen and checked; nothing is read, so the path need
// not exist. The serial state, SBI state, track count and region mismatch fields are not reset, so
// a test sets what it needs after this call, and reusing a model keeps the earlier values.
void give_disc(LauncherModel *m, int verdict, const char *serial = "SLUS-01234") {
    m->has_rom = true;
    snprintf(m->rom_path, sizeof m->rom_path, "/discs/game.cue");
    snprintf(m->rom_file_name, sizeof m->rom_file_name, "game.cue");
    m->disc_verdict = verdict;
    snprintf(m->disc_serial, sizeof m->disc_serial, "%s", serial);
    snprintf(m->disc_region, sizeof m->disc_region, "NTSC-U");
    m->disc_header_ok = true;
}

// Draws `body` in one plain window the size of the display.
void in_window(HeadlessUi &ui, LauncherModel *m, const std::function<void()> &body) {
    // Renders exactly one frame. The probe then describes that frame, so an item found earlier has
    // to be looked up again after the next call, and a missing item means it was not drawn this
    // time.
    ui.frame(m, [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(ui.width, ui.height));
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    });
}

// ---------------------------------------------------------------------------
// Verdict block

TEST(VerdictBlock, HeadlineByVerdictWithAndWithoutIcons) {
    Fresh fresh;
    HeadlessUi ui(900, 700, "psx");
    auto m = console_model("psx", "PLAYSTATION");
    const LvkColor &good = ui.theme.good, &warn = ui.theme.warn, &muted = ui.theme.text_muted;
    // With no disc the headline is muted and has no mark. With a disc, verdict 0 and the
    // out-of-range 99 both have to land on the same "not recognized" headline, which takes the
    // verdict_none icon but a cross when icons are missing.
    const struct {
        bool disc;
        int verdict;
        const char *text;
        const LvkColor *color;
        const char *icon;      // with the icons loaded
        const char *fallback;  // without: the mark drawn instead (null: an empty square)
    } cases[] = {
        {false, 0, "No disc selected", &muted, "verdict_none", nullptr},
        {true, 1, "Disc verified", &good, "verdict_ok", "mark_ok"},
        {true, 2, "Disc verified (warnings)", &warn, "verdict_warn", "mark_cross"},
        {true, 3, "Disc verification failed", &kRed, "verdict_bad", "mark_cross"},
        {true, 99, "Disc not recognized", &warn, "verdict_none", "mark_cross"},
        {true, 0, "Disc not recognized", &warn, "verdict_none", "mark_cross"},
    };
    for (bool icons : {false, true}) {
        // The icon is 64 x 32 so that its width and height differ; a square one would not show
        // whether the aspect is kept.
        const LauncherTexture none{}, icon{7, 64, 32, false};
        g_verdict_ok = g_verdict_warn = g_verdict_bad = g_verdict_none = icons ? icon : none;
        for (const auto &c : cases) {
            // The model is shared by all cases and give_disc only ever sets has_rom, so without
            // this reset the first case of the second pass would still have the disc of the last
            // case.
            m->has_rom = false;
            if (c.disc) give_disc(m.get(), c.verdict);
            float x0 = 0;
            in_window(ui, m.get(), [&] {
                // The content starts inside the window's padding, so the left edge of the 600 px
                // block is taken here, before anything is drawn, and not assumed to be 0.
                x0 = ImGui::GetCursorScreenPos().x;
                draw_verdict_block(m.get(), ui.theme, 600, false, false);
            });
            const ProbeItem *text = ui_probe_find(c.text, "text");
            ASSERT_NE(text, nullptr) << c.text;
            EXPECT_EQ(text->color, packed(*c.color)) << c.text;
            const ProbeItem *shown = ui_probe_find(c.icon, "icon");
            EXPECT_EQ(shown != nullptr, icons) << c.text;
            if (icons) {
                // 1.35 x the font size high, the icon's aspect kept (2:1).
                EXPECT_FLOAT_EQ(shown->height(), 1.35f * ui.theme.font_size);
                // Twice the 1.35 height, because the fake icon is twice as wide as it is high.
                EXPECT_FLOAT_EQ(shown->width(), 2.7f * ui.theme.font_size);
                // Icon, 6 px, text: centred in the 600 px width.
                const float row = shown->width() + 6 + std::ceil(text->width());
                // The space left over is split evenly. With a row of 200 px, for example, the icon
                // has to start (600 - 200) / 2 = 200 px from the block's left edge. One pixel of
                // slack allows for rounding.
                EXPECT_NEAR(shown->min.x - x0, (600 - row) / 2, 1.0f) << c.text;
            } else {
                // The checklist below draws marks of the same kinds, so only a mark that ends no
                // lower than the headline text, give or take a pixel, counts as the headline's
                // own.
                const char *headline_mark = nullptr;
                for (const ProbeItem &it : ui_probe_items())
                    if ((it.kind == "mark_ok" || it.kind == "mark_cross") && it.max.y <= text->max.y + 1) {
                        headline_mark = it.kind.c_str();
                        break;
                    }
                if (c.fallback)
                    EXPECT_STREQ(headline_mark, c.fallback) << c.text;
                else
                    EXPECT_EQ(headline_mark, nullptr) << c.text;
            }
        }
    }
}

// The value of the checklist row `key` (the next text in its row) and its mark.
struct Row {
    std::string value, mark;
    uint32_t mark_color = 0;
};
// Finds the row by position, since the probe lists items without saying which row they belong to.
// A key that was not drawn gives an empty Row, so comparing the value with kDash also proves that
// the row exists.
Row row_of(const char *key) {
    Row r;
    const ProbeItem *k = ui_probe_find(key, "text");
    if (!k) return r;
    for (const ProbeItem &it : ui_probe_items()) {
        // Skips items that do not overlap the key in height or do not start to the right of it,
        // which leaves just the rest of the same row.
        if (it.min.y > k->max.y || it.max.y < k->min.y || it.min.x <= k->min.x) continue;
        // Keeps the first text to the right of the key, so further text in the row does not
        // replace the value.
        if (it.kind == "text" && r.value.empty()) r.value = it.label;
        if (it.kind == "mark_ok" || it.kind == "mark_cross") {
            r.mark = it.kind;
            r.mark_color = it.color;
        }
    }
    return r;
}

TEST(VerdictBlock, FullAndShortChecklists) {
    Fresh fresh;
    HeadlessUi ui(900, 700, "psx");
    auto psx = console_model("psx", "PLAYSTATION");
    // No disc: dashes and no marks.
    in_window(ui, psx.get(), [&] { draw_verdict_block(psx.get(), ui.theme, 600, false, false); });
    for (const char *key : {"Serial", "Region", "ISO header", "SBI File"}) {
        EXPECT_EQ(row_of(key).value, kDash) << key;
        EXPECT_EQ(row_of(key).mark, "") << key;
    }
    // The Tracks row belongs to netplay, which this model does not have yet; it appears further
    // down once has_netplay is set.
    EXPECT_EQ(ui_probe_find("Tracks", "text"), nullptr);

    // A failed disc with the wrong serial, not the build's image, SBI missing,
    // netplay with an unusable dump.
    give_disc(psx.get(), 3, "SLES-00002");
    psx->disc_serial_state = 2;
    psx->disc_header_ok = false;
    psx->disc_not_build_image = true;
    psx->disc_sbi_state = 1;
    psx->has_netplay = true;
    // The row shows the count while its mark follows disc_mount_ok, so the expected result is the
    // value "2" next to a cross.
    psx->disc_track_count = 2;
    psx->disc_mount_ok = 0;
    in_window(ui, psx.get(), [&] { draw_verdict_block(psx.get(), ui.theme, 600, false, false); });
    // The colour separates two kinds of failure. The wrong serial and the wrong image are red,
    // while the header mismatch, the missing SBI file and the unusable tracks use the warning
    // colour. Region stays good in the same table, so one bad row does not spill over to the
    // others.
    const struct {
        const char *key, *value, *mark;
        const LvkColor *color;
    } full[] = {
        {"Serial", "SLES-00002", "mark_cross", &kRed},
        {"Region", "NTSC-U", "mark_ok", &ui.theme.good},
        {"ISO header", "Mismatch", "mark_cross", &ui.theme.warn},
        {"Disc image", "Not the image this build was made from", "mark_cross", &kRed},
        {"SBI File", "Missing", "mark_cross", &ui.theme.warn},
        {"Tracks", "2", "mark_cross", &ui.theme.warn},
    };
    for (const auto &c : full) {
        const Row r = row_of(c.key);
        EXPECT_EQ(r.value, c.value) << c.key;
        EXPECT_EQ(r.mark, c.mark) << c.key;
        EXPECT_EQ(r.mark_color, packed(*c.color)) << c.key;
    }
    // SBI states: 2 OK, 0 N/A without a mark, another value N/A with a cross.
    for (const auto &[state, value, mark] : {std::tuple{2, "OK", "mark_ok"}, std::tuple{0, "N/A", ""},
                                             std::tuple{5, "N/A", "mark_cross"}}) {
        // Only this field changes between draws; the rest of the failed disc from above stays in
        // place.
        psx->disc_sbi_state = state;
        in_window(ui, psx.get(), [&] { draw_verdict_block(psx.get(), ui.theme, 600, false, false); });
        EXPECT_EQ(row_of("SBI File").value, value) << state;
        EXPECT_EQ(row_of("SBI File").mark, mark) << state;
    }

    // The short table (psp): Region, Disc image, Tracks only when netplay.
    auto psp = console_model("psp", "PSP");
    // Guards the premise of what follows: without a profile that asks for the short table, the
    // rows checked below would be the wrong ones. Testing the pointer first avoids reading through
    // null.
    ASSERT_TRUE(psp->profile && psp->profile->short_checklist);
    in_window(ui, psp.get(), [&] { draw_verdict_block(psp.get(), ui.theme, 600, false, false); });
    EXPECT_EQ(row_of("Region").value, kDash);
    EXPECT_EQ(row_of("Region").mark, "");
    EXPECT_EQ(row_of("Disc image").value, kDash);
    give_disc(psp.get(), 1);
    // Blanked after give_disc, which fills it in. With a disc, an unknown region is a dash with a
    // cross; without a disc, as checked just above, it is a dash with no mark.
    psp->disc_region[0] = '\0';
    in_window(ui, psp.get(), [&] { draw_verdict_block(psp.get(), ui.theme, 600, false, false); });
    EXPECT_EQ(ui_probe_find("Serial", "text"), nullptr);
    EXPECT_EQ(ui_probe_find("ISO header", "text"), nullptr);
    EXPECT_EQ(row_of("Region").value, kDash);
    EXPECT_EQ(row_of("Region").mark, "mark_cross");
    EXPECT_EQ(row_of("Disc image").value, "Matches");
    EXPECT_EQ(row_of("Disc image").mark, "mark_ok");
    EXPECT_EQ(ui_probe_find("Tracks", "text"), nullptr);
}

// Draws the same failing disc repeatedly and watches the global reveal flag, then runs the
// complete launcher to see that the flag leads to scrolling.
TEST(VerdictBlock, ASerialNoteIsRevealedOnExactlyTwoFramesAndScrolledIntoView) {
    Fresh fresh;
    HeadlessUi ui(900, 700, "psx");
    auto m = console_model("psx", "PLAYSTATION");
    give_disc(m.get(), 3, "SLES-00002");
    m->disc_serial_state = 2;
    snprintf(m->needed_serial, sizeof m->needed_serial, "SLUS-01234");
    const char *note = "This disc is SLES-00002. This build needs SLUS-01234.";
    std::vector<bool> revealed;
    for (int frame = 0; frame < 4; ++frame) {
        // The draw call is expected to raise this flag, so it is lowered before every frame;
        // otherwise a value left from the previous frame would be recorded as this frame's.
        g_disc_note_reveal = false;
        in_window(ui, m.get(), [&] { draw_verdict_block(m.get(), ui.theme, 600, false, true); });
        revealed.push_back(g_disc_note_reveal);
    }
    // Four frames are drawn to show that the request also stops. If it went on, the panel would be
    // pulled back to the note on every frame.
    EXPECT_EQ(revealed, (std::vector<bool>{true, true, false, false}));
    const ProbeItem *shown = ui_probe_find(note, "text");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->color, packed(kRed));
    // The recorded range has to match where the note was really drawn, in screen coordinates.
    EXPECT_FLOAT_EQ(g_disc_note_top, shown->min.y);
    EXPECT_FLOAT_EQ(g_disc_note_bottom, shown->max.y);
    // Another game file starts the bookkeeping afresh; no error note clears it.
    EXPECT_FALSE(verdict_note_reveal(m.get(), "", false));
    EXPECT_STREQ(m->disc_note_seen, "");

    // The whole launcher in a short window: the note starts below the body
    // and is scrolled up into it.
    HeadlessUi low(1280, 560, "psx");
    auto d = console_model("psx", "PLAYSTATION");
    give_disc(d.get(), 3, "SLES-00002");
    d->disc_serial_state = 2;
    snprintf(d->needed_serial, sizeof d->needed_serial, "SLUS-01234");
    // Four frames cover the two on which the note is revealed and leave two more for the scrolling
    // to settle.
    low.frames(d.get(), 4);
    const ProbeItem *after = ui_probe_find(note, "text");
    ASSERT_NE(after, nullptr);
    // With a height of 560 the note's lower edge may reach at most 560 - 92 = 468.
    EXPECT_LE(after->max.y, low.height - 92);
    EXPECT_GE(after->min.y, 0.0f);
}

// ---------------------------------------------------------------------------
// Save row

struct SaveFiles {
    // The folder has to be declared before the paths, because members are initialised in order and
    // each path is built from it.
    std::string dir = tmp_dir("save_row");
    std::string record = dir + "/game.sav", text = dir + "/password.txt", battery = dir + "/game.srm";
    ~SaveFiles() {
        // A test takes write permission off this folder. If it ended early the contents could not
        // be deleted, so the permission is restored first.
        chmod(dir.c_str(), 0755);
        fs::remove_all(dir);
    }
};

// Accepted texts hold exactly twelve digits from 1 to 8, with dashes, blanks, tabs and line ends
// skipped wherever they stand. Eleven or thirteen digits, a 0 or 9, a full stop, letters and a
// full-width digit are all refused.
TEST(SaveRow, PasswordAcceptRejectTable) {
    const struct {
        const char *text;
        bool ok;
    } cases[] = {
        {"123456781234", true},       {"1234-5678-1234", true},  {" 1234 5678\t1234\r\n", true},
        {"8888-8888-8888", true},     {"1234-5678-123", false},  {"1234-5678-12341", false},
        {"1234-5678-1230", false},    {"1234-5678-1239", false}, {"1234.5678.1234", false},
        {"", false},                  {"abcd-efgh-ijkl", false}, {"１234-5678-1234", false},
    };
    for (const auto &c : cases) {
        uint8_t d[12];
        EXPECT_EQ(save_password_parse(c.text, d), c.ok) << c.text;
    }
    // Through the row's store: an accepted text is written, a rejected one
    // leaves the file as it was.
    SaveFiles f;
    LauncherModel m{};
    m.password_record_path = f.record.c_str();
    // Fills the file with one recognisable byte, so that any byte the store touches, or wrongly
    // touches, shows up in the comparisons below.
    write_text(f.record, std::string(2048, '\x11'));
    const std::vector<char> before = read_all(f.record);
    for (const auto &c : cases)
        if (!c.ok) save_password_store(&m, c.text);
    EXPECT_EQ(read_all(f.record), before);
    save_password_store(&m, "1234-5678-1234");
    EXPECT_STREQ(m.password_text, "1234-5678-1234");
    // The record by hand: magic, version 1, digit values, check byte 86
    // (0x9A XOR each digit, times 33 between digits, mod 256).
    const std::vector<char> after = read_all(f.record);
    ASSERT_EQ(after.size(), 2048u);
    // Seven letters, a zero and the version make 9 bytes, the digits fill positions 9 to 20 and
    // the check byte is at 21. The check starts 154 ^ 1 = 155, 155 * 33 mod 256 = 251, 251 ^ 2 =
    // 249, and so on; the last step is 82 ^ 4 = 86, with no multiplication after it.
    const char want[22] = {'Q', 'V', 'H', 'P', 'A', 'S', 'S', 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 86};
    EXPECT_EQ(std::vector<char>(after.begin(), after.begin() + 22), std::vector<char>(want, want + 22));
    // The first byte after the 22-byte record keeps its old value, so a store changes only its own
    // range in a file that may hold other save data.
    EXPECT_EQ(after[22], '\x11');
}

// The record's writer reads the file's size first: a FIFO, a device or a
// folder at its path is refused with a line, not filled with a mebibyte of
// zeros (which a FIFO without a reader takes forever).
TEST(SaveRow, ThePasswordRecordIsWrittenOnlyOverARegularFile) {
    const uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
    for (const SpecialFileCase &c : kSpecialFileCases) {
        if (c.kind == kSpecialOverCap) continue;  // a writer has no cap
        SaveFiles f;
        // Clears the path so the special file can be created there; the result is ignored because
        // normally nothing exists yet.
        std::remove(f.record.c_str());
        ASSERT_TRUE(make_special_file(c.kind, f.record, 0)) << c.name;
        // The writer's answer comes back as the code, with 0 for a refusal, and what it printed
        // comes back in err. The size passed is 1 << 20, the mebibyte that must not be poured into
        // the target.
        const BoundedRun run =
            run_bounded([&] { return save_password_write_record(f.record.c_str(), 0, 1 << 20, digits) ? 1 : 0; });
        EXPECT_EQ(run.code, 0) << c.name << ": " << run.err;
        if (c.kind != kSpecialDirectory) {  // a folder does not open for writing at all
            EXPECT_NE(run.err.find("[launcher] cannot write " + f.record + ": " + c.reason), std::string::npos)
                << c.name << ": " << run.err;
        }
    }
}

TEST(SaveRow, OffsetThreeThousandPadsAnEmptyFileAndABadCheckByteReadsNotSet) {
    SaveFiles f;
    write_text(f.record, "");
    const uint8_t digits[12] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    // The offset lies beyond both the empty file and the size of 2048 passed here. The gap is
    // filled with zeros and the file ends right after the record, at 3000 + 22 = 3022 bytes.
    ASSERT_TRUE(save_password_write_record(f.record.c_str(), 3000, 2048, digits));
    std::vector<char> bytes = read_all(f.record);
    ASSERT_EQ(bytes.size(), 3022u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 3000, '\0'), 3000);
    EXPECT_EQ(std::string(bytes.data() + 3000, 7), "QVHPASS");
    // After four 8s the check value is 90, and 90 * 33 mod 256 = 154 is the starting value again.
    // The sequence therefore repeats every four digits, and twelve of them end on 90 too.
    EXPECT_EQ((uint8_t)bytes[3021], 90);  // by hand for twelve 8s

    LauncherModel m{};
    m.password_record_path = f.record.c_str();
    m.password_record_offset = 3000;
    launcher_model_password_reload(&m);
    EXPECT_STREQ(m.password_text, "8888-8888-8888");
    // Flips one bit of the check byte, 90 to 91, and leaves the magic and digits valid, so nothing
    // but the check can make the reload come back empty.
    bytes[3021] ^= 1;
    std::ofstream(f.record, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
    launcher_model_password_reload(&m);
    EXPECT_STREQ(m.password_text, "");

    // The row shows "(Not set)"; Edit, typing and Save store the password.
    HeadlessUi ui(900, 400, "psx");
    m.password_caption = "Continue code";
    auto draw = [&] { draw_save_row(&m, ui.theme); };
    in_window(ui, &m, draw);
    EXPECT_NE(ui_probe_find("Continue code", "text"), nullptr);
    const ProbeItem *unset = ui_probe_find("(Not set)", "text");
    ASSERT_NE(unset, nullptr);
    EXPECT_EQ(unset->color, packed(ui.theme.text_muted));
    // A click takes three frames: the pointer moves over the button, presses, and releases, which
    // is when an ImGui button reports the press. The position is read before the first draw, since
    // each frame replaces the probe's items. A missing button ends only this lambda, not the test.
    auto click = [&](const char *label) {
        const ProbeItem *b = ui_probe_find(label, "button");
        ASSERT_NE(b, nullptr) << label;
        ui.mouse = b->centre();
        in_window(ui, &m, draw);
        ui.mouse_down = true;
        in_window(ui, &m, draw);
        ui.mouse_down = false;
        in_window(ui, &m, draw);
    };
    click("Edit");
    // One more frame after the click, so that the row is drawn in its editing form and the input
    // field can be found.
    in_window(ui, &m, draw);
    const ProbeItem *field = ui_probe_find("##pwedit", "input");
    ASSERT_NE(field, nullptr);
    // The field has to be clicked first, because typed characters go to whichever input has the
    // focus.
    ui.mouse = field->centre();
    ui.mouse_down = true;
    in_window(ui, &m, draw);
    ui.mouse_down = false;
    in_window(ui, &m, draw);
    // Only queues the characters; the next frame hands them to the field, so a frame has to be
    // drawn before Save is pressed.
    ImGui::GetIO().AddInputCharactersUTF8("1111 2222 3333");
    in_window(ui, &m, draw);
    click("Save");
    EXPECT_STREQ(m.password_text, "1111-2222-3333");
    // The record was overwritten in place at offset 3000, so the size has not changed.
    EXPECT_EQ(read_all(f.record).size(), 3022u);
    in_window(ui, &m, draw);
    EXPECT_NE(ui_probe_find("Edit", "button"), nullptr);
}

TEST(SaveRow, TextPasswordIsWrittenAsALine) {
    SaveFiles f;
    LauncherModel m{};
    m.password_text_path = f.text.c_str();
    // With only the text path set, the digit rules do not apply and letters and blanks are kept.
    // The line end goes into the file but not into password_text.
    save_password_store(&m, "FREE TEXT 9");
    // Each read_all makes its own copy of the file, and both copies live until the end of the
    // whole expression, so the pointer stays valid while the string is built.
    EXPECT_EQ(std::string(read_all(f.text).data(), read_all(f.text).size()), "FREE TEXT 9\n");
    EXPECT_STREQ(m.password_text, "FREE TEXT 9");
}

TEST(SaveRow, BatteryImportAndClear) {
    SaveFiles f;
    LauncherModel m{};
    m.has_battery_save = true;
    m.battery_save_path = f.battery.c_str();
    HeadlessUi ui(900, 400, "psx");
    auto draw = [&] { draw_save_row(&m, ui.theme); };
    in_window(ui, &m, draw);
    EXPECT_NE(ui_probe_find("no save yet", "text"), nullptr);
    // With no save file there is nothing to clear, but importing one is still possible.
    EXPECT_FALSE(ui_probe_find("Clear", "button")->enabled);
    EXPECT_TRUE(ui_probe_find("Import", "button")->enabled);

    // Importing the save itself does nothing; another file replaces it and
    // the old save becomes the backup.
    write_text(f.battery, "old save");
    save_battery_import(&m, f.battery.c_str());
    EXPECT_FALSE(fs::exists(f.battery + ".bak"));
    // The import must not leave its working copy behind either.
    EXPECT_FALSE(fs::exists(f.battery + ".import.tmp"));
    const std::string other = f.dir + "/other.sav";
    write_text(other, "new save");
    save_battery_import(&m, other.c_str());
    EXPECT_EQ(std::string(read_all(f.battery).data(), 8), "new save");
    EXPECT_EQ(std::string(read_all(f.battery + ".bak").data(), 8), "old save");
    in_window(ui, &m, draw);
    EXPECT_NE(ui_probe_find("game.srm", "text"), nullptr);
    EXPECT_TRUE(ui_probe_find("Clear", "button")->enabled);

    // Clear with a read-only folder: the backup cannot be written, the save stays.
    fs::remove(f.battery + ".bak");
    chmod(f.dir.c_str(), 0555);
    // The superuser can write to the folder despite its mode, and then the refusal could not
    // happen. The check therefore runs only when the folder really is read-only for this user.
    if (access((f.dir + "/.").c_str(), W_OK) != 0) {
        EXPECT_FALSE(save_battery_clear(f.battery.c_str()));
        EXPECT_TRUE(fs::exists(f.battery));
    }
    // Write permission has to come back before the next clear, which is expected to succeed.
    chmod(f.dir.c_str(), 0755);
    // Clear keeps a complete backup and removes the save.
    EXPECT_TRUE(save_battery_clear(f.battery.c_str()));
    EXPECT_FALSE(fs::exists(f.battery));
    EXPECT_EQ(std::string(read_all(f.battery + ".bak").data(), 8), "new save");
}

// ---------------------------------------------------------------------------
// Artwork gallery

TEST(Gallery, RankOrderAndOddEntries) {
    const std::string dir = tmp_dir("gallery_order");
    const std::string serial = dir + "/SLUS-01234";
    fs::create_directories(serial + "/sub.png");  // a folder is no picture
    for (const char *name : {"Back.png", "front.jpg", "disc.tga", "extra.png", "b_front.png", "notes.txt", ".png"})
        write_text(serial + "/" + name, "x");
    // A link to nothing is left out, while a link to an existing picture is listed under the
    // link's own name. Its upper-case .JPEG also shows that the extension's case does not matter.
    fs::create_symlink(serial + "/missing.png", serial + "/dangling.png");
    fs::create_symlink(serial + "/extra.png", serial + "/link.JPEG");
    std::vector<std::string> names;
    for (const fs::path &p : launcher_artwork::scan(dir, "SLUS-01234")) names.push_back(p.filename().string());
    // ".png" has the extension-less name ".png": not a picture by extension.
    EXPECT_EQ(names, (std::vector<std::string>{"b_front.png", "front.jpg", "Back.png", "disc.tga", "extra.png",
                                               "link.JPEG"}));
    const struct {
        const char *name;
        int rank;
    } ranks[] = {{"FRONT.png", 0}, {"frontback.png", 0}, {"xBACKx.tga", 1}, {"Disc2.jpg", 2}, {"cover.png", 3}};
    // The word may stand anywhere in the name and in any case. When two match, the lower rank
    // wins: "frontback.png" is 0, not 1.
    for (const auto &r : ranks) EXPECT_EQ(launcher_artwork::rank(r.name), r.rank) << r.name;
    EXPECT_TRUE(launcher_artwork::before("/a/front", "/a/front2"));
    fs::remove_all(dir);
}

TEST(Gallery, BadSerialsScanNothingAndShowThePlaceholder) {
    Fresh fresh;
    const std::string dir = tmp_dir("gallery_bad");
    const std::string long_serial(65, 'A');
    // Each name gets a real folder with a front.png in it, so an empty scan means that the serial
    // itself was refused and not that nothing was there.
    for (const std::string &s : {std::string("a/b"), long_serial, std::string(".hidden"), std::string("..")}) {
        fs::create_directories(dir + "/" + s);
        write_text(dir + "/" + s + "/front.png", "x");
        EXPECT_TRUE(launcher_artwork::scan(dir, s).empty()) << s;
    }
    // Together with the 65-letter name above, this pins the limit: 64 characters are still
    // accepted.
    EXPECT_TRUE(launcher_artwork::serial_is_folder_name(std::string(64, 'A')));
    HeadlessUi ui(900, 700, "psx");
    auto m = console_model("psx", "PLAYSTATION");
    m->artwork_root = dir.c_str();
    snprintf(m->disc_serial, sizeof m->disc_serial, "a/b");
    in_window(ui, m.get(), [&] { draw_artwork_gallery(m.get(), 300, 400); });
    EXPECT_NE(ui_probe_find("cartridge", "art"), nullptr);
    EXPECT_NE(ui_probe_find("No readable cover images in this folder.", "text"), nullptr);
    EXPECT_TRUE(s_loaded.empty());
    fs::remove_all(dir);
}

// Files that are no picture fill no pixel budget, so the gallery is bounded
// by what it looks at and opens: the first 1,024 entries of the folder, and
// 64 files opened, each bound with one line.
TEST(Gallery, LooksAtTheFirst1024EntriesAndOpens64Files) {
    Fresh fresh;
    // Static, so the lambda below can use it without a capture; only a lambda without captures
    // converts to the plain function pointer that the hook takes.
    static int s_opened;
    s_opened = 0;
    g_art_texture_load = [](const char *) {
        ++s_opened;
        return LauncherTexture{};
    };
    const std::string dir = tmp_dir("gallery_bound");
    const std::string folder = dir + "/SLUS-01234";
    fs::create_directories(folder);
    // 1100 files are 76 more than the scan looks at. Folder order is not fixed, so the checks
    // below go by counts and not by which names were picked.
    for (int i = 0; i < 1100; i++) write_text(folder + "/p" + std::to_string(i) + ".png", "not a picture");
    HeadlessUi ui(900, 700, "psx");
    auto m = console_model("psx", "PLAYSTATION");
    m->artwork_root = dir.c_str();
    snprintf(m->disc_serial, sizeof m->disc_serial, "SLUS-01234");
    testing::internal::CaptureStderr();
    in_window(ui, m.get(), [&] { draw_artwork_gallery(m.get(), 300, 400); });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_artwork.files.size(), 1024u);
    EXPECT_EQ(s_opened, 64);
    // Comparing the complete output also proves that each line is printed once and not once for
    // every file skipped.
    EXPECT_EQ(err, "[launcher] " + folder + ": looked at its first 1024 entries; the rest are not shown\n[launcher] " +
                       folder + ": opened its first 64 pictures; the rest are not shown\n");
    EXPECT_NE(ui_probe_find("No readable cover images in this folder.", "text"), nullptr);
    fs::remove_all(dir);
}

TEST(Gallery, PixelBudgetSkipsABigImageButKeepsALaterSmallOne) {
    Fresh fresh;
    const std::string dir = tmp_dir("gallery_budget");
    const std::string folder = dir + "/SLUS-01234";
    fs::create_directories(folder);
    // The first two pictures would come to 16,777,216 + 20,000,000 = 36,777,216 pixels, over the
    // limit of 33,554,432. With the second left out, the third brings the total to only 16,777,216
    // + 4,096 = 16,781,312, so it is kept.
    write_png_header(folder + "/a_front.png", 4096, 4096);  // 16,777,216 pixels
    write_png_header(folder + "/b_back.png", 5000, 4000);   // 20,000,000 more: over 33,554,432
    write_png_header(folder + "/c_disc.png", 64, 64);       // still fits
    write_text(folder + "/d_broken.png", "not a picture");
    HeadlessUi ui(900, 700, "psx");
    auto m = console_model("psx", "PLAYSTATION");
    m->artwork_root = dir.c_str();
    snprintf(m->disc_serial, sizeof m->disc_serial, "SLUS-01234");
    in_window(ui, m.get(), [&] { draw_artwork_gallery(m.get(), 300, 400); });
    EXPECT_EQ(g_artwork.files.size(), 4u);
    ASSERT_EQ(g_artwork.images.size(), 2u);
    EXPECT_EQ(g_artwork.images[0].width, 4096);
    EXPECT_EQ(g_artwork.images[1].width, 64);
    // The oversized picture was loaded before its size counted against the budget, so it had to be
    // freed again. The broken file never got an id and does not count.
    EXPECT_EQ(s_freed, 1);

    // Two pictures: arrows step round, the counter follows, a click enlarges.
    const ProbeItem *next = ui_probe_find("##cover_next", "button");
    ASSERT_NE(next, nullptr);
    EXPECT_NE(ui_probe_find("1 / 2", "text"), nullptr);
    auto click = [&](const char *label) {
        ui.mouse = ui_probe_find(label)->centre();
        in_window(ui, m.get(), [&] { draw_artwork_gallery(m.get(), 300, 400); });
        ui.mouse_down = true;
        in_window(ui, m.get(), [&] { draw_artwork_gallery(m.get(), 300, 400); });
        ui.mouse_down = false;
        in_window(ui, m.get(), [&] { draw_artwork_gallery(m.get(), 300, 400); });
    };
    click("##cover_next");
    EXPECT_EQ(g_artwork.index, 1u);
    EXPECT_NE(ui_probe_find("2 / 2", "text"), nullptr);
    // From the last picture, next goes back to index 0, and previous from index 0 goes to the last
    // one, 1.
    click("##cover_next");
    EXPECT_EQ(g_artwork.index, 0u);
    click("##cover_previous");
    EXPECT_EQ(g_artwork.index, 1u);
    // The 64 x 64 picture fitted into 300 px of height, between the arrows.
    const ProbeItem *pic = ui_probe_find("##enlarge_cover", "image");
    ASSERT_NE(pic, nullptr);
    // A small picture is enlarged to fill the height, here from 64 to 300.
    EXPECT_FLOAT_EQ(pic->height(), 300.0f);
    click("##enlarge_cover");
    EXPECT_TRUE(g_artwork.open);
    EXPECT_NE(ui_probe_find("##large_cover", "image"), nullptr);
    click("Close");
    EXPECT_FALSE(g_artwork.open);
    // Another serial rescans and frees the old textures.
    snprintf(m->disc_serial, sizeof m->disc_serial, "SLUS-99999");
    in_window(ui, m.get(), [&] { draw_artwork_gallery(m.get(), 300, 400); });
    EXPECT_EQ(s_freed, 3);
    EXPECT_TRUE(g_artwork.images.empty());
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Cover job

// A download that waits for the test, then writes a real picture.
struct Latch {
    // Guards open, which the test sets and the download waits for on another thread. The call
    // counter is atomic because it is raised before this lock is taken and read without it.
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> calls{0};
    // The flag changes under the lock, so a waiter that has just checked it cannot miss the
    // wake-up. It stays true, so later downloads pass straight through, and releasing twice does
    // no harm.
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        cv.notify_all();
    }
};
// The fetch hook is a plain function, so it finds its latch and picture through globals that
// CoverRun sets.
Latch *s_latch;
std::string s_picture;

// Holds the job in its running state until the test releases it, which lets a test look at the
// screen in the middle of a download. 0 means the file was delivered.
int latched_fetch(void *, const char *url, const char *out) {
    ++s_latch->calls;
    std::unique_lock<std::mutex> lock(s_latch->mutex);
    s_latch->cv.wait(lock, [] { return s_latch->open; });
    // The model's serial is "slus_012.34", so the download succeeds only if the address was built
    // from the normalised form, SLUS-01234.
    if (strstr(url, "SLUS-01234") == nullptr) return 1;
    fs::copy_file(s_picture, out, fs::copy_options::overwrite_existing);
    return 0;
}

// Returns true as soon as the job is not in state 1, running, which includes the case where none
// was started. Gives up after ten seconds so that a stuck job fails the test and does not hang it.
bool wait_finished() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // The job's thread changes the state, so it is read under the same lock, which is let go
        // before yielding.
        pthread_mutex_lock(&g_cover_lock);
        const bool done = g_cover_job.state != 1;
        pthread_mutex_unlock(&g_cover_lock);
        if (done) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
}

// The order of the members matters: they are destroyed in reverse, so the model and window go
// first and Fresh restores the globals last.
struct CoverRun {
    Fresh fresh;
    Latch latch;
    std::string dir = tmp_dir("cover_job");
    HeadlessUi ui{900, 700, "psx"};
    std::unique_ptr<LauncherModel> m = console_model("psx", "PLAYSTATION");
    CoverRun() {
        s_latch = &latch;
        s_picture = dir + "/picture.png";
        write_png(s_picture, 64, 64);
        g_cover_fetch = latched_fetch;
        snprintf(m->game_dir, sizeof m->game_dir, "%s/", dir.c_str());
        m->cover_url_template = "https://covers.example/{serial}.png";
        m->artwork_root = dir.c_str();
        give_disc(m.get(), 1, "slus_012.34");
    }
    ~CoverRun() {
        // A job may still be waiting on the latch. It is let go and waited for before the latch
        // pointer and the folder disappear, or its thread would use both after they are gone.
        latch.release();
        wait_finished();
        s_latch = nullptr;
        fs::remove_all(dir);
    }
    void draw() {
        in_window(ui, m.get(), [&] { draw_cover_buttons(m.get(), ui.theme, ImVec2(8, 8), 400); });
    }
    void click_fetch() {
        const ProbeItem *b = ui_probe_find("##cover_fetch", "button");
        ASSERT_NE(b, nullptr);
        ui.mouse = b->centre();
        draw();
        ui.mouse_down = true;
        draw();
        ui.mouse_down = false;
        draw();
    }
};

TEST(CoverJob, ADoublePressStartsOneJobAndResultTwoLoadsTheCover) {
    CoverRun run;
    run.draw();
    const ProbeItem *button = ui_probe_find("##cover_fetch", "button");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->enabled);
    // The button is 30 px wide and sits at the right end of the 400 px area that starts at x = 8,
    // so its left edge is at 378.
    EXPECT_FLOAT_EQ(button->min.x, 8 + 400 - 30);
    EXPECT_FLOAT_EQ(button->width(), 30.0f);
    run.click_fetch();
    EXPECT_STREQ(g_cover_line, "Fetching the cover...");
    run.draw();
    EXPECT_FALSE(ui_probe_find("##cover_fetch", "button")->enabled);
    run.click_fetch();  // ignored while the first job runs
    // The download is still held by the latch, so the state is certain to be 1 here. Only EXPECT
    // checks are used while the lock is held; a failed ASSERT would return without unlocking it.
    pthread_mutex_lock(&g_cover_lock);
    EXPECT_EQ(g_cover_job.state, 1);
    EXPECT_EQ(g_cover_job.serial_count, 1);
    EXPECT_STREQ(g_cover_job.serials[0], "SLUS-01234");
    pthread_mutex_unlock(&g_cover_lock);

    // The fetch finishes between two polls: the next frame shows it.
    run.latch.release();
    ASSERT_TRUE(wait_finished());
    EXPECT_EQ(run.latch.calls.load(), 1);
    const double before = ImGui::GetTime();
    run.draw();
    EXPECT_STREQ(g_cover_line, "Cover saved.");
    // The message stays for eight seconds from the frame that noticed the result; the tolerance
    // covers the time that frame itself adds.
    EXPECT_NEAR(g_cover_line_until, before + 8.0, 0.1);
    EXPECT_EQ(g_boxart.width, 64);
    EXPECT_NE(g_boxart.id, 0u);
    // The name ends in .jpg although the picture is a PNG; loading goes by the image header, so
    // the two need not agree.
    EXPECT_TRUE(fs::exists(run.dir + "/launcher-cover.jpg"));
    // With a cover, no fetch button.
    EXPECT_EQ(ui_probe_find("##cover_fetch"), nullptr);
}

TEST(CoverJob, NoSerialNoCurlAndACoverAtStart) {
    CoverRun run;
    run.m->disc_serial[0] = '\0';
    run.draw();
    run.click_fetch();
    EXPECT_STREQ(g_cover_line, "This disc has no serial to look up.");
    EXPECT_EQ(run.latch.calls.load(), 0);
    // Without curl the button is drawn disabled.
    g_cover_tool = 0;
    run.draw();
    EXPECT_FALSE(ui_probe_find("##cover_fetch", "button")->enabled);
    // A template that is refused draws no button.
    run.m->cover_url_template = "http://covers.example/{serial}.png";
    run.draw();
    EXPECT_EQ(ui_probe_find("##cover_fetch"), nullptr);
    // A cover saved earlier becomes the box art at start.
    fs::copy_file(s_picture, run.dir + "/launcher-cover.jpg");
    // The model still has no serial and still carries the refused template, so a cover that is
    // already saved can be used without either.
    EXPECT_TRUE(cover_applies(run.m.get()));
    cover_show(run.m.get());
    EXPECT_EQ(g_cover_path, run.dir + "/launcher-cover.jpg");
    EXPECT_EQ(g_boxart.height, 64);
}

// The button with the real download over a stub curl on PATH: a picture,
// a 404 and a file that is no picture, each to its line.
TEST(CoverJob, StubCurlOutcomesReachTheStatusLine) {
    CoverRun run;
    g_cover_fetch = launcher_cover_fetch_curl;
    const char *old = getenv("PATH");
    // Copied into a string, because setenv may invalidate the pointer that getenv returned.
    const std::string old_path = old ? old : "";
    fs::create_directories(run.dir + "/bin");
    const std::string junk = run.dir + "/junk.png";
    // Large enough not to be turned away for its size, so the expected line has to come from the
    // content not being a picture.
    write_text(junk, std::string(2000, 'x'));
    const struct {
        const char *status;
        std::string file;
        const char *line;
    } cases[] = {{"200", s_picture, "Cover saved."},
                 {"404", "", "No cover for this disc at the source."},
                 {"200", junk, "The file that came back is not a picture."}};
    for (const auto &c : cases) {
        // A cover on screen hides the fetch button, so the result of the previous case has to be
        // removed before the button can be pressed again.
        fs::remove(run.dir + "/launcher-cover.jpg");
        g_boxart = LauncherTexture{};
        // The stub walks its arguments to find the one after -o, copies the chosen file there and
        // prints the status. It exits with 0 even for 404, so the outcome has to be read from the
        // printed status and not from the exit code.
        const std::string script = "#!/bin/sh\nout=''\nwhile [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n" +
                                   (c.file.empty() ? "" : "cp '" + c.file + "' \"$out\"\n") + "printf '" + c.status +
                                   "'\nexit 0\n";
        write_text(run.dir + "/bin/curl", script);
        chmod((run.dir + "/bin/curl").c_str(), 0755);
        // The stub's folder comes first so that it is found before a real curl; the system folders
        // stay because the script needs cp.
        setenv("PATH", (run.dir + "/bin:/usr/bin:/bin").c_str(), 1);
        g_cover_tool = -1;  // looked up again on this PATH
        run.draw();
        EXPECT_EQ(g_cover_tool, 1);
        run.click_fetch();
        ASSERT_TRUE(wait_finished()) << c.line;
        run.draw();
        EXPECT_STREQ(g_cover_line, c.line);
        EXPECT_EQ(g_boxart.id != 0, c.file == s_picture) << c.line;
    }
    setenv("PATH", old_path.c_str(), 1);
}

// ---------------------------------------------------------------------------
// Disc and PLAYSTATION 2 layouts

TEST(GamePanelLayouts, DiscLayoutWithASetAndThePs2Layout) {
    Fresh fresh;
    // One disc has a label, one has none and one has an empty label and number 0. Index 2 selects
    // the last, so its name "Disc 3" can only come from its position in the list, 2 + 1.
    static const TarvexLauncherCDisc kDiscs[3] = {{1, "Disc One", "/d/1.cue"}, {2, nullptr, "/d/2.cue"},
                                                  {0, "", "/d/3.cue"}};
    HeadlessUi ui(1280, 900, "psx");
    auto psx = console_model("psx", "PLAYSTATION");
    give_disc(psx.get(), 1);
    psx->discs = kDiscs;
    psx->disc_count = 3;
    psx->disc_index = 2;
    ui.frames(psx.get(), 2);
    // The psx profile has player cards: the framed selector below Browse.
    EXPECT_NE(ui_probe_find("Disc verified", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Disc to boot", "text"), nullptr);
    EXPECT_EQ(ui_probe_find("Disc Selection", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Browse For Disc 3", "button"), nullptr);
    EXPECT_STREQ(psx->disc_labels[2], "Disc 3");
    EXPECT_LT(ui_probe_find("Browse For Disc 3", "button")->max.y, ui_probe_find("Disc to boot", "text")->min.y);

    // The art's reservation: 372 px for one disc, 464 for a set with player
    // cards (psx), 434 without (psp); the PLAYSTATION 2 layout as standard.
    auto psp = console_model("psp", "PSP");
    HeadlessUi ps2ui(1280, 900, "ps2");
    auto ps2 = console_model("ps2", "PLAYSTATION 2");
    ui.frame(psx.get(), [&] {
        const float pad = 2 * ImGui::GetStyle().WindowPadding.y;
        // The smaller of two limits applies. At 1000 px, 1000 - 464 = 536 less the padding
        // remains, so the cap of 368 decides as long as the padding is under 168. At 800 px only
        // 336 less the padding is left, and the cap plays no part.
        EXPECT_FLOAT_EQ(game_panel_art_height(psx.get(), 1000, 400), std::min(368.0f, 1000 - pad - 464));
        EXPECT_FLOAT_EQ(game_panel_art_height(psx.get(), 800, 400), 800 - pad - 464);
        psp->disc_count = 2;
        EXPECT_FLOAT_EQ(game_panel_art_height(psp.get(), 800, 400), 800 - pad - 434);
        psp->disc_count = 1;
        EXPECT_FLOAT_EQ(game_panel_art_height(psp.get(), 700, 400), 700 - pad - 372);
        EXPECT_FLOAT_EQ(game_panel_art_height(ps2.get(), 600, 400), 600 - pad - 198);
        psp->has_battery_save = true;  // the save row takes 96 more
        EXPECT_FLOAT_EQ(game_panel_art_height(psp.get(), 700, 400), 700 - pad - 372 - 96);
        // Reset so that the save row does not appear in the full psp frames drawn below.
        psp->has_battery_save = false;
    });

    // psp: disc layout without player cards, the plain selector in the block.
    give_disc(psp.get(), 1);
    psp->discs = kDiscs;
    psp->disc_count = 2;
    ui.frames(psp.get(), 2);
    EXPECT_NE(ui_probe_find("Disc Selection", "text"), nullptr);
    EXPECT_EQ(ui_probe_find("Disc to boot", "text"), nullptr);

    // The cover status toast over the bottom of the gallery.
    snprintf(g_cover_line, sizeof g_cover_line, "Cover saved.");
    // The message is shown only until this time, so it has to lie ahead of the next frame.
    g_cover_line_until = ImGui::GetTime() + 8;
    ui.frames(psx.get(), 1);
    const ProbeItem *toast = ui_probe_find("Cover saved.", "toast");
    const ProbeItem *last = ui_probe_find("No readable cover images in this folder.", "text");
    ASSERT_TRUE(toast && last);
    EXPECT_FLOAT_EQ(toast->max.y, last->max.y);  // over the gallery's last item
    // Cleared because the line is global and would otherwise show up in the frames of the next
    // console too.
    g_cover_line[0] = '\0';

    // PLAYSTATION 2: the drawn disc, the facts and Change Game...
    static const char *const kIso[1] = {"*.iso"};
    ps2->file_patterns = kIso;
    ps2->file_pattern_count = 1;
    ps2->has_rom = true;
    snprintf(ps2->rom_file_name, sizeof ps2->rom_file_name, "SLUS_200.62");
    ps2ui.frames(ps2.get(), 2);
    EXPECT_NE(ui_probe_find("disc", "art"), nullptr);
    EXPECT_NE(ui_probe_find("PLAYSTATION 2", "text"), nullptr);
    EXPECT_NE(ui_probe_find("SLUS_200.62", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Change Game...", "button"), nullptr);
    EXPECT_EQ(ui_probe_find("Disc verified", "text"), nullptr);
    // While the game is running the button has to vanish, not just be disabled, so the disc cannot
    // be changed from this panel.
    ps2->game_running = true;
    ps2ui.frames(ps2.get(), 1);
    EXPECT_EQ(ui_probe_find("Change Game...", "button"), nullptr);
}

}  // namespace
