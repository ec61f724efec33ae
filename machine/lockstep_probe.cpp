// The lockstep probe's records, buffered and written to the descriptor the
// developer tool opened.
#include "lockstep_probe.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "bad_value.h"
#include "dispatch.h"
#include "machine_records.h"
#include "identity_hash.h"

namespace {

// Doubles as the on/off switch: setup stores the descriptor here, and a failed write or a finished
// RAM dump puts it back to -1, after which lockstep_probe_note returns at its first test.
int s_fd = -1;
uint64_t s_index;
uint64_t s_every = 4096;
uint64_t s_span_from = 1, s_span_to = 0;  // empty
uint64_t s_ram_at = UINT64_MAX;
unsigned char s_buf[1 << 16];
size_t s_used;

void write_all(const void *p, size_t n)
{
    const unsigned char *b = static_cast<const unsigned char *>(p);
    while (n && s_fd >= 0) {
        const ssize_t w = write(s_fd, b, n);
        if (w <= 0) {
            s_fd = -1;  // the reader has gone: stop writing, keep running
            return;
        }
        b += w;
        n -= (size_t)w;
    }
}

void flush()
{
    write_all(s_buf, s_used);
    s_used = 0;
}

// Flushing before the copy keeps the bytes in call order. The buffer takes 546 records of 120
// bytes (65,520) and the next one flushes it. The RAM dump is exactly the buffer's size, so it is
// still copied; only something larger goes straight to write_all, after the flush.
void put(const void *p, size_t n)
{
    if (s_used + n > sizeof s_buf) flush();
    if (n > sizeof s_buf) return write_all(p, n);
    std::memcpy(s_buf + s_used, p, n);
    s_used += n;
}

// The table row at or below pc: the routine the instruction most likely
// belongs to (code placed below an entry is named after the routine above it).
uint32_t routine_at_or_below(uint32_t pc)
{
    // Binary search for the first row above pc, so the rows must ascend by address. With rows at
    // $200 and $400, pc $3FE ends with lo = 1 and gives $200; pc $100 ends with lo = 0 and gives
    // 0.
    uint32_t lo = 0, hi = s_dispatch_rows;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (s_dispatch_table[mid].address <= pc) lo = mid + 1;
        else hi = mid;
    }
    return lo ? s_dispatch_table[lo - 1].address : 0;
}

bool is_entry(uint32_t pc)
{
    return s_dispatch_rows && routine_at_or_below(pc) == pc;
}

}  // namespace

uint64_t lockstep_digest(const uint8_t *bytes, uint32_t count)
{
    uint64_t h = 0x9E3779B97F4A7C15ull;
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    for (; i < count; ++i) h = (h ^ bytes[i]) * kFnv64Prime;
    return h;
}

int lockstep_probe_setup()
{
    const int fd = (int)bad_value_env_number("QZ5_LOCKSTEP_FD", 0, INT32_MAX, -1, "no probe");
    if (fd < 0) return 0;
    s_fd = fd;
    s_every = (uint64_t)bad_value_env_number("QZ5_LOCKSTEP_EVERY", 0, INT64_MAX, 4096, nullptr);
    static const BadValuePair kSpan = {"from[:to], whole numbers with to not below from", ':', true, true,
                                       {0, 0}, {INT64_MAX, INT64_MAX}};
    int64_t span[2] = {0, 0};
    if (bad_value_pair("QZ5_LOCKSTEP_SPAN", std::getenv("QZ5_LOCKSTEP_SPAN"), kSpan, span, "none") == 1) {
        s_span_from = (uint64_t)span[0];
        s_span_to = (uint64_t)span[1];
    }
    // The default of -1 converts to UINT64_MAX, the same "no dump" index the variable starts with.
    s_ram_at = (uint64_t)bad_value_env_number("QZ5_LOCKSTEP_RAM_AT", 0, INT64_MAX, -1, "none");
    // Records gather in the buffer until it fills, so a normal exit has to write out the last
    // part.
    std::atexit(flush);
    return 1;
}

void lockstep_probe_note(uint32_t pc)
{
    if (s_fd < 0) return;
    LockstepRecord r{};
    r.index = s_index++;
    r.frame = (uint32_t)g_snd_frame;
    r.clock = (uint32_t)(g_clock.cpu_master % kFrameMasterClocks);
    r.pc = pc;
    r.routine = routine_at_or_below(pc);
    std::memcpy(r.d, g_cpu.D, sizeof r.d);
    std::memcpy(r.a, g_cpu.A, sizeof r.a);
    r.sr = g_cpu.SR;
    r.usp = g_cpu.USP;
    const uint32_t sp = g_cpu.A[7] & 0xFFFFFF;
    if (sp >= 0xFF0000) {
        uint8_t top[64];
        // The mask wraps the read inside work RAM: with A7 at $FFFFE0 the first 32 bytes come from
        // the top and the other 32 from $FF0000.
        for (uint32_t i = 0; i < sizeof top; ++i) top[i] = g_ram[(sp + i) & 0xFFFF];
        r.stack = lockstep_digest(top, sizeof top);
    }
    if (is_entry(pc)) r.flags |= kLockstepEntry;
    if ((r.flags & kLockstepEntry) || (s_every && r.index % s_every == 0) ||
        (r.index >= s_span_from && r.index <= s_span_to) || r.index == s_ram_at) {
        r.flags |= kLockstepRam;
        r.ram = lockstep_digest(g_ram, sizeof g_ram);
    }
    if (r.index == s_ram_at) r.flags |= kLockstepRamDump;
    put(&r, sizeof r);
    if (r.flags & kLockstepRamDump) {
        // The dump must directly follow the record that announces it, and is flushed before the
        // descriptor is dropped, since write_all sends nothing once s_fd is -1.
        put(g_ram, sizeof g_ram);
        flush();
        s_fd = -1;
    }
}
