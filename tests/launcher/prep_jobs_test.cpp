// Preparation jobs with fake game callbacks on real threads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "prep_jobs.h"

namespace {

struct Fake {
    std::atomic<int> result{1};
    std::string output = "/tmp/prepared.img";
    std::string error;
    std::atomic<bool> hold{false};  // the callback waits while set
    int hold_call = 0;              // only this call waits (0: every call)
    std::vector<std::string> outputs;  // per call, when given
    std::atomic<int> calls{0};
    std::string last_input;
    std::vector<std::pair<std::string, float>> reports;  // progress calls made before returning
};
Fake g_fake;

void run_reports(TarvexPrepProgressFn progress, void *job) {
    for (const auto &r : g_fake.reports) progress(job, r.first.empty() ? nullptr : r.first.c_str(), r.second);
    while (g_fake.hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int fake_build(const char *in, char *out, int out_size, char *error, int error_size, TarvexPrepProgressFn progress,
               void *job) {
    g_fake.calls++;
    g_fake.last_input = in;
    int call = g_fake.calls.load();
    if (!g_fake.hold_call || g_fake.hold_call == call) run_reports(progress, job);
    const std::string &o = call <= (int)g_fake.outputs.size() ? g_fake.outputs[call - 1] : g_fake.output;
    snprintf(out, out_size, "%s", o.c_str());
    snprintf(error, error_size, "%s", g_fake.error.c_str());
    return g_fake.result.load();
}

int fake_prepare_old(const char *in, char *out, int out_size, char *error, int error_size) {
    return fake_build(in, out, out_size, error, error_size, prep_progress_cb, nullptr);
}

int fake_toolchain(int, const char *, char *error, int error_size, TarvexPrepProgressFn progress, void *job) {
    run_reports(progress, job);
    snprintf(error, error_size, "%s", g_fake.error.c_str());
    return g_fake.result.load();
}

int fake_bios(const char *, char *error, int error_size, TarvexPrepProgressFn progress, void *job) {
    return fake_toolchain(0, nullptr, error, error_size, progress, job);
}

int fake_import(void *, const char *, const char *, const char *, const char *, const char *,
                TarvexPrepProgressFn progress, void *job, char *error, int error_size) {
    return fake_toolchain(0, nullptr, error, error_size, progress, job);
}

class PrepJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_fake.result = 1;
        g_fake.output = "/tmp/prepared.img";
        g_fake.error.clear();
        g_fake.hold = false;
        g_fake.hold_call = 0;
        g_fake.outputs.clear();
        g_fake.calls = 0;
        g_fake.reports.clear();
        // A finished preparation writes the setup's side files beside the
        // program and in the current directory: both are this test's own, so
        // other tests run from the build folder never see them.
        dir_ = std::filesystem::temp_directory_path() /
               ("prep_jobs_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "exe");
        std::filesystem::create_directories(dir_ / "cwd");
        old_cwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_ / "cwd");
        lm_set_exe_dir_override((dir_ / "exe").c_str());
        model_.reset(new LauncherModel());
        memset(model_.get(), 0, sizeof(LauncherModel));
        m().prep_progress[0] = -1.0f;
    }
    void TearDown() override {
        g_fake.hold = false;
        wait_idle();
        prep_set_spawn_failure_for_test(false);
        lm_set_exe_dir_override(nullptr);
        std::filesystem::current_path(old_cwd_);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_, old_cwd_;
    LauncherModel &m() { return *model_; }
    // Polls like the frame does until the job (and any chained job) is over.
    void wait_idle() {
        for (int i = 0; i < 5000 && m().prep_busy; ++i) {
            launcher_model_poll_prepare_disc(&m());
            if (m().prep_busy) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Polls until the first job has ended (busy may stay set for a chained job).
    void wait_done_once() {
        for (int i = 0; i < 5000; ++i) {
            pthread_mutex_lock(&g_prep_lock);
            bool done = g_prep_job.done;
            pthread_mutex_unlock(&g_prep_lock);
            if (done) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        launcher_model_poll_prepare_disc(&m());
    }
    void start(int kind, const char *input = "/tmp/in.bin") {
        prep_setup_job(&m(), kind, input, "Title", "Working");
        ASSERT_EQ(prep_spawn_thread(&m()), 1);
    }
    std::unique_ptr<LauncherModel> model_;
};

TEST_F(PrepJobTest, MissingCallbackGivesTheKindsTextAtTheNextPoll) {
    const struct {
        int kind;
        const char *text;
    } cases[] = {
        {0, "No prepare callback."},         {1, "No rebuild callback."},
        {2, "No toolchain ensure callback."}, {3, "No PGO optimize callback."},
        {4, "No FMV timing optimize callback."}, {5, "No BIOS prepare callback."},
        {9, "No prepare callback."},  // outside the table: run as a disc job
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        start(c.kind);
        wait_idle();
        EXPECT_FALSE(m().prep_busy);
        EXPECT_STREQ(m().prep_error, c.text);
        EXPECT_STREQ(m().prep_status, "");
        EXPECT_FLOAT_EQ(m().prep_progress[0], -1.0f);
        EXPECT_EQ(g_prep_job.owner, nullptr);
    }
}

TEST_F(PrepJobTest, DiscSuccessSelectsTheOutputAndFailureUsesTheTexts) {
    m().prepare_disc_fn = reinterpret_cast<void *>(fake_prepare_old);  // the older form without progress
    m().pending_setup = true;
    launcher_model_start_prepare_disc(&m(), "/tmp/game.cue");
    EXPECT_STREQ(m().prep_status, "Preparing disc image…");
    EXPECT_TRUE(m().prep_busy);
    wait_idle();
    EXPECT_EQ(g_fake.last_input, "/tmp/game.cue");
    EXPECT_STREQ(m().rom_path, "/tmp/prepared.img");
    EXPECT_STREQ(m().prep_status, "Disc ready.");
    EXPECT_STREQ(m().prep_error, "");
    EXPECT_TRUE(m().prepared);
    EXPECT_FALSE(m().pending_setup);

    // ok but an empty output path is a failure; an empty error gets the default.
    g_fake.output.clear();
    m().prepared = false;
    m().pending_setup = true;
    launcher_model_start_prepare_disc(&m(), "/tmp/other.cue");
    wait_idle();
    EXPECT_STREQ(m().prep_error, "Disc prepare failed.");
    EXPECT_STREQ(m().prep_status, "");
    EXPECT_TRUE(m().setup_wizard_open);
    EXPECT_EQ(m().setup_step, 1);
    EXPECT_FALSE(m().pending_setup);
    EXPECT_FALSE(m().prepared);

    g_fake.result = 0;
    g_fake.error = "Track 2 is missing.";
    launcher_model_start_prepare_disc(&m(), "/tmp/third.cue");
    wait_idle();
    EXPECT_STREQ(m().prep_error, "Track 2 is missing.");
}

TEST_F(PrepJobTest, StartIsRefusedWithoutCallbackPathOrWhileBusy) {
    launcher_model_start_prepare_disc(&m(), "/tmp/game.cue");
    EXPECT_FALSE(m().prep_busy);  // no callback
    m().prepare_disc_progress_fn = reinterpret_cast<void *>(fake_build);
    launcher_model_start_prepare_disc(&m(), "");
    EXPECT_FALSE(m().prep_busy);
    g_fake.hold = true;
    launcher_model_start_prepare_disc(&m(), "/tmp/a.cue");
    ASSERT_TRUE(m().prep_busy);
    launcher_model_start_prepare_disc(&m(), "/tmp/b.cue");
    g_fake.hold = false;
    wait_idle();
    EXPECT_EQ(g_fake.calls.load(), 1);
    EXPECT_EQ(g_fake.last_input, "/tmp/a.cue");
}

TEST_F(PrepJobTest, DiscPreparationLeadsStraightIntoABuildThenRestarts) {
    m().prepare_disc_progress_fn = reinterpret_cast<void *>(fake_build);
    m().rebuild_fn = reinterpret_cast<void *>(fake_build);
    m().build_after_prepare = true;
    m().restart_after_build = true;
    g_fake.outputs = {"/tmp/disc.img", "/tmp/built/game"};
    g_fake.hold = true;
    g_fake.hold_call = 2;
    launcher_model_start_prepare_disc(&m(), "/tmp/game.cue");
    wait_done_once();
    EXPECT_TRUE(m().prep_busy);
    EXPECT_STREQ(m().prep_status, "Building game…");
    EXPECT_STREQ(m().rom_path, "/tmp/disc.img");
    g_fake.hold = false;
    wait_idle();
    EXPECT_EQ(g_fake.last_input, "/tmp/disc.img");
    EXPECT_STREQ(m().relaunch_exe, "/tmp/built/game");
    EXPECT_STREQ(m().prep_status, "Build complete — restarting…");
    EXPECT_EQ(m().result_action, 3);
    EXPECT_TRUE(m().prepared);
}

TEST_F(PrepJobTest, BuildKindsUseTheirTextsAndReplacements) {
    m().rebuild_fn = m().fmv_optimize_hook = m().fmv_timing_hook = reinterpret_cast<void *>(fake_build);
    const struct {
        int kind;
        const char *done;
        const char *failed;
    } cases[] = {{1, "Build complete.", "Rebuild failed."},
                 {3, "FMV optimize complete.", "FMV optimize failed."},
                 {4, "FMV timing applied.", "FMV timing apply failed."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        g_fake.result = 1;
        start(c.kind);
        wait_idle();
        EXPECT_STREQ(m().prep_status, c.done);
        EXPECT_EQ(m().result_action, 0);
        g_fake.result = 0;
        m().build_step_required = true;
        m().setup_wizard_open = false;
        start(c.kind);
        wait_idle();
        EXPECT_STREQ(m().prep_error, c.failed);
        EXPECT_TRUE(m().setup_wizard_open);
        m().build_step_required = false;
    }
    m().build_done_status = "Game built.";
    g_fake.result = 1;
    start(1);
    wait_idle();
    EXPECT_STREQ(m().prep_status, "Game built.");
}

TEST_F(PrepJobTest, ToolchainBiosAndImportFollowUps) {
    m().ensure_toolchain_fn = reinterpret_cast<void *>(fake_toolchain);
    m().bios_prepare_fn = reinterpret_cast<void *>(fake_bios);
    m().content_import_fn = fake_import;
    m().tool_steps[0] = m().tool_steps[1] = true;
    m().pending_setup = true;
    start(2);
    wait_idle();
    EXPECT_STREQ(m().prep_status, "Build tools ready — continue with BIOS and disc.");
    EXPECT_STREQ(m().prep_title, "");
    EXPECT_TRUE(m().build_tools_ready);
    EXPECT_FALSE(m().tool_steps[0] || m().tool_steps[1]);
    EXPECT_TRUE(m().pending_setup);  // kind 2 leaves it
    EXPECT_STREQ(g_prep_job.output_path, "ok");

    g_fake.result = 0;
    start(2);
    wait_idle();
    EXPECT_STREQ(m().prep_error, "Toolchain install failed.");

    // A failed BIOS build rolls a trial pick back.
    copy_str(m().settings.bios_path, 512, "/tmp/new.bin");
    m().bios_rollback_armed = true;
    copy_str(m().bios_rollback_path, 512, "/tmp/old.bin");
    start(5);
    wait_idle();
    EXPECT_STREQ(m().prep_error, "BIOS prepare failed.");
    EXPECT_STREQ(m().settings.bios_path, "/tmp/old.bin");
    EXPECT_FALSE(m().bios_rollback_armed);
    EXPECT_TRUE(m().setup_wizard_open);

    g_fake.result = 1;
    start(5);
    wait_idle();
    EXPECT_STREQ(m().prep_status, "BIOS ready.");

    start(6);
    wait_idle();
    EXPECT_STREQ(m().mod_note, "Content imported. Changes apply on PLAY.");
    g_fake.result = 0;
    start(6);
    wait_idle();
    EXPECT_STREQ(m().mod_note, "Content import failed; previous selection retained.");
    g_fake.error = "Wrong archive.";
    start(6);
    wait_idle();
    EXPECT_STREQ(m().mod_note, "Wrong archive.");
}

TEST_F(PrepJobTest, ProgressUnknownFractionAndEmptyTextLeaveTheModelAlone) {
    m().rebuild_fn = reinterpret_cast<void *>(fake_build);
    g_fake.hold = true;
    g_fake.reports = {{"Compiling", 0.25f}};
    start(1);
    for (int i = 0; i < 5000 && strcmp(m().prep_status, "Compiling") != 0; ++i) {
        launcher_model_poll_prepare_disc(&m());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_STREQ(m().prep_status, "Compiling");
    EXPECT_FLOAT_EQ(m().prep_progress[0], 0.25f);
    // Reported from this thread: unknown fraction, empty and null texts.
    prep_progress_cb(&g_prep_job, "", -1.0f);
    prep_progress_cb(&g_prep_job, nullptr, -1.0f);
    prep_progress_cb(nullptr, "ignored", 0.9f);
    launcher_model_poll_prepare_disc(&m());
    EXPECT_STREQ(m().prep_status, "Compiling");
    EXPECT_FLOAT_EQ(m().prep_progress[0], 0.25f);
    EXPECT_TRUE(m().prep_busy);
    g_fake.hold = false;
}

TEST_F(PrepJobTest, ProgressFromManyThreadsWhileTheFramePolls) {
    m().rebuild_fn = reinterpret_cast<void *>(fake_build);
    g_fake.hold = true;
    start(1);
    std::vector<std::thread> reporters;
    for (int t = 0; t < 4; ++t)
        reporters.emplace_back([t] {
            for (int i = 0; i < 500; ++i) prep_progress_cb(&g_prep_job, t % 2 ? "Linking" : nullptr, i / 500.0f);
        });
    for (int i = 0; i < 200; ++i) launcher_model_poll_prepare_disc(&m());
    for (auto &r : reporters) r.join();
    g_fake.hold = false;
    wait_idle();
    EXPECT_STREQ(m().prep_status, "Build complete.");
}

TEST_F(PrepJobTest, ThreadStartFailureEndsTheJobAtOnce) {
    m().prepare_disc_progress_fn = reinterpret_cast<void *>(fake_build);
    copy_str(m().prep_extra[0], 640, "old");
    prep_set_spawn_failure_for_test(true);
    launcher_model_start_prepare_disc(&m(), "/tmp/game.cue");
    EXPECT_FALSE(m().prep_busy);
    EXPECT_STREQ(m().prep_error, "Failed to start prepare thread.");
    EXPECT_STREQ(m().prep_status, "");
    EXPECT_STREQ(m().prep_extra[0], "");
    EXPECT_EQ(g_fake.calls.load(), 0);
}

TEST_F(PrepJobTest, AModelThatDoesNotOwnTheJobChangesNothing) {
    m().rebuild_fn = reinterpret_cast<void *>(fake_build);
    start(1);
    LauncherModel other;
    memset(&other, 0, sizeof other);
    other.prep_busy = true;
    for (int i = 0; i < 3000; ++i) {
        pthread_mutex_lock(&g_prep_lock);
        bool done = g_prep_job.done;
        pthread_mutex_unlock(&g_prep_lock);
        if (done) break;
        launcher_model_poll_prepare_disc(&other);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(other.prep_busy);
    EXPECT_STREQ(other.prep_status, "");
    wait_idle();
    EXPECT_STREQ(m().prep_status, "Build complete.");
}

}  // namespace
