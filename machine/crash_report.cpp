/*
 * Writes a text report of the 68000's state and handles the endings of the machine core. The dump
 * prints the registers, then scans work RAM upward from A7 for values that could be return
 * addresses and names each through a binary search of the symbol table. The persistent form writes
 * that report to standard error first and to the log second; the double-fault halt goes through it
 * before giving up the game fiber for good.
 */
#include "crash_report.h"

#include <cstdlib>
#include <ctime>

#include "fiber.h"
#include "le_bytes.h"
#include "machine_records.h"
#include "time_keeping.h"
#include "user_file.h"

CrashSymbol *s_symbols;
int s_symbol_count;
const char *s_log_path = "last_error.log";

static const char kRule[] = "=========================================================================";
// 73 characters and the closing zero: a change in the rule's length stops the build.
static_assert(sizeof kRule == 74);

int symbol_cmp(const void *a, const void *b) {
    uint32_t x = static_cast<const CrashSymbol *>(a)->address;
    uint32_t y = static_cast<const CrashSymbol *>(b)->address;
    // Compared, not subtracted: the difference of two unsigned 32-bit addresses can have the wrong
    // sign as an int.
    return x < y ? -1 : x > y ? 1 : 0;
}

void format_addr(char *buffer, uint32_t a) {
    int lo = 0, hi = s_symbol_count - 1, found = -1;
    // Leaves in `found` the last row at or below `a`, or -1. With rows at $200 and $300, $2F0 ends
    // on the first and prints as its name+240.
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        if (s_symbols[mid].address <= a) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // An address exactly 512 bytes past a symbol still gets its name, one further on prints bare.
    // The subtraction can't wrap, as the row found is never above `a`.
    if (found < 0 || a - s_symbols[found].address > 512) {
        snprintf(buffer, 128, "$%06X", a);
    } else if (a == s_symbols[found].address) {
        snprintf(buffer, 128, "$%06X %s", a, s_symbols[found].name);
    } else {
        snprintf(buffer, 128, "$%06X %s+%u", a, s_symbols[found].name, a - s_symbols[found].address);
    }
}

void crash_report_dump(FILE *f, const char *reason, uint32_t last_address, int last_was_write, uint64_t frame) {
    fprintf(f, "\n%s\n", kRule);
    fprintf(f, "  CRASH REPORT  frame=%llu  reason: %s\n", (unsigned long long)frame, reason);
    fprintf(f, "%s\n", kRule);
    fprintf(f, "  Last access: %s $%06X\n", last_was_write ? "WRITE" : "READ", last_address);
    fprintf(f, "\n  Registers:\n");
    const uint32_t *d = g_cpu.D, *a = g_cpu.A;
    fprintf(f, "    D0=$%08X D1=$%08X D2=$%08X D3=$%08X\n", d[0], d[1], d[2], d[3]);
    fprintf(f, "    D4=$%08X D5=$%08X D6=$%08X D7=$%08X\n", d[4], d[5], d[6], d[7]);
    fprintf(f, "    A0=$%08X A1=$%08X A2=$%08X A3=$%08X\n", a[0], a[1], a[2], a[3]);
    fprintf(f, "    A4=$%08X A5=$%08X A6=$%08X A7=$%08X (SP)\n", a[4], a[5], a[6], a[7]);
    fprintf(f, "    SR=$%04X\n", g_cpu.SR);

    uint32_t sp = a[7] & 0xFFFFFF;
    fprintf(f, "\n  Stack walk (A7=$%06X, scanning for return addresses):\n", sp);
    // Work RAM is indexed by the low 16 bits, so A7=$FFFE00 starts the scan at $FE00.
    uint32_t base = sp & 0xFFFF;
    int found = 0;
    // Tries 128 even offsets at most and stops after 12 hits.
    for (uint32_t i = 0; i <= 254 && found < 12; i += 2) {
        uint32_t at = base + i;
        if (at > 0xFFFF) break;
        if (at + 3 > 0xFFFF) continue;  // a long word there would leave work RAM
        uint32_t v = be_get32(g_ram + at);
        uint32_t r = v & 0xFFFFFF;
        // The top byte is dropped before the range test, which keeps even addresses from $200 to
        // $3FFFFF. Data on the stack can pass as well, so a hit is only a candidate.
        if (v == 0 || v == 0xFFFFFFFF || (r & 1) || r < 512 || r > 0x3FFFFF) continue;
        char name[128];
        format_addr(name, r);
        fprintf(f, "    [SP+$%03X] %s\n", i, name);
        found++;
    }
    if (!found) fprintf(f, "    (no plausible return addresses found in top 256 bytes)\n");

    fprintf(f, "\n  Recent execution trail: (empty \xE2\x80\x94 rdb_on_block hooks not firing;\n");
    fprintf(f, "                            regen with --reverse-debug to populate)\n");
    fprintf(f, "\n  Symbol table: %d entries loaded%s\n", s_symbol_count,
            s_symbol_count == 0 ? "  (call crash_report_load_symbols at startup)" : "");
    fprintf(f, "%s\n", kRule);
}

void crash_report_dump_persistent(const char *reason, uint32_t last_address, int last_was_write, uint64_t frame) {
    crash_report_dump(stderr, reason, last_address, last_was_write, frame);
    // Flushed before the log is tried, so a failure there costs only the second copy.
    fflush(stderr);
    // A fixed name in the working directory: never appended through a link
    // or to a FIFO that would hold the dying process.
    FILE *log = user_file_create_noted("[crash]", s_log_path, true, nullptr);
    if (!log) return;
    char when[64];
    time_t now = time(nullptr);
    struct tm tm_local;
    if (!localtime_r(&now, &tm_local) || !strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm_local))
        snprintf(when, sizeof when, "(no time)");
    fprintf(log, "\n\n========== crash @ %s ==========\n", when);
    crash_report_dump(log, reason, last_address, last_was_write, frame);
    fclose(log);
}

void m68k_halt_double_fault(uint32_t address, uint32_t pc) {
    char line[160];
    snprintf(line, sizeof line,
             "[68000] double fault: address error at $%06X while stacking an exception frame (instruction at "
             "$%06X) \xE2\x80\x94 the 68000 halts",
             address & 0xFFFFFF, pc & 0xFFFFFF);
    fprintf(stderr, "%s\n", line);
    fflush(stderr);
    crash_report_dump_persistent(line, address & 0xFFFFFF, 0, g_frame_count);
    // Halted: the console runs on (video, sound, the Z80), the 68000 does nothing more.
    for (;;) {
        // Set again on each pass: if the scheduler resumes this fiber, it yields again and never
        // returns to the caller.
        g_game.yield_site = kYieldReturnedEntry;
        if (!s_main_fiber || s_current == s_main_fiber) abort();  // no scheduler to halt on
        fiber_switch(s_main_fiber);
    }
}

void qz5_finish_coverage(void) {
    // The pointer is cleared at the end, so a second call does nothing.
    if (!g_tk_diag.exec_bitmap) return;
    bool ok = g_tk_diag.exec_bitmap_file &&
              fwrite(g_tk_diag.exec_bitmap, 1, kExecBitmapBytes, g_tk_diag.exec_bitmap_file) == kExecBitmapBytes;
    // Buffered bytes may reach the disk only at the close, so its result counts too. The file is
    // closed even after a short write.
    if (g_tk_diag.exec_bitmap_file && fclose(g_tk_diag.exec_bitmap_file) != 0) ok = false;
    g_tk_diag.exec_bitmap_file = nullptr;
    free(g_tk_diag.exec_bitmap);
    g_tk_diag.exec_bitmap = nullptr;
    if (!ok) {
        perror("68K coverage");
        abort();
    }
}

void chip_trace_dump(void) { fprintf(stderr, "[CHIP] trace is not part of this build\n"); }
