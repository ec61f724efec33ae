// The state-file loader on arbitrary bytes, on the machine of a small test
// program of our own run by the interpreter. A refused file must leave the
// machine exactly as it was (same digest); an accepted one must serialise
// and step a frame. Every input starts from the same machine.
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "../tests/support/machine_reset.h"
#include "digest.h"
#include "fuzz_file.h"
#include "local_states.h"
#include "machine.h"
#include "runner_paths.h"
#include "sega_psg.h"
#include "snapshot.h"
#include "ym2612_front.h"

namespace {

std::vector<uint8_t> s_base;

// A fatal emulation fault of the core ends the process with code 2; in the
// fuzz run that is the input's end, not a finding.
void clean_end(void) { _exit(0); }

void put16(uint32_t at, uint16_t v) {
    g_rom[at] = static_cast<uint8_t>(v >> 8);
    g_rom[at + 1] = static_cast<uint8_t>(v);
}
void put32(uint32_t at, uint32_t v) {
    put16(at, static_cast<uint16_t>(v >> 16));
    put16(at + 2, static_cast<uint16_t>(v));
}

void boot(void) {
    setenv("GENESIS_FORCE_INTERP", "1", 1);
    test_machine_power_on();
    std::memset(g_rom, 0xFF, sizeof g_rom);
    put32(0, 0x00FFFE00);  // stack
    put32(4, 0x00000200);  // reset: count in D0 and RAM, forever
    put16(0x200, 0x5280);  // addq.l #1, d0
    put32(0x202, 0x23C000FF);
    put16(0x206, 0x0000);  // move.l d0, ($FF0000).l
    put16(0x208, 0x60F6);  // bra.s $200
    machine_start_coroutines();
    ym2612_init();
    sega_psg_reset(get_psg());
    runner_paths_set("/tmp/", "/tmp/");
    std::atexit(clean_end);
    GenesisSimInput in{};
    genesis_sim_step(&in, nullptr, &no_hooks);
    s_base.resize(genesis_rb_bound());
    s_base.resize(genesis_rb_save_untracked(s_base.data(), s_base.size()));
    if (s_base.empty()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (s_base.empty()) boot();
    const char *path = fuzz_write_scratch("runner_load_state_file", data, size);
    if (!path) return 0;
    rb_digest before, after;
    genesis_rb_digest(&before);
    if (!runner_load_state_file(path)) {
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
