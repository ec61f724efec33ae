// Crash reports, the crash log and the trap endings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "core_test_util.h"

namespace {

// Compares crash report text with a processor state set by hand, and checks how reports gather in
// a log file and what a double fault prints. A test writes registers and stack words into the
// core's globals, then report() renders them into a string to search. The symbol table and log
// path are globals too, so SetUp gives each test an empty table and its own path, and TearDown
// resets them so that no pointer into a finished test remains.
class CrashTest : public ::testing::Test {
protected:
    std::string log_path;
    void SetUp() override {
        core_reset_state();
        s_symbols = nullptr;
        s_symbol_count = 0;
        char tmpl[] = "/tmp/crash_log_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        // Only the unique name is wanted: with the file gone, a test starts without a log.
        unlink(tmpl);
        log_path = tmpl;
        s_log_path = log_path.c_str();
    }
    void TearDown() override {
        unlink(log_path.c_str());
        s_log_path = "last_error.log";
        s_symbols = nullptr;
        s_symbol_count = 0;
    }
    // buf and len can be relied on only once fclose has flushed the stream, and the buffer is then
    // the caller's to free. The fixed arguments come out as WRITE $123456 and frame=7.
    static std::string report(const char *reason = "test") {
        char *buf = nullptr;
        size_t len = 0;
        FILE *f = open_memstream(&buf, &len);
        crash_report_dump(f, reason, 0x123456, 1, 7);
        fclose(f);
        std::string s(buf, len);
        free(buf);
        return s;
    }
    // Stores v high byte first, as the 68000 does, at a 16-bit index into work RAM: 0x1234 at
    // 0xFF00 fills 0xFF00 to 0xFF03 with 00 00 12 34.
    static void put_long(uint32_t at, uint32_t v) {
        g_ram[at & 0xFFFF] = (uint8_t)(v >> 24), g_ram[(at + 1) & 0xFFFF] = (uint8_t)(v >> 16);
        g_ram[(at + 2) & 0xFFFF] = (uint8_t)(v >> 8), g_ram[(at + 3) & 0xFFFF] = (uint8_t)v;
    }
};

TEST_F(CrashTest, ReportLayoutWithEmptySymbolTable) {
    g_cpu.A[7] = 0xFFFF00;
    g_cpu.D[0] = 0xDEADBEEF;
    g_cpu.SR = 0x2704;
    put_long(0xFF00, 0x00001234);
    put_long(0xFF04, 0xFFFFFFFF);  // all ones: not plausible
    put_long(0xFF08, 0x00000100);  // below 512: not plausible
    put_long(0xFF10, 0x00003457);  // odd: not plausible
    std::string r = report("boom");
    const std::string rule(73, '=');
    EXPECT_EQ(r.rfind("\n" + rule + "\n  CRASH REPORT  frame=7  reason: boom\n" + rule + "\n", 0), 0u);
    EXPECT_NE(r.find("  Last access: WRITE $123456\n"), std::string::npos);
    EXPECT_NE(r.find("    D0=$DEADBEEF D1=$00000000"), std::string::npos);
    EXPECT_NE(r.find("A7=$00FFFF00 (SP)\n    SR=$2704\n"), std::string::npos);
    // The blank line straight after the first entry proves that the three implausible words were
    // left out.
    EXPECT_NE(r.find("  Stack walk (A7=$FFFF00, scanning for return addresses):\n    [SP+$000] $001234\n\n"),
              std::string::npos);
    EXPECT_NE(r.find("  Symbol table: 0 entries loaded  (call crash_report_load_symbols at startup)\n" + rule + "\n"),
              std::string::npos);
}

TEST_F(CrashTest, NoPlausibleAddresses) {
    g_cpu.A[7] = 0xFF8000;
    std::string r = report();
    EXPECT_NE(r.find("    (no plausible return addresses found in top 256 bytes)\n"), std::string::npos);
}

TEST_F(CrashTest, WalkStaysInsideWorkRam) {
    // Eight bytes remain up to $FFFFFF, room for exactly two longs.
    g_cpu.A[7] = 0xFFFFF8;
    put_long(0xFFF8, 0x00000400);
    put_long(0xFFFC, 0x00000600);
    put_long(0x0000, 0x00000800);  // would be A7+8 if the walk wrapped
    std::string r = report();
    EXPECT_NE(r.find("[SP+$000] $000400\n    [SP+$004] $000600\n\n"), std::string::npos);
    EXPECT_EQ(r.find("$000800"), std::string::npos);
}

TEST_F(CrashTest, FormatAddrWithSymbols) {
    // Entered in descending order, so symbol_cmp has to put alpha before beta.
    CrashSymbol table[] = {{0x2000, "beta"}, {0x1000, "alpha"}};
    qsort(table, 2, sizeof table[0], symbol_cmp);
    s_symbols = table;
    s_symbol_count = 2;
    char buf[128];
    format_addr(buf, 0x1000);
    EXPECT_STREQ(buf, "$001000 alpha");
    format_addr(buf, 0x1000 + 512);
    EXPECT_STREQ(buf, "$001200 alpha+512");
    // An offset of 512 still gets the name, 600 does not: 0x1000 + 600 is $1258, printed bare.
    format_addr(buf, 0x1000 + 600);
    EXPECT_STREQ(buf, "$001258");
    format_addr(buf, 0x2004);
    EXPECT_STREQ(buf, "$002004 beta+4");
    format_addr(buf, 0x0FFE);
    EXPECT_STREQ(buf, "$000FFE");
    EXPECT_NE(report().find("  Symbol table: 2 entries loaded\n"), std::string::npos);
}

TEST_F(CrashTest, PersistentReportsAppendToTheLog) {
    testing::internal::CaptureStderr();
    crash_report_dump_persistent("first", 0, 0, 1);
    crash_report_dump_persistent("second", 0, 0, 2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("reason: first"), std::string::npos);
    std::ifstream in(log_path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string log = ss.str();
    size_t first = log.find("\n\n========== crash @ ");
    ASSERT_EQ(first, 0u);
    size_t second = log.find("\n\n========== crash @ ", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(log.find("reason: first"), std::string::npos);
    // Lying behind the second header, this shows that the second report was added after the first
    // and did not replace it.
    EXPECT_GT(log.find("reason: second"), second);
}

// Off the game fiber there is no 68000 to halt: the line, then the end.
TEST_F(CrashTest, DoubleFaultHalts) {
    EXPECT_DEATH(m68k_halt_double_fault(0xFFFE01, 0x005B44),
                 "\\[68000\\] double fault: address error at \\$FFFE01 while stacking an exception frame "
                 "\\(instruction at \\$005B44\\)");
}

}  // namespace
