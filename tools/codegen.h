// The 68000 code generator: finds the routines of a ROM image and writes one
// native C++ routine per 68000 routine, the routine table and the build
// constants. Decoding and costs come from m68k_core, so the generated code
// and the interpreter agree on every instruction.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "evidence_limits.h"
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
    std::set<uint32_t> interpret;         // routines left to the interpreter
};

// Parses the config text. On error returns false with a message naming the line.
bool cg_parse_config(const std::string &text, CgConfig *cfg, std::string *error);
// Addresses from the runtime's evidence files: every number in an array
// ("extra = [" ... "]", one entry a line or inline), and the older line forms
// "address = 0x...", "addr = ...", "miss = ..." and "$xxxxxx ...". Kept to 24 bits.
void cg_parse_evidence(const std::string &text, std::vector<uint32_t> *out);
// The evidence a build takes, in the order it came: each address once, at
// most kEvidenceEntriesMax of them.
struct CgEvidence {
    std::vector<uint32_t> addresses;
    std::unordered_set<uint32_t> held;
};
struct CgEvidenceTaken {
    size_t kept = 0;
    size_t beyond = 0;   // past kEvidenceEntriesMax
    size_t outside = 0;  // no instruction of the image could be there
};
// Adds the addresses of one file's text to `into` that can name an
// instruction of an image of `image_end` bytes (evidence_code_address), until
// `into` is full; what it kept and dropped.
CgEvidenceTaken cg_take_evidence(const std::string &text, uint32_t image_end, CgEvidence *into);
// The line saying what was dropped from `file` and why; "" when nothing was.
std::string cg_evidence_drops(const std::string &file, const CgEvidenceTaken &taken);
// The reading of one table's files together (the table and its spares, or
// the generator's --evidence files): at most kEvidenceReadMax bytes of them.
struct CgEvidenceReading {
    uint64_t left = kEvidenceReadMax;
    std::string stopped;            // the file the bound cut short, "" while none
    uint64_t stopped_read = 0;      // of its bytes, those read
    uint64_t stopped_size = 0;      // and all of them
    size_t unopened = 0;            // files after the bound, not opened
};
// True when the bound leaves nothing for `file`, which is then counted (when
// it exists) and not opened.
bool cg_evidence_spent(CgEvidenceReading *reading, const std::string &file);
// The text of `file` within what `reading` has left (user_file_read_head),
// cut after its last whole line where the bound stops it; 0 or the reason.
int cg_read_evidence(const std::string &file, bool unlinked, CgEvidenceReading *reading, std::string *text);
// The line saying where the bound stopped the reading; "" when it did not.
std::string cg_evidence_unread(const CgEvidenceReading &reading);
// The build's copy of one evidence table (a build step, before the generator
// runs): the addresses the game's `source` holds, and the files of earlier
// builds the game moved aside beside it (<stem>.prev.toml, <stem>.prev.<n>.toml),
// as cg_take_evidence takes them for the game's image. The copy holds nothing
// those files no longer hold, and is rewritten only when it changes, so the
// generator reruns exactly then. A missing file adds nothing; while one is a
// link, no regular file or larger than an evidence file may be, the copy
// stays as it was. The files are read up to kEvidenceReadMax bytes together,
// and those beyond are not opened. *note gets one line per file skipped or
// cut short, saying why, and one where a bound stopped the reading (lines
// joined by '\n'). False when the copy cannot be written (errno).
bool cg_snapshot_evidence(const std::string &source, const std::string &copy, std::string *note);

struct CgRoutine {
    uint32_t entry;
    std::vector<uint32_t> insns;     // instruction addresses, ascending
    std::map<uint32_t, int32_t> disp; // stack displacement d before each instruction
    std::map<uint32_t, int32_t> unlk_out;  // after an UNLK whose LINK is in the routine
    bool keeps_split = false;        // moves A7 by its own instructions
    // The displacement differs between paths: the routine measures it at run
    // time against A7 as it was at entry.
    bool dynamic_disp = false;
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
    uint64_t unsupported = 0;  // words translated as the illegal-instruction exception
    std::map<uint32_t, uint32_t> trap_at;  // their addresses, each with the first routine holding it
};

// The known targets of a computed jump (a jump table or a jump into a run of
// like instructions). `internal` targets are labels of the jumping routine
// (an in-function switch); the others are entries.
struct CgSwitch {
    std::vector<uint32_t> targets;
    bool internal = false;
};

// A loop that only reads and branches, waiting for an interrupt or the VDP:
// its backward branch at `branch` closes the straight run from `head`.
struct CgWaitLoop {
    uint32_t head = 0;
    uint32_t branch = 0;
    bool skippable = false;  // reads only work RAM or ROM: idle iterations may be skipped
    bool status = false;     // reads the VDP status too: skipped up to where the status can change
    std::map<uint32_t, uint32_t> decisive;  // by reading instruction: the bits of its read a branch depends on
};

struct CgProgram {
    std::vector<uint8_t> rom;
    CgConfig config;
    std::set<uint32_t> entries;
    std::map<uint32_t, CgRoutine> routines;
    // Routines left to the interpreter (no translated routine, no table row),
    // with the reason.
    std::map<uint32_t, std::string> floor;
    // Entries that only a guess named (an address constant, a long word in
    // data that looks like a pointer), never a control transfer or a vector.
    std::set<uint32_t> guessed;
    std::map<uint32_t, CgSwitch> switches;     // by the jump's address
    std::map<uint32_t, CgWaitLoop> wait_loops; // by the backward branch's address
    std::vector<std::string> notes;            // what the summary lists after its line
    int passes = 0;
    bool verbose = false;  // progress lines on stderr
    // A conditional branch emitted with its condition inverted: a planted
    // fault for testing the divergence finder (0: none).
    uint32_t flip_branch = 0;
    mutable std::unordered_map<uint32_t, DecodedInsn> cache;
    mutable std::unordered_map<uint32_t, std::vector<uint32_t>> run_cache;  // cg_run_targets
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
    Fatal,         // a word the 68000 does not execute: its exception (ILLEGAL, line A, line F)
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

// True when `a` is the entry of a translated routine (a table row).
bool cg_translated(const CgProgram &p, uint32_t a);

// Writes A7 with a value the displacement does not count (a new stack, a
// restored one): routines measuring A7 at run time rebase across it.
bool cg_writes_a7_uncounted(const DecodedInsn &d);

// Per-instruction change of A7 by the instruction itself, when it is a counted
// move (pushes negative, pops positive). 0 for none or for an unrelated write.
int32_t cg_stack_delta(const DecodedInsn &d);

// The instruction starts of the run of like instructions that the indexed
// jump `jmp` enters part-way (labels of its in-function switch), or none.
std::vector<uint32_t> cg_run_targets(const CgProgram &p, const DecodedInsn &jmp);

// Recognises the table or run behind a computed jump or call of routine `r`;
// records the jump's switch in p.switches and adds entry targets to `found`.
// `known_code` answers whether an address is an instruction of a routine
// explored so far. False when nothing is recognised.
bool cg_find_switch(CgProgram &p, const DecodedInsn &jmp, const CgRoutine &r,
                    const std::function<bool(uint32_t)> &known_code, std::set<uint32_t> &found);

// Finds the wait loops of the routines (p.wait_loops).
void cg_find_wait_loops(CgProgram &p);

// The code address that LEA, PEA or MOVE.L #imm loads, when it looks like the
// start of a function (a function pointer held in a register or stored), or 0.
uint32_t cg_address_constant(const CgProgram &p, const DecodedInsn &d);

// MOVE.L from a table of long addresses to -(A7) followed by RTS: adds the
// table's addresses to `found`.
bool cg_pushed_table(CgProgram &p, const DecodedInsn &d, const CgRoutine &r,
                     const std::function<bool(uint32_t)> &known_code, std::set<uint32_t> &found);

// Long words of the image outside the code bytes `code` that name the start
// of a function (function pointers kept as data).
std::vector<uint32_t> cg_data_pointers(const CgProgram &p, const std::vector<bool> &code);

struct CgOutput {
    std::map<std::string, std::string> files;  // file name -> contents
    CgStats stats;
};

// Writes the routines into `units` translation units plus the shared header,
// the table and the build constants. Units have about equal line counts; a
// very large routine has a unit of its own, compiled at a lower level.
CgOutput cg_emit(const CgProgram &p, int units);

// The summary line, then one note per line (routines left to the
// interpreter, tables not recognised, displacements checked at run time).
// Words translated as a fatal trap get one line; their addresses follow it,
// or, with `trap_list_path`, are left to that file (cg_trap_list).
std::string cg_summary(const CgProgram &p, const CgStats &s, const std::string &trap_list_path = "");

// One line per word translated as a fatal trap: its address, the routine
// holding it and whether only a guessed pointer reaches it.
std::string cg_trap_list(const CgProgram &p, const CgStats &s);
