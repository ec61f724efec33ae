// The build's copy of the game's evidence files: addresses folded in and kept,
// the copy rewritten only when it gains one, and anything but the game's own
// kind of file (a link, FIFO, device, directory, oversized file) skipped
// with a note, without waiting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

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
    "  0x0012AB, # session 1 frame 5 sp_ret $000300\n"
    "  0x000200,\n"
    "]\n";

ino_t inode(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(EvidenceSnapshot, FoldsTheGamesAddressesIntoTheCopyAndKeepsThemAll) {
    TempDir dir;
    const std::string copy = dir / "0_dispatch_misses.toml";
    // No file yet: an empty copy, which the generator reads as no entries.
    std::string note = "x";
    ASSERT_TRUE(cg_snapshot_evidence(dir / "dispatch_misses.toml", copy, &note));
    EXPECT_EQ(note, "");
    EXPECT_EQ(read_file(copy), "extra = [\n]\n");

    write_file(copy, "extra = [\n  0x100,\n  0x12ab,\n]\n");
    write_file(dir / "dispatch_misses.toml", kGameFile);
    ASSERT_TRUE(cg_snapshot_evidence(dir / "dispatch_misses.toml", copy, &note));
    EXPECT_EQ(note, "");
    EXPECT_EQ(read_file(copy), "extra = [\n  0x100,\n  0x200,\n  0x12ab,\n]\n");

    // Nothing new (the game moved its entries aside): the copy is left as it
    // is, so nothing downstream reruns.
    const ino_t before = inode(copy);
    write_file(dir / "dispatch_misses.toml", "format_version = 1\n[functions]\nextra = [\n  0x000200,\n]\n");
    ASSERT_TRUE(cg_snapshot_evidence(dir / "dispatch_misses.toml", copy, &note));
    std::remove((dir / "dispatch_misses.toml").c_str());
    ASSERT_TRUE(cg_snapshot_evidence(dir / "dispatch_misses.toml", copy, &note));
    EXPECT_EQ(inode(copy), before);
    EXPECT_EQ(read_file(copy), "extra = [\n  0x100,\n  0x200,\n  0x12ab,\n]\n");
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
        EXPECT_EQ(run.err, "skipped " + source + ": " + c.reason);
        EXPECT_EQ(read_file(copy), kept);
    }
    // A link to a file of the game's own kind is not followed either: it
    // could name any file of the machine.
    write_file(dir / "elsewhere.toml", kGameFile);
    ASSERT_EQ(symlink((dir / "elsewhere.toml").c_str(), (dir / "linked.toml").c_str()), 0);
    write_file(dir / "copy", kept);
    std::string note;
    ASSERT_TRUE(cg_snapshot_evidence(dir / "linked.toml", dir / "copy", &note));
    EXPECT_EQ(note, "skipped " + (dir / "linked.toml") + ": a symbolic link");
    EXPECT_EQ(read_file(dir / "copy"), kept);
}

}  // namespace
