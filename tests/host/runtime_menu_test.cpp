// The menu's real hooks: a change applies to the settings record and the
// live switches, and the settings file is rewritten with every other setting;
// every text the real menu can show is drawn whole at every frame size.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host_runtime.h"
#include "runtime_ui.h"
#include "settings.h"

namespace {

std::string slurp(const char *path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(RuntimeMenuHooks, AChangeRewritesSettingsWithEveryOtherValue) {
    char dir[] = "/tmp/menu_hooks_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    snprintf(g_host.settings_path, sizeof g_host.settings_path, "%s/settings.ini", dir);
    app_config_set_defaults();
    input_map_set_defaults();
    g_app_config.volume = 35;
    g_app_config.rewind_depth = 77;
    g_app_config.frequency = 44100;
    const tarvex_runtime_ui_item run = {"gameplay.run_as_original", "Gameplay", "Run as original", "", kUiToggle,
                                        0, 1, 1, nullptr, 0, nullptr};
    ASSERT_EQ(runtime_ui_set(&s_runtime_ui, &run, 1), 1);
    EXPECT_EQ(run_as_original, 1);
    runtime_ui_save(&s_runtime_ui);
    const std::string text = slurp(g_host.settings_path);
    EXPECT_NE(text.find("run_as_original = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("volume = 35"), std::string::npos) << text;
    EXPECT_NE(text.find("depth = 77"), std::string::npos) << text;
    EXPECT_NE(text.find("frequency = 44100"), std::string::npos) << text;
    // Refused values change nothing.
    const tarvex_runtime_ui_item slot = {"states.slot", "Save states", "Slot", "", kUiInteger, 1, 9, 1, nullptr, 0,
                                         nullptr};
    EXPECT_EQ(runtime_ui_set(&s_runtime_ui, &slot, 10), 0);
    EXPECT_EQ(s_quickstate_slot, 1);
    const tarvex_runtime_ui_item res = {"video.internal_resolution", "Video", "", "", kUiChoice, 1, 64, 1, nullptr,
                                        0, nullptr};
    g_app_config.internal_scale = 3;
    int32_t v = -1;
    ASSERT_EQ(runtime_ui_get(&s_runtime_ui, &res, &v), 1);
    EXPECT_EQ(v, 3);
    ASSERT_EQ(runtime_ui_set(&s_runtime_ui, &res, 8), 1);
    EXPECT_EQ(g_app_config.internal_scale, 8);
    EXPECT_EQ(runtime_ui_set(&s_runtime_ui, &res, 65), 0);
    EXPECT_EQ(g_app_config.internal_scale, 8);
    const tarvex_runtime_ui_item unknown = {"nope", "", "", "", kUiToggle, 0, 1, 1, nullptr, 0, nullptr};
    EXPECT_EQ(runtime_ui_get(&s_runtime_ui, &unknown, &v), 0);
    EXPECT_EQ(runtime_ui_set(&s_runtime_ui, &unknown, 1), 0);
    remove(g_host.settings_path);
    rmdir(dir);
}

// A hand-written settings.ini, and the environment's switch: each row reads
// what the program plays with.
TEST(RuntimeMenuHooks, RowsReadTheValueInEffect) {
    struct Case {
        const char *file;
        int env_run_as_original;  // QZ5_RUN_AS_ORIGINAL's live switch
        const char *id;
        const char *shown;
        int env_internal_scale = 0;  // GENESIS_INTERNAL_SCALE's value, 0 when unset
    };
    const Case kCases[] = {
        {"[audio]\nvolume = 150\n", 0, "audio.volume", "100"},
        {"[audio]\nvolume = -20\n", 0, "audio.volume", "0"},
        {"[audio]\nvolume = 35\n", 0, "audio.volume", "35"},
        {"[gameplay]\nrun_as_original = 0\n", 1, "gameplay.run_as_original", "On"},
        {"[gameplay]\nrun_as_original = 0\n", 0, "gameplay.run_as_original", "Off"},
        {"[video]\nfullscreen = 2\n", 0, "display.fullscreen", "Exclusive"},
        // Refused with a line that says 0 is used, and 0 is what shows.
        {"[video]\nfullscreen = 7\n", 0, "display.fullscreen", "Windowed"},
        // Any scale 1..64 renders as written, listed or not.
        {"[video]\ninternal_scale = 3\n", 0, "video.internal_resolution", "3x"},
        {"[video]\ninternal_scale = 64\n", 0, "video.internal_resolution", "64x"},
        {"[video]\ninternal_scale = 1\n", 0, "video.internal_resolution", "Native"},
        {"[video]\ninternal_scale = 99\n", 0, "video.internal_resolution", "Native"},
        {"[video]\ninternal_scale = 8\n", 0, "video.internal_resolution", "3x", 3},
    };
    char dir[] = "/tmp/menu_rows_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/settings.ini";
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.file);
        std::ofstream(path) << c.file;
        app_config_set_defaults();
        app_config_load(path.c_str());
        run_as_original = g_app_config.run_as_original || c.env_run_as_original;
        g_host.env.internal_scale = c.env_internal_scale;
        runtime_menu_create();
        const tarvex_runtime_ui *ui = s_runtime_ui.menu;
        ASSERT_NE(ui, nullptr);
        const tarvex_runtime_ui_item *item = nullptr;
        for (int i = 0; i < ui->item_count; ++i)
            if (strcmp(ui->items[i].id, c.id) == 0) item = &ui->items[i];
        ASSERT_NE(item, nullptr);
        char text[96];
        item_value(ui, item, text);
        EXPECT_STREQ(text, c.shown);
        runtime_menu_destroy();
    }
    run_as_original = 0;
    g_host.env.internal_scale = 0;
    app_config_set_defaults();
    remove(path.c_str());
    rmdir(dir);
}

// Every row of the real menu, every value it offers: set through the menu,
// the program's own state holds it, the row reads it back and shows its
// label. A value outside the row's range is refused and changes nothing.
TEST(RuntimeMenuHooks, EveryRowSetsEachOfItsValuesAndReadsBackTheValueInEffect) {
    app_config_set_defaults();
    g_host.env.internal_scale = 0;
    run_as_original = 0;
    // Where each row's value lives in the running program.
    struct Probe {
        const char *id;
        int32_t (*now)();
    };
    const Probe kProbes[] = {
        {"display.fullscreen", [] { return g_app_config.fullscreen; }},
        {"display.window_scale", [] { return g_app_config.window_scale; }},
        {"display.view_mode", [] { return (int32_t)s_presentation_mode; }},
        {"graphics.linear_filter", [] { return g_app_config.linear_filter; }},
        {"audio.volume", [] { return g_app_config.volume; }},
        {"video.widescreen_fill", [] { return g_app_config.widescreen_fill; }},
        {"gameplay.run_as_original", [] { return (int32_t)run_as_original; }},
        {"audio.bypass_filter", [] { return g_app_config.bypass_filter; }},
        {"video.internal_resolution", [] { return g_app_config.internal_scale; }},
        {"states.slot", [] { return (int32_t)s_quickstate_slot; }},
    };
    runtime_menu_create();
    tarvex_runtime_ui *ui = s_runtime_ui.menu;
    ASSERT_NE(ui, nullptr);
    int rows = 0, values = 0;
    for (int i = 0; i < ui->item_count; ++i) {
        const tarvex_runtime_ui_item *item = &ui->items[i];
        SCOPED_TRACE(item->id);
        int32_t v = 0;
        if (item->kind == kUiAction) {
            EXPECT_EQ(runtime_ui_get(&s_runtime_ui, item, &v), 0);
            EXPECT_EQ(runtime_ui_set(&s_runtime_ui, item, 0), 0);
            continue;
        }
        const Probe *probe = nullptr;
        for (const Probe &p : kProbes)
            if (strcmp(p.id, item->id) == 0) probe = &p;
        ASSERT_NE(probe, nullptr) << "a row whose value the test cannot find";
        ++rows;
        // The values offered: the listed ones, else minimum to maximum by step.
        std::vector<int32_t> offered;
        const int count = item->choice_count;
        if (item->choice_values) offered.assign(item->choice_values, item->choice_values + count);
        else
            for (int32_t k = item->minimum; k <= item->maximum; k += item->step > 0 ? item->step : 1) offered.push_back(k);
        for (size_t k = 0; k < offered.size(); ++k) {
            const int32_t want = offered[k];
            ASSERT_EQ(runtime_ui_set(&s_runtime_ui, item, want), 1) << want;
            EXPECT_EQ(probe->now(), want);
            ASSERT_EQ(runtime_ui_get(&s_runtime_ui, item, &v), 1);
            EXPECT_EQ(v, want);
            char text[96];
            item_value(ui, item, text);
            const std::string shown = item->kind == kUiToggle ? (want ? "On" : "Off")
                                      : item->choice_labels   ? item->choice_labels[k]
                                                              : std::to_string(want);
            EXPECT_EQ(text, shown) << want;
            ++values;
        }
        const int32_t kept = probe->now();
        for (int32_t outside : {item->minimum - 1, item->maximum + 1}) {
            EXPECT_EQ(runtime_ui_set(&s_runtime_ui, item, outside), 0) << outside;
            EXPECT_EQ(probe->now(), kept) << outside;
        }
    }
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(values, 3 + 8 + 3 + 2 + 21 + 3 + 2 + 2 + 7 + 9);
    runtime_menu_destroy();
    s_runtime_ui = RuntimeUiHost{};
    s_presentation_mode = 0;
    s_quickstate_slot = 1;
    run_as_original = 0;
    app_config_set_defaults();
}

TEST(RuntimeMenuHooks, AFailedWriteOnlyNotes) {
    snprintf(g_host.settings_path, sizeof g_host.settings_path, "/nonexistent-dir/settings.ini");
    testing::internal::CaptureStderr();
    runtime_ui_save(&s_runtime_ui);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[NOTE] Could not save runtime settings.ini"),
              std::string::npos);
}

}  // namespace

// ---- every text the menu can show, at every frame size it draws on --------

// 5x7 glyphs exist for space to "_" and lower-case letters; '"' and every
// other character fall back to the question mark.
bool has_glyph(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 32);
    return c == '?' || (c >= 32 && c <= 95 && kMenuFont5x7[c - 32] != kMenuFontFallback);
}

std::string collapse_blanks(const char *text) {
    std::string out;
    for (const char *p = text; *p; ++p)
        if (*p != ' ' || (!out.empty() && out.back() != ' ')) out += *p;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

struct FrameBox {
    int w, h, unit_x, left, right;  // IL and IR: panel x + 8u and panel x + PW - 8u, u across
};

// H40 and H32 (widened to 320) at 224 and 240 lines, a widescreen canvas,
// the same frames two and three times over, and interlaced frames of 448 and
// 480 lines that are only 320 wide (unit 1 across: a 2-unit panel needs 512).
const FrameBox kFrames[] = {
    {320, 224, 1, 46, 274}, {320, 240, 1, 46, 274}, {400, 224, 1, 86, 314}, {640, 448, 2, 92, 548},
    {960, 672, 3, 138, 822}, {320, 448, 1, 46, 274}, {320, 480, 1, 46, 274},
};

const char *const kStatusTexts[] = {
    "Done", "Saved", "Save failed: THE FILE CANNOT BE WRITTEN", "Load failed", "Load failed: THIS STATE CANNOT BE RUN",
    "Press again to confirm",
    "Press again to restart. Current progress will be lost.", "Press again to load. Current progress will be lost.",
    "Largest that fits this screen",
};

// Every text of the layout: drawable glyphs, inside the panel's inner box,
// never reaching past its own limit (so it is drawn whole); the hint and the
// status lines together say the whole text.
void expect_drawn_whole(const tarvex_runtime_ui *ui, const FrameBox &f, const char *hint, const char *status) {
    MenuLayout L;
    tarvex_runtime_ui_layout(ui, f.w, f.h, &L);
    std::string hint_text, status_text;
    for (int i = 0; i < L.count; ++i) {
        const MenuText &t = L.texts[i];
        SCOPED_TRACE(t.text);
        const int n = (int)strlen(t.text);
        for (int k = 0; k < n; ++k) EXPECT_TRUE(has_glyph((unsigned char)t.text[k])) << "'" << t.text[k] << "'";
        const int last_pixel = t.x + 6 * f.unit_x * n - f.unit_x - 1;  // the last glyph is 5 units wide
        EXPECT_GE(t.x, f.left);
        EXPECT_LT(last_pixel, f.right);
        EXPECT_LE(last_pixel + 1, t.right);
        std::string &joined = t.role == kMenuHint ? hint_text : status_text;
        if (t.role == kMenuHint || t.role == kMenuStatus) joined += (joined.empty() ? "" : " ") + std::string(t.text);
    }
    EXPECT_EQ(collapse_blanks(hint_text.c_str()), collapse_blanks(hint));
    EXPECT_EQ(collapse_blanks(status_text.c_str()), status ? collapse_blanks(status) : "");
}

TEST(RuntimeMenuText, EveryTextHasItsGlyphsAndFitsItsBox) {
    app_config_set_defaults();
    runtime_menu_create();
    tarvex_runtime_ui *ui = s_runtime_ui.menu;
    ASSERT_NE(ui, nullptr);
    const char *kListHint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
    // The values as found, set back through the same hooks at the end.
    std::vector<std::pair<const tarvex_runtime_ui_item *, int32_t>> found;
    for (int i = 0; i < ui->item_count; ++i) {
        int32_t v = 0;
        if (runtime_ui_get(&s_runtime_ui, &ui->items[i], &v)) found.emplace_back(&ui->items[i], v);
    }
    int views = 0;
    for (const FrameBox &f : kFrames) {
        SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h));
        tarvex_runtime_ui_open(ui);
        for (int page = 0; page < ui->page_count; ++page) {
            ui->in_page = 0;
            ui->page = page;
            expect_drawn_whole(ui, f, kListHint, nullptr);
            for (const char *status : kStatusTexts) {
                tarvex_runtime_ui_set_status(ui, status, kUiStatusFrames);
                expect_drawn_whole(ui, f, kListHint, status);
            }
            ui->status_timer = 0;
            ui->in_page = 1;
            const int rows = page_walk(ui, -1, nullptr, nullptr, nullptr);
            for (int row = 0; row < rows; ++row) {
                ui->selected = row;
                char name[kUiSubPathSize];
                const tarvex_runtime_ui_item *item = tarvex_runtime_ui_page_entry(ui, row, name, sizeof name);
                ASSERT_NE(item, nullptr);
                SCOPED_TRACE(item->id);
                // Every value the row can show.
                const bool settable = item->kind != kUiAction && item->kind != kUiHostText;
                const int step = item->step > 0 ? item->step : 1;
                for (int v = item->minimum; v <= (settable ? item->maximum : item->minimum); v += step) {
                    if (settable) { ASSERT_EQ(runtime_ui_set(&s_runtime_ui, item, v), 1) << v; }
                    expect_drawn_whole(ui, f, item->description, nullptr);
                    ++views;
                }
            }
        }
        tarvex_runtime_ui_close(ui);
    }
    EXPECT_GT(views, 5 * 30);
    for (const auto &[item, v] : found) runtime_ui_set(&s_runtime_ui, item, v);
    app_config_set_defaults();
}
