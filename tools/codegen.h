// The 68000 code generator: finds the routines of a ROM image and writes one
// native C++ routine per 68000 routine, the routine table and the build
// constants. Decoding and costs come from m68k_core, so the generated code
// and the interpreter agree on every instruction.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "m68k_decode.h"

// A jump table named by the per-game config: `code` slots are instructions
// (each slot address is an entry), `rel16` words are offsets from the table,
// `abs32` longs are addresses.
struct CgJumpTable {
    uint32_t address;
    uint32_t count;
    int kind;  // 0 code, 1 rel16, 2 abs32
};

struct CgConfig {
    std::vector<uint32_t> entries;        // extra entries (computed-call targets and the like)
    std::vector<CgJumpTable> tables;
    std::set<uint32_t> irq_wait;          // backward branches of interrupt-wait loops
    std::vector<std::pair<uint32_t, uint32_t>> data;  // [start, end) regions that are not code
};

// Parses the config text. On error returns false with a message naming the line.
bool cg_parse_config(const std::string &text, CgConfig *cfg, std::string *error);
// Addresses from the runtime's evidence files: every number in an array
// ("extra = [" ... "]", one entry a line or inline), and the older line forms
// "address = 0x...", "addr = ...", "miss = ..." and "$xxxxxx ...". Kept to 24 bits.
void cg_parse_evidence(const std::string &text, std::vector<uint32_t> *out);

struct CgRoutine {
    uint32_t entry;
    std::vector<uint32_t> insns;     // instruction addresses, ascending
    std::map<uint32_t, int32_t> disp; // stack displacement d before each instruction
    bool keeps_split = false;        // moves A7 by its own instructions
    bool disp_conflict = false;
    uint32_t conflict_at = 0;
    int32_t conflict_a = 0, conflict_b = 0;
};

struct CgStats {
    uint64_t instructions = 0;
    uint64_t direct_calls = 0;
    uint64_t computed_calls = 0;
    uint64_t indexed_jumps = 0;
    uint64_t stops = 0;
    uint64_t move_sr = 0;
    uint64_t divu = 0, divs = 0, div_zero_tests = 0;
    uint64_t clr_mem = 0;
    uint64_t reg_shifts = 0;
    uint64_t line_f = 0;
    uint64_t unsupported = 0;  // instructions translated as a fatal trap
};

struct CgProgram {
    std::vector<uint8_t> rom;
    CgConfig config;
    std::set<uint32_t> entries;
    std::map<uint32_t, CgRoutine> routines;
    int passes = 0;
    bool verbose = false;  // progress lines on stderr
    mutable std::unordered_map<uint32_t, DecodedInsn> cache;
};

// How an instruction passes control on.
enum class CgForm {
    Plain,         // runs on into the next instruction
    Branch,        // BRA, JMP to a constant address
    CondBranch,    // Bcc, DBcc
    Call,          // BSR, JSR
    Return,        // RTS, RTE, RTR
    ComputedJump,  // JMP through a register or memory
    IndexedJump,   // JMP d8(PC,Xn)
    Fatal,         // translated as a trap that ends the process
};

struct CgFlow {
    bool falls = true;
    uint32_t next = 0;
    bool has_target = false;
    uint32_t target = 0;
};

CgForm cg_form(const DecodedInsn &d);
CgFlow cg_flow(const DecodedInsn &d);

// Decoded instruction at an address of the image (cached).
const DecodedInsn &cg_decode(const CgProgram &p, uint32_t pc);
// True for an even address inside the image and outside the data regions.
bool cg_is_code_address(const CgProgram &p, uint32_t a);

// Seeds from the vectors, the config and the evidence, then the fixed point of
// routine exploration and entry discovery, then the displacement check.
void cg_analyze(CgProgram &p, const std::vector<uint32_t> &evidence);

// Routines whose displacement differs between paths, as report lines.
std::vector<std::string> cg_displacement_errors(const CgProgram &p);

// Per-instruction change of A7 by the instruction itself, when it is a counted
// move (pushes negative, pops positive). 0 for none or for an unrelated write.
int32_t cg_stack_delta(const DecodedInsn &d);

struct CgOutput {
    std::map<std::string, std::string> files;  // file name -> contents
    CgStats stats;
};

// Writes the routines into `units` translation units plus the shared header,
// the table and the build constants.
CgOutput cg_emit(const CgProgram &p, int units);

std::string cg_summary(const CgProgram &p, const CgStats &s);
