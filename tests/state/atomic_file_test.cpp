/*
 * Checks the atomic file writer on real files in temporary folders. Most tests begin a write,
 * break it off or finish it, and then compare the target's content and the folder's listing, so
 * that a left-over temporary shows as an extra entry. Writes are made to fail through the byte
 * budget, refused arguments, a target that cannot be replaced, a file size limit and a child
 * process that exits before its commit. Several tests build temporary names themselves and so
 * depend on the exact form the writer gives them.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "atomic_file.h"
#include "temp_dir.h"

namespace {

// Has to follow the writer's own pattern: target, process id, address of the record and attempt
// number. It holds for short targets only, as a long one leaves no room for the suffix within the
// name limit.
std::string temp_name(const std::string &final_path, const void *record, unsigned attempt) {
    char buf[1024];
    snprintf(buf, sizeof buf, "%s.tmp-%lu-%p-%u", final_path.c_str(), static_cast<unsigned long>(getpid()), record,
             attempt);
    return buf;
}

bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

// A process that begins a write of `target` and ends before its commit, as a
// kill would; its temporary stays.
void begin_and_end(const std::string &target, pid_t *ended) {
    const pid_t child = fork();
    // A fatal assertion in a helper returns from the helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_GE(child, 0);
    // _exit skips the destructors and exit handlers that the child has copied from the test
    // program. The exit status tells the parent whether the write could begin.
    if (child == 0) _exit(tarvex_atomic_file_begin(target.c_str(), 3) ? 0 : 1);
    int status = 0;
    // The wait also reaps the child, so its id no longer names a process when the sweep looks for
    // the writer.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (ended) *ended = child;
}

// Changes the working directory for one scope. The directory belongs to the whole process, so the
// destructor puts it back even when an assertion leaves the test early.
class CwdGuard {
public:
    explicit CwdGuard(const std::string &dir) {
        char buf[4096];
        old_ = getcwd(buf, sizeof buf) ? buf : "/";
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~CwdGuard() { EXPECT_EQ(chdir(old_.c_str()), 0); }

private:
    std::string old_;
};

}  // namespace

TEST(AtomicFile, RelativeStoreWritesNamedTemporaryThenRenames) {
    TempDir dir;
    // Declared after dir and so destroyed before it: the process has left the folder by the time
    // dir's destructor runs.
    CwdGuard cwd(dir.path());
    tarvex_atomic_file *f = tarvex_atomic_file_begin("save.srm", 5);
    ASSERT_NE(f, nullptr);
    std::string temp = temp_name(dir / "save.srm", f, 0);
    EXPECT_TRUE(exists(temp)) << temp;
    EXPECT_EQ(tarvex_atomic_file_write(f, "hello", 5), 1);
    EXPECT_FALSE(exists(dir / "save.srm"));  // nothing visible before the commit
    EXPECT_EQ(tarvex_atomic_file_commit(f), 1);
    EXPECT_EQ(read_file(dir / "save.srm"), "hello");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"save.srm"});
}

TEST(AtomicFile, TakenTemporaryNamesMoveToTheNextAttempt) {
    TempDir dir;
    std::string target = dir / "t.bin";
    // Finds out which address the allocator gives a record, since that address is part of the
    // temporary's name. Freed again, it is likely to go to the next record too.
    tarvex_atomic_file *probe = tarvex_atomic_file_begin(target.c_str(), 1);
    ASSERT_NE(probe, nullptr);
    void *address = probe;
    tarvex_atomic_file_abort(probe);
    // Takes attempts 0 to 14 and leaves 15 as the only free name.
    for (unsigned i = 0; i < 15; ++i) write_file(temp_name(target, address, i), "x");
    tarvex_atomic_file *f = tarvex_atomic_file_begin(target.c_str(), 1);
    ASSERT_NE(f, nullptr);
    // Reuse of the address is up to the allocator. With another address the prepared names would
    // not be in the way and the test would show nothing, so it is skipped, after the abort has
    // removed the temporary.
    if (static_cast<void *>(f) != address) {
        tarvex_atomic_file_abort(f);
        GTEST_SKIP() << "allocator did not reuse the record's address";
    }
    EXPECT_EQ(read_file(temp_name(target, address, 15)), "");  // fresh temporary, attempt 15
    tarvex_atomic_file_abort(f);
    EXPECT_FALSE(exists(temp_name(target, address, 15)));
    write_file(temp_name(target, address, 15), "x");
    f = tarvex_atomic_file_begin(target.c_str(), 1);
    // Null is the result hoped for here, so it must not be taken for a different address.
    if (f && static_cast<void *>(f) != address) {
        tarvex_atomic_file_abort(f);
        GTEST_SKIP() << "allocator did not reuse the record's address";
    }
    EXPECT_EQ(f, nullptr);  // all 16 names taken
}

TEST(AtomicFile, OverBudgetWriteFailsStickyAndKeepsOldFile) {
    TempDir dir;
    std::string target = dir / "f.bin";
    write_file(target, "old");
    tarvex_atomic_file *f = tarvex_atomic_file_begin(target.c_str(), 4);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tarvex_atomic_file_write(f, "abc", 3), 1);
    // 3 + 2 bytes exceed the budget of 4. The single byte tried later would fit, 3 + 1 = 4, but is
    // refused too, because a failed write spoils the whole record.
    EXPECT_EQ(tarvex_atomic_file_write(f, "de", 2), 0);
    EXPECT_EQ(tarvex_atomic_file_flush(f), 0);
    EXPECT_EQ(tarvex_atomic_file_write(f, "d", 1), 0);
    // A commit that fails also clears up: the listing below has only the old file.
    EXPECT_EQ(tarvex_atomic_file_commit(f), 0);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.bin"});
}

TEST(AtomicFile, PiecesFillingTheBudgetAndEmptyStoresSucceed) {
    TempDir dir;
    std::string target = dir / "g.bin";
    tarvex_atomic_file *f = tarvex_atomic_file_begin(target.c_str(), 6);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(tarvex_atomic_file_write(f, "abc", 3), 1);
    // 3 + 3 reaches the budget of 6 exactly, which is allowed.
    EXPECT_EQ(tarvex_atomic_file_write(f, "def", 3), 1);
    EXPECT_EQ(tarvex_atomic_file_flush(f), 1);
    EXPECT_EQ(tarvex_atomic_file_commit(f), 1);
    EXPECT_EQ(read_file(target), "abcdef");
    // An empty store still replaces the file, so the six bytes from before are gone.
    EXPECT_EQ(tarvex_atomic_file_store(target.c_str(), "", 0), 1);
    EXPECT_TRUE(exists(target));
    EXPECT_EQ(read_file(target), "");
}

// Each one-shot mode on a path that exists and on one that does not.
TEST(AtomicFile, OneShotModesOnExistingAndNewPaths) {
    struct Case {
        const char *name;
        int (*fn)(const char *, const void *, size_t);
        int on_existing;
        const char *content_after_existing;
        mode_t new_mode;  // 0: process default
    };
    const Case cases[] = {
        {"store", tarvex_atomic_file_store, 1, "new", 0},
        {"create", tarvex_atomic_file_create, 0, "old", 0600},
        {"exclusive", tarvex_file_create_exclusive, 0, "old", 0600},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string existing = dir / "e.bin";
        write_file(existing, "old");
        EXPECT_EQ(c.fn(existing.c_str(), "new", 3), c.on_existing);
        EXPECT_EQ(read_file(existing), c.content_after_existing);
        std::string fresh = dir / "n.bin";
        EXPECT_EQ(c.fn(fresh.c_str(), "new", 3), 1);
        EXPECT_EQ(read_file(fresh), "new");
        struct stat st {};
        ASSERT_EQ(stat(fresh.c_str(), &st), 0);
        // The store mode leaves the permissions to the process, and they vary with its umask, so
        // only the fixed modes are compared.
        if (c.new_mode) {
            EXPECT_EQ(st.st_mode & 0777, c.new_mode);
        }
        auto entries = dir.entries();
        // Sorted because a folder listing comes in no set order.
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"e.bin", "n.bin"}));  // no temporaries left
    }
}

TEST(AtomicFile, RefusedArgumentsCreateNothing) {
    TempDir dir;
    std::string target = dir / "h.bin";
    // A null pointer is refused when the size is not zero.
    EXPECT_EQ(tarvex_atomic_file_store(target.c_str(), nullptr, 4), 0);
    EXPECT_EQ(tarvex_atomic_file_begin("", 4), nullptr);
    EXPECT_EQ(tarvex_atomic_file_begin(nullptr, 4), nullptr);
    EXPECT_EQ(tarvex_atomic_file_store("", "x", 1), 0);
    EXPECT_EQ(tarvex_atomic_file_commit(nullptr), 0);
    tarvex_atomic_file_abort(nullptr);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(AtomicFile, FailedPublishLeavesTargetAndNoTemporary) {
    TempDir dir;
    // A rename cannot replace a non-empty directory.
    std::string target = dir / "d";
    std::filesystem::create_directory(target);
    write_file(target + "/keep", "k");
    // The temporary can be created beside the folder d, so it is the final rename that fails, and
    // the temporary has to be removed after that.
    EXPECT_EQ(tarvex_atomic_file_store(target.c_str(), "x", 1), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"d"});
    EXPECT_EQ(read_file(target + "/keep"), "k");
    // A missing directory fails at the start.
    EXPECT_EQ(tarvex_atomic_file_store((dir / "missing/x.bin").c_str(), "x", 1), 0);
}

TEST(AtomicFile, FullDiskKeepsTheOldFile) {
    TempDir dir;
    std::string target = dir / "big.bin";
    write_file(target, "previous");
    std::string data(64 * 1024, 'n');
    {
        // Cuts the 64 KiB store off at 4096 bytes, in place of a disk that is really full. The
        // inner scope ends the limit before the checks.
        FileSizeLimit limit(4096);
        EXPECT_EQ(tarvex_atomic_file_store(target.c_str(), data.data(), data.size()), 0);
    }
    EXPECT_EQ(read_file(target), "previous");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"big.bin"});
}

TEST(AtomicFile, CrashBeforeCommitLeavesTheOldFile) {
    TempDir dir;
    std::string target = dir / "c.bin";
    write_file(target, "previous");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tarvex_atomic_file *f = tarvex_atomic_file_begin(target.c_str(), 3);
        tarvex_atomic_file_write(f, "new", 3);
        // Goes further than begin_and_end: the new bytes are written and flushed, and only the
        // commit is left out.
        tarvex_atomic_file_flush(f);
        _exit(f ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(target), "previous");
}

// Temporaries of writes cut short by a kill go at the next start; files of
// running writers, files changed since the start and names the writer does
// not form stay.
TEST(AtomicFile, SweepRemovesOnlyStaleTemporariesOfEndedWriters) {
    TempDir dir;
    const std::string target = dir / "slot.bin";
    pid_t child = 0;
    ASSERT_NO_FATAL_FAILURE(begin_and_end(target, &child));
    ASSERT_EQ(dir.entries().size(), 1u);
    // A name formed by the writer itself, so the test does not rest on the hand-made names alone.
    const std::string left = dir.entries()[0];  // the child's own temporary

    const std::string dead = std::to_string(child), live = std::to_string(getpid());
    // The kept names each miss the pattern in one point, such as attempt 16 where the last is 15,
    // an address without digits or without 0x, something after the number, or a process id with a
    // leading zero. The live id belongs to this test process.
    struct Case {
        std::string name;
        bool removed;
    } const cases[] = {
        {left, true},
        {"a.srm.tmp-" + dead + "-(nil)-15", true},
        {"a.srm.tmp-" + dead + "-0x7f00aB-3", true},
        {"a.srm.tmp-" + live + "-0x1-0", false},  // its writer still runs
        {"a.srm.tmp-" + dead + "-0x1-16", false},
        {"a.srm.tmp-" + dead + "-0x-0", false},
        {"a.srm.tmp-" + dead + "-1234-0", false},
        {"a.srm.tmp-" + dead + "-0x1-0.bak", false},
        {"a.srm.tmp-0" + dead + "-0x1-0", false},
        {"a.srm.tmp", false},
        {"settings.ini.tmp." + dead + ".0", false},
    };
    timespec start{};
    clock_gettime(CLOCK_REALTIME, &start);
    // File times are set a full minute to either side of the start, so the clock's resolution
    // cannot decide a case. The pair holds access and modification time.
    const timespec before_start[2] = {{start.tv_sec - 60, 0}, {start.tv_sec - 60, 0}};
    const timespec after_start[2] = {{start.tv_sec + 60, 0}, {start.tv_sec + 60, 0}};
    for (const Case &c : cases) {
        if (c.name != left) write_file(dir / c.name, "x");
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / c.name).c_str(), before_start, 0), 0) << c.name;
    }
    // Both names fit the pattern and have an ended writer. The first is kept because the file
    // changed after the start, the second because it is a folder.
    const std::string fresh = "b.srm.tmp-" + dead + "-0x1-0", folder = "c.tmp-" + dead + "-0x1-0";
    write_file(dir / fresh, "x");
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / fresh).c_str(), after_start, 0), 0);
    ASSERT_EQ(mkdir((dir / folder).c_str(), 0700), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / folder).c_str(), before_start, 0), 0);

    // A save into a subfolder leaves its temporary there; a folder reached
    // through a link is not another of ours.
    const std::string nested = "sub/deeper/x.bin.tmp-" + dead + "-0x1-0";
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "sub/deeper").c_str(), 0700), 0);
    write_file(dir / nested, "x");
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / nested).c_str(), before_start, 0), 0);
    // Its file would be swept if the sweep followed the link, since name, writer and age all fit.
    TempDir elsewhere;
    const std::string theirs = "y.bin.tmp-" + dead + "-0x1-0";
    write_file(elsewhere / theirs, "x");
    ASSERT_EQ(utimensat(AT_FDCWD, (elsewhere / theirs).c_str(), before_start, 0), 0);
    ASSERT_EQ(symlink(elsewhere.path().c_str(), (dir / "link").c_str()), 0);

    // The four are the child's own temporary, the two other cases marked true and the nested one.
    EXPECT_EQ(tarvex_atomic_file_sweep(dir.path().c_str(), start), 4);
    for (const Case &c : cases) EXPECT_EQ(exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(exists(dir / fresh));
    EXPECT_TRUE(exists(dir / folder));
    EXPECT_FALSE(exists(dir / nested));
    EXPECT_TRUE(exists(elsewhere / theirs));
}

// A target of any length the file system allows is written, through the path
// and through the folder form, and a write killed before its commit leaves a
// temporary the next start's sweep knows as one.
TEST(AtomicFile, TargetsUpToTheNameLimitAreWritten) {
    // 255 bytes is NAME_MAX on Linux; "\xC3\xA9" is one two-byte character.
    struct Case {
        const char *label;
        std::string name;
    } const cases[] = {
        {"short", "shot.png"},
        {"225 bytes", std::string(221, 'a') + ".png"},
        {"226 bytes", std::string(222, 'a') + ".png"},
        {"255 bytes", std::string(251, 'a') + ".png"},
        {"255 bytes, two-byte characters", std::string(1, 'a') + [] {
             std::string s;
             // 125 characters make 250 bytes, and with the leading a and .png 255. The single a
             // puts each character at an odd offset, so a cut at an even offset within them would
             // split one.
             for (int i = 0; i < 125; ++i) s += "\xC3\xA9";
             return s;
         }() + ".png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string target = dir / c.name;
        ASSERT_EQ(tarvex_atomic_file_store(target.c_str(), "one", 3), 1) << strerror(errno);
        EXPECT_EQ(read_file(target), "one");
        const int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        tarvex_atomic_file *f = tarvex_atomic_file_begin_at(folder, c.name.c_str(), 3);
        // Closed while the write is still open: the write and the commit below must succeed
        // without the caller's descriptor.
        close(folder);
        ASSERT_NE(f, nullptr) << strerror(errno);
        ASSERT_EQ(tarvex_atomic_file_write(f, "two", 3), 1);
        ASSERT_EQ(tarvex_atomic_file_commit(f), 1) << strerror(errno);
        EXPECT_EQ(read_file(target), "two");
        EXPECT_EQ(dir.entries(), std::vector<std::string>{c.name});

        ASSERT_NO_FATAL_FAILURE(begin_and_end(target, nullptr));
        ASSERT_EQ(dir.entries().size(), 2u);
        // The temporary is under the same limit as the target, so for a 255-byte name the writer
        // cannot just add its suffix.
        for (const std::string &e : dir.entries()) EXPECT_LE(e.size(), 255u);
        timespec later{};
        clock_gettime(CLOCK_REALTIME, &later);
        // The temporary is only moments old. A start time one minute ahead makes it count as left
        // from before.
        later.tv_sec += 60;
        EXPECT_EQ(tarvex_atomic_file_sweep(dir.path().c_str(), later), 1);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{c.name});
    }
}
