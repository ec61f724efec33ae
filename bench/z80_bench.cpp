// Z80 cycles per second on a sound-driver-shaped loop: per-channel records
// walked with IX and IY, countdowns in RAM, YM2612 register writes through
// $4000/$4001, PSG writes at $7F11, a status poll, a block copy and DJNZ
// loops; run the way the machine runs it (acceptance check, step, EI settle).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "z80_core.h"

namespace {

struct SoundBus {
    uint8_t ram[8192];
    uint32_t ym_writes;
    uint32_t psg_writes;
    uint8_t ym_last;
};

uint8_t bus_read(void *u, uint16_t a)
{
    auto *b = static_cast<SoundBus *>(u);
    if (a < 0x4000) return b->ram[a & 0x1FFF];
    if (a < 0x6000) return 0x00;  // YM status: never busy
    return 0xFF;
}

void bus_write(void *u, uint16_t a, uint8_t v)
{
    auto *b = static_cast<SoundBus *>(u);
    if (a < 0x4000) {
        b->ram[a & 0x1FFF] = v;
    } else if (a < 0x6000) {
        b->ym_last = v;
        b->ym_writes++;
    } else if (a == 0x7F11) {
        b->psg_writes++;
    }
}

uint8_t port_in(Z80Core *, uint16_t) { return 0xFF; }
void port_out(Z80Core *, uint16_t, uint8_t) {}

// A tiny emitter with relative-jump patching.
struct Asm {
    std::vector<uint8_t> b;
    void e(std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes); }
    size_t here() const { return b.size(); }
    void jr_to(uint8_t op, size_t target)
    {
        b.push_back(op);
        b.push_back(uint8_t(int(target) - int(b.size() + 1)));
    }
};

std::vector<uint8_t> driver_program()
{
    Asm a;
    a.e({0x31, 0x00, 0x20});              // LD SP,$2000
    size_t frame = a.here();
    a.e({0xDD, 0x21, 0x00, 0x10});        // LD IX,$1000   channel records
    a.e({0xFD, 0x21, 0x00, 0x11});        // LD IY,$1100   instrument records
    a.e({0x06, 0x06});                    // LD B,6
    size_t chan = a.here();
    a.e({0xDD, 0x7E, 0x00});              // LD A,(IX+0)   countdown
    a.e({0x3D});                          // DEC A
    a.e({0xDD, 0x77, 0x00});              // LD (IX+0),A
    size_t jr_skip = a.here();
    a.e({0x20, 0x00});                    // JR NZ,skip
    a.e({0xDD, 0x7E, 0x01});              // LD A,(IX+1)   reload
    a.e({0xDD, 0x77, 0x00});              // LD (IX+0),A
    a.e({0x21, 0x00, 0x40});              // LD HL,$4000
    size_t wait = a.here();
    a.e({0xCB, 0x7E});                    // BIT 7,(HL)    YM busy?
    a.jr_to(0x20, wait);                  // JR NZ,wait
    a.e({0x3E, 0x28});                    // LD A,$28
    a.e({0x77});                          // LD (HL),A     key-on register
    a.e({0x2C});                          // INC L
    a.e({0xFD, 0x7E, 0x02});              // LD A,(IY+2)
    a.e({0x80});                          // ADD A,B
    a.e({0x77});                          // LD (HL),A
    a.e({0xFD, 0x7E, 0x03});              // LD A,(IY+3)
    a.e({0xE6, 0x0F});                    // AND $0F
    a.e({0xF6, 0x90});                    // OR $90        PSG attenuation
    a.e({0x32, 0x11, 0x7F});              // LD ($7F11),A
    a.e({0xDD, 0xCB, 0x02, 0xC6});        // SET 0,(IX+2)
    a.b[jr_skip + 1] = uint8_t(a.here() - (jr_skip + 2));
    a.e({0x11, 0x04, 0x00});              // skip: LD DE,4
    a.e({0xDD, 0x19});                    // ADD IX,DE
    a.e({0xFD, 0x19});                    // ADD IY,DE
    a.jr_to(0x10, chan);                  // DJNZ chan
    a.e({0x21, 0x00, 0x12});              // LD HL,$1200
    a.e({0x11, 0x00, 0x13});              // LD DE,$1300
    a.e({0x01, 0x10, 0x00});              // LD BC,16
    a.e({0xED, 0xB0});                    // LDIR
    a.e({0x06, 0x20});                    // LD B,32
    size_t delay = a.here();
    a.e({0xE5, 0xE1});                    // PUSH HL; POP HL
    a.jr_to(0x10, delay);                 // DJNZ delay
    a.e({0xC3, uint8_t(frame), uint8_t(frame >> 8)});  // JP frame
    return a.b;
}

void BM_Z80SoundDriver(benchmark::State &state)
{
    static SoundBus bus{};
    std::vector<uint8_t> prog = driver_program();
    for (size_t n = 0; n < prog.size(); ++n) bus.ram[n] = prog[n];
    for (int ch = 0; ch < 6; ++ch) {
        bus.ram[0x1000 + ch * 4] = uint8_t(1 + ch);
        bus.ram[0x1001 + ch * 4] = uint8_t(3 + ch);
        bus.ram[0x1102 + ch * 4] = uint8_t(0xA0 + ch);
        bus.ram[0x1103 + ch * 4] = uint8_t(ch * 3);
    }
    Z80Core core{};
    core.read = bus_read, core.write = bus_write, core.port_in = port_in, core.port_out = port_out;
    core.user = &bus;
    z80_core_reset(&core);

    constexpr uint64_t kFrameCycles = 228 * 262;
    uint64_t total = 0;
    bool after_ei = false;
    for (auto _ : state) {
        uint64_t pos = 0;
        while (pos < kFrameCycles) {
            if (!after_ei && core.ei_delay == 0) pos += uint64_t(z80_core_accept_interrupt(&core));
            pos += uint64_t(z80_core_step(&core));
            after_ei = z80_core_ei_settle(&core);
        }
        total += pos;
    }
    benchmark::DoNotOptimize(bus.ym_writes);
    state.counters["z80_cycles_per_second"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    state.counters["ym_writes"] = double(bus.ym_writes);
}
BENCHMARK(BM_Z80SoundDriver)->Unit(benchmark::kMicrosecond);

}  // namespace
