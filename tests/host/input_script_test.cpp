// Scripted input: the parser's refusals, the per-frame directives on the
// machine in this process, and whole runs of the executable that play,
// check, dump and end with the script's code.
#include "host_run_util.h"

#include "bus.h"
#include "host_runtime.h"
#include "input_script.h"
#include "machine.h"
#include "png_writer.h"
#include "runner_paths.h"
#include "screenshot.h"
#include "slot_files.h"
#include "special_files.h"

namespace {

// Parses one line as start-up would, with the parse state reset first.
struct Parsed {
    int ok;
    int line;
    std::string reason;
};
Parsed parse_one(const std::string &text) {
    input_script_reset();
    s_script_error = ScriptError{};
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    const int ok = parse_line(line.data(), 7);
    return {ok, s_script_error.line, s_script_error.reason};
}

TEST(InputScriptParse, RefusedLinesNameTheirLineAndReason) {
    const std::string long_path(260, 'p');
    const char *kHashInWord = "'#' inside a word (a comment starts at the line's start or after a blank)";
    const struct {
        std::string text;
        const char *reason;
    } refused[] = {
        {"42", "buttons missing after the frame number"},
        {"10 P2:", "buttons missing after the frame number"},
        {"10 P2: A", "buttons missing after the frame number"},
        {"4294967296 A", "frame number is above 4294967295"},
        {"HOLD A+B", "unknown button"},
        {"10 P7:A", "unknown button"},
        {"10 A++B", "unknown button"},
        {"10 X", "unknown button"},
        {"HOLD Z", "unknown button"},
        {"PLAYER 7", "PLAYER takes one number from 1 to 6"},
        {"PLAYER 12", "PLAYER takes one number from 1 to 6"},
        {"PLAYER", "PLAYER takes one number from 1 to 6"},
        {"PLAYER 1 2", "PLAYER takes one number from 1 to 6"},
        {"FLY 3", "unknown keyword"},
        {"PRESS A", "missing argument"},
        {"SAVE_STATE", "missing argument"},
        {"WAIT", "missing argument"},
        {"ASSERT_RAM8 FF0000", "missing argument"},
        {"ASSERT_RAM8 zz", "missing argument"},
        {"WRITE_CPU_A7", "missing argument"},
        {"RESTART_GAME 0", "address is zero"},
        {"RESTART_GAME 1000000", "address is above FFFFFF"},
        {"RESTART_GAME 12 34", "RESTART_GAME takes one address"},
        {"RESTART_GAME 12G", "address is not hexadecimal"},
        // Numbers are read whole and in range.
        {"EXIT abc", "exit code is not a number"},
        {"EXIT 7x", "exit code is not a number"},
        {"EXIT -1", "exit code is not a number"},
        {"EXIT 256", "exit code is above 255"},
        {"EXIT 0x100", "exit code is above 255"},
        {"EXIT 99999999999999999999", "exit code is above 255"},
        {"WAIT -5", "frame count is not a number"},
        {"WAIT +5", "frame count is not a number"},
        {"WAIT 0x", "frame count is not a number"},
        {"WAIT 0x", "frame count is not a number"},
        {"WAIT $", "frame count is not a number"},
        {"WAIT 1$", "frame count is not a number"},
        // Words left over are refused, not dropped.
        {"SAVE_STATE my file.bin", "words left over after the directive"},
        {"WAIT 0x10 ignored words", "words left over after the directive"},
        {"HOLD A B", "words left over after the directive"},
        {"PRESS A 3 4", "words left over after the directive"},
        {"WRITE_RAM8 FF0000 01 02", "words left over after the directive"},
        {"RELEASE A B", "words left over after the directive"},
        {"EXIT 0 1", "words left over after the directive"},
        {"SCREENSHOT a.png b.png", "words left over after the directive"},
        {"PLAYER 1 2 3", "PLAYER takes one number from 1 to 6"},
        {"RESTART_GAME 12 34 56", "RESTART_GAME takes one address"},
        {"WAIT 4294967296", "frame count is above 4294967295"},
        {"PRESS A 3frames", "frame count is not a number"},
        {"WRITE_RAM8 FF00GG 01", "address is not hexadecimal"},
        {"WRITE_RAM8 FF0000 GG", "value is not hexadecimal"},
        {"WRITE_RAM8 1FF0000 01", "address is above FFFFFF"},
        {"WRITE_RAM8 FF0000 1AB", "value is above FF"},
        {"WRITE_RAM16 FF0000 10000", "value is above FFFF"},
        {"WRITE_RAM32 FF0000 100000000", "value is above FFFFFFFF"},
        {"ASSERT_RAM8 zz 00", "address is not hexadecimal"},
        {"WAIT_RAM16 0xFF0000 -1", "value is not hexadecimal"},
        // A path is refused rather than cut into another file's name.
        {"SAVE_STATE " + long_path, "argument longer than 259 characters"},
        {"DUMP_RAM " + long_path, "argument longer than 259 characters"},
        // A '#' against a word is not where a comment starts: the line would
        // name another file than the one it does.
        {"SAVE_STATE state#1.bin", kHashInWord},
        {"DUMP_RAM ram.bin#", kHashInWord},
        {"10 A#B", kHashInWord},
        {"EXIT 3#", kHashInWord},
    };
    for (const auto &r : refused) {
        const Parsed p = parse_one("   " + r.text + "   # comment");
        EXPECT_EQ(p.ok, 0) << r.text;
        EXPECT_EQ(p.line, 7) << r.text;
        EXPECT_EQ(p.reason, r.reason) << r.text;
    }
    struct Accepted {
        std::string text;
        int ops;
    };
    const Accepted accepted[] = {{"", 0},
                                 {"   # only a comment", 0},
                                 {"WRITE_CPU_A7 0", 1},
                                 {"write_cpu_a7 0xFFFFFF", 1},
                                 {"RESTART_GAME 0x200", 1},
                                 {"PLAYER 2", 0},
                                 {"10 a+b+START", 2},
                                 {"10P3:-", 2},
                                 {"release", 1},
                                 {"EXIT", 1},
                                 {"EXIT 255", 1},
                                 {"WAIT 4294967295", 1},
                                 {"WRITE_RAM32 FFFFFF FFFFFFFF", 1},
                                 {"screenshot", 1},
                                 {"SAVE_STATE " + std::string(259, 'p'), 1},
                                 {"WAIT 0x10   ", 1},
                                 {"SAVE_STATE s.bin # state#2", 1},
                                 {"10 A\t#B", 2},
                                 {"#EXIT 3", 0}};
    for (const Accepted &a : accepted) {
        const Parsed p = parse_one(a.text);
        EXPECT_EQ(p.ok, 1) << a.text << p.reason;
        EXPECT_EQ(s_op_count, a.ops) << a.text;
    }
    // Counts are decimal unless written with "$" or "0x": a leading zero is
    // no octal.
    const struct {
        const char *text;
        uint32_t value;
    } counts[] = {{"WAIT 010", 10}, {"WAIT 08", 8}, {"WAIT 0", 0}, {"WAIT $10", 16}, {"WAIT 0x1F", 31},
                  {"EXIT 010", 10}, {"EXIT $FF", 255}};
    for (const auto &c : counts) {
        const Parsed p = parse_one(c.text);
        ASSERT_EQ(p.ok, 1) << c.text << p.reason;
        EXPECT_EQ(s_ops[0].arg1, c.value) << c.text;
    }
    EXPECT_EQ(parse_one("SAVE_STATE s.bin # state#2").ok, 1);
    EXPECT_STREQ(s_ops[0].path, "s.bin");
    EXPECT_EQ(parse_one("PRESS A 010").ok, 1);
    EXPECT_EQ(s_ops[0].arg2, 10u);
    // A set of buttons is read whole, however long.
    std::string many = "10 ";
    for (int i = 0; i < 40; ++i) many += "UP+";
    EXPECT_EQ(parse_one(many + "START").ok, 1);
    EXPECT_EQ(s_ops[1].buttons, 129);
}

TEST(InputScriptParse, DirectivesCarryTheirArguments) {
    TempDir dir;
    write_file(dir / "s.txt",
               "PLAYER 3\nHOLD start\nPRESS b 010\nRELEASE\nWAIT 0x10\nASSERT_RAM16 0xFF0010 beef\n"
               "20 P6:UP+DOWN\nSCREENSHOT\nDUMP_VRAM v.bin\nEXIT 0x2A\n");
    testing::internal::CaptureStderr();
    ASSERT_EQ(input_script_load((dir / "s.txt").c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "input_script: loaded 10 directives from " + (dir / "s.txt") + "\n");
    struct Expect {
        int kind;
        uint32_t arg1, arg2;
        uint8_t buttons;
        int line;
        const char *path;
    };
    const Expect want[] = {{kScriptHold, 2, 0, 128, 2, ""},        {kScriptPress, 2, 10, 16, 3, ""},
                           {kScriptRelease, 2, 0, 0xFF, 4, ""},    {kScriptWait, 16, 0, 0, 5, ""},
                           {kScriptAssertRam16, 0xFF0010, 0xBEEF, 0, 6, ""},
                           {kScriptTimelineWait, 20, 0, 0, 7, ""}, {kScriptTimelineButtons, 5, 0, 3, 7, ""},
                           {kScriptScreenshot, 0, 0, 0, 8, "screenshot.png"},
                           {kScriptDumpVram, 0, 0, 0, 9, "v.bin"}, {kScriptExit, 42, 0, 0, 10, ""}};
    ASSERT_EQ(s_op_count, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(s_ops[i].kind, want[i].kind) << i;
        EXPECT_EQ(s_ops[i].arg1, want[i].arg1) << i;
        EXPECT_EQ(s_ops[i].arg2, want[i].arg2) << i;
        EXPECT_EQ(s_ops[i].buttons, want[i].buttons) << i;
        EXPECT_EQ(s_ops[i].line, want[i].line) << i;
        EXPECT_STREQ(s_ops[i].path, want[i].path) << i;
    }
    EXPECT_EQ(s_players_used[2], 1);
    EXPECT_EQ(s_players_used[5], 1);
    EXPECT_EQ(s_players_used[0], 0);
}

TEST(InputScriptParse, LoadFailuresNameThePathLineAndReason) {
    TempDir dir;
    fs::create_directory(dir.path / "folder");
    // The tail of a comment longer than any buffer is still comment.
    const std::string long_comment = "# " + std::string(300, 'x') + " EXIT 7";
    const struct {
        const char *name;
        std::string text;  // none: the file is not written
        const char *message;  // after "input_script: <path>"
    } cases[] = {
        {"absent.txt", "", ": cannot open: No such file or directory"},
        {"folder", "", ": cannot open: not a regular file (a directory, FIFO or device)"},
        // The first bad line stops loading; nothing parsed before it is used.
        {"bad.txt", "HOLD A\n\n  PRESS Q 3\nHOLD B\n", ":3: unknown button: PRESS Q 3"},
        {"comment.txt", long_comment + "\nHOLD Q # why\n", ":2: unknown button: HOLD Q"},
        {"exit.txt", "WAIT 1\r\nEXIT 300\r\n", ":2: exit code is above 255: EXIT 300"},
        {"nul.txt", std::string("WAIT 1\nWAIT 2\0EXIT 7\n", 21), ":2: NUL byte in the line"},
        {"huge.txt", "WAIT 1\n#" + std::string(65536, 'y') + "\n", ":2: line longer than 65536 characters"},
        {"hash.txt", "WAIT 1\nSAVE_STATE state#1.bin # the first\n",
         ":2: '#' inside a word (a comment starts at the line's start or after a blank): SAVE_STATE state#1.bin # "
         "the first"},
    };
    for (const auto &c : cases) {
        const std::string path = dir / c.name;
        if (!c.text.empty()) write_file(path, c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(input_script_load(path.c_str()), 0) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "input_script: " + path + c.message + "\n") << c.name;
        EXPECT_EQ(s_active, 0) << c.name;
        EXPECT_EQ(s_op_count, 0) << c.name;
    }

    // Whole lines: a long comment runs nothing, a line of the largest length
    // is read, and the lines after them keep their numbers.
    write_file(dir / "long.txt", long_comment + "\n#" + std::string(65535, 'z') + "\nWAIT 1\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(input_script_load((dir / "long.txt").c_str()), 1);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(s_op_count, 1);
    EXPECT_EQ(s_ops[0].kind, kScriptWait);
    EXPECT_EQ(s_ops[0].line, 3);

    // 16,384 timeline lines are 32,768 directives; one more line is too many.
    std::string many;
    for (int i = 0; i < 16384; ++i) many += "1 A\n";
    write_file(dir / "full.txt", many);
    testing::internal::CaptureStderr();
    EXPECT_EQ(input_script_load((dir / "full.txt").c_str()), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_op_count, 32768);
    write_file(dir / "over.txt", many + "EXIT\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(input_script_load((dir / "over.txt").c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "input_script: " + (dir / "over.txt") + ":16385: too many directives (more than 32768): EXIT\n");
    EXPECT_EQ(s_active, 0);
}

TEST(InputScriptParse, WhatIsNotAScriptFileIsRefusedWithoutWaiting) {
    TempDir dir;
    for (const SpecialFileCase &c : kSpecialFileCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / ("special-" + std::to_string(c.kind));
        ASSERT_TRUE(make_special_file(c.kind, path, kScriptFileMax));
        const BoundedRun run = run_bounded([&] { return input_script_load(path.c_str()) == 0 && !s_active ? 0 : 1; });
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, "input_script: " + path + ": cannot open: " + c.reason + "\n");
    }
}

// ---------------------------------------------------------------------------
// Directives at run time, on the showcase machine in this process

class InputScriptTick : public ::testing::Test {
protected:
    void SetUp() override { boot_showcase(); }
    void load(const std::string &text) {
        write_file(dir / "s.txt", text);
        testing::internal::CaptureStderr();
        ASSERT_EQ(input_script_load((dir / "s.txt").c_str()), 1);
        testing::internal::GetCapturedStderr();
    }
    // The frame loop's share of frame count F, without running the machine.
    std::string frame(uint32_t F) {
        testing::internal::CaptureStderr();
        input_script_after_frame(F);
        return testing::internal::GetCapturedStderr();
    }
    // The code the script ended the run with, -1 while it goes on; the host
    // is made ready for the next end.
    int ended_with() {
        const int code = g_host.script_ended ? g_host.script_exit_code : -1;
        g_host.script_ended = 0;
        g_host.script_exit_code = 0;
        g_host.running = 1;
        return code;
    }
    void TearDown() override { ended_with(); }
    TempDir dir;
};

TEST_F(InputScriptTick, TimelineHoldsUntilTheNextLineOfThatPlayer) {
    load("10 A+B\n20 P2:-\n30 -\n");
    s_held_mask[1] = 0x0F;
    for (uint32_t F = 1; F <= 31; ++F) {
        frame(F);
        EXPECT_EQ(s_held_mask[0], F >= 10 && F < 30 ? 0x50 : 0) << F;
        EXPECT_EQ(s_held_mask[1], F >= 20 ? 0 : 0x0F) << F;
    }
}

TEST_F(InputScriptTick, PressReleasesAfterItsFramesAndWaitsCountFrames) {
    load("WAIT 4\nPRESS A 3\nHOLD C\nPRESS C 0\nWAIT 0\n2 B\nPLAYER 2\n3 START\nHOLD RIGHT\nWAIT 10\nRELEASE\n");
    std::vector<uint8_t> p1, p2;
    for (uint32_t F = 1; F <= 16; ++F) {
        frame(F);
        p1.push_back(s_held_mask[0]);
        p2.push_back(s_held_mask[1]);
    }
    // Frame count 5: A pressed, C held then let go at once; WAIT 0 and the
    // passed timeline frames cost nothing and set player 1's buttons exactly
    // (the press ends with them); the timeline line after PLAYER 2 still
    // drives player 1 while HOLD follows PLAYER; WAIT 10 holds until 15.
    const std::vector<uint8_t> want1 = {0, 0, 0, 0, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
    const std::vector<uint8_t> want2 = {0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0};
    EXPECT_EQ(p1, want1);
    EXPECT_EQ(p2, want2);
    EXPECT_EQ(s_players_used[1], 1);
}

TEST_F(InputScriptTick, PressOfThreeFramesFromFrameFive) {
    load("WAIT 4\nPRESS A 3\n");
    for (uint32_t F = 1; F <= 9; ++F) {
        frame(F);
        EXPECT_EQ(s_held_mask[0], F >= 5 && F < 8 ? 64 : 0) << F;
    }
}

TEST_F(InputScriptTick, WritesReachWorkRamZ80RamAndTheBus) {
    load("WRITE_RAM8 FF1234 AB\nWRITE_RAM16 FF2001 BEEF\nWRITE_RAM32 FF3000 11223344\nWRITE_RAM16 FFFFFF ABCD\n"
         "WRITE_RAM8 A00010 77\nWRITE_RAM16 A00020 8899\nWRITE_RAM32 A00030 AABBCCDD\n"
         "WRITE_RAM16 C00004 8F02\nWRITE_CPU_A7 FF8000\n");
    const std::string log = frame(1);
    EXPECT_EQ(g_ram[0x1234], 0xAB);
    EXPECT_EQ(g_ram[0x2001], 0xBE);  // big-endian from the odd address
    EXPECT_EQ(g_ram[0x2002], 0xEF);
    EXPECT_EQ(g_ram[0x3000], 0x11);  // high word first
    EXPECT_EQ(g_ram[0x3001], 0x22);
    EXPECT_EQ(g_ram[0x3002], 0x33);
    EXPECT_EQ(g_ram[0x3003], 0x44);
    EXPECT_EQ(g_ram[0xFFFF], 0xAB);  // the word wraps within the 64 KiB
    EXPECT_EQ(g_ram[0x0000], 0xCD);
    const uint8_t *z80 = g_machine.bus.z80_ram;
    EXPECT_EQ(z80[0x10], 0x77);
    EXPECT_EQ(z80[0x20], 0x88);  // one byte: the word's high byte
    EXPECT_EQ(z80[0x21], 0x00);
    EXPECT_EQ(z80[0x30], 0xAA);  // the top byte, then the third at +2
    EXPECT_EQ(z80[0x31], 0x00);
    EXPECT_EQ(z80[0x32], 0xCC);
    EXPECT_EQ(z80[0x33], 0x00);
    EXPECT_EQ(g_machine.vdp.regs[15], 0x02);  // a VDP register write through the bus
    EXPECT_EQ(g_cpu.A[7], 0xFF8000u);
    EXPECT_NE(log.find("[input_script] WRITE_RAM8 at frame 1 ($FF1234=$AB)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[input_script] WRITE_RAM16 at frame 1 ($FF2001=$BEEF)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[input_script] WRITE_RAM32 at frame 1 ($FF3000=$11223344)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[input_script] WRITE_CPU_A7 at frame 1 ($FF8000)\n"), std::string::npos) << log;
}

TEST_F(InputScriptTick, MemoryWaitsAndAssertsReadTheRightByte) {
    // ROM word $000200 of the showcase: the first instruction, move.w #$2700,sr
    // = $46FC. An odd ROM address compares the low byte of its word.
    load("WAIT_RAM8 FF0100 5A\nASSERT_RAM8 000201 FC\nASSERT_RAM8 000200 46\nASSERT_RAM16 000200 46FC\n"
         "ASSERT_RAM8 A00005 3C\nASSERT_RAM8 200003 C4\nWAIT_RAM16 FF0100 5A00\nHOLD A\n");
    g_ram[0x100] = 0;
    g_ram[0x101] = 0;
    frame(1);
    EXPECT_EQ(s_pc, 0) << "waiting";
    g_ram[0x100] = 0x5A;
    g_machine.bus.z80_ram[5] = 0x3C;
    g_machine.bus.sram[3] = 0xC4;
    g_machine.bus.sram_mapped = 1;
    frame(2);
    EXPECT_EQ(s_pc, 8);
    EXPECT_EQ(s_held_mask[0], 64);
}

TEST_F(InputScriptTick, AFailedAssertWritesACrashReportAndEndsTheRunWithThree) {
    // The crash log goes to the working directory.
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    load("WAIT 2\nASSERT_RAM8 000201 FD\nWRITE_RAM8 FF0000 77\n");
    g_ram[0] = 0;
    frame(1);
    EXPECT_EQ(ended_with(), -1);
    std::string log = frame(3);
    EXPECT_NE(log.find("input_script line 2: ASSERT_RAM8 $000201 expected $FD got $FC"), std::string::npos) << log;
    EXPECT_EQ(ended_with(), 3);
    EXPECT_EQ(g_ram[0], 0) << "nothing after the assertion runs";
    EXPECT_EQ(frame(4), "");
    load("ASSERT_RAM16 FF0200 1234\n");
    g_ram[0x200] = 0x12;
    g_ram[0x201] = 0x35;
    log = frame(1);
    EXPECT_NE(log.find("input_script line 1: ASSERT_RAM16 $FF0200 expected $1234 got $1235"), std::string::npos)
        << log;
    EXPECT_EQ(ended_with(), 3);
    EXPECT_NE(read_file(dir / "last_error.log").find("ASSERT_RAM16 $FF0200"), std::string::npos);
    EXPECT_EQ(chdir(old), 0);
}

TEST_F(InputScriptTick, ADumpThatCannotBeWrittenKeepsTheOldFileAndSaysSo) {
    const std::string path = dir / "ram.bin";
    write_file(path, "old dump");
    testing::internal::CaptureStderr();
    int written;
    {
        FileSizeLimit limit(4096);
        written = input_script_dump_ram(path.c_str());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[RAMDUMP] failed while writing " + path + ": File too large\n");
    EXPECT_EQ(written, 0);
    EXPECT_EQ(read_file(path), "old dump");
}

// A dump onto a link writes nothing, and says so as a state save does: it
// could not open the file, not that writing it failed.
TEST_F(InputScriptTick, ADumpOntoALinkIsSaidAsAStateSaveOntoOne) {
    g_cpu.PC = g_reset_entry;  // a state the save takes
    g_cpu.SR = 0x2700;
    const std::string target = dir / "target.bin", link = dir / "link.bin";
    write_file(target, "kept");
    fs::create_symlink(target, link);
    const struct {
        const char *tag;
        int (*write)(const char *);
    } rows[] = {{"SAVE", [](const char *p) { return runner_save_state_file(p); }},
                {"RAMDUMP", input_script_dump_ram},
                {"VRAMDUMP", input_script_dump_vram}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.tag);
        testing::internal::CaptureStderr();
        EXPECT_EQ(row.write(link.c_str()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("[") + row.tag + "] failed to open " + link + ": a symbolic link\n");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(read_file(target), "kept");
    }
}

int tiny_frame(RunnerFrameView *out) {
    static const uint32_t pixel = 0xFF000000u;
    *out = {&pixel, 1, 1, 1};
    return 1;
}

// Each file directive of a frame is carried out, in its place among the
// others: two of a kind are two files, a dump sees the writes before it and
// not those after, a save after a load saves what was loaded.
TEST_F(InputScriptTick, FileDirectivesOfAFrameRunEachInTheScriptsOrder) {
    g_ram[0x100] = 0x11;
    g_cpu.PC = g_reset_entry;  // a state the machine can go on from: the reset
    g_cpu.SR = 0x2700;         // entry, in supervisor mode as after a reset
    ASSERT_EQ(runner_save_state_file((dir / "a.bin").c_str()), 1);
    g_ram[0x100] = 0x00;
    const std::string log_of_frame = [&] {
        load("DUMP_RAM " + (dir / "before.bin") + "\nWRITE_RAM8 FF0100 5A\nDUMP_RAM " + (dir / "after.bin") +
             "\nLOAD_STATE " + (dir / "a.bin") + "\nSAVE_STATE " + (dir / "c.bin") + "\nWRITE_RAM8 FF0100 77\n"
             "RESTART_GAME 200\nDUMP_VRAM " + (dir / "vram.bin") + "\n");
        return frame(1);
    }();
    EXPECT_EQ((uint8_t)read_file(dir / "before.bin").at(0x100), 0x00) << log_of_frame;
    EXPECT_EQ((uint8_t)read_file(dir / "after.bin").at(0x100), 0x5A) << log_of_frame;
    EXPECT_EQ(g_ram[0x100], 0x77);
    ASSERT_EQ(runner_load_state_file((dir / "c.bin").c_str()), 1);
    EXPECT_EQ(g_ram[0x100], 0x11) << "the save came before the load";
    // The restart, too, comes where the script puts it.
    const size_t restart = log_of_frame.find("RESTART_GAME requested at frame 1 (pc=$000200)");
    ASSERT_NE(restart, std::string::npos) << log_of_frame;
    EXPECT_LT(log_of_frame.find("[SAVE] saved"), restart) << log_of_frame;
    EXPECT_GT(log_of_frame.find("[VRAMDUMP] wrote"), restart) << log_of_frame;
    EXPECT_NE(log_of_frame.find("[input_script] DUMP_RAM requested at frame 1 (path=" + (dir / "before.bin") + ")\n"),
              std::string::npos);
    EXPECT_EQ(frame(2), "");
}

// The first of two directives of a kind fails: it is tried, and ends the run
// with its own line before the second is carried out.
TEST_F(InputScriptTick, AFailingFileDirectiveIsTriedEvenWithAnotherOfItsKindAfterIt) {
    const std::string missing = dir / "no-such-folder/x.bin";
    const char *kDirectives[] = {"SAVE_STATE", "DUMP_RAM", "DUMP_VRAM"};
    for (const char *directive : kDirectives) {
        SCOPED_TRACE(directive);
        const std::string good = dir / (std::string(directive) + ".bin");
        load(std::string(directive) + " " + missing + "\n" + directive + " " + good + "\n");
        const std::string log = frame(1);
        EXPECT_NE(log.find((dir / "s.txt") + ":1: " + directive + " " + missing + " failed; ending the run\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(ended_with(), 2);
        EXPECT_FALSE(fs::exists(good));
    }
}

TEST_F(InputScriptTick, ADumpPathThatDoesNotFitIsRefusedNotCut) {
    // A data directory of 510 characters, the longest the host takes: a
    // 259-character name, the longest a script line holds, takes the whole
    // path beyond the 767 that any one file name of up to 255 bytes fits in.
    fs::path deep = dir.path / std::string(200, 'd') / std::string(200, 'e');
    deep /= std::string(510 - deep.string().size() - 1, 'f');
    ASSERT_EQ(deep.string().size(), 510u);
    fs::create_directories(deep);
    const std::string data = deep.string() + "/";
    snprintf(s_data_dir, sizeof s_data_dir, "%s", data.c_str());
    runner_paths_set(data.c_str(), "");
    runner_set_frame_source(tiny_frame);
    const std::string name(259, 'n');
    const struct {
        const char *directive, *tag;
    } cases[] = {{"DUMP_RAM", "RAMDUMP"}, {"DUMP_VRAM", "VRAMDUMP"}, {"SCREENSHOT", "SCREENSHOT"}};
    for (const auto &c : cases) {
        load(std::string(c.directive) + " " + name + "\n");
        const std::string log = frame(1);
        const size_t said = log.find(std::string("[") + c.tag + "] path too long: " + name + "\n");
        EXPECT_NE(said, std::string::npos) << log;
        EXPECT_GT(log.find("s.txt:1: " + std::string(c.directive)), said) << log;
        EXPECT_EQ(ended_with(), 2);
        EXPECT_TRUE(fs::is_empty(deep)) << c.directive;
    }
    runner_set_frame_source(nullptr);
    runner_paths_set("", "");
    s_data_dir[0] = '\0';
}

// A file directive that fails ends the run with the script's path, the
// directive's line and code 2; later directives do not run.
TEST_F(InputScriptTick, AFileDirectiveThatFailsEndsTheRunWithItsLineAndCodeTwo) {
    runner_set_frame_source(tiny_frame);
    const std::string missing = dir / "no-such-folder";
    const char *kDirectives[] = {"SAVE_STATE", "LOAD_STATE", "DUMP_RAM", "DUMP_VRAM", "SCREENSHOT"};
    for (const char *directive : kDirectives) {
        SCOPED_TRACE(directive);
        const std::string target = missing + "/x.bin";
        load(std::string("WAIT 0\n") + directive + " " + target + "\nWRITE_RAM8 FF0000 77\nEXIT 0\n");
        g_ram[0] = 0;
        const std::string log = frame(1);
        EXPECT_NE(log.find((dir / "s.txt") + ":2: " + directive + " " + target + " failed; ending the run\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(ended_with(), 2);
        EXPECT_EQ(g_ram[0], 0) << "the directives after it do not run";
    }
    runner_set_frame_source(nullptr);
}

// ---------------------------------------------------------------------------
// Whole runs of the executable

RunResult run_script(const TempDir &dir, const std::string &script, std::vector<std::string> extra = {}) {
    write_file(dir / "script.txt", script);
    std::vector<std::string> args = {kRom, "--input-script", dir / "script.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The crash log goes to the working directory: the test's own.
    char old[4096];
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(dir.path.c_str()), 0);
    RunResult r = run(args, {{"GENESIS_USER_DIR", dir.path.string()}});
    EXPECT_EQ(chdir(old), 0);
    return r;
}

TEST(InputScriptRun, PlaysThePadSavesLoadsAndDumps) {
    TempDir dir;
    // The showcase keeps player 1's pressed buttons in the word at $FF0008.
    const RunResult r = run_script(dir,
                                   "HOLD A\nWAIT 2\nASSERT_RAM16 FF0008 0040\nRELEASE A\n"
                                   "WRITE_RAM8 FF2000 5A\nSAVE_STATE rt.state\nWAIT 1\n"
                                   "WRITE_RAM8 FF2000 00\nLOAD_STATE rt.state\nWAIT 1\nASSERT_RAM8 FF2000 5A\n"
                                   "WRITE_RAM16 FF2002 1234\nDUMP_RAM ram.bin\n"
                                   "WRITE_RAM16 C00004 8230\nWRITE_RAM16 C00004 8407\nWRITE_RAM16 C00004 833C\n"
                                   "WRITE_RAM16 C00004 856C\nWRITE_RAM16 C00004 8D3F\nWRITE_RAM16 C00004 8F02\n"
                                   "WRITE_RAM16 C00004 4000\nWRITE_RAM16 C00004 0000\nWRITE_RAM16 C00000 BEEF\n"
                                   "DUMP_VRAM vram.bin\nEXIT\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("input_script: loaded 24 directives from "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[SAVE] saved " + (dir / "rt.state")), std::string::npos);
    EXPECT_NE(r.err.find("[LOAD] loaded " + (dir / "rt.state")), std::string::npos);
    EXPECT_NE(r.err.find("[RAMDUMP] wrote " + (dir / "ram.bin") + "\n"), std::string::npos);
    EXPECT_NE(r.err.find("[VRAMDUMP] wrote " + (dir / "vram.bin") +
                         " (planeA=$C000 planeB=$E000 window=$F000 sprites=$D800 hscroll=$FC00)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("[input_script] exiting per script directive (code=0)\n"), std::string::npos);
    const std::string ram = read_file(dir / "ram.bin");
    ASSERT_EQ(ram.size(), 65536u);
    EXPECT_EQ((uint8_t)ram[0x2000], 0x5A);
    EXPECT_EQ((uint8_t)ram[0x2002], 0x12);
    EXPECT_EQ((uint8_t)ram[0x2003], 0x34);
    EXPECT_EQ((uint8_t)ram[0x0009], 0x00);  // A released for the last frames
    const std::string vram = read_file(dir / "vram.bin");
    ASSERT_EQ(vram.size(), 65536u);
    EXPECT_EQ((uint8_t)vram[0], 0xBE);
    EXPECT_EQ((uint8_t)vram[1], 0xEF);
    // The plane A map the showcase wrote at $C000: tile 1 at column 0.
    EXPECT_EQ((uint8_t)vram[0xC000], 0x00);
    EXPECT_EQ((uint8_t)vram[0xC001], 0x01);
}

TEST(InputScriptRun, AScriptThatCannotBeFollowedEndsTheRunWithCodeTwo) {
    TempDir dir;
    // The frame limit ends a run that went on without its script.
    RunResult r = run_script(dir, "WAIT 1\nEXIT abc\n", {"--max-frames", "5"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("input_script: " + (dir / "script.txt") + ":2: exit code is not a number: EXIT abc\n"),
              std::string::npos)
        << r.err;
    r = run({kRom, "--input-script", dir / "absent.txt", "--max-frames", "5"},
            {{"GENESIS_USER_DIR", dir.path.string()}});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("input_script: " + (dir / "absent.txt") + ": cannot open: "), std::string::npos) << r.err;
}

TEST(InputScriptRun, ALoadOfAMissingStateEndsTheRunWithCodeTwo) {
    TempDir dir;
    const RunResult r = run_script(dir, "WAIT 1\nLOAD_STATE absent.state\nEXIT 0\n", {"--max-frames", "50"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("input_script: " + (dir / "script.txt") + ":2: LOAD_STATE absent.state failed"),
              std::string::npos)
        << r.err;
}

// Started with files limited to `bytes` (ulimit -f) and the limit's signal
// at its default, as a shell leaves them.
RunResult run_with_file_size_limit(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
                                   rlim_t bytes) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit lim = old;
    lim.rlim_cur = bytes;
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_DFL);
    setrlimit(RLIMIT_FSIZE, &lim);
    int out_fd = -1, err_fd = -1;
    const pid_t pid = spawn(args, env, &out_fd, &err_fd);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    return finish_run(pid, out_fd, err_fd);
}

// A save beyond the file-size limit fails as on a full disk: the old file
// stays and the run ends with the failed directive's code, not by signal.
TEST(InputScriptRun, AWriteBeyondTheFileSizeLimitFailsLikeAFullDisk) {
    const struct {
        const char *directive, *message;
    } cases[] = {{"SAVE_STATE", "[SAVE] failed while writing "}, {"DUMP_RAM", "[RAMDUMP] failed while writing "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.directive);
        TempDir dir;
        const std::string target = dir / "kept.bin";
        write_file(target, "old contents");
        write_file(dir / "script.txt", std::string("WAIT 2\n") + c.directive + " kept.bin\nEXIT 0\n");
        const RunResult r = run_with_file_size_limit({kRom, "--input-script", dir / "script.txt"},
                                                     {{"GENESIS_USER_DIR", dir.path.string()}}, 16384);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.message + target), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(":2: " + std::string(c.directive) + " kept.bin failed; ending the run"), std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(target), "old contents");
    }
}

TEST(InputScriptRun, AFailedAssertEndsWithItsCrashReportAndCodeThree) {
    TempDir dir;
    const RunResult r = run_script(dir, "WAIT 3\nASSERT_RAM8 FF2000 01\n");
    EXPECT_EQ(r.code, 3) << r.err;
    const std::string reason = "input_script line 2: ASSERT_RAM8 $FF2000 expected $01 got $00";
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    const std::string log = read_file(dir / "last_error.log");
    EXPECT_NE(log.find("========== crash @ "), std::string::npos) << log;
    EXPECT_NE(log.find(reason), std::string::npos) << log;
}

TEST(InputScriptRun, ExitThreeInACaptureRunComesAfterTheFramesRequestsAndWritesSaveRam) {
    TempDir dir;
    fs::create_directory(dir.path / "cap");
    // The showcase writes $00..$0F to save RAM after frame 10; the tracker
    // alone would wait 30 unchanged frames before writing it.
    const RunResult r = run_script(dir, "14 -\nSCREENSHOT last.png\nEXIT 3\n",
                                   {"--capture-out", dir / "cap", "--max-frames", "100"});
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("[input_script] EXIT 3 at frame 14\n"), std::string::npos) << r.err;
    EXPECT_LT(r.err.find("[SCREENSHOT] wrote"), r.err.find("exiting per script directive (code=3)"));
    EXPECT_EQ(read_file(dir / "last.png").substr(1, 3), "PNG");
    const std::string srm = read_file(dir / "host_showcase.srm");
    ASSERT_EQ(srm.size(), 512u) << r.err;
    for (int i = 0; i < 16; ++i) EXPECT_EQ((uint8_t)srm[i], i) << i;
}

}  // namespace
