// The settings page's display, audio and hotkeys cards drawn headless and
// read and clicked through the UI probe.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "launcher_widgets.h"
#include "ui_harness.h"

namespace {

// Packs a theme colour into the 32-bit form the probe records, red in the lowest byte and alpha in
// the highest, so the two can be compared with ==. Adding 0.5 before the cast rounds to nearest:
// 0.5 gives 127.5 + 0.5 = 128. Nothing is clamped, so channels must lie in 0..1.
uint32_t packed(const LvkColor &c) {
    auto b = [](float v) { return (uint32_t)(v * 255.0f + 0.5f); };
    return b(c.r) | b(c.g) << 8 | b(c.b) << 16 | b(c.a) << 24;
}

// The muted row labels drawn inside a container, top to bottom.
std::vector<std::string> row_labels_in(const char *container, const LauncherTheme &theme) {
    std::vector<std::string> out;
    // A container that was not drawn gives an empty list, so a comparison with the expected rows
    // fails with a readable difference instead of dereferencing null.
    const ProbeItem *box = ui_probe_find(container, "container");
    if (!box) return out;
    // Labels are told from other text by their exact muted colour and by lying inside the box,
    // with one pixel of slack at the right and bottom edges. Muted text that is not a row label
    // would be listed too.
    for (const ProbeItem &it : ui_probe_items())
        if (it.kind == "text" && it.color == packed(theme.text_muted) && it.min.y >= box->min.y &&
            it.max.y <= box->max.y + 1 && it.min.x >= box->min.x && it.max.x <= box->max.x + 1)
            out.push_back(it.label);
    return out;
}

// Shared starting point of the page tests: valid values for the settings that the Genesis rows
// show, which a test then overrides before it draws the first frame.
std::unique_ptr<LauncherModel> genesis_settings() {
    auto m = genesis_model();
    m->page = 1;
    m->settings.frequency = 44100;
    m->settings.volume = 80;
    m->settings.window_scale = 3;
    m->settings.rewind_enabled = 1;
    m->settings.rewind_depth = 60;  // the host's defaults
    m->settings.rewind_interval = 6;
    return m;
}

// A mod provider with one feature, for the rows that ask the provider.
struct FakeProvider {
    // Value initialisation leaves the callbacks that the constructor does not set null, and the
    // flags of the feature and the option zero.
    TarvexLauncherCModProvider table{};
    TarvexLauncherCModFeature feature{};
    TarvexLauncherCModOption option{};
    int set_calls = 0;
    std::string last_value;
    FakeProvider() {
        // The lambdas capture nothing, as they must to convert to plain function pointers, so they
        // reach this object through user_data. A copied or moved provider would still point at the
        // original, so tests build it in place and hand out the address of its table.
        table.user_data = this;
        table.feature_count = [](void *) { return 1; };
        // The index is ignored because feature_count reports a single feature. The struct is
        // copied out at call time, so a test can still change the feature after connecting the
        // provider.
        table.feature_at = [](void *u, int, TarvexLauncherCModFeature *out, int) {
            *out = static_cast<FakeProvider *>(u)->feature;
            return 1;
        };
        table.option_at = [](void *u, const char *, const void *, int, TarvexLauncherCModOption *out) {
            *out = static_cast<FakeProvider *>(u)->option;
            return 1;
        };
        // Counts the call and keeps the text, but leaves option.value alone: after a reset the
        // provider goes on reporting the old value, and tests look at last_value instead.
        table.set_option = [](void *u, const char *, const void *, const void *, const char *value) {
            auto *p = static_cast<FakeProvider *>(u);
            ++p->set_calls;
            p->last_value = value;
            return 1;
        };
    }
    // The low-latency audio feature with its 20..180 ms buffer option.
    void low_latency(const char *value) {
        // Sets enabled to 1 and overwrites the ids, value and range, so a test that wants a
        // disabled feature must change that field after calling this.
        copy_str(feature.id, sizeof feature.id, "low-latency-audio");
        copy_str(feature.package_id, sizeof feature.package_id, "psx.audio.low-latency");
        feature.enabled = 1;
        feature.option_count = 1;
        copy_str(option.id, sizeof option.id, "target_ms");
        copy_str(option.value, sizeof option.value, value);
        option.min = 20;
        option.max = 180;
        option.step = 5;
    }
};

}  // namespace

TEST(SettingsPage, GenesisCardsHoldTheirRowsSideBySide) {
    HeadlessUi ui;
    auto m = genesis_settings();
    ui.frames(m.get(), 3);
    // The vector comparison fixes the order of the rows as well as their presence, so moving,
    // adding or removing a row means updating this list.
    EXPECT_EQ(row_labels_in("disp", ui.theme),
              (std::vector<std::string>{"Window scale", "Fullscreen", "Linear filtering", "Rewind", "Rewind buffer",
                                        "Rewind interval"}));
    EXPECT_EQ(row_labels_in("audio", ui.theme), (std::vector<std::string>{"Sample rate", "Volume"}));
    ASSERT_NE(ui_probe_find("DISPLAY", "text"), nullptr);
    ASSERT_NE(ui_probe_find("AUDIO", "text"), nullptr);
    const ProbeItem *disp = ui_probe_find("disp", "container");
    const ProbeItem *audio = ui_probe_find("audio", "container");
    ASSERT_TRUE(disp && audio);
    // Equal tops together with a left edge beyond the other card's right edge is what proves the
    // cards sit side by side and not stacked.
    EXPECT_FLOAT_EQ(disp->min.y, audio->min.y);
    EXPECT_GT(audio->min.x, disp->max.x);
    EXPECT_EQ(ui_probe_find("hotkeys", "container"), nullptr);
}

// Each case finds a button by the text it shows, clicks it once and reads the setting back. The
// cases cover stepping to the next choice, stopping at the ends of a range, and rows that are
// switched off.
TEST(SettingsPage, CycleAndStepButtons) {
    struct Case {
        const char *name;
        std::function<void(LauncherModel *)> setup;
        const char *shown;
        // A pointer to member lets one loop read whichever setting the case is about.
        int32_t TarvexLauncherCSettings::*field;
        int32_t stored;
    };
    // Volume moves in steps of 5 and stops at the ends: 98 + 5 = 103 is stored as 100, and 3 - 5 =
    // -2 as 0. With rewind off the expected value equals the starting one, 60 or 6, because the
    // click must change nothing.
    const Case cases[] = {
        // The game's own 60 x 6 shows as it is and steps to the next choice up.
        {"depth", [](LauncherModel *) {}, "60", &TarvexLauncherCSettings::rewind_depth, 100},
        {"interval", [](LauncherModel *) {}, "6", &TarvexLauncherCSettings::rewind_interval, 8},
        {"depth off", [](LauncherModel *m) { m->settings.rewind_enabled = 0; }, "60",
         &TarvexLauncherCSettings::rewind_depth, 60},
        {"interval off", [](LauncherModel *m) { m->settings.rewind_enabled = 0; }, "6",
         &TarvexLauncherCSettings::rewind_interval, 6},
        {"rate", [](LauncherModel *m) { m->settings.frequency = 22050; }, "22050 Hz",
         &TarvexLauncherCSettings::frequency, 32000},
        {"volume up", [](LauncherModel *m) { m->settings.volume = 98; }, "+", &TarvexLauncherCSettings::volume, 100},
        {"volume down", [](LauncherModel *m) { m->settings.volume = 3; }, "-", &TarvexLauncherCSettings::volume, 0},
    };
    for (const Case &c : cases) {
        HeadlessUi ui;
        auto m = genesis_settings();
        c.setup(m.get());
        ui.frames(m.get(), 3);
        const ProbeItem *button = ui_probe_find(c.shown, "button");
        ASSERT_NE(button, nullptr) << c.name;
        // Rewind depth and interval follow the rewind switch, while sample rate and volume stay
        // enabled whatever it says. This is checked before the click, which draws the page again.
        EXPECT_EQ(button->enabled, m->settings.rewind_enabled != 0 || c.field == &TarvexLauncherCSettings::frequency ||
                                       c.field == &TarvexLauncherCSettings::volume)
            << c.name;
        // The click must find its button even when that is disabled, so the rewind-off cases show
        // that the click was ignored and not that it missed.
        ASSERT_TRUE(ui.click(m.get(), c.shown, "button")) << c.name;
        EXPECT_EQ(m->settings.*c.field, c.stored) << c.name;
    }
}

TEST(SettingsPage, WindowScaleFollowsFullscreen) {
    HeadlessUi ui;
    auto m = genesis_settings();
    // 9 lies above the game's largest scale of 8. Fullscreen disables the list, and the odd value
    // must survive that without being corrected.
    m->settings.window_scale = 9;
    m->settings.fullscreen = 1;
    ui.frames(m.get(), 2);
    const ProbeItem *combo = ui_probe_find("##window_scale", "combo");
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->enabled);
    EXPECT_EQ(m->settings.window_scale, 9);
    m->settings.fullscreen = 0;
    ui.frames(m.get(), 1);
    // The combo is looked up again because the frame just drawn replaced what the probe had
    // recorded.
    EXPECT_TRUE(ui_probe_find("##window_scale", "combo")->enabled);
}

// A stored value shows as the scale the game opens with for it (7 as it is,
// 9 at the game's largest, 0 at its smallest) and stays as it is while the
// page is drawn; a pick stores the picked one.
TEST(SettingsPage, EveryRowShowsTheValueInEffectAndStoresOnlyAPick) {
    struct Case {
        const char *name;
        int32_t TarvexLauncherCSettings::*field;
        int32_t stored;
        const char *shown, *kind;
    };
    // Shown text and stored value differ on purpose in some rows: volume 150 reads 100% and -20
    // reads 0%. Depth 500 and rate 22050 appear unchanged.
    const Case cases[] = {
        {"scale 7", &TarvexLauncherCSettings::window_scale, 7, "7x", "preview"},
        {"scale 8", &TarvexLauncherCSettings::window_scale, 8, "8x", "preview"},
        {"scale 9", &TarvexLauncherCSettings::window_scale, 9, "8x", "preview"},
        {"scale 0", &TarvexLauncherCSettings::window_scale, 0, "1x", "preview"},
        {"volume 150", &TarvexLauncherCSettings::volume, 150, "100%", "text"},
        {"volume -20", &TarvexLauncherCSettings::volume, -20, "0%", "text"},
        {"depth 500", &TarvexLauncherCSettings::rewind_depth, 500, "500", "button"},
        {"rate 22050", &TarvexLauncherCSettings::frequency, 22050, "22050 Hz", "button"},
    };
    for (const Case &c : cases) {
        HeadlessUi ui;
        auto m = genesis_settings();
        m->settings.*c.field = c.stored;
        // The copy is taken after the case's value is set and before drawing, so the later byte
        // comparison covers the whole struct. Drawing that quietly corrects another setting fails
        // here too.
        const TarvexLauncherCSettings before = m->settings;
        ui.frames(m.get(), 3);
        EXPECT_NE(ui_probe_find(c.shown, c.kind), nullptr) << c.name;
        EXPECT_EQ(memcmp(&m->settings, &before, sizeof before), 0) << c.name;
    }
    // Picking from the list stores the pick; "-" steps down from what shows.
    HeadlessUi ui;
    auto m = genesis_settings();
    m->settings.window_scale = 9;
    m->settings.volume = 150;
    ui.frames(m.get(), 2);
    // The first click only opens the list. Its entries are drawn by the frames that follow, so the
    // pick has to come after them.
    ASSERT_TRUE(ui.click(m.get(), "##window_scale", "combo"));
    ui.frames(m.get(), 2);
    ASSERT_TRUE(ui.click(m.get(), "7x", "selectable"));
    ui.frames(m.get(), 2);
    EXPECT_EQ(m->settings.window_scale, 7);
    ASSERT_TRUE(ui.click(m.get(), "-", "button"));
    // The step starts from the displayed 100, not from the stored 150: 100 - 5 = 95, where
    // stepping the raw value would give 145.
    EXPECT_EQ(m->settings.volume, 95);
}

TEST(SettingsPage, SiblingDescriptions) {
    // A mod forcing vsync off replaces the row in both lists.
    for (bool full : {false, true}) {
        HeadlessUi ui;
        auto m = genesis_settings();
        FakeProvider provider;
        copy_str(provider.feature.name, sizeof provider.feature.name, "Fast Present");
        provider.feature.enabled = 1;
        provider.feature.forces_vsync_off = 1;
        m->mod_provider = &provider.table;
        m->has_vsync = true;
        // With scanlines and FMV skipping off, the rewind flag decides between the short and the
        // full list, so the loop runs both drawing paths.
        m->has_rewind = full;
        // Draws the display rows alone in a window, without the rest of the page. The lambda
        // captures by reference, so the model and the theme must outlive the frames drawn with it.
        auto draw = in_window(ui, [&] { draw_display_controls(m.get(), ui.theme); });
        ui.frame(m.get(), draw);
        const ProbeItem *combo = ui_probe_find("##vsync_overridden", "combo");
        ASSERT_NE(combo, nullptr) << full;
        EXPECT_FALSE(combo->enabled);
        EXPECT_NE(ui_probe_find("Off while this mod is on: Fast Present", "text"), nullptr);
        EXPECT_EQ(ui_probe_find("##vsync"), nullptr);
        EXPECT_EQ(ui_probe_find("##vsync_mode"), nullptr);
    }
    // The ps2 profile shows the Fullscreen row alone.
    {
        HeadlessUi ui;
        auto m = genesis_settings();
        m->profile = &kSystemProfilePs2;
        auto draw = in_window(ui, [&] { draw_display_controls(m.get(), ui.theme); });
        ui.frame(m.get(), draw);
        int combos = 0, buttons = 0, checks = 0;
        for (const ProbeItem &it : ui_probe_items()) {
            // A comparison adds 0 or 1, which counts the controls by kind. One combo in total,
            // found below under the fullscreen id, proves that no other row was drawn.
            combos += it.kind == "combo";
            buttons += it.kind == "button";
            checks += it.kind == "checkbox";
        }
        EXPECT_EQ(combos, 1);
        EXPECT_EQ(buttons + checks, 0);
        EXPECT_NE(ui_probe_find("##fullscreen", "combo"), nullptr);
    }
}

TEST(SettingsPage, RowsOfferedByModelFlags) {
    struct Case {
        const char *name;
        std::function<void(LauncherModel *)> setup;
        const char *control;
        bool shown;
    };
    // Flags that add a row are tried both set and unset. The linear filter works the other way
    // round, shown unless its flag is set, and is also tried without rewind to cover the short
    // list.
    const Case cases[] = {
        {"linear filter", [](LauncherModel *) {}, "##filter", true},
        {"no linear filter", [](LauncherModel *m) { m->no_linear_filter = true; }, "##filter", false},
        {"no linear filter, short list",
         [](LauncherModel *m) {
             m->has_rewind = false;
             m->no_linear_filter = true;
         },
         "##filter", false},
        {"scanlines", [](LauncherModel *m) { m->has_scanlines = true; }, "##scanlines", true},
        {"no scanlines", [](LauncherModel *) {}, "##scanlines", false},
        {"skip fmvs", [](LauncherModel *m) { m->has_skip_fmv = true; }, "##skipfmv", true},
        {"no skip fmvs", [](LauncherModel *) {}, "##skipfmv", false},
        {"hq spu", [](LauncherModel *m) { m->has_hq_spu = true; }, "##spuhq", true},
        {"no hq spu", [](LauncherModel *) {}, "##spuhq", false},
    };
    for (const Case &c : cases) {
        HeadlessUi ui;
        auto m = genesis_settings();
        c.setup(m.get());
        ui.frames(m.get(), 2);
        EXPECT_EQ(ui_probe_find(c.control, "checkbox") != nullptr, c.shown) << c.name;
    }
    // Either flag alone asks for the full list.
    auto m = genesis_settings();
    // Rewind on its own already asks for the full list, so it is cleared first. Otherwise the
    // checks of the other flags would pass without testing them.
    m->has_rewind = false;
    EXPECT_FALSE(any_deep_display(m.get()));
    m->has_scanlines = true;
    EXPECT_TRUE(any_deep_display(m.get()));
    // Cleared again so that the FMV flag is seen to be enough without help from scanlines.
    m->has_scanlines = false;
    m->has_skip_fmv = true;
    EXPECT_TRUE(any_deep_display(m.get()));
}

TEST(SettingsPage, ScanlinesStrengthStartsAtHalf) {
    HeadlessUi ui;
    auto m = genesis_settings();
    m->has_scanlines = true;
    ui.frames(m.get(), 2);
    EXPECT_EQ(ui_probe_find("##scanline_strength", "slider"), nullptr);
    ASSERT_TRUE(ui.click(m.get(), "##scanlines", "checkbox"));
    EXPECT_EQ(m->settings.scanlines, 1);
    // The click on the checkbox fills in the strength as well as the switch. The slider itself
    // shows up in a later frame, which is why another one is drawn before looking for it.
    EXPECT_EQ(m->settings.scanline_strength, 50);
    ui.frames(m.get(), 1);
    EXPECT_NE(ui_probe_find("##scanline_strength", "slider"), nullptr);
}

TEST(AudioBuffer, SliderTextsAndReset) {
    struct Case {
        int stored;
        const char *text;
    };
    // The stored number is displayed as it is, neither rounded to a step of 5 (73) nor pulled into
    // 20..180 (0 and 181). The cases sit around the limits of the wording: 70 is recommended and
    // 73 already counts as more reserve.
    const Case cases[] = {{0, "0 ms - Experimental"},
                          {20, "20 ms - Experimental / Unstable"},
                          {70, "70 ms - Recommended"},
                          {73, "73 ms - More reserve"},
                          {181, "181 ms - More reserve"}};
    for (const Case &c : cases) {
        HeadlessUi ui;
        auto m = genesis_model();
        int value = c.stored;
        bool changed = false;
        // The result is assigned again on each draw, so it has to be read after the plain frame
        // and before the reset click. Drawing by itself must not report a change.
        auto draw = in_window(ui, [&] { changed = draw_audio_buffer_slider("##buffer", &value); });
        ui.frame(m.get(), draw);
        EXPECT_NE(ui_probe_find(c.text, "slider"), nullptr) << c.stored;
        EXPECT_FALSE(changed);
        ASSERT_TRUE(click_in(ui, m.get(), "Reset to Defaults", draw));
        EXPECT_EQ(value, 70);
    }
}

TEST(AudioBuffer, ProviderOptionAndReadOnly) {
    for (bool read_only : {false, true}) {
        HeadlessUi ui;
        auto m = genesis_settings();
        FakeProvider provider;
        provider.low_latency("95");
        provider.option.read_only = read_only;
        m->mod_provider = &provider.table;
        auto draw = in_window(ui, [&] { draw_audio_controls(m.get(), ui.theme); });
        ui.frame(m.get(), draw);
        const ProbeItem *slider = ui_probe_find("95 ms - More reserve", "slider");
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->enabled, !read_only);
        // The return value is ignored because the proof is the provider's call count: a read-only
        // option must receive no write, an editable one exactly one.
        click_in(ui, m.get(), "Reset to Defaults", draw);
        EXPECT_EQ(provider.set_calls, read_only ? 0 : 1);
        if (!read_only) {
            // The provider takes option values as text, so the default of 70 ms arrives as a
            // string.
            EXPECT_EQ(provider.last_value, "70");
        }
    }
}

TEST(AudioBuffer, LockedFeatureIsLeftAlone) {
    struct Case {
        // Developer-only alone does not hide the slider while the feature is enabled (second row).
        // It is hidden when unlisted features are hidden as well (third) or when the feature is
        // off (fourth). Without developer-only, neither of the other two hides it (first).
        int locked, features_locked, enabled;
        bool shown;
    } cases[] = {{0, 1, 0, true}, {1, 0, 1, true}, {1, 1, 1, false}, {1, 0, 0, false}};
    for (const Case &c : cases) {
        HeadlessUi ui;
        auto m = genesis_settings();
        FakeProvider provider;
        provider.low_latency("70");
        // Must follow low_latency, which sets enabled to 1 and would overwrite the case's value.
        provider.feature.enabled = c.enabled;
        provider.feature.developer_only = c.locked;
        provider.table.hide_unlisted = c.features_locked;
        m->mod_provider = &provider.table;
        auto draw = in_window(ui, [&] { draw_audio_controls(m.get(), ui.theme); });
        ui.frame(m.get(), draw);
        EXPECT_EQ(ui_probe_find("70 ms - Recommended", "slider") != nullptr, c.shown)
            << c.locked << c.features_locked << c.enabled;
    }
}

TEST(Hotkeys, OfferedMaskGainsTheGameKeys) {
    struct Case {
        bool launcher, solar, screenshot;
        uint32_t added;
    } cases[] = {
        {false, false, false, 0},
        {true, false, false, 0x10000},
        {false, false, true, 0x100000},
        {true, true, true, 0x10000 | 0x3800 | 0x100000},
    };
    for (const Case &c : cases) {
        auto m = genesis_model();
        m->has_launcher_hotkey = c.launcher;
        m->has_solar_sensor = c.solar;
        m->has_screenshot_hotkey = c.screenshot;
        EXPECT_EQ(hotkey_offered_mask(m.get()), c.added)  // the Genesis profile offers none itself
            << c.launcher << c.solar << c.screenshot;
    }
}

TEST(Hotkeys, PsxKeysDuplicatesAndCapture) {
    HeadlessUi ui;
    auto m = genesis_model();
    m->profile = &kSystemProfilePsx;
    // Indexes 0 and 4 share a key on purpose. Index 16 carries it too but is not offered with this
    // model, so it must neither be drawn nor counted as a clash.
    copy_str(m->hotkey_labels[0], 32, "F5");
    copy_str(m->hotkey_labels[4], 32, "F5");
    copy_str(m->hotkey_labels[16], 32, "F5");  // not offered: never a duplicate
    copy_str(m->hotkey_labels[7], 32, "(unbound)");
    copy_str(m->hotkey_labels[18], 32, "F9");
    copy_str(m->hotkey_labels[19], 32, "F1");
    auto draw = in_window(ui, [&] { panel_hotkeys_draw(m.get(), &ui.theme); });
    ui.frame(m.get(), draw);
    ui.frame(m.get(), draw);
    std::vector<std::string> names;
    for (const ProbeItem &it : ui_probe_items())
        if (it.kind == "text" && it.color == packed(ui.theme.text_muted)) names.push_back(it.label);
    EXPECT_EQ(names, (std::vector<std::string>{"Fullscreen", "Fast-forward", "Volume up", "Volume down", "FPS readout",
                                               "Rewind", "Save states menu", "Fast-forward toggle", "Quick save",
                                               "Quick load"}));
    // Three per row at 1280 px.
    const ProbeItem *first = ui_probe_find("Fullscreen", "text");
    const ProbeItem *third = ui_probe_find("Volume up", "text");
    const ProbeItem *fourth = ui_probe_find("Volume down", "text");
    EXPECT_FLOAT_EQ(first->min.y, third->min.y);
    EXPECT_GT(fourth->min.y, first->min.y);

    int warned = 0, unbound_warned = 0;
    for (const ProbeItem &it : ui_probe_items()) {
        if (it.kind != "button") continue;
        const bool warn = it.color == packed(ui.theme.warn);
        // rfind with position 0 is a prefix test, so a button label may carry further text after
        // the key name.
        if (it.label.rfind("F5", 0) == 0) warned += warn;
        if (it.label.rfind("(unbound)", 0) == 0) unbound_warned += warn;
    }
    // Both holders of F5 are marked, while an unbound key is not, even though several keys could
    // share that text.
    EXPECT_EQ(warned, 2);
    EXPECT_EQ(unbound_warned, 0);
    // The lookup works in both directions: each of the pair names the other one's index.
    EXPECT_EQ(hotkey_duplicate_of(m.get(), 0), 4);
    EXPECT_EQ(hotkey_duplicate_of(m.get(), 4), 0);

    // Hovering the second F5 names the first.
    std::vector<ImVec2> f5;
    for (const ProbeItem &it : ui_probe_items())
        if (it.kind == "button" && it.label.rfind("F5", 0) == 0) f5.push_back(it.centre());
    ASSERT_EQ(f5.size(), 2u);
    // The centres were collected before the mouse moves because hovering needs a new frame, which
    // records the items afresh. The second entry belongs to index 4, so its tooltip names index 0,
    // Fullscreen.
    ui.mouse = f5[1];
    ui.frame(m.get(), draw);
    EXPECT_NE(ui_probe_find("Also assigned to Fullscreen", "tooltip"), nullptr);

    // A click opens the capture; a click on another key moves it there.
    ASSERT_TRUE(click_in(ui, m.get(), "F9", draw));
    EXPECT_EQ(m->hotkey_capture_index, 18);
    // Set by hand so that the next click has a running capture to end. Moving the hotkey capture
    // to index 19 must clear this flag, and the prompt then takes the place of the key name on the
    // button.
    m->capture_active = true;
    ui.frame(m.get(), draw);
    ASSERT_TRUE(click_in(ui, m.get(), "F1", draw));
    EXPECT_TRUE(m->hotkey_capture_active);
    EXPECT_EQ(m->hotkey_capture_index, 19);
    EXPECT_FALSE(m->capture_active);
    EXPECT_NE(ui_probe_find("[ press... ]", "button"), nullptr);
}
