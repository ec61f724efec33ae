// The other consoles' settings parts drawn headless: shader presets from a
// generated folder, the input, system and solar cards, and the PSX pages
// and picture presets over a fake mod provider.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "launcher_widgets.h"
#include "settings_pages.h"
#include "ui_harness.h"

namespace fs = std::filesystem;

namespace {

// The zeroed config leaves everything but the name and the player count unset, so a test must
// switch on each feature it needs on the returned model. The player count decides what the input
// card offers: with 2 there is no Multitap checkbox, while the tests that want one pass 4 or 8.
std::unique_ptr<LauncherModel> console_model(const char *console, int max_players = 2) {
    TarvexLauncherCConfig cfg{};
    cfg.console_name = console;
    cfg.max_players = max_players;
    return genesis_model(&cfg);
}

// ---------------------------------------------------------------------------
// Shader presets

void touch(const fs::path &p) {
    // An output stream does not create missing folders, so nested names such as crt/Lottes.GLSLP
    // need their parent made first.
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "void main() {}\n";
}

// One assets folder per process (the presets folder is looked up once),
// removed when the process ends.
struct TempRoot {
    fs::path path;
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would terminate the process at exit.
    ~TempRoot() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// The static is built on the first call and the lambda runs just once, so later calls only return
// the path. A test that needs the presets folder must call this first, because the lambda also
// points s_assets_directory at the generated tree, and that has to happen before the single
// lookup.
const fs::path &assets_root() {
    static const TempRoot root{[] {
        // The process id keeps test processes running side by side out of each other's files.
        // Removing the folder first clears what an earlier process with the same id may have left
        // behind.
        const fs::path r = fs::temp_directory_path() / ("shader_presets_" + std::to_string(getpid()));
        fs::remove_all(r);
        const fs::path shaders = r / "assets" / "shaders";
        // Each name covers one scan rule: an upper-case extension inside a subfolder, a folder
        // starting with an underscore, one starting with a dot, plain presets in unsorted order,
        // and a file with a foreign extension.
        for (const char *name : {"crt/Lottes.GLSLP", "_private/x.glsl", ".hidden/y.glsl", "b.glsl", "Z.glsl",
                                 "a.glsl", "readme.txt"})
            touch(shaders / name);
        // Creating a symlink does not need its target to exist, so this entry has a valid preset
        // extension but nothing behind it.
        fs::create_symlink(shaders / "missing.glsl", shaders / "dangling.glsl");
        snprintf(s_assets_directory, sizeof s_assets_directory, "%s", r.c_str());
        return r;
    }()};
    return root.path;
}

TEST(ShaderPresets, ScanSkipsHiddenOddAndDanglingEntries) {
    const fs::path shaders = assets_root() / "assets" / "shaders";
    EXPECT_EQ(shader_presets_dir(), shaders.generic_string());
    const std::vector<ShaderPresetEntry> list = shader_presets_scan(shaders);
    std::vector<std::string> labels;
    for (const ShaderPresetEntry &e : list) labels.push_back(e.label);
    // Labels are paths relative to the shaders folder with the extension cut off. Upper-case Z
    // (0x5A) sorts before lower-case a (0x61), so a case-insensitive sort would fail here.
    EXPECT_EQ(labels, (std::vector<std::string>{"Z", "a", "b", "crt/Lottes"}));  // byte order
    EXPECT_EQ(list.back().path, (shaders / "crt/Lottes.GLSLP").generic_string());
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(shader_presets_scan(assets_root() / "nowhere").empty());
}

TEST(ShaderPresets, StoredTextAndMatching) {
    const fs::path shaders = assets_root() / "assets" / "shaders";
    const ShaderPresetEntry lottes{"crt/Lottes", (shaders / "crt/Lottes.GLSLP").generic_string()};
    auto nes = console_model("NINTENDO ENTERTAINMENT SYSTEM");
    // The stored form depends on the console: this one keeps a path starting at assets/, while the
    // PlayStation text below has to resolve from the current directory.
    EXPECT_EQ(shader_preset_text(nes.get(), lottes), "assets/shaders/crt/Lottes.GLSLP");
    auto psx = console_model("PLAYSTATION");
    const std::string text = shader_preset_text(psx.get(), lottes);
    // Both sides are canonicalised because the relative text may climb through parent folders and
    // the temp directory may itself be a symlink. Comparing the raw strings would fail for paths
    // that name the same file.
    EXPECT_EQ(fs::weakly_canonical(fs::current_path() / text), fs::weakly_canonical(lottes.path));
    // The matcher must recognise both stored forms of one preset. Otherwise a saved choice would
    // show up as Custom on one of the consoles. Empty and null text match no preset.
    EXPECT_TRUE(shader_path_matches(lottes.path, "assets/shaders/crt/Lottes.GLSLP"));
    EXPECT_TRUE(shader_path_matches(lottes.path, text.c_str()));
    EXPECT_FALSE(shader_path_matches(lottes.path, "assets/shaders/gone.glsl"));
    EXPECT_FALSE(shader_path_matches(lottes.path, ""));
    EXPECT_FALSE(shader_path_matches(lottes.path, nullptr));
}

// The replacement opener captures nothing, so the URL it receives is kept here for the test to
// compare.
std::string g_opened;

TEST(ShaderPresets, RowPreviewChoiceAndFolder) {
    assets_root();
    HeadlessUi ui;
    auto m = console_model("PLAYSTATION");
    m->has_shader = true;
    // The stored path names no preset in the folder, so the row has to preview it as Custom and
    // not as one of the listed entries.
    copy_str(m->settings.shader_path, sizeof m->settings.shader_path, "/nowhere/deleted.glsl");
    // The lambda holds m and ui by reference, so both must stay alive for as long as draw is
    // passed to frames. The other tests build their draw callbacks the same way.
    const auto draw = in_window(ui, [&] { draw_shader_row(m.get(), ui.theme); });
    ui.frames(m.get(), 2);
    ui.frame(m.get(), draw);
    ASSERT_NE(ui_probe_find("Custom", "preview"), nullptr);
    ASSERT_TRUE(click_in(ui, m.get(), "##shader_preset", draw, "combo"));
    ui.frame(m.get(), draw);  // the popup takes its place
    ui.frame(m.get(), draw);
    const ProbeItem *custom = ui_probe_find("Custom", "selectable");
    ASSERT_NE(custom, nullptr);
    // Custom is listed to show the present state but cannot be picked, since it stands for no
    // particular file.
    EXPECT_FALSE(custom->enabled);
    ASSERT_TRUE(click_in(ui, m.get(), "crt/Lottes", draw, "selectable"));
    EXPECT_TRUE(shader_path_matches((assets_root() / "assets/shaders/crt/Lottes.GLSLP").string(),
                                    m->settings.shader_path));
    // Picking a preset changes more than the path: the renderer and the video backend move along
    // with it. Code that sets shader_path alone does not give the same result as this row.
    EXPECT_EQ(m->settings.renderer_index, 1);
    EXPECT_EQ(m->settings.video_backend, 2);
    ui.frame(m.get(), draw);
    EXPECT_NE(ui_probe_find("crt/Lottes", "preview"), nullptr);

    lvk::g_open_url = [](const char *url) {
        g_opened = url;
        return 0;
    };
    ASSERT_TRUE(click_in(ui, m.get(), "Folder", draw));
    // The folder path is absolute and already begins with a slash, so the finished URL has three
    // slashes after the scheme.
    EXPECT_EQ(g_opened, "file://" + (assets_root() / "assets" / "shaders").generic_string());
    ASSERT_TRUE(click_in(ui, m.get(), "Clear", draw));
    EXPECT_STREQ(m->settings.shader_path, "");
    ui.frame(m.get(), draw);
    // Once the path is empty the button is still drawn but disabled, which is why the probe is
    // found and only its enabled flag is checked.
    EXPECT_FALSE(ui_probe_find("Clear", "button")->enabled);
}

// ---------------------------------------------------------------------------
// Input, system and solar cards

TEST(InputSystemSolar, AvailabilityAndMultitapClamp) {
    auto two = console_model("PLAYSTATION", 2);
    EXPECT_FALSE(avail_input(two.get()));
    // With two players and no stylus the card has nothing to offer and is unavailable. The stylus
    // flag alone makes it available, and the card then draws that row without Multitap.
    two->has_virtual_stylus = true;
    EXPECT_TRUE(avail_input(two.get()));
    EXPECT_FALSE(avail_input(nullptr));

    HeadlessUi ui;
    const auto draw2 = in_window(ui, [&] { panel_input_draw(two.get(), &ui.theme); });
    ui.frame(two.get(), draw2);
    EXPECT_EQ(ui_probe_find("Multitap", "checkbox"), nullptr);
    ASSERT_NE(ui_probe_find("Virtual Stylus", "checkbox"), nullptr);

    auto m = console_model("PLAYSTATION", 8);
    ASSERT_TRUE(avail_input(m.get()));
    m->settings.multitap = 1;
    // Player indices start at 0, so 5 is the sixth seat, reachable only with the multitap on.
    // Switching it off has to pull the selection back to index 1, the second seat, or the page
    // would keep editing a player that is no longer shown.
    m->config_player = 5;
    const auto draw = in_window(ui, [&] { panel_input_draw(m.get(), &ui.theme); });
    ui.frame(m.get(), draw);
    ASSERT_TRUE(click_in(ui, m.get(), "Multitap", draw, "checkbox"));
    EXPECT_EQ(m->settings.multitap, 0);
    EXPECT_EQ(m->config_player, 1);  // two seats remain visible
}

TEST(InputSystemSolar, SystemRowsByProfile) {
    HeadlessUi ui;
    auto gba = console_model("GAME BOY ADVANCE");
    gba->has_system_file = true;
    ui.frame(gba.get(), in_window(ui, [&] { panel_system_draw(gba.get(), &ui.theme); }));
    EXPECT_NE(ui_probe_find("Retail GBA BIOS required", "text"), nullptr);
    EXPECT_EQ(ui_probe_find("Clear", "button"), nullptr);

    auto psx = console_model("PLAYSTATION");
    // Only the presence of the hook matters, because the click under test opens a dialog and goes
    // no further. The address must never be called or dereferenced.
    psx->fmv_optimize_hook = reinterpret_cast<void *>(1);
    psx->has_rom = true;
    copy_str(psx->rom_path, sizeof psx->rom_path, "/discs/game.cue");
    // The size text is the only thing changed between the two checks of the FMV button: it is
    // disabled while the text is "--" and enabled once a real size is there, although has_rom is
    // true in both.
    copy_str(psx->rom_size_text, sizeof psx->rom_size_text, "--");
    psx->bios_fallback = true;
    const auto draw = in_window(ui, [&] { draw_system_controls(psx.get(), ui.theme); });
    ui.frame(psx.get(), draw);
    EXPECT_NE(ui_probe_find("OpenBIOS", "text"), nullptr);
    // The fallback is already active, so the button that would choose it is drawn disabled.
    EXPECT_FALSE(ui_probe_find("Use OpenBIOS", "button")->enabled);
    const ProbeItem *fmv = ui_probe_find("Optimize FMV Playback", "button");
    ASSERT_NE(fmv, nullptr);
    EXPECT_FALSE(fmv->enabled);
    copy_str(psx->rom_size_text, sizeof psx->rom_size_text, "700.00 MB (5600 Mbit)");
    ui.frame(psx.get(), draw);
    EXPECT_TRUE(ui_probe_find("Optimize FMV Playback", "button")->enabled);
    ASSERT_TRUE(click_in(ui, psx.get(), "Optimize FMV Playback", draw));
    EXPECT_TRUE(psx->fmv_optimize_modal_open);

    auto named = console_model("PLAYSTATION");
    // A configured file name takes its place in the status text, where the GBA model above got a
    // fixed wording.
    named->system_file_name = "SCPH1001.BIN";
    named->bios_ready = false;
    named->bios_note[0] = '\0';
    ui.frame(named.get(), in_window(ui, [&] { panel_system_draw(named.get(), &ui.theme); }));
    const ProbeItem *status = ui_probe_find("SCPH1001.BIN required", "text");
    ASSERT_NE(status, nullptr);
    EXPECT_NE(ui_probe_find("Not selected", "text"), nullptr);
}

TEST(InputSystemSolar, SolarEditsTrimCutAndClamp) {
    HeadlessUi ui;
    auto m = console_model("GAME BOY ADVANCE");
    m->has_solar_sensor = true;
    const auto draw = in_window(ui, [&] { panel_solar_draw(m.get(), &ui.theme); });
    ui.frame(m.get(), draw);
    EXPECT_NE(ui_probe_find("us", "text"), nullptr);
    ASSERT_TRUE(click_in(ui, m.get(), "Edit", draw));
    ui.frame(m.get(), draw);
    ASSERT_TRUE(click_in(ui, m.get(), "##solarzip", draw, "input"));
    ImGui::GetIO().AddInputCharactersUTF8("  98101 ");
    ui.frame(m.get(), draw);
    // Return is down for one frame and up for the next, so ImGui sees a single key press that
    // commits the field. Leaving it down would carry the key into the second edit below.
    ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN] = true;
    ui.frame(m.get(), draw);
    ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN] = false;
    ui.frame(m.get(), draw);
    EXPECT_STREQ(m->settings.solar_postal_code, "98101");
    EXPECT_NE(ui_probe_find("98101", "text"), nullptr);

    ASSERT_TRUE(click_in(ui, m.get(), "Edit", draw));
    ui.frame(m.get(), draw);
    ASSERT_TRUE(click_in(ui, m.get(), "##solarzip", draw, "input"));
    // Twenty characters go in and fifteen may be stored. Only the length is checked, so the test
    // does not depend on whether the new text replaces or follows the old code.
    ImGui::GetIO().AddInputCharactersUTF8("12345678901234567890");
    ui.frame(m.get(), draw);
    ASSERT_TRUE(click_in(ui, m.get(), "Save", draw));
    EXPECT_EQ(strlen(m->settings.solar_postal_code), 15u);

    // Full sun: 0 stays 0 until moved; the slider's left end stores 300.
    EXPECT_EQ(m->settings.solar_full_sun, 0);
    const ProbeItem *slider = ui_probe_find("##solarfullsun", "slider");
    ASSERT_NE(slider, nullptr);
    // The pointer rests one pixel inside the left edge for a frame before the button goes down, so
    // the slider is already hovered when the press arrives. Press and release each need a frame of
    // their own.
    ui.mouse = ImVec2(slider->min.x + 1, slider->centre().y);
    ui.frame(m.get(), draw);
    ui.mouse_down = true;
    ui.frame(m.get(), draw);
    ui.mouse_down = false;
    ui.frame(m.get(), draw);
    EXPECT_EQ(m->settings.solar_full_sun, 300);

    m->has_solar_sensor = false;  // drawn, but nothing stored
    ASSERT_TRUE(click_in(ui, m.get(), "Fixed", draw));
    EXPECT_EQ(m->settings.solar_fixed, 0);
}

// ---------------------------------------------------------------------------
// PSX pages over a fake provider

struct FakeOption {
    // Type 1 goes with a choice list and type 0 with a free value. The defaults let the tables
    // below give just id, group and value for a free option.
    std::string id, group, value;
    int type = 0;
    std::vector<std::string> choices{};  // none: a free value
};
struct FakeFeature {
    std::string package, id, name, group;
    int enabled = 1;
    std::vector<FakeOption> options;
};

// Presents C++ test data through the C callback table. The callbacks are captureless lambdas that
// get back to the object through user_data, which the constructor sets to this. A copied or moved
// provider would still point at the old object, so tests must hand out the table of the original.
struct PsxProvider {
    TarvexLauncherCModProvider table{};
    std::vector<FakeFeature> features;
    int sets = 0, fail_on_set = 0;
    std::vector<std::string> enables;

    static PsxProvider *self(void *u) { return static_cast<PsxProvider *>(u); }
    // The handle is an untyped pointer to the caller's record, read as a string because the id is
    // its first member. Package and id must both match, since one package can hold several
    // features. Returns null when no feature matches.
    FakeFeature *find(const char *package, const void *feature) {
        const char *id = static_cast<const char *>(feature);  // the record starts with its id
        for (FakeFeature &f : features)
            if (f.package == package && f.id == id) return &f;
        return nullptr;
    }
    PsxProvider() {
        table.user_data = this;
        table.feature_count = [](void *u) { return (int)self(u)->features.size(); };
        // An index outside the list makes at() throw, so a caller that ignores feature_count is
        // noticed at once.
        table.feature_at = [](void *u, int i, TarvexLauncherCModFeature *out, int) {
            const FakeFeature &f = self(u)->features.at(i);
            copy_str(out->id, sizeof out->id, f.id.c_str());
            copy_str(out->package_id, sizeof out->package_id, f.package.c_str());
            copy_str(out->name, sizeof out->name, f.name.c_str());
            copy_str(out->group, sizeof out->group, f.group.c_str());
            out->enabled = f.enabled;
            out->option_count = (int)f.options.size();
            return 1;
        };
        // Unlike feature_at, this answers 0 for an unknown feature or an index at or past the
        // option count.
        table.option_at = [](void *u, const char *package, const void *feature, int i, TarvexLauncherCModOption *out) {
            FakeFeature *f = self(u)->find(package, feature);
            if (!f || i >= (int)f->options.size()) return 0;
            const FakeOption &o = f->options[i];
            copy_str(out->id, sizeof out->id, o.id.c_str());
            copy_str(out->group, sizeof out->group, o.group.c_str());
            copy_str(out->value, sizeof out->value, o.value.c_str());
            out->type = o.type;
            out->choice_count = (int)o.choices.size();
            return 1;
        };
        table.choice_at = [](void *u, const char *package, const void *feature, const void *option, int i,
                             TarvexLauncherCModChoice *out) {
            FakeFeature *f = self(u)->find(package, feature);
            for (const FakeOption &o : f->options)
                if (o.id == static_cast<const char *>(option)) {
                    copy_str(out->value, sizeof out->value, o.choices.at(i).c_str());
                    return 1;
                }
            return 0;
        };
        table.set_option = [](void *u, const char *package, const void *feature, const void *option,
                              const char *value) {
            PsxProvider *p = self(u);
            // Counts calls, failed ones included, and refuses exactly one before anything is
            // written. With fail_on_set at 5, calls 1 to 4 store their values, call 5 returns 0
            // and call 6 would store again. The default 0 never matches, because the count is at
            // least 1 when compared.
            if (++p->sets == p->fail_on_set) return 0;
            for (FakeOption &o : p->find(package, feature)->options)
                if (o.id == static_cast<const char *>(option)) o.value = value;
            return 1;
        };
        table.set_feature_enabled = [](void *u, const char *package, const char *feature, int on) {
            // The log records every enable or disable request as package/feature, so tests can
            // prove that a feature was left alone and not merely that it ended in the same state.
            self(u)->enables.push_back(std::string(package) + "/" + feature);
            self(u)->find(package, feature)->enabled = on;
            return 1;
        };
        table.last_error = [](void *) { return "Option store is read-only."; };
    }
    // Searches by option id alone and returns the first hit, which works because the ids in one
    // fixture are unique. The pointer goes into a vector, so use it before adding features or
    // options. Returns null for an unknown id.
    FakeOption *option(const std::string &id) {
        for (FakeFeature &f : features)
            for (FakeOption &o : f.options)
                if (o.id == id) return &o;
        return nullptr;
    }
};

// A provider offering every preset row at its Faithful value.
void add_preset_features(PsxProvider &p, bool with_resolution_mod) {
    // Builds a type 1 option without a group. In the lists below the first choice is the Faithful
    // value and the last one is what Best selects.
    auto choice = [](const char *id, const char *value, std::vector<std::string> choices) {
        return FakeOption{id, "", value, 1, std::move(choices)};
    };
    p.features.push_back({"psx.enhancement.image-filtering", "image-filtering", "Image filtering", "", 1,
                          {choice("smoothing", "sharp", {"sharp", "smooth"}),
                           choice("texture_filtering", "nearest", {"nearest", "bilinear"}),
                           choice("fmv_filtering", "nearest", {"nearest", "bicubic"})}});
    p.features.push_back({"psx.runtime.settings", "display", "Display", "Video", 1,
                          {{"video.geometry_correction", "", "false"},
                           {"video.perspective_texturing", "", "false"},
                           {"video.antialiasing_mode", "", "off"},
                           {"video.dithering", "", "on"},
                           {"video.texture_lod", "", "off"}}});
    // Starts disabled and has no options, so a preset can change it only through
    // set_feature_enabled.
    p.features.push_back({"psx.enhancement.pgxp", "pgxp", "PGXP", "", 0, {}});
    if (with_resolution_mod)
        p.features.push_back({"psx.enhancement.internal-resolution", "internal-resolution", "Resolution", "", 1,
                              {choice("resolution", "1x", {"1x", "2x", "4x"})}});
}

// The model keeps a pointer to the provider's table, so the provider must outlive it; the tests
// declare the provider first for that reason. Verdict 1 leaves the presets available, and renderer
// index 1 is the value Faithful expects.
std::unique_ptr<LauncherModel> psx_preset_model(PsxProvider &p) {
    auto m = console_model("PLAYSTATION");
    m->mod_provider = &p.table;
    m->has_rom = true;
    copy_str(m->rom_path, sizeof m->rom_path, "/discs/game.cue");
    m->disc_verdict = 1;
    m->has_renderer_choice = true;
    m->has_frame_interpolation = true;
    m->settings.renderer_index = 1;
    return m;
}

TEST(PsxPages, RuntimeOptionClasses) {
    // The cases pin down precedence. The pgxp feature wins whatever the option is called. The flag
    // moves only pgxp-named options, so perspective_texturing stays in Picture with it set. Some
    // video options, such as fast_boot, belong to System in spite of their prefix.
    const struct {
        const char *feature, *option;
        bool pgxp;
        const char *cls;
    } kCases[] = {
        {"pgxp", "video.anything", true, "PGXP"},
        {"display", "video.pgxp_vertex_cache", true, "PGXP tuning"},
        {"display", "video.pgxp_vertex_cache", false, "Display"},
        {"general", "audio.reverb", false, "Audio"},
        {"general", "controller.rumble", false, "Input"},
        {"display", "video.geometry_correction", false, "Picture"},
        {"display", "video.perspective_texturing", true, "Picture"},
        {"general", "video.fast_boot", false, "System"},
        {"general", "video.bios_hle", false, "System"},
        {"general", "video.low_latency_input", false, "System"},
        {"general", "runtime.cpu_overclock", false, "System"},
        {"general", "memcard.slot1", false, "System"},
        {"display", "video.fov_scale", false, "Image"},
        {"display", "video.dithering", false, "Image"},
        {"display", "video.accurate_blending", false, "Image"},
        {"display", "video.bloom", false, "Effects"},
        {"display", "video.post_shader", false, "Effects"},
    };
    for (const auto &c : kCases) EXPECT_STREQ(psx_runtime_class(c.feature, c.option, c.pgxp), c.cls) << c.option;
    // Each breakpoint is tested on both sides: 839 gives one column and 840 two, 1499 still two
    // and 1500 three.
    const struct {
        float width;
        int columns;
    } kWidths[] = {{839, 1}, {840, 2}, {1499, 2}, {1500, 3}};
    for (const auto &w : kWidths) EXPECT_EQ(psx_page_columns(w.width), w.columns) << w.width;
}

TEST(PsxPages, HeadingsTuningAndCardPlacement) {
    PsxProvider p;
    // Options a and d share a heading that must be listed once, at its first appearance. Three
    // others get no heading: b has no group, c repeats the feature's group "Runtime" and e repeats
    // its name "General". That leaves "Memory cards" and "Boot", in that order.
    p.features.push_back({"psx.runtime.settings", "general", "General", "Runtime", 1,
                          {{"memcard.a", "Memory cards", "x"},
                           {"runtime.b", "", "x"},
                           {"runtime.c", "Runtime", "x"},
                           {"memcard.d", "Memory cards", "x"},
                           {"runtime.e", "General", "x"},
                           {"runtime.f", "Boot", "x"}}});
    p.features.push_back({"psx.runtime.settings", "display", "Display", "", 1,
                          {{"video.pgxp_a", "", "x"}, {"video.pgxp_b", "", "x"}, {"video.bloom", "", "x"}}});
    auto m = psx_preset_model(p);
    EXPECT_EQ(psx_page_headings(m.get(), "general"), (std::vector<std::string>{"Memory cards", "Boot"}));
    EXPECT_EQ(psx_runtime_rows(m.get(), "general", nullptr, "Memory cards", false), 2);
    EXPECT_EQ(psx_runtime_rows(m.get(), "general", "System", nullptr, false), 3);  // b, c, e: no heading
    EXPECT_FALSE(psx_has_pgxp_page(m.get()));
    // Without a PGXP page the two pgxp options are counted under Display; bloom is not, being an
    // effect. Once the pgxp feature is added they move to PGXP tuning and Display drops to 0, so
    // no row is lost or shown twice. The model was made earlier, so the provider is asked afresh.
    EXPECT_EQ(psx_runtime_rows(m.get(), "display", "Display", nullptr, false), 2);
    p.features.push_back({"psx.runtime.settings", "pgxp", "PGXP", "", 1, {}});
    EXPECT_TRUE(psx_has_pgxp_page(m.get()));
    EXPECT_EQ(psx_runtime_rows(m.get(), "display", "Display", nullptr, false), 0);
    EXPECT_EQ(psx_runtime_rows(m.get(), "display", "PGXP tuning", nullptr, false), 2);

    // 1000 px: two columns; the third card of page 0 sits under "Audio".
    HeadlessUi ui(1000, 1400);
    const auto draw = in_window(ui, [&] { draw_psx_settings_page(m.get(), ui.theme, 0); });
    ui.frames(m.get(), 3);
    for (int i = 0; i < 3; ++i) ui.frame(m.get(), draw);
    EXPECT_FALSE(g_psx_compact_settings);
    const ProbeItem *system = ui_probe_find("System", "container");
    const ProbeItem *audio = ui_probe_find("Audio", "container");
    const ProbeItem *input = ui_probe_find("Input", "container");
    ASSERT_TRUE(system && audio && input);
    // Audio opens the second column, to the right of System. Input shares Audio's left edge and
    // starts below it.
    EXPECT_GT(audio->min.x, system->max.x);
    EXPECT_FLOAT_EQ(input->min.x, audio->min.x);
    EXPECT_GT(input->min.y, audio->max.y);
    // Group headings are drawn in capitals, though the provider spells them in mixed case.
    EXPECT_NE(ui_probe_find("MEMORY CARDS", "text"), nullptr);
    EXPECT_NE(ui_probe_find("BOOT", "text"), nullptr);
}

TEST(PsxPages, CurrentPresetFollowsTheSettings) {
    PsxProvider p;
    add_preset_features(p, true);
    auto m = psx_preset_model(p);
    ASSERT_TRUE(psx_preset_available(m.get()));
    EXPECT_STREQ(psx_current_preset(m.get()), "Faithful");
    // One differing setting is enough to turn the name from Faithful to Custom.
    m->settings.renderer_index = 2;
    EXPECT_STREQ(psx_current_preset(m.get()), "Custom");
    m->settings.renderer_index = 1;
    // A choice list without the Best value leaves that row out of both presets.
    p.option("fmv_filtering")->choices = {"nearest"};
    // This value is not the Faithful one, so if the row still counted the preset would read
    // Custom.
    p.option("fmv_filtering")->value = "bilinear";
    EXPECT_STREQ(psx_current_preset(m.get()), "Faithful");
    m->disc_verdict = 3;  // locked: no presets
    EXPECT_FALSE(psx_preset_available(m.get()));
    EXPECT_STREQ(psx_current_preset(m.get()), "Custom");
}

TEST(PsxPages, BestWithTheLauncherResolutionList) {
    static const char *const kLabels[3] = {"Native", "720p", "1080p"};
    static const int32_t kList[3] = {1, 720, 1080};
    static const int32_t kOther[2] = {2, 4};
    PsxProvider p;
    add_preset_features(p, true);
    auto m = psx_preset_model(p);
    m->has_internal_resolution = true;
    m->internal_res_labels = kLabels;
    m->internal_res_values = kList;
    m->internal_res_count = 3;
    m->settings.internal_resolution = 1;
    // Starts away from 0 so that the reset made by the preset can be seen.
    m->settings.aspect_index = 2;
    psx_apply_preset(m.get(), true);
    // When the launcher has its own resolution list, Best sets the resolution there and picks 1080
    // from 1, 720 and 1080. The mod's option keeps 1x and its feature gets no enable call, so the
    // two do not both scale the picture.
    EXPECT_EQ(m->settings.internal_resolution, 1080);
    EXPECT_EQ(m->settings.aspect_index, 0);
    EXPECT_EQ(p.option("resolution")->value, "1x");  // the mod's own resolution stays
    EXPECT_EQ(p.option("smoothing")->value, "smooth");
    EXPECT_EQ(std::count(p.enables.begin(), p.enables.end(), "psx.enhancement.internal-resolution/internal-resolution"),
              0);
    // Applying and recognising a preset must agree on the rows they use, or a freshly applied Best
    // would be shown as Custom.
    EXPECT_STREQ(psx_current_preset(m.get()), "Best");

    PsxProvider q;
    add_preset_features(q, true);
    auto n = psx_preset_model(q);
    n->has_internal_resolution = true;
    n->internal_res_labels = kLabels;
    n->internal_res_values = kOther;
    n->internal_res_count = 2;
    n->settings.internal_resolution = 4;
    psx_apply_preset(n.get(), true);
    // With only 2 and 4 on offer the setting stays at 4, and the mod's resolution is not used as a
    // fallback.
    EXPECT_EQ(n->settings.internal_resolution, 4);
    EXPECT_EQ(q.option("resolution")->value, "1x");
}

TEST(PsxPages, FailureOnTheFifthRowKeepsTheFirstFour) {
    PsxProvider p;
    add_preset_features(p, true);
    // The four rows before the failing call keep their Best values, as nothing is rolled back. The
    // provider's error text lands in mod_error. The aspect reset and the feature switches come
    // after the option rows, so neither happens.
    p.fail_on_set = 5;
    auto m = psx_preset_model(p);
    m->settings.aspect_index = 1;
    psx_apply_preset(m.get(), true);
    EXPECT_EQ(p.option("smoothing")->value, "smooth");
    EXPECT_EQ(p.option("texture_filtering")->value, "bilinear");
    EXPECT_EQ(p.option("fmv_filtering")->value, "bicubic");
    EXPECT_EQ(p.option("video.geometry_correction")->value, "true");
    EXPECT_EQ(p.option("video.perspective_texturing")->value, "false");  // the fifth
    EXPECT_STREQ(m->mod_error, "Option store is read-only.");
    EXPECT_EQ(m->settings.aspect_index, 1);  // later steps skipped
    EXPECT_TRUE(p.enables.empty());
}

// A preset that stops part way says why under the preset row; the next one
// that goes through takes the text away.
TEST(PsxPages, PresetFailureShownUnderThePresetRow) {
    PsxProvider p;
    add_preset_features(p, true);
    // Best stores one row and fails on the second. The counter then stands at 2, so any call made
    // by Faithful is number 3 or later and succeeds, which lets the message disappear.
    p.fail_on_set = 2;
    auto m = psx_preset_model(p);
    HeadlessUi ui(1600, 1200);
    const auto draw = in_window(ui, [&] { draw_psx_settings_page(m.get(), ui.theme, 1); });
    ui.frame(m.get(), draw);
    ASSERT_TRUE(click_in(ui, m.get(), "Best", draw));
    ui.frame(m.get(), draw);
    const ProbeItem *why = ui_probe_find("Option store is read-only.");
    const ProbeItem *best = ui_probe_find("Best", "button");
    ASSERT_TRUE(why && best);
    // Screen y grows downwards, so a larger value means the message sits below the button.
    EXPECT_GT(why->min.y, best->min.y);
    ASSERT_TRUE(click_in(ui, m.get(), "Faithful", draw));
    ui.frame(m.get(), draw);
    EXPECT_EQ(ui_probe_find("Option store is read-only."), nullptr);
}

TEST(PsxPages, PresetRowOnTheDisplayPage) {
    PsxProvider p;
    add_preset_features(p, true);
    auto m = psx_preset_model(p);
    HeadlessUi ui(1600, 1200);
    const auto draw = in_window(ui, [&] { draw_psx_settings_page(m.get(), ui.theme, 1); });
    ui.frame(m.get(), draw);
    EXPECT_NE(ui_probe_find("Faithful", "text"), nullptr);
    ASSERT_TRUE(click_in(ui, m.get(), "Best", draw));
    ui.frame(m.get(), draw);
    EXPECT_NE(ui_probe_find("Best", "text"), nullptr);
    // No launcher resolution list is set up here, so Best goes through the mod instead and raises
    // its option from 1x to 4x.
    EXPECT_EQ(p.option("resolution")->value, "4x");
    const ProbeItem *display = ui_probe_find("Display", "container");
    const ProbeItem *effects = ui_probe_find("Effects", "container");
    ASSERT_TRUE(display && effects);
    EXPECT_FLOAT_EQ(display->min.y, effects->min.y);  // three columns at 1600 px
}

}  // namespace

namespace {

TEST(PsxPages, SettingsPagesInTheWholeFrame) {
    // Without a provider the PSX pages show the launcher's own cards only.
    HeadlessUi ui(1280, 800);
    // Four players make the Multitap checkbox appear. No draw callback is passed to the frames, so
    // the cards have to come from the launcher's own page, chosen through page.
    auto psx = console_model("PLAYSTATION", 4);
    psx->page = 1;
    ui.frames(psx.get(), 3);
    EXPECT_NE(ui_probe_find("System", "container"), nullptr);
    EXPECT_NE(ui_probe_find("Input", "container"), nullptr);
    EXPECT_NE(ui_probe_find("Multitap", "checkbox"), nullptr);
    // Asking for the PGXP page must also work on a model that was given no provider.
    EXPECT_FALSE(psx_has_pgxp_page(psx.get()));

    // The gba settings page composes the system and solar cards.
    auto gba = console_model("GAME BOY ADVANCE");
    // Both flags are set so that each card has a reason to appear. The GBA containers have
    // lower-case ids, unlike "System" on the PSX page, and the probe looks them up by those ids.
    gba->has_system_file = true;
    gba->has_solar_sensor = true;
    gba->page = 1;
    ui.frames(gba.get(), 3);
    EXPECT_NE(ui_probe_find("system", "container"), nullptr);
    EXPECT_NE(ui_probe_find("solar", "container"), nullptr);
    EXPECT_NE(ui_probe_find("SOLAR SENSOR", "text"), nullptr);
}

}  // namespace
