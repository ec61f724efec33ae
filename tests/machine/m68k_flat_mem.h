// A flat 16 MiB 68000 address space for running the interpreter core without
// the machine's bus.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

struct FlatMem {
    static std::vector<uint8_t> &mem()
    {
        static std::vector<uint8_t> m(0x1000000);
        return m;
    }
    static uint8_t rd(uint32_t a) { return mem()[a & 0xFFFFFF]; }
    static uint32_t read8(uint32_t a) { return rd(a); }
    static uint32_t read16(uint32_t a) { return (uint32_t)(rd(a) << 8 | rd(a + 1)); }
    static uint32_t read32(uint32_t a) { return read16(a) << 16 | read16(a + 2); }
    static void write8(uint32_t a, uint32_t v) { mem()[a & 0xFFFFFF] = (uint8_t)v; }
    static void write16(uint32_t a, uint32_t v) { write8(a, v >> 8); write8(a + 1, v); }
    static void write32(uint32_t a, uint32_t v) { write16(a, v >> 16); write16(a + 2, v); }
    static uint16_t peek16(uint32_t a) { return (uint16_t)read16(a); }
    static uint16_t fetch16(uint32_t a) { return (uint16_t)read16(a); }
    static void sr_written() {}
    static void dummy_read(int) {}

    static void load(uint32_t a, std::initializer_list<uint16_t> words)
    {
        for (uint16_t w : words) {
            write16(a, w);
            a += 2;
        }
    }
};

// One instruction on the flat memory: the decode at pc, then its execution.
// Include after m68k_exec.h.
struct FlatStep {
    DecodedInsn in{};
    M68kExecFacts facts{};
    uint32_t next = 0;
    int run(uint32_t pc)
    {
        m68k_decode_t<FlatMem>(pc, &in);
        facts = {};
        next = 0;
        return m68k_exec_one_t<FlatMem>(in, &next, &facts);
    }
};
