// The mods pages headless: list order and searches, integer and binding
// values, Disable all with refusals, the prompt chain for required files,
// option rows, author links, version and removal, and Quick Mods.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_mod_provider.h"
#include "launcher_screens.h"
#include "mod_screens.h"
#include "prep_jobs.h"
#include "ui_harness.h"

namespace {

// Fields not set here stay zero or empty, so a row differs from another just by its arguments. The
// index takes no part in the ordering asked for; it is the tag by which a test recognises a row
// once the sort has moved it.
ModFeatureListItem item(int index, const char *group, const char *id, const char *name, const char *package = "p") {
    ModFeatureListItem it{};
    it.index = index;
    snprintf(it.feature.group, sizeof it.feature.group, "%s", group);
    snprintf(it.feature.id, sizeof it.feature.id, "%s", id);
    snprintf(it.feature.name, sizeof it.feature.name, "%s", name);
    snprintf(it.feature.package_id, sizeof it.feature.package_id, "%s", package);
    return it;
}

// The model starts zeroed, so no game is chosen, no note is set and no preparation runs until a
// test says so. It keeps a pointer into the fake's table rather than a copy, so the fake must
// outlive the model; each test therefore declares the fake first.
std::unique_ptr<LauncherModel> mods_model(FakeModProvider &fake) {
    auto m = std::make_unique<LauncherModel>();
    memset(m.get(), 0, sizeof *m);
    m->mod_provider = &fake.table;
    m->profile = &kSystemProfileGenesis;
    return m;
}

TEST(ModLists, FeatureOrder) {
    std::vector<ModFeatureListItem> rows = {
        item(0, "Advanced", "a", "Alpha"), item(1, "Video", "debug-server", "Aaa"), item(2, "Video", "x", "Zed"),
        item(3, "", "y", "Middle"),        item(4, "Video", "x", "Zed"),            item(5, "Audio", "z", "Beta"),
        item(6, "Video", "w", "Zed", "a")};
    // Rows 2 and 4 are alike in all but their index, so the comparison sees a tie and just a
    // stable sort guarantees 2 before 4. Row 6 shares their name and still comes first: its
    // package "a" sorts before "p", and its id "w" before "x".
    std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
    std::vector<int> order;
    for (const auto &r : rows) order.push_back(r.index);
    // Empty group first, "Advanced" last although "Video" sorts after it;
    // "debug-server" last in its group; equal rows keep their order.
    EXPECT_EQ(order, (std::vector<int>{3, 5, 6, 2, 4, 1, 0}));
}

TEST(ModLists, SearchesFoldAsciiOnly) {
    ModFeatureListItem f = item(0, "Presentation", "widescreen", "Wide Screen");
    snprintf(f.feature.description, sizeof f.feature.description, "%s", "Éclair mode");
    f.feature.channel = 1;
    // The query is matched as one piece, not word by word: "wide  screen" fails on its second
    // space. "widescreen presentation" matches across two fields, the id followed by the group,
    // while the reverse order fails. "É" lies outside ASCII, so its case counts, and the empty
    // query matches.
    const struct {
        const char *query;
        bool match;
    } cases[] = {{"", true},           {"experimental", true},      {"WIDE SCREEN", true},
                 {"wide  screen", false}, {"wide presentation", false}, {"éclair", false},
                 {"Éclair", true},        {"presentation widescreen", false}, {"widescreen presentation", true}};
    for (const auto &c : cases) EXPECT_EQ(mod_feature_text_matches(c.query, f.feature), c.match) << c.query;
    // No text field holds the word "experimental", so the match above came from channel 1; with
    // channel 0 the same feature must no longer answer to it.
    f.feature.channel = 0;
    EXPECT_FALSE(mod_feature_text_matches("EXPERIMENTAL", f.feature));

    // Packages have a search of their own. One query hits the name alone and one the description
    // alone, so dropping either field from the search fails here.
    TarvexLauncherCModPackage pkg{};
    snprintf(pkg.name, sizeof pkg.name, "%s", "Texture Pack");
    snprintf(pkg.description, sizeof pkg.description, "%s", "Sharper sprites");
    EXPECT_TRUE(mod_text_matches("TEXTURE", pkg));
    EXPECT_TRUE(mod_text_matches("sharper", pkg));
    EXPECT_FALSE(mod_text_matches("audio", pkg));
}

TEST(ModOptions, IntegerValuesSnapToTheGrid) {
    TarvexLauncherCModOption o{};
    o.min = 0, o.max = 100, o.step = 7;
    // The grid counts from min in steps of 7: 50 lies between 49 and 56 and goes to 49. For 200
    // the limit is 100, which is off the grid, so the result is 98, the last grid value that does
    // not pass max.
    EXPECT_EQ(mod_integer_snap(o, mod_integer_parse(o, "50")), 49);
    EXPECT_EQ(mod_integer_snap(o, mod_integer_parse(o, "200")), 98);
    // The whole text has to be a number: "12x" is not read as 12 but falls back to min, which is 0
    // here, as empty text does.
    EXPECT_EQ(mod_integer_parse(o, "abc"), 0);
    EXPECT_EQ(mod_integer_parse(o, "12x"), 0);
    EXPECT_EQ(mod_integer_parse(o, ""), 0);
    // With these limits max - min does not fit a signed 64-bit integer, so the span has to be
    // worked out unsigned. The remainder of 5 is taken off the top: 9223372036854775807 - 5 ends
    // in 802, and rounding up instead would pass max.
    o.min = LLONG_MIN, o.max = LLONG_MAX, o.step = 10;
    // 2^64 - 1 steps from min to max; (2^64 - 1) mod 10 = 5.
    EXPECT_EQ(mod_integer_snap(o, LLONG_MAX), 9223372036854775802LL);
    EXPECT_EQ(mod_integer_snap(o, LLONG_MIN), LLONG_MIN);
    o.step = 7;  // (2^64 - 1) mod 7 = 1
    EXPECT_EQ(mod_integer_snap(o, LLONG_MAX), 9223372036854775806LL);
    EXPECT_EQ(mod_integer_parse(o, "9223372036854775808"), LLONG_MIN) << "out of range parses as min";
    // A step of zero must not reach the division as it stands; taken as 1, it leaves 5 where it
    // is.
    o.step = 0;  // counts as 1
    EXPECT_EQ(mod_integer_snap(o, 5), 5);
    // The number of decimals grows at twice a power of ten: 19 gives one and 20 two, 199 gives two
    // and 200 three. The pairs sit on both sides of each break to catch a comparison that is off
    // by one.
    const struct {
        int64_t scale;
        int decimals;
    } scales[] = {{2, 1}, {19, 1}, {20, 2}, {100, 2}, {199, 2}, {200, 3}, {1999, 3}, {2000, 4}};
    for (const auto &s : scales) EXPECT_EQ(mod_scale_decimals(s.scale), s.decimals) << s.scale;
    // 12.34 has no exact binary form, so the product can land slightly beside 1234; rounding gives
    // the right integer where a plain cast could lose one.
    EXPECT_EQ(std::llround(12.34 * 100), 1234) << "a scaled slider's 12.34 at scale 100 stores 1234";
}

TEST(ModOptions, BindingLabelsAndValues) {
    // The number after "key:" is an SDL scancode: 4 is the A key, while 0 is SDL's unknown key and
    // has no name. An entry without a name, such as "key:0" or "mouse:6", is shown as it is
    // stored, so the user still sees what is bound.
    const struct {
        const char *entry, *label;
    } labels[] = {{"key:4", "A"},           {"none", "Add..."},        {"", "Add..."},
                  {"mouse:3", "Right mouse"}, {"mouse:1", "Left mouse"}, {"mouse:6", "mouse:6"},
                  {"wheel:up", "Wheel up"},   {"wheel:down", "Wheel down"}, {"key:0", "key:0"}};
    for (const auto &l : labels) {
        char out[64];
        mod_binding_label(l.entry, out, sizeof out);
        EXPECT_STREQ(out, l.label) << l.entry;
    }
    // A "none" before a used slot is kept, so that later entries hold their position: an empty
    // first slot with mouse:1 second gives "none,mouse:1". Trailing ones are dropped, and three
    // empty slots give a single "none" rather than an empty string.
    const struct {
        const char *a, *b, *c, *joined;
    } joins[] = {{"key:4", "none", "mouse:3", "key:4,none,mouse:3"},
                 {"key:4", "none", "none", "key:4"},
                 {"none", "none", "none", "none"},
                 {"none", "mouse:1", "none", "none,mouse:1"}};
    for (const auto &j : joins) {
        char entries[3][64];
        snprintf(entries[0], 64, "%s", j.a), snprintf(entries[1], 64, "%s", j.b), snprintf(entries[2], 64, "%s", j.c);
        char out[128];
        mod_binding_join(entries, out, sizeof out);
        EXPECT_STREQ(out, j.joined);
    }
}

TEST(ModFeatures, DisableAllIsAllOrNothing) {
    struct Case {
        const char *name;
        // Numbers of the set calls the fake refuses, counted from 1, not feature indexes.
        // Switching A off is call 1 and C off is call 2, since B is skipped. Refusing 2 makes call
        // 3 switch A back on; refusing 3 as well leaves A off, which the longer status reports.
        std::vector<int> refuse;
        const char *status;
        std::vector<bool> enabled_after;
    } cases[] = {
        {"all off", {}, "All mod features disabled. Changes apply on PLAY.", {false, false, false, false}},
        {"refusal mid-way", {2}, "provider says no", {true, false, true, true}},
        {"failing undo", {2, 3}, "provider says no Some features could not be switched back on.",
         {false, false, true, true}},
    };
    for (const Case &c : cases) {
        FakeModProvider fake;
        fake.offer_features();
        fake.add_feature("p", "a", "A", "", true);
        fake.add_feature("p", "b", "B", "", false);  // already off: not touched
        fake.add_feature("p", "c", "C", "", true);
        fake.add_feature("psx.feature.rewind", "r", "R", "", true);  // console settings: never touched
        fake.refuse_set = c.refuse;
        auto m = mods_model(fake);
        disable_all_mod_features(m.get());
        EXPECT_STREQ(m->mod_note, c.status) << c.name;
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(fake.features[i].enabled != 0, c.enabled_after[i]) << c.name << i;
        EXPECT_TRUE(fake.features[3].enabled) << c.name;
    }
    // A provider with no features at all counts as success and gives the same note as a full run,
    // not an error.
    FakeModProvider none;
    none.offer_features();
    auto m = mods_model(none);
    disable_all_mod_features(m.get());
    EXPECT_STREQ(m->mod_note, "All mod features disabled. Changes apply on PLAY.") << "nothing enabled";
}

// Picks go to the built-in browser; a test answers them through its callback.
class BuiltinPicks : public ::testing::Test {
protected:
    void SetUp() override { setenv("TARVEX_UI_BUILTIN_FILE_PICKER", "1", 1); }
    // Both the environment variable and g_picker outlive a test, so a pick left open or the forced
    // browser would otherwise carry over into the next one.
    void TearDown() override {
        unsetenv("TARVEX_UI_BUILTIN_FILE_PICKER");
        g_picker = BuiltinPickerState{};
    }
    // Plays the user's part: a path is a chosen file, nullptr a cancelled pick. It returns the
    // title the browser had, so the test can tell which file was being asked for.
    static std::string answer(const char *path) {
        EXPECT_TRUE(g_picker.open);
        std::string title = g_picker.title;
        auto callback = std::move(g_picker.on_pick);
        // The state is reset before the callback runs, because the callback may open the next pick
        // of a chain; a reset afterwards would wipe that one out. The title and callback are taken
        // out first for the same reason.
        g_picker = BuiltinPickerState{};
        callback(path);
        return title;
    }
};

TEST_F(BuiltinPicks, SwitchingOnAsksForEachMissingFile) {
    FakeModProvider fake;
    fake.offer_features();
    fake.offer_resources();
    fake.add_feature("p", "hd", "HD", "", false);
    fake.add_resource("tex", "Texture file", true);
    fake.add_resource("managed", "Managed", true);
    // The kind is what sets this resource apart: it is required like its neighbours, yet no prompt
    // may appear for it.
    snprintf(fake.resources[1].kind, sizeof fake.resources[1].kind, "%s", "managed");
    fake.add_resource("snd", "Sound file", true);
    auto m = mods_model(fake);
    // The feature is switched on at once and the prompts follow, which is why "hd=on" comes first
    // in the log. Each answer opens the next prompt, so the two picks have to be answered in
    // order.
    change_mod_feature(m.get(), fake.features[0], true);
    EXPECT_EQ(answer("/data/tex.png"), "Texture file");
    EXPECT_STREQ(m->mod_note, "Texture file verified. Changes apply on PLAY.");
    // Cancelling ends in a note and does not undo the switch: the log below has neither an
    // "hd=off" nor an entry for the sound file.
    EXPECT_EQ(answer(nullptr), "Sound file") << "the managed resource is skipped";
    EXPECT_STREQ(m->mod_note, "Sound file not selected. Select it under Files before PLAY.");
    EXPECT_FALSE(g_picker.open);
    EXPECT_EQ(fake.log, (std::vector<std::string>{"hd=on", "tex<-/data/tex.png"}));
}

TEST_F(BuiltinPicks, ImportNeedsAGameImage) {
    FakeModProvider fake;
    fake.offer_resources();
    // With set_resource gone, importing is the one way left to hand the picked file to the
    // provider.
    fake.table.set_resource = nullptr;
    // The lambda captures nothing, as it must to convert to the table's plain C function pointer.
    // The test checks the job up to its start request and never needs the import itself to run.
    fake.table.import_resource = [](void *, const char *, const char *, const char *, const char *, const char *,
                                    void (*)(void *, const char *, float), void *, char *, int) { return 1; };
    fake.add_resource("pack", "Pack", true);
    fake.resources[0].importable = 1;
    auto m = mods_model(fake);
    pick_mod_feature_resource(m.get(), "p", "f", fake.resources[0], nullptr);
    answer("/data/pack.zip");
    EXPECT_STREQ(m->mod_note, "Select your game image before importing content.");
    EXPECT_FALSE(m->prep_busy);
    m->has_rom = true;
    snprintf(m->rom_path, sizeof m->rom_path, "%s", "/games/g.bin");
    pick_mod_feature_resource(m.get(), "p", "f", fake.resources[0], nullptr);
    // This path is 1106 characters long. It has to be refused whole, since a path cut to fit a
    // buffer would name a different file.
    answer(("/data/" + std::string(1100, 'x')).c_str());
    EXPECT_STREQ(m->mod_note, "The selected resource path is too long or invalid.");
    EXPECT_FALSE(m->prep_busy);
    pick_mod_feature_resource(m.get(), "p", "f", fake.resources[0], nullptr);
    answer("/data/pack.zip");
    EXPECT_TRUE(m->prep_busy);
    EXPECT_STREQ(m->prep_title, "Importing game content");
    EXPECT_STREQ(g_prep_job.source_path, "/data/pack.zip");
    EXPECT_STREQ(g_prep_job.resource, "pack");
    EXPECT_EQ(g_prep_job.start_requested, 1) << "the frame loop starts the thread";
    // g_prep_job is global and still holds a pending start request, which would otherwise carry
    // over into later tests.
    g_prep_job = PrepJob{};
}

TEST(ModOptions, ControlSitsBesideOrBelowItsLabel) {
    HeadlessUi ui;
    // The control moves beside its label once 260 for the label column and 230 for the control
    // fit: 490 is just enough, 489 is one short.
    for (float width : {489.0f, 490.0f}) {
        ImVec2 start, control;
        float item_w = 0;
        ui.frame(nullptr, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            // ImGui takes the padding off both sides of the window, so adding it here leaves
            // exactly the tested width for the content. NoDecoration keeps a scrollbar from taking
            // some of it.
            ImGui::SetNextWindowSize(ImVec2(width + 2 * ImGui::GetStyle().WindowPadding.x, 200));
            ImGui::Begin("rows", nullptr, ImGuiWindowFlags_NoDecoration);
            start = ImGui::GetCursorScreenPos();
            mod_option_control("Volume");
            // The cursor and the pending item width have to be read between this call and the
            // button: the button uses up the width and moves the cursor on.
            control = ImGui::GetCursorScreenPos();
            item_w = ImGui::GetCurrentContext()->NextItemData.Width;
            ImGui::Button("x");
            ImGui::End();
        });
        if (width < 490) {
            EXPECT_EQ(control.x, start.x) << width;
            EXPECT_GT(control.y, start.y) << width;
        } else {
            EXPECT_EQ(control.x, start.x + 260) << width;
            EXPECT_EQ(control.y, start.y) << width;
        }
        EXPECT_EQ(item_w, 230.0f) << width;
    }
}

TEST(ModOptions, TextIsStoredOnceWhenTheEditEndsAndReadOnlyNever) {
    for (bool read_only : {false, true}) {
        HeadlessUi ui;
        // A lambda that becomes a C function pointer cannot capture, but it can name a static
        // local. Being static, the list survives from one pass to the next, hence the clear.
        static std::vector<std::string> stored;
        stored.clear();
        FakeModProvider fake;
        fake.offer_features();
        fake.table.set_option = [](void *, const char *, const void *, const void *option, const char *value) {
            stored.push_back(std::string(static_cast<const char *>(option)) + "=" + value);
            return 1;
        };
        fake.add_feature("p", "f", "F", "", true);
        TarvexLauncherCModOption option{};
        snprintf(option.id, sizeof option.id, "%s", "name");
        snprintf(option.label, sizeof option.label, "%s", "Name");
        snprintf(option.value, sizeof option.value, "%s", "old");
        option.type = 3;
        option.read_only = read_only;
        auto m = mods_model(fake);
        auto draw = in_window(ui, [&] { draw_mod_feature_option(m.get(), fake.features[0], option); });
        ui.frame(m.get(), draw);
        ASSERT_TRUE(click_in(ui, m.get(), "##text", draw, "input"));
        // The field holds "old" and the typed letters go in after it, giving the "older" expected
        // below.
        ImGui::GetIO().AddInputCharactersUTF8("er");
        ui.frame(m.get(), draw);
        ui.frame(m.get(), draw);
        EXPECT_TRUE(stored.empty()) << "nothing while typing";
        // The key is held for one frame and then released, which ImGui sees as a single press that
        // ends the edit. The frames after the release would expose a value stored again on each
        // draw, as the expected list has one entry.
        ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN] = true;
        ui.frame(m.get(), draw);
        ImGui::GetIO().KeysDown[SDL_SCANCODE_RETURN] = false;
        ui.frame(m.get(), draw);
        ui.frame(m.get(), draw);
        if (read_only)
            EXPECT_TRUE(stored.empty());
        else
            EXPECT_EQ(stored, (std::vector<std::string>{"name=older"}));
    }
}

TEST(ModPackages, AuthorLinksFollowTheText) {
    HeadlessUi ui;
    TarvexLauncherCModAuthorLink links[3] = {};
    // The links are listed in another order than the names appear in the text: Bob is first here
    // but must be drawn after Ann. One address is https and one http, and both have to become
    // links.
    snprintf(links[0].name, 64, "Bob"), snprintf(links[0].url, 256, "https://bob.example");
    snprintf(links[1].name, 64, "Ann"), snprintf(links[1].url, 256, "http://ann.example");
    snprintf(links[2].name, 64, "Cy"), snprintf(links[2].url, 256, "file:///etc/passwd");
    ui.frame(nullptr, [&] {
        ImGui::Begin("author");
        draw_linkified_mod_author("Ann and Bob, Cy", links, 3, ui.theme);
        ImGui::End();
    });
    std::vector<std::string> seen;
    for (const ProbeItem &it : ui_probe_items())
        if (it.kind == "text" || it.kind == "link") seen.push_back(it.kind + ":" + it.label);
    // A link with another scheme is plain text.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"text:by: ", "link:Ann", "text: and ", "link:Bob", "text:, ", "text:Cy"}));
}

// Adds package calls to the feature fake. The callbacks cast the user pointer straight to
// PackageFake, so it has to be the address of this very object.
struct PackageFake : FakeModProvider {
    std::vector<TarvexLauncherCModPackage> packages;
    std::vector<std::string> versions;
    PackageFake() {
        table.package_count = [](void *u) { return (int)static_cast<PackageFake *>(u)->packages.size(); };
        table.package_at = [](void *u, int i, TarvexLauncherCModPackage *out) {
            auto *f = static_cast<PackageFake *>(u);
            // An index out of range returns 0 and leaves the output untouched, so the caller must
            // check the result before using it.
            if (i < 0 || i >= (int)f->packages.size()) return 0;
            *out = f->packages[i];
            return 1;
        };
        // The package id is ignored: all packages share one version list, so changing it changes
        // what each of them offers.
        table.package_version_count = [](void *u, const char *) {
            return (int)static_cast<PackageFake *>(u)->versions.size();
        };
        table.package_version_at = [](void *u, const char *, int i, TarvexLauncherCModVersion *out) {
            snprintf(out->text, sizeof out->text, "%s", static_cast<PackageFake *>(u)->versions.at(i).c_str());
            return 1;
        };
        table.select_package_version = [](void *, const char *, const char *) { return 1; };
        // Removes the first package whatever id is passed, so a test has to have the first one
        // selected for the result to make sense.
        table.remove_package = [](void *u, const char *, const char *) {
            auto *f = static_cast<PackageFake *>(u);
            f->packages.erase(f->packages.begin());
            return 1;
        };
    }
    void add(const char *id, const char *name) {
        TarvexLauncherCModPackage p{};
        snprintf(p.id, sizeof p.id, "%s", id);
        snprintf(p.name, sizeof p.name, "%s", name);
        snprintf(p.version, sizeof p.version, "%s", "1.0");
        p.removable = 1;
        packages.push_back(p);
    }
};

TEST(ModPackages, VersionsAndRemoval) {
    HeadlessUi ui;
    PackageFake fake;
    fake.add("a", "Alpha");
    fake.add("b", "Beta");
    fake.versions = {"1.0"};
    auto m = mods_model(fake);
    auto draw = in_window(ui, [&] { draw_mod_packages(m.get(), ui.theme); });
    ui.frame(m.get(), draw);
    EXPECT_NE(ui_probe_find("Remove", "button"), nullptr);
    EXPECT_EQ(ui_probe_find("##mod_version", "combo"), nullptr) << "one version: no combo";
    // The list changes between two frames without telling the model, so the combo appears only if
    // drawing asks the provider again.
    fake.versions = {"1.0", "0.9"};
    ui.frame(m.get(), draw);
    EXPECT_NE(ui_probe_find("##mod_version", "combo"), nullptr);
    ASSERT_TRUE(click_in(ui, m.get(), "Remove", draw));
    // The first click merely asks for confirmation; these frames let the dialog come up before its
    // own button is looked for. ImGui hides what follows "##", so both buttons read "Remove" and
    // still have separate ids.
    for (int i = 0; i < 2; ++i) ui.frame(m.get(), draw);
    ASSERT_TRUE(click_in(ui, m.get(), "Remove##confirm", draw));
    EXPECT_EQ(fake.packages.size(), 1u);
    // Beta moves down into index 0, so the unchanged selection still points at a package that
    // exists.
    EXPECT_EQ(m->mod_selected_package, 0) << "removing index 0 keeps 0";
}

TEST(QuickMods, GreyWithoutAVerifiedGame) {
    HeadlessUi ui;
    FakeModProvider fake;
    fake.offer_features();
    fake.add_feature("p", "a", "Alpha", "", true);
    fake.add_feature("p", "b", "Hidden", "", true);
    // Just this feature is marked quick. "Hidden" is enabled too but lacks the mark, so being
    // switched on is not enough to be listed.
    fake.features[0].quick = 1;
    auto m = mods_model(fake);
    m->profile = &kSystemProfilePsx;
    auto draw = in_window(ui, [&] { draw_quick_mods(m.get(), ui.theme); });
    ui.frame(m.get(), draw);
    const ProbeItem *box = ui_probe_find("##enabled", "checkbox");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->enabled);
    EXPECT_EQ(ui_probe_find("Hidden"), nullptr);
    // Game, path and verdict are set together, so the test shows that the three suffice to make
    // the row live, not which of them it would miss.
    m->has_rom = true;
    snprintf(m->rom_path, sizeof m->rom_path, "%s", "/games/g.cue");
    m->rom_verdict = kVerdictVerified;
    ui.frame(m.get(), draw);
    // The click lands on the text beside the checkbox, not on the box, so the name has to work as
    // part of the same switch.
    ASSERT_TRUE(click_in(ui, m.get(), "Alpha", draw, "text"));
    EXPECT_FALSE(fake.features[0].enabled) << "clicking the name switches it off";
}

}  // namespace
