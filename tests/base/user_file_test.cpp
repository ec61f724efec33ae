// Reading and rewriting user files: regular files only, within the cap,
// never waiting on a FIFO; a failed rewrite keeps the old file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "special_files.h"
#include "user_file.h"

namespace {

// Gives each test a fresh directory of its own under /tmp, so entries() counts just what the test
// and the functions it calls have put there.
class UserFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters and returns a pointer into this
        // same array. The template therefore has to be a writable local array, and dir_ copies the
        // text before the array goes out of scope.
        char tmpl[] = "/tmp/user_file_XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override {
        std::error_code ec;
        // With an error_code, remove_all reports a failure there and does not throw out of
        // TearDown. It removes symbolic links themselves and does not enter them, which matters
        // because one test links to /tmp and to a file under /etc.
        std::filesystem::remove_all(dir_, ec);
    }
    std::string at(const char *name) const { return dir_ + "/" + name; }
    static void put(const std::string &path, const std::string &text) {
        // The temporary stream is destroyed at the end of this statement, so the bytes are flushed
        // and the file is closed before put() returns and the test reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    static std::string text(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Counts links, folders, FIFOs and hidden files alike; directory_iterator leaves out just "."
    // and "..". A temporary file forgotten by a replace therefore raises the count.
    size_t entries() const {
        return (size_t)std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator());
    }

    std::string dir_;
};

TEST_F(UserFile, ReadsARegularFileWholeWithinTheCap) {
    const struct {
        // A std::string and not a char pointer, so that a case can hold a zero byte: "a\0c" built
        // with length 3 keeps all three bytes. A file exactly as long as its cap is accepted (3
        // bytes at cap 3, and 0 bytes at cap 0), while 4 bytes at cap 3 are refused.
        std::string bytes;
        uint64_t cap;
        int result;
    } cases[] = {
        {"", 0, 0},
        {"abc", 3, 0},
        {std::string("a\0c", 3), 100, 0},
        {"abcd", 3, kUserFileTooLarge},
    };
    for (const auto &c : cases) {
        const std::string &bytes = c.bytes;
        put(at("f"), bytes);
        char *data = nullptr;
        // Starts at a value no case expects, so the refused case proves that the reader sets the
        // length to 0 itself.
        size_t length = 99;
        EXPECT_EQ(user_file_read(at("f").c_str(), c.cap, &data, &length), c.result) << bytes;
        if (c.result == 0) {
            // Holds for the empty file too: success hands back a buffer even when length is 0,
            // because the terminating zero still needs a byte.
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(std::string(data, length), bytes);
            // The terminator lies just past the counted bytes, at data[3] for "a\0c", and is not
            // part of length.
            EXPECT_EQ(data[length], '\0');
        } else {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(length, 0u);
        }
        // The caller owns the buffer. After a refusal data is null, and free() accepts that.
        free(data);
        // No case expects -99, so a success has to write 0 here and may not leave the variable
        // alone.
        int result = -99;
        FILE *f = user_file_open(at("f").c_str(), c.cap, &result);
        EXPECT_EQ(result, c.result) << bytes;
        EXPECT_EQ(f != nullptr, c.result == 0);
        if (f) fclose(f);
    }
    char *data = nullptr;
    size_t length = 0;
    EXPECT_EQ(user_file_read(at("absent").c_str(), 10, &data, &length), ENOENT);
    EXPECT_STREQ(user_file_reason(ENOENT), strerror(ENOENT));
}

TEST_F(UserFile, TheCapBoundsTheBytesReadNotOnlyTheSizeReported) {
    // /proc files report a size of 0 and still hold text.
    char *data = nullptr;
    size_t length = 0;
    // The reported size of 0 would pass a check against 16. The refusal can come only from
    // counting the bytes that are really read.
    EXPECT_EQ(user_file_read("/proc/self/status", 16, &data, &length), kUserFileTooLarge);
    EXPECT_EQ(data, nullptr);
    ASSERT_EQ(user_file_read("/proc/self/status", 1 << 20, &data, &length), 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The buffer
    // can be taken as a C string because the reader terminates it.
    EXPECT_EQ(std::string(data).rfind("Name:", 0), 0u);
    free(data);
}

// A stream ends at its cap though the file grows while read: a writer
// appends to it all along (a first 4 KiB right after the open), and a /proc
// file says 0 bytes at the open and holds more. Seeking finds the file's end.
TEST_F(UserFile, AStreamEndsAtItsCapThoughTheFileGrowsWhileRead) {
    const int folder = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const struct {
        const char *opener;
        // Both openers get the path and the folder descriptor and each ignores the one it does not
        // need, so a single loop body serves both. The lambdas capture nothing, which lets them
        // convert to a plain function pointer.
        FILE *(*open)(const std::string &path, int folder);
    } openers[] = {
        {"user_file_open", [](const std::string &path, int) { return user_file_open(path.c_str(), 100, nullptr); }},
        {"user_file_open_at", [](const std::string &, int dir) { return user_file_open_at(dir, "log", 100, nullptr); }},
    };
    for (const auto &o : openers) {
        SCOPED_TRACE(o.opener);
        put(at("log"), std::string(100, 'a'));
        // The body tells its findings through stderr and its return value, which come back as
        // run.err and run.code. An expectation that fails inside it is thus seen as a differing
        // digit in the line compared below.
        const BoundedRun run = run_bounded(
            [&] {
                // The reader has to be opened before the append. At this moment the file holds 100
                // bytes and just fits the cap; after the first chunk it would hold 4196 and be
                // refused.
                FILE *f = o.open(at("log"), folder);
                FILE *w = fopen(at("log").c_str(), "ab");
                if (!f || !w) return 3;
                const std::string chunk(4096, 'b');
                fwrite(chunk.data(), 1, chunk.size(), w);
                // Flushing here puts the first chunk into the file before reading starts, so the
                // growth does not depend on when the writer thread gets to run.
                fflush(w);
                std::atomic<bool> done{false};
                std::thread writer([&] {
                    // 16 MiB at most, a chunk a millisecond.
                    for (int i = 0; i < 4096 && !done; ++i) {
                        fwrite(chunk.data(), 1, chunk.size(), w);
                        fflush(w);
                        usleep(1000);
                    }
                });
                std::string got;
                // fgetc's result is kept in an int so that EOF stays distinct from a byte of value
                // 255. Without a cap this loop would run on into the 'b' bytes the thread keeps
                // adding.
                for (int c; (c = fgetc(f)) != EOF;) got += (char)c;
                // fgetc returns EOF for a read error as well, so the end counts as a proper one
                // only with feof set and ferror clear.
                const bool ended = feof(f) && !ferror(f);
                done = true;
                // The thread still uses w, so it has to be joined before w is closed. Setting done
                // first keeps the join short.
                writer.join();
                fclose(w);
                // Seeking to the end sees the real file and not the cap: at least 100 + 4096 =
                // 4196 bytes, plus whatever the thread added.
                const long end = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
                char again[200];
                // From offset 10 the cap leaves 100 - 10 = 90 bytes. The buffer takes 200, so a
                // shorter result comes from the cap and not from the room offered.
                const size_t reread = fseek(f, 10, SEEK_SET) == 0 ? fread(again, 1, sizeof again, f) : 0;
                fclose(f);
                fprintf(stderr, "%zu %d %d %d %zu", got.size(), got == std::string(100, 'a'), ended, end >= 4196,
                        reread);
                return 0;
            },
            20);
        // A code of 3 means that one of the two streams could not be opened.
        EXPECT_EQ(run.code, 0) << "still reading after 20 s";
        // In order: 100 bytes read, all of them 'a', a clean end of file, the real end at 4196 or
        // beyond, and 90 bytes read again from offset 10.
        EXPECT_EQ(run.err, "100 1 1 1 90");
    }
    close(folder);
    FILE *f = user_file_open("/proc/self/status", 16, nullptr);
    ASSERT_NE(f, nullptr);
    // The initializer zeroes the whole array, so after a read of 16 bytes the text is terminated
    // and can be turned into a string below.
    char text[64] = "";
    EXPECT_EQ(fread(text, 1, sizeof text, f), 16u);
    EXPECT_EQ(std::string(text).rfind("Name:", 0), 0u);
    fclose(f);
}

TEST_F(UserFile, AnythingButARegularFileIsRefusedWithoutWaiting) {
    for (const SpecialFileCase &c : kSpecialFileCases) {
        SCOPED_TRACE(c.name);
        // The numeric kind in the name keeps the special files of one loop from colliding in the
        // shared directory.
        const std::string path = dir_ + "/special-" + std::to_string(c.kind);
        ASSERT_TRUE(make_special_file(c.kind, path, 16));
        // The over-cap kind is refused for its size; every other kind in the table is refused for
        // what it is.
        const int expected = c.kind == kSpecialOverCap ? kUserFileTooLarge : kUserFileNotRegular;
        EXPECT_STREQ(user_file_reason(expected), c.reason);
        // The return value is the verdict that reaches run.code, so it joins both conditions: the
        // expected code, and no buffer handed out.
        const BoundedRun read = run_bounded([&] {
            char *data = nullptr;
            size_t length = 0;
            return user_file_read(path.c_str(), 16, &data, &length) == expected && !data ? 0 : 1;
        });
        EXPECT_EQ(read.code, 0) << "user_file_read";
        const BoundedRun open = run_bounded([&] {
            int result = 0;
            FILE *f = user_file_open_noted("[test]", path.c_str(), 16, &result);
            return !f && result == expected ? 0 : 1;
        });
        EXPECT_EQ(open.code, 0) << "user_file_open_noted";
        // The noted form prints one line made of the caller's tag, the path and the same reason
        // text that user_file_reason gives.
        EXPECT_EQ(open.err, "[test] cannot read " + path + ": " + c.reason + "\n");
    }
}

TEST_F(UserFile, TheUnlinkedReaderRefusesALinkWhereThePlainOneFollowsIt) {
    put(at("real.toml"), "entries");
    ASSERT_EQ(symlink(at("real.toml").c_str(), at("link.toml").c_str()), 0);
    // The plain reader follows this link and finds nothing, hence ENOENT. The unlinked one reports
    // the link itself, whether or not its target exists.
    ASSERT_EQ(symlink(at("absent").c_str(), at("dangling.toml").c_str()), 0);
    const struct {
        const char *name;
        int plain, unlinked;
    } cases[] = {
        {"real.toml", 0, 0},
        {"link.toml", 0, kUserFileIsLink},
        {"dangling.toml", ENOENT, kUserFileIsLink},
        {"absent", ENOENT, ENOENT},
    };
    for (const auto &c : cases) {
        char *data = nullptr;
        size_t length = 0;
        EXPECT_EQ(user_file_read(at(c.name).c_str(), 100, &data, &length), c.plain) << c.name;
        free(data);
        // data may still hold the pointer just freed, so a refusal has to set it to null.
        // Otherwise the check below would fail and the second free would release the same block
        // again.
        EXPECT_EQ(user_file_read_unlinked(at(c.name).c_str(), 100, &data, &length), c.unlinked) << c.name;
        if (c.unlinked == 0) EXPECT_EQ(std::string(data, length), "entries");
        else EXPECT_EQ(data, nullptr);
        free(data);
    }
    EXPECT_STREQ(user_file_reason(kUserFileIsLink), "a symbolic link");
    // The special files are refused as by the plain reader, a link as a link.
    for (const SpecialFileCase &c : kSpecialFileCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/special-" + std::to_string(c.kind);
        ASSERT_TRUE(make_special_file(c.kind, path, 16));
        // The link to a device is the one kind on which the two readers differ: the plain one
        // follows it and finds something that is not a regular file, this one stops at the link.
        const int expected = c.kind == kSpecialOverCap         ? kUserFileTooLarge
                             : c.kind == kSpecialDevZeroLink ? kUserFileIsLink
                                                             : kUserFileNotRegular;
        const BoundedRun read = run_bounded([&] {
            char *data = nullptr;
            size_t length = 0;
            return user_file_read_unlinked(path.c_str(), 16, &data, &length) == expected && !data ? 0 : 1;
        });
        EXPECT_EQ(read.code, 0);
    }
}

TEST_F(UserFile, AFailedReplaceKeepsTheOldFile) {
    put(at("settings.ini"), "old text\n");
    const std::string longer(4096, 'n');
    int result;
    {
        // 4096 bytes are written against a limit of 1024, so the write fails after the replace has
        // begun. The inner block ends the limit's life before the checks below.
        FileSizeLimit limit(1024);
        result = user_file_replace(at("settings.ini").c_str(), longer.data(), longer.size());
    }
    EXPECT_EQ(result, EFBIG);
    EXPECT_STREQ(user_file_reason(result), "File too large");
    EXPECT_EQ(text(at("settings.ini")), "old text\n");
    EXPECT_EQ(entries(), 1u);  // no temporary left behind
}

TEST_F(UserFile, ReplaceFollowsALinkKeepsTheModeAndLeavesSpecialFilesAlone) {
    put(at("real.ini"), "old");
    ASSERT_EQ(chmod(at("real.ini").c_str(), 0640), 0);
    ASSERT_EQ(symlink(at("real.ini").c_str(), at("link.ini").c_str()), 0);
    EXPECT_EQ(user_file_replace(at("link.ini").c_str(), "new", 3), 0);
    struct stat st;
    // lstat looks at the link itself and stat, below, at the file it leads to. A replace that
    // renamed its new file over the link would fail the first check.
    ASSERT_EQ(lstat(at("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(at("real.ini").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permission bits, which must still be the
    // 0640 set above although the content is new.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(text(at("real.ini")), "new");

    ASSERT_TRUE(make_special_file(kSpecialFifo, at("fifo"), 0));
    ASSERT_TRUE(make_special_file(kSpecialDirectory, at("dir"), 0));
    EXPECT_EQ(user_file_replace(at("fifo").c_str(), "x", 1), kUserFileNotRegular);
    EXPECT_EQ(user_file_replace(at("dir").c_str(), "x", 1), kUserFileNotRegular);
    ASSERT_EQ(stat(at("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // real.ini, link.ini, fifo and dir: neither the successful replace nor the two refused ones
    // left anything extra.
    EXPECT_EQ(entries(), 4u);
}

// A file its owner made read-only is left alone whoever runs the program
// (root's access() says yes); a link to a file not there yet keeps being a
// link, and the file is made where it points (beside the link when the link
// is relative); a link to a link to nothing is refused.
TEST_F(UserFile, ReplaceHonoursReadOnlyModesAndKeepsLinksToNothing) {
    put(at("locked.ini"), "old");
    ASSERT_EQ(chmod(at("locked.ini").c_str(), 0444), 0);
    EXPECT_EQ(user_file_replace(at("locked.ini").c_str(), "new", 3), EACCES);
    EXPECT_EQ(text(at("locked.ini")), "old");

    ASSERT_EQ(mkdir(at("elsewhere").c_str(), 0700), 0);
    const struct {
        const char *link, *points_at, *made;
    } cases[] = {
        {"relative.ini", "elsewhere/relative_target.ini", "elsewhere/relative_target.ini"},
        {"absolute.ini", nullptr, "elsewhere/absolute_target.ini"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        const std::string points_at = c.points_at ? c.points_at : at(c.made);
        ASSERT_EQ(symlink(points_at.c_str(), at(c.link).c_str()), 0);
        EXPECT_EQ(user_file_replace(at(c.link).c_str(), "new", 3), 0);
        struct stat st;
        ASSERT_EQ(lstat(at(c.link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(text(at(c.made)), "new");
    }

    // first.ini leads to second.ini, which leads to nowhere.ini, which does not exist. The missing
    // end is two links away, and that is answered with ELOOP.
    ASSERT_EQ(symlink("nowhere.ini", at("second.ini").c_str()), 0);
    ASSERT_EQ(symlink("second.ini", at("first.ini").c_str()), 0);
    EXPECT_EQ(user_file_replace(at("first.ini").c_str(), "new", 3), ELOOP);
    struct stat st;
    ASSERT_EQ(lstat(at("second.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(lstat(at("nowhere.ini").c_str(), &st), 0);
}

// The writers of named outputs (a stream, emptied or appended to, and a
// whole replace) refuse a link as the last part, to a file or to nothing,
// and leave the link and what it points at as they were.
TEST_F(UserFile, TheOutputWritersRefuseALink) {
    put(at("target"), "kept");
    ASSERT_EQ(symlink(at("target").c_str(), at("to_file").c_str()), 0);
    ASSERT_EQ(symlink(at("absent").c_str(), at("to_nothing").c_str()), 0);
    const struct {
        const char *name;
        int (*write)(const char *path);
    } writers[] = {
        {"create", [](const char *path) {
             // Starts at 0, and the lambda returns it in either case, so a create that wrongly
             // succeeded would come back as 0 and fail the comparison.
             int why = 0;
             FILE *f = user_file_create(path, false, &why);
             if (f) fclose(f);
             return why;
         }},
        {"append", [](const char *path) {
             int why = 0;
             FILE *f = user_file_create(path, true, &why);
             if (f) fclose(f);
             return why;
         }},
        {"replace", [](const char *path) { return user_file_replace_unlinked(path, "new", 3); }},
    };
    for (const auto &w : writers)
        for (const char *link : {"to_file", "to_nothing"}) {
            SCOPED_TRACE(std::string(w.name) + " " + link);
            EXPECT_EQ(w.write(at(link).c_str()), kUserFileIsLink);
            EXPECT_TRUE(std::filesystem::is_symlink(at(link)));
        }
    EXPECT_EQ(text(at("target")), "kept");
    EXPECT_FALSE(std::filesystem::exists(at("absent")));
    // target, to_file and to_nothing. The count has to be taken before the next line, which adds a
    // fourth entry.
    EXPECT_EQ(entries(), 3u);  // no temporary left behind
    EXPECT_EQ(user_file_replace_unlinked(at("plain").c_str(), "new", 3), 0);
    EXPECT_EQ(text(at("plain")), "new");
}

// A path from outside under a folder: '/' alone separates its parts, and no
// folder in the way or file at the end may be a link.
TEST_F(UserFile, APathFromOutsideIsSplitByOneRuleAndNeverPassesALink) {
    std::filesystem::create_directories(at("sub/deep"));
    // The link's target exists and is a folder, so refusing up/a.png cannot be explained by
    // something missing.
    ASSERT_EQ(symlink("/tmp", at("up").c_str()), 0);
    ASSERT_EQ(symlink("/etc/hostname", at("sub/file").c_str()), 0);
    const std::string base = dir_ + "/";
    const struct {
        const char *path;
        int result;
        // Only the folder is opened, so the last part need not exist: a.png is never created here
        // and is still a success. An existing link in that place is refused all the same, as
        // sub/file shows.
        const char *name;  // the last part on success
    } cases[] = {
        {"a.png", 0, "a.png"},
        {"sub/deep/a.png", 0, "a.png"},
        {"./sub//deep/./a.png", 0, "a.png"},
        {"missing/a.png", ENOENT, nullptr},
        {"a.png/b", ENOENT, nullptr},
        {"up/a.png", kUserFileIsLink, nullptr},
        {"sub/file", kUserFileIsLink, nullptr},
        {R"(sub\file)", kUserPathRefused, nullptr},
        {R"(sub\deep\a.png)", kUserPathRefused, nullptr},
        {R"(\a.png)", kUserPathRefused, nullptr},
        {"/tmp/a.png", kUserPathRefused, nullptr},
        {"C:a.png", kUserPathRefused, nullptr},
        {"../a.png", kUserPathRefused, nullptr},
        {"sub/../../a.png", kUserPathRefused, nullptr},
        {"sub/..", kUserPathRefused, nullptr},
        {"sub/", kUserPathRefused, nullptr},
        {"sub/.", kUserPathRefused, nullptr},
        {"", kUserPathRefused, nullptr},
    };
    for (const auto &c : cases) {
        // Preset so that a failure has to write null itself; the caller then never sees a name
        // left from before.
        const char *name = "unset";
        int result = -99;
        const int fd = user_path_open_folder(base.c_str(), c.path, &name, &result);
        EXPECT_EQ(result, c.result) << c.path;
        EXPECT_EQ(fd >= 0, c.result == 0) << c.path;
        if (c.name) EXPECT_STREQ(name, c.name) << c.path;
        else EXPECT_EQ(name, nullptr) << c.path;
        // On success the descriptor belongs to the caller.
        if (fd >= 0) close(fd);
    }
    EXPECT_STREQ(user_file_reason(kUserFileIsLink), "a symbolic link");
}

// From a folder's descriptor a link at the last part is never followed: the
// readers refuse it, the writer refuses it and leaves it as it was.
TEST_F(UserFile, TheFolderFormsNeverReadOrWriteThroughALink) {
    put(at("outside"), "kept");
    ASSERT_EQ(symlink(at("outside").c_str(), at("link").c_str()), 0);
    put(at("plain"), "old");
    ASSERT_EQ(chmod(at("plain").c_str(), 0640), 0);
    const int dir = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    int result = 0;
    EXPECT_EQ(user_file_open_at(dir, "link", 100, &result), nullptr);
    EXPECT_EQ(result, kUserFileIsLink);
    char *data = nullptr;
    size_t length = 0;
    EXPECT_EQ(user_file_read_at(dir, "link", 100, &data, &length), kUserFileIsLink);
    EXPECT_EQ(user_file_replace_at(dir, "link", "new", 3), kUserFileIsLink);
    EXPECT_EQ(text(at("outside")), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(at("link")));

    EXPECT_EQ(user_file_replace_at(dir, "plain", "new", 3), 0);
    EXPECT_EQ(user_file_read_at(dir, "plain", 100, &data, &length), 0);
    EXPECT_EQ(std::string(data, length), "new");
    free(data);
    struct stat st;
    ASSERT_EQ(stat(at("plain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(chmod(at("plain").c_str(), 0440), 0);  // read-only, also for root
    EXPECT_EQ(user_file_replace_at(dir, "plain", "newer", 5), EACCES);
    EXPECT_EQ(text(at("plain")), "new");
    EXPECT_EQ(user_file_replace_at(dir, "fresh", "x", 1), 0);
    EXPECT_EQ(text(at("fresh")), "x");
    // outside, link, plain and fresh, after two successful replaces and two refused ones.
    EXPECT_EQ(entries(), 4u);  // no temporary left behind
    close(dir);
}

}  // namespace
