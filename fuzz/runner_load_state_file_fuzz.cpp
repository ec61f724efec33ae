// The state-file loader on arbitrary bytes, on the machine of a small test
// program of our own run by the interpreter. A refused file must leave the
// machine exactly as it was (same digest); an accepted one must serialise
// and step a frame. The slot grid's verdict on the file, read first, must be
// the load's wherever it refuses. Every input starts from the same machine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "counting_program.h"
#include "digest.h"
#include "fuzz_file.h"
#include "machine.h"
#include "runner_paths.h"
#include "sega_psg.h"
#include "slot_files.h"
#include "snapshot.h"
#include "ym2612_front.h"

namespace {

std::vector<uint8_t> s_base;

void boot(void) {
    fuzz_boot_counting_program();
    runner_paths_set(fuzz_scratch_dir(), fuzz_scratch_dir());
    // States name their image; the seed "scene1_image" names this one.
    runner_set_game_image("5eed5eed5eed5eed5eed5eed5eed5eed5eed5eed");
    snprintf(g_slot_dir, sizeof g_slot_dir, "%s", fuzz_scratch_dir());
    GenesisSimInput in{};
    genesis_sim_step(&in, nullptr, &no_hooks);
    s_base.resize(genesis_rb_bound());
    s_base.resize(genesis_rb_save_untracked(s_base.data(), s_base.size()));
    if (s_base.empty()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (s_base.empty()) boot();
    const char *written = fuzz_write_scratch("runner_load_state_file", data, size);
    static const std::string s_slot = fuzz_scratch_path("native_save_1.bin");
    if (!written || std::rename(written, s_slot.c_str()) != 0) return 0;
    const char *path = s_slot.c_str();
    refresh_slots();
    const LoadRefusal grid = g_slot_table.refused[0];
    rb_digest before, after;
    genesis_rb_digest(&before);
    LoadRefusal refused = LoadRefusal::none;
    const int loaded = runner_load_state_file(path, &refused);
    // Only what reading the file finds may pass the grid's look.
    if (grid != LoadRefusal::none && (loaded || refused != grid)) abort();
    if (!loaded) {
        genesis_rb_digest(&after);
        if (std::memcmp(&before, &after, sizeof before) != 0) abort();  // a refusal changed the machine
        return 0;
    }
    std::vector<uint8_t> blob(genesis_rb_bound());
    if (genesis_rb_save_untracked(blob.data(), blob.size()) != blob.size()) abort();
    GenesisSimInput in{};
    genesis_sim_step(&in, nullptr, &no_hooks);
    if (!genesis_rb_load(s_base.data(), s_base.size())) abort();
    return 0;
}
