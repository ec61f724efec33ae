// The code generator's analysis and output on small images and on the forms
// test ROM: entries, overlapping routines, shared branch targets, jump tables,
// the displacement check, determinism and the summary.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codegen.h"

namespace {

// A 64 KiB image: reset vector $000200, the given words at their addresses.
struct Image {
    std::vector<uint8_t> rom = std::vector<uint8_t>(0x10000, 0xFF);
    Image() { put32(4, 0x200); }
    void put16(uint32_t a, uint16_t v) {
        rom[a] = (uint8_t)(v >> 8);
        rom[a + 1] = (uint8_t)v;
    }
    void put32(uint32_t a, uint32_t v) {
        put16(a, (uint16_t)(v >> 16));
        put16(a + 2, (uint16_t)v);
    }
    void code(uint32_t a, std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) {
            put16(a, w);
            a += 2;
        }
    }
};

CgProgram analyze(const Image &img, const std::string &config = "") {
    CgProgram p;
    p.rom = img.rom;
    std::string err;
    EXPECT_TRUE(cg_parse_config(config, &p.config, &err)) << err;
    cg_analyze(p, {});
    return p;
}

std::vector<uint32_t> insns_of(const CgProgram &p, uint32_t entry) {
    auto it = p.routines.find(entry);
    return it == p.routines.end() ? std::vector<uint32_t>{} : it->second.insns;
}

std::vector<uint8_t> read_rom(const char *name) {
    std::vector<uint8_t> rom;
    std::string path = std::string(TEST_ROM_DIR) + "/" + name + ".bin";
    if (FILE *f = fopen(path.c_str(), "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF) rom.push_back((uint8_t)c);
        fclose(f);
    }
    return rom;
}

TEST(CodegenConfig, DirectivesAndErrors) {
    CgConfig c;
    std::string err;
    ASSERT_TRUE(cg_parse_config("# x\nentry $001234\njump_table 0x2000 3 rel16\nirq_wait 0x43F2 # mark\n"
                                "data 0x70000 0x80000\ninterpret 0x1B00\n",
                                &c, &err));
    ASSERT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(c.entries[0], 0x1234u);
    ASSERT_EQ(c.tables.size(), 1u);
    EXPECT_EQ(c.tables[0].kind, 1);
    EXPECT_EQ(c.tables[0].count, 3u);
    EXPECT_TRUE(c.irq_wait.count(0x43F2));
    ASSERT_EQ(c.data.size(), 1u);
    EXPECT_TRUE(c.interpret.count(0x1B00));
    CgConfig bad;
    EXPECT_FALSE(cg_parse_config("entry 0x10\nfoo 1\n", &bad, &err));
    EXPECT_NE(err.find("line 2"), std::string::npos);
    EXPECT_FALSE(cg_parse_config("jump_table 0x10 2 words\n", &bad, &err));
}

TEST(CodegenConfig, EvidenceAddresses) {
    std::vector<uint32_t> a;
    cg_parse_evidence("[misses]\naddress = 0x00123A\n# comment\n$004000 sp_ret $000210\nmiss = \"$00ABCD\"\n"
                      "frame = 0x10\n",
                      &a);
    EXPECT_EQ(a, (std::vector<uint32_t>{0x123A, 0x4000, 0xABCD}));
}

TEST(CodegenConfig, EvidenceFilesOfTheRuntime) {
    // The runtime's layout: header comments, then one array of entries.
    std::ifstream in(std::string(EVIDENCE_GOLDEN_DIR) + "/dispatch_misses.toml");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<uint32_t> a;
    cg_parse_evidence(text.str(), &a);
    EXPECT_EQ(a, (std::vector<uint32_t>{0x001200, 0x0A0B0C, 0x00F000}));
    // Inline arrays, TOML's separators, entries outside arrays left alone.
    a.clear();
    cg_parse_evidence("x = 0x99\n[t]\nextra = [0x10, 0x2_0,\n  48, # 0x77\n 0x1234567 ]\nformat_version = 1\n", &a);
    EXPECT_EQ(a, (std::vector<uint32_t>{0x10, 0x20, 48, 0x234567}));
}

// A jump table the config makes longer than the image ends with the image:
// 128 code slots from $00FF00 to the end of 64 KiB (each word $FFFF, one
// instruction), the reset routine besides; the data tables' slots past the
// end name nothing.
TEST(CodegenConfig, AJumpTableEndsWithTheImage) {
    const struct {
        const char *config;
        size_t routines;
    } cases[] = {
        {"jump_table 0xFF00 4294967295 code\n", 129},
        {"jump_table 0xFFF0 4294967295 rel16\n", 1},
        {"jump_table 0xFFF0 4294967295 abs32\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.config);
        Image img;
        EXPECT_EQ(analyze(img, c.config).routines.size(), c.routines);
    }
}

TEST(CodegenAnalyze, OverlappingEntriesDecodeTheirOwnFirstInstructions) {
    Image img;
    img.code(0x200, {0x4EF9, 0x0000, 0x0422});  // JMP $000422
    // From $000422: CMPI.W #$46FC,D0 / MOVE.L D0,-(A3); from $000424: MOVE #$2700,SR.
    img.code(0x422, {0x0C40, 0x46FC, 0x2700, 0x4E75});
    CgProgram p = analyze(img, "entry 0x424\n");
    EXPECT_EQ(insns_of(p, 0x422), (std::vector<uint32_t>{0x422, 0x426, 0x428}));
    EXPECT_EQ(insns_of(p, 0x424), (std::vector<uint32_t>{0x424, 0x428}));
    EXPECT_FALSE(p.entries.count(0x428));  // reached by running on from both: translated into both
    EXPECT_EQ(cg_decode(p, 0x424).op, (uint32_t)kOpMoveToSr);
}

TEST(CodegenAnalyze, BranchIntoAnotherRoutinesCodeMakesAnEntry) {
    Image img;
    img.code(0x200, {0x6100, 0x00FE, 0x4E75});          // BSR $000300; RTS
    img.code(0x300, {0x6000, 0x000E});                  // BRA.W $000310
    img.code(0x30C, {0x4E71, 0x4E71, 0x4E75});          // NOP; NOP; RTS (entry from the config)
    CgProgram p = analyze(img, "entry 0x30C\n");
    EXPECT_TRUE(p.entries.count(0x310));
    EXPECT_EQ(insns_of(p, 0x300), (std::vector<uint32_t>{0x300}));
    EXPECT_EQ(insns_of(p, 0x30C), (std::vector<uint32_t>{0x30C, 0x30E}));
    CgOutput out = cg_emit(p, 1);
    const std::string &code = out.files["routines_00.cpp"];
    EXPECT_NE(code.find("tarvex_tail_native(0x000310u, func_000310); return;"), std::string::npos);
    EXPECT_EQ(out.stats.direct_calls, 1u);
}

TEST(CodegenAnalyze, DisplacementThatDiffersBetweenPathsIsReported) {
    Image img;
    // TST.W D0; BEQ.S +2; MOVE.L D0,-(A7); RTS
    img.code(0x200, {0x4A40, 0x6702, 0x2F00, 0x4E75});
    CgProgram p = analyze(img);
    std::vector<std::string> errors = cg_displacement_errors(p);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(p.routines.at(0x200).dynamic_disp);  // measured at run time, not refused
    EXPECT_NE(errors[0].find("func_000200 ($000200)"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("$000206"), std::string::npos) << errors[0];
}

TEST(CodegenAnalyze, BoundCheckInFrontEndsTheTable) {
    Image img;
    // MOVEQ #1,D1; CMP.L D0,D1; BCS.S $226; ADD.L D0,D0; MOVE.W $210(PC,D0.L),D0; JMP $210(PC,D0.W)
    img.code(0x200, {0x7201, 0xB280, 0x6520, 0xD080, 0x303B, 0x0806, 0x4EFB, 0x0002});
    img.code(0x210, {0x0010, 0x0012, 0x0014});  // three offsets; the bound allows two
    img.code(0x216, {0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E75, 0x4E75, 0x4E75, 0x70FF, 0x4E75});
    CgProgram p = analyze(img);
    ASSERT_TRUE(p.switches.count(0x20C));
    EXPECT_EQ(p.switches.at(0x20C).targets, (std::vector<uint32_t>{0x220, 0x222}));
    EXPECT_TRUE(p.entries.count(0x222));
    EXPECT_FALSE(p.entries.count(0x224));
}

TEST(CodegenAnalyze, StackDeltas) {
    struct Case {
        std::initializer_list<uint16_t> words;
        int32_t delta;
    } cases[] = {
        {{0x2F00}, -4},                  // MOVE.L D0,-(A7)
        {{0x1F00}, -2},                  // MOVE.B D0,-(A7): bytes keep A7 even
        {{0x201F}, 4},                   // MOVE.L (A7)+,D0
        {{0x588F}, 4},                   // ADDQ.L #4,A7
        {{0x48E7, 0xFFFE}, -60},         // MOVEM.L D0-D7/A0-A6,-(A7)
        {{0x4CDF, 0x7FFF}, 60},          // MOVEM.L (A7)+,D0-D7/A0-A6
        {{0x4FEF, 0xFFF8}, -8},          // LEA -8(A7),A7
        {{0x4879, 0x0000, 0x1234}, -4},  // PEA $1234
        {{0x4E56, 0xFFF0}, -4},          // LINK A6,#-16: the saved A6
        {{0x4E5E}, 4},                   // UNLK A6
        {{0x2E49}, 0},                   // MOVEA.L A1,A7: unrelated
        {{0xDFFC, 0x0000, 0x0010}, 16},  // ADDA.L #16,A7
    };
    for (const Case &c : cases) {
        Image img;
        img.code(0x200, c.words);
        CgProgram p;
        p.rom = img.rom;
        EXPECT_EQ(cg_stack_delta(cg_decode(p, 0x200)), c.delta) << std::hex << *c.words.begin();
    }
}

TEST(CodegenForms, EntriesTablesAndSummaryOfTheFormsRom) {
    CgProgram p;
    p.rom = read_rom("gen_forms");
    ASSERT_EQ(p.rom.size(), 0x100000u);
    std::string cfg = "entry 0x1B00\nentry 0x1600\nentry 0x1612\nentry 0x1800\n";
    std::string err;
    ASSERT_TRUE(cg_parse_config(cfg, &p.config, &err));
    cg_analyze(p, {});
    for (uint32_t a : {0x200u, 0x300u, 0x1A7Au, 0xC000u, 0x1B06u, 0x1B0Au, 0x1B0Eu, 0x1608u})
        EXPECT_TRUE(p.entries.count(a)) << std::hex << a;
    CgOutput a = cg_emit(p, 3);
    CgOutput b = cg_emit(p, 3);
    EXPECT_EQ(a.files, b.files);  // deterministic
    EXPECT_EQ(a.files.size(), 3u + 3u);
    const std::string s = cg_summary(p, a.stats);
    EXPECT_NE(s.find("routines from $000200 to $00C000"), std::string::npos) << s;
    EXPECT_NE(s.find("1 PC-relative indexed jumps"), std::string::npos) << s;
    EXPECT_NE(s.find("1 line-F words"), std::string::npos) << s;
    const std::string &t = a.files["dispatch_table.cpp"];
    EXPECT_NE(t.find("{0u, 0u, nullptr}"), std::string::npos);
    const std::string &k = a.files["build_constants.h"];
    EXPECT_NE(k.find("kResetEntry = 0x000200u"), std::string::npos);
    EXPECT_NE(k.find("kVblankEntry = 0x001A7Au"), std::string::npos);
    EXPECT_NE(k.find("kHblankEntry = 0x00C000u"), std::string::npos);
    EXPECT_NE(k.find("kTitle[] = \"GEN FORMS TEST ROM\""), std::string::npos);
    std::string all;
    for (auto &[n, f] : a.files) all += f;
    EXPECT_NE(all.find("tarvex_tail_native(0x001608u, func_001608); return;"), std::string::npos);
}

TEST(CodegenSummary, NamesTheAddressesTranslatedAsAFatalTrap) {
    Image img;
    // $200: MOVEQ #1,D0 / BEQ.S $208 / RTS; $208: ILLEGAL ($4AFC).
    img.code(0x200, {0x7001, 0x6704, 0x4E75, 0x4E75, 0x4AFC});
    CgProgram p = analyze(img);
    const CgOutput out = cg_emit(p, 1);
    const std::string s = cg_summary(p, out.stats);
    EXPECT_NE(s.find("\n[gen] 1 word(s) in code hold no instruction the 68000 runs"), std::string::npos) << s;
    EXPECT_NE(s.find("$000208 (func_000200, reachable code)"), std::string::npos) << s;
    // With a file for the addresses, the summary names the file instead.
    const std::string brief = cg_summary(p, out.stats, "gen/trap_words.txt");
    EXPECT_NE(brief.find("takes the illegal-instruction exception as the 68000 does. Where they are: "
                         "gen/trap_words.txt"),
              std::string::npos) << brief;
    EXPECT_EQ(brief.find("$000208"), std::string::npos) << brief;
    EXPECT_EQ(cg_trap_list(p, out.stats), "$000208 func_000200 (reachable code)\n");
}

// GCC's time on one function grows far faster than its length: a routine of
// about 16,000 lines and one of about 48,000 each compile in a unit of their
// own, their helpers not forced inline, at -O1 and at -O0; the small routines
// share the other units at the build's level.
TEST(CodegenEmit, StraightRunsAndFixedCostLoopsCheckTheirStopOnce) {
    Image img;
    // $200 MOVEQ #0,D0 / $202 ADDQ.W #1,D0 / $204 MOVE.W D0,$FF0000 / $20A DBF D1,$202 / $20E NOP / $210 RTS.
    img.code(0x200, {0x7000, 0x5240, 0x33C0, 0x00FF, 0x0000, 0x51C9, 0xFFF6, 0x4E71, 0x4E75});
    CgProgram p = analyze(img);
    const std::string code = cg_emit(p, 1).files["routines_00.cpp"];
    auto line = [&](const std::string &part) {
        const size_t at = code.find(part);
        if (at == std::string::npos) return std::string();
        const size_t from = code.rfind('\n', at) + 1;
        return code.substr(from, code.find('\n', at) - from);
    };
    auto ends = [](const std::string &s, const std::string &tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    // A later boundary is told the cycles of the one before (MC68000 manual:
    // MOVEQ 4, ADDQ.W #,Dn 4, MOVE.W Dn,(xxx).L 16, DBcc taken 10, NOP 4).
    EXPECT_NE(line("tr_run_begin(0x000200u,"), "");
    EXPECT_TRUE(ends(line("tr_step(0x000202u,"), ", 4u);")) << code;
    EXPECT_TRUE(ends(line("tr_step(0x000204u,"), ", 4u);")) << code;
    EXPECT_TRUE(ends(line("tr_step(0x00020Au,"), ", 16u);")) << code;
    // The loop's edge takes the short boundary and enters below the full one;
    // nothing else names the head, so it runs on from MOVEQ.
    EXPECT_NE(line("{ tr_step(0x000202u,").find(", 10u); goto LS_000202; }"), std::string::npos) << code;
    EXPECT_NE(code.find("LS_000202:;"), std::string::npos);
    EXPECT_EQ(code.find("L_000202:;"), std::string::npos);
    // DBcc runs on at two costs: NOP begins a run of its own.
    EXPECT_NE(line("tr_run_begin(0x00020Eu,"), "");
    EXPECT_TRUE(ends(line("tr_step(0x000210u,"), ", 4u);")) << code;
    EXPECT_EQ(code.find("tr_boundary("), std::string::npos) << code;
}

TEST(CodegenEmit, VeryLargeRoutinesCompileAloneAtALowerLevel) {
    Image img;
    // $200: JSR $1000 / JSR $4000 / JSR $300 / JSR $320 / RTS.
    img.code(0x200, {0x4EB9, 0, 0x1000, 0x4EB9, 0, 0x4000, 0x4EB9, 0, 0x300, 0x4EB9, 0, 0x320, 0x4E75});
    img.code(0x300, {0x7001, 0x4E75});  // MOVEQ #1,D0 / RTS
    img.code(0x320, {0x7002, 0x4E75});  // MOVEQ #2,D0 / RTS
    // 2,000 and 6,000 ADD.W D0,D1, each run closed by RTS.
    for (uint32_t i = 0; i < 2000; ++i) img.put16(0x1000 + 2 * i, 0xD240);
    img.put16(0x1000 + 2 * 2000, 0x4E75);
    for (uint32_t i = 0; i < 6000; ++i) img.put16(0x4000 + 2 * i, 0xD240);
    img.put16(0x4000 + 2 * 6000, 0x4E75);
    CgProgram p = analyze(img);
    const CgOutput out = cg_emit(p, 4);
    auto unit_of = [&](uint32_t entry) {
        char head[32];
        snprintf(head, sizeof head, "func_%06X(void)\n{", entry);
        for (auto &[name, text] : out.files)
            if (text.find(head) != std::string::npos) return name;
        return std::string();
    };
    auto routines_in = [&](const std::string &unit) {
        size_t n = 0;
        for (size_t at = 0; (at = out.files.at(unit).find("(void)\n{", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    const std::string large = unit_of(0x1000), huge = unit_of(0x4000), small = unit_of(0x200);
    ASSERT_FALSE(large.empty());
    ASSERT_FALSE(huge.empty());
    EXPECT_NE(large, huge);
    EXPECT_EQ(routines_in(large), 1u);
    EXPECT_EQ(routines_in(huge), 1u);
    for (const std::string &u : {large, huge}) {
        const std::string &text = out.files.at(u);
        // The mark comes before the helpers are declared.
        EXPECT_LT(text.find("#define TR_HELPERS_NOT_FORCED"), text.find("#include \"translated.h\"")) << u;
    }
    EXPECT_NE(out.files.at(large).find("#pragma GCC optimize(\"O1\")"), std::string::npos);
    EXPECT_NE(out.files.at(huge).find("#pragma GCC optimize(\"O0\")"), std::string::npos);
    for (uint32_t e : {0x200u, 0x300u, 0x320u}) {
        const std::string u = unit_of(e);
        EXPECT_TRUE(u != large && u != huge) << std::hex << e;
        EXPECT_EQ(out.files.at(u).find("TR_HELPERS_NOT_FORCED"), std::string::npos) << u;
        EXPECT_EQ(out.files.at(u).find("#pragma GCC optimize"), std::string::npos) << u;
    }
}

// Bytes only an address constant names, whose decoding runs into a word no
// program executes, are data: no routine, the interpreter's if ever reached.
TEST(CodegenSummary, DataNamedOnlyByAGuessedPointerIsLeftToTheInterpreter) {
    Image img;
    // $200: LEA $206(PC),A0 / RTS; $206: nine MOVE.W (A0)+,D0 (a start
    // that looks like code), then a line-F word at $218.
    img.code(0x200, {0x41FA, 0x0004, 0x4E75, 0x3018, 0x3018, 0x3018, 0x3018, 0x3018, 0x3018, 0x3018, 0x3018,
                     0x3018, 0xFFFF});
    CgProgram p = analyze(img);
    ASSERT_TRUE(p.guessed.count(0x206)) << "the LEA's target is no longer guessed to be code";
    EXPECT_TRUE(p.floor.count(0x206));
    const CgOutput out = cg_emit(p, 1);
    const std::string s = cg_summary(p, out.stats);
    EXPECT_EQ(s.find("hold no instruction"), std::string::npos) << s;
    EXPECT_NE(s.find("func_000206 left to the interpreter: data taken for code (word $FFFF at $000218"),
              std::string::npos) << s;
    EXPECT_EQ(out.files.at("routines_00.cpp").find("func_000206(void)\n{"), std::string::npos);
}

}  // namespace
