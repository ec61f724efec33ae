// The evidence files: their layout against a hand-written golden file and
// Python's TOML reader, reloading across runs of one build, moving another
// build's entries aside, parking another game's file inside the directory,
// a rename that fails, the bounds of a table, and two runs on one folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <algorithm>
#include <chrono>
#include <vector>

#include "evidence.h"
#include "special_files.h"
#include "temp_dir.h"

#ifndef GOLDEN_DIR
#error GOLDEN_DIR must name the directory of the golden files
#endif

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const fs::path &p, const std::string &text) { std::ofstream(p, std::ios::binary) << text; }

// Replaces the value of the header comment `key` (e.g. "build_id:").
std::string with_header(std::string text, const std::string &key, const std::string &value)
{
    size_t at = text.find("# " + key);
    if (at == std::string::npos) return text;
    size_t end = text.find('\n', at);
    return text.replace(at, end - at, "# " + key + std::string(16 - key.size(), ' ') + value);
}

// The lines that change from write to write are compared elsewhere.
std::string masked(const std::string &text)
{
    std::istringstream in(text);
    std::string out, line;
    while (std::getline(in, line)) {
        bool variable = false;
        for (const char *k : {"# build_id:", "# build_info:", "# sessions:", "# frames:", "# session_frames:",
                              "# first_updated:", "# last_updated:"})
            if (line.rfind(k, 0) == 0) variable = true;
        out += variable ? line.substr(0, line.find(':') + 1) : line;
        out += '\n';
    }
    return out;
}

// Python's tomllib on each file (one interpreter for all: it starts slowly):
// per file "version kind table key a1 a2 ..." or the error, lines joined by '|'.
std::string toml_summary(const std::vector<fs::path> &files)
{
    std::string cmd = std::string(PYTHON3) +
                      " -c \"import sys,tomllib\n"
                      "def s(p):\n"
                      "  try:\n"
                      "    d=tomllib.load(open(p,'rb'))\n"
                      "    t=[k for k in d if isinstance(d[k],dict)][0]\n"
                      "    k=list(d[t])[0]\n"
                      "    return ' '.join([str(d['format_version']),d['evidence_kind'],t,k]+['%06X'%a for a in d[t][k]])\n"
                      "  except Exception as e:\n"
                      "    return repr(e)\n"
                      "print('|'.join(s(p) for p in sys.argv[1:]))\"";
    for (const fs::path &p : files) cmd += " " + p.string();
    return command_output(cmd);
}
std::string toml_summary(const fs::path &p) { return toml_summary(std::vector<fs::path>{p}); }

class EvidenceFiles : public ::testing::Test {
protected:
    void SetUp() override { runtime_evidence_reset(); }
    void TearDown() override { runtime_evidence_reset(); }

    // A run of the store in the directory; returns what it printed.
    std::string start(const char *game = "QZ5", int fresh = 0)
    {
        runtime_evidence_reset();
        testing::internal::CaptureStderr();
        runtime_evidence_configure(dir.path().c_str(), game, "GOLDEN TEST", 0x12345678, fresh);
        runtime_evidence_init();
        return testing::internal::GetCapturedStderr();
    }
    std::string this_build_id()
    {
        start();
        FILE *f = std::fopen((root() / "dispatch_misses.toml").c_str(), "r");
        EvidenceHeader h{};
        if (f) {
            runtime_evidence_parse(f, &h);
            std::fclose(f);
        }
        return h.build_id;
    }
    fs::path root() const { return fs::path(dir.path()); }
    fs::path file(const char *name) const { return root() / name; }

    TempDir dir;
};

// A worker that runs each job on a thread of its own, standing in for the
// engine worker.
struct ThreadWorker {
    std::thread thread;
};
EngineWorker *tw_create() { return reinterpret_cast<EngineWorker *>(new ThreadWorker); }
void tw_join(EngineWorker *w)
{
    auto *t = reinterpret_cast<ThreadWorker *>(w);
    if (t->thread.joinable()) t->thread.join();
}
void tw_submit(EngineWorker *w, void (*job)(void *), void *arg)
{
    tw_join(w);
    reinterpret_cast<ThreadWorker *>(w)->thread = std::thread(job, arg);
}
void tw_destroy(EngineWorker *w)
{
    tw_join(w);
    delete reinterpret_cast<ThreadWorker *>(w);
}
const HostStreamWorkerOps kThreadOps = {tw_create, tw_submit, tw_join, tw_destroy};

// "  0x%06X,\n" for each address of [from, to) in steps of `step`.
std::string every(uint32_t from, uint32_t to, uint32_t step)
{
    std::string text;
    char line[16];
    for (uint32_t a = from; a < to; a += step) {
        snprintf(line, sizeof line, "  0x%06X,\n", (unsigned)a);
        text += line;
    }
    return text;
}

// A table's file as the game writes it, of this build, holding `entries`.
std::string table_file(const std::string &build_id, const std::string &entries, const char *game = "QZ5")
{
    return std::string("# game:           ") + game + " (GOLDEN TEST)\n# build_id:       " + build_id +
           "\nformat_version = 1\n\n[t]\nextra = [\n" + entries + "]\n";
}

// Another run's write of a whole file, as a run writes: under the folder's
// lock, renamed into place.
void other_run_writes(const fs::path &p, const std::string &text)
{
    const int folder = open(p.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    spit(p.string() + ".other", text);
    fs::rename(p.string() + ".other", p);
    close(folder);
}

TEST_F(EvidenceFiles, EmptyFilesAreValidToml)
{
    start();
    EXPECT_EQ(toml_summary({file("dispatch_misses.toml"), file("floor_coverage.toml"),
                            file("interior_label_misses.toml"), file("floor_unsafe.toml")}),
              "1 dispatch_miss functions extra|1 tier3_floor functions extra|"
              "1 interior_label_miss interior_labels addresses|1 floor_unsafe floor_unsafe addresses");
}

// The build and the earlier sessions' entries are notes for developers: only
// with the developer notes on; the sessions are counted either way.
TEST_F(EvidenceFiles, TheBuildAndSessionLinesNeedTheDeveloperNotes)
{
    const std::string golden = slurp(fs::path(GOLDEN_DIR) / "dispatch_misses.toml");
    const std::string id = this_build_id();
    for (int notes : {0, 1}) {
        spit(file("dispatch_misses.toml"), with_header(golden, "build_id:", id));
        g_machine_dev_notes = notes;
        const std::string said = start();
        g_machine_dev_notes = 0;
        EXPECT_EQ(said.find("[evidence] build exe=") != std::string::npos, notes == 1) << said;
        const bool entries = said.find("[evidence] dispatch_misses.toml: 3 entries from 3 earlier session(s)") !=
                             std::string::npos;
        EXPECT_EQ(entries, notes == 1) << said;
        EXPECT_EQ(runtime_evidence_sessions(kEvidenceDispatchMiss), 4u) << notes;
    }
}

TEST_F(EvidenceFiles, GoldenFileReloadsAndIsWrittenBackInTheSameLayout)
{
    const std::string golden = slurp(fs::path(GOLDEN_DIR) / "dispatch_misses.toml");
    const std::string id = this_build_id();
    ASSERT_EQ(id.rfind("exe=", 0), 0u) << id;
    spit(file("dispatch_misses.toml"), with_header(golden, "build_id:", id));

    g_machine_dev_notes = 1;
    std::string said = start();
    g_machine_dev_notes = 0;
    EXPECT_NE(said.find("[evidence] dispatch_misses.toml: 3 entries from 3 earlier session(s) of this build"),
              std::string::npos)
        << said;
    EXPECT_EQ(runtime_evidence_sessions(kEvidenceDispatchMiss), 4u);
    EXPECT_TRUE(runtime_evidence_contains(kEvidenceDispatchMiss, 0x0A0B0C));
    EXPECT_STREQ(runtime_evidence_note(kEvidenceDispatchMiss, 0x001200), "session 1 frame 5 sp_ret $000210");
    EXPECT_EQ(runtime_evidence_note(kEvidenceDispatchMiss, 0x00F000), nullptr);

    // Written back at start: the golden layout, the counts carried on.
    const std::string again = slurp(file("dispatch_misses.toml"));
    EXPECT_EQ(masked(again), masked(golden));
    EXPECT_NE(again.find("# sessions:       4\n"), std::string::npos);
    EXPECT_NE(again.find("# frames:         1234\n"), std::string::npos);
    EXPECT_NE(again.find("# first_updated:  2026-12-01T08:00:00Z\n"), std::string::npos);

    // A new entry whose note holds the file's own punctuation stays readable.
    EXPECT_TRUE(runtime_evidence_add(kEvidenceDispatchMiss, 0x00ABCD, 9, "a#b,c[d]e"));
    runtime_evidence_flush();
    const std::string after = slurp(file("dispatch_misses.toml"));
    EXPECT_NE(after.find("  0x00ABCD, # session 4 frame 9 a b c d e\n"), std::string::npos) << after;
    EXPECT_EQ(toml_summary({fs::path(GOLDEN_DIR) / "dispatch_misses.toml", file("dispatch_misses.toml")}),
              "1 dispatch_miss functions extra 001200 0A0B0C 00F000|"
              "1 dispatch_miss functions extra 001200 0A0B0C 00F000 00ABCD");
}

TEST_F(EvidenceFiles, EntriesSurviveTheNextRunOfTheSameBuild)
{
    start();
    runtime_evidence_add(kEvidenceInteriorLabel, 0x004321, 3, "");
    floor_record_coverage(0x002000, 0x002000);
    floor_record_coverage(0x002010, 0x002000);
    runtime_evidence_flush();
    start();
    EXPECT_EQ(runtime_evidence_sessions(kEvidenceInteriorLabel), 2u);
    EXPECT_STREQ(runtime_evidence_note(kEvidenceInteriorLabel, 0x004321), "session 1 frame 3");
    EXPECT_STREQ(runtime_evidence_note(kEvidenceFloorCoverage, 0x002010), "floor_entry $002000");
    EXPECT_EQ(toml_summary(file("floor_coverage.toml")), "1 tier3_floor functions extra 002000 002010");
}

TEST_F(EvidenceFiles, AnotherBuildsEntriesMoveToPrev)
{
    const std::string golden = slurp(fs::path(GOLDEN_DIR) / "dispatch_misses.toml");
    spit(file("dispatch_misses.toml"), golden);  // build exe=0000abcd rom=12345678
    std::string said = start();
    EXPECT_NE(said.find("[evidence] dispatch_misses.toml: written by a different build (exe=0000abcd rom=12345678); "
                        "moved 3 entries to dispatch_misses.prev.toml"),
              std::string::npos)
        << said;
    EXPECT_EQ(slurp(file("dispatch_misses.prev.toml")), golden);
    EXPECT_EQ(runtime_evidence_count(kEvidenceDispatchMiss), 0);
    EXPECT_EQ(runtime_evidence_sessions(kEvidenceDispatchMiss), 1u);
    EXPECT_EQ(toml_summary(file("dispatch_misses.toml")), "1 dispatch_miss functions extra");

    // Fresh evidence moves this build's own entries aside too.
    runtime_evidence_add(kEvidenceDispatchMiss, 0x000500, 1, "");
    runtime_evidence_flush();
    // The host's request (its option or switch); the store reads no switch.
    setenv("GENESIS_EVIDENCE_FRESH", "1", 1);
    said = start();
    unsetenv("GENESIS_EVIDENCE_FRESH");
    EXPECT_EQ(said.find("fresh evidence requested"), std::string::npos) << said;
    said = start("QZ5", 1);
    EXPECT_NE(said.find("fresh evidence requested"), std::string::npos) << said;
    EXPECT_EQ(toml_summary(file("dispatch_misses.prev.toml")), "1 dispatch_miss functions extra 000500");
}

TEST_F(EvidenceFiles, AnotherGamesFileIsParkedInsideTheDirectoryAndComesBack)
{
    const std::string golden = slurp(fs::path(GOLDEN_DIR) / "dispatch_misses.toml");
    fs::create_directories(root() / "sub");
    const fs::path sub = root() / "sub";
    struct Case {
        const char *game;   // as the file names it
        const char *parked; // the file it becomes
    } cases[] = {
        {"../../OTHER", "dispatch_misses.OTHER.toml"},
        {"/tmp/x", "dispatch_misses.tmpx.toml"},
        {"../..", "dispatch_misses.game.toml"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.game);
        fs::remove_all(sub);
        fs::create_directories(sub);
        const std::string text = with_header(golden, "game:", std::string(c.game) + " (X)");
        spit(sub / "dispatch_misses.toml", text);
        runtime_evidence_reset();
        testing::internal::CaptureStderr();
        runtime_evidence_configure(sub.c_str(), "QZ5", "T", 1, 0);
        runtime_evidence_init();
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(fs::exists(sub / c.parked)) << said;
        EXPECT_EQ(slurp(sub / c.parked), text);
        EXPECT_EQ(runtime_evidence_count(kEvidenceDispatchMiss), 0);
        // Nothing outside the directory: only the four files and the parked one.
        int files = 0;
        for (const auto &e : fs::recursive_directory_iterator(root())) files += e.is_regular_file();
        EXPECT_EQ(files, 5);
    }
    // The parked file of this game comes back on its next run.
    fs::remove_all(sub);
    fs::create_directories(sub);
    spit(sub / "dispatch_misses.QZ5.toml", golden);
    runtime_evidence_reset();
    testing::internal::CaptureStderr();
    runtime_evidence_configure(sub.c_str(), "QZ5", "T", 1, 0);
    runtime_evidence_init();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(sub / "dispatch_misses.QZ5.toml"));
    EXPECT_TRUE(fs::exists(sub / "dispatch_misses.prev.toml")) << "another build's: moved aside after its return";
}

// A file already where another build's entries or another game's file go
// keeps its entries under the next free number; a third run adds another.
TEST_F(EvidenceFiles, AnEarlierMovedFileKeepsItsEntries)
{
    const std::string golden = slurp(fs::path(GOLDEN_DIR) / "dispatch_misses.toml");
    struct Case {
        const char *target;  // where the old file goes
        const char *spare1, *spare2;
        std::string first, second, third;  // the files met by three runs
    } cases[] = {
        {"dispatch_misses.prev.toml", "dispatch_misses.prev.1.toml", "dispatch_misses.prev.2.toml", golden,
         with_header(golden, "build_id:", "exe=0000beef rom=12345678"),
         with_header(golden, "build_id:", "exe=0000f00d rom=12345678")},
        {"dispatch_misses.OTHER.toml", "dispatch_misses.OTHER.1.toml", "dispatch_misses.OTHER.2.toml",
         with_header(golden, "game:", "OTHER (X)"), with_header(golden, "game:", "OTHER (Y)"),
         with_header(golden, "game:", "OTHER (Z)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        fs::remove_all(root());
        fs::create_directories(root());
        for (const std::string *text : {&c.first, &c.second, &c.third}) {
            spit(file("dispatch_misses.toml"), *text);
            start();
            runtime_evidence_flush();
        }
        EXPECT_EQ(slurp(file(c.target)), c.third);
        EXPECT_EQ(slurp(file(c.spare1)), c.first);
        EXPECT_EQ(slurp(file(c.spare2)), c.second);
        EXPECT_EQ(runtime_evidence_count(kEvidenceDispatchMiss), 0);
    }
}

TEST_F(EvidenceFiles, AFailedRenameKeepsTheOldFileAndTheEntriesInMemory)
{
    const std::string golden = slurp(fs::path(GOLDEN_DIR) / "dispatch_misses.toml");
    struct Case {
        const char *blocker;  // a non-empty directory where the rename must go
        std::string text;     // the old file
        const char *action;
    } cases[] = {
        {"dispatch_misses.prev.toml", golden, "move its entries to"},
        {"dispatch_misses.OTHER.toml", with_header(golden, "game:", "OTHER (X)"), "park it as"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.blocker);
        fs::remove_all(root());
        fs::create_directories(root() / c.blocker);
        spit(root() / c.blocker / "keep", "x");
        spit(file("dispatch_misses.toml"), c.text);
        std::string said = start();
        EXPECT_NE(said.find(std::string("[evidence] dispatch_misses.toml: cannot ") + c.action), std::string::npos)
            << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;  // that line alone
        EXPECT_TRUE(runtime_evidence_held(kEvidenceDispatchMiss));
        EXPECT_TRUE(runtime_evidence_add(kEvidenceDispatchMiss, 0x000777, 1, ""));
        EXPECT_TRUE(runtime_evidence_contains(kEvidenceDispatchMiss, 0x000777));
        runtime_evidence_sync(kEvidenceDispatchMiss);
        testing::internal::CaptureStderr();
        runtime_evidence_flush();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(slurp(file("dispatch_misses.toml")), c.text) << "the old file stays as it is";
        EXPECT_TRUE(fs::exists(file("floor_coverage.toml"))) << "the other tables are written";
    }
}

// The folder gone at the end of a run (as a full disk fails each write): the
// final write's failure is said once, promising no retry, and the flush says
// it failed; the process's exit neither tries nor says it again.
TEST_F(EvidenceFiles, AFinalWriteThatFailsIsSaidOnceWithoutARetry)
{
    start();
    ASSERT_TRUE(runtime_evidence_add(kEvidenceDispatchMiss, 0x000777, 1, ""));
    fs::remove_all(root());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(runtime_evidence_flush());
    evidence_atexit();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[evidence] final write failed; the earlier files stay whole, this run's new entries are lost\n");
    fs::create_directories(root());
    EXPECT_TRUE(runtime_evidence_flush()) << "written once there is a place for it";
    EXPECT_TRUE(fs::exists(file("dispatch_misses.toml")));
}

// A received folder may hold links and special files under the tables'
// names: nothing is written through a link and nothing waits or spins.
TEST_F(EvidenceFiles, PlantedLinksAndSpecialFilesAreNeitherFollowedNorWaitedOn)
{
    const char *kNames[] = {"dispatch_misses", "floor_coverage", "interior_label_misses", "floor_unsafe"};
    for (const char *name : kNames) {
        SCOPED_TRACE(name);
        fs::remove_all(root());
        fs::create_directories(root());
        const fs::path victim = root() / "victim.txt";
        spit(victim, "precious");
        fs::create_symlink(victim, root() / (std::string(name) + ".toml.tmp"));
        start();
        runtime_evidence_flush();
        EXPECT_EQ(slurp(victim), "precious");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file((std::string(name) + ".toml").c_str()))));
    }
    // The table itself a link: the link is replaced, its target untouched.
    fs::remove_all(root());
    fs::create_directories(root());
    spit(root() / "victim.txt", "precious");
    fs::create_symlink(root() / "victim.txt", file("floor_unsafe.toml"));
    start();
    runtime_evidence_flush();
    EXPECT_EQ(slurp(root() / "victim.txt"), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file("floor_unsafe.toml"))));
    // A FIFO and a link to an endless device are refused at once and left as
    // they are; that table is kept in memory only.
    fs::remove_all(root());
    fs::create_directories(root());
    ASSERT_EQ(mkfifo(file("dispatch_misses.toml").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", file("floor_coverage.toml"));
    const std::string said = start();
    runtime_evidence_flush();
    EXPECT_NE(said.find("cannot read " + file("dispatch_misses.toml").string() + ": not a regular file"),
              std::string::npos)
        << said;
    EXPECT_TRUE(runtime_evidence_held(kEvidenceDispatchMiss));
    EXPECT_TRUE(runtime_evidence_held(kEvidenceFloorCoverage));
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file("dispatch_misses.toml"))));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file("floor_coverage.toml"))));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file("floor_unsafe.toml"))));
}

// A table holds at most 16,384 addresses, each of the kind the machine
// notes there; a file beyond that is read in part, one line says what was
// dropped, and the file is written back without it.
TEST_F(EvidenceFiles, AFileBeyondTheBoundsIsReadInPartWithOneLine)
{
    const std::string id = this_build_id();
    struct Case {
        const char *name;
        int row;
        std::string entries;
        int kept;
        uint32_t first, last;  // kept, in the file's order
        const char *dropped;
    } cases[] = {
        // Every even address of the ROM area: 524,288, of which the first
        // 16,384 ($000000-$007FFE) are kept.
        {"dispatch_misses", kEvidenceDispatchMiss, every(0, 0x100000, 2), 16384, 0x000000, 0x007FFE,
         "kept 16384 of its addresses; dropped 507904 beyond the 16384 a table holds"},
        {"interior_label_misses", kEvidenceInteriorLabel, "  0x000301,\n  0x100000,\n  0xFF0000,\n  0x0FFFFE,\n", 2,
         0x000301, 0x0FFFFE, "kept 2 of its addresses; dropped 2 outside the ROM area"},
        {"floor_unsafe", kEvidenceFloorUnsafe, "  0xFF0010,\n  0x100000,\n  0xFEFFFE,\n  0x000300,\n", 2, 0xFF0010,
         0x000300, "kept 2 of its addresses; dropped 2 outside the ROM area and work RAM"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = file((std::string(c.name) + ".toml").c_str());
        spit(path, table_file(id, c.entries));
        const std::string said = start();
        EXPECT_NE(said.find("[evidence] " + path.string() + ": " + c.dropped + "; the game goes on with those kept\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(runtime_evidence_count(c.row), c.kept);
        EXPECT_TRUE(runtime_evidence_contains(c.row, c.first));
        EXPECT_TRUE(runtime_evidence_contains(c.row, c.last));
        runtime_evidence_flush();
        FILE *f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(runtime_evidence_parse(f, nullptr), c.kept);
        std::fclose(f);
    }
    // The full table takes no more, and says so once.
    start();
    ASSERT_EQ(runtime_evidence_count(kEvidenceDispatchMiss), 16384);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(runtime_evidence_add(kEvidenceDispatchMiss, 0x00A000, 1, ""));
    EXPECT_FALSE(runtime_evidence_add(kEvidenceDispatchMiss, 0x00A002, 1, ""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[evidence] dispatch_misses.toml holds the 16384 addresses a table may; later ones are not noted\n");
    EXPECT_FALSE(runtime_evidence_contains(kEvidenceDispatchMiss, 0x00A000));
}

// A file that grows while it is read (here a stream that never ends, of
// addresses outside the ROM area, which the table drops) is read up to the
// 33,554,432 bytes an evidence file may hold, not for as long as it grows.
TEST(EvidenceRead, AFileGrowingWhileReadIsReadUpToTheCap)
{
    const BoundedRun run = run_bounded(
        [] {
            struct Endless {
                uint64_t served = 0;
            } endless;
            cookie_io_functions_t io{};
            io.read = [](void *cookie, char *buf, size_t size) -> ssize_t {
                auto *e = static_cast<Endless *>(cookie);
                static const char kHead[] = "extra = [\n  0x000400,\n";
                for (size_t i = 0; i < size; ++i, ++e->served)
                    buf[i] = e->served < sizeof kHead - 1 ? kHead[e->served]
                                                          : "  0x100001,\n"[(e->served - (sizeof kHead - 1)) % 12];
                return (ssize_t)size;
            };
            FILE *f = fopencookie(&endless, "r", io);
            if (!f) return 3;
            const int kept = runtime_evidence_parse(f, nullptr);
            fclose(f);
            fprintf(stderr, "%d %d", kept, endless.served <= 33554432u + BUFSIZ);
            return 0;
        },
        20);
    EXPECT_EQ(run.code, 0) << "still reading after 20 s";
    EXPECT_EQ(run.err, "1 1");
}

// Two runs of the game on one data folder: each write takes in what the
// other wrote meanwhile, so neither drops the other's entries; another
// game's file is not taken in, and the table's bound holds.
TEST_F(EvidenceFiles, AWriteKeepsWhatAnotherRunOnTheFolderNoted)
{
    const std::string theirs = "  0x000304, # session 1 frame 9 sp_ret $000212\n";
    struct Case {
        const char *what;
        const HostStreamWorkerOps *ops;
        const char *game;       // of the other run's file
        std::string entries;    // the other run's
        const char *summary;    // of the file afterwards ("" to check the count)
    } cases[] = {
        {"written on the main thread", nullptr, "QZ5", theirs, "1 dispatch_miss functions extra 000300 000304"},
        {"written in the background", &kThreadOps, "QZ5", theirs, "1 dispatch_miss functions extra 000300 000304"},
        {"another game's file", nullptr, "OTHER", theirs, "1 dispatch_miss functions extra 000300"},
        {"a full table of theirs", nullptr, "QZ5", every(0x10000, 0x10000 + 2 * 16384, 2), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root());
        fs::create_directories(root());
        const std::string id = this_build_id();
        runtime_evidence_set_worker_ops(c.ops);
        start();
        // The other run, started at the same time, writes its entries.
        other_run_writes(file("dispatch_misses.toml"), table_file(id, c.entries, c.game));
        testing::internal::CaptureStderr();
        ASSERT_TRUE(runtime_evidence_add(kEvidenceDispatchMiss, 0x000300, 7, "sp_ret $000210"));
        runtime_evidence_sync(kEvidenceDispatchMiss);
        for (int i = 0; i < 2000 && runtime_evidence_dirty(kEvidenceDispatchMiss); ++i) {
            runtime_evidence_frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(runtime_evidence_dirty(kEvidenceDispatchMiss));
        runtime_evidence_flush();
        const std::string said = testing::internal::GetCapturedStderr();
        runtime_evidence_set_worker_ops(nullptr);
        const std::string after = slurp(file("dispatch_misses.toml"));
        if (*c.summary) {
            EXPECT_EQ(toml_summary(file("dispatch_misses.toml")), c.summary);
            if (c.game == std::string("QZ5")) { EXPECT_NE(after.find(theirs), std::string::npos) << "with its note"; }
            continue;
        }
        FILE *f = std::fopen(file("dispatch_misses.toml").c_str(), "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(runtime_evidence_parse(f, nullptr), 16384);
        std::fclose(f);
        EXPECT_NE(after.find("  0x000300, # session 2 frame 7 sp_ret $000210\n"), std::string::npos)
            << "this run's first";
        EXPECT_EQ(after.find("  0x018000,"), std::string::npos) << "the last of theirs makes room for this run's";
        EXPECT_NE(said.find(": dropped 1 addresses another run noted: the table holds 16384\n"), std::string::npos)
            << said;
    }
}

// The other run's write under way when this one writes: this one waits for
// it (the folder's lock) and takes in what it wrote.
TEST_F(EvidenceFiles, AWriteWaitsForAnotherRunsWriteToEnd)
{
    start();
    ASSERT_TRUE(runtime_evidence_add(kEvidenceDispatchMiss, 0x000300, 7, ""));
    const int folder = open(root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    // What the other run read at its start, and one entry of its own.
    std::string theirs = slurp(file("dispatch_misses.toml"));
    theirs.insert(theirs.rfind("]\n"), "  0x000304,\n");
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        spit(file("dispatch_misses.toml"), theirs);
        close(folder);
    });
    runtime_evidence_flush();
    other.join();
    EXPECT_EQ(toml_summary(file("dispatch_misses.toml")), "1 dispatch_miss functions extra 000300 000304");
}

TEST_F(EvidenceFiles, NewEntriesAreWrittenInTheBackground)
{
    start();
    runtime_evidence_set_worker_ops(&kThreadOps);
    ASSERT_TRUE(runtime_evidence_add(kEvidenceFloorUnsafe, 0x003000, 2, "run_at $003000"));
    runtime_evidence_sync(kEvidenceFloorUnsafe);
    EXPECT_EQ(runtime_evidence_requested_mask(), 0u) << "handed to the worker";
    for (int i = 0; i < 2000 && runtime_evidence_dirty(kEvidenceFloorUnsafe); ++i) {
        runtime_evidence_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(runtime_evidence_dirty(kEvidenceFloorUnsafe));
    EXPECT_EQ(toml_summary(file("floor_unsafe.toml")), "1 floor_unsafe floor_unsafe addresses 003000");
    runtime_evidence_flush();
    runtime_evidence_set_worker_ops(nullptr);
}

TEST_F(EvidenceFiles, StartOfASessionIsWrittenByTheWorker)
{
    runtime_evidence_set_worker_ops(&kThreadOps);
    start();
    runtime_evidence_flush();
    start();
    EXPECT_EQ(runtime_evidence_requested_mask(), 0u) << "handed to the worker";
    EXPECT_TRUE(runtime_evidence_dirty(kEvidenceFloorUnsafe)) << "not written before the first frame";
    for (int i = 0; i < 2000 && runtime_evidence_dirty(kEvidenceFloorUnsafe); ++i) {
        runtime_evidence_frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(runtime_evidence_dirty(kEvidenceFloorUnsafe));
    for (const char *name : {"dispatch_misses.toml", "floor_coverage.toml", "interior_label_misses.toml",
                             "floor_unsafe.toml"}) {
        FILE *f = std::fopen(file(name).c_str(), "r");
        ASSERT_NE(f, nullptr) << name;
        EvidenceHeader h{};
        runtime_evidence_parse(f, &h);
        std::fclose(f);
        EXPECT_EQ(h.sessions, 2u) << name;
    }
    runtime_evidence_flush();
    runtime_evidence_set_worker_ops(nullptr);
}

TEST(EvidenceGameId, KeepsTheFileNameCharactersOnly)
{
    char out[64];
    evidence_game_id("../a/b-c_D.9", out);
    EXPECT_STREQ(out, "ab-c_D9");
    evidence_game_id("..//", out);
    EXPECT_STREQ(out, "game");
    evidence_game_id(std::string(100, 'x').c_str(), out);
    EXPECT_EQ(std::strlen(out), 63u);
}

// The fingerprint hashed on its own thread is the published FNV-1a 32 of
// the running executable's bytes.
TEST(EvidenceBuild, PrefetchedFingerprintIsTheExecutablesFnv1a) {
    genesis_build_exe_fingerprint_prefetch();
    std::ifstream exe("/proc/self/exe", std::ios::binary);
    ASSERT_TRUE(exe.good());
    uint32_t h = 0x811C9DC5u;
    for (char ch; exe.get(ch);) h = (h ^ static_cast<uint8_t>(ch)) * 16777619u;
    EXPECT_EQ(genesis_build_exe_fingerprint(), h ? h : 1u);
    EXPECT_EQ(genesis_build_exe_fingerprint(), h ? h : 1u);
}

}  // namespace
