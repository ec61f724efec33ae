// The code generator on compiled and hand-written shapes: jump tables of each
// form, jumps into unrolled runs, displacements that differ between paths,
// routines left to the interpreter and tables it cannot recognise. The
// expected addresses come from the linker's symbol table of
// tests/roms/gen_tables.s.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "codegen.h"

namespace {

// A file that can't be opened gives an empty vector instead of an error; the size check in SetUp
// turns that into a failure.
std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::vector<uint8_t> d;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        // An int, not a char, so that a 0xFF byte in the image stays distinct from EOF.
        int c;
        while ((c = fgetc(f)) != EOF) d.push_back((uint8_t)c);
        fclose(f);
    }
    return d;
}

// Takes lines of hex address, one-character kind and name, and stops at the first that doesn't
// hold all three. A name listed twice keeps its last address; a file that can't be opened gives an
// empty map.
std::map<std::string, uint32_t> read_symbols(const std::string &path)
{
    std::map<std::string, uint32_t> out;
    if (FILE *f = fopen(path.c_str(), "r")) {
        // Room for the 127 characters the scan accepts plus the terminator; widen both together.
        char name[128];
        unsigned value;
        char kind;
        while (fscanf(f, "%x %c %127s", &value, &kind, name) == 3) out[name] = value;
        fclose(f);
    }
    return out;
}

// The image is analysed once for the suite and the tests share that one result, so a test that
// changed prog_ would alter what later tests see.
class TablesRom : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sym_ = read_symbols(std::string(TEST_ROM_DIR) + "/gen_tables.sym");
        prog_ = new CgProgram;
        prog_->rom = read_bytes(std::string(TEST_ROM_DIR) + "/gen_tables.bin");
        std::string err;
        // The config must be in place before the analysis runs. Its literal address has to stay
        // where the linker puts floor_me, since the interpreter test finds that routine by symbol.
        ASSERT_TRUE(cg_parse_config("interpret 0x1B00\n", &prog_->config, &err)) << err;
        cg_analyze(*prog_, {});
    }
    static void TearDownTestSuite() { delete prog_; }
    // Missing or short input files are caught here: a fatal failure in SetUp keeps the test body
    // from running on an empty program.
    void SetUp() override
    {
        ASSERT_EQ(prog_->rom.size(), 0x100000u);
        ASSERT_GT(sym_.size(), 50u);
    }
    // An unknown label is reported by name and yields 0, so the test goes on. A fatal assertion
    // can't be used in a function that returns a value.
    static uint32_t at(const std::string &name)
    {
        auto it = sym_.find(name);
        EXPECT_NE(it, sym_.end()) << name;
        return it == sym_.end() ? 0 : it->second;
    }
    // Matches the start address of an instruction, not an address inside one. Code can belong to
    // several routines; the first found is returned. The pointer refers into prog_->routines, so
    // it lasts no longer than that entry.
    static const CgRoutine *routine_holding(uint32_t a)
    {
        for (auto &[e, r] : prog_->routines)
            for (uint32_t i : r.insns)
                if (i == a) return &r;
        return nullptr;
    }
    static std::string notes()
    {
        std::string s;
        for (const std::string &n : prog_->notes) s += n + "\n";
        return s;
    }
    static std::map<std::string, uint32_t> sym_;
    static CgProgram *prog_;
};
std::map<std::string, uint32_t> TablesRom::sym_;
CgProgram *TablesRom::prog_;

struct SwitchCase {
    const char *name;
    const char *jump;
    std::vector<std::string> targets;  // labels, or label+offset as "label+N"
    bool internal;
};

std::vector<std::string> labels(const char *prefix, int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(std::string(prefix) + std::to_string(i));
    return v;
}

// The entry points of an unrolled run, including its end, where no step is executed: ("dn_run", 8,
// 2, "dn_end") gives dn_run+0, dn_run+2 up to dn_run+14, then dn_end, nine targets in all.
std::vector<std::string> run_of(const char *start, int count, int step, const char *end)
{
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) v.push_back(std::string(start) + "+" + std::to_string(i * step));
    v.push_back(end);
    return v;
}

TEST_F(TablesRom, EachTableFormGivesItsTargets)
{
    const SwitchCase cases[] = {
        {"word offsets, MOVEQ/CMP.L/BCS bound", "gs_jmp", labels("gs_c", 9), false},
        {"word offsets, CMP.B/BHI bound", "bs_jmp", labels("bs_c", 9), false},
        {"BRA.W slots", "br_jmp", labels("br_s", 3), false},
        {"long addresses, PC-relative", "lp_jmp", labels("lp_f", 4), false},
        {"word offsets through A0", "wa_jmp", labels("wa_w", 3), false},
        {"unrolled run entered from its end", "dn_jmp", run_of("dn_run", 8, 2, "dn_end"), true},
        {"unrolled run entered from its start", "dp_jmp", run_of("dp_run", 8, 2, "dp_end"), true},
    };
    for (const SwitchCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as sets, so neither the order of the slots nor a target repeated in several
        // slots matters.
        std::set<uint32_t> want;
        for (const std::string &t : c.targets) {
            size_t plus = t.find('+');
            // "dn_run+6" becomes the address of dn_run plus 6; the offset is read as decimal, as
            // run_of writes it.
            want.insert(plus == std::string::npos ? at(t) : at(t.substr(0, plus)) + std::stoul(t.substr(plus + 1)));
        }
        auto it = prog_->switches.find(at(c.jump));
        // Fatal, because the lines below dereference the iterator.
        ASSERT_NE(it, prog_->switches.end());
        EXPECT_EQ(std::set<uint32_t>(it->second.targets.begin(), it->second.targets.end()), want);
        EXPECT_EQ(it->second.internal, c.internal);
        const CgRoutine *owner = routine_holding(at(c.jump));
        ASSERT_NE(owner, nullptr);
        for (uint32_t t : want) {
            if (c.internal) {
                // Labels of the jumping routine's in-function switch.
                EXPECT_FALSE(prog_->entries.count(t)) << std::hex << t;
                EXPECT_NE(std::find(owner->insns.begin(), owner->insns.end(), t), owner->insns.end()) << std::hex << t;
            } else {
                EXPECT_TRUE(cg_translated(*prog_, t)) << std::hex << t;
            }
        }
    }
}

TEST_F(TablesRom, FunctionPointerTableEndsWhereTheAddressesStop)
{
    for (const std::string &g : labels("ll_g", 4)) EXPECT_TRUE(cg_translated(*prog_, at(g))) << g;
    EXPECT_FALSE(prog_->switches.count(at("ll_jsr")));  // a call: the targets are entries, the call stays computed
}

TEST_F(TablesRom, UnrecognisedTableIsListedAndTheBuildGoesOn)
{
    char want[80];
    // The table directly follows the jump, whose opcode and extension word take 4 bytes.
    snprintf(want, sizeof want, "indexed jump at $%06X: table at $%06X not recognised", at("un_jmp"),
             at("un_jmp") + 4);
    EXPECT_NE(notes().find(want), std::string::npos) << notes();
    CgOutput out = cg_emit(*prog_, 1);
    const std::string s = cg_summary(*prog_, out.stats);
    // The leading comma and space pin the count to exactly 1; a bare "1 jump tables" would also
    // match 11.
    EXPECT_NE(s.find(", 1 jump tables not recognised"), std::string::npos) << s;
}

TEST_F(TablesRom, DisplacementsThatDifferArePlacedAtRunTime)
{
    const CgRoutine &link = prog_->routines.at(at("dyn_link"));
    EXPECT_TRUE(link.disp_conflict);
    EXPECT_TRUE(link.dynamic_disp);
    EXPECT_TRUE(prog_->routines.at(at("dyn_pushret")).dynamic_disp);
    // The counterpart: a routine without such a conflict keeps its fixed displacements.
    EXPECT_FALSE(prog_->routines.at(at("gcc_switch")).dynamic_disp);
    EXPECT_TRUE(cg_translated(*prog_, at("pr_target")));  // the pushed address is an entry
    EXPECT_NE(notes().find("checked against A7 at run time"), std::string::npos) << notes();
    CgOutput out = cg_emit(*prog_, 1);
    const std::string &code = out.files["routines_00.cpp"];
    // Searching from this function's header keeps a declaration of E in an earlier routine from
    // satisfying the check.
    const size_t f = code.find("void func_001800(void)");
    ASSERT_NE(f, std::string::npos);
    EXPECT_NE(code.find("uint32_t E = g_cpu.A[7];", f), std::string::npos);
}

// The routine remains a known entry but is not translated, so neither a dispatch row nor its
// function name may appear in any emitted file.
TEST_F(TablesRom, RoutineLeftToTheInterpreterHasNoRow)
{
    const uint32_t f = at("floor_me");
    ASSERT_TRUE(prog_->floor.count(f));
    EXPECT_TRUE(prog_->entries.count(f));
    EXPECT_FALSE(cg_translated(*prog_, f));
    CgOutput out = cg_emit(*prog_, 2);
    char row[32], fn[32];
    snprintf(row, sizeof row, "{0x%06Xu,", f);
    snprintf(fn, sizeof fn, "func_%06X", f);
    EXPECT_EQ(out.files["dispatch_table.cpp"].find(row), std::string::npos);
    for (auto &[name, text] : out.files) EXPECT_EQ(text.find(fn), std::string::npos) << name;
    const std::string s = cg_summary(*prog_, out.stats);
    EXPECT_NE(s.find(", 1 routines left to the interpreter"), std::string::npos) << s;
    EXPECT_NE(s.find(std::string("note: ") + fn + " left to the interpreter: named in the config"), std::string::npos)
        << s;
    // The call to it is a computed call: it misses and the interpreter runs it.
    const std::string &all = out.files["routines_00.cpp"] + out.files["routines_01.cpp"];
    // Reuses row, this time with eight address digits: 28 characters and the terminator fit its 32
    // bytes.
    snprintf(row, sizeof row, "tr_call_computed(0x%08Xu", f);
    EXPECT_NE(all.find(row), std::string::npos);
}

// Wait loops are keyed by the address of the branch that closes them, not by their head, hence the
// offsets: TST.B abs.L takes 6 bytes, MOVE.W abs.L with BTST #3 takes 6 + 4 = 10.
TEST_F(TablesRom, WaitLoopsAreFoundAndOnlyWorkRamOnesSkip)
{
    const uint32_t ram = at("wait_vblank") + 6;  // TST.B abs.L, then the BEQ.S back
    ASSERT_TRUE(prog_->wait_loops.count(ram)) << std::hex << ram;
    EXPECT_EQ(prog_->wait_loops.at(ram).head, at("wait_vblank"));
    EXPECT_TRUE(prog_->wait_loops.at(ram).skippable);
    const uint32_t vdp = at("wait_display") + 10;  // MOVE.W abs.L,D1; BTST #3,D1; BNE.S back
    ASSERT_TRUE(prog_->wait_loops.count(vdp)) << std::hex << vdp;
    EXPECT_FALSE(prog_->wait_loops.at(vdp).skippable);  // the VDP status changes within a line
    EXPECT_EQ(prog_->wait_loops.size(), 2u);  // the copy and count loops write: not waits
    CgOutput out = cg_emit(*prog_, 1);
    EXPECT_NE(out.files["routines_00.cpp"].find("tr_wait_skip(kW, a);"), std::string::npos);
}

// The status poll skips too, on the status's own schedule: only bit 3 of its
// read decides the loop (BTST #3), while the flag wait's TST.B looks at the
// whole byte.
TEST_F(TablesRom, StatusWaitLoopsKnowTheBitsTheirBranchesTest)
{
    // decisive maps the address of a reading instruction, here the loop's head, to a mask of the
    // bits that decide the branch: bit 3 gives 1 << 3 = 0x0008, a byte test 0x00FF.
    const CgWaitLoop &vdp = prog_->wait_loops.at(at("wait_display") + 10);
    EXPECT_TRUE(vdp.status);
    ASSERT_EQ(vdp.decisive.size(), 1u);
    EXPECT_EQ(vdp.decisive.at(at("wait_display")), 0x0008u);
    const CgWaitLoop &ram = prog_->wait_loops.at(at("wait_vblank") + 6);
    EXPECT_FALSE(ram.status);
    EXPECT_EQ(ram.decisive.at(at("wait_vblank")), 0x00FFu);
    CgOutput out = cg_emit(*prog_, 1);
    EXPECT_NE(out.files["routines_00.cpp"].find("kD[] = {0x0008u, }"), std::string::npos);
}

// One sample for each way of leaving the switch: a word-offset target is called through
// tr_indexed_native, a step of an unrolled run is a goto within the same function, and a
// long-address target goes through tarvex_tail_native.
TEST_F(TablesRom, KnownTargetsAreASwitchInTheJumpingRoutine)
{
    CgOutput out = cg_emit(*prog_, 1);
    const std::string &code = out.files["routines_00.cpp"];
    char c[128];  // the longest line whole, with 8-digit addresses: a cut one would match less
    snprintf(c, sizeof c, "case 0x%06Xu: tr_indexed_native(0x%06Xu, func_%06X); return;", at("gs_c4"),
             at("gs_c4"), at("gs_c4"));
    EXPECT_NE(code.find(c), std::string::npos);
    snprintf(c, sizeof c, "case 0x%06Xu: goto L_%06X;", at("dn_run") + 6, at("dn_run") + 6);
    EXPECT_NE(code.find(c), std::string::npos);
    snprintf(c, sizeof c, "case 0x%06Xu: tarvex_tail_native(0x%06Xu, func_%06X); return;", at("lp_f2"),
             at("lp_f2"), at("lp_f2"));
    EXPECT_NE(code.find(c), std::string::npos);
}

}  // namespace
