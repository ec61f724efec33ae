// The launcher frame, footer, Play flow, page layout and game panel drawn
// headless and read and driven through the UI probe; the asset paths and the
// per-frame pad upkeep of the frame loop.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "imgui_compat.h"
#include "ini_files.h"
#include "launcher_binds_upkeep.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "ui_harness.h"
#include "virtual_pad.h"

namespace fs = std::filesystem;

namespace {

// A theme colour packed as ImGui packs it (red in the low byte, alpha 1).
uint32_t packed(const LvkColor &c) {
    // Adding 0.5 before the cast rounds to the nearest step instead of cutting off: 0.5 gives
    // 127.5 + 0.5 = 128, and 1.0 gives 255.5, cut to 255. The result can then be compared for
    // equality with the colour the probe recorded.
    auto b = [](float v) { return (uint32_t)(v * 255.0f + 0.5f); };
    return b(c.r) | b(c.g) << 8 | b(c.b) << 16 | b(c.a) << 24;
}

// The process id in the name keeps test programs running side by side out of each other's folders.
// Removing the folder first means a test starts empty even when an earlier run left files under
// the same id. A second call with the same name in one process wipes the first call's folder. The
// caller removes the folder when done.
std::string tmp_dir(const char *name) {
    fs::path p = fs::path(::testing::TempDir()) / (std::string(name) + "_" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, and the
// bytes are on disk before the code under test opens the file. An existing file is replaced.
void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

// A file that cannot be opened reads as an empty vector, so a comparison with the expected bytes
// fails in the normal way instead of stopping the test program.
std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A chosen game file the Genesis model (which states no identity) accepts.
void give_game(LauncherModel *m, const char *path = "/games/game.bin") {
    // Only model fields are set and no file needs to exist at the path. All three matter to the
    // call to action: with the size text left at "--", PLAY stays disabled even though a game is
    // chosen.
    m->has_rom = true;
    copy_str(m->rom_path, sizeof m->rom_path, path);
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "1.00 MB (8 Mbit)");
}

// PATH for one test: no desktop picker at all (nothing runs when Browse is
// pressed), or a zenity that cancels (the built-in browser is not offered).
struct PickerPath {
    // Member initializers run before the constructor's body, so the old PATH is saved before
    // either branch replaces it.
    std::string old = getenv("PATH") ? getenv("PATH") : "";
    std::string dir;
    explicit PickerPath(bool with_zenity) {
        if (!with_zenity) {
            setenv("PATH", "/nonexistent", 1);
            return;
        }
        // Left empty when no zenity was asked for, which is how the destructor knows there is no
        // folder to remove.
        dir = tmp_dir("picker_path");
        // Exit status 1 with nothing printed is how zenity reports a cancelled dialog. The
        // temporary stream closes the script before its mode is changed, and PATH then holds this
        // folder alone, so a picker installed on the machine is not found.
        std::ofstream(dir + "/zenity") << "#!/bin/sh\nexit 1\n";
        fs::permissions(dir + "/zenity", fs::perms::owner_all);
        setenv("PATH", dir.c_str(), 1);
    }
    // Tests declare this object before their HeadlessUi. Locals are destroyed in reverse order, so
    // the changed PATH covers the whole life of the interface and is put back only after it is
    // gone.
    ~PickerPath() {
        setenv("PATH", old.c_str(), 1);
        if (!dir.empty()) fs::remove_all(dir);
    }
};

// ---------------------------------------------------------------------------
// Navigation and body

TEST(Frame, NavigationRowByPageAndProvider) {
    HeadlessUi ui;
    TarvexLauncherCModProvider provider{};
    struct Case {
        const char *name;
        int page;
        bool provider;
        const char *first;  // leftmost button, or null for none
        float first_x;
        const char *absent;
    } cases[] = {
        // Content right edge 1280 - 24 window padding = 1256; buttons 110 wide, 6 apart.
        {"provider: Settings and Mods, 226 px from the right", 0, true, "Settings", 1256 - 226, nullptr},
        {"Genesis model: Settings alone", 0, false, "Settings", 1256 - 110, "Mods"},
        {"settings page: Back", 1, false, "< Back", 1256 - 110, "Settings"},
        {"lobby room: no Back", 7, false, nullptr, 0, "< Back"},
    };
    for (const Case &c : cases) {
        // Each case gets a new model, so the page and provider of one row cannot carry over into
        // the next; only the headless interface is shared.
        auto m = genesis_model();
        m->page = c.page;
        m->mod_provider = c.provider ? &provider : nullptr;
        ui.frames(m.get(), 2);
        // A null first button skips the position check, as for the lobby room, where only the
        // absence of Back is tested.
        if (c.first) {
            const ProbeItem *b = ui_probe_find(c.first, "button");
            ASSERT_NE(b, nullptr) << c.name;
            EXPECT_FLOAT_EQ(b->min.x, c.first_x) << c.name;
            EXPECT_FLOAT_EQ(b->width(), 110.0f) << c.name;
        }
        // With both buttons shown, Settings spans 1030 to 1140, then comes the gap of 6, and Mods
        // spans 1146 to 1256. Checking Mods' right edge along with Settings' left edge and width
        // therefore fixes the whole row.
        if (c.provider) {
            const ProbeItem *mods = ui_probe_find("Mods", "button");
            ASSERT_NE(mods, nullptr);
            EXPECT_FLOAT_EQ(mods->max.x, 1256.0f);
        }
        if (c.absent) {
            EXPECT_EQ(ui_probe_find(c.absent, "button"), nullptr) << c.name;
        }
    }
}

TEST(Frame, BackLeadsByPage) {
    HeadlessUi ui;
    // Pages 3 and 9 go back to page 8, the others straight to page 0.
    const struct {
        int from, to;
    } cases[] = {{9, 8}, {3, 8}, {1, 0}, {4, 0}, {6, 0}};
    for (const auto &c : cases) {
        auto m = genesis_model();
        m->page = c.from;
        // Set in every case, not just for page 3, so the check below also shows that leaving any
        // of the other pages listed here keeps the listing alive.
        m->lobby_list_active = true;
        ui.frames(m.get(), 2);
        ASSERT_TRUE(ui.click(m.get(), "< Back")) << c.from;
        EXPECT_EQ(m->page, c.to) << c.from;
        EXPECT_EQ(m->lobby_list_active, c.from != 3) << "leaving page 3 ends the listing";
    }
}

TEST(Frame, BodyLeavesNinetyTwoPixelsForTheFooterButNeverShrinksBelowEighty) {
    for (float h : {800.0f, 240.0f}) {
        HeadlessUi ui(1280, h);
        auto m = genesis_model();
        ui.frames(m.get(), 2);
        const ProbeItem *body = ui_probe_find("body", "container");
        ASSERT_NE(body, nullptr);
        // At a window height of 800 the page ends at 776, so the body should be 684 less its own
        // top. At 240 the same sum gives 124 less its top, so the floor of 80 takes over once the
        // body starts at 44 or lower.
        const float avail = (h - 24) - body->min.y;  // down to the window's bottom padding
        EXPECT_FLOAT_EQ(body->height(), avail - 92 > 80 ? avail - 92 : 80) << h;
    }
}

// ---------------------------------------------------------------------------
// Modals

TEST(Modals, HubIsSilentWhileACommitRuns) {
    HeadlessUi ui;
    auto m = genesis_model();
    LauncherModPreparation job;
    job.running = true;
    // The global points at a local job, so it has to be cleared again before the test returns.
    g_launch_commit = &job;
    m->skip_modal_open = true;
    ui.frames(m.get(), 3);
    EXPECT_EQ(ui_probe_find("Skip on Boot"), nullptr);
    // The modal's flag is not set a second time. Its appearance in the next frames shows that the
    // request was held back while the job ran, not dropped.
    job.running = false;
    ui.frames(m.get(), 3);
    // Cleared ahead of the ASSERT lines, because a failing ASSERT returns from the test at once
    // and would leave the global pointing at a job that no longer exists.
    g_launch_commit = nullptr;
    ASSERT_NE(ui_probe_find("Skip on Boot"), nullptr);
    ASSERT_TRUE(ui.click(m.get(), "Skip on Boot"));
    EXPECT_EQ(m->settings.skip_launcher, 1);
    EXPECT_FALSE(m->skip_modal_open);
}

TEST(Modals, SkipCheckboxAsksFirstAndUncheckingWritesAtOnce) {
    HeadlessUi ui;
    auto m = genesis_model();
    ui.frames(m.get(), 2);
    ASSERT_TRUE(ui.click(m.get(), "Skip launcher on boot"));
    // Ticking the box changes no setting by itself; it only opens the question, and the setting
    // stays 0 until the modal confirms it.
    EXPECT_EQ(m->settings.skip_launcher, 0);
    EXPECT_TRUE(m->skip_modal_open);
    ui.frames(m.get(), 2);
    ASSERT_TRUE(ui.click(m.get(), "Cancel"));
    EXPECT_FALSE(m->skip_modal_open);
    // Set directly, so the next click is an untick. That direction asks nothing: the setting drops
    // to 0 in the same click and the modal stays closed.
    m->settings.skip_launcher = 1;
    ui.frames(m.get(), 2);
    ASSERT_TRUE(ui.click(m.get(), "Skip launcher on boot"));
    EXPECT_EQ(m->settings.skip_launcher, 0);
    EXPECT_FALSE(m->skip_modal_open);
}

TEST(Modals, RestoreDefaultsKeepsRecordReplayAndTheOfferedInterval) {
    HeadlessUi ui;
    const struct {
        // Run-ahead is held to 0 to 4 on restore, so a default of 9 becomes 4 and -1 becomes 0,
        // while 2 passes unchanged. Depth and interval are taken from the defaults exactly as
        // given.
        int depth, interval, run_ahead;
        int want_depth, want_interval, want_run_ahead;
    } cases[] = {{60, 6, 9, 60, 6, 4}, {200, 30, -1, 200, 30, 0}, {100, 12, 2, 100, 12, 2}};
    for (const auto &c : cases) {
        auto m = genesis_model();
        m->has_default_settings = true;
        m->default_settings.volume = 77;
        m->default_settings.rewind_depth = c.depth;
        m->default_settings.rewind_interval = c.interval;
        m->default_settings.run_ahead = c.run_ahead;
        // Switched on only in the current settings, so a restore that copied the whole default
        // block over them would not be sure to keep it.
        m->settings.record_replay = 1;
        m->restore_defaults_open = true;
        ui.frames(m.get(), 3);
        ASSERT_TRUE(ui.click(m.get(), "Restore Defaults", "button"));
        EXPECT_FALSE(m->restore_defaults_open);
        EXPECT_EQ(m->settings.volume, 77);
        EXPECT_EQ(m->settings.record_replay, 1);
        EXPECT_EQ(m->settings.rewind_depth, c.want_depth);
        EXPECT_EQ(m->settings.rewind_interval, c.want_interval);
        EXPECT_EQ(m->settings.run_ahead, c.want_run_ahead);
    }
}

// ---------------------------------------------------------------------------
// Call to action

TEST(CallToAction, LabelStateAndTooltip) {
    HeadlessUi ui;
    struct Case {
        const char *name;
        // The lambdas below capture nothing, so they convert to this plain function pointer. Each
        // one receives a new model and changes only what its case needs.
        void (*setup)(LauncherModel *);
        const char *label;
        bool enabled;
        const char *tooltip;  // "" none, "rich" the headline and note
    } cases[] = {
        {"no ROM", [](LauncherModel *) {}, "PLAY", false, "Select a valid ROM first"},
        {"ROM", [](LauncherModel *m) { give_game(m); }, "PLAY", true, ""},
        {"size unknown",
         [](LauncherModel *m) {
             // The game is otherwise complete, so the placeholder size alone is what turns PLAY
             // off and brings up the same tooltip as having no ROM.
             give_game(m);
             copy_str(m->rom_size_text, sizeof m->rom_size_text, "--");
         },
         "PLAY", false, "Select a valid ROM first"},
        {"named BIOS missing",
         [](LauncherModel *m) {
             // With a file name set, the tooltip quotes that name; the fallback case below leaves
             // the name out and gets the general BIOS sentence instead.
             give_game(m);
             m->has_system_file = true;
             m->bios_ready = false;
             m->system_file_name = "SCPH1001.BIN";
         },
         "PLAY", false, "Select the SCPH1001.BIN first"},
        {"BIOS with a fallback",
         [](LauncherModel *m) {
             give_game(m);
             m->has_system_file = true;
             m->bios_ready = false;
             m->bios_fallback = true;
         },
         "PLAY", false, "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
        {"disc verdict 0",
         [](LauncherModel *m) {
             // The noun goes into the tooltip: "disc" is set here, while the next case leaves it
             // alone and reads "ROM" with the same profile.
             give_game(m);
             m->profile = &kSystemProfilePsx;
             m->media_noun = "disc";
         },
         "PLAY", false, "Select a verified disc first"},
        {"disc verdict 3",
         [](LauncherModel *m) {
             give_game(m);
             m->profile = &kSystemProfilePsx;
             m->disc_verdict = 3;
         },
         "PLAY", false, "Select a verified ROM first"},
        {"Transfer Pak files missing",
         [](LauncherModel *m) {
             // Index 0 is Player 1 in the tooltip. Only the pak's kind is chosen, with no
             // cartridge or save for it, and that is enough to hold PLAY back although the game
             // itself is accepted.
             give_game(m);
             m->has_controller_paks = true;
             m->pak_port_count = 1;
             m->settings.pak_kind[0] = 1;
         },
         "PLAY", false, "Select a cartridge and battery save for Player 1's Transfer Pak"},
        {"busy",
         [](LauncherModel *m) {
             give_game(m);
             m->prep_busy = true;
         },
         "PLAY", false, "Wait for the current setup job to finish"},
        {"note",
         [](LauncherModel *m) {
             give_game(m);
             m->expected_sha1_count = 1;  // the game states an identity
             m->rom_verdict = kVerdictNotRecognized;
             copy_str(m->rom_note, sizeof m->rom_note, "This is not the supported ROM.");
         },
         "PLAY", false, "rich"},
        {"game running", [](LauncherModel *m) {
             give_game(m);
             m->game_running = true;
         },
         "RESUME", true, ""},
        {"Play pressed", [](LauncherModel *m) {
             give_game(m);
             m->launch_pending = 1;
         },
         "Launching...", false, ""},
    };
    for (const Case &c : cases) {
        auto m = genesis_model();
        c.setup(m.get());
        // The decision is checked first without drawing, then the drawn button is checked against
        // the same expectations, so a failure shows whether the rule or its drawing is wrong.
        const CallToAction cta = cta_decide(m.get());
        EXPECT_STREQ(cta.label, c.label) << c.name;
        EXPECT_EQ(cta.enabled, c.enabled) << c.name;
        // For a rich tooltip only the flag is compared here. Its headline and note are checked as
        // drawn text in the next test.
        if (strcmp(c.tooltip, "rich") == 0) {
            EXPECT_TRUE(cta.rich_tooltip) << c.name;
        } else {
            EXPECT_FALSE(cta.rich_tooltip) << c.name;
            EXPECT_STREQ(cta.tooltip, c.tooltip) << c.name;
        }
        ui.frames(m.get(), 2);
        const ProbeItem *drawn = ui_probe_find(c.label, "cta");
        ASSERT_NE(drawn, nullptr) << c.name;
        EXPECT_EQ(drawn->enabled, c.enabled) << c.name;
        EXPECT_EQ(drawn->color, packed(c.enabled ? ui.theme.accent : ui.theme.panel_hovered)) << c.name;
    }
}

TEST(CallToAction, DisabledTooltipShowsOnHoverAndTheNoteComesWithItsHeadline) {
    HeadlessUi ui;
    auto m = genesis_model();
    give_game(m.get());
    m->expected_sha1_count = 1;
    m->rom_verdict = kVerdictNotRecognized;
    copy_str(m->rom_note, sizeof m->rom_note, "This is not the supported ROM.");
    // The first frames are needed to learn where PLAY is drawn; only then can the pointer be
    // placed on it, and the frames after that see the hover.
    ui.frames(m.get(), 2);
    ui.mouse = ui_probe_find("PLAY", "cta")->centre();
    ui.frames(m.get(), 2);
    EXPECT_NE(ui_probe_find("ROM not recognized"), nullptr);
    EXPECT_NE(ui_probe_find("This is not the supported ROM."), nullptr);
}

TEST(Footer, ActionsByPage) {
    // Every callback in the table is null. It is static and shared by the cases, since the tests
    // here need a table to be present but none of its calls to answer.
    static TarvexLauncherCNetplayCallbacks table{};
    struct Case {
        const char *name;
        int page;
        bool netplay, defaults, running;
        float width;
        const char *present, *absent;
    } cases[] = {
        {"settings without defaults", 1, false, false, false, 1280, "PLAY", "Restore Defaults"},
        {"settings with defaults", 1, false, true, false, 1280, "Restore Defaults", nullptr},
        {"dashboard with netplay", 0, true, false, false, 1280, "NETPLAY", "QUIT GAME"},
        {"resume: QUIT GAME, no NETPLAY", 0, true, false, true, 1280, "QUIT GAME", "NETPLAY"},
        {"resume: no Record replay", 0, false, false, true, 1280, "RESUME", "Record replay"},
        {"lobby list, wide", 3, true, false, false, 1280, "Host Lobby", "Actions"},
        {"lobby list, narrow", 3, true, false, false, 700, "Actions", "Host Lobby"},
        {"lobby room", 7, true, false, false, 1280, "Leave Lobby", "PLAY"},
        {"mode chooser: no call to action", 8, true, false, false, 1280, "< Back", "PLAY"},
    };
    for (const Case &c : cases) {
        // The padding is 24 px on each side, so a footer of 1280 needs a window of 1328 and the
        // narrow one of 700 a window of 748.
        HeadlessUi ui(c.width + 48, 800);  // the footer spans the window less its padding
        auto m = genesis_model();
        m->page = c.page;
        m->has_netplay = c.netplay;
        m->netplay = c.netplay ? &table : nullptr;
        m->has_default_settings = c.defaults;
        m->game_running = c.running;
        // On in every case, so the missing "Record replay" in the resume case comes from the
        // running game and not from the feature being switched off.
        m->has_record_replay = true;
        m->lobby_is_lan = c.page == 7;  // the room stands without the table's in-room query
        ui.frames(m.get(), 2);
        EXPECT_NE(ui_probe_find(c.present), nullptr) << c.name;
        if (c.absent) {
            EXPECT_EQ(ui_probe_find(c.absent), nullptr) << c.name;
        }
    }
}

// ---------------------------------------------------------------------------
// Play

TEST(Play, DoublePlaySetsPendingOnce) {
    HeadlessUi ui;
    auto m = genesis_model();
    give_game(m.get());
    ui.frames(m.get(), 2);
    ASSERT_TRUE(ui.click(m.get(), "PLAY", "cta"));
    EXPECT_EQ(m->launch_pending, 1);
    m->launch_pending = 2;  // the frame loop's next step
    ui.frames(m.get(), 1);
    const ProbeItem *busy = ui_probe_find("Launching...", "cta");
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->enabled);
    // The click finds the button and lands on it, but the button is disabled. Had the press
    // counted, the state would have gone back from 2 to 1 and the launch would have started over.
    ASSERT_TRUE(ui.click(m.get(), "Launching...", "cta"));
    EXPECT_EQ(m->launch_pending, 2);
}

// A provider whose preparation and commit answer as a case says.
struct FakeProvider {
    // The provider's callbacks are plain functions and ignore their context pointer, so answers
    // and counters live in static members. They outlast a case, and the test sets each of them
    // again before every launch.
    static inline int commit_result, prepare_result, commits, prepares;
    static inline bool prepare_throws;
    // The comma operator counts the call first and then returns the answer the case asked for.
    static int commit(void *) { return ++commits, commit_result; }
    static const char *last_error(void *) { return "disk full"; }
    static uint64_t revision(void *) { return 5; }
    static int prepare(void *, const char *path) {
        // Counted before the throw, so the case that throws still expects one preparation.
        ++prepares;
        EXPECT_STREQ(path, "/games/game.bin");
        if (prepare_throws) throw std::runtime_error("bad manifest");
        return prepare_result;
    }
};

TEST(Play, ProviderCommitAndPreparation) {
    struct Case {
        const char *name;
        // Zero sends the launch straight to commit. With 1, prepare is called first, unless the
        // game is already running, in which case the commit happens at once.
        uint32_t prepare_count;
        bool game_running;
        int commit_result, prepare_result;
        bool prepare_throws;
        // True does not have to mean the game starts now. When prepare answers 0 the call returns
        // true with result_action still 0, because a background job has taken over. An answer of 1
        // needs no commit and sets result_action to 1. An answer of 7 is a failure: false, the
        // provider's error text in mod_note, and page 4.
        bool returns;
        int result_action, commits, prepares;
        bool job_started;
        const char *mod_error;
        int page;
    } cases[] = {
        {"synchronous success", 0, false, 1, 0, false, true, 1, 1, 0, false, "", 0},
        {"synchronous failure", 0, false, 0, 0, false, false, 0, 1, 0, false, "disk full", 4},
        {"resume commits at once", 1, true, 1, 0, false, true, 1, 1, 0, false, "", 0},
        {"prepare 1: nothing to commit", 1, false, 1, 1, false, true, 1, 0, 1, false, "", 0},
        {"prepare 0: the job commits", 1, false, 1, 0, false, true, 0, 0, 1, true, "", 0},
        {"prepare 7: failure", 1, false, 1, 7, false, false, 0, 0, 1, false, "disk full", 4},
        {"prepare throws", 1, false, 1, 0, true, false, 0, 0, 1, false, "bad manifest", 4},
    };
    for (const Case &c : cases) {
        auto m = genesis_model();
        give_game(m.get());
        TarvexLauncherCModProvider p{};
        p.commit = FakeProvider::commit;
        p.last_error = FakeProvider::last_error;
        p.prepare = FakeProvider::prepare;
        p.selection_revision = FakeProvider::revision;
        p.prepare_count = c.prepare_count;
        m->mod_provider = &p;
        m->game_running = c.game_running;
        FakeProvider::commit_result = c.commit_result;
        FakeProvider::prepare_result = c.prepare_result;
        FakeProvider::prepare_throws = c.prepare_throws;
        // Reset for each case, as the counts are compared exactly.
        FakeProvider::commits = FakeProvider::prepares = 0;
        LauncherModPreparation job;
        g_launch_commit = &job;
        EXPECT_EQ(launch_play_now(m.get()), c.returns) << c.name;
        // Cleared before the checks so the global does not outlive the job, which belongs to this
        // pass of the loop.
        g_launch_commit = nullptr;
        EXPECT_EQ(m->result_action, c.result_action) << c.name;
        EXPECT_EQ(FakeProvider::commits, c.commits) << c.name;
        EXPECT_EQ(FakeProvider::prepares, c.prepares) << c.name;
        EXPECT_EQ(job.start_pending, c.job_started) << c.name;
        EXPECT_EQ(job.running, c.job_started) << c.name;
        // For a started job the commit count is still 0: the commit function and the image path
        // are only stored in the job, which is to do the work later.
        if (c.job_started) {
            EXPECT_TRUE(job.launch_after_commit);
            EXPECT_EQ(job.image_path, "/games/game.bin");
            EXPECT_EQ(job.commit, FakeProvider::commit);
        }
        // Only an exception marks the job itself as failed. The answer 7 also ends the launch, but
        // leaves this flag false, and its message comes from last_error instead of the exception's
        // text.
        EXPECT_EQ(job.failed, c.prepare_throws) << c.name;
        EXPECT_STREQ(m->mod_note, c.mod_error) << c.name;
        EXPECT_EQ(m->page, c.page) << c.name;
    }
}

TEST(Play, APatchThatCannotBeAppliedOpensTheModsPage) {
    auto m = genesis_model();
    give_game(m.get());
    // A patch must be both offered by the game and enabled in the settings, so both are set; the
    // path then names a file that does not exist.
    m->has_rom_patch = true;
    m->settings.rom_patch_enabled = 1;
    copy_str(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, "/nonexistent/fix.ips");
    LauncherModPreparation job;
    g_launch_commit = &job;
    EXPECT_FALSE(launch_play_now(m.get()));
    g_launch_commit = nullptr;
    EXPECT_EQ(m->page, 4);
    EXPECT_EQ(m->result_action, 0);
    // Only the presence of a message is checked, not its wording.
    EXPECT_NE(m->rom_patch_error[0], '\0');
}

// ---------------------------------------------------------------------------
// Layout

TEST(Layout, DashboardTakesTwoColumnsFromEightHundredTwentyPixels) {
    // One pixel decides the layout. At 819 there is no left column and the game panel takes the
    // full inner width, 819 - 48 = 771. At 820 the left column appears and both it and the game
    // panel are 400 wide.
    for (const auto &c : {std::make_pair(819.0f, false), std::make_pair(820.0f, true)}) {
        HeadlessUi ui(c.first, 800);
        auto m = genesis_model();
        ui.frames(m.get(), 2);
        const ProbeItem *left = ui_probe_find("dash_l", "container");
        EXPECT_EQ(left != nullptr, c.second) << c.first;
        if (left) {
            EXPECT_FLOAT_EQ(left->width(), 400.0f);
        }
        const ProbeItem *game = ui_probe_find("game", "container");
        ASSERT_NE(game, nullptr);
        EXPECT_FLOAT_EQ(game->width(), c.second ? 400.0f : c.first - 48) << c.first;
    }
}

TEST(Layout, CycleWidthLeavesTheModelAndStopsAfterSixtyFourLabels) {
    HeadlessUi ui;
    auto m = genesis_model();
    m->settings.rewind_interval = 8;
    // A byte copy of the model to compare with afterwards. Measuring has to step through the
    // settings to see each label, and those steps must not show in the model the user is editing.
    auto before = std::make_unique<LauncherModel>(*m);
    float w = 0.0f;
    // Static because the label function below is passed as a plain function and cannot capture a
    // local. It is set to 0 separately, since the initial value would apply only to the first run
    // of the test in a process.
    static int s_labels;
    s_labels = 0;
    float endless = 0.0f;
    ui.frame(m.get(), [&] {
        ImGui::Begin("probe");
        w = settings_cycle_w(m.get(), "Rewind interval", ui.theme,
                             [](LauncherModel *p) { launcher_model_cycle_rewind_interval(p); },
                             launcher_model_rewind_interval_label);
        // Each step raises the volume, so no label ever comes round again and a search that waits
        // for the first one to return would not end. The limit of 64 labels stops it.
        endless = settings_cycle_w(m.get(), "Endless", ui.theme, [](LauncherModel *p) { p->settings.volume++; },
                                   [](const LauncherModel *p) -> const char * {
                                       // Static so that the returned pointer is still valid after
                                       // the function ends. The next call overwrites the text, so
                                       // a label must be used before the next one is asked for.
                                       static char text[16];
                                       ++s_labels;
                                       snprintf(text, sizeof text, "%d", p->settings.volume);
                                       return text;
                                   });
        ImGui::End();
    });
    EXPECT_EQ(memcmp(before.get(), m.get(), sizeof *m), 0);
    EXPECT_GE(w, 150.0f);
    EXPECT_GE(endless, 150.0f);
    EXPECT_EQ(s_labels, 64);
}

// ---------------------------------------------------------------------------
// Game panel

TEST(GamePanel, GenesisWithoutAGameFile) {
    HeadlessUi ui;
    auto m = genesis_model();
    ui.frames(m.get(), 2);
    const ProbeItem *headline = ui_probe_find("No ROM loaded", "text");
    ASSERT_NE(headline, nullptr);
    // Headline and cross carry the same warn colour, and their bottom edges are compared below to
    // show that they share a line.
    EXPECT_EQ(headline->color, packed(ui.theme.warn));
    const ProbeItem *cross = ui_probe_find("cross", "mark_cross");
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(cross->color, packed(ui.theme.warn));
    EXPECT_FLOAT_EQ(cross->max.y, headline->max.y);  // one row
    EXPECT_NE(ui_probe_find("Browse For ROM", "button"), nullptr);
    EXPECT_EQ(ui_probe_find("Copy details"), nullptr);
    EXPECT_NE(ui_probe_find("NTSC-U (USA)", "text"), nullptr);
    EXPECT_NE(ui_probe_find("(none)", "text"), nullptr);
}

TEST(GamePanel, WithoutADesktopPickerTheBuiltInBrowserIsOffered) {
    PickerPath none(false);
    HeadlessUi ui;
    auto m = genesis_model();
    ui.frames(m.get(), 2);
    EXPECT_NE(ui_probe_find("No desktop file picker (zenity/kdialog) found.", "text"), nullptr);
    ASSERT_TRUE(ui.click(m.get(), "Browse For ROM (built-in)", "button"));
    EXPECT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.title, "Select ROM");
    EXPECT_EQ(g_picker.patterns.size(), 5u);
    bool modal = false;
    // The popup has to be asked about inside the frame, after the page is drawn. With AnyPopupId
    // the empty name is ignored and any open popup at this level counts.
    ui.frame(m.get(), [&] {
        draw_ui(m.get(), &ui.theme, ui.width, ui.height);
        modal = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    });
    EXPECT_TRUE(modal);
    // Ending the browser with no path stands for a cancel: the model must still have no game
    // afterwards.
    builtin_picker_finish(nullptr);
    EXPECT_FALSE(m->has_rom);
}

TEST(GamePanel, ArtShareOfTheVisibleHeight) {
    PickerPath zenity(true);
    HeadlessUi ui;
    auto m = genesis_model();
    // 198 px below the art and 2 x 24 px of window padding are reserved.
    const struct {
        // At 341 the sum 341 - 48 - 198 leaves 95, which is under the smallest art of 96, so none
        // is drawn; 342 leaves exactly 96. From 614 on the art has reached its largest height of
        // 368, and at 2000 it grows no further.
        float visible, art;
    } cases[] = {{341, 0}, {342, 96}, {500, 254}, {614, 368}, {2000, 368}};
    ui.frame(m.get(), [&] {
        for (const auto &c : cases) EXPECT_FLOAT_EQ(game_panel_art_height(m.get(), c.visible, 352), c.art) << c.visible;
        // At a visible height of 700 the offer brings the art down to 700 - 48 - 198 - 198 = 256,
        // and the browser's extra block below brings it to 172. Both stay between the limits of 96
        // and 368, so the plain sums can be compared.
        m->msu1_offer_pending = true;  // its block takes 198 px more
        EXPECT_FLOAT_EQ(game_panel_art_height(m.get(), 700, 352), 700 - 48 - 198 - 198);
        g_native_picker_failed = true;  // and the built-in browser's offer 84
        EXPECT_FLOAT_EQ(game_panel_art_height(m.get(), 700, 352), 700 - 48 - 198 - 198 - 84);
        // This flag is global, so it is put back before another panel is drawn.
        g_native_picker_failed = false;
    });
    // The same rule seen in the whole page: a 480 px window has no room for the art, while a 1600
    // px window shows it at its full height.
    for (const auto &c : {std::make_pair(480.0f, false), std::make_pair(1600.0f, true)}) {
        HeadlessUi tall(1280, c.first);
        auto g = genesis_model();
        tall.frames(g.get(), 2);
        const ProbeItem *art = ui_probe_find("cartridge", "art");
        EXPECT_EQ(art != nullptr, c.second) << c.first;
        if (art) {
            EXPECT_FLOAT_EQ(art->height(), 368.0f);
        }
    }
}

// A cover drawn grey past where its file stops says so under it, once.
TEST(GamePanel, ACutCoverSaysSoUnderIt) {
    HeadlessUi ui;
    auto m = genesis_model();
    const char *kLine = "This picture is cut short or damaged: grey past where it stops.";
    for (bool cut : {true, false}) {
        g_boxart = LauncherTexture{7, 100, 140, cut};
        ui.frames(m.get(), 2);
        const ProbeItem *art = ui_probe_find("boxart", "art");
        // The cover is drawn whether or not it is cut; only the line under it depends on the last
        // field of the texture.
        ASSERT_NE(art, nullptr);
        const ProbeItem *line = ui_probe_find(kLine, "text");
        EXPECT_EQ(line != nullptr, cut);
        if (line) {
            EXPECT_GE(line->min.y, art->max.y);
        }
    }
    // The texture is global, so it is emptied again; otherwise later tests would draw this cover
    // in their game panel.
    g_boxart = LauncherTexture{};
}

TEST(GamePanel, Msu1CopyNames) {
    const struct {
        // ".msu1" goes in front of the last extension only, so "a.b.sfc" becomes "a.b.msu1.sfc". A
        // dot counts as an extension only after the last slash or backslash: the one in
        // "/games.d/name" belongs to the folder, and the mark is added at the end.
        const char *rom, *copy;
    } cases[] = {
        {"/games/Title.sfc", "/games/Title.msu1.sfc"},
        {"/games/NoExtension", "/games/NoExtension.msu1"},
        {"/games.d/name", "/games.d/name.msu1"},
        {"C:\\games\\a.b.sfc", "C:\\games\\a.b.msu1.sfc"},
        {"plain.smc", "plain.msu1.smc"},
    };
    for (const auto &c : cases) {
        char out[600];
        msu1_output_path(c.rom, out, sizeof out);
        EXPECT_STREQ(out, c.copy) << c.rom;
    }
}

TEST(GamePanel, PatchRomWritesTheWholeCopyBesideTheGame) {
    const std::string dir = tmp_dir("msu1");
    const std::string rom = dir + "/Title.sfc", ips = dir + "/music.ips";
    write_bytes(rom, {1, 2, 3, 4, 5, 6, 7, 8});
    // One IPS record: offset 2, 2 bytes 0xAA 0xBB.
    write_bytes(ips, {'P', 'A', 'T', 'C', 'H', 0, 0, 2, 0, 2, 0xAA, 0xBB, 'E', 'O', 'F'});
    auto m = genesis_model();
    launcher_model_set_rom(m.get(), rom.c_str());
    m->msu1_patch_path = ips.c_str();
    m->msu1_offer_pending = true;
    // GoogleTest allows one capture of stderr at a time, so each one is read, and thereby ended,
    // before the next begins.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(msu1_patch_rom(m.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "launcher: wrote MSU-1 patched ROM: " + dir + "/Title.msu1.sfc\n");
    // The bytes at offsets 2 and 3, which were 3 and 4, are replaced and the rest is carried over.
    // The game's own file is compared next to show that the patch went only into the copy.
    EXPECT_EQ(read_bytes(dir + "/Title.msu1.sfc"), (std::vector<uint8_t>{1, 2, 0xAA, 0xBB, 5, 6, 7, 8}));
    EXPECT_EQ(read_bytes(rom), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // On success the model switches to the patched copy, so that is the file Play would start, and
    // the offer counts as decided.
    EXPECT_STREQ(m->rom_path, (dir + "/Title.msu1.sfc").c_str());
    EXPECT_TRUE(m->msu1_decided);

    // A target that cannot be replaced (a folder of that name) leaves no copy
    // and no temporary behind.
    const std::string other = dir + "/Other.sfc";
    write_bytes(other, {9, 9, 9, 9});
    fs::create_directory(dir + "/Other.msu1.sfc");
    launcher_model_set_rom(m.get(), other.c_str());
    m->msu1_offer_pending = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(msu1_patch_rom(m.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "launcher: cannot write " + dir + "/Other.msu1.sfc: not a regular file (a directory, FIFO or device)\n");
    // The failed copy must leave the model on the game it had.
    EXPECT_STREQ(m->rom_path, other.c_str());
    // Searching backwards from position 0 matches only at the start of the name, so this counts
    // the entries beginning with "Other". A temporary left behind under such a name would raise
    // the count to 3.
    int entries = 0;
    for (const auto &e : fs::directory_iterator(dir)) entries += e.path().filename().string().rfind("Other", 0) == 0;
    EXPECT_EQ(entries, 2);  // the game and the folder

    // A link in the copy's place is refused, and what it points at is kept.
    const std::string linked = dir + "/Linked.sfc";
    write_bytes(linked, {9, 9, 9, 9});
    write_bytes(dir + "/victim", {7});
    fs::create_symlink(dir + "/victim", dir + "/Linked.msu1.sfc");
    launcher_model_set_rom(m.get(), linked.c_str());
    m->msu1_offer_pending = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(msu1_patch_rom(m.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "launcher: cannot write " + dir + "/Linked.msu1.sfc: a symbolic link\n");
    // Following the link while writing would have changed this byte; replacing the link with a
    // real file would fail the next check.
    EXPECT_EQ(read_bytes(dir + "/victim"), (std::vector<uint8_t>{7}));
    EXPECT_TRUE(fs::is_symlink(dir + "/Linked.msu1.sfc"));
    fs::remove_all(dir);
}

TEST(GamePanel, PatchRomFailuresChangeNothing) {
    const std::string dir = tmp_dir("msu1_bad");
    const std::string rom = dir + "/Game.bin", ips = dir + "/bad.ips";
    write_bytes(rom, {1, 2, 3});
    // An IPS file has to begin with the five letters "PATCH", so this one is rejected at its
    // header.
    write_bytes(ips, {'N', 'O', 'P', 'E'});
    auto m = genesis_model();
    launcher_model_set_rom(m.get(), rom.c_str());
    m->msu1_offer_pending = true;
    const std::string missing = dir + "/missing.ips";
    m->msu1_patch_path = missing.c_str();
    EXPECT_FALSE(msu1_patch_rom(m.get()));  // silently
    m->msu1_patch_path = ips.c_str();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(msu1_patch_rom(m.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "launcher: IPS patch failed (" + ips + ")\n");
    EXPECT_FALSE(fs::exists(dir + "/Game.msu1.bin"));
    // Neither failure answers the offer: it is still pending, so the user can be asked again.
    EXPECT_TRUE(m->msu1_offer_pending);
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Keyboard

// The label of the item holding the keyboard focus ("" when none).
std::string focused_label() {
    // Containers can be marked as focused as well, so they are passed over to reach the control
    // itself. ImGui draws a label only up to "##" and uses the rest for the id, so "K###key" comes
    // back as "K"; a label without the mark is returned whole.
    for (const ProbeItem &i : ui_probe_items())
        if (i.focused && i.kind != "container") return i.label.substr(0, i.label.find("##"));
    return "";
}

// Each listed text's drawn width fits its box, at the launcher's default and
// smallest window sizes; PLAY's tooltip for a wrong image is a readable
// block, not a column.
TEST(Texts, FitTheirBoxes) {
    PickerPath no_pickers(false);
    for (ImVec2 size : {ImVec2(1100, 880), ImVec2(820, 600)}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        HeadlessUi ui(size.x, size.y);
        // The style belongs to the ImGui context, so it can be read only once the HeadlessUi
        // exists.
        const float pad = ImGui::GetStyle().FramePadding.x;
        auto m = genesis_model();
        ui.frames(m.get(), 3);
        const ProbeItem *note = ui_probe_find("No desktop file picker (zenity/kdialog) found.", "text");
        const ProbeItem *panel = ui_probe_find("game", "container");
        ASSERT_TRUE(note && panel);
        EXPECT_LE(note->max.x, panel->max.x - pad);

        // The built-in browser's action button.
        ASSERT_TRUE(ui.click(m.get(), "Browse For ROM (built-in)", "button"));
        ui.frames(m.get(), 2);
        const ProbeItem *use = ui_probe_find("Use selected file", "button");
        ASSERT_NE(use, nullptr);
        // The box must hold the text and the frame padding on both sides, with 4 px to spare.
        EXPECT_GE(use->width(), ImGui::CalcTextSize("Use selected file").x + 2 * pad + 4);
        // The browser's state is global, so it is ended before the next window size begins with a
        // new interface.
        builtin_picker_finish(nullptr);
        ui.frames(m.get(), 2);
    }
    for (ImVec2 size : {ImVec2(1100, 880), ImVec2(820, 600)}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        HeadlessUi ui(size.x, size.y);
        auto m = genesis_model();
        give_game(m.get());
        m->expected_sha1_count = 1;  // the game states an identity
        m->rom_verdict = kVerdictNotRecognized;
        copy_str(m->rom_note, sizeof m->rom_note,
                 "This file is not the game this program was built for: its checksum differs from the "
                 "expected one. Choose your own dump of the cartridge.");
        ui.frames(m.get(), 2);
        const ProbeItem *play = ui_probe_find("PLAY", "cta");
        ASSERT_NE(play, nullptr);
        ui.mouse = play->centre();
        ui.frames(m.get(), 3);
        // ImGui names its tooltip windows by a running number, and the first one in a frame is 00.
        // A window can still be found by name after it has stopped being drawn, which is why
        // Active is checked too.
        ImGuiWindow *tip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_TRUE(tip && tip->Active);
        // The limits follow the font: with a 16 px font the tooltip must be at least 384 px wide
        // and less than 128 px high. A column of single words would fail on both counts.
        EXPECT_GE(tip->Size.x, ImGui::GetFontSize() * 24);
        EXPECT_LT(tip->Size.y, ImGui::GetFontSize() * 8);
    }
}

// A tooltip shown for a disabled control is as opaque as any other.
TEST(Texts, TooltipOfADisabledControlIsOpaque) {
    HeadlessUi ui;
    auto m = genesis_model();
    for (bool disabled : {false, true}) {
        ui.frames(m.get(), 2, in_window(ui, [&] {
            // BeginDisabled lowers the style's alpha for everything drawn until EndDisabled. The
            // tooltip is asked for inside that span, so it would come out faded unless the widget
            // guards against it.
            if (disabled) ImGui::BeginDisabled();
            ImGui::Button("row", ImVec2(200, 40));
            tui::tooltip("help text");
            if (disabled) ImGui::EndDisabled();
        }));
        ImGuiWindow *tip = ImGui::FindWindowByName("##Tooltip_00");
        ASSERT_TRUE(tip && tip->Active);
        ASSERT_FALSE(tip->DrawList->VtxBuffer.empty());
        // A window draws its background before its contents, so the first vertex in its list
        // carries the background colour.
        const ImU32 background = tip->DrawList->VtxBuffer[0].col;
        // Alpha is the top byte of the packed colour, so the shift alone isolates it. The style's
        // value is rounded in the same way: an alpha of 0.94 gives 239.7 + 0.5, cut to 240.
        EXPECT_EQ(background >> IM_COL32_A_SHIFT, (ImU32)(ImGui::GetStyle().Colors[ImGuiCol_PopupBg].w * 255.0f + 0.5f))
            << "disabled " << disabled;
    }
}

// Up from PLAY into the page, and Left when it arrives in the player panel,
// to Browse For ROM.
void go_to_browse(const std::function<void(int)> &step) {
    // Ten steps at most, so focus that gets stuck ends the loop and the caller's assertion reports
    // where it stopped.
    for (int i = 0; i < 10 && focused_label() != "Browse For ROM"; ++i) {
        // Looked up again on every round, because each step draws new frames and may scroll the
        // page.
        const ProbeItem *browse = ui_probe_find("Browse For ROM", "button");
        const ProbeItem *at = nullptr;
        for (const ProbeItem &it : ui_probe_items())
            if (it.focused && it.kind != "container") at = &it;
        // A control is in the other column when its left edge lies beyond Browse's right edge.
        // PLAY is left out of that test, since from there the way into the page is Up.
        const bool right_column = browse && at && focused_label() != "PLAY" && at->min.x > browse->max.x;
        step(right_column ? SDL_SCANCODE_LEFT : SDL_SCANCODE_UP);
    }
}

// Arrows cross the panels' borders as the page is laid out, with no Space to
// step into a panel nor Escape to step out; Space or Enter activates. At the
// launcher's default and smallest window sizes (where the page scrolls, the
// focused control is scrolled into view).
TEST(Keyboard, ArrowsCrossPanelsAndSpaceOrEnterActivates) {
    PickerPath no_pickers(false);
    for (ImVec2 size : {ImVec2(1100, 880), ImVec2(820, 600)}) {
        for (int activate : {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN}) {
            SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << " key " << activate);
            HeadlessUi ui(size.x, size.y);
            auto m = genesis_model();
            give_game(m.get());
            ui.frames(m.get(), 3);
            // Every walk below starts from here, so a change of the default focus is reported at
            // this line and not as a wrong path later.
            ASSERT_EQ(focused_label(), "PLAY");  // the window's default focus
            std::vector<std::string> seen;
            // The extra frame lets scrolling and focus settle before the label is noted. The list
            // of labels is printed on failure and shows the path the focus took.
            auto step = [&](int key) {
                ui.press(m.get(), key);
                ui.frame(m.get());
                seen.push_back(focused_label());
            };
            go_to_browse(step);
            ASSERT_EQ(focused_label(), "Browse For ROM") << testing::PrintToString(seen);
            const ProbeItem *browse = ui_probe_find("Browse For ROM", "button");
            const ProbeItem *body = ui_probe_find("body", "container");
            ASSERT_TRUE(browse && body);
            // Lying within the body's visible part, give or take a pixel, means the control was
            // scrolled into view; focus alone would not show that.
            EXPECT_GE(browse->min.y, body->min.y - 1);
            EXPECT_LE(browse->max.y, body->max.y + 1);
            // Right leaves the game panel for the player panel.
            step(SDL_SCANCODE_RIGHT);
            EXPECT_NE(focused_label(), "Browse For ROM") << testing::PrintToString(seen);
            // Configure is reached by arrows alone and opens with the key.
            for (int i = 0; i < 8 && focused_label() != "Configure"; ++i) step(SDL_SCANCODE_DOWN);
            ASSERT_EQ(focused_label(), "Configure") << testing::PrintToString(seen);
            ui.press(m.get(), activate);
            EXPECT_EQ(m->page, 2);
        }
    }
}

// Down from the last control of the page reaches PLAY.
TEST(Keyboard, DownFromTheGamePanelReachesPlay) {
    PickerPath no_pickers(false);
    HeadlessUi ui(1100, 880);
    auto m = genesis_model();
    give_game(m.get());
    ui.frames(m.get(), 3);
    go_to_browse([&](int key) { ui.press(m.get(), key); });
    ASSERT_EQ(focused_label(), "Browse For ROM");
    // Down may land on a footer control other than PLAY. The check after the loop only requires
    // that focus has left Browse, and Right then moves along until PLAY is reached. If Down got
    // there directly, the second loop does nothing.
    for (int i = 0; i < 4 && focused_label() != "PLAY"; ++i) ui.press(m.get(), SDL_SCANCODE_DOWN);
    EXPECT_NE(focused_label(), "Browse For ROM");
    for (int i = 0; i < 4 && focused_label() != "PLAY"; ++i) ui.press(m.get(), SDL_SCANCODE_RIGHT);
    ASSERT_EQ(focused_label(), "PLAY");
    ui.press(m.get(), SDL_SCANCODE_SPACE);
    EXPECT_EQ(m->launch_pending, 1);
}

// Up from PLAY goes to the page's control straight above it, not to a control
// off to the side that happens to sit a little lower, nor past the page to
// the header. At the default and smallest window sizes.
TEST(Keyboard, UpFromPlayReachesTheControlAboveIt) {
    PickerPath no_pickers(false);
    for (ImVec2 size : {ImVec2(1100, 880), ImVec2(820, 600)}) {
        SCOPED_TRACE(testing::Message() << size.x << "x" << size.y);
        HeadlessUi ui(size.x, size.y);
        auto m = genesis_model();
        give_game(m.get());
        ui.frames(m.get(), 3);
        ASSERT_EQ(focused_label(), "PLAY");
        // Copied by value, so PLAY's rectangle can still be compared after the key press has drawn
        // further frames.
        const ProbeItem play = *ui_probe_find("PLAY", "cta");
        ui.press(m.get(), SDL_SCANCODE_UP);
        ui.frames(m.get(), 2);
        const ProbeItem *at = nullptr;
        for (const ProbeItem &it : ui_probe_items())
            if (it.focused && it.kind != "container") at = &it;
        ASSERT_NE(at, nullptr);
        const ProbeItem *body = ui_probe_find("body", "container");
        ASSERT_NE(body, nullptr);
        EXPECT_NE(at->label, "Settings");
        EXPECT_GE(at->min.y, body->min.y - 1) << at->label;  // inside the page
        EXPECT_LT(at->max.y, play.min.y + 1) << at->label;   // above PLAY
        // Together with the next check this is an overlap test: the control begins left of PLAY's
        // right edge and ends right of PLAY's left edge, so some part of it is directly above.
        EXPECT_LT(at->min.x, play.max.x) << at->label;       // and in line with it
        EXPECT_GT(at->max.x, play.min.x) << at->label;
    }
}

// Up across panels, drawn as the launcher draws them: a control in line
// above wins over a nearer row off to the side; with none in line, the row
// to the side is still reached.
TEST(Keyboard, UpPrefersTheControlInLineAcrossPanels) {
    // In window coordinates Low covers x 420 to 620 from y 480. Side covers x 30 to 230 and ends
    // at y 450, only 30 px higher but with no x in common. Above covers x 410 to 610 and ends at y
    // 90, which is 390 px higher but in line. Distance alone would pick Side in both cases.
    const struct {
        const char *name;
        bool with_above;
        const char *expected;
    } kCases[] = {{"in line above", true, "Above"}, {"only beside", false, "Side"}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessUi ui(900, 600);
        auto m = genesis_model();
        // Focus is requested only during the first frames. If the request went on, each new frame
        // would pull focus back to Low and hide the effect of the Up key.
        bool focus_low = true;
        // An ImGui id depends on the window the item is in, so it is read straight after each
        // button is drawn and not worked out from the label.
        std::map<ImGuiID, std::string> names;
        auto button = [&](const char *label) {
            tui::button(label, ImVec2(200, 30));
            names[ImGui::GetItemID()] = label;
        };
        // Focus on anything other than these buttons reads as an empty string, which matches none
        // of the expected names.
        auto focused = [&] { return names.count(ImGui::GetCurrentContext()->NavId) ? names[ImGui::GetCurrentContext()->NavId] : ""; };
        auto draw = in_window(ui, [&] {
            ImGui::SetCursorPos(ImVec2(20, 20));
            if (lvk::begin_child("left", ImVec2(300, 500), true, 0, false)) {
                ImGui::SetCursorPos(ImVec2(10, 400));
                button("Side");
            }
            // Called whatever begin_child returned, as ImGui requires for its child windows;
            // skipping it for a hidden child would leave the window stack unbalanced.
            lvk::end_child();
            ImGui::SetCursorPos(ImVec2(400, 20));
            if (lvk::begin_child("right", ImVec2(300, 300), true, 0, false)) {
                ImGui::SetCursorPos(ImVec2(10, 40));
                if (c.with_above) button("Above");
            }
            lvk::end_child();
            ImGui::SetCursorPos(ImVec2(420, 480));
            button("Low");
            if (focus_low) lvk::focus_last_item();
        });
        ui.frames(m.get(), 2, draw);
        focus_low = false;
        ui.frame(m.get(), draw);
        ASSERT_EQ(focused(), "Low");
        ImGuiIO &io = ImGui::GetIO();
        // The key is set by hand because these frames must use this test's own drawing. It is held
        // for one frame and then released, so it counts as a single press, and the frames after
        // that let the move finish.
        io.KeysDown[SDL_SCANCODE_UP] = true;
        ui.frame(m.get(), draw);
        io.KeysDown[SDL_SCANCODE_UP] = false;
        ui.frames(m.get(), 3, draw);
        EXPECT_EQ(focused(), c.expected);
    }
}

TEST(Keyboard, BackspaceMovesFocusToPlay) {
    HeadlessUi ui;
    // No game is chosen, so PLAY is disabled here. Focus is expected to reach it all the same.
    auto m = genesis_model();
    ui.frames(m.get(), 3);
    for (int i = 0; i < 10 && !ui_probe_find("Settings", "button")->focused; ++i) ui.press(m.get(), SDL_SCANCODE_UP);
    ASSERT_TRUE(ui_probe_find("Settings", "button")->focused);
    ui.press(m.get(), SDL_SCANCODE_BACKSPACE);
    EXPECT_TRUE(ui_probe_find("PLAY", "cta")->focused);
}

// ---------------------------------------------------------------------------
// Widgets

TEST(Widgets, ElideLeftAndTabs) {
    HeadlessUi ui;
    auto m = genesis_model();
    ui.frame(m.get(), [&] {
        ImGui::Begin("w");
        char out[64];
        elide_left("/a/b.bin", 1000, out, sizeof out);
        EXPECT_STREQ(out, "/a/b.bin");
        // When not even one character fits, the ellipsis alone is left, here as its three UTF-8
        // bytes.
        elide_left("x", 1, out, sizeof out);
        EXPECT_STREQ(out, "\xE2\x80\xA6");
        // The literal is split because a hex escape takes in every hex digit that follows: written
        // as one piece, the "b" of the file name would become part of the last byte. The measured
        // width is rounded up below so that a fraction of a pixel cannot push a letter out.
        const float w = ImGui::CalcTextSize("\xE2\x80\xA6" "b.bin").x;
        elide_left("/long/folder/b.bin", std::ceil(w), out, sizeof out);
        EXPECT_STREQ(out, "\xE2\x80\xA6" "b.bin");
        const char *labels[9] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
        EXPECT_EQ(tui_tab_rows("t", 9, 0, labels, nullptr, 600, dash_tabs_look(ui.theme), 4, -1), 7);
        ImGui::End();
    });
    // Nine labels are passed, but only eight tabs are drawn.
    EXPECT_EQ(ui_probe_count("9", "tab"), 0);
    EXPECT_EQ(ui_probe_count("8", "tab"), 1);
}

// ---------------------------------------------------------------------------
// Assets

TEST(Assets, PathsByTheAssetsDirectory) {
    const std::string with_sub = tmp_dir("assets_sub");
    fs::create_directories(with_sub + "/assets");
    char exe[4096] = {};
    // readlink writes no terminator. The zeroed buffer and the byte held back by sizeof - 1
    // provide one.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string exe_dir = fs::path(exe).parent_path().string() + "/";
    const struct {
        // A directory that is itself the assets folder stands for its parent, so
        // "shaders/crt.glslp" lands beside assets, not in it. A directory that contains an assets
        // folder is used as it is, with the missing slash added. An empty one means the
        // executable's folder. Absolute names, including those with a drive letter, ignore the
        // directory, and backslashes become slashes.
        std::string dir, name, want;
    } cases[] = {
        {"/opt/app/assets/", "assets/img/flags.png", "/opt/app/assets/img/flags.png"},
        {"/opt/app/assets/", "shaders/crt.glslp", "/opt/app/shaders/crt.glslp"},
        {"/opt/app/assets/", "", "/opt/app/"},
        {"/opt/app/assets/", "C:\\x\\y.png", "C:/x/y.png"},
        {"/opt/app/assets/", "/opt/x.png", "/opt/x.png"},
        {with_sub, "assets/a.png", with_sub + "/assets/a.png"},
        {with_sub, "", with_sub + "/"},
        {"", "assets/img/flags.png", exe_dir + "assets/img/flags.png"},
        {"", "", exe_dir},
    };
    for (const auto &c : cases) {
        snprintf(s_assets_directory, sizeof s_assets_directory, "%s", c.dir.c_str());
        EXPECT_EQ(asset(c.name.c_str()), c.want) << c.dir << " + " << c.name;
    }
    // The directory is global, so it is emptied for the tests that follow.
    s_assets_directory[0] = '\0';
    fs::remove_all(with_sub);
}

// ---------------------------------------------------------------------------
// Pad upkeep of other consoles

TEST(PadUpkeep, SnesPlayersKeepTheirPadOrTakeTheFirstFreeOne) {
    const std::string dir = tmp_dir("snes_pads");
    const std::string config = dir + "/config.ini";
    g_launcher_config_path = config.c_str();
    TarvexLauncherCConfig cfg{};
    cfg.console_name = "SUPER NINTENDO";
    cfg.max_players = 3;
    auto m = genesis_model(&cfg);
    // The console name alone selects the profile, whatever the helper's name suggests. The rest of
    // the test relies on these rules, so it stops here if another profile was chosen.
    ASSERT_TRUE(m->profile && strcmp(m->profile->id, "snes") == 0);
    g_pad_count = 3;
    g_pads[0] = LauncherPad{5, "Pad A", "aaaa", 0, 0};
    g_pads[1] = LauncherPad{9, "Pad B", "bbbb", 0, 0};
    g_pads[2] = LauncherPad{12, "Pad C", "", 0, 0};
    TarvexLauncherCSettings &s = m->settings;
    // Source 2 means a pad, so all three players want one, and two pads with a GUID are there to
    // share.
    for (int p = 0; p < 3; ++p) s.player_source[p] = 2;
    snprintf(s.player_pad_guid[0], 40, "bbbb");  // remembers Pad B, which is still there
    // The setting holds the pad's instance plus one, which leaves 0 free to mean no pad. Pad B has
    // instance 9 and is stored as 10, while player_live_pad below gives the plain 9. Pad A,
    // instance 5, is stored as 6 in the same way.
    s.player_pad_instance[0] = 10;
    s.player_pad_instance[2] = 99;  // a pad that went away, no GUID remembered
    launcher_pad_upkeep(m.get());
    EXPECT_EQ(s.player_pad_instance[0], 10);
    EXPECT_EQ(m->player_live_pad[0], 9);
    EXPECT_STREQ(m->player_pad_name[0], "Pad B");
    EXPECT_EQ(s.player_pad_instance[1], 6);  // the first free pad with a GUID
    EXPECT_STREQ(s.player_pad_guid[1], "aaaa");
    EXPECT_STREQ(m->player_pad_name[1], "Pad A");
    EXPECT_EQ(s.player_pad_instance[2], 0);  // Pad C has no GUID, the others are held
    // The entries stay in the array; only the count says that no pad is connected.
    g_pad_count = 0;
    launcher_pad_upkeep(m.get());
    EXPECT_EQ(s.player_pad_instance[0], 0);  // unplugged
    // Cleared before the string it was taken from goes out of scope.
    g_launcher_config_path = nullptr;
    fs::remove_all(dir);
}

TEST(PadUpkeep, PsxCaptureBindsTheHeldDpadButton) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const std::string dir = tmp_dir("psx_poll");
    const std::string keybinds = dir + "/keybinds.ini";
    g_launcher_keybinds_path = keybinds.c_str();
    const int index = attach_virtual_pad("Poll Pad");
    ASSERT_GE(index, 0) << SDL_GetError();
    TarvexLauncherCConfig cfg{};
    cfg.console_name = "PLAYSTATION";
    auto m = genesis_model(&cfg);
    // Polling fills the pad table from SDL, so the virtual pad has to be attached before this.
    // Exactly one pad is required, because the test works with entry 0.
    g_pad_count = launcher_input_poll(false);
    ASSERT_EQ(g_pad_count, 1);
    const int instance = g_pads[0].instance;
    m->settings.player_source[0] = 2;
    // Stored as instance plus one, as in the SNES test, and with the pad's own GUID, so the upkeep
    // finds this pad as the player's.
    m->settings.player_pad_instance[0] = instance + 1;
    snprintf(m->settings.player_pad_guid[0], 40, "%s", g_pads[0].guid);
    m->capture_active = m->capture_pad = true;
    m->capture_button = 1;  // Down
    launcher_pad_upkeep(m.get());
    EXPECT_TRUE(m->capture_active);  // nothing held yet
    SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(instance), SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    // A virtual button's new state reaches readers only when SDL updates its joysticks. Without
    // this call the second upkeep would still see nothing held.
    SDL_JoystickUpdate();
    launcher_pad_upkeep(m.get());
    // The held button ends the capture, and both flags fall together, so one press is not taken
    // for a second binding.
    EXPECT_FALSE(m->capture_active);
    EXPECT_FALSE(m->capture_pad);
    // Taken down in the reverse order of setup: the launcher lets go of its pads first, then the
    // virtual device is detached, and the SDL subsystem closes last.
    launcher_input_shutdown();
    SDL_JoystickDetachVirtual(index);
    g_launcher_keybinds_path = nullptr;
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    fs::remove_all(dir);
}

}  // namespace
