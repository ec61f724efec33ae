// Steps a fixed number of whole frames of the game-like test ROM without a
// picture, for instruction-count profiles (callgrind) of one mode:
//   codegen_frame_count FRAMES   (GENESIS_FORCE_INTERP=1 for interpreted)
// bench/m68k_part.sh splits such profiles into the 68000 part and the rest.
#include <cstdio>
#include <cstdlib>

#include "gen_frame_run.h"

int main(int argc, char **argv)
{
    const long frames = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;
    if (frames < 1 || frames > 600) return 2;  // the ROM ends itself after frame 620
    if (!gen_frame_boot(TEST_ROM_DIR "/gen_game.bin")) {
        std::fprintf(stderr, "gen_game ROM not available\n");
        return 1;
    }
    GenesisSimHooks hooks{};
    GenesisSimInput in{};
    for (long f = 0; f < frames; ++f) genesis_sim_step(&in, nullptr, &hooks);
    std::printf("%s frames=%ld insns=%llu\n", genesis_force_interp() ? "interpreted" : "translated", frames,
                (unsigned long long)g_cycles.insns);
    return 0;
}
