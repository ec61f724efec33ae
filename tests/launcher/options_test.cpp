// Display, audio and rewind options: the cycles and labels as one table of
// edge cases, plus the renderer labels and the shader path.
#include <gtest/gtest.h>

#include <functional>

#include "core_fixture.h"

namespace {

using Options = CoreTest;

// Checks how the launcher's option settings step, wrap and turn into label text. The tests share
// one pattern: fill the fixture's cfg_ if the option depends on it, call init() for a model, write
// a start value, call the cycle or step function, then compare the stored value and its label.
// Options that differ only in their numbers are rows in a table, while those that need lists or a
// refresh rate from the configuration have tests of their own. Because init() reads cfg_,
// configuration changes have to come before it.
struct Step {
    // Printed when a check fails, since all rows share the same assertions.
    const char *what;
    std::function<void(LauncherModel &)> setup;  // puts the field at its start value
    std::function<void(LauncherModel &)> step;   // null: only the label is read
    // Reads the setting back as an int, so that one comparison serves every option.
    std::function<int(const LauncherModel &)> field;
    int expected;
    // Null skips the label check, for rows where only the stored value matters.
    std::function<const char *(const LauncherModel &)> label;
    const char *expected_label;
};

// Window labels join the width to a height worked out from the aspect: 1280 at 4:3 gives 1280 * 3
// / 4 = 960, 960 at 16:9 gives 540, and 960 at 21:9 gives 411.4, cut to 411. A width of 0 stays 0
// in the settings and is shown as 960. The aspect mask has one bit per aspect index: mask 4 is bit
// 2, so index 0 steps to 2 and then back to 0, while mask 2 allows index 1. With mask 0 the click
// changes nothing.
TEST_F(Options, EdgeCases) {
    // Several rows start from values off the list. Frequency 22050 moves to 32000, supersampling 0
    // counts as 1 and moves to 2, and screen kind -4 moves to 1 just as 0 would. Reading a label
    // does not repair the setting: supersampling 9 is shown as "4x" but stays 9. Antialiasing 3 is
    // a special value, labelled "On", that steps to 0, whereas 4 steps to 8. Where the option is
    // absent, as with rewind, layout names or the scaling filter, the cycle must leave the value
    // untouched.
    const Step steps[] = {
        {"freq 22050", [](LauncherModel &m) { m.settings.frequency = 22050; }, [](LauncherModel &m) { launcher_model_cycle_freq(&m); },
         [](const LauncherModel &m) { return m.settings.frequency; }, 32000,
         [](const LauncherModel &m) { return launcher_model_freq_label(&m); }, "32000 Hz"},
        {"freq 48000", [](LauncherModel &m) { m.settings.frequency = 48000; }, [](LauncherModel &m) { launcher_model_cycle_freq(&m); },
         [](const LauncherModel &m) { return m.settings.frequency; }, 32040, nullptr, nullptr},
        {"window 800", [](LauncherModel &m) { m.settings.window_width = 800; },
         [](LauncherModel &m) { launcher_model_cycle_window_size(&m); },
         [](const LauncherModel &m) { return m.settings.window_width; }, 1280,
         [](const LauncherModel &m) { return launcher_model_window_size_label(&m); }, "1280 \xC3\x97 960"},
        {"window 1920", [](LauncherModel &m) { m.settings.window_width = 1920; m.settings.aspect_index = 1; },
         [](LauncherModel &m) { launcher_model_cycle_window_size(&m); },
         [](const LauncherModel &m) { return m.settings.window_width; }, 960,
         [](const LauncherModel &m) { return launcher_model_window_size_label(&m); }, "960 \xC3\x97 540"},
        {"window 0 at 21:9", [](LauncherModel &m) { m.settings.window_width = 0; m.settings.aspect_index = 2; }, nullptr,
         [](const LauncherModel &m) { return m.settings.window_width; }, 0,
         [](const LauncherModel &m) { return launcher_model_window_size_label(&m); }, "960 \xC3\x97 411"},
        {"supersampling 4", [](LauncherModel &m) { m.settings.supersampling = 4; },
         [](LauncherModel &m) { launcher_model_cycle_supersampling(&m); },
         [](const LauncherModel &m) { return m.settings.supersampling; }, 1,
         [](const LauncherModel &m) { return launcher_model_supersampling_label(&m); }, "1x"},
        {"supersampling 0", [](LauncherModel &m) { m.settings.supersampling = 0; },
         [](LauncherModel &m) { launcher_model_cycle_supersampling(&m); },
         [](const LauncherModel &m) { return m.settings.supersampling; }, 2,
         [](const LauncherModel &m) { return launcher_model_supersampling_label(&m); }, "2x"},
        {"supersampling 9 label", [](LauncherModel &m) { m.settings.supersampling = 9; }, nullptr,
         [](const LauncherModel &m) { return m.settings.supersampling; }, 9,
         [](const LauncherModel &m) { return launcher_model_supersampling_label(&m); }, "4x"},
        {"aa 3", [](LauncherModel &m) { m.settings.antialiasing = 3; }, [](LauncherModel &m) { launcher_model_cycle_aa(&m); },
         [](const LauncherModel &m) { return m.settings.antialiasing; }, 0,
         [](const LauncherModel &m) { return launcher_model_aa_label(&m); }, "Off"},
        {"aa 3 label", [](LauncherModel &m) { m.settings.antialiasing = 3; }, nullptr,
         [](const LauncherModel &m) { return m.settings.antialiasing; }, 3,
         [](const LauncherModel &m) { return launcher_model_aa_label(&m); }, "On"},
        {"aa 4", [](LauncherModel &m) { m.settings.antialiasing = 4; }, [](LauncherModel &m) { launcher_model_cycle_aa(&m); },
         [](const LauncherModel &m) { return m.settings.antialiasing; }, 8,
         [](const LauncherModel &m) { return launcher_model_aa_label(&m); }, "8x"},
        {"rewind without the option", [](LauncherModel &m) { m.has_rewind = false; m.settings.rewind_interval = 4; },
         [](LauncherModel &m) { launcher_model_cycle_rewind_interval(&m); },
         [](const LauncherModel &m) { return m.settings.rewind_interval; }, 4, nullptr, nullptr},
        {"aspect mask 4 from 0", [](LauncherModel &m) { m.aspect_mask = 4; m.settings.aspect_index = 0; },
         [](LauncherModel &m) { launcher_model_cycle_aspect(&m); },
         [](const LauncherModel &m) { return m.settings.aspect_index; }, 2,
         [](const LauncherModel &m) { return launcher_model_aspect_label(&m); }, "21:9 (Ultrawide)"},
        {"aspect mask 4 from 2", [](LauncherModel &m) { m.aspect_mask = 4; m.settings.aspect_index = 2; },
         [](LauncherModel &m) { launcher_model_cycle_aspect(&m); },
         [](const LauncherModel &m) { return m.settings.aspect_index; }, 0,
         [](const LauncherModel &m) { return launcher_model_aspect_label(&m); }, "4:3 (Native)"},
        {"aspect mask 2 from 0", [](LauncherModel &m) { m.aspect_mask = 2; m.settings.aspect_index = 0; },
         [](LauncherModel &m) { launcher_model_cycle_aspect(&m); },
         [](const LauncherModel &m) { return m.settings.aspect_index; }, 1,
         [](const LauncherModel &m) { return launcher_model_aspect_label(&m); }, "16:9 (Widescreen)"},
        {"aspect mask 0", [](LauncherModel &m) { m.aspect_mask = 0; m.settings.aspect_index = 0; },
         [](LauncherModel &m) { launcher_model_cycle_aspect(&m); },
         [](const LauncherModel &m) { return m.settings.aspect_index; }, 0, nullptr, nullptr},
        {"fmv 7", [](LauncherModel &m) { m.has_fmv_filter = true; m.settings.fmv_filter = 7; },
         [](LauncherModel &m) { launcher_model_cycle_fmv_filter(&m); },
         [](const LauncherModel &m) { return m.settings.fmv_filter; }, 1,
         [](const LauncherModel &m) { return launcher_model_fmv_filter_label(&m); }, "Nearest"},
        {"fmv 0 label", [](LauncherModel &m) { m.settings.fmv_filter = 0; }, nullptr,
         [](const LauncherModel &m) { return m.settings.fmv_filter; }, 0,
         [](const LauncherModel &m) { return launcher_model_fmv_filter_label(&m); }, "Bicubic"},
        {"texture filter toggles", [](LauncherModel &m) { m.settings.texture_filter = 0; },
         [](LauncherModel &m) { launcher_model_toggle_texture_filter(&m); },
         [](const LauncherModel &m) { return m.settings.texture_filter; }, 1,
         [](const LauncherModel &m) { return launcher_model_texture_filter_label(&m); }, "Bilinear"},
        {"screen kind wraps", [](LauncherModel &m) { m.settings.screen_kind = 3; },
         [](LauncherModel &m) { launcher_model_cycle_screen_kind(&m); },
         [](const LauncherModel &m) { return m.settings.screen_kind; }, 0,
         [](const LauncherModel &m) { return launcher_model_screen_kind_label(&m); }, "Raw"},
        {"screen kind -4", [](LauncherModel &m) { m.settings.screen_kind = -4; },
         [](LauncherModel &m) { launcher_model_cycle_screen_kind(&m); },
         [](const LauncherModel &m) { return m.settings.screen_kind; }, 1,
         [](const LauncherModel &m) { return launcher_model_screen_kind_label(&m); }, "CRT"},
        {"layout without names", [](LauncherModel &m) { m.settings.display_layout = 2; },
         [](LauncherModel &m) { launcher_model_cycle_display_layout(&m); },
         [](const LauncherModel &m) { return m.settings.display_layout; }, 2,
         [](const LauncherModel &m) { return launcher_model_display_layout_label(&m); }, "Default"},
        {"scaling filter without the option", [](LauncherModel &m) { m.settings.linear_filter = 0; },
         [](LauncherModel &m) { launcher_model_cycle_scaling_filter(&m); },
         [](const LauncherModel &m) { return m.settings.linear_filter; }, 0,
         [](const LauncherModel &m) { return launcher_model_scaling_filter_label(&m); }, "Nearest"},
        {"renderer without lists", [](LauncherModel &m) { m.settings.renderer_index = 5; }, nullptr,
         [](const LauncherModel &m) { return m.settings.renderer_index; }, 5,
         [](const LauncherModel &m) { return launcher_model_renderer_label(&m); }, "OpenGL"},
        {"vsync never forced off without mods", [](LauncherModel &) {}, nullptr,
         [](const LauncherModel &m) { return launcher_model_vsync_forced_off_by(&m) == nullptr ? 1 : 0; }, 1, nullptr,
         nullptr},
    };
    for (const Step &s : steps) {
        // A model from init() for every row keeps values such as the aspect index of one row from
        // changing the label of the next.
        LauncherModel &m = init();
        s.setup(m);
        // The order matters: the label is read after the step, so it describes the new value. Rows
        // without a step read it straight from the start value.
        if (s.step) s.step(m);
        EXPECT_EQ(s.field(m), s.expected) << s.what;
        if (s.label) {
            EXPECT_STREQ(s.label(m), s.expected_label) << s.what;
        }
    }
}

// The rewind rows show the value in effect, listed or not, and step to the
// neighbouring choice of 50 / 100 / 150 / 200 and 1 / 4 / 8 / 12 / 15 / 30,
// wrapping at either end.
TEST_F(Options, RewindRowsShowTheValueInEffect) {
    struct Case {
        // True selects the depth setting and its functions, false the interval ones.
        bool depth;
        int32_t value;
        // The label before any step. A value that is not a choice is shown as it is, not rounded
        // to a neighbour.
        const char *shown;
        // The up value is also what a plain click must give, because cycling and stepping by +1
        // are expected to agree.
        int32_t up, down;
    };
    // An unlisted value moves to the nearest choice in the direction asked. Depth 60 lies between
    // 50 and 100, so it goes up to 100 and down to 50, and interval 13 goes up to 15 and down to
    // 12. Beyond the ends it wraps: depth 230 has nothing above it and goes up to 50, while its
    // downward neighbour is 200. Depth 10 is the mirror case, going up to 50 and down to 200.
    const Case cases[] = {
        {true, 60, "60", 100, 50},    // the host's default
        {true, 90, "90", 100, 50},
        {true, 100, "100", 150, 50},
        {true, 50, "50", 100, 200},   // wraps down
        {true, 200, "200", 50, 150},  // wraps up
        {true, 230, "230", 50, 200},  // above every choice
        {true, 10, "10", 50, 200},    // below every choice
        {false, 6, "6", 8, 4},        // the host's default
        {false, 4, "4", 8, 1},
        {false, 13, "13", 15, 12},
        {false, 1, "1", 4, 30},
        {false, 30, "30", 1, 15},
        {false, 45, "45", 1, 30},
    };
    for (const Case &c : cases) {
        LauncherModel &m = init();
        // A reference into the model, so the writes below and the changes made by the functions
        // meet in the same field.
        int32_t &field = c.depth ? m.settings.rewind_depth : m.settings.rewind_interval;
        auto label = c.depth ? launcher_model_rewind_depth_label : launcher_model_rewind_interval_label;
        auto step = c.depth ? launcher_model_step_rewind_depth : launcher_model_step_rewind_interval;
        auto cycle = c.depth ? launcher_model_cycle_rewind_depth : launcher_model_cycle_rewind_interval;
        const char *what = c.depth ? "depth" : "interval";
        field = c.value;
        EXPECT_STREQ(label(&m), c.shown) << what << " " << c.value;
        cycle(&m);
        EXPECT_EQ(field, c.up) << what << " " << c.value << " clicked";
        // The click has already moved the field, so the start value is put back before each
        // direction is tried.
        field = c.value;
        step(&m, 1);
        EXPECT_EQ(field, c.up) << what << " " << c.value << " up";
        field = c.value;
        step(&m, -1);
        EXPECT_EQ(field, c.down) << what << " " << c.value << " down";
    }
    // The labels also accept a null model and answer with fixed texts, here 50 for the depth and
    // 15 for the interval.
    EXPECT_STREQ(launcher_model_rewind_depth_label(nullptr), "50");
    EXPECT_STREQ(launcher_model_rewind_interval_label(nullptr), "15");
}

TEST_F(Options, InterpolationTargetsFollowTheRefreshClass) {
    // At 60 Hz there is no lower target to offer, so the click leaves the setting at 0, which is
    // labelled as the display's own refresh.
    cfg_.display_refresh_hz = 60;
    LauncherModel &m = init();
    launcher_model_cycle_interp_fps(&m);
    EXPECT_EQ(m.settings.presentation_fps, 0);
    EXPECT_STREQ(launcher_model_interp_fps_label(&m), "Display refresh");

    // The refresh rate is taken up by init(), so a second model is needed for the 144 Hz case.
    cfg_.display_refresh_hz = 144;
    LauncherModel &n = init();
    // The targets at 144 Hz are 90, 120 and 144, followed by 0 for the display's refresh. The
    // fifth click shows the wrap from 0 back to 90.
    const int expected[] = {90, 120, 144, 0, 90};
    for (int v : expected) {
        launcher_model_cycle_interp_fps(&n);
        EXPECT_EQ(n.settings.presentation_fps, v);
    }
    EXPECT_STREQ(launcher_model_interp_fps_label(&n), "90 fps");
    n.settings.presentation_fps = 240;  // not allowed at 144 Hz: moves to 90
    launcher_model_cycle_interp_fps(&n);
    EXPECT_EQ(n.settings.presentation_fps, 90);
}

TEST_F(Options, ScalingFilterCycle) {
    // Without this flag the cycle does nothing, as the scaling filter row of the edge case table
    // shows.
    cfg_.has_scaling_filter = 1;
    LauncherModel &m = init();
    // There are three modes, and the fourth click proves the wrap by reaching "Linear" again.
    const char *labels[] = {"Linear", "Sharp fractional", "Nearest", "Linear"};
    for (const char *l : labels) {
        launcher_model_cycle_scaling_filter(&m);
        EXPECT_STREQ(launcher_model_scaling_filter_label(&m), l);
    }
    // A null model gives the same label as the nearest mode.
    EXPECT_STREQ(launcher_model_scaling_filter_label(nullptr), "Nearest");
}

TEST_F(Options, ListsFromTheLaunchDescription) {
    // The middle label is empty on purpose: the renderer at index 1 must then be named by its id,
    // "gl".
    const char *labels[] = {"Vulkan", "", "Soft"};
    const char *ids[] = {"vk", "gl", "sw"};
    const char *languages[] = {"English", "Deutsch"};
    const char *filters[] = {"Point", "Smooth", "xBR"};
    // The values have gaps, so a list position cannot pass for a stored value: the third filter is
    // position 2 but is stored as 7.
    const int32_t filter_values[] = {0, 3, 7};
    // The configuration holds pointers to these local arrays, which stay alive for the rest of the
    // test. Each count has to match its array, since a pointer carries no length.
    cfg_.renderer_labels = labels;
    cfg_.renderer_ids = ids;
    cfg_.renderer_count = 3;
    cfg_.language_names = languages;
    cfg_.language_count = 2;
    cfg_.texture_filter_labels = filters;
    cfg_.texture_filter_values = filter_values;
    cfg_.texture_filter_count = 3;
    cfg_.has_shader = 1;
    LauncherModel &m = init();
    EXPECT_STREQ(launcher_model_renderer_label_at(&m, 0), "Vulkan");
    EXPECT_STREQ(launcher_model_renderer_label_at(&m, 1), "gl");
    // Index 3 equals the count, so it is just past the end and gives an empty string instead of a
    // null pointer.
    EXPECT_STREQ(launcher_model_renderer_label_at(&m, 3), "");
    // With two languages, the first click reaches the second name and the next one wraps to the
    // first.
    launcher_model_cycle_language(&m);
    EXPECT_STREQ(launcher_model_language_label(&m), "Deutsch");
    launcher_model_cycle_language(&m);
    EXPECT_STREQ(launcher_model_language_label(&m), "English");
    m.settings.texture_filter = 5;  // not listed: the first value next
    // The label of an unlisted value falls back to the first entry, although the setting itself is
    // still 5.
    EXPECT_STREQ(launcher_model_texture_filter_label(&m), "Point");
    launcher_model_toggle_texture_filter(&m);
    EXPECT_EQ(m.settings.texture_filter, 0);
    // Two more clicks walk the list from 0 through 3 to 7. With a list present, this function
    // steps through its values and does not merely flip between 0 and 1.
    launcher_model_toggle_texture_filter(&m);
    launcher_model_toggle_texture_filter(&m);
    EXPECT_EQ(m.settings.texture_filter, 7);
    EXPECT_STREQ(launcher_model_texture_filter_label(&m), "xBR");

    // Starts on the third renderer, so that an unwanted change by the empty path, or a missing
    // change by the real one, would show.
    snprintf(m.settings.renderer_id, 64, "sw");
    m.settings.renderer_index = 2;
    launcher_model_set_shader_path(&m, "");  // empty: renderer fields stay
    EXPECT_STREQ(m.settings.shader_path, "");
    EXPECT_EQ(m.settings.renderer_index, 2);
    // A real path also switches the renderer to the one with id "gl". The index becomes 1 because
    // that is its position in renderer_ids, so index and id have to stay in step.
    launcher_model_set_shader_path(&m, "/s/crt.glsl");
    EXPECT_STREQ(m.settings.shader_path, "/s/crt.glsl");
    EXPECT_EQ(m.settings.video_backend, 2);
    EXPECT_EQ(m.settings.renderer_index, 1);
    EXPECT_STREQ(m.settings.renderer_id, "gl");
}

TEST_F(Options, NegconNeedsThePlayStationProfile) {
    cfg_.has_negcon = 1;
    // The flag alone is not enough while the configuration still has the fixture's console name.
    EXPECT_FALSE(launcher_model_negcon_mode_available(&init()));
    cfg_.console_name = "PlayStation";
    // init() is called again because the new console name has to be read into a model before the
    // check can see it.
    EXPECT_TRUE(launcher_model_negcon_mode_available(&init()));
}

}  // namespace
