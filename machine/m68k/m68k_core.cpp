// Interpreter state that is independent of the bus: the instruction-fetch
// view, the decoder over it, the failure and discovery records and the
// coverage bitmap.
#include <cstdlib>
#include <cstring>

#include "m68k_decode.h"
#include "m68k_exec.h"
#include "m68k_icache.h"
#include "m68k_interp.h"
#include "machine_records.h"

BusView s_busview;
int s_busview_init;

int s_illegal_ea;
uint32_t g_m68ki_bad_pc;
uint16_t g_m68ki_bad_op;
uint32_t g_m68ki_discover[kDiscoverMax];
int g_m68ki_discover_count;
uint8_t *s_exec_cov;
// Remembers a failed allocation, so that later calls return at once instead of trying again.
static int s_exec_cov_failed;

void m68k_exec_cov_alloc()
{
    if (s_exec_cov || s_exec_cov_failed) return;
    s_exec_cov = static_cast<uint8_t *>(std::calloc(kExecCovBytes, 1));
    if (!s_exec_cov) s_exec_cov_failed = 1;
}

const uint8_t *m68k_interp_coverage() { return s_exec_cov; }

uint8_t busview_fetch8(void *, uint32_t address)
{
    address &= 0xFFFFFF;
    if (address > 0xFEFFFF) return g_ram[address & 0xFFFF];
    if (!(address & 0xC00000)) return g_rom[address];
    return 0xFF;
}

void busview_install()
{
    if (s_busview_init) return;
    s_busview.image = g_rom;
    s_busview.size = 0x1000000;
    s_busview.fetch8 = busview_fetch8;
    s_busview.ctx = nullptr;
    s_busview_init = 1;
}

namespace {
struct BusViewFetch {
    static uint16_t fetch16(uint32_t a)
    {
        const BusView &v = s_busview;
        if (v.fetch8 == busview_fetch8) {
            // The machine's own view: ROM and work RAM, inline.
            a &= 0xFFFFFF;
            if (a >= 0xFF0000) return (uint16_t)((g_ram[a & 0xFFFF] << 8) | g_ram[(a + 1) & 0xFFFF]);
            // The limit is one below the end of ROM so that a + 1 stays inside it. At $3FFFFF the
            // bytewise path below takes over and pairs the last ROM byte with $FF.
            if (a < 0x3FFFFF) return (uint16_t)((g_rom[a] << 8) | g_rom[a + 1]);
            return (uint16_t)((busview_fetch8(nullptr, a) << 8) | busview_fetch8(nullptr, a + 1));
        }
        if (v.fetch8) return (uint16_t)((v.fetch8(v.ctx, a) << 8) | v.fetch8(v.ctx, a + 1));
        // Comparing size - a, after a < size is known, avoids the overflow a + 2 could have. A
        // lone last byte reads as $FFFF, as does a view with no image.
        if (!v.image || a >= v.size || v.size - a < 2) return 0xFFFF;
        return (uint16_t)((v.image[a] << 8) | v.image[a + 1]);
    }
};
}  // namespace

int m68k_decode(uint32_t pc, DecodedInsn *insn) { return m68k_decode_t<BusViewFetch>(pc, insn); }

uint16_t rom_read16(uint32_t address) { return BusViewFetch::fetch16(address); }

uint32_t rom_read32(uint32_t address)
{
    return ((uint32_t)BusViewFetch::fetch16(address) << 16) | BusViewFetch::fetch16(address + 2);
}

M68kCachedInsn g_m68k_icache[kIcacheSlots];
static M68kCachedInsn s_icache_scratch;

// Decodes pc into its direct-mapped slot, or into the one scratch entry when there are no code
// bytes to keep; the next such fill overwrites that entry. The index drops pc's low bit and masks,
// so kIcacheSlots must be a power of two, and addresses 2 × kIcacheSlots apart share a slot.
const M68kCachedInsn *m68k_icache_fill(uint32_t pc)
{
    const uint8_t *src = s_busview.fetch8 == busview_fetch8 ? m68k_icache_code(pc) : nullptr;
    M68kCachedInsn &e = src ? g_m68k_icache[(pc >> 1) & (kIcacheSlots - 1)] : s_icache_scratch;
    DecodedInsn &in = e.run.in;
    m68k_decode(pc, &in);
    e.nominal = m68k_nominal_cycles(in);
    e.extra = m68k_extra_cycles(in);
    e.run.charged = m68k_charged_cycles(in, M68kExecFacts{});
    M68kExecFacts taken{};
    taken.taken = 1;
    // Both outcomes are priced here, so the charge for a branch can be picked at run time without
    // working it out again.
    e.run.charged_taken = m68k_charged_cycles(in, taken);
    uint8_t bytes[16] = {}, mask[16] = {};
    const int length = in.length < 16 ? in.length : 16;
    if (src) std::memcpy(bytes, src, (size_t)length);
    // Only the instruction's own bytes are marked: a 4-byte instruction gets four $FF and twelve
    // zeros, and the code bytes past its length are zero too.
    std::memset(mask, 0xFF, (size_t)length);
    std::memcpy(e.code, bytes, 16);
    std::memcpy(e.mask, mask, 16);
    return &e;
}
