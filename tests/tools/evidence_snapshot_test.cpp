// The build's copy of the game's evidence files: the addresses the files
// hold and no others, within the evidence bounds, the copy rewritten only
// when it changes, and anything but the game's own kind of file (a link,
// FIFO, device, directory, oversized file) skipped with a note, without
// waiting.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "../state/temp_dir.h"
#include "codegen.h"
#include "evidence_limits.h"
#include "special_files.h"

namespace {

// A file as the game writes it: header comments, then one array.
const char kGameFile[] =
    "# Dispatch misses: computed-dispatch targets that had no generated function.\n"
    "# game:           QZ5 (TEST)\n"
    "# entries:        2\n"
    "format_version = 1\n"
    "evidence_kind = \"dispatch_miss\"\n"
    "\n"
    "[functions]\n"
    "extra = [\n"
    "  0x0012AA, # session 1 frame 5 sp_ret $000300\n"
    "  0x000200,\n"
    "]\n";

// The end of the line for a file skipped.
const std::string kTakenBefore = "; the build goes on with the evidence taken before";

ino_t inode(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The copy holds what the game's files hold: the table and the earlier
// builds' entries the game moved aside beside it, nothing they no longer hold.
TEST(EvidenceSnapshot, TheCopyHoldsWhatTheGamesFilesHoldAndNothingElse) {
    TempDir dir;
    const std::string source = dir / "dispatch_misses.toml";
    const std::string copy = dir / "0_dispatch_misses.toml";
    // No file yet: an empty copy, which the generator reads as no entries.
    std::string note = "x";
    ASSERT_TRUE(cg_snapshot_evidence(source, copy, &note));
    EXPECT_EQ(note, "");
    EXPECT_EQ(read_file(copy), "extra = [\n]\n");

    // A copy of an earlier build holds $000300, which no file holds any more.
    write_file(copy, "extra = [\n  0x300,\n  0x12aa,\n]\n");
    write_file(source, kGameFile);
    ASSERT_TRUE(cg_snapshot_evidence(source, copy, &note));
    EXPECT_EQ(note, "");
    EXPECT_EQ(read_file(copy), "extra = [\n  0x200,\n  0x12aa,\n]\n");

    // The game moved its entries aside for a new build and noted one more:
    // the copy holds the same addresses and more, and is rewritten.
    ASSERT_EQ(std::rename(source.c_str(), (dir / "dispatch_misses.prev.toml").c_str()), 0);
    write_file(source, "format_version = 1\n[functions]\nextra = [\n  0x000200,\n]\n");
    ino_t before = inode(copy);
    ASSERT_TRUE(cg_snapshot_evidence(source, copy, &note));
    EXPECT_EQ(inode(copy), before) << "nothing changed: the generator does not rerun";
    write_file(dir / "dispatch_misses.prev.7.toml", "extra = [\n  0x004000,\n]\n");
    ASSERT_TRUE(cg_snapshot_evidence(source, copy, &note));
    EXPECT_EQ(read_file(copy), "extra = [\n  0x200,\n  0x12aa,\n  0x4000,\n]\n");

    // What the user deletes leaves the copy: one file, then all of them.
    std::remove((dir / "dispatch_misses.prev.toml").c_str());
    ASSERT_TRUE(cg_snapshot_evidence(source, copy, &note));
    EXPECT_EQ(read_file(copy), "extra = [\n  0x200,\n  0x4000,\n]\n");
    std::remove((dir / "dispatch_misses.prev.7.toml").c_str());
    std::remove(source.c_str());
    ASSERT_TRUE(cg_snapshot_evidence(source, copy, &note));
    EXPECT_EQ(note, "");
    EXPECT_EQ(read_file(copy), "extra = [\n]\n");
}

// "0x%06X,\n" for each address of [from, to) in steps of `step`, in an array.
std::string every(uint32_t from, uint32_t to, uint32_t step) {
    std::string text = "[functions]\nextra = [\n";
    char line[16];
    for (uint32_t a = from; a < to; a += step) {
        snprintf(line, sizeof line, "0x%06X,\n", (unsigned)a);
        text += line;
    }
    return text + "]\n";
}

// Only addresses that can name an instruction of the game's image are taken
// ($000200 up to the end of the 1 MiB ROM area, even), at most 16,384 of
// them (the first in the file's order); one line says what was dropped.
TEST(EvidenceSnapshot, AFileBeyondTheBoundsIsTakenInPartWithOneLine) {
    TempDir dir;
    const std::string source = dir / "dispatch_misses.toml";
    const std::string copy = dir / "copy.toml";
    const struct Case {
        const char *what;
        std::string text;
        size_t kept;
        uint32_t first, last;  // of the copy, sorted
        const char *dropped;   // the line's words after the file name, "" for none
    } cases[] = {
        // 524,288 even addresses: 256 in the vectors and header, then the
        // first 16,384 after them ($000200-$0081FE), 524,288 - 256 - 16,384
        // beyond.
        {"every even address", every(0, 0x100000, 2), 16384, 0x200, 0x81FE,
         ": kept 16384 of its addresses; dropped 507648 beyond the 16384 the evidence may hold and 256 that name no "
         "instruction of the image; the build goes on with those kept"},
        {"odd, in the header, past the ROM area, work RAM",
         "extra = [\n  0x000301,\n  0x0001FE,\n  0x100000,\n  0xFF0000,\n  0x0FFFFE,\n  0x000200,\n]\n", 2,
         0x200, 0xFFFFE,
         ": kept 2 of its addresses; dropped 4 that name no instruction of the image; the build goes on with "
         "those kept"},
        {"exactly as many as a table holds", every(0x200, 0x200 + 2 * 16384, 2), 16384, 0x200, 0x81FE, ""},
        {"one more than that, the last dropped", every(0x200, 0x200 + 2 * 16385, 2), 16384, 0x200, 0x81FE,
         ": kept 16384 of its addresses; dropped 1 beyond the 16384 the evidence may hold; the build goes on with "
         "those kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(source, c.text);
        std::string note;
        ASSERT_TRUE(cg_snapshot_evidence(source, copy, &note));
        EXPECT_EQ(note, *c.dropped ? source + c.dropped : "");
        std::vector<uint32_t> held;
        cg_parse_evidence(read_file(copy), &held);
        EXPECT_EQ(held.size(), c.kept);
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(held.front(), c.first);
        EXPECT_EQ(held.back(), c.last);
    }
    // A full table: the earlier builds' files beside it are not read.
    write_file(source, every(0x200, 0x200 + 2 * 16384, 2));
    write_file(dir / "dispatch_misses.prev.toml", every(0x10000, 0x10100, 2));
    write_file(dir / "dispatch_misses.prev.3.toml", every(0x10000, 0x10100, 2));
    std::string note;
    ASSERT_TRUE(cg_snapshot_evidence(source, copy, &note));
    EXPECT_EQ(note, "2 more file(s) beside " + source + " not read: the evidence holds the 16384 addresses it may");
    std::vector<uint32_t> held;
    cg_parse_evidence(read_file(copy), &held);
    EXPECT_EQ(held.size(), 16384u);
    EXPECT_EQ(held.back(), 0x81FEu);
}

// A table and its spares are read up to 64 MiB together, whatever they hold:
// spares of addresses the build drops (odd ones here) no longer keep the
// reading going file after file. One line names the file the bound stopped
// in and what was left, and the copy holds what was kept before it.
TEST(EvidenceSnapshot, ATableAndItsSparesAreReadUpTo64MiBTogether) {
    TempDir dir;
    const std::string source = dir / "dispatch_misses.toml";
    write_file(source, "extra = [\n  0x0400,\n]\n");  // 22 bytes
    // 1 MiB of odd addresses: 131,072 lines of 8 bytes. The spares .prev and
    // .prev.1-.prev.68 are that file, .prev.69 names $000800.
    std::string odd;
    for (int i = 0; i < 131072; ++i) odd += "0x0201,\n";
    const std::string first = dir / "dispatch_misses.prev.toml";
    write_file(first, odd);
    for (int n = 1; n <= 68; ++n)
        ASSERT_EQ(link(first.c_str(), (dir / ("dispatch_misses.prev." + std::to_string(n) + ".toml")).c_str()), 0);
    write_file(dir / "dispatch_misses.prev.69.toml", "extra = [\n  0x000800,\n]\n");
    const std::string copy = dir / "copy.toml";
    std::string note;
    ASSERT_TRUE(cg_snapshot_evidence(source, copy, &note));
    // 67,108,864 bytes: the table's 22, 63 spares of 1,048,576 (.prev to
    // .prev.62), then 1,048,554 of .prev.63, its last whole line ending at
    // 1,048,552 (131,069 lines); .prev.64-.prev.69 not opened.
    std::vector<std::string> lines;
    for (size_t at = 0; at <= note.size();) {
        const size_t end = std::min(note.find('\n', at), note.size());
        lines.push_back(note.substr(at, end - at));
        at = end + 1;
    }
    const std::string dropped = " that name no instruction of the image; the build goes on with those kept";
    ASSERT_EQ(lines.size(), 65u) << note.substr(0, 2000);
    EXPECT_EQ(lines[0], first + ": kept 0 of its addresses; dropped 131072" + dropped);
    EXPECT_EQ(lines[63],
              (dir / "dispatch_misses.prev.63.toml") + ": kept 0 of its addresses; dropped 131069" + dropped);
    EXPECT_EQ(lines[64], "stopped reading at " + (dir / "dispatch_misses.prev.63.toml") +
                             " after 1048554 of its 1048576 bytes, and 6 more file(s) not opened: a table's evidence "
                             "files are read up to 64 MiB together; the build goes on with the addresses kept");
    EXPECT_EQ(read_file(copy), "extra = [\n  0x400,\n]\n");
}

// Where the bound falls: a line it cuts is left out, and a file it leaves
// nothing for is counted, not opened.
TEST(EvidenceSnapshot, TheBoundLeavesOutTheLineItCuts) {
    TempDir dir;
    write_file(dir / "a", "0x400,\n0x402,\n");  // 14 bytes
    write_file(dir / "b", "0x404,\n");
    const struct Case {
        uint64_t left;
        const char *text;     // of a
        uint64_t after;       // left after a
        bool b_opened;
        const char *line;     // "" or the line, after "stopped reading at <a> "
    } cases[] = {
        {14, "0x400,\n0x402,\n", 0, false, ""},
        {15, "0x400,\n0x402,\n", 1, true, ""},
        {10, "0x400,\n", 0, false, "after 10 of its 14 bytes, and 1 more file(s) not opened"},
        {5, "", 0, false, "after 5 of its 14 bytes, and 1 more file(s) not opened"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.left);
        CgEvidenceReading reading;
        reading.left = c.left;
        std::string text;
        ASSERT_FALSE(cg_evidence_spent(&reading, dir / "a"));
        ASSERT_EQ(cg_read_evidence(dir / "a", true, &reading, &text), 0);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(reading.left, c.after);
        EXPECT_EQ(cg_evidence_spent(&reading, dir / "b"), !c.b_opened);
        const std::string tail = ": a table's evidence files are read up to 64 MiB together; the build goes on with "
                                 "the addresses kept";
        EXPECT_EQ(cg_evidence_unread(reading), *c.line ? "stopped reading at " + (dir / "a") + " " + c.line + tail
                                               : c.b_opened ? "" : "1 more file(s) not opened" + tail);
    }
}

// The generator takes at most one table's worth from all its files together,
// and only addresses inside the image it translates.
TEST(EvidenceSnapshot, TheGeneratorTakesOneTablesWorthFromAllItsFiles) {
    CgEvidence taken;
    const CgEvidenceTaken first = cg_take_evidence(every(0x200, 0x200 + 2 * 16000, 2), 0x40000, &taken);
    EXPECT_EQ(first.kept, 16000u);
    EXPECT_EQ(cg_evidence_drops("a", first), "");
    // From the last 200 held to 100 past the end of a 256 KiB image: 384
    // fill the table, the 114,432 after them up to $03FFFE are beyond it.
    const CgEvidenceTaken second = cg_take_evidence(every(0x200 + 2 * 15800, 0x40000 + 200, 2), 0x40000, &taken);
    EXPECT_EQ(second.kept, 384u);
    EXPECT_EQ(second.beyond, 114432u);
    EXPECT_EQ(second.outside, 100u);
    EXPECT_EQ(taken.addresses.size(), 16384u);
}

TEST(EvidenceSnapshot, AnythingButTheGamesKindOfFileIsSkippedWithANote) {
    TempDir dir;
    const struct {
        SpecialFileKind kind;
        const char *reason;
    } specials[] = {
        {kSpecialFifo, "not a regular file (a directory, FIFO or device)"},
        {kSpecialDevZeroLink, "a symbolic link"},
        {kSpecialDirectory, "not a regular file (a directory, FIFO or device)"},
        {kSpecialOverCap, "too large for this kind of file"},
    };
    const std::string kept = "extra = [\n  0x100,\n]\n";
    int n = 0;
    for (const auto &c : specials) {
        const std::string source = dir / ("source" + std::to_string(n));
        const std::string copy = dir / ("copy" + std::to_string(n++));
        SCOPED_TRACE(source);
        ASSERT_TRUE(make_special_file(c.kind, source, kEvidenceFileMax));
        write_file(copy, kept);
        const BoundedRun run = run_bounded([&] {
            std::string note;
            if (!cg_snapshot_evidence(source, copy, &note)) return 2;
            fprintf(stderr, "%s", note.c_str());
            return 0;
        });
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, "skipped " + source + ": " + c.reason + kTakenBefore);
        EXPECT_EQ(read_file(copy), kept);
    }
    // A link to a file of the game's own kind is not followed either: it
    // could name any file of the machine.
    write_file(dir / "elsewhere.toml", kGameFile);
    ASSERT_EQ(symlink((dir / "elsewhere.toml").c_str(), (dir / "linked.toml").c_str()), 0);
    write_file(dir / "copy", kept);
    std::string note;
    ASSERT_TRUE(cg_snapshot_evidence(dir / "linked.toml", dir / "copy", &note));
    EXPECT_EQ(note, "skipped " + (dir / "linked.toml") + ": a symbolic link" + kTakenBefore);
    EXPECT_EQ(read_file(dir / "copy"), kept);
}

}  // namespace
