// Crash reports (registers, a guess at the 68000 call stack) and the fatal
// endings of the machine core.
#pragma once

#include <cstdint>
#include <cstdio>

struct CrashSymbol {
    uint32_t address;
    const char *name;
};

// Sorted by address (symbol_cmp); filled by the host at start.
extern CrashSymbol *s_symbols;
extern int s_symbol_count;
extern const char *s_log_path;  // "last_error.log" in the working directory

void crash_report_dump(FILE *stream, const char *reason, uint32_t last_address, int last_was_write,
                       uint64_t frame);
// To standard error, and appended to the crash log with a time stamp.
void crash_report_dump_persistent(const char *reason, uint32_t last_address, int last_was_write, uint64_t frame);
// Names a 68000 address; `buffer` holds 128 characters.
void format_addr(char *buffer, uint32_t address);
int symbol_cmp(const void *a, const void *b);

// The one end a 68000 program can reach: an address error while an exception
// frame was stacked (`address`, A7 odd) halts the 68000. One line and the
// crash report; the game fiber then yields for good (the console runs on).
// Off the game fiber there is nothing to halt on: it aborts.
[[noreturn]] void m68k_halt_double_fault(uint32_t address, uint32_t pc);
void qz5_finish_coverage(void);
// Says a sound-chip trace was asked for but is not built in.
void chip_trace_dump(void);
