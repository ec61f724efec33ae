// What the replay writer puts on disk: index and hash lines per format,
// sidecars, rotation of earlier replays, records that wrap in the ring.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "replay_file_set.h"
#include "replay_fixture.h"
#include "replay_writer.h"

using tarvex::diagnostics::ReplayWriter;
using Format = ReplayWriter::Format;
namespace fs = std::filesystem;

namespace {

// The first line a feedback replay must start with, line end included. An earlier file with
// "GENESISREPLAY 1" and no newline, or with "GENESISREPLAY 10", counts as foreign in the rotation
// tests below.
constexpr char kReplayHead[] = "GENESISREPLAY 1\n";
// Compared byte for byte with both w.error() and the shutdown text, so a change of wording in the
// writer has to be made here as well.
constexpr char kEarlierForeign[] =
    "replay file write failed: an earlier replay file does not start like a replay; nothing was moved";

// Runs the records on a fresh writer and returns its shutdown text.
template <typename Records>
const char *record(Format format, uint64_t capacity, Records records) {
    auto w = ReplayWriter::create_with_capacity(format, capacity);
    EXPECT_NE(w, nullptr);
    // An ASSERT that fails inside the callback returns from the callback only, so shutdown still
    // runs and its text still reaches the caller.
    records(*w);
    // A null result means that everything was recorded. Callers read the text after w has been
    // destroyed, so it has to outlive the writer that reported it.
    return w->shutdown();
}

}  // namespace

// Index lines read "S offset length hash", and the session format adds the kind character passed
// to snapshot. Offsets run on through the data file: "abc" takes bytes 0 to 2, so "defgh" is
// listed as 3 5. The expected texts stop before the second hash.
TEST(ReplayFileSet, SnapshotIndexLinesPerFormat) {
    // FNV-1a 32 of "abc" is 1a47e90b (published test vector); of nothing the
    // offset basis 811c9dc5. The 64-bit values are the replay hash vectors.
    struct Case {
        Format format;
        const char *data_suffix;
        const char *text;
    } const cases[] = {
        {Format::feedback, ".sav", "HEAD\nS 0 3 1a47e90b\nS 3 5 "},
        {Format::fnv32, ".sav", "HEAD\nS 0 3 1a47e90b\nS 3 5 "},
        {Format::session, ".state", "HEAD\nS 0 3 4d406d7a5eb2181b K\nS 3 5 "},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::string path = dir / "r";
        // The callback only queues records. What became of them on disk shows in the shutdown
        // text, hence the comparison with nullptr once the writer is done.
        EXPECT_EQ(record(c.format, 4096,
                         [&](ReplayWriter &w) {
                             ASSERT_TRUE(w.begin(path, "HEAD\n", {}, {}));
                             ASSERT_TRUE(w.snapshot("abc", 3, 'K'));
                             ASSERT_TRUE(w.snapshot("defgh", 5, 'K'));
                             ASSERT_TRUE(w.end());
                         }),
                  nullptr);
        // rfind with position 0 is a prefix test: it can match only at the very start, so whatever
        // follows the expected text is not compared.
        EXPECT_EQ(read_file(path).rfind(c.text, 0), 0u) << read_file(path);
        EXPECT_EQ(read_file(path + c.data_suffix), "abcdefgh");
    }
}

// An empty snapshot still gets an index line, with the hash of no bytes and length 0. A raw
// snapshot puts its bytes in the data file without an index line, but they count towards the next
// offset: after "xy" the "a" is listed at 2 with length 1.
TEST(ReplayFileSet, EmptySnapshotAndRawSnapshot) {
    struct Case {
        Format format;
        const char *data_suffix;
        const char *text;
    } const cases[] = {
        {Format::feedback, ".sav", "S 0 0 811c9dc5\nS 2 1 e40c292c\n"},
        {Format::session, ".state", "S 0 0 b8cb396de59eab6a K\nS 2 1 "},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::string path = dir / "r";
        record(c.format, 4096, [&](ReplayWriter &w) {
            ASSERT_TRUE(w.begin(path, "", {}, {}));
            ASSERT_TRUE(w.snapshot(nullptr, 0, 'K'));
            ASSERT_TRUE(w.snapshot_raw("xy", 2));
            ASSERT_TRUE(w.snapshot("a", 1, 'K'));
        });
        EXPECT_EQ(read_file(path).rfind(c.text, 0), 0u) << read_file(path);
        EXPECT_EQ(read_file(path + c.data_suffix), "xya");
    }
}

// A part is data, size and an unchanged flag. An unchanged part repeats the last hash written at
// its position, or zeros if there was none. Frame 1 hashes "abc" and writes zeros for its second
// part; frame 2 repeats the first hash and hashes an empty second part, which is not the same as
// an unchanged one. Feedback uses the 64-bit hash here although its snapshot lines carry the
// 32-bit one.
TEST(ReplayFileSet, FrameLinesRepeatUnchangedHashes) {
    struct Case {
        Format format;
        const char *expected;
    } const cases[] = {
        {Format::session, "H 1 4d406d7a5eb2181b 0000000000000000\nH 2 4d406d7a5eb2181b b8cb396de59eab6a\nH 3\n"},
        {Format::feedback, "H 1 4d406d7a5eb2181b 0000000000000000\nH 2 4d406d7a5eb2181b b8cb396de59eab6a\nH 3\n"},
        {Format::fnv32, "H 1 1a47e90b 00000000\nH 2 1a47e90b 811c9dc5\nH 3\n"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::string path = dir / "r";
        record(c.format, 4096, [&](ReplayWriter &w) {
            ASSERT_TRUE(w.begin(path, "", {}, {}));
            ReplayWriter::Part first[2] = {{"abc", 3, false}, {nullptr, 0, true}};
            ASSERT_TRUE(w.frame(1, first, 2));
            ReplayWriter::Part second[2] = {{nullptr, 0, true}, {nullptr, 0, false}};
            ASSERT_TRUE(w.frame(2, second, 2));
            // A frame without parts still leaves its number, as a bare "H 3" with no trailing
            // space.
            ASSERT_TRUE(w.frame(3, nullptr, 0));
        });
        EXPECT_EQ(read_file(path), c.expected);
        // Frames store hashes alone; their bytes must not end up in the data file.
        EXPECT_EQ(read_file(path + (c.format == Format::session ? ".state" : ".sav")), "");
    }
}

TEST(ReplayFileSet, LineBytesPassThrough) {
    TempDir dir;
    std::string path = dir / "r";
    record(Format::feedback, 4096, [&](ReplayWriter &w) {
        ASSERT_TRUE(w.begin(path, kReplayHead, {}, {}));
        ASSERT_TRUE(w.line("abc"));
        // The explicit length carries the NUL along; from a plain literal the string would end
        // after "d". The line before it has no newline, so the two must join into one, as the
        // writer adds no line end itself.
        ASSERT_TRUE(w.line(std::string("d\0e\n", 4)));
        ASSERT_TRUE(w.snapshot("abc", 3, 'K'));
    });
    // 38 bytes: 16 of header, 3 of "abc", 4 of the line with the NUL, 15 of the index line.
    // Without the count the expected string would stop at the NUL.
    EXPECT_EQ(read_file(path), std::string("GENESISREPLAY 1\nabcd\0e\nS 0 3 1a47e90b\n", 38));
}

// A second begin closes the first replay and resets the state kept per replay: the data offset
// returns to 0, and the remembered part hashes are forgotten.
TEST(ReplayFileSet, BeginWhileOpenStartsAfresh) {
    TempDir dir;
    record(Format::session, 4096, [&](ReplayWriter &w) {
        ReplayWriter::Part part{"abc", 3, false};
        ASSERT_TRUE(w.begin(dir / "a", "A\n", {}, {}));
        ASSERT_TRUE(w.snapshot("xyz", 3, 'K'));
        ASSERT_TRUE(w.frame(1, &part, 1));
        ASSERT_TRUE(w.begin(dir / "b", "B\n", {}, {}));
        ASSERT_TRUE(w.snapshot("abc", 3, 'C'));
        // The same part was hashed in replay "a", but "b" has no hash for it yet, so the unchanged
        // part must come out as zeros and not as the hash from "a".
        part.unchanged = true;
        ASSERT_TRUE(w.frame(2, &part, 1));
    });
    // Only the first six bytes are compared, up to the offset, which leaves the hash of "xyz" out
    // of the test.
    EXPECT_EQ(read_file(dir / "a").substr(0, 6), "A\nS 0 ");
    EXPECT_EQ(read_file(dir / "b"), "B\nS 0 3 4d406d7a5eb2181b C\nH 2 0000000000000000\n");
    EXPECT_EQ(read_file(dir / "a.state"), "xyz");
    EXPECT_EQ(read_file(dir / "b.state"), "abc");
}

TEST(ReplayFileSet, SidecarsCopiedAndInline) {
    TempDir dir;
    std::string path = dir / "r";
    write_file(dir / "source.ini", std::string(20000, 'c'));  // more than one copy chunk
    // Each entry is a source path and a target path. A source that is missing or has an empty name
    // leaves no target file and does not fail the begin.
    std::vector<ReplayWriter::Sidecar> copies = {
        {dir / "source.ini", path + ".config.ini"},
        {dir / "missing.toml", path + ".mods.toml"},
        {"", path + ".empty"},
    };
    // Here the first member is the content itself, not a path. Empty content still creates a file,
    // of zero bytes, unlike an empty source name among the copies.
    std::vector<ReplayWriter::Sidecar> inlines = {{"(none)\n", path + ".mods.txt"}, {"", path + ".blank"}};
    EXPECT_EQ(record(Format::feedback, 1 << 16, [&](ReplayWriter &w) { ASSERT_TRUE(w.begin(path, "", copies, inlines)); }),
              nullptr);
    EXPECT_EQ(read_file(path + ".config.ini"), std::string(20000, 'c'));
    EXPECT_FALSE(fs::exists(path + ".mods.toml"));
    EXPECT_FALSE(fs::exists(path + ".empty"));
    EXPECT_EQ(read_file(path + ".mods.txt"), "(none)\n");
    EXPECT_TRUE(fs::exists(path + ".blank"));
    EXPECT_EQ(fs::file_size(path + ".blank"), 0u);
}

// Each generation moves down one name: the current replay becomes .previous-1, the old .previous-1
// becomes .previous-2, and the old .previous-2 is dropped. Companions travel with their text file.
// The three generations start with different sets of companions, so that one left behind shows up.
TEST(ReplayFileSet, RotationKeepsThreeGenerations) {
    TempDir dir;
    std::string p = dir / "r";
    write_file(p, "GENESISREPLAY 1\nnewest\n");
    write_file(p + ".sav", "newest-sav");
    write_file(p + ".mods.txt", "newest-mods");
    write_file(p + ".previous-1", "GENESISREPLAY 1\nmiddle\n");
    write_file(p + ".previous-1.config.ini", "middle-config");
    write_file(p + ".previous-2", "GENESISREPLAY 1\noldest\n");
    write_file(p + ".previous-2.sav", "oldest-sav");
    write_file(p + ".previous-2.mods.toml", "oldest-toml");
    EXPECT_EQ(record(Format::feedback, 4096,
                     [&](ReplayWriter &w) {
                         ASSERT_TRUE(w.begin(p, "GENESISREPLAY 1\nfresh\n", {}, {}));
                         ASSERT_TRUE(w.snapshot("s", 1, 'K'));
                     }),
              nullptr);
    EXPECT_EQ(read_file(p).substr(0, 28), "GENESISREPLAY 1\nfresh\nS 0 1 ");
    EXPECT_EQ(read_file(p + ".sav"), "s");
    // The new replay was given no sidecars, so the old .mods.txt must have moved away; left in
    // place it would seem to belong to the new one.
    EXPECT_FALSE(fs::exists(p + ".mods.txt"));
    EXPECT_EQ(read_file(p + ".previous-1"), "GENESISREPLAY 1\nnewest\n");
    EXPECT_EQ(read_file(p + ".previous-1.sav"), "newest-sav");
    EXPECT_EQ(read_file(p + ".previous-1.mods.txt"), "newest-mods");
    EXPECT_EQ(read_file(p + ".previous-2"), "GENESISREPLAY 1\nmiddle\n");
    EXPECT_EQ(read_file(p + ".previous-2.config.ini"), "middle-config");
    // The middle generation had no .sav or .mods.toml. Those of the oldest have to be removed
    // outright, since no rename overwrites them, or they would be paired with the wrong replay.
    EXPECT_FALSE(fs::exists(p + ".previous-2.sav"));
    EXPECT_FALSE(fs::exists(p + ".previous-2.mods.toml"));
    // Seven files: the new text and .sav, three of the newest generation and two of the middle
    // one.
    EXPECT_EQ(dir.entries().size(), 7u);
}

// An earlier replay's name holding something else stops the begin before
// anything moves: every generation is still there.
TEST(ReplayFileSet, RotationRefusesForeignEarlierFiles) {
    const char *const generations[] = {"", ".previous-1", ".previous-2"};
    struct Case {
        const char *foreign;  // suffix of the foreign file after the replay path
        const char *first_line;
    } const cases[] = {
        {".previous-1", "notes\n"},
        {".previous-1", "GENESISREPLAY 1"},  // no line end
        {".previous-2", ""},
        {".previous-2", "GENESISREPLAY 10\n"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        std::string p = dir / "r";
        for (const char *g : generations) write_file(p + g, std::string(kReplayHead) + "kept" + g + "\n");
        // Overwrites one of the three valid generations just written, so only that name is
        // foreign. An empty file counts as foreign here, whereas an empty current file is
        // tolerated further down.
        write_file(p + c.foreign, c.first_line);
        EXPECT_STREQ(record(Format::feedback, 4096,
                            [&](ReplayWriter &w) {
                                // begin returns true because it only queues the record. The check
                                // of the earlier files happens when the record is processed, so
                                // status and error can be read only after the drain; from then on
                                // further records are refused.
                                ASSERT_TRUE(w.begin(p, kReplayHead, {}, {}));
                                w.drain();
                                EXPECT_EQ(w.status(), 3);
                                EXPECT_STREQ(w.error(), kEarlierForeign);
                                EXPECT_FALSE(w.line("x"));
                            }),
                     kEarlierForeign)
            << c.foreign << " " << c.first_line;
        // Still three files: the refused begin has not created a data file either.
        EXPECT_EQ(dir.entries().size(), 3u) << c.foreign;
        for (const char *g : generations) {
            // The foreign file must keep its own content too. Building a std::string makes this a
            // comparison of characters, not of pointers.
            std::string want = g == std::string(c.foreign) ? c.first_line : std::string(kReplayHead) + "kept" + g + "\n";
            EXPECT_EQ(read_file(p + g), want) << c.foreign << " " << g;
        }
    }
}

// A current file that does not start like a replay is kept, with its
// companions, under the first "<P>.aside-<n>" whose names are all free; the
// new replay is recorded and nothing is rotated into the earlier generations.
TEST(ReplayFileSet, CurrentFileThatIsNoReplayIsSetAside) {
    for (const char *first_line : {"hello\n", "GENESISREPLAY 1", "GENESISREPLAY 10\n"}) {
        TempDir dir;
        std::string p = dir / "r";
        write_file(p, first_line);
        write_file(p + ".sav", "its-sav");
        // A companion alone is enough to make aside-1 taken, although no file named .aside-1
        // exists. Moving the set there would mix two unrelated sets, so aside-2 is expected.
        write_file(p + ".aside-1.mods.txt", "an earlier one");
        EXPECT_EQ(record(Format::feedback, 4096,
                         [&](ReplayWriter &w) { ASSERT_TRUE(w.begin(p, "GENESISREPLAY 1\nnew\n", {}, {})); }),
                  nullptr)
            << first_line;
        EXPECT_EQ(read_file(p), "GENESISREPLAY 1\nnew\n");
        EXPECT_EQ(read_file(p + ".sav"), "");
        EXPECT_EQ(read_file(p + ".aside-2"), first_line);
        EXPECT_EQ(read_file(p + ".aside-2.sav"), "its-sav");
        EXPECT_EQ(read_file(p + ".aside-1.mods.txt"), "an earlier one");
        // Five files: the new text and .sav, the two set aside, and the earlier companion. No
        // .previous name has appeared.
        EXPECT_EQ(dir.entries().size(), 5u) << first_line;
    }
}

// A kill right after a recording started leaves its text file empty. Each
// later start records anew and the earlier replays stay, however often.
TEST(ReplayFileSet, EmptyCurrentFileNeverCostsTheEarlierReplays) {
    TempDir dir;
    std::string p = dir / "r";
    write_file(p + ".previous-1", "GENESISREPLAY 1\nmiddle\n");
    write_file(p + ".previous-1.sav", "middle-sav");
    write_file(p + ".previous-2", "GENESISREPLAY 1\noldest\n");
    // Three starts, because two earlier generations exist: if each start rotated the empty file
    // in, the second would already have pushed out both real replays.
    for (int start = 1; start <= 3; ++start) {
        // Empties what the previous round recorded, which gives the state of a recording killed at
        // its start.
        write_file(p, "");
        write_file(p + ".sav", "");
        const std::string header = "GENESISREPLAY 1\nstart " + std::to_string(start) + "\n";
        EXPECT_EQ(record(Format::feedback, 4096,
                         [&](ReplayWriter &w) {
                             ASSERT_TRUE(w.begin(p, header, {}, {}));
                             ASSERT_TRUE(w.snapshot("s", 1, 'K'));
                         }),
                  nullptr)
            << start;
        EXPECT_EQ(read_file(p).substr(0, header.size() + 4), header + "S 0 ") << start;
        EXPECT_EQ(read_file(p + ".sav"), "s") << start;
        EXPECT_EQ(read_file(p + ".previous-1"), "GENESISREPLAY 1\nmiddle\n") << start;
        EXPECT_EQ(read_file(p + ".previous-1.sav"), "middle-sav") << start;
        EXPECT_EQ(read_file(p + ".previous-2"), "GENESISREPLAY 1\noldest\n") << start;
        // The count stays at five, so the empty file is not set aside under another name either.
        EXPECT_EQ(dir.entries().size(), 5u) << start;
    }
}

// A session replay simply replaces what is under its name, even a file that is no replay. The two
// files left are the text and its data file, which exists although no snapshot was taken.
TEST(ReplayFileSet, OtherFormatsDoNotRotate) {
    TempDir dir;
    std::string p = dir / "r";
    write_file(p, "foreign\n");
    EXPECT_EQ(record(Format::session, 4096, [&](ReplayWriter &w) { ASSERT_TRUE(w.begin(p, "new\n", {}, {})); }),
              nullptr);
    EXPECT_EQ(read_file(p), "new\n");
    EXPECT_EQ(dir.entries().size(), 2u);
}

// Removal works without a begin, and a name that does not exist is no failure.
TEST(ReplayFileSet, RemoveRecords) {
    TempDir dir;
    write_file(dir / "old", "x");
    EXPECT_EQ(record(Format::session, 4096,
                     [&](ReplayWriter &w) {
                         ASSERT_TRUE(w.remove(dir / "old"));
                         ASSERT_TRUE(w.remove(dir / "never-there"));
                     }),
              nullptr);
    EXPECT_TRUE(dir.entries().empty());
}

// Names are never cut short: a begin whose formed names would not fit in
// 1,500 bytes fails, although the system could open the path itself.
TEST(ReplayFileSet, OverlongNamesFailTheBegin) {
    // The limit applies to the longest name the format can form, not to the replay path. Feedback
    // adds 22 bytes for its rotated names, session 6 and fnv32 4, so the longest path that works
    // differs while the longest formed name is 1,499 bytes each time.
    struct Case {
        Format format;
        size_t length;  // of the replay path
        bool begins;
    } const cases[] = {
        {Format::feedback, 1477, true},   // + ".previous-2.config.ini" is 1,499 bytes
        {Format::feedback, 1478, false},
        {Format::session, 1493, true},    // + ".state"
        {Format::session, 1494, false},
        {Format::fnv32, 1495, true},      // + ".sav"
        {Format::fnv32, 1496, false},
    };
    for (const Case &c : cases) {
        TempDir dir;
        // The length is built from nested folders of 200 characters because file systems commonly
        // limit a single name to 255 bytes.
        std::string folder = dir.path();
        while (folder.size() + 201 < c.length - 20) folder += "/" + std::string(200, 'd');
        fs::create_directories(folder);
        // The loop stops with the last name between 20 and 220 characters long. Even with the 22
        // bytes of the longest suffix it stays within 255, so a failure comes from the total
        // length and not from this one name.
        std::string p = folder + "/" + std::string(c.length - folder.size() - 1, 'n');
        ASSERT_EQ(p.size(), c.length);
        // begin is accepted for the overlong paths as well; the failure appears in the shutdown
        // text, and no file may have been created.
        const char *text = record(c.format, 8192, [&](ReplayWriter &w) { ASSERT_TRUE(w.begin(p, "", {}, {})); });
        EXPECT_EQ(text == nullptr, c.begins) << c.length;
        EXPECT_EQ(fs::exists(p), c.begins) << c.length;
    }
}

// Records reach the disk every 100 ms or so, with the replay still open.
TEST(ReplayFileSet, OpenReplayIsFlushedPeriodically) {
    TempDir dir;
    std::string path = dir / "r";
    auto w = ReplayWriter::create_with_capacity(Format::feedback, 4096);
    ASSERT_TRUE(w->begin(path, kReplayHead, {}, {}));
    ASSERT_TRUE(w->line("I 0\n"));
    // Polls for up to 2 seconds (200 times 10 ms) instead of sleeping a fixed time, so a slow
    // machine does not fail the test. No end, drain or shutdown comes first, as each could bring
    // the bytes to disk by itself.
    for (int i = 0; i < 200 && read_file(path) != "GENESISREPLAY 1\nI 0\n"; ++i) usleep(10000);
    EXPECT_EQ(read_file(path), "GENESISREPLAY 1\nI 0\n");
    EXPECT_EQ(w->shutdown(), nullptr);
}

// A full disk shows up as a file failure; later records are refused.
TEST(ReplayFileSet, FullDiskFailsTheWriter) {
    TempDir dir;
    std::string path = dir / "r";
    std::string big(3000, 'b');
    // The limit must stay above the header and below the 3,000-byte snapshot, so that the begin
    // works and the snapshot's data is what fails.
    FileSizeLimit limit(1000);
    EXPECT_STREQ(record(Format::feedback, 8192,
                        [&](ReplayWriter &w) {
                            ASSERT_TRUE(w.begin(path, kReplayHead, {}, {}));
                            ASSERT_TRUE(w.snapshot(big.data(), big.size(), 'K'));
                            ASSERT_TRUE(w.end());
                            // The calls before it return true since they only queue. The drain
                            // makes sure the failed write has happened before the status is read
                            // and the next begin is tried.
                            w.drain();
                            EXPECT_EQ(w.status(), 3);
                            EXPECT_FALSE(w.begin(path + "2", kReplayHead, {}, {}));
                        }),
                 kFileFailed);
    EXPECT_FALSE(fs::exists(path + "2"));
}

// A file-size limit anywhere leaves whole records only: the text file is a
// run of whole lines of what an unlimited disk holds, the data file a run of
// whole snapshots, and every index line points at bytes that are there.
TEST(ReplayFileSet, AFileSizeLimitLeavesOnlyWholeRecords) {
    const std::string small(3000, 's'), large(100000, 'L');  // the second more than a buffer
    // Once the writer has failed it takes nothing more.
    auto records = [&](ReplayWriter &w, const std::string &path) {
        // Return values are ignored on purpose: under a limit the failure arrives at an
        // unpredictable record, and from then on calls return false.
        w.begin(path, kReplayHead, {}, {});
        w.snapshot(small.data(), small.size(), 'K');
        for (int i = 0; i < 6000; ++i) {
            if (i == 3000) w.snapshot(large.data(), large.size(), 'K');
            // Line lengths vary with i % 23, for example "I 24x" for 24, so that limits and buffer
            // ends fall at different places within a line.
            w.line("I " + std::to_string(i) + std::string(size_t(i % 23), 'x') + "\n");
        }
        w.end();
    };
    TempDir whole_dir;
    const std::string whole_path = whole_dir / "r";
    // The run without a limit is the reference: each limited run below makes the same calls, so
    // its files must be beginnings of these.
    EXPECT_EQ(record(Format::feedback, 8 << 20, [&](ReplayWriter &w) { records(w, whole_path); }), nullptr);
    const std::string text = read_file(whole_path), data = read_file(whole_path + ".sav");
    // Both files must be larger than the largest limit, 70,001 bytes; otherwise that limit would
    // cut only one of them.
    ASSERT_GT(text.size(), 100000u);
    ASSERT_EQ(data.size(), small.size() + large.size());

    // Inside the header, a line, a buffer's worth, past the first snapshot
    // but inside the second.
    for (const rlim_t limit : {rlim_t(5), rlim_t(16), rlim_t(27), rlim_t(65536), rlim_t(65541), rlim_t(70001)}) {
        // Limits 5 and 16 end inside and exactly after the 16-byte header. 27 falls inside the
        // first index line, "S 0 3000 " plus hash and newline, which covers bytes 16 to 33.
        SCOPED_TRACE(limit);
        TempDir dir;
        const std::string path = dir / "r";
        {
            // The inner block ends the cap's life before the results are read and checked.
            FileSizeLimit cap(limit);
            EXPECT_STREQ(record(Format::feedback, 8 << 20, [&](ReplayWriter &w) { records(w, path); }), kFileFailed);
        }
        const std::string cut = read_file(path), cut_data = read_file(path + ".sav");
        EXPECT_LE(cut.size(), limit);
        EXPECT_EQ(text.compare(0, cut.size(), cut), 0) << "not what the whole file starts with";
        EXPECT_TRUE(cut.empty() || cut.back() == '\n') << "a torn line";
        // The data file may hold 0, 3,000 or 103,000 bytes: nothing, the first snapshot, or both.
        EXPECT_TRUE(cut_data.empty() || cut_data.size() == small.size() || cut_data.size() == data.size())
            << cut_data.size() << " bytes: a torn snapshot";
        EXPECT_EQ(data.compare(0, cut_data.size(), cut_data), 0);
        unsigned long long offset, length;
        // The search includes the newline before the S, which an index line has because the header
        // comes first. It matches only at a line start.
        for (size_t at = cut.find("\nS "); at != std::string::npos; at = cut.find("\nS ", at + 1)) {
            ASSERT_EQ(std::sscanf(cut.c_str() + at, "\nS %llu %llu", &offset, &length), 2);
            // "S 3000 100000", for example, requires 103,000 bytes of data. An index line may
            // therefore reach the disk only after its snapshot has.
            EXPECT_LE(offset + length, cut_data.size()) << "an index line without its bytes";
        }
    }
}

// The replay's fixed names in a folder that may hold anything: a FIFO is
// refused without waiting and a link is not written through.
TEST(ReplayFileSet, FifosAndLinksUnderTheNamesAreRefused) {
    // Each case blocks one name the writer is about to create: the data file or one of the two
    // inline sidecars given below. Opening a FIFO for writing normally waits for a reader, and
    // none exists here, so a plain open would hang the test.
    const struct {
        const char *suffix;
        bool fifo;
    } cases[] = {{".sav", true}, {".config.ini", true}, {".sav", false}, {".mods.txt", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + (c.fifo ? " fifo" : " link"));
        TempDir dir;
        const std::string path = dir / "r";
        const std::string victim = dir / "victim";
        write_file(victim, "precious");
        if (c.fifo)
            ASSERT_EQ(mkfifo((path + c.suffix).c_str(), 0600), 0);
        else
            fs::create_symlink(victim, path + c.suffix);
        std::vector<ReplayWriter::Sidecar> inlines = {{"cfg\n", path + ".config.ini"}, {"(none)\n", path + ".mods.txt"}};
        EXPECT_STREQ(record(Format::feedback, 4096,
                            [&](ReplayWriter &w) {
                                w.begin(path, kReplayHead, {}, inlines);
                                w.snapshot("abc", 3, 'K');
                            }),
                     kFileFailed);
        // Writing through the link would have replaced this content.
        EXPECT_EQ(read_file(victim), "precious");
    }
}

// The missing folders are not created. As with other file failures, begin itself succeeds and the
// shutdown text reports it.
TEST(ReplayFileSet, UnwritablePlaceFails) {
    TempDir dir;
    EXPECT_STREQ(
        record(Format::session, 4096, [&](ReplayWriter &w) { ASSERT_TRUE(w.begin(dir / "no/such/r", "", {}, {})); }),
        kFileFailed);
}

// Records whose header or payload straddles the ring's end are read back
// exactly: the snapshot record starts `gap` bytes before the end.
TEST(ReplayFileSet, RecordsStraddlingTheRingEnd) {
    // Small enough for the begin record and one filler line to bring the write position close to
    // the end.
    const uint64_t capacity = 1024;
    std::string snap(40, '\0');
    // Forty different bytes, so a piece that is lost, repeated or read in the wrong order after
    // the wrap changes the result.
    for (size_t i = 0; i < snap.size(); ++i) snap[i] = char('A' + i);
    const std::string snap_hash = reference_hashes({snap}).at(0);
    // A snapshot record is 136 bytes of header and 40 of payload. Gaps 1 to 135 split the header,
    // 136 puts the wrap exactly between header and payload, 150 splits the payload after 14 bytes,
    // and 176 ends the record at the ring's end. With 200 the snapshot fits and leaves 24 bytes,
    // so the frame's header is split instead.
    for (uint64_t gap : {1u, 8u, 100u, 135u, 136u, 150u, 176u, 200u}) {
        TempDir dir;
        std::string path = dir / "r";
        const uint64_t begin_record = 136 + begin_block_bytes(path, "");
        // The line record also has a 136-byte header. Begin record, that header and the filler add
        // up to capacity - gap, which is where the snapshot starts. A change of the header size
        // has to be followed here, or the gaps no longer hit the edges they are chosen for.
        std::string filler(capacity - gap - begin_record - 136, 'f');
        EXPECT_EQ(record(Format::session, capacity,
                         [&](ReplayWriter &w) {
                             ASSERT_TRUE(w.begin(path, "", {}, {}));
                             ASSERT_TRUE(w.line(filler));
                             // The first two records fill all but `gap` bytes of the ring. For
                             // gaps below 176 the snapshot has room only once they have been
                             // consumed.
                             w.drain();
                             ASSERT_TRUE(w.snapshot(snap.data(), snap.size(), 'W'));
                             ReplayWriter::Part part{"abcdefghi", 9, false};
                             ASSERT_TRUE(w.frame(77, &part, 1));
                         }),
                  nullptr);
        EXPECT_EQ(read_file(path), filler + "S 0 40 " + snap_hash + " W\nH 77 4dde0bafc5013908\n")
            << "gap " << gap;
        EXPECT_EQ(read_file(path + ".state"), snap) << "gap " << gap;
    }
}

namespace {

// Suffixes of one generation's files. The empty one is the text file, and the helpers below use
// that to tell it from its companions.
constexpr const char *kGenerationFiles[] = {"", ".sav", ".config.ini", ".mods.toml", ".mods.txt"};

// Every file of one generation, named `at`, holding `tag` in each.
void write_generation(const std::string &at, const std::string &tag, bool replay = true) {
    // Companions hold the tag plus their own suffix, so "middle" gives "middle.sav" in the .sav
    // file. A file that ends up under the wrong generation or the wrong suffix is recognised by
    // its content.
    for (const char *f : kGenerationFiles)
        write_file(at + f, *f ? tag + f : (replay ? std::string(kReplayHead) : "notes\n") + tag + "\n");
}

// `at` is the name after the move, while `tag` is the one the files were written with; `replay`
// must be the same as in the write, as it selects the expected first line.
void expect_generation(const std::string &at, const std::string &tag, bool replay = true) {
    for (const char *f : kGenerationFiles)
        EXPECT_EQ(read_file(at + f), *f ? tag + f : (replay ? std::string(kReplayHead) : "notes\n") + tag + "\n")
            << at << f;
}

}  // namespace

// A kill at any step of the rotation (each rename or removal) leaves what the
// next start makes whole: every generation with all its files under one name,
// the two earlier ones kept, nothing else.
TEST(ReplayFileSet, ARotationCutShortAtAnyStepIsFinishedWholeAtTheNextStart) {
    using tarvex::diagnostics::g_replay_file_steps_left;
    int k = 0;
    // Each round allows one more step than the last, so every place where the rotation can stop is
    // tried in turn, starting with no step at all. The loop ends by itself at the first start that
    // is not cut short.
    for (;; ++k) {
        SCOPED_TRACE(k);
        TempDir dir;
        const std::string p = dir / "r";
        write_generation(p, "newest");
        write_generation(p + ".previous-1", "middle");
        write_generation(p + ".previous-2", "oldest");
        g_replay_file_steps_left = k;
        const char *cut = record(Format::feedback, 4096, [&](ReplayWriter &w) { w.begin(p, "GENESISREPLAY 1\ncut\n", {}, {}); });
        // Lifts the step limit again, so that the second start can finish. It has to come before
        // the break as well, or later tests would inherit the limit.
        g_replay_file_steps_left = -1;
        if (!cut) break;  // k steps were enough for the whole rotation
        EXPECT_EQ(record(Format::feedback, 4096,
                         [&](ReplayWriter &w) { ASSERT_TRUE(w.begin(p, "GENESISREPLAY 1\nnext\n", {}, {})); }),
                  nullptr);
        EXPECT_EQ(read_file(p), "GENESISREPLAY 1\nnext\n");
        // The result is the same for every k. If the cut came after all moves, the next start must
        // not rotate again, or "newest" would land in .previous-2 and "middle" would be lost.
        expect_generation(p + ".previous-1", "newest");
        expect_generation(p + ".previous-2", "middle");
        EXPECT_EQ(dir.entries().size(), 12u);  // the new replay and its .sav, two whole generations
    }
    // Five files go, five and five move.
    EXPECT_GE(k, 15);

    // A current file that is no replay is set aside whole, however a kill
    // cut its move short.
    for (int cut_at = 0;; ++cut_at) {
        SCOPED_TRACE(cut_at);
        TempDir dir;
        const std::string p = dir / "r";
        write_generation(p, "other", false);
        // Makes aside-1 taken, so the set belongs in aside-2. When some files have already moved
        // there, the next start has to go on with aside-2 although its names are no longer all
        // free; choosing a new number would split the set.
        write_file(p + ".aside-1", "an earlier one");
        write_file(p + ".aside-1.mods.txt", "its mods");
        g_replay_file_steps_left = cut_at;
        const char *cut = record(Format::feedback, 4096, [&](ReplayWriter &w) { w.begin(p, "GENESISREPLAY 1\ncut\n", {}, {}); });
        g_replay_file_steps_left = -1;
        if (!cut) break;
        EXPECT_EQ(record(Format::feedback, 4096,
                         [&](ReplayWriter &w) { ASSERT_TRUE(w.begin(p, "GENESISREPLAY 1\nnext\n", {}, {})); }),
                  nullptr);
        expect_generation(p + ".aside-2", "other", false);
        EXPECT_EQ(read_file(p + ".aside-1"), "an earlier one");
        EXPECT_EQ(read_file(p + ".aside-1.mods.txt"), "its mods");
        // Nine files: five set aside, two earlier ones under aside-1, and the new text with its
        // .sav.
        EXPECT_EQ(dir.entries().size(), 9u);
    }
}
