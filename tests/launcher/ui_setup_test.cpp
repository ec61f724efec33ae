// The first-run setup screens: the console kind and heading decisions, the
// disc sibling names and "Find other discs" on real files, the progress
// status cut, and the wizard and BIOS modals drawn headless in the frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "launcher_widgets.h"
#include "prep_jobs.h"
#include "setup_screens.h"
#include "ui_harness.h"

namespace fs = std::filesystem;

namespace {

// Only the address is used. It gives the callback fields a non-null value, enough for code that
// merely asks whether a callback is present.
int s_callback_target;
void *const kSet = &s_callback_target;  // a present callback the test never calls

// A model with the setup flow on and the wizard wanted, side files kept by "the game".
std::unique_ptr<LauncherModel> setup_model(const char *console = "SEGA GENESIS") {
    auto m = genesis_model();
    m->bios_flow_enabled = true;
    m->setup_wizard_open = true;
    m->setup_step = 1;
    m->keeps_setup_paths = true;
    m->console_name = console;
    // A negative value means the progress is unknown, so a new model does not look like a job
    // standing at 0%.
    m->prep_progress[0] = m->prep_progress[1] = -1.0f;
    return m;
}

// Fills in the fields that a picked game would set. The path need not exist on disk, as the tests
// using this look at the screens and not at the file.
void give_game(LauncherModel *m, const char *path = "/games/game.bin") {
    m->has_rom = true;
    copy_str(m->rom_path, sizeof m->rom_path, path);
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "1.00 MB (8 Mbit)");
}

// Puts the mouse on the item, draws two frames and looks for the tooltip. It returns false for an
// item that is not drawn as well as for a missing tooltip, so a caller expecting false should make
// sure first that the item is there.
bool hover_shows(HeadlessUi &ui, LauncherModel *m, const char *label, const char *tip) {
    const ProbeItem *item = ui_probe_find(label);
    if (!item) return false;
    ui.mouse = item->centre();
    ui.frames(m, 2);
    const bool shown = ui_probe_find(tip, "tooltip") != nullptr;
    // Moves the mouse off the window so that later frames do not hover the item. The change takes
    // effect with the next frame drawn.
    ui.mouse = ImVec2(-100, -100);
    return shown;
}

// The process id keeps test processes running side by side out of each other's folders. Leftovers
// under the same name are deleted before the folder is created, and the caller removes it at the
// end.
std::string temp_dir(const char *name) {
    fs::path p = fs::path(::testing::TempDir()) / (std::string(name) + "_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

// ---------------------------------------------------------------------------
// Decisions

TEST(SetupDecisions, ConsoleKindFromTheDisplayName) {
    // Matching ignores case and finds the name inside longer text, as in "MYPS1BOX". PlayStation
    // is decided before GBA, so a name holding both gives 1. Unmatched, empty and null names give
    // 0.
    const struct {
        const char *name;
        int kind;
    } cases[] = {
        {"Sony PlayStation", 1}, {"psx", 1},  {"MYPS1BOX", 1},    {"Game Boy Advance SP", 2},
        {"gba", 2},              {"Super Nintendo", 3}, {"SNES", 3}, {"Super Famicom", 0},
        {"SEGA GENESIS", 0},     {"", 0},     {nullptr, 0},       {"PlayStation GBA", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(setup_console_kind(c.name), c.kind) << (c.name ? c.name : "(null)");
}

TEST(SetupDecisions, HeadingRebuildAndConfirmTable) {
    enum { C = kSetupHeadConfirm, B = kSetupHeadBiosAction, R = kSetupHeadRequired };
    // In these rows a BIOS path with a mismatch gives the BIOS heading. Failing that, the confirm
    // heading appears when confirm is true, and the required heading otherwise. Confirm needs a
    // generate or prepare callback and no pending build. Rebuild goes with the BIOS heading,
    // except when a build is pending and a prepare callback exists.
    const struct {
        bool build_pending, generate, prepare, bios, path, mismatch;
        int heading;
        bool rebuild, confirm;
    } rows[] = {
        {false, true, false, false, false, false, C, false, true},
        {false, true, false, true, false, false, C, false, true},
        {false, true, false, true, true, false, C, false, true},
        {false, true, false, true, true, true, B, true, true},
        {false, false, true, false, false, false, C, false, true},
        {false, false, false, false, false, false, R, false, false},
        {false, false, true, true, false, false, C, false, true},
        {false, false, false, true, false, false, R, false, false},
        {false, false, true, true, true, true, B, true, true},
        {false, false, true, true, true, false, C, false, true},
        {false, false, false, true, true, true, B, true, false},
        {false, false, false, true, true, false, R, false, false},
        {true, true, true, false, false, false, R, false, false},
        {true, false, true, true, true, true, B, false, false},
        {true, true, false, true, true, false, R, false, false},
        {true, false, false, true, true, true, B, true, false},
        {true, false, false, true, true, false, R, false, false},
    };
    // The rows have no names, so a failure is reported by its index in the table, counted from 0.
    int i = 0;
    for (const auto &r : rows) {
        auto m = setup_model();
        m->build_step_required = r.build_pending;
        m->prepare_disc_progress_fn = r.generate ? kSet : nullptr;
        m->prepare_disc_fn = r.prepare ? kSet : nullptr;
        m->has_system_file = r.bios;
        copy_str(m->settings.bios_path, sizeof m->settings.bios_path, r.path ? "/bios/retail.bin" : "");
        m->bios_needs_build = r.mismatch;
        const SetupHeading h = setup_heading(m.get());
        EXPECT_EQ(h.heading, r.heading) << "row " << i;
        EXPECT_EQ(h.rebuild, r.rebuild) << "row " << i;
        EXPECT_EQ(h.confirm, r.confirm) << "row " << i;
        ++i;
    }
    auto m = setup_model();
    // With the setup flow off, a prepare callback is not enough: the same model with the flow on
    // would get the confirm heading, as the row with prepare alone shows.
    m->bios_flow_enabled = false;
    m->prepare_disc_fn = kSet;
    const SetupHeading h = setup_heading(m.get());
    EXPECT_EQ(h.heading, R);
    EXPECT_FALSE(h.rebuild || h.confirm);
}

int tools_present() { return 1; }
int tools_absent() { return 0; }

TEST(SetupDecisions, CheckTools) {
    // Ready tools with an update the user skipped: on without a job.
    auto m = setup_model();
    // setup_model starts at step 1, so the step is set back to make the move forward visible.
    m->setup_step = 0;
    m->tools_present_fn = tools_present;
    m->tool_steps[0] = m->tool_steps[1] = true;
    setup_check_tools(m.get());
    EXPECT_EQ(m->setup_step, 1);
    EXPECT_TRUE(m->build_tools_ready);
    // Finding the tools is enough to go on: the step advances and the tools count as ready, with
    // no job left running.
    EXPECT_FALSE(m->prep_busy);
    EXPECT_STREQ(m->prep_status, "Using existing build tools.");

    // No tools and no way to get them.
    m = setup_model();
    m->setup_step = 0;
    // Without tools and without an install callback the step must stay at 0, and the reason is
    // given in prep_error.
    m->tools_present_fn = tools_absent;
    setup_check_tools(m.get());
    EXPECT_EQ(m->setup_step, 0);
    EXPECT_STREQ(m->prep_error, "Toolchain install is not available in this build.");

    // The game's toolchain check cannot start its thread.
    m->ensure_toolchain_fn = kSet;
    // Makes starting the thread fail, so the request gets filled in but the placeholder callback
    // is not run. The switch reaches beyond this model, so it is turned off again straight after
    // the call.
    prep_set_spawn_failure_for_test(true);
    setup_check_tools(m.get());
    prep_set_spawn_failure_for_test(false);
    // A failed start has to undo the busy state, or the screens would wait for a job that does not
    // exist. The title stays, while the status text is cleared in favour of the error.
    EXPECT_FALSE(m->prep_busy);
    EXPECT_STREQ(m->prep_status, "");
    EXPECT_STREQ(m->prep_error, "Failed to start prepare thread.");
    EXPECT_STREQ(m->prep_title, "Checking build tools\xE2\x80\xA6");
    // The request remains in the global job after the failure, which lets the test read what would
    // have been started.
    EXPECT_EQ(g_prep_job.kind, kPrepToolchain);
    EXPECT_EQ(g_prep_job.toolchain_mode, 0);  // the system's own tools: nothing to download
    EXPECT_FLOAT_EQ(m->prep_progress[1], 0.0f);
}

// Several obstacles are set at once in most cases, and the expected text shows which one is
// reported: first a missing game, then a running job, then the BIOS, and last the disc layout.
TEST(SetupDecisions, FinishBlockerFirstThatApplies) {
    char tip[128];
    const struct {
        const char *name;
        bool game, busy, bios, mismatch, bios_ready, openbios, prepare_bios, netplay_refused;
        const char *want;
    } cases[] = {
        {"no game", false, true, true, true, false, true, true, true, "Select a ROM first"},
        {"busy", true, true, true, true, false, true, true, true, "Wait for the current job to finish"},
        {"layout", true, false, false, false, false, false, false, true, "Disc mount / track layout not accepted"},
        {"prepare or OpenBIOS", true, false, true, true, false, true, true, false,
         "Prepare this BIOS first, or switch to OpenBIOS"},
        {"rebuild or OpenBIOS", true, false, true, true, false, true, false, false,
         "Generate & rebuild with this BIOS first, or switch to OpenBIOS"},
        {"prepare", true, false, true, true, false, false, true, false, "Prepare this BIOS first"},
        {"rebuild", true, false, true, true, false, false, false, false, "Generate & rebuild with this BIOS first"},
        {"check", true, false, true, false, false, true, false, true, "BIOS check required"},
        {"usable BIOS, layout", true, false, true, false, true, false, false, true,
         "Disc mount / track layout not accepted"},
        {"nothing", true, false, true, false, true, false, false, false, nullptr},
    };
    for (const auto &c : cases) {
        auto m = setup_model();
        if (c.game) give_game(m.get());
        m->prep_busy = c.busy;
        m->has_system_file = c.bios;
        m->bios_needs_build = c.mismatch;
        m->bios_ready = c.bios_ready;
        m->bios_default_usable = c.openbios;
        m->bios_prepare_fn = c.prepare_bios ? kSet : nullptr;
        // Netplay together with the PlayStation profile below is what makes the layout count as
        // refused. With netplay off, the same profile raises no objection.
        m->has_netplay = c.netplay_refused;
        m->profile = &kSystemProfilePsx;  // verifies disc images; netplay-ready word 0
        const char *got = setup_finish_blocker(m.get(), tip, sizeof tip);
        // A null expectation means that nothing blocks finishing, so the pointer itself is
        // compared and not its text.
        if (c.want)
            EXPECT_STREQ(got, c.want) << c.name;
        else
            EXPECT_EQ(got, nullptr) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Disc sets

TEST(SetupDiscs, SiblingNames) {
    // The word matches in either case and keeps its spelling, and the separator must match
    // exactly. A number counts only as a whole, so "Disc 10" is not disc 1. A folder name is
    // replaced along with the file name, which gives 2 replacements. With no match the result is 0
    // and an empty string.
    const struct {
        const char *path, *word, *separator;
        int from, to, replaced;
        const char *want;
    } cases[] = {
        {"/g/Game (Disc 1).cue", "disc", " ", 1, 2, 1, "/g/Game (Disc 2).cue"},
        {"/g/Game (disc1).cue", "disc", " ", 1, 2, 0, ""},
        {"/g/Game (disc1).cue", "disc", "", 1, 2, 1, "/g/Game (disc2).cue"},
        {"/g/Game CD 1.cue", "disc", " ", 1, 2, 0, ""},
        {"/g/Game CD 1.cue", "cd", " ", 1, 2, 1, "/g/Game CD 2.cue"},
        {"/g/Game (Disc 10).cue", "disc", " ", 1, 2, 0, ""},
        {"/g/Disc 1/Game (DISC 1).cue", "disc", " ", 1, 3, 2, "/g/Disc 3/Game (DISC 3).cue"},
        {"/g/Game (Disc 9).cue", "disc", " ", 9, 10, 1, "/g/Game (Disc 10).cue"},
    };
    for (const auto &c : cases) {
        char out[512];
        EXPECT_EQ(disc_sibling_name(c.path, c.word, c.separator, c.from, c.to, out, sizeof out), c.replaced) << c.path;
        EXPECT_STREQ(out, c.want) << c.path;
    }
    // 511 bytes is the limit: "Disc 9" -> "Disc 10" adds one byte.
    for (size_t length : {510u, 511u}) {
        // One slash, length - 11 filler letters and the 10 characters of "Disc 9.cue" add up to
        // the wanted length, for example 1 + 499 + 10 = 510.
        std::string path = "/" + std::string(length - 1 - 10, 'a') + "Disc 9.cue";
        ASSERT_EQ(path.size(), length);
        char out[512];
        // From 510 bytes the new name has 511, which fills the 512-byte buffer together with its
        // terminator. From 511 it would need 513, so nothing is replaced and the output is
        // emptied, not cut short.
        const int replaced = disc_sibling_name(path.c_str(), "disc", " ", 9, 10, out, sizeof out);
        EXPECT_EQ(replaced, length == 510 ? 1 : 0) << length;
        EXPECT_EQ(strlen(out), length == 510 ? 511u : 0u) << length;
    }
}

TEST(SetupDiscs, FindOtherDiscsInAFolder) {
    const std::string dir = temp_dir("setup_discs");
    // "Disc 10" is a decoy: a search that compared just the first digit could confuse it with disc
    // 1.
    for (const char *name : {"Game (Disc 1).cue", "Game (Disc 2).cue", "Game (Disc 3).cue", "Game (Disc 10).cue"})
        std::ofstream(dir + "/" + name) << "FILE\n";
    // The third record has no number: it is disc 3 by its position. The
    // first names a folder, which is no disc image.
    const TarvexLauncherCDisc discs[3] = {{1, nullptr, dir.c_str()}, {2, "Second", nullptr}, {0, nullptr, ""}};
    auto m = setup_model();
    m->discs = discs;
    m->disc_count = 3;
    m->disc_index = -1;
    // The folder given for the first record exists but must not count as a located disc.
    EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 0);
    // With no disc located there is no name to derive the others from, so the search finds nothing
    // and says so in the status.
    EXPECT_EQ(setup_find_other_discs(m.get()), 0);
    EXPECT_STREQ(m->prep_status, "No sibling disc images found next to the one you picked -- browse for them.");

    // This one path is enough to go on: its number is exchanged for those of the other records,
    // and the resulting names are looked for in the same folder.
    launcher_model_set_disc_path(m.get(), 0, (dir + "/Game (Disc 1).cue").c_str());
    // The result counts the newly found discs, not the one already picked, so it is one less than
    // the ready count of 3 checked below.
    EXPECT_EQ(setup_find_other_discs(m.get()), 2);
    EXPECT_EQ(std::string(m->disc_paths[1]), dir + "/Game (Disc 2).cue");
    EXPECT_EQ(std::string(m->disc_paths[2]), dir + "/Game (Disc 3).cue");
    EXPECT_STREQ(m->prep_status, "Located 2 more disc image(s).");
    EXPECT_EQ(launcher_model_discs_ready_count(m.get()), 3);
    fs::remove_all(dir);
}

TEST(SetupDiscs, FrameCountsAndFindButton) {
    const std::string dir = temp_dir("setup_disc_frame");
    const std::string one = dir + "/Game (Disc 1).cue", two = dir + "/Game (Disc 2).cue";
    std::ofstream(one) << "FILE\n";
    std::ofstream(two) << "FILE\n";
    // The second record expects a file in a folder that does not exist. It supplies the name to
    // display but does not count as located, so the screen starts at 0 of 2.
    const TarvexLauncherCDisc discs[2] = {{1, nullptr, nullptr}, {2, nullptr, "/missing/Game (Disc 2).cue"}};
    HeadlessUi ui;
    auto m = setup_model("Sony PlayStation");
    m->discs = discs;
    m->disc_count = 2;
    m->disc_index = -1;
    ui.frames(m.get(), 3);
    EXPECT_NE(ui_probe_find("1. Disc images (2)"), nullptr);
    const ProbeItem *count = ui_probe_find("0 of 2 located");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->color, ImGui::ColorConvertFloat4ToU32(lvk_vec4(ui.theme.warn)));
    EXPECT_NE(ui_probe_find("Disc 1"), nullptr);  // the fallback label
    EXPECT_NE(ui_probe_find("Game (Disc 2).cue"), nullptr);  // the expected file's name
    // The button is disabled at both ends, before a disc is picked and once the set is complete.
    // Only the first state explains itself with a tooltip.
    EXPECT_FALSE(ui_probe_find("Find other discs")->enabled);
    EXPECT_TRUE(hover_shows(ui, m.get(), "Find other discs", "Pick one disc first, then this looks for the rest."));

    launcher_model_set_disc_path(m.get(), 0, one.c_str());
    ui.frames(m.get(), 2);
    ASSERT_TRUE(ui_probe_find("Find other discs")->enabled);
    ASSERT_TRUE(ui.click(m.get(), "Find other discs"));
    // The file was found beside the picked disc, and its path replaces the expected location under
    // /missing.
    EXPECT_EQ(std::string(m->disc_paths[1]), two);
    ui.frames(m.get(), 2);
    // Looked up afresh, because the earlier pointer belongs to a frame that has since been
    // redrawn.
    count = ui_probe_find("2 of 2 located");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->color, ImGui::ColorConvertFloat4ToU32(lvk_vec4(ui.theme.good)));
    EXPECT_FALSE(ui_probe_find("Find other discs")->enabled);
    EXPECT_FALSE(hover_shows(ui, m.get(), "Find other discs", "Pick one disc first, then this looks for the rest."));
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Progress

TEST(SetupProgress, WarningsAreCaseSensitive) {
    // "WARNING", "Do not" and "DO NOT" mark a warning, while "Warning" and a lower-case "do not"
    // in the middle of a sentence do not. Empty and null texts are no warning.
    const struct {
        const char *text;
        bool warning;
    } cases[] = {{"WARNING: low disk space", true}, {"Warning: low disk space", false},
                 {"Building - do not close the launcher", false}, {"Do not close this window", true},
                 {"Copying, DO NOT unplug", true}, {"", false}, {nullptr, false}};
    for (const auto &c : cases) EXPECT_EQ(setup_status_is_warning(c.text), c.warning) << (c.text ? c.text : "(null)");
}

TEST(SetupProgress, FiveLinesCutToTwoOnACharacterBoundary) {
    HeadlessUi ui;
    auto m = setup_model();
    // Two-byte characters throughout: any cut inside one would show.
    std::string status;
    // Each round adds 6 bytes for 4 characters, since the accented letter takes two bytes in
    // UTF-8. That is 600 bytes in total before copying, well over what two lines can hold.
    for (int i = 0; i < 100; ++i) status += "\xC3\xA9t\xC3\xA9 ";
    m->prep_busy = true;
    copy_str(m->prep_status, sizeof m->prep_status, status.c_str());
    // The measuring runs inside a frame because ImGui needs a current font to calculate text
    // sizes.
    ui.frame(m.get(), [&] {
        // Room for two lines, with one pixel to spare so that rounding does not turn an exact fit
        // into an overflow.
        const float area = ImGui::GetTextLineHeight() * 2 + 1, wrap = 300;
        bool cut = false;
        const size_t n = setup_status_fit(m->prep_status, wrap, area, &cut);
        EXPECT_TRUE(cut);
        // UTF-8 continuation bytes have the form 10xxxxxx. If the first byte left out were one of
        // them, the cut would have split a character.
        EXPECT_NE((unsigned char)m->prep_status[n] & 0xC0, 0x80u);
        std::string shown = std::string(m->prep_status, n) + "\xE2\x80\xA6";
        EXPECT_LE(ImGui::CalcTextSize(shown.c_str(), nullptr, false, wrap).y, area);
        // Moves on by one whole character: if the byte at n starts a two-byte letter, n + 1 is its
        // second half and the loop below goes to n + 2. With that character added the text must be
        // too tall, which proves that the cut keeps as much as fits.
        size_t next = n + 1;
        while (((unsigned char)m->prep_status[next] & 0xC0) == 0x80) ++next;
        shown = std::string(m->prep_status, next) + "\xE2\x80\xA6";
        EXPECT_GT(ImGui::CalcTextSize(shown.c_str(), nullptr, false, wrap).y, area);
        // A text that fits is kept whole, 6 bytes here, and the flag left true by the call above
        // must be set back to false.
        EXPECT_EQ(setup_status_fit("Short.", wrap, area, &cut), 6u);
        EXPECT_FALSE(cut);
    });
    // In the modal: the shown status ends in the ellipsis and keeps to two lines.
    ui.frames(m.get(), 3);
    const ProbeItem *shown = nullptr;
    for (const ProbeItem &item : ui_probe_items())
        if (item.kind == "text" && item.label.rfind("\xC3\xA9t\xC3\xA9", 0) == 0) shown = &item;
    ASSERT_NE(shown, nullptr);
    // The ellipsis is one character but three bytes long, so the last three bytes are compared.
    EXPECT_EQ(shown->label.substr(shown->label.size() - 3), "\xE2\x80\xA6");
    EXPECT_LE(shown->height(), ImGui::GetFontSize() * 2 + 1);
    EXPECT_NE(ui_probe_find("Setup"), nullptr);  // no job title, no generate label
    // No job stands behind this flag, so nothing else would clear it.
    m->prep_busy = false;
}

// The first progress value wins when it is known: 0.5 is used although the second says 0.25. The
// second serves while the first is negative, and the result is negative when both are.
TEST(SetupProgress, BarFraction) {
    auto m = setup_model();
    m->prep_progress[0] = -1.0f;
    m->prep_progress[1] = 0.25f;
    EXPECT_FLOAT_EQ(setup_progress_fraction(m.get()), 0.25f);
    m->prep_progress[0] = 0.5f;
    EXPECT_FLOAT_EQ(setup_progress_fraction(m.get()), 0.5f);
    m->prep_progress[0] = m->prep_progress[1] = -1.0f;
    EXPECT_LT(setup_progress_fraction(m.get()), 0.0f);  // unknown: the sliding bar
}

// ---------------------------------------------------------------------------
// The wizard in the frame

TEST(SetupWizard, PlainRomFinishesWithContinue) {
    HeadlessUi ui;
    auto m = setup_model();
    ui.frames(m.get(), 3);
    const ImGuiWindow *w = ImGui::FindWindowByName("First-run setup");
    ASSERT_NE(w, nullptr);
    // The width is fixed, while the height follows the content and may take up to 92% of the
    // window: 800 * 0.92 = 736 pixels.
    EXPECT_FLOAT_EQ(w->Size.x, 640.0f);
    EXPECT_GT(w->Size.y, 200.0f);
    EXPECT_LE(w->Size.y, 800 * 0.92f);
    EXPECT_NE(ui_probe_find("Setup required"), nullptr);
    EXPECT_NE(ui_probe_find("1. ROM image"), nullptr);
    EXPECT_NE(ui_probe_find("Select your game ROM file."), nullptr);
    const ProbeItem *finish = ui_probe_find("Continue to launcher");
    ASSERT_NE(finish, nullptr);
    EXPECT_FALSE(finish->enabled);
    // The button is disabled here, yet it still has to answer to the mouse, as the tooltip is what
    // tells the user which step is missing.
    EXPECT_TRUE(hover_shows(ui, m.get(), "Continue to launcher", "Select a ROM first"));

    give_game(m.get());
    ui.frames(m.get(), 2);
    ASSERT_TRUE(ui_probe_find("Continue to launcher")->enabled);
    ASSERT_TRUE(ui.click(m.get(), "Continue to launcher"));
    EXPECT_FALSE(m->setup_wizard_open);
    ui.frames(m.get(), 2);
    EXPECT_EQ(ui_probe_find("Setup required"), nullptr);
}

TEST(SetupWizard, TallContentStopsAt92PercentOfTheHeight) {
    // Eight empty records are enough, since the rows take up height whether or not a disc has been
    // found.
    const TarvexLauncherCDisc discs[8] = {};
    HeadlessUi ui(1280, 600);
    auto m = setup_model("Sony PlayStation");
    m->has_system_file = true;
    m->discs = discs;
    m->disc_count = 8;
    m->disc_index = -1;
    ui.frames(m.get(), 4);
    const ImGuiWindow *w = ImGui::FindWindowByName("First-run setup");
    ASSERT_NE(w, nullptr);
    // The limit is 600 * 0.92 = 552 pixels. A positive scroll range shows that the content is
    // taller than that and remains reachable.
    EXPECT_FLOAT_EQ(w->Size.y, 600 * 0.92f);
    EXPECT_GT(w->ScrollMax.y, 0.0f);
}

TEST(SetupWizard, GeneratedBuildFinishesWithoutAClick) {
    HeadlessUi ui;
    auto m = setup_model();
    // A required build step removes the finish button, so having a game is not enough to close the
    // wizard.
    m->build_step_required = true;
    give_game(m.get());
    ui.frames(m.get(), 2);
    EXPECT_TRUE(m->setup_wizard_open);  // not built yet: no finish button either
    EXPECT_EQ(ui_probe_find("Continue to launcher"), nullptr);

    m->prepared = true;
    // The result is in, but this pending action must hold the wizard open. Once it returns to 0, a
    // single frame closes the wizard without a click.
    m->result_action = 3;  // restarting into the new build
    ui.frames(m.get(), 2);
    EXPECT_TRUE(m->setup_wizard_open);
    m->result_action = 0;
    ui.frames(m.get(), 1);
    EXPECT_FALSE(m->setup_wizard_open);
}

TEST(SetupWizard, ShownOnlyInTheFrameAJobEndsWhenSetupIsNotOffered) {
    HeadlessUi ui;
    auto m = setup_model();
    m->bios_flow_enabled = false;
    m->setup_wizard_open = true;
    m->prep_busy = true;
    // The job is global and may still hold what an earlier test left in it, so it is cleared
    // before a finished one is put together by hand.
    memset(&g_prep_job, 0, sizeof g_prep_job);
    g_prep_job.owner = m.get();
    g_prep_job.kind = kPrepToolchain;
    g_prep_job.ok = 1;
    g_prep_job.done = 1;
    // Drawing the modal also collects the finished job: the busy flag is cleared in this frame and
    // the wizard is still drawn, so the outcome does not vanish unseen. The next draw finds no job
    // and shows nothing.
    ui.frame(m.get(), [&] { draw_setup_wizard_modal(m.get(), &ui.theme); });
    EXPECT_FALSE(m->prep_busy);
    EXPECT_NE(ui_probe_find("Setup required"), nullptr);
    ui.frame(m.get(), [&] { draw_setup_wizard_modal(m.get(), &ui.theme); });
    EXPECT_EQ(ui_probe_find("Setup required"), nullptr);
}

TEST(SetupWizard, PlayStationTexts) {
    HeadlessUi ui;
    auto m = setup_model("Sony PlayStation");
    m->media_noun = "Disc";
    m->has_system_file = true;
    m->bios_default_usable = true;  // OpenBIOS
    m->bios_ready = true;
    // The upper-case extension checks that the advice about track images ignores case.
    give_game(m.get(), "/games/Game (Track 1).BIN");
    ui.frames(m.get(), 3);
    EXPECT_NE(ui_probe_find("1. PlayStation BIOS (optional)"), nullptr);
    EXPECT_NE(ui_probe_find("OpenBIOS"), nullptr);
    // ImGui does not display what follows "##", but it is part of the identity, which keeps this
    // button apart from the one with the same text in the BIOS modal. It is disabled because
    // OpenBIOS is already in use.
    EXPECT_FALSE(ui_probe_find("Use OpenBIOS##setup")->enabled);
    EXPECT_NE(ui_probe_find("2. Disc image"), nullptr);
    EXPECT_NE(ui_probe_find("Open redumper", "link"), nullptr);
    EXPECT_NE(ui_probe_find("You picked a track image (.BIN). Prefer the matching .cue in the same folder so "
                            "multitrack discs are handled correctly."),
              nullptr);
}

TEST(SetupWizard, NewErrorScrollsIntoViewOnce) {
    HeadlessUi ui;
    auto m = setup_model();
    copy_str(m->prep_error, sizeof m->prep_error, "Disc prepare failed.");
    ui.frames(m.get(), 1);
    // The first frame keeps a copy of the error and asks for a scroll. In the second the copy
    // matches, so the request drops to 0 and the page does not jump again while the message stays.
    EXPECT_STREQ(m->prep_extra[0], "Disc prepare failed.");
    EXPECT_EQ(m->setup_error_scroll, 1);
    ui.frames(m.get(), 1);
    EXPECT_EQ(m->setup_error_scroll, 0);
    m->prep_error[0] = '\0';
    ui.frames(m.get(), 1);
    // The copy is emptied together with the error, so it does not outlive the message it came
    // from.
    EXPECT_STREQ(m->prep_extra[0], "");
}

TEST(SetupWizard, DiscPickerCallbackStartsThePreparation) {
    auto m = setup_model();
    // The callback is created once, before the preparation callback is set. It therefore has to
    // look at the model when it is called, which is why the model must outlive it.
    auto pick = setup_disc_picker_callback(m.get());
    pick("/discs/game.cue");  // no preparation callback: nothing
    EXPECT_STREQ(m->prep_error, "");
    m->prepare_disc_fn = kSet;
    // As the thread cannot start, the later pick fills in the request without running the
    // placeholder. The empty path, as from a cancelled dialog, must not get that far and leaves no
    // error.
    prep_set_spawn_failure_for_test(true);
    pick("");
    EXPECT_STREQ(m->prep_error, "");
    pick("/discs/game.cue");
    prep_set_spawn_failure_for_test(false);
    EXPECT_STREQ(g_prep_job.input_path, "/discs/game.cue");
    EXPECT_STREQ(m->prep_error, "Failed to start prepare thread.");
}

// ---------------------------------------------------------------------------
// BIOS modals

TEST(SetupBios, SwitchBiosCancelReopensTheWizard) {
    HeadlessUi ui;
    auto m = setup_model();
    // The wizard starts closed so that its opening at the end can come only from Cancel, which
    // acts on bios_return_to_setup.
    m->setup_wizard_open = false;
    m->has_system_file = true;
    m->bios_confirm_pending = true;
    m->bios_return_to_setup = true;
    copy_str(m->bios_pending_path, sizeof m->bios_pending_path, "/bios/retail.bin");
    m->prepare_disc_fn = kSet;
    ui.frames(m.get(), 3);
    EXPECT_NE(ui_probe_find("/bios/retail.bin"), nullptr);
    const ProbeItem *rebuild = ui_probe_find("Generate & rebuild\xE2\x80\xA6");
    ASSERT_NE(rebuild, nullptr);
    // A prepare callback is present, so what disables the button is the missing disc, as its
    // tooltip says.
    EXPECT_FALSE(rebuild->enabled);
    EXPECT_TRUE(hover_shows(ui, m.get(), "Generate & rebuild\xE2\x80\xA6", "Select a disc image first"));
    ASSERT_TRUE(ui.click(m.get(), "Cancel"));
    EXPECT_FALSE(m->bios_confirm_pending);
    // Cancel clears the whole request: the question, the way back and the pending path. A leftover
    // would affect the next BIOS choice.
    EXPECT_FALSE(m->bios_return_to_setup);
    EXPECT_STREQ(m->bios_pending_path, "");
    EXPECT_TRUE(m->setup_wizard_open);
}

TEST(SetupBios, PlayModalUseOpenBios) {
    HeadlessUi ui;
    auto m = setup_model();
    m->setup_wizard_open = false;
    m->has_system_file = true;
    m->bios_default_usable = true;
    // This request, not the wizard, is what brings up the modal, so the wizard is kept closed.
    m->setup_generate_requested = true;
    const std::string dir = temp_dir("setup_bios");
    const std::string bios = dir + "/retail.bin";
    std::ofstream(bios) << "BIOS";
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, bios.c_str());
    ui.frames(m.get(), 3);
    EXPECT_NE(ui_probe_find("Current selection:"), nullptr);
    ASSERT_TRUE(ui.click(m.get(), "Use OpenBIOS"));
    EXPECT_FALSE(m->setup_generate_requested);
    // An empty path stands for OpenBIOS. Choosing it also withdraws the request, so the modal is
    // gone in the frames that follow.
    EXPECT_STREQ(m->settings.bios_path, "");
    ui.frames(m.get(), 2);
    EXPECT_EQ(ui_probe_find("Current selection:"), nullptr);
    fs::remove_all(dir);
}

}  // namespace
