// A translated run against the interpreted run of the same routine: work RAM,
// registers and SR equal; the translated run also charges the outermost RTS,
// which the framed interpreter run stops at.
#pragma once

#include <gtest/gtest.h>

#include "codegen_test_util.h"

inline void gen_expect_same_run(const GenRunResult &t, const GenRunResult &i) {
    for (uint32_t a = 0; a < 0x10000; ++a)
        ASSERT_EQ(t.ram[a], i.ram[a]) << "first difference at $" << std::hex << (0xFF0000 + a);
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(t.cpu.D[r], i.cpu.D[r]) << "D" << r;
        EXPECT_EQ(t.cpu.A[r], i.cpu.A[r]) << "A" << r;
    }
    EXPECT_EQ(t.cpu.SR, i.cpu.SR);
    EXPECT_EQ(t.cycles, i.cycles + 16);
    EXPECT_EQ(t.insns, i.insns + 1);
}
