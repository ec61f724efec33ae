// The machine's bus as the interpreter's memory policy: every operand access
// goes through the 68000 accessors, as translated code's accesses do.
#pragma once

#include <cstdint>

#include "bus.h"
#include "time_keeping.h"

struct M68kBusMem {
    static uint32_t read8(uint32_t a) { return m68k_read8(a); }
    static uint32_t read16(uint32_t a) { return m68k_read16(a); }
    static uint32_t read32(uint32_t a) { return m68k_read32(a); }
    static void write8(uint32_t a, uint32_t v) { m68k_write8(a, v); }
    static void write16(uint32_t a, uint32_t v) { m68k_write16(a, v); }
    static void write32(uint32_t a, uint32_t v) { m68k_write32(a, v); }
    static uint16_t peek16(uint32_t a) { return gbus_peek16(a); }
    static void sr_written() { glue_sr_written(); }
    static void dummy_read(int on) { g_m68k_dummy_read = on; }
};
