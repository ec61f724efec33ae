#include "ym2612_core.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace opn2 {
namespace {

// The chip's quarter-wave log-sine ROM (attenuation in 1/256 octave steps)
// and exponent ROM (10-bit mantissa), unfolded: log_sin covers the whole
// 10-bit phase with the sign in bit 15, and pow maps every total attenuation
// straight to the 13-bit output magnitude.
constexpr uint32_t kMaxTotal = 0x2000;

struct WaveTables {
    uint16_t log_sin[1024];
    int16_t pow[kMaxTotal];
};

WaveTables build_wave_tables() {
    WaveTables t{};
    uint16_t quarter[256];
    uint16_t mantissa[256];
    for (int i = 0; i < 256; ++i) {
        double s = std::sin((i + 0.5) * M_PI / 512.0);
        quarter[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
        mantissa[i] = static_cast<uint16_t>(std::lround((std::pow(2.0, i / 256.0) - 1.0) * 1024.0));
    }
    for (uint32_t p = 0; p < 1024; ++p) {
        uint32_t q = (p & 0x100) ? (~p & 0xFF) : (p & 0xFF);
        t.log_sin[p] = static_cast<uint16_t>(quarter[q] | ((p & 0x200) ? 0x8000 : 0));
    }
    for (uint32_t a = 0; a < kMaxTotal; ++a) {
        uint32_t m = (mantissa[(a & 0xFF) ^ 0xFF] | 0x400) << 2;
        t.pow[a] = static_cast<int16_t>(m >> (a >> 8));
    }
    return t;
}

const WaveTables kWave = build_wave_tables();

// The tables for runs of samples: the log-sine entry carries its sign as
// bit 13, and `out` maps an entry plus an attenuation (at most $FFC, so the
// sum stays below bit 13) straight to the signed output.
struct RunTables {
    uint16_t log_sin[1024];
    int16_t out[2 * kMaxTotal];
};

RunTables build_run_tables() {
    RunTables t{};
    for (uint32_t p = 0; p < 1024; ++p) {
        const uint32_t e = kWave.log_sin[p];
        t.log_sin[p] = static_cast<uint16_t>((e & 0x7FFF) | ((e >> 15) ? kMaxTotal : 0));
    }
    for (uint32_t a = 0; a < kMaxTotal; ++a) {
        t.out[a] = kWave.pow[a];
        t.out[kMaxTotal + a] = static_cast<int16_t>(-kWave.pow[a]);
    }
    return t;
}

const RunTables kRun = build_run_tables();

// Detune in phase-step units by key code, for DT 1..3 (DT 4..7 negate).
constexpr uint8_t kDetune[32][4] = {
    {0, 0, 1, 2},  {0, 0, 1, 2},  {0, 0, 1, 2},  {0, 0, 1, 2},  {0, 1, 2, 2},  {0, 1, 2, 3},
    {0, 1, 2, 3},  {0, 1, 2, 3},  {0, 1, 2, 4},  {0, 1, 3, 4},  {0, 1, 3, 4},  {0, 1, 3, 5},
    {0, 2, 4, 5},  {0, 2, 4, 6},  {0, 2, 4, 6},  {0, 2, 5, 7},  {0, 2, 5, 8},  {0, 3, 6, 8},
    {0, 3, 6, 9},  {0, 3, 7, 10}, {0, 4, 8, 11}, {0, 4, 8, 12}, {0, 4, 9, 13}, {0, 5, 10, 14},
    {0, 5, 11, 16}, {0, 6, 12, 17}, {0, 6, 13, 19}, {0, 7, 14, 20}, {0, 8, 16, 22}, {0, 8, 16, 22},
    {0, 8, 16, 22}, {0, 8, 16, 22},
};

// Envelope increments: an 8-step pattern per rate, applied every
// 2^shift EG ticks.
struct EgTables {
    uint8_t inc[64][8];
    uint8_t shift[64];
};

constexpr EgTables build_eg_tables() {
    constexpr uint8_t low[4][8] = {
        {0, 1, 0, 1, 0, 1, 0, 1}, {0, 1, 0, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1}};
    constexpr uint8_t high[4][8] = {
        {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2}, {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2}};
    EgTables t{};
    for (int r = 0; r < 64; ++r) {
        for (int i = 0; i < 8; ++i) {
            uint8_t v;
            if (r < 2) v = 0;
            else if (r < 48) v = low[r & 3][i];
            else if (r < 60) v = static_cast<uint8_t>(high[r & 3][i] << ((r >> 2) - 12));
            else v = 8;
            t.inc[r][i] = v;
        }
        t.shift[r] = static_cast<uint8_t>(r < 48 ? 11 - (r >> 2) : 0);
    }
    return t;
}

constexpr EgTables kEg = build_eg_tables();

// Samples per LFO step for each frequency setting. The chip's counter
// resets on the sample it reaches the divider, so a step lasts the divider's
// value in samples, one less than the published frequencies imply: setting 7
// runs at 83 Hz on a 7.67 MHz clock where the datasheet's figure gives 69.
constexpr uint8_t kLfoPeriod[8] = {108, 77, 71, 67, 62, 44, 8, 5};
// AM depth: right shift of the 0..126 triangle per AMS.
constexpr uint8_t kAmShift[4] = {8, 3, 1, 0};
// Pitch modulation: the chip adds at most two right-shifted copies of the
// F-number's top seven bits, chosen per PMS and step of the LFO's rising
// quarter wave (a shift of 7 leaves nothing), doubles the sum once for PMS 6
// and twice for PMS 7, and only then drops two bits. Truncating the whole sum,
// not each F-number bit's share, lets a many-bit F-number gain one unit over
// the sum of the per-bit table published for the OPN family.
constexpr uint8_t kLfoPmShift[6][8][2] = {
    {{7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}},  // PMS 0
    {{7, 7}, {7, 7}, {7, 7}, {7, 7}, {2, 7}, {2, 7}, {2, 7}, {2, 7}},  // PMS 1
    {{7, 7}, {7, 7}, {7, 7}, {2, 7}, {2, 7}, {2, 7}, {1, 7}, {1, 7}},  // PMS 2
    {{7, 7}, {7, 7}, {2, 7}, {2, 7}, {1, 7}, {1, 7}, {1, 2}, {1, 2}},  // PMS 3
    {{7, 7}, {7, 7}, {2, 7}, {1, 7}, {1, 7}, {1, 7}, {1, 2}, {0, 7}},  // PMS 4
    {{7, 7}, {7, 7}, {1, 7}, {1, 2}, {0, 7}, {0, 7}, {0, 2}, {0, 1}},  // PMS 5, 6 and 7
};

// Offset of the doubled F-number at LFO pitch position pm (-7..7, the sign
// being the half of the wave) for PMS pms.
inline int32_t lfo_pm_offset(uint32_t fnum, uint32_t pms, int32_t pm) {
    const uint32_t step = static_cast<uint32_t>(pm < 0 ? -pm : pm);
    const uint32_t top = (fnum >> 4) & 0x7F;
    const uint8_t *shift = kLfoPmShift[pms < 5 ? pms : 5][step];
    uint32_t sum = (top >> shift[0]) + (top >> shift[1]);
    if (pms > 5) sum <<= pms - 5;
    sum >>= 2;
    return pm < 0 ? -static_cast<int32_t>(sum) : static_cast<int32_t>(sum);
}
// Register slot order (+0, +4, +8, +12) to operator S1..S4.
constexpr uint8_t kSlotToOp[4] = {0, 2, 1, 3};

// From this envelope attenuation on an operator's output is 0 at any phase:
// the exponent table shifts its 13-bit mantissa right by 13 or more.
constexpr uint32_t kInaudible = (13u << 8) >> 2;

inline int32_t op_calc(const ym2612_operator &o, int32_t mod, uint32_t am) {
    uint32_t a = o.eg_out + (am & o.am_mask);
    a = a > 0x3FF ? 0x3FF : a;
    uint32_t p = ((o.phase >> 10) + static_cast<uint32_t>(mod)) & 0x3FF;
    uint32_t e = kWave.log_sin[p];
    int32_t mag = kWave.pow[(e & 0x7FFF) + (a << 2)];
    int32_t sign = -static_cast<int32_t>(e >> 15);
    return (mag ^ sign) - sign;
}

inline void update_eg_out(ym2612_operator &o) {
    uint32_t a = o.ssg_inv ? (0x200 - o.att) & 0x3FF : o.att;
    a += o.tl;
    o.eg_out = static_cast<uint16_t>(a > 0x3FF ? 0x3FF : a);
}

// A channel's output as output_4op(…, 5, 256) sums it: the carriers in slot
// order S1, S3, S2, S4, each shifted on its own, the running sum clamped.
inline int32_t clip9(int32_t v) { return v < -257 ? -257 : (v > 256 ? 256 : v); }

inline int32_t channel_out9(const ym2612_channel &c) {
    int32_t v = c.car[0] >> 5;
    v = clip9(v + (c.car[2] >> 5));
    v = clip9(v + (c.car[1] >> 5));
    return clip9(v + (c.car[3] >> 5));
}

// A stretch of a channel's output as channel_out9 sums it, from its
// operators' outputs (row k: S1..S4); returns every value ORed.
template <uint32_t kAlgorithm>
inline int32_t mix_carriers(const int16_t (*out)[ym2612::kRunMax], int16_t *dst, uint32_t len) {
    uint32_t j = 0;
    int32_t seen = 0;
#if defined(__SSE2__)
    // Eight samples at a time: every partial sum fits 16 bits.
    const __m128i hi = _mm_set1_epi16(256), lo = _mm_set1_epi16(-257);
    auto clip = [&](__m128i v) { return _mm_max_epi16(_mm_min_epi16(v, hi), lo); };
    auto at = [&](uint32_t k) {
        return _mm_srai_epi16(_mm_load_si128(reinterpret_cast<const __m128i *>(out[k] + j)), 5);
    };
    __m128i acc = _mm_setzero_si128();
    for (; j + 8 <= len; j += 8) {
        __m128i v;
        if constexpr (kAlgorithm < 4) v = at(3);
        else if constexpr (kAlgorithm == 4) v = clip(_mm_add_epi16(at(1), at(3)));
        else if constexpr (kAlgorithm < 7) v = clip(_mm_add_epi16(clip(_mm_add_epi16(at(2), at(1))), at(3)));
        else v = clip(_mm_add_epi16(clip(_mm_add_epi16(clip(_mm_add_epi16(at(0), at(2))), at(1))), at(3)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + j), v);
        acc = _mm_or_si128(acc, v);
    }
    seen = _mm_movemask_epi8(_mm_cmpeq_epi8(acc, _mm_setzero_si128())) != 0xFFFF;
#endif
    for (; j < len; ++j) {
        // Only the carriers' rows are written.
        auto x = [&](uint32_t k) { return out[k][j] >> 5; };
        int32_t v;
        if constexpr (kAlgorithm < 4) v = x(3);
        else if constexpr (kAlgorithm == 4) v = clip9(x(1) + x(3));
        else if constexpr (kAlgorithm < 7) v = clip9(clip9(x(2) + x(1)) + x(3));
        else v = clip9(clip9(clip9(x(0) + x(2)) + x(1)) + x(3));
        dst[j] = static_cast<int16_t>(v);
        seen |= v;
    }
    return seen;
}

inline bool op_silent(const ym2612_operator &o) {
    return o.eg_phase == kEgRelease && o.att >= 0x3FF && !o.ssg_inv;
}

// One envelope update of o with the EG counter's value `counter`.
inline void eg_tick(ym2612_operator &o, uint32_t counter) {
    // SSG-EG: the chip looks at the half-way attenuation at every update, in
    // every phase: there the envelope repeats, alternates or holds. During a
    // slow attack the alternating modes flip at each such update.
    if (o.ssg && o.key && o.att >= 0x200) {
        const uint32_t mode = o.ssg & 3;
        if (mode == 2) o.ssg_inv ^= 1;
        if (mode == 3) o.ssg_inv = ((o.ssg >> 2) & 1) ^ 1;
        if (o.ssg & 1) {
            if (o.eg_phase != kEgAttack) {
                o.att = o.ssg_inv ? 0x200 : 0x3FF;
                o.eg_phase = kEgSustain;
                update_eg_out(o);
                return;
            }
        } else {
            // The plain repeats (8 and 12) also restart the operator's wave.
            if (mode == 0 && o.eg_phase != kEgAttack) o.phase = 0;
            o.eg_phase = kEgAttack;
            if (o.rate[kEgAttack] >= 62) o.att = 0;
        }
        update_eg_out(o);
    }
    if (o.eg_phase == kEgAttack && o.att == 0) o.eg_phase = kEgDecay;
    if (o.eg_phase == kEgDecay && o.att >= o.sl) o.eg_phase = kEgSustain;

    uint32_t rate = o.rate[o.eg_phase];
    uint32_t shift = kEg.shift[rate];
    if (counter & ((1u << shift) - 1)) return;
    uint32_t inc = kEg.inc[rate][(counter >> shift) & 7];
    if (inc == 0) return;
    int32_t att = o.att;
    if (o.eg_phase == kEgAttack) {
        if (rate >= 62) return;
        att += (~att * static_cast<int32_t>(inc)) >> 4;
        if (att < 0) att = 0;
    } else if (o.ssg) {
        // SSG-EG runs four times faster and ends at the half-way point;
        // past it (only reachable after key-off) the operator goes silent.
        att = att < 0x200 ? att + 4 * static_cast<int32_t>(inc) : 0x3FF;
    } else {
        att += static_cast<int32_t>(inc);
    }
    if (att > 0x3FF) att = 0x3FF;
    o.att = static_cast<uint16_t>(att);
    update_eg_out(o);
}

}  // namespace

ym2612::ym2612(chip_interface &intf) : m_intf(intf) {
    m_intf.m_engine = this;
    std::memset(&m_s, 0, sizeof(m_s));
    reset();
}

void ym2612::reset() {
    // The address latch and the DAC survive a reset.
    uint16_t address = m_s.address;
    uint8_t dac_enable = m_s.dac_enable;
    uint16_t dac_data = m_s.dac_data;
    uint8_t dac_reg = m_s.regs[kRegDacData], dac_on_reg = m_s.regs[kRegDacEnable];
    std::memset(&m_s, 0, sizeof(m_s));
    m_s.magic = kStateMagic;
    m_s.address = address;
    m_s.dac_enable = dac_enable;
    m_s.dac_data = dac_data;
    m_s.regs[kRegDacData] = dac_reg;
    m_s.regs[kRegDacEnable] = dac_on_reg;
    for (uint32_t ch = 0; ch < kChannels; ++ch) m_s.regs[kRegPanLfo + ym_channel_offset(ch)] = 0xC0;
    for (auto &chops : m_s.op)
        for (auto &o : chops) {
            o.att = 0x3FF;
            o.eg_phase = kEgRelease;
        }
    // The chip's envelope divider: its first update lands on the second
    // sample after a reset, with the counter still at 0.
    m_s.eg_div = 1;
    update_lfo_levels();
    for (uint32_t ch = 0; ch < kChannels; ++ch) update_channel(ch);
    m_rescan = true;
    m_intf.set_timer(0, -1);
    m_intf.set_timer(1, -1);
    m_intf.update_irq(false);
}

void ym2612::write(uint32_t port, uint8_t data) {
    port &= 3;
    if ((port & 1) == 0) {
        m_s.address = static_cast<uint16_t>(data | ((port & 2) << 7));
        return;
    }
    m_intf.set_busy_end(32 * clock_prescale());
    uint32_t reg = m_s.address;
    if (reg == kRegMode) {
        m_intf.sync_mode_write(data);
        return;
    }
    write_reg(reg, data);
}

uint8_t ym2612::read_status() {
    uint8_t st = m_s.status & 3;
    if (m_intf.is_busy()) st |= 0x80;
    return st;
}

// Every field that indexes a table or bounds a loop within its range: a saved
// block is data from a file and must not steer a read outside the tables.
static bool state_in_range(const ym2612_state &s) {
    if (s.magic != ym2612::kStateMagic || s.address > 0x1FF || s.dac_enable > 1 || s.dac_data > 0x1FF ||
        s.lfo_step > 127 || s.lfo_sub > 108 || s.pm_level < -7 || s.pm_level > 7 || s.am_level > 126 ||
        s.eg_div > 2 || s.status > 3 || s.csm_trigger > 1 || s.csm_held > 1 || s.eg_counter > 0xFFF ||
        s.active > 0x3F)
        return false;
    for (uint16_t bf : s.blk_fnum3)
        if (bf > 0x3FFF) return false;
    for (const ym2612_channel &c : s.ch) {
        if (c.blk_fnum > 0x3FFF || c.reg_key > 15 || (c.pan & ~0xC0) || c.s2_last < -8192 || c.s2_last > 8191)
            return false;
        for (int16_t f : c.fb)
            if (f < -8192 || f > 8191) return false;
        for (int16_t v : c.car)
            if (v < -8192 || v > 8191) return false;
    }
    for (const auto &ops : s.op) {
        for (const ym2612_operator &o : ops) {
            if (o.phase > 0xFFFFF || o.step > 0xFFFFF || o.att > 0x3FF || o.tl > 0x3F8 || o.sl > 0x3E0 ||
                o.eg_out > 0x3FF || o.eg_phase > kEgRelease || o.key > 1 || o.ssg > 15 || (o.ssg && !(o.ssg & 8)) ||
                o.ssg_inv > 1 || (o.am_mask != 0 && o.am_mask != 0xFF))
                return false;
            for (uint8_t r : o.rate)
                if (r > 63) return false;
        }
    }
    return true;
}

bool ym2612::save_restore(saved_state &state) {
    if (state.saving()) {
        state.save_restore(m_s);
        return true;
    }
    if (state.remaining() != sizeof(ym2612_state)) return false;
    ym2612_state incoming;
    state.save_restore(incoming);
    if (!state.ok() || !state_in_range(incoming)) return false;
    m_s = incoming;
    m_rescan = true;
    return true;
}

int32_t ym2612::timer_a_clocks() const {
    return static_cast<int32_t>((1024 - ym_timer_a(m_s.regs)) * 24 * clock_prescale());
}

int32_t ym2612::timer_b_clocks() const {
    return static_cast<int32_t>((256 - ym_timer_b(m_s.regs)) * 16 * 24 * clock_prescale());
}

void ym2612::engine_mode_write(uint8_t data) {
    uint8_t old = ym_mode(m_s.regs);
    m_s.regs[kRegMode] = data;
    if (ym_mode_reset_a(data)) m_s.status &= ~1;
    if (ym_mode_reset_b(data)) m_s.status &= ~2;
    if (ym_mode_load_a(data) != ym_mode_load_a(old)) m_intf.set_timer(0, ym_mode_load_a(data) ? timer_a_clocks() : -1);
    if (ym_mode_load_b(data) != ym_mode_load_b(old)) m_intf.set_timer(1, ym_mode_load_b(data) ? timer_b_clocks() : -1);
    if (ym_mode_ch3(data) != ym_mode_ch3(old)) update_channel(2);
    engine_check_interrupts();
}

void ym2612::engine_timer_expired(uint32_t tnum) {
    uint8_t mode = ym_mode(m_s.regs);
    if (tnum == 0) {
        if (ym_mode_flag_a(mode)) m_s.status |= 1;
        if (ym_mode_ch3(mode) == 2) m_s.csm_trigger = 1;
        if (ym_mode_load_a(mode)) m_intf.set_timer(0, timer_a_clocks());
    } else {
        if (ym_mode_flag_b(mode)) m_s.status |= 2;
        if (ym_mode_load_b(mode)) m_intf.set_timer(1, timer_b_clocks());
    }
    engine_check_interrupts();
}

void ym2612::engine_check_interrupts() { m_intf.update_irq((m_s.status & 3) != 0); }

void ym2612::write_reg(uint32_t reg, uint8_t data) {
    uint32_t part = reg >> 8;
    uint32_t r = reg & 0xFF;
    if (part == 1 && r < 0x30) return;  // part II has no global registers
    m_s.regs[reg] = data;
    if (r < 0x30) {
        switch (r) {
        case kRegLfo:
            if (!(data & 0x08)) {
                m_s.lfo_step = 0;
                m_s.lfo_sub = 0;
            }
            update_lfo_levels();
            break;
        case kRegKeyOn: {
            uint32_t ch = data & 3;
            if (ch == 3) break;
            if (data & 4) ch += 3;
            // $28 bits 4..7 name S1, S2, S3, S4.
            m_s.ch[ch].reg_key = static_cast<uint8_t>(data >> 4);
            // The chip latches S1's key before the write reaches it in the
            // slot order: S1 follows at the end of the next clock.
            apply_key(ch, m_s.ch[ch].reg_key | ((ch == 2 && m_s.csm_held) ? 0xF : 0), 0xE);
            break;
        }
        case kRegDacData:
            m_s.dac_data = static_cast<uint16_t>((((data ^ 0x80) << 1) | (m_s.dac_data & 1)) & 0x1FF);
            break;
        case kRegDacEnable: m_s.dac_enable = (data >> 7) & 1; break;
        case kRegDacLow: m_s.dac_data = static_cast<uint16_t>((m_s.dac_data & 0x1FE) | ((data >> 3) & 1)); break;
        default: break;  // timer values are read when the timers load
        }
        return;
    }
    uint32_t chan = r & 3;
    if (chan == 3) return;
    uint32_t ch = chan + part * 3;
    if (r < 0xA0) {
        update_operator(ch, kSlotToOp[(r >> 2) & 3]);
        return;
    }
    switch (r & 0xFC) {
    case kRegFnum:
        m_s.ch[ch].blk_fnum = static_cast<uint16_t>(((m_s.fnum_latch & 0x3F) << 8) | data);
        update_channel(ch);
        break;
    case kRegFnumLatch: m_s.fnum_latch = data; break;
    case kRegFnum3:
        if (part == 0) {
            m_s.blk_fnum3[chan] = static_cast<uint16_t>(((m_s.fnum3_latch & 0x3F) << 8) | data);
            update_channel(2);
        }
        break;
    case kRegFnum3Latch:
        if (part == 0) m_s.fnum3_latch = data;
        break;
    default: update_channel(ch); break;  // $B0 algorithm/feedback, $B4 panning/LFO depth
    }
}

void ym2612::apply_key(uint32_t ch, uint32_t keys, uint32_t ops) {
    for (uint32_t i = 0; i < 4; ++i) {
        if (!(ops >> i & 1)) continue;
        ym2612_operator &o = m_s.op[ch][i];
        uint8_t on = (keys >> i) & 1;
        if (on == o.key) continue;
        o.key = on;
        m_recheck = true;
        if (on) {
            m_s.active |= 1u << ch;
            o.phase = 0;
            o.eg_phase = kEgAttack;
            o.ssg_inv = (o.ssg & 0x04) ? 1 : 0;
            if (o.rate[kEgAttack] >= 62) o.att = 0;
        } else {
            if (o.ssg_inv) o.att = static_cast<uint16_t>((0x200 - o.att) & 0x3FF);
            o.ssg_inv = 0;
            o.eg_phase = kEgRelease;
        }
        update_eg_out(o);
    }
}

void ym2612::update_channel(uint32_t ch) {
    m_s.ch[ch].pan = ym_ch_pan(m_s.regs, ym_channel_offset(ch));
    for (uint32_t i = 0; i < 4; ++i) update_operator(ch, i);
}

void ym2612::update_operator(uint32_t ch, uint32_t op) {
    const uint32_t opoffs = ym_operator_offset(ch, op);
    const uint8_t *r = m_s.regs;
    ym2612_operator &o = m_s.op[ch][op];
    m_recheck = true;

    // Channel 3 in special or CSM mode: S1..S3 take their own frequencies.
    uint32_t bf = m_s.ch[ch].blk_fnum;
    if (ch == 2 && ym_mode_ch3(ym_mode(r)) != 0 && op != 3) {
        static constexpr uint8_t kOpToFnum3[3] = {1, 2, 0};  // S1 $A9, S2 $AA, S3 $A8
        bf = m_s.blk_fnum3[kOpToFnum3[op]];
    }
    uint32_t fnum = bf & 0x7FF;
    uint32_t block = (bf >> 11) & 7;
    uint32_t n3 = (fnum & 0x400) ? ((fnum & 0x380) != 0) : ((fnum & 0x380) == 0x380);
    uint32_t kc = (block << 2) | ((fnum >> 9) & 2) | n3;

    // Phase step: F-number in half units with the LFO's pitch offset.
    int32_t f2 = static_cast<int32_t>(fnum << 1);
    if (m_s.pm_level != 0) f2 += lfo_pm_offset(fnum, ym_ch_pms(r, ym_channel_offset(ch)), m_s.pm_level);
    uint32_t stepbase = ((static_cast<uint32_t>(f2) & 0xFFF) << block) >> 2;
    uint32_t dt = ym_op_detune(r, opoffs);
    int32_t d = kDetune[kc][dt & 3];
    if (dt & 4) d = -d;
    stepbase = (stepbase + static_cast<uint32_t>(d)) & 0x1FFFF;
    uint32_t mul = ym_op_multiple(r, opoffs);
    o.step = (mul ? stepbase * mul : stepbase >> 1) & 0xFFFFF;

    o.tl = static_cast<uint16_t>(ym_op_total_level(r, opoffs) << 3);
    uint32_t ks = ym_op_key_scale(r, opoffs);
    uint32_t ksr = kc >> (3 - ks);
    auto eff = [ksr](uint32_t rate) -> uint8_t {
        return static_cast<uint8_t>(rate ? std::min<uint32_t>(63, 2 * rate + ksr) : 0);
    };
    o.rate[kEgAttack] = eff(ym_op_attack_rate(r, opoffs));
    o.rate[kEgDecay] = eff(ym_op_decay_rate(r, opoffs));
    o.rate[kEgSustain] = eff(ym_op_sustain_rate(r, opoffs));
    o.rate[kEgRelease] = eff(ym_op_release_rate(r, opoffs) * 2 + 1);
    uint32_t sl = ym_op_sustain_level(r, opoffs);
    o.sl = static_cast<uint16_t>(sl == 15 ? 0x3E0 : sl << 5);
    o.am_mask = ym_op_am_on(r, opoffs) ? 0xFF : 0;
    uint8_t ssg = static_cast<uint8_t>(ym_op_ssg_eg(r, opoffs));
    o.ssg = (ssg & 8) ? ssg : 0;
    if (!o.ssg) o.ssg_inv = 0;
    update_eg_out(o);
}

void ym2612::update_lfo_levels() {
    uint32_t s = m_s.lfo_step;
    // The chip's AM triangle starts at its deepest point, so a stopped LFO
    // (held at step 0) still attenuates operators whose AM bit is set.
    m_s.am_level = static_cast<uint8_t>(((s & 64) ? (s & 63) : (63 - s)) << 1);
    int8_t pm = 0;
    if (ym_lfo_on(m_s.regs)) {
        uint32_t p = s >> 2;
        uint32_t q = p & 15;
        if (q >= 8) q = 15 - q;
        pm = static_cast<int8_t>((p & 16) ? -static_cast<int32_t>(q) : static_cast<int32_t>(q));
    }
    if (pm != m_s.pm_level) {
        m_s.pm_level = pm;
        for (uint32_t ch = 0; ch < kChannels; ++ch) {
            if (ym_ch_pms(m_s.regs, ym_channel_offset(ch))) update_channel(ch);
        }
    }
}

uint32_t ym2612::compute_active(uint32_t candidates) const {
    uint32_t mask = 0;
    for (uint32_t left = candidates & 0x3F; left; left &= left - 1) {
        const uint32_t ch = static_cast<uint32_t>(__builtin_ctz(left));
        const auto &ops = m_s.op[ch];
        if (!(op_silent(ops[0]) && op_silent(ops[1]) && op_silent(ops[2]) && op_silent(ops[3]))) mask |= 1u << ch;
    }
    return mask;
}

void ym2612::lfo_tick() {
    if (ym_lfo_on(m_s.regs)) {
        if (++m_s.lfo_sub >= kLfoPeriod[ym_lfo_rate(m_s.regs)]) {
            m_s.lfo_sub = 0;
            m_s.lfo_step = (m_s.lfo_step + 1) & 127;
            update_lfo_levels();
        }
    }
}

uint32_t ym2612::clock_idle(uint32_t n) {
    if (m_s.active || m_rescan || m_s.csm_held || m_s.csm_trigger) return 0;
    for (uint32_t ch = 0; ch < kChannels; ++ch)
        if ((m_s.ch[ch].reg_key & 1) != m_s.op[ch][0].key) return 0;
    // What clock() does to channels left out of `active`.
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        std::memset(m_s.ch[ch].car, 0, sizeof m_s.ch[ch].car);
        m_s.ch[ch].s2_last = 0;
    }
    if (ym_lfo_on(m_s.regs)) {
        for (uint32_t i = 0; i < n; ++i) {
            lfo_tick();
            if (++m_s.eg_div >= 3) {
                m_s.eg_div = 0;
                m_s.eg_counter = m_s.eg_counter == 0xFFF ? 1 : static_cast<uint16_t>(m_s.eg_counter + 1);
            }
        }
        return n;
    }
    // Only the envelope clock moves: n samples hold (eg_div + n) / 3 updates,
    // and past $FFF the counter runs round 1..$FFF.
    const uint32_t total = m_s.eg_div + n, ticks = total / 3;
    m_s.eg_div = static_cast<uint8_t>(total % 3);
    const uint32_t counter = m_s.eg_counter;
    m_s.eg_counter = static_cast<uint16_t>(
        counter + ticks <= 0xFFF ? counter + ticks : 1 + (counter + ticks - 0xFFF - 1) % 0xFFF);
    return n;
}

void ym2612::clock() {
    lfo_tick();

    // CSM: a timer A overflow keys channel 3 on for one sample.
    if (m_s.csm_held) {
        m_s.csm_held = 0;
        apply_key(2, m_s.ch[2].reg_key);
    }
    if (m_s.csm_trigger) {
        m_s.csm_trigger = 0;
        m_s.csm_held = 1;
        apply_key(2, m_s.ch[2].reg_key | 0xF);
    }

    // Key-ons since the last clock have already set their channel's bit.
    uint32_t active = m_s.active;

    // Envelopes update every third sample with the counter's value, which
    // then advances; past $FFF it carries round to 1, never 0 again.
    if (++m_s.eg_div >= 3) {
        m_s.eg_div = 0;
        for (uint32_t ch = 0; ch < kChannels; ++ch) {
            if (!(active >> ch & 1)) continue;
            for (auto &o : m_s.op[ch]) eg_tick(o, m_s.eg_counter);
        }
        m_recheck = true;
        m_s.eg_counter = m_s.eg_counter == 0xFFF ? 1 : static_cast<uint16_t>(m_s.eg_counter + 1);
    }

    uint32_t am = m_s.am_level;
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        ym2612_channel &c = m_s.ch[ch];
        if (!(active >> ch & 1)) {
            std::memset(c.car, 0, sizeof c.car);
            c.s2_last = 0;
            continue;
        }
        ym2612_operator *o = m_s.op[ch];
        if (o[0].eg_out >= kInaudible && o[1].eg_out >= kInaudible && o[2].eg_out >= kInaudible &&
            o[3].eg_out >= kInaudible) {
            // Every operator rounds to zero whatever its phase or input: the
            // outputs and the feedback history take zeros, the phases run on.
            c.fb[0] = c.fb[1];
            c.fb[1] = 0;
            c.s2_last = 0;
            std::memset(c.car, 0, sizeof c.car);
            for (uint32_t i = 0; i < 4; ++i) o[i].phase = (o[i].phase + o[i].step) & 0xFFFFF;
            continue;
        }

        const uint32_t choffs = ym_channel_offset(ch);
        const uint32_t algorithm = ym_ch_algorithm(m_s.regs, choffs);
        uint32_t fb = ym_ch_feedback(m_s.regs, choffs);
        uint32_t amc = am >> kAmShift[ym_ch_ams(m_s.regs, choffs)];
        int32_t fbmod = fb ? (c.fb[0] + c.fb[1]) >> (10 - fb) : 0;
        int32_t o1 = op_calc(o[0], fbmod, amc);
        // The chip computes the slots in the order S1, S3, S2, S4: S3 reads
        // S1 and S2, and S4 reads S2, as they were one sample earlier.
        const int32_t s1_last = c.fb[1], s2_last = c.s2_last;
        c.fb[0] = c.fb[1];
        c.fb[1] = static_cast<int16_t>(o1);
        int32_t o2, o3, o4;
        uint32_t carriers;
        switch (algorithm) {
        case 0:
            o2 = op_calc(o[1], o1 >> 1, amc);
            o3 = op_calc(o[2], s2_last >> 1, amc);
            o4 = op_calc(o[3], o3 >> 1, amc);
            carriers = 0x8;
            break;
        case 1:
            o2 = op_calc(o[1], 0, amc);
            o3 = op_calc(o[2], (s1_last + s2_last) >> 1, amc);
            o4 = op_calc(o[3], o3 >> 1, amc);
            carriers = 0x8;
            break;
        case 2:
            o2 = op_calc(o[1], 0, amc);
            o3 = op_calc(o[2], s2_last >> 1, amc);
            o4 = op_calc(o[3], (o1 + o3) >> 1, amc);
            carriers = 0x8;
            break;
        case 3:
            o2 = op_calc(o[1], o1 >> 1, amc);
            o3 = op_calc(o[2], 0, amc);
            o4 = op_calc(o[3], (s2_last + o3) >> 1, amc);
            carriers = 0x8;
            break;
        case 4:
            o2 = op_calc(o[1], o1 >> 1, amc);
            o3 = op_calc(o[2], 0, amc);
            o4 = op_calc(o[3], o3 >> 1, amc);
            carriers = 0xA;
            break;
        case 5:
            o2 = op_calc(o[1], o1 >> 1, amc);
            o3 = op_calc(o[2], s1_last >> 1, amc);
            o4 = op_calc(o[3], o1 >> 1, amc);
            carriers = 0xE;
            break;
        case 6:
            o2 = op_calc(o[1], o1 >> 1, amc);
            o3 = op_calc(o[2], 0, amc);
            o4 = op_calc(o[3], 0, amc);
            carriers = 0xE;
            break;
        default:
            o2 = op_calc(o[1], 0, amc);
            o3 = op_calc(o[2], 0, amc);
            o4 = op_calc(o[3], 0, amc);
            carriers = 0xF;
            break;
        }
        c.s2_last = static_cast<int16_t>(o2);
        const int32_t outs[4] = {o1, o2, o3, o4};
        for (uint32_t i = 0; i < 4; ++i) c.car[i] = static_cast<int16_t>((carriers >> i & 1) ? outs[i] : 0);
        // The chip takes an operator's output before advancing its phase:
        // the first sample after key-on is at phase 0.
        for (uint32_t i = 0; i < 4; ++i) o[i].phase = (o[i].phase + o[i].step) & 0xFFFFF;
    }
    // A channel left out of `active` was silent and nothing above touched its
    // operators, so it stays silent; only a state from outside needs them all.
    // Without an envelope step or key change the active channels stay as they are.
    if (m_rescan || m_recheck) m_s.active = compute_active(m_rescan ? 0x3F : active);
    m_rescan = false;
    m_recheck = false;

    // S1 takes the key state the other three took a clock earlier.
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        const uint32_t keys = m_s.ch[ch].reg_key | ((ch == 2 && m_s.csm_held) ? 0xF : 0);
        if ((keys & 1) != m_s.op[ch][0].key) apply_key(ch, keys, 0x1);
    }
}

// The counter bits that must all be clear for an operator's next update to
// change anything; 0 where it must run in full (SSG-EG, or a phase change due
// at the next update).
inline uint32_t op_hold(const ym2612_operator &p) {
    if (p.ssg || (p.eg_phase == kEgAttack && p.att == 0) || (p.eg_phase == kEgDecay && p.att >= p.sl)) return 0;
    return (1u << kEg.shift[p.rate[p.eg_phase]]) - 1;
}

// A channel that cannot be heard and whose operators no update of the run
// moves writes zeros and only its phases run on; false when that is not so.
static bool run_muted(ym2612_channel &c, ym2612_operator *o, uint32_t n, uint32_t first_tick,
                      const uint16_t *counters, int16_t *row) {
    if (o[0].eg_out < kInaudible || o[1].eg_out < kInaudible || o[2].eg_out < kInaudible ||
        o[3].eg_out < kInaudible)
        return false;
    // The masks are all of the form 2^k - 1: their AND is the smallest.
    const uint32_t still = op_hold(o[0]) & op_hold(o[1]) & op_hold(o[2]) & op_hold(o[3]);
    for (uint32_t t = first_tick, j = 0; t < n; t += 3, ++j)
        if ((counters[j] & still) == 0) return false;
    std::memset(row, 0, n * sizeof *row);
    for (uint32_t k = 0; k < 4; ++k) o[k].phase = ((o[k].phase << 12) + n * (o[k].step << 12)) >> 12;
    c.fb[0] = n >= 2 ? 0 : c.fb[1];
    c.fb[1] = 0;
    c.s2_last = 0;
    std::memset(c.car, 0, sizeof c.car);
    return true;
}

namespace {

// The slots whose outputs reach the channel's sum, bit k for S(k+1).
template <uint32_t kAlgorithm>
inline constexpr uint32_t kCarrierSlots = kAlgorithm < 4 ? 0x8 : kAlgorithm == 4 ? 0xA : kAlgorithm < 7 ? 0xE : 0xF;

// One channel through a run of samples. Its operators' phases, steps and
// attenuations are held here while the phases below take turns: the
// envelope updates, the stretches of samples between them, the end.
struct ChannelRun {
    ym2612_operator *o;
    int16_t *row;
    uint32_t fb, amc;
    // Phases are held 12 bits up: the wave index is the word's top 10 bits
    // and the accumulator's carry falls off the top.
    uint32_t ph[4], st[4], att[4];
    // The counter bits that hold each operator still (op_hold); the masks
    // are all of the form 2^k - 1: an update moves no operator exactly when
    // the counter has a bit set in the smallest of them, hold_min.
    uint32_t hold[4], hold_min;
    bool mute;
    int32_t fb0, fb1, s2;
    int32_t o1, o2, o3, o4;
    int32_t any; // every value written ORed: zero when the row is all zeros
};

// Attenuations change only on an envelope update.
__attribute__((always_inline)) inline void run_levels(ChannelRun &r) {
    r.mute = true;
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t a = r.o[k].eg_out + (r.amc & r.o[k].am_mask);
        r.att[k] = (a > 0x3FF ? 0x3FF : a) << 2;
        r.mute = r.mute && r.o[k].eg_out >= kInaudible;
    }
}

__attribute__((always_inline)) inline void run_begin(ChannelRun &r, const ym2612_channel &c, ym2612_operator *o,
                                                     int16_t *row, uint32_t fb, uint32_t amc) {
    r.o = o;
    r.row = row;
    r.fb = fb;
    r.amc = amc;
    for (uint32_t k = 0; k < 4; ++k) {
        r.ph[k] = o[k].phase << 12;
        r.st[k] = o[k].step << 12;
        r.hold[k] = op_hold(o[k]);
    }
    r.hold_min = r.hold[0] & r.hold[1] & r.hold[2] & r.hold[3];
    run_levels(r);
    r.fb0 = c.fb[0];
    r.fb1 = c.fb[1];
    r.s2 = c.s2_last;
    r.o1 = r.o2 = r.o3 = r.o4 = 0;
    r.any = 0;
}

// The envelope update with the EG counter's value `counter`: the operators
// it moves take their step; true when it moved any.
__attribute__((always_inline)) inline bool run_envelope_update(ChannelRun &r, uint32_t counter) {
    bool moved = false;
    for (uint32_t k = 0; k < 4; ++k) {
        if (counter & r.hold[k]) continue;
        // An SSG-EG repeat may restart the phase.
        r.o[k].phase = r.ph[k] >> 12;
        eg_tick(r.o[k], counter);
        r.ph[k] = r.o[k].phase << 12;
        r.hold[k] = op_hold(r.o[k]);
        moved = true;
    }
    if (moved) {
        run_levels(r);
        r.hold_min = r.hold[0] & r.hold[1] & r.hold[2] & r.hold[3];
    }
    return moved;
}

// The phases do not depend on the outputs: each operator's wave positions
// over a stretch of len samples, and the outputs of the free ones (kFree,
// bit k for S(k+1)), come first, in loops of their own.
template <uint32_t kFree>
__attribute__((always_inline)) inline void block_positions(ChannelRun &r, uint32_t len, const int16_t *const *w,
                                                           uint16_t (*pos)[ym2612::kRunMax],
                                                           int16_t (*out)[ym2612::kRunMax]) {
    const uint16_t *ls = kRun.log_sin;
    for (uint32_t k = 0; k < 4; ++k) {
        uint32_t p = r.ph[k];
        const uint32_t d = r.st[k];
        uint16_t *pk = pos[k];
        for (uint32_t j = 0; j < len; ++j, p += d) pk[j] = static_cast<uint16_t>(p >> 22);
        r.ph[k] = p;
        if (kFree >> k & 1) {
            const int16_t *wk = w[k];
            int16_t *ok = out[k];
            for (uint32_t j = 0; j < len; ++j) ok[j] = wk[ls[pk[j]]];
        }
    }
}

// Samples from..to-1 with no envelope update between them.
template <uint32_t kAlgorithm, bool kFb>
void run_block(ChannelRun &r, uint32_t from, uint32_t to) {
    constexpr uint32_t kCarriers = kCarrierSlots<kAlgorithm>;
    // Operators that no other operator of the algorithm modulates (and
    // S1 without feedback) depend on their phase alone.
    constexpr uint32_t kFree = (kFb ? 0u : 1u) | (kAlgorithm == 1 || kAlgorithm == 2 || kAlgorithm == 7 ? 2u : 0u) |
                               (kAlgorithm == 3 || kAlgorithm == 4 || kAlgorithm >= 6 ? 4u : 0u) |
                               (kAlgorithm >= 6 ? 8u : 0u);
    const uint32_t len = to - from;
    const uint16_t *ls = kRun.log_sin;
    const int16_t *w[4] = {kRun.out + r.att[0], kRun.out + r.att[1], kRun.out + r.att[2], kRun.out + r.att[3]};
    alignas(16) uint16_t pos[4][ym2612::kRunMax];
    alignas(16) int16_t out[4][ym2612::kRunMax];
    block_positions<kFree>(r, len, w, pos, out);
    // Operator k's output at stretch sample j with modulation mod.
    auto op = [&](uint32_t k, uint32_t j, int32_t mod) -> int32_t {
        if (kFree >> k & 1) return out[k][j];
        const int32_t x = w[k][ls[(pos[k][j] + static_cast<uint32_t>(mod)) & 0x3FF]];
        if (kCarriers >> k & 1) out[k][j] = static_cast<int16_t>(x);
        return x;
    };
    // The last outputs, which the state keeps.
    auto finish = [&](uint32_t k, int32_t &x) {
        if (kFree >> k & 1) x = out[k][len - 1];
    };
    const uint32_t fbs = 10 - r.fb;
    int32_t f0 = r.fb0, f1 = r.fb1, q2 = r.s2;
    if constexpr (kFree != 0xF) {
        int32_t x1 = r.o1, x2 = r.o2, x3 = r.o3, x4 = r.o4;
        for (uint32_t j = 0; j < len; ++j) {
            x1 = op(0, j, kFb ? (f0 + f1) >> fbs : 0);
            // The chip computes the slots in the order S1, S3, S2, S4: S3
            // reads S1 and S2, and S4 reads S2, as they were one sample earlier.
            const int32_t s1_last = f1, s2_last = q2;
            f0 = f1;
            f1 = x1;
            if constexpr (kAlgorithm == 0) {
                x2 = op(1, j, x1 >> 1);
                x3 = op(2, j, s2_last >> 1);
                x4 = op(3, j, x3 >> 1);
            } else if constexpr (kAlgorithm == 1) {
                x2 = op(1, j, 0);
                x3 = op(2, j, (s1_last + s2_last) >> 1);
                x4 = op(3, j, x3 >> 1);
            } else if constexpr (kAlgorithm == 2) {
                x2 = op(1, j, 0);
                x3 = op(2, j, s2_last >> 1);
                x4 = op(3, j, (x1 + x3) >> 1);
            } else if constexpr (kAlgorithm == 3) {
                x2 = op(1, j, x1 >> 1);
                x4 = op(3, j, (s2_last + op(2, j, 0)) >> 1);
            } else if constexpr (kAlgorithm == 4) {
                x2 = op(1, j, x1 >> 1);
                x4 = op(3, j, op(2, j, 0) >> 1);
            } else if constexpr (kAlgorithm == 5) {
                x2 = op(1, j, x1 >> 1);
                x3 = op(2, j, s1_last >> 1);
                x4 = op(3, j, x1 >> 1);
            } else if constexpr (kAlgorithm == 6) {
                x2 = op(1, j, x1 >> 1);
            }
            if constexpr (kAlgorithm < 4) q2 = x2;  // S2's pipeline feeds the next sample
        }
        finish(1, x2);
        finish(2, x3);
        finish(3, x4);
        r.fb0 = f0;
        r.fb1 = f1;
        r.s2 = kAlgorithm < 4 ? q2 : x2;
        r.o1 = x1;
        r.o2 = x2;
        r.o3 = x3;
        r.o4 = x4;
    } else {
        // Nothing feeds back: the state is the last outputs.
        const uint32_t last = len - 1;
        r.fb0 = len >= 2 ? out[0][last - 1] : r.fb1;
        r.fb1 = r.o1 = out[0][last];
        r.s2 = r.o2 = out[1][last];
        r.o3 = out[2][last];
        r.o4 = out[3][last];
    }
    r.any |= mix_carriers<kAlgorithm>(out, r.row + from, len);
}

// Samples from..to-1: zeros while every operator is inaudible, else the
// block with or without S1's feedback.
template <uint32_t kAlgorithm>
void run_stretch(ChannelRun &r, uint32_t from, uint32_t to) {
    if (r.mute) {
        // Every operator rounds to zero whatever its phase or input: zeros,
        // the phases running on.
        const uint32_t k = to - from;
        r.fb0 = k >= 2 ? 0 : r.fb1;
        r.fb1 = 0;
        r.s2 = 0;
        r.o1 = r.o2 = r.o3 = r.o4 = 0;
        for (uint32_t j = from; j < to; ++j) r.row[j] = 0;
        for (uint32_t q = 0; q < 4; ++q) r.ph[q] += k * r.st[q];
    } else if (r.fb) {
        run_block<kAlgorithm, true>(r, from, to);
    } else {
        run_block<kAlgorithm, false>(r, from, to);
    }
}

// The phases, the feedback history and the carriers' outputs back into the
// channel and its operators.
template <uint32_t kAlgorithm>
__attribute__((always_inline)) inline void run_end(const ChannelRun &r, ym2612_channel &c) {
    for (uint32_t k = 0; k < 4; ++k) r.o[k].phase = r.ph[k] >> 12;
    c.fb[0] = static_cast<int16_t>(r.fb0);
    c.fb[1] = static_cast<int16_t>(r.fb1);
    c.s2_last = static_cast<int16_t>(r.s2);
    const int32_t outs[4] = {r.o1, r.o2, r.o3, r.o4};
    for (uint32_t k = 0; k < 4; ++k)
        c.car[k] = static_cast<int16_t>((kCarrierSlots<kAlgorithm> >> k & 1) ? outs[k] : 0);
}

}  // namespace

template <uint32_t kAlgorithm>
bool ym2612::run_channel(uint32_t ch, uint32_t n, uint32_t first_tick, bool check_first, const uint16_t *counters,
                         int16_t *row, bool &heard) {
    ym2612_channel &c = m_s.ch[ch];
    const uint32_t choffs = ym_channel_offset(ch);
    ChannelRun r;
    run_begin(r, c, m_s.op[ch], row, ym_ch_feedback(m_s.regs, choffs),
              m_s.am_level >> kAmShift[ym_ch_ams(m_s.regs, choffs)]);
    const ym2612_operator *o = r.o;

    uint32_t tick = first_tick;
    uint32_t i = 0;
    bool alive = true;
    // Whether the channel may have fallen silent: only an update that moves
    // an operator can make it so, or a change from before the run.
    bool check = check_first;
    for (;;) {
        if (i == tick) {
            const uint32_t counter = *counters++;
            tick += 3;
            check = run_envelope_update(r, counter) || check;
        }
        if (check && op_silent(o[0]) && op_silent(o[1]) && op_silent(o[2]) && op_silent(o[3])) {
            // The channel leaves the mix with this sample: it is computed but
            // not heard, and from the next one on its outputs are zero and its
            // phases hold.
            const int32_t before = r.any;
            run_stretch<kAlgorithm>(r, i, i + 1);
            row[i] = 0;
            r.any = before;
            alive = false;
            if (++i < n) r.s2 = r.o1 = r.o2 = r.o3 = r.o4 = 0;
            break;
        }
        check = false;
        // Updates that move no operator change nothing.
        while (tick < n && (*counters & r.hold_min)) {
            ++counters;
            tick += 3;
        }
        const uint32_t end = std::min(n, tick);
        run_stretch<kAlgorithm>(r, i, end);
        i = end;
        if (i >= n) break;
    }
    for (; i < n; ++i) row[i] = 0;
    run_end<kAlgorithm>(r, c);
    heard = r.any != 0;
    return alive;
}

uint32_t ym2612::clock_run(uint32_t n, int16_t (*rows)[kRunMax], uint32_t at, uint32_t *written) {
    bool plain = m_rescan || m_s.csm_held || m_s.csm_trigger;
    for (uint32_t ch = 0; ch < kChannels; ++ch) plain = plain || (m_s.ch[ch].reg_key & 1) != m_s.op[ch][0].key;
    uint32_t run = n;
    const bool lfo = ym_lfo_on(m_s.regs);
    if (lfo) {
        // The sample that steps the LFO goes through clock().
        const uint32_t last = kLfoPeriod[ym_lfo_rate(m_s.regs)] - 1u;
        const uint32_t still = m_s.lfo_sub < last ? last - m_s.lfo_sub : 0;
        run = std::min(run, still);
    }
    if (plain || run == 0) {
        clock();
        *written = m_s.active;
        for (uint32_t left = m_s.active; left; left &= left - 1) {
            const uint32_t ch = static_cast<uint32_t>(__builtin_ctz(left));
            rows[ch][at] = static_cast<int16_t>(channel_out9(m_s.ch[ch]));
        }
        return 1;
    }

    // The envelope updates of the run, with the counter value each one sees.
    uint16_t counters[kRunMax / 3 + 1];
    const uint32_t first_tick = 2u - m_s.eg_div;
    uint32_t count = m_s.eg_counter, ticks = 0;
    for (uint32_t t = first_tick; t < run; t += 3) {
        counters[ticks++] = static_cast<uint16_t>(count);
        count = count == 0xFFF ? 1 : count + 1;
    }
    m_s.eg_counter = static_cast<uint16_t>(count);
    m_s.eg_div = static_cast<uint8_t>((m_s.eg_div + run) % 3);
    if (lfo) m_s.lfo_sub = static_cast<uint8_t>(m_s.lfo_sub + run);

    const uint32_t start = m_s.active;
    uint32_t active = start, written_rows = 0;
    for (uint32_t ch = 0; ch < kChannels; ++ch) {
        if (start >> ch & 1) continue;
        std::memset(m_s.ch[ch].car, 0, sizeof m_s.ch[ch].car);
        m_s.ch[ch].s2_last = 0;
    }
    for (uint32_t left = start; left; left &= left - 1) {
        const uint32_t ch = static_cast<uint32_t>(__builtin_ctz(left));
        int16_t *row = rows[ch] + at;
        bool alive, heard = false;
        if (!m_recheck && run_muted(m_s.ch[ch], m_s.op[ch], run, first_tick, counters, row)) continue;
        switch (ym_ch_algorithm(m_s.regs, ym_channel_offset(ch))) {
        case 0: alive = run_channel<0>(ch, run, first_tick, m_recheck, counters, row, heard); break;
        case 1: alive = run_channel<1>(ch, run, first_tick, m_recheck, counters, row, heard); break;
        case 2: alive = run_channel<2>(ch, run, first_tick, m_recheck, counters, row, heard); break;
        case 3: alive = run_channel<3>(ch, run, first_tick, m_recheck, counters, row, heard); break;
        case 4: alive = run_channel<4>(ch, run, first_tick, m_recheck, counters, row, heard); break;
        case 5: alive = run_channel<5>(ch, run, first_tick, m_recheck, counters, row, heard); break;
        case 6: alive = run_channel<6>(ch, run, first_tick, m_recheck, counters, row, heard); break;
        default: alive = run_channel<7>(ch, run, first_tick, m_recheck, counters, row, heard); break;
        }
        if (!alive) active &= ~(1u << ch);
        if (heard) written_rows |= 1u << ch;
    }
    m_s.active = active;
    m_recheck = false;
    *written = written_rows;
    return run;
}

}  // namespace opn2
