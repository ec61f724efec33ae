// Runs a test ROM whose routines were generated into this program for a
// number of frames and writes, per frame, the frame-hash line of the host
// frame buffer and work RAM and a line of the 68000 registers. With
// "GENESIS_FORCE_INTERP=1" the same frames run on the interpreter, so two runs
// can be compared line by line.
//
//   gen_run_<rom> ROM FRAMES [--poke OFFSET=BYTE]... [--dump FRAME FILE]... [--evidence DIR] [--stack-at FRAME]
//                            [--watch OFFSET] [--reload-at FRAME]
//
// --poke sets a work-RAM byte (hexadecimal offset and value) before the first
// frame. --dump (up to four) writes the machine after frame FRAME (counted from 1) to FILE:
// the registers, work RAM, VRAM, CRAM, VSRAM, the VDP registers and the active
// picture, for naming where two runs part. --evidence keeps the evidence
// files of dispatch misses and floor runs in DIR, as the game does in its data
// directory. --stack-at writes "stack FRAME B" after that frame: the deepest
// the game fiber's native stack was used by then. --watch writes "watch FRAME
// VALUE" after each frame: the long at that work-RAM offset (hexadecimal), such
// as a program's frame counter. --reload-at saves a state file after that
// frame and loads it back, as a slot's save and load do. The last line is
// "end frames=N misses=M insns=I idle=S stack=B handover=H,P,R,T,I,X,C,G" (S:
// wait-loop iterations skipped; B: the deepest the game fiber's native stack
// was used, in bytes; H, P, R, T, I: dropped handler frames, transfers out of
// pushed frames, work-RAM code runs, restarts from the fiber's bottom and
// those of them on the interpreter; X, C, G: the interpreter taking over where
// native code could not follow, calls it ran natively, and it handing the
// game back to translated routines).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "dispatch.h"
#include "evidence.h"
#include "fiber.h"
#include "gen_frame_run.h"
#include "identity_hash.h"
#include "slot_files.h"
#include "time_keeping.h"
#include "wait_loop.h"

namespace {

int usage()
{
    std::fprintf(stderr,
                 "usage: gen_run ROM FRAMES [--poke OFFSET=BYTE]... [--dump FRAME FILE]... [--evidence DIR] "
                 "[--stack-at FRAME] [--watch OFFSET] [--reload-at FRAME]\n");
    return 2;
}

void write_regs(FILE *out, unsigned frame)
{
    std::fprintf(out, "regs %u", frame);
    for (int i = 0; i < 8; ++i) std::fprintf(out, " D%d=%08X", i, g_cpu.D[i]);
    for (int i = 0; i < 8; ++i) std::fprintf(out, " A%d=%08X", i, g_cpu.A[i]);
    std::fprintf(out, " SR=%04X USP=%08X\n", g_cpu.SR, g_cpu.USP);
}

bool write_dump(const char *path)
{
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    const GenesisVdp &v = g_machine.vdp;
    bool ok = std::fwrite(&g_cpu, sizeof g_cpu, 1, f) == 1 && std::fwrite(g_ram, sizeof g_ram, 1, f) == 1 &&
              std::fwrite(v.vram, sizeof v.vram, 1, f) == 1 && std::fwrite(v.cram, sizeof v.cram, 1, f) == 1 &&
              std::fwrite(v.vsram, sizeof v.vsram, 1, f) == 1 && std::fwrite(v.regs, sizeof v.regs, 1, f) == 1;
    for (int y = 0; ok && y < s_screen_height; ++y)
        ok = std::fwrite(s_framebuf + (size_t)y * s_frame_stride, 4, (size_t)s_screen_width, f) ==
             (size_t)s_screen_width;
    return std::fclose(f) == 0 && ok;
}

// A state file of the machine as it is, saved and loaded back as a slot's
// is: the game fiber restarts from the loaded 68000 state.
bool reload_through_file(long frame)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/gen_run_XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::fprintf(stderr, "gen_run: no temporary folder for the state of frame %ld\n", frame);
        return false;
    }
    const std::string path = dir + "/reload.state";
    const bool ok = runner_save_state_file(path.c_str()) == 1 && runner_load_state_file(path.c_str()) == 1;
    std::remove(path.c_str());
    rmdir(dir.c_str());
    if (!ok) std::fprintf(stderr, "gen_run: the state of frame %ld did not load back\n", frame);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) return usage();
    const char *rom = argv[1];
    const long frames = std::strtol(argv[2], nullptr, 10);
    if (frames < 1) return usage();
    struct Dump {
        long frame;
        const char *path;
    } dumps[4];
    int ndumps = 0;
    const char *evidence_dir = nullptr;
    long stack_frame = 0;
    long watch = -1;
    long reload_frame = 0;
    struct Poke {
        unsigned offset, value;
    } pokes[16];
    int npokes = 0;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--poke") && i + 1 < argc && npokes < 16) {
            if (std::sscanf(argv[++i], "%x=%x", &pokes[npokes].offset, &pokes[npokes].value) != 2) return usage();
            ++npokes;
        } else if (!std::strcmp(argv[i], "--dump") && i + 2 < argc && ndumps < 4) {
            dumps[ndumps].frame = std::strtol(argv[++i], nullptr, 10);
            dumps[ndumps++].path = argv[++i];
        } else if (!std::strcmp(argv[i], "--evidence") && i + 1 < argc) {
            evidence_dir = argv[++i];
        } else if (!std::strcmp(argv[i], "--stack-at") && i + 1 < argc) {
            stack_frame = std::strtol(argv[++i], nullptr, 10);
        } else if (!std::strcmp(argv[i], "--watch") && i + 1 < argc) {
            watch = std::strtol(argv[++i], nullptr, 16) & 0xFFFC;
        } else if (!std::strcmp(argv[i], "--reload-at") && i + 1 < argc) {
            reload_frame = std::strtol(argv[++i], nullptr, 10);
        } else {
            return usage();
        }
    }
    // The last lines before an abort must reach the reader.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!gen_frame_boot(rom)) {
        std::fprintf(stderr, "gen_run: cannot boot %s\n", rom);
        return 1;
    }
    if (evidence_dir) {
        runtime_evidence_configure(evidence_dir, "QZ5", "test ROM", genesis_fnv1a32(g_rom, sizeof g_rom), 0);
        runtime_evidence_init();
    }
    for (int i = 0; i < npokes; ++i) g_ram[pokes[i].offset & 0xFFFF] = (uint8_t)pokes[i].value;

    const GenesisSimHooks hooks = gen_frame_hooks();
    GenesisSimInput in{};
    static int16_t fm[4096 * 2], psg[16384];
    uint64_t fm_n = 0, psg_n = 0;
    const GenesisSimAudio audio{fm, 4096, &fm_n, psg, 16384, &psg_n};
    for (long n = 1; n <= frames; ++n) {
        if (genesis_sim_step(&in, &audio, &hooks) != 1) {
            std::fprintf(stderr, "gen_run: frame %ld refused\n", n);
            return 1;
        }
        qz5_write_frame_hash(stdout, (unsigned)n, s_framebuf, (unsigned)s_frame_stride, (unsigned)s_screen_width,
                             (unsigned)s_screen_height);
        write_regs(stdout, (unsigned)n);
        std::printf("audio %ld FM=%08X/%llu PSG=%08X/%llu Z80=%04X/%08X\n", n, genesis_fnv1a32(fm, fm_n * 4),
                    (unsigned long long)fm_n, genesis_fnv1a32(psg, psg_n * 2), (unsigned long long)psg_n,
                    g_machine.z80.pc, genesis_fnv1a32(g_machine.bus.z80_ram, sizeof g_machine.bus.z80_ram));
        if (watch >= 0)
            std::printf("watch %ld %08X\n", n, (unsigned)glue_peek32(0xFF0000u + (uint32_t)watch));
        if (n == stack_frame)
            std::printf("stack %ld %zu\n", n, s_game_fiber ? fiber_stack_high_water(s_game_fiber) : 0);
        for (int d = 0; d < ndumps; ++d)
            if (n == dumps[d].frame && !write_dump(dumps[d].path)) {
                std::fprintf(stderr, "gen_run: cannot write %s\n", dumps[d].path);
                return 1;
            }
        if (n == reload_frame && !reload_through_file(n)) return 1;
    }
    runtime_evidence_flush();
    const HandoverCounts &h = g_handover_counts;
    std::printf("end frames=%ld misses=%llu insns=%llu idle=%llu stack=%zu "
                "handover=%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu\n",
                frames, (unsigned long long)g_miss_count_any, (unsigned long long)g_cycles.insns,
                (unsigned long long)g_wait_loop_skipped, s_game_fiber ? fiber_stack_high_water(s_game_fiber) : 0,
                (unsigned long long)h.dropped_handler, (unsigned long long)h.left_pushed,
                (unsigned long long)h.ram_code, (unsigned long long)h.restarts, (unsigned long long)h.restarts_interp,
                (unsigned long long)h.taken_over, (unsigned long long)h.interp_calls,
                (unsigned long long)h.back_native);
    return 0;
}
