// Diagnostic session files: names, whole-file writes, retention, adoption and
// the bug-report ZIP checked by Python's zipfile.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <stdexcept>

#include "session_files.h"
#include "special_files.h"
#include "temp_dir.h"
#include "zip_check.h"

namespace fs = std::filesystem;
using namespace tarvex::diagnostics;

namespace {

std::string thrown(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return e.what();
    }
    return "";
}

std::vector<std::string> sorted_entries(const TempDir &dir)
{
    std::vector<std::string> names = dir.entries();
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(SessionFiles, NumbersArePaddedAndNeverCut)
{
    struct Case { uint64_t value; uint32_t width; const char *text; };
    const Case cases[] = {
        {5, 6, "000005"}, {0, 12, "000000000000"}, {1234567, 6, "1234567"}, {42, 0, "42"},
        {18446744073709551615ull, 6, "18446744073709551615"},
    };
    for (const Case &c : cases) EXPECT_EQ(number(c.value, c.width), c.text) << c.value;
}

TEST(SessionFiles, WriteChecksTheFlushAndTheClose)
{
    TempDir dir;
    write(dir / "a.bin", Bytes{1, 2, 3});
    EXPECT_EQ(read_file(dir / "a.bin"), std::string("\x01\x02\x03", 3));
    write(dir / "a.bin", Bytes{});
    EXPECT_EQ(read_file(dir / "a.bin"), "");
    EXPECT_EQ(thrown([&] { write(dir / "missing/a.bin", Bytes{1}); }), "diagnostics storage write failed");
    // 100 bytes fit the stream buffer: only the flush meets the full disk.
    FileSizeLimit limit(10);
    EXPECT_EQ(thrown([&] { write(dir / "b.bin", Bytes(100, 7)); }), "diagnostics storage write failed");
}

TEST(SessionFiles, ReadRefusesMissingAndOversizedInputs)
{
    TempDir dir;
    write_file(dir / "x", "abc");
    EXPECT_EQ(read(dir / "x"), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(thrown([&] { read(dir / "none"); }), "diagnostics report input unavailable");
    ASSERT_EQ(truncate((dir / "x").c_str(), 134217729), 0);   // sparse: one byte over 128 MiB
    EXPECT_EQ(thrown([&] { read(dir / "x"); }), "diagnostics report input too large");
}

// A FIFO in a report input's place does not hold the report; a device, a
// folder or a file over 128 MiB is refused, never read as empty or endless.
TEST(SessionFiles, ReadRefusesWhatIsNoRegularFile)
{
    const std::string expected[] = {"diagnostics report input unavailable", "diagnostics report input unavailable",
                                    "diagnostics report input unavailable", "diagnostics report input too large"};
    int n = 0;
    for (const SpecialFileCase &c : kSpecialFileCases) {
        TempDir dir;
        const std::string path = dir / "input";
        ASSERT_TRUE(make_special_file(c.kind, path, 134217728)) << c.name;
        const std::string want = expected[n++];
        const BoundedRun run = run_bounded([&] { return thrown([&] { read(path); }) == want ? 0 : 1; });
        EXPECT_EQ(run.code, 0) << c.name;
    }
}

TEST(SessionFiles, OwnedNames)
{
    struct Case { const char *name; bool owned; };
    const Case cases[] = {
        {"segment-a-000001.replay", true}, {"segment-.replay", true}, {"segment.replay", false},
        {"segment-a.replay.state", false}, {"xsegment-a.replay", false}, {"segment-replay", false},
    };
    for (const Case &c : cases) EXPECT_EQ(owned_name(c.name, "segment-", ".replay"), c.owned) << c.name;
}

TEST(SessionFiles, PruneFlatKeepsTheGreatestNamesAndLeavesLinksAndDirectories)
{
    TempDir dir;
    for (char c = 'a'; c <= 'j'; ++c) write_file(dir / (std::string("session-") + c + ".log"), "x");
    fs::create_directory(dir / "session-0dir.log");
    fs::create_symlink(dir / "session-a.log", dir / "session-0link.log");
    write_file(dir / "other.log", "x");
    prune_flat(dir.path(), "session-", ".log", 8);
    EXPECT_EQ(sorted_entries(dir),
              (std::vector<std::string>{"other.log", "session-0dir.log", "session-0link.log", "session-c.log",
                                        "session-d.log", "session-e.log", "session-f.log", "session-g.log",
                                        "session-h.log", "session-i.log", "session-j.log"}));
}

TEST(SessionFiles, CompanionsGoToTheLongestReplayName)
{
    std::vector<std::string> replays = {"segment-a.replay", "segment-a.replay.b.replay", "segment-c.replay"};
    std::vector<std::string> others = {"segment-a.replay.state", "segment-a.replay.b.replay.state",
                                       "segment-a.replay.config.ini", "segment-c.replay", "segment-c.replax",
                                       "session-x.log"};
    auto got = companion_names(replays, others);
    EXPECT_EQ(got[0], (std::vector<size_t>{0, 2}));
    EXPECT_EQ(got[1], (std::vector<size_t>{1}));
    EXPECT_TRUE(got[2].empty());
}

TEST(SessionFiles, AdoptionDropsTheSmallestNamesWithTheirCompanions)
{
    TempDir dir;
    for (int i = 0; i < 400; ++i) {
        std::string name = "segment-x-" + number(i, 12) + ".replay";
        write_file(dir / name, "r");
        write_file(dir / (name + ".state"), "ss");
    }
    std::deque<HistoryEntry> entries;
    uint64_t retained = 0;
    adopt_history(dir.path(), 360, 1u << 30, entries, retained);
    ASSERT_EQ(entries.size(), 360u);
    EXPECT_EQ(retained, 360u * 3);
    EXPECT_EQ(entries.front().file_path.filename(), "segment-x-000000000040.replay");
    EXPECT_EQ(entries.front().files.size(), 2u);
    EXPECT_EQ(entries.front().entry_segment, 0u);
    EXPECT_EQ(dir.entries().size(), 720u);
    EXPECT_FALSE(fs::exists(dir / "segment-x-000000000039.replay.state"));
    EXPECT_TRUE(fs::exists(dir / "segment-x-000000000040.replay.state"));
}

TEST(SessionFiles, AdoptionHoldsTheByteBudgetAndSkipsLinksAndDirectories)
{
    TempDir dir;
    write_file(dir / "segment-.replay", "1234");
    write_file(dir / "segment-.replay.state", "123456");
    write_file(dir / "segment.replay", "x");
    write_file(dir / "segment-b.replay", "12");
    write_file(dir / "segment-b.replay.mods.txt", "1");
    fs::create_directory(dir / "segment-x-000000000001.replay");
    fs::create_symlink(dir / "segment-b.replay", dir / "segment-y-000000000001.replay");
    std::deque<HistoryEntry> entries;
    uint64_t retained = 0;
    adopt_history(dir.path(), 360, 13, entries, retained);
    // "segment-.replay" (10 bytes with its data file) and "segment-b.replay"
    // (3) make 13: within the budget.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].file_path.filename(), "segment-.replay");
    EXPECT_EQ(entries[0].bytes, 10u);
    EXPECT_EQ(retained, 13u);
    entries.clear();
    retained = 0;
    adopt_history(dir.path(), 360, 12, entries, retained);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].file_path.filename(), "segment-b.replay");
    EXPECT_EQ(sorted_entries(dir),
              (std::vector<std::string>{"segment-b.replay", "segment-b.replay.mods.txt", "segment-x-000000000001.replay",
                                        "segment-y-000000000001.replay", "segment.replay"}));
}

TEST(SessionFiles, ScreenshotPpm)
{
    const uint32_t pixels[2] = {0xFF102030u, 0x00405060u};
    Bytes want = {'P', '6', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    EXPECT_EQ(screenshot_ppm(pixels, 2, 2, 1), want);
    struct Case { const uint32_t *pixels; uint64_t count; uint32_t width, height; };
    static uint32_t big[4097];
    const Case none[] = {{pixels, 0, 0, 1}, {big, 4097, 4097, 1}, {pixels, 2, 2, 0}, {nullptr, 2, 2, 1},
                         {pixels, 3, 2, 1}, {pixels, 1, 2, 1}};
    for (const Case &c : none) EXPECT_TRUE(screenshot_ppm(c.pixels, c.count, c.width, c.height).empty()) << c.width;
    static uint32_t edge[4096];
    EXPECT_EQ(screenshot_ppm(edge, 4096, 4096, 1).size(), 14u + 4096 * 3);   // "P6\n4096 1\n255\n"
}

TEST(SessionFiles, ZipOpensInPythonWithItsEntriesAndBytes)
{
    TempDir dir;
    write_file(dir / "a.src", "hello");
    write_file(dir / "empty.src", "");
    std::string big(70000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    write_file(dir / "big.src", big);
    Zip zip(dir / "t.zip");
    ASSERT_TRUE(zip.is_open());
    zip.put("report.txt", "hello", 5);
    zip.put("empty", nullptr, 0);
    zip.put("replays/big", big.data(), big.size());
    zip.finish();
    EXPECT_EQ(zip_check(dir / "t.zip", {{"report.txt", dir / "a.src"}, {"empty", dir / "empty.src"},
                                        {"replays/big", dir / "big.src"}}),
              "ok");
    // Hand-counted: 3 local headers (30 + name), data, 3 central records (46 + name), end record.
    EXPECT_EQ(fs::file_size(dir / "t.zip"), (30 + 10 + 5) + (30 + 5) + (30 + 11 + 70000) + (46 + 10) + (46 + 5) +
                                                (46 + 11) + 22u);
}

TEST(SessionFiles, ZipRefusesAnOversizedName)
{
    TempDir dir;
    Zip zip(dir / "t.zip");
    EXPECT_EQ(thrown([&] { zip.put(std::string(65536, 'n'), "x", 1); }), "diagnostic entry too large");
}

TEST(SessionFiles, BugReportFailuresLeaveNoPartialFile)
{
    TempDir dir;
    write_file(dir / "h.replay", "h");
    write_file(dir / "s.log", "log");
    fs::create_symlink(dir / "h.replay", dir / "link.replay");
    BugReport base;
    base.root = dir.path();
    base.archive = dir / "bug-report-x-000000000001.zip";
    base.text = "t";
    struct Case { const char *label; fs::path log; std::vector<fs::path> history; const char *text; };
    const Case cases[] = {
        {"missing history", {}, {dir / "h.replay", dir / "h.replay.state"}, "diagnostics report input unavailable"},
        {"missing log", dir / "none.log", {}, "diagnostics report input unavailable"},
        {"linked log", dir / "link.replay", {}, "diagnostic log is a symlink"},
        {"linked history", dir / "s.log", {dir / "link.replay"}, "diagnostic history is a symlink"},
    };
    for (const Case &c : cases) {
        BugReport r = base;
        r.log_path = c.log;
        r.history = c.history;
        EXPECT_EQ(thrown([&] { write_bug_report(r); }), c.text) << c.label;
        EXPECT_FALSE(fs::exists(dir / "bug-report-x-000000000001.zip.partial")) << c.label;
        EXPECT_FALSE(fs::exists(dir / "bug-report-x-000000000001.zip")) << c.label;
    }
    BugReport r = base;
    r.archive = dir / "missing/bug-report-x-000000000001.zip";
    EXPECT_EQ(thrown([&] { write_bug_report(r); }), "cannot create diagnostic report");
}

TEST(SessionFiles, ThreeReportsLeaveTheTwoGreatestNames)
{
    TempDir dir;
    write_file(dir / "report.src", "text");
    for (int i = 1; i <= 3; ++i) {
        BugReport r;
        r.root = dir.path();
        r.archive = dir / ("bug-report-x-" + number(i, 12) + ".zip");
        r.text = "text";
        write_bug_report(r);
    }
    EXPECT_EQ(sorted_entries(dir), (std::vector<std::string>{"bug-report-x-000000000002.zip",
                                                             "bug-report-x-000000000003.zip", "report.src"}));
    EXPECT_EQ(zip_check(dir / "bug-report-x-000000000003.zip", {{"report.txt", dir / "report.src"}}), "ok");
}
