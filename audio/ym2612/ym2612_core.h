// Our YM2612 (OPN2) synthesis core. One sample per engine clock at prescale 6
// (144 input clocks); channel outputs are read per sample with output_4op.
// The chip's state lives in one plain record so save/restore is a byte copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace opn2 {

// ---------------------------------------------------------------- registers
// Register map (ym2612_state::regs: part I at $000, part II at $100). Global
// registers exist in part I only.
//   22 ----EFFF  E: LFO on, FFF: LFO rate
//   24 AAAAAAAA  timer A, bits 9-2; 25 ------AA: bits 1-0
//   26 BBBBBBBB  timer B
//   27 MMRRFFLL  MM: channel 3 mode (01 special, 10 CSM), RR: reset flag B/A,
//                FF: flag enable B/A, LL: load (run) B/A
//   28 OOOO-CCC  key on: OOOO operators S4..S1, CCC channel (0-2, 4-6)
//   2A DDDDDDDD  DAC data, bits 8-1; 2B E-------: DAC on; 2C ----D---: DAC bit 0
// Per operator (at the operator offset, see ym_operator_offset):
//   30 -DDDMMMM  detune, multiple          40 -TTTTTTT  total level
//   50 KK-AAAAA  key scale, attack rate    60 A--DDDDD  AM on, decay rate
//   70 ---SSSSS  sustain rate              80 LLLLRRRR  sustain level, release rate
//   90 ----SSSS  SSG-EG
// Per channel (at the channel offset, see ym_channel_offset):
//   A0 FFFFFFFF  F-number, bits 7-0        A4 --BBBFFF  block, F-number bits 10-8 (latched)
//   A8-AA, AC-AE: the same for channel 3's operators in special mode (part I only)
//   B0 --FFFAAA  feedback, algorithm       B4 LRAA-PPP  left, right, AM sensitivity, PM sensitivity
enum : uint32_t {
    kRegLfo = 0x22,
    kRegTimerAHigh = 0x24,
    kRegTimerALow = 0x25,
    kRegTimerB = 0x26,
    kRegMode = 0x27,
    kRegKeyOn = 0x28,
    kRegDacData = 0x2A,
    kRegDacEnable = 0x2B,
    kRegDacLow = 0x2C,
    kRegFnum = 0xA0,
    kRegFnumLatch = 0xA4,
    kRegFnum3 = 0xA8,
    kRegFnum3Latch = 0xAC,
    kRegAlgorithm = 0xB0,
    kRegPanLfo = 0xB4,
};

// Register offset of channel ch (0-5): channels 3-5 live in part II.
constexpr uint32_t ym_channel_offset(uint32_t ch) { return (ch >= 3 ? 0x100 : 0) + ch % 3; }
// Register offset of operator op (S1..S4) of channel ch: the slots lie at +0, +8, +4, +12.
inline constexpr uint8_t kOperatorSlot[4] = {0, 8, 4, 12};
constexpr uint32_t ym_operator_offset(uint32_t ch, uint32_t op) { return ym_channel_offset(ch) + kOperatorSlot[op]; }

// Fields of a register file r; choffs and opoffs from the two functions above.
inline bool ym_lfo_on(const uint8_t *r) { return (r[kRegLfo] & 0x08) != 0; }
inline uint32_t ym_lfo_rate(const uint8_t *r) { return r[kRegLfo] & 7; }
inline uint32_t ym_timer_a(const uint8_t *r) { return (r[kRegTimerAHigh] << 2) | (r[kRegTimerALow] & 3); }
inline uint32_t ym_timer_b(const uint8_t *r) { return r[kRegTimerB]; }
inline uint8_t ym_mode(const uint8_t *r) { return r[kRegMode]; }
inline uint32_t ym_op_detune(const uint8_t *r, uint32_t opoffs) { return (r[0x30 + opoffs] >> 4) & 7; }
inline uint32_t ym_op_multiple(const uint8_t *r, uint32_t opoffs) { return r[0x30 + opoffs] & 15; }
inline uint32_t ym_op_total_level(const uint8_t *r, uint32_t opoffs) { return r[0x40 + opoffs] & 0x7F; }
inline uint32_t ym_op_key_scale(const uint8_t *r, uint32_t opoffs) { return r[0x50 + opoffs] >> 6; }
inline uint32_t ym_op_attack_rate(const uint8_t *r, uint32_t opoffs) { return r[0x50 + opoffs] & 31; }
inline bool ym_op_am_on(const uint8_t *r, uint32_t opoffs) { return (r[0x60 + opoffs] & 0x80) != 0; }
inline uint32_t ym_op_decay_rate(const uint8_t *r, uint32_t opoffs) { return r[0x60 + opoffs] & 31; }
inline uint32_t ym_op_sustain_rate(const uint8_t *r, uint32_t opoffs) { return r[0x70 + opoffs] & 31; }
inline uint32_t ym_op_sustain_level(const uint8_t *r, uint32_t opoffs) { return r[0x80 + opoffs] >> 4; }
inline uint32_t ym_op_release_rate(const uint8_t *r, uint32_t opoffs) { return r[0x80 + opoffs] & 15; }
inline uint32_t ym_op_ssg_eg(const uint8_t *r, uint32_t opoffs) { return r[0x90 + opoffs] & 15; }
inline uint32_t ym_ch_algorithm(const uint8_t *r, uint32_t choffs) { return r[kRegAlgorithm + choffs] & 7; }
inline uint32_t ym_ch_feedback(const uint8_t *r, uint32_t choffs) { return (r[kRegAlgorithm + choffs] >> 3) & 7; }
inline uint8_t ym_ch_pan(const uint8_t *r, uint32_t choffs) { return r[kRegPanLfo + choffs] & 0xC0; }
inline uint32_t ym_ch_ams(const uint8_t *r, uint32_t choffs) { return (r[kRegPanLfo + choffs] >> 4) & 3; }
inline uint32_t ym_ch_pms(const uint8_t *r, uint32_t choffs) { return r[kRegPanLfo + choffs] & 7; }

// Bits of a value written to $27.
constexpr bool ym_mode_load_a(uint8_t v) { return (v & 0x01) != 0; }
constexpr bool ym_mode_load_b(uint8_t v) { return (v & 0x02) != 0; }
constexpr bool ym_mode_flag_a(uint8_t v) { return (v & 0x04) != 0; }
constexpr bool ym_mode_flag_b(uint8_t v) { return (v & 0x08) != 0; }
constexpr bool ym_mode_reset_a(uint8_t v) { return (v & 0x10) != 0; }
constexpr bool ym_mode_reset_b(uint8_t v) { return (v & 0x20) != 0; }
// Channel 3 mode: 0 normal, 2 CSM; any other value gives its operators their own frequencies.
constexpr uint32_t ym_mode_ch3(uint8_t v) { return v >> 6; }

// What the owner may call back into the chip (timer expiry, deferred mode
// writes, interrupt re-evaluation).
class engine_callbacks {
public:
    virtual void engine_timer_expired(uint32_t tnum) = 0;
    virtual void engine_check_interrupts() = 0;
    virtual void engine_mode_write(uint8_t data) = 0;

protected:
    ~engine_callbacks() = default;
};

// The owner's side: timers, busy flag and IRQ line. The defaults run no
// timers, report no busy state and raise no interrupt.
class chip_interface {
    friend class ym2612;

public:
    virtual ~chip_interface() = default;
    virtual void sync_mode_write(uint8_t data) { m_engine->engine_mode_write(data); }
    virtual void sync_check_interrupts() { m_engine->engine_check_interrupts(); }
    virtual void set_timer(uint32_t, int32_t) {}
    virtual void set_busy_end(uint32_t) {}
    virtual bool is_busy() { return false; }
    virtual void update_irq(bool) {}

protected:
    engine_callbacks *m_engine = nullptr;
};

// Saving appends to the vector; restoring reads from its start.
class saved_state {
public:
    saved_state(std::vector<uint8_t> &buffer, bool saving)
        : m_buffer(buffer), m_offset(0), m_saving(saving), m_ok(true) {
        if (saving) m_buffer.clear();
    }
    bool saving() const { return m_saving; }
    // False once a restore ran past the end of the data.
    bool ok() const { return m_ok; }
    size_t remaining() const { return m_saving ? 0 : m_buffer.size() - m_offset; }

    void save_restore_bytes(void *data, size_t size) {
        if (m_saving) {
            const uint8_t *p = static_cast<const uint8_t *>(data);
            m_buffer.insert(m_buffer.end(), p, p + size);
        } else if (m_ok && size <= m_buffer.size() - m_offset) {
            std::memcpy(data, m_buffer.data() + m_offset, size);
            m_offset += size;
        } else {
            m_ok = false;
        }
    }
    template <typename T>
    void save_restore(T &value) {
        static_assert(std::is_trivially_copyable_v<T>);
        save_restore_bytes(&value, sizeof(T));
    }

private:
    std::vector<uint8_t> &m_buffer;
    size_t m_offset;
    bool m_saving;
    bool m_ok;
};

enum : uint8_t { kEgAttack = 0, kEgDecay = 1, kEgSustain = 2, kEgRelease = 3 };

struct ym2612_operator {
    uint32_t phase;    // 20-bit phase accumulator
    uint32_t step;     // phase step per sample (detune, multiple, PM applied)
    uint16_t att;      // 10-bit envelope attenuation
    uint16_t tl;       // total level in attenuation units (TL << 3)
    uint16_t sl;       // sustain level in attenuation units
    uint16_t eg_out;   // attenuation after SSG-EG inversion and total level, 0..0x3FF
    uint8_t eg_phase;  // kEgAttack .. kEgRelease
    uint8_t key;       // key state last applied
    uint8_t ssg;       // SSG-EG register, 0 when off (bit 3 clear)
    uint8_t ssg_inv;   // output currently inverted by SSG-EG
    uint8_t am_mask;   // 0xFF when AM is on, else 0
    uint8_t pad0[3];
    uint8_t rate[4];   // effective rates (key scaling applied) per EG phase
};
static_assert(sizeof(ym2612_operator) == 28);
static_assert(offsetof(ym2612_operator, att) == 8);
static_assert(offsetof(ym2612_operator, eg_out) == 14);
static_assert(offsetof(ym2612_operator, rate) == 24);

struct ym2612_channel {
    int16_t car[4];      // last clock's carrier outputs, S1..S4 (0 for modulators)
    int16_t fb[2];       // operator 1's previous two outputs
    int16_t s2_last;     // operator 2's output of the last clock (the pipeline)
    uint16_t blk_fnum;   // block << 11 | F-number, as applied
    uint8_t reg_key;     // operators keyed on by register $28 (bit per S1..S4)
    uint8_t pan;         // $B4 bits 7 (left) and 6 (right)
    uint8_t pad0[2];
};
static_assert(sizeof(ym2612_channel) == 20);
static_assert(offsetof(ym2612_channel, fb) == 8);

struct ym2612_state {
    uint32_t magic;              // kStateMagic
    uint16_t address;            // 9-bit register latch (bit 8 = part II)
    uint8_t dac_enable;
    uint8_t pad0;
    uint16_t dac_data;           // 9-bit two's complement
    uint8_t fnum_latch;          // pending $A4-$A6 high byte
    uint8_t fnum3_latch;         // pending $AC-$AE high byte
    uint8_t lfo_step;            // 7-bit LFO position
    uint8_t lfo_sub;             // samples since the last LFO step
    int8_t pm_level;             // -7..7, LFO pitch position
    uint8_t am_level;            // 0..126, LFO amplitude position
    uint8_t eg_div;              // samples since the last EG tick, 0..2
    uint8_t status;              // timer flags
    uint8_t csm_trigger;         // timer A fired in CSM mode
    uint8_t csm_held;            // channel 3 keyed on by CSM this sample
    uint16_t eg_counter;         // 12-bit EG tick counter
    uint16_t blk_fnum3[3];       // channel 3 special-mode frequencies, as applied
    uint32_t active;             // active-channel mask after the last clock
    uint8_t regs[0x200];         // register file as written
    ym2612_channel ch[6];
    ym2612_operator op[6][4];    // S1, S2, S3, S4 order
};
static_assert(sizeof(ym2612_state) == 32 + 0x200 + 120 + 672);
static_assert(offsetof(ym2612_state, regs) == 32);
static_assert(offsetof(ym2612_state, ch) == 32 + 0x200);
static_assert(offsetof(ym2612_state, op) == 32 + 0x200 + 120);

class ym2612;

// A view of one channel; output is what the last clock computed.
class fm_channel {
public:
    fm_channel(const ym2612 &chip, uint32_t index) : m_chip(chip), m_index(index) {}
    // Adds the channel's sum to the sides it is panned to. As in the chip,
    // each carrier is shifted right by rshift on its own and added to a
    // running sum clamped to -(clipmax + 1)..clipmax, in the chip's slot
    // order S1, S3, S2, S4.
    inline void output_4op(int32_t out[2], uint32_t rshift, int32_t clipmax) const;

private:
    const ym2612 &m_chip;
    uint32_t m_index;
};

class ym2612 final : private engine_callbacks {
public:
    static constexpr uint32_t kStateMagic = 0x32465A4F;  // "OZF2"
    static constexpr uint32_t kChannels = 6;

    explicit ym2612(chip_interface &intf);

    void reset();
    // Port 0/2: address of part I/II; port 1/3: data.
    void write(uint32_t port, uint8_t data);
    uint8_t read_status();

    // Saves into, or restores from, the state's vector. A restore whose data
    // is short, long or not ours changes nothing and returns false.
    bool save_restore(saved_state &state);

    // One sample: LFO, envelopes, phases and every active channel's output.
    void clock();
    // Up to n samples of a chip where no channel sounds and no key change is
    // pending, so only the LFO and the envelope clock move; the state ends as
    // n clock() calls leave it. Returns n, or 0 when the chip is not idle.
    uint32_t clock_idle(uint32_t n);
    // Samples at once, each channel's output written as output_4op(…, 5, 256)
    // gives it before panning: row ch of `rows` from column `at`. Runs 1 to n
    // samples (n >= 1, at + n <= kRunMax) and returns how many; a channel left
    // out of *written is zero over them, whatever its row holds. The state
    // ends as that many clock() calls leave it.
    static constexpr uint32_t kRunMax = 64;
    uint32_t clock_run(uint32_t n, int16_t (*rows)[kRunMax], uint32_t at, uint32_t *written);
    uint32_t active_channels() const { return m_s.active; }
    uint32_t clock_prescale() const { return 6; }
    fm_channel channel(uint32_t index) const { return fm_channel(*this, index); }

    bool dac_enabled() const { return m_s.dac_enable != 0; }
    uint16_t dac_data() const { return m_s.dac_data; }
    // The DAC takes channel 6's place and its panning ($1B6).
    uint8_t dac_pan() const { return ym_ch_pan(m_s.regs, ym_channel_offset(5)); }

    const ym2612_state &state() const { return m_s; }

private:
    friend class fm_channel;

    void engine_timer_expired(uint32_t tnum) override;
    void engine_check_interrupts() override;
    void engine_mode_write(uint8_t data) override;

    void write_reg(uint32_t reg, uint8_t data);
    // Applies key states to the operators in `ops` (bit per S1..S4).
    void apply_key(uint32_t ch, uint32_t keys, uint32_t ops = 0xF);
    void update_channel(uint32_t ch);
    void update_operator(uint32_t ch, uint32_t op);
    void update_lfo_levels();
    void lfo_tick();
    template <uint32_t kAlgorithm>
    bool run_channel(uint32_t ch, uint32_t n, uint32_t first_tick, bool check_first, const uint16_t *counters,
                     int16_t *row, bool &heard);
    // Of the channels in `candidates`, those with an operator still sounding.
    uint32_t compute_active(uint32_t candidates) const;
    int32_t timer_a_clocks() const;
    int32_t timer_b_clocks() const;

    chip_interface &m_intf;
    ym2612_state m_s;
    // Set when m_s came from outside (reset, restore): the next clock checks
    // every channel, not only the active ones.
    bool m_rescan = true;
    // Set when an operator's envelope state may have changed since the last
    // active-channel check: only then can a channel fall silent.
    bool m_recheck = true;
};

inline void fm_channel::output_4op(int32_t out[2], uint32_t rshift, int32_t clipmax) const {
    const ym2612_channel &c = m_chip.m_s.ch[m_index];
    // When no running sum leaves the range, no clamp changes anything.
    const int32_t p1 = c.car[0] >> rshift, p2 = p1 + (c.car[2] >> rshift), p3 = p2 + (c.car[1] >> rshift),
                  p4 = p3 + (c.car[3] >> rshift);
    const uint32_t span = 2u * static_cast<uint32_t>(clipmax) + 1u, lift = static_cast<uint32_t>(clipmax) + 1u;
    int32_t v = p4;
    if ((static_cast<uint32_t>(p1) + lift > span) | (static_cast<uint32_t>(p2) + lift > span) |
        (static_cast<uint32_t>(p3) + lift > span) | (static_cast<uint32_t>(p4) + lift > span)) {
        v = 0;
        for (uint32_t op : {0u, 2u, 1u, 3u}) {
            v += c.car[op] >> rshift;
            v = v < -clipmax - 1 ? -clipmax - 1 : (v > clipmax ? clipmax : v);
        }
    }
    if (c.pan & 0x80) out[0] += v;
    if (c.pan & 0x40) out[1] += v;
}

}  // namespace opn2
