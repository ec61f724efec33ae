// Scripted input at run time: the due directives of each frame and the
// requests they leave (see input_script.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bus.h"
#include "crash_report.h"
#include "host_runtime.h"
#include "input_script.h"
#include "machine_records.h"
#include "png_writer.h"
#include "screenshot.h"
#include "slot_files.h"
#include "time_keeping.h"
#include "user_file.h"
#include "vdp.h"

namespace {

constexpr uint32_t kZ80RamStart = 0xA00000, kZ80RamEnd = 0xA01FFF, kWorkRamStart = 0xFF0000;

bool in_z80_ram(uint32_t a24) { return a24 >= kZ80RamStart && a24 <= kZ80RamEnd; }

// Z80 RAM and save RAM directly; anything else through a side-effect-free
// word read of the even address.
uint8_t script_read8(uint32_t address) {
    const uint32_t a = address & 0xFFFFFF;
    GenesisBus &bus = g_machine.bus;
    if (in_z80_ram(a)) return bus.z80_ram[a - kZ80RamStart];
    if (gbus_sram_window(&bus, a)) return bus.sram[a - bus.sram_start];
    const uint16_t word = gbus_peek16(a & ~1u);
    return (a & 1) ? (uint8_t)word : (uint8_t)(word >> 8);
}

// One byte (width 1) or word (width 2): work RAM big-endian, Z80 RAM one
// byte only (the word's high byte), else the bus with its side effects.
void script_write(uint32_t address, uint32_t value, int width) {
    const uint32_t a = address & 0xFFFFFF;
    if (a >= kWorkRamStart) {
        if (width == 1) {
            g_ram[a & 0xFFFF] = (uint8_t)value;
        } else {
            g_ram[a & 0xFFFF] = (uint8_t)(value >> 8);
            g_ram[(a + 1) & 0xFFFF] = (uint8_t)value;
        }
    } else if (in_z80_ram(a)) {
        g_machine.bus.z80_ram[a - kZ80RamStart] = (uint8_t)(width == 1 ? value : value >> 8);
    } else if (width == 1) {
        gbus_write8(&g_machine.bus, a, value & 0xFF);
    } else {
        gbus_write16(&g_machine.bus, a, value & 0xFFFF);
    }
}

// The script ends here with `code`: nothing after this directive runs, and
// the run ends after the frame through the host's one shut-down.
void end_script(int code) {
    s_exit_pending = 1;
    s_exit_code = code;
    s_pc = s_op_count;
}

void assertion_failed(const ScriptOp &op, uint32_t got, uint64_t frame) {
    char reason[160];
    const uint32_t a = op.arg1 & 0xFFFFFF;
    if (op.kind == kScriptAssertRam8)
        snprintf(reason, sizeof reason, "input_script line %d: ASSERT_RAM8 $%06X expected $%02X got $%02X", op.line, a,
                 op.arg2 & 0xFF, got);
    else
        snprintf(reason, sizeof reason, "input_script line %d: ASSERT_RAM16 $%06X expected $%04X got $%04X", op.line,
                 a, op.arg2 & 0xFFFF, got);
    crash_report_dump_persistent(reason, a, 0, frame);
    end_script(3);
}

int write_dump(const char *path, const uint8_t *bytes, const char *tag, char *resolved_out) {
    char buf[kRunnerPathBuffer];
    const char *resolved = resolve_runner_path(path, buf);
    if (!resolved) {
        fprintf(stderr, "[%s] path too long: %s\n", tag, path);
        return 0;
    }
    snprintf(resolved_out, kRunnerPathBuffer, "%s", resolved);
    // Said as a state save's failure is: what was written, if anything.
    const int why = user_file_replace_unlinked(resolved, bytes, 0x10000);
    if (why != 0) {
        fprintf(stderr, "[%s] %s %s: %s\n", tag, user_file_write_failure(why), resolved, user_file_reason(why));
        return 0;
    }
    return 1;
}

// A file directive that failed: what follows in the script (a dump a harness
// reads, a state it asserts against) would not be what it says, so the run
// ends here, as it does for a script that cannot be read.
void file_directive_failed(const ScriptOp &op, const char *name) {
    fprintf(stderr, "input_script: %s:%d: %s %s failed; ending the run\n", input_script_path(), op.line, name,
            op.path);
    end_script(2);
}

}  // namespace

int input_script_dump_ram(const char *path) {
    char resolved[kRunnerPathBuffer];
    if (!write_dump(path, g_ram, "RAMDUMP", resolved)) return 0;
    fprintf(stderr, "[RAMDUMP] wrote %s\n", resolved);
    return 1;
}

int input_script_dump_vram(const char *path) {
    char resolved[kRunnerPathBuffer];
    const GenesisVdp &vdp = g_machine.vdp;
    if (!write_dump(path, vdp.vram, "VRAMDUMP", resolved)) return 0;
    fprintf(stderr, "[VRAMDUMP] wrote %s (planeA=$%04X planeB=$%04X window=$%04X sprites=$%04X hscroll=$%04X)\n",
            resolved, gvdp_plane_a_base(&vdp), gvdp_plane_b_base(&vdp), gvdp_window_base_raw(&vdp) & 0xF800,
            gvdp_sprite_base_raw(&vdp), gvdp_hscroll_base(&vdp));
    return 1;
}

namespace {

// The file directives, by kind from kScriptScreenshot on.
struct FileDirective {
    const char *name;
    int (*act)(const char *path);
};
// The state actions say why they failed on the terminal themselves.
int save_state_directive(const char *path) { return runner_save_state_file(path); }
int load_state_directive(const char *path) { return runner_load_named_state(path, true); }
const FileDirective kFileDirectives[] = {{"SCREENSHOT", runner_write_screenshot_file},
                                         {"SAVE_STATE", save_state_directive},
                                         {"LOAD_STATE", load_state_directive},
                                         {"DUMP_RAM", input_script_dump_ram},
                                         {"DUMP_VRAM", input_script_dump_vram}};
static_assert(sizeof kFileDirectives / sizeof kFileDirectives[0] == kScriptDumpVram - kScriptScreenshot + 1);

// Carried out where it stands in the script: what it writes or reads is the
// machine as the directives before it left it, and two of a kind in one
// frame are two files.
void carry_out_file(const ScriptOp &op, uint64_t frame) {
    const FileDirective &d = kFileDirectives[op.kind - kScriptScreenshot];
    fprintf(stderr, "[input_script] %s requested at frame %llu (path=%s)\n", d.name, (unsigned long long)frame,
            op.path);
    if (!d.act(op.path)) file_directive_failed(op, d.name);
}

}  // namespace

void input_script_tick(uint64_t F) {
    const unsigned long long frame = (unsigned long long)F;
    while (s_pc < s_op_count) {
        const ScriptOp &op = s_ops[s_pc];
        const int player = (int)(op.arg1 % kGenMaxPlayers);
        switch (op.kind) {
        case kScriptWait:
            ++s_pc;
            s_wait_until_frame = F + op.arg1;
            if (s_wait_until_frame > F) return;
            break;
        case kScriptTimelineWait:
            if (F < op.arg1) return;
            ++s_pc;
            break;
        case kScriptTimelineButtons:
            s_held_mask[player] = op.buttons;
            memset(s_press_until[player], 0, sizeof s_press_until[player]);
            ++s_pc;
            break;
        case kScriptHold:
        case kScriptRelease:
            for (int b = 0; b < kScriptButtons; ++b) {
                if (!(op.buttons & (1u << b))) continue;
                s_press_until[player][b] = 0;
            }
            if (op.kind == kScriptHold)
                s_held_mask[player] |= op.buttons;
            else
                s_held_mask[player] &= (uint8_t)~op.buttons;
            ++s_pc;
            break;
        case kScriptPress:
            for (int b = 0; b < kScriptButtons; ++b) {
                if (!(op.buttons & (1u << b))) continue;
                if (op.arg2 != 0) {
                    s_held_mask[player] |= (uint8_t)(1u << b);
                    s_press_until[player][b] = F + op.arg2;
                } else {
                    s_held_mask[player] &= (uint8_t)~(1u << b);
                    s_press_until[player][b] = 0;
                }
            }
            ++s_pc;
            break;
        case kScriptAssertRam8:
        case kScriptWaitRam8:
        case kScriptAssertRam16:
        case kScriptWaitRam16: {
            const bool bytewise = op.kind == kScriptAssertRam8 || op.kind == kScriptWaitRam8;
            const uint32_t got = bytewise ? script_read8(op.arg1) : gbus_peek16(op.arg1 & 0xFFFFFF);
            const uint32_t want = op.arg2 & (bytewise ? 0xFF : 0xFFFF);
            if (got != want) {
                // A failed assertion ends the script; a wait is checked again next frame.
                if (op.kind == kScriptAssertRam8 || op.kind == kScriptAssertRam16) assertion_failed(op, got, F);
                return;
            }
            ++s_pc;
            break;
        }
        case kScriptWriteRam8:
            script_write(op.arg1, op.arg2, 1);
            fprintf(stderr, "[input_script] WRITE_RAM8 at frame %llu ($%06X=$%02X)\n", frame, op.arg1 & 0xFFFFFF,
                    op.arg2 & 0xFF);
            ++s_pc;
            break;
        case kScriptWriteRam16:
            script_write(op.arg1, op.arg2, 2);
            fprintf(stderr, "[input_script] WRITE_RAM16 at frame %llu ($%06X=$%04X)\n", frame, op.arg1 & 0xFFFFFF,
                    op.arg2 & 0xFFFF);
            ++s_pc;
            break;
        case kScriptWriteRam32:
            script_write(op.arg1, op.arg2 >> 16, 2);
            script_write(op.arg1 + 2, op.arg2 & 0xFFFF, 2);
            fprintf(stderr, "[input_script] WRITE_RAM32 at frame %llu ($%06X=$%08X)\n", frame, op.arg1 & 0xFFFFFF,
                    op.arg2);
            ++s_pc;
            break;
        case kScriptWriteCpuA7:
            g_cpu.A[7] = op.arg1;
            fprintf(stderr, "[input_script] WRITE_CPU_A7 at frame %llu ($%06X)\n", frame, op.arg1);
            ++s_pc;
            break;
        case kScriptRestartGame:
            fprintf(stderr, "[input_script] RESTART_GAME requested at frame %llu (pc=$%06X)\n", frame, op.arg1);
            ++s_pc;
            glue_restart_game_fiber(op.arg1);
            break;
        case kScriptScreenshot:
        case kScriptSaveState:
        case kScriptLoadState:
        case kScriptDumpRam:
        case kScriptDumpVram:
            ++s_pc;
            carry_out_file(op, F);
            break;
        case kScriptExit:
            fprintf(stderr, "[input_script] EXIT %d at frame %llu\n", (int)op.arg1, frame);
            end_script((int)op.arg1);
            return;
        default:
            ++s_pc;
            break;
        }
    }
}

void input_script_after_frame(uint32_t frame_count) {
    const uint64_t F = frame_count;
    for (int p = 0; p < kGenMaxPlayers; ++p)
        for (int b = 0; b < kScriptButtons; ++b)
            if (s_press_until[p][b] != 0 && s_press_until[p][b] <= F) {
                s_held_mask[p] &= (uint8_t)~(1u << b);
                s_press_until[p][b] = 0;
            }
    if (F >= s_wait_until_frame) input_script_tick(F);
    if (s_exit_pending) {
        s_exit_pending = 0;
        host_end_run_by_script(s_exit_code);
    }
}
