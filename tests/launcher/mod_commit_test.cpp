// The mod commit job on real threads with a scripted provider: progress
// reports, error texts, the background check and its memory, Play's mod step,
// cancel and the destructor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "fake_mod_provider.h"
#include "mods_setup.h"

namespace {

// Waits for the worker as the frame loop does, then joins it.
void finish(LauncherModCommitJob &job) {
    while (!job.done.load(std::memory_order_acquire)) std::this_thread::yield();
    // The acquire load makes the worker's results visible here. The join is still needed:
    // destroying or assigning over a joinable std::thread ends the program. Clearing running lets
    // the job be armed again.
    job.thread.join();
    job.running = false;
}

// A zeroed model with a game file and the fake's table. It keeps a pointer to that table, so the
// fake has to outlive it.
std::unique_ptr<LauncherModel> model_with(FakeModProvider &fake) {
    auto m = std::make_unique<LauncherModel>();
    memset(m.get(), 0, sizeof *m);
    m->mod_provider = &fake.table;
    m->has_rom = true;
    snprintf(m->rom_path, sizeof m->rom_path, "%s", "/games/game.bin");
    return m;
}

// Fractions outside 0 to 1, and NaN, are stored as -1, while the text is still taken. The answer 1
// tells the provider to go on.
TEST(ModCommit, ReportStoresOnlyFractionsWithinRange) {
    const struct {
        float in, stored;
    } cases[] = {{1.5f, -1.0f}, {-0.1f, -1.0f}, {NAN, -1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {0.25f, 0.25f}};
    for (const auto &c : cases) {
        LauncherModCommitJob job;
        EXPECT_EQ(LauncherModCommitJob::report(&job, c.in, "step"), 1) << c.in;
        EXPECT_EQ(job.fraction, c.stored) << c.in;
        EXPECT_STREQ(job.progress_text, "step");
    }
    LauncherModCommitJob job;
    EXPECT_EQ(LauncherModCommitJob::report(&job, 0.5f, nullptr), 1);
    EXPECT_STREQ(job.progress_text, "");
    // After a cancel the report answers 0 and leaves the last fraction and text as they were.
    job.cancel = true;
    EXPECT_EQ(LauncherModCommitJob::report(&job, 0.9f, "later"), 0);
    EXPECT_EQ(job.fraction, 0.5f);
    EXPECT_STREQ(job.progress_text, "");
}

// The texts are cut to 1023 bytes, which leaves room for the terminator in a 1024-byte buffer.
TEST(ModCommit, LongTextsKeepTheirFirst1023Bytes) {
    const std::string long_text(2000, 'x');
    LauncherModPreparation job;
    LauncherModCommitJob::report(&job, 0.0f, long_text.c_str());
    // The qualified call runs the base version, which fills error; the plain call below runs the
    // derived one, which fills prep_error.
    job.LauncherModCommitJob::copy_error(long_text.c_str());
    job.copy_error(long_text.c_str());
    for (const char *text : {job.progress_text, job.error, job.prep_error})
        EXPECT_EQ(std::string(text), long_text.substr(0, 1023));
    job.copy_error("");
    EXPECT_STREQ(job.prep_error, "The mod operation failed.");
    job.copy_error("100%s of %n files");  // provider texts are data
    EXPECT_STREQ(job.prep_error, "100%s of %n files");
}

// The check answers 0 for nothing to do, 1 for ready, 2 when a commit job was armed and 3 for a
// failure. The prepares counter shows whether the provider was really asked.
TEST(ModCommit, BackgroundCheckRemembersWhatItChecked) {
    FakeModProvider fake;
    fake.offer_preparation();
    LauncherModPreparation job;
    const TarvexLauncherCModProvider *p = &fake.table;
    fake.prepare_result = 1;
    EXPECT_EQ(job.prepare_if_changed(p, false, "/g.bin"), 1);
    EXPECT_EQ(job.prepare_if_changed(p, false, "/g.bin"), 0);
    EXPECT_EQ(fake.prepares, 1) << "same path and revision: not asked again";

    // A result other than 0 or 1, such as this 7, is a failure, with the provider's own text.
    fake.prepare_result = 7;
    fake.revision = 2;
    EXPECT_EQ(job.prepare_if_changed(p, false, "/g.bin"), 3);
    EXPECT_STREQ(job.prep_error, "provider says no");
    EXPECT_EQ(job.prepare_if_changed(p, false, "/g.bin"), 0) << "a plain failure is remembered";
    fake.revision = 3;
    EXPECT_EQ(job.prepare_if_changed(p, false, "/g.bin"), 3) << "a new selection is checked again";
    EXPECT_EQ(fake.prepares, 3);

    // A throw is remembered more strictly than a plain failure: revision 5 alone does not bring
    // another try.
    fake.prepare_throws = true;
    fake.revision = 4;
    EXPECT_EQ(job.prepare_if_changed(p, false, "/g.bin"), 3);
    EXPECT_STREQ(job.prep_error, "bad manifest");
    EXPECT_TRUE(job.failed);
    fake.revision = 5;
    EXPECT_EQ(job.prepare_if_changed(p, false, "/g.bin"), 0) << "after a throw, not until the path changes";
    fake.prepare_throws = false;
    // The new path lifts the block, but the revision is read first and throws, so prepare is not
    // reached and the count stays at 4.
    fake.revision_throws = true;
    EXPECT_EQ(job.prepare_if_changed(p, false, "/other.bin"), 3);
    EXPECT_STREQ(job.prep_error, "The mod preparation callback raised an exception.");
    EXPECT_EQ(job.revision, 0u);
    fake.revision_throws = false;
    EXPECT_EQ(fake.prepares, 4);

    // 0 means the mods have to be committed. The job is armed but no thread runs yet, and
    // launch_after_commit stays false so that a background check does not start the game.
    fake.prepare_result = 0;
    EXPECT_EQ(job.prepare_if_changed(p, false, "/third.bin"), 2);
    EXPECT_TRUE(job.running);
    EXPECT_TRUE(job.start_pending);
    EXPECT_FALSE(job.launch_after_commit);
    EXPECT_EQ(job.image_path, "/third.bin");
    EXPECT_EQ(job.prepare_if_changed(p, false, "/fourth.bin"), 0) << "one job at a time";
    // No thread was started, so clearing the flags is enough; there is nothing to join.
    job.running = job.start_pending = false;

    EXPECT_EQ(job.prepare_if_changed(p, true, "/fifth.bin"), 0) << "resume mode";
    EXPECT_EQ(job.prepare_if_changed(p, false, ""), 0);
    fake.table.selection_revision = nullptr;
    EXPECT_EQ(job.prepare_if_changed(p, false, "/fifth.bin"), 0);
    // The three calls above left early, so the fifth prepare is still the one for /third.bin.
    EXPECT_EQ(fake.prepares, 5);
}

TEST(ModCommit, PlayStepPaths) {
    {
        // With no provider there is nothing to commit: Play launches at once and clears the old
        // note.
        auto m = std::make_unique<LauncherModel>();
        memset(m.get(), 0, sizeof *m);
        snprintf(m->mod_note, sizeof m->mod_note, "%s", "old");
        LauncherModPreparation job;
        EXPECT_TRUE(job.begin_launch(m.get())) << "no provider";
        EXPECT_EQ(m->result_action, 1);
        EXPECT_STREQ(m->mod_note, "");
    }
    FakeModProvider fake;
    fake.table.prepare_count = 1;  // preparation asked for, but no prepare slot: the job commits
    auto m = model_with(fake);
    LauncherModPreparation job;
    // True means Play was accepted, not that the game starts now: result_action stays 0 while the
    // job is armed.
    EXPECT_TRUE(job.begin_launch(m.get()));
    EXPECT_TRUE(job.running && job.start_pending && job.launch_after_commit);
    EXPECT_EQ(m->result_action, 0);
    EXPECT_TRUE(job.begin_launch(m.get())) << "the launch waits for the running job";
    // The caller clears the pending flag and then starts the thread; arming does neither.
    job.start_pending = false;
    job.start();
    finish(job);
    EXPECT_TRUE(job.succeeded);
    EXPECT_EQ(fake.commits, 1);

    // The failure has to come back from the call itself, so it leads to false, a note and page 4
    // without a worker to wait for.
    m->game_running = true;  // resume: synchronous commit, failing
    fake.commit_result = 0;
    EXPECT_FALSE(job.begin_launch(m.get()));
    EXPECT_STREQ(m->mod_note, "provider says no");
    EXPECT_EQ(m->page, 4);
    EXPECT_FALSE(mod_commit_launch(m.get()));
    // A null model has no mods to commit, so the step lets the launch go on.
    EXPECT_TRUE(mod_commit_launch(nullptr));
}

// A provider that reports progress until it is told to stop.
int endless(void *, const char *path, int (*report)(void *, float, const char *), void *context) {
    // Accepts just the path the tests arm, so progress also shows that the worker was given the
    // right path.
    if (strcmp(path, "/games/game.bin") != 0) return 0;
    // The fraction cycles from 0 to 0.99 and stays in range; i = 250 gives 0.5. The loop ends when
    // report answers 0.
    for (int i = 0;; ++i)
        if (!report(context, (float)(i % 100) / 100.0f, "working")) return 0;
}

TEST(ModCommit, CancelStopsAReportingCommit) {
    FakeModProvider fake;
    // This slot is used in place of the plain commit, hence the 0 commits at the end.
    fake.table.commit_with_progress = endless;
    fake.error = "stopped";
    LauncherModPreparation job;
    ASSERT_TRUE(job.arm(&fake.table, "/games/game.bin"));
    job.start_pending = false;
    job.start();
    // Waits until progress was seen three times, so the cancel hits a commit that is under way.
    // The lock is released on each pass to let the worker report.
    for (int seen = 0; seen < 3;) {  // the UI thread reads snapshots meanwhile
        std::lock_guard<std::mutex> lock(job.mutex);
        if (job.progress_text[0]) ++seen;
    }
    job.cancel = true;
    finish(job);
    EXPECT_FALSE(job.succeeded);
    EXPECT_STREQ(job.error, "stopped");
    EXPECT_EQ(fake.commits, 0);
}

// An exception leaving a thread function would end the program, so the worker has to catch it. A
// standard exception gives its own text, and a thrown int, which has none, the general one.
TEST(ModCommit, ExceptionsBecomeErrorTexts) {
    FakeModProvider fake;
    fake.commit_throws = true;
    LauncherModPreparation job;
    ASSERT_TRUE(job.arm(&fake.table, "/games/game.bin"));
    job.start();
    finish(job);
    EXPECT_FALSE(job.succeeded);
    EXPECT_STREQ(job.error, "commit blew up");
    fake.table.commit_with_progress = [](void *, const char *, int (*)(void *, float, const char *), void *) -> int {
        throw 42;
    };
    // The same job is used again, which works because finish joined the first thread and cleared
    // running.
    ASSERT_TRUE(job.arm(&fake.table, "/games/game.bin"));
    job.start();
    finish(job);
    EXPECT_STREQ(job.error, "The mod operation raised an exception.");
}

TEST(ModCommit, DestroyingAJobCancelsAndJoinsIt) {
    FakeModProvider fake;
    fake.table.commit_with_progress = endless;
    // Declared after the fake, so the job and its worker are gone before the table they use.
    auto job = std::make_unique<LauncherModPreparation>();
    ASSERT_TRUE(job->arm(&fake.table, "/games/game.bin"));
    // This commit never ends by itself: a destructor that joined without cancelling first would
    // hang the test.
    job->start();
    job.reset();  // returns only once the worker has stopped
    SUCCEED();
}

}  // namespace
