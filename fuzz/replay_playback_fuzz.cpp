// The feedback-replay playback reader on arbitrary replays: one input is the
// replay text up to its first zero byte and the ".sav" attachments after it.
// "BUILD self" and "ROM self" in the text stand for this program's fingerprint
// and the test program's CRC-32, so inputs reach past the header. The check
// a run makes before playback goes first. Up to 16
// frames of a small test program of our own are played; every input starts
// from the same machine. The seeds hold recordings cut short anywhere (in
// the header, inside a line, before an attachment's bytes), which the reader
// takes as incomplete.
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "counting_program.h"
#include "evidence.h"
#include "feedback_replay.h"
#include "fuzz_file.h"
#include "identity_hash.h"
#include "machine.h"
#include "runner_paths.h"
#include "sega_psg.h"
#include "snapshot.h"
#include "ym2612_front.h"

namespace {

std::vector<uint8_t> s_base;
std::string s_folder;
uint32_t s_rom_crc;

void boot(void) {
    fuzz_boot_counting_program();
    s_rom_crc = genesis_crc32(g_rom, 0x100000);
    s_folder = fuzz_scratch_dir();
    runner_paths_set(s_folder.c_str(), s_folder.c_str());
    s_base.resize(genesis_rb_bound());
    s_base.resize(genesis_rb_save_untracked(s_base.data(), s_base.size()));
    if (s_base.empty()) abort();
    // The two files beside the replay that the check asks for and the player does not read.
    for (const char *side : {".config.ini", ".mods.txt"}) {
        FILE *f = fopen((s_folder + "r.replay" + side).c_str(), "wb");
        if (!f || fclose(f) != 0) abort();
    }
}

void replace_all(std::string *text, const std::string &what, const std::string &with) {
    for (size_t at = text->find(what); at != std::string::npos; at = text->find(what, at + with.size()))
        text->replace(at, what.size(), with);
}

bool write(const std::string &path, const void *data, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (s_base.empty()) boot();
    const uint8_t *zero = static_cast<const uint8_t *>(memchr(data, 0, size));
    const size_t text_size = zero ? static_cast<size_t>(zero - data) : size;
    std::string text(reinterpret_cast<const char *>(data), text_size);
    char hex[16];
    snprintf(hex, sizeof hex, "%08x", genesis_build_exe_fingerprint());
    replace_all(&text, "BUILD self", std::string("BUILD ") + hex);
    snprintf(hex, sizeof hex, "%08x", s_rom_crc);
    replace_all(&text, "ROM self", std::string("ROM ") + hex);
    const std::string replay = s_folder + "r.replay";
    const uint8_t *sav = zero ? zero + 1 : data + size;
    if (!write(replay, text.data(), text.size()) || !write(replay + ".sav", sav, static_cast<size_t>(data + size - sav)))
        return 0;

    if (!genesis_rb_load(s_base.data(), s_base.size())) abort();
    g_feedback_replay = GenesisFeedbackReplay{};
    // The check before a run and the player read the header by the same rule.
    const int refused = genesis_replay_check_files(replay.c_str(), s_rom_crc, 0x100000);
    g_feedback_replay = GenesisFeedbackReplay{};
    if (genesis_replay_init(s_folder.c_str(), replay.c_str(), s_rom_crc, 0x100000, nullptr, 0, 0, nullptr)) {
        GenesisSimInput in{};
        for (int frame = 0; frame < 16 && genesis_sim_step(&in, nullptr, &no_hooks) == 1; ++frame) {
        }
    }
    // What the check refuses, playback refuses too.
    if (refused && !g_feedback_replay.failed) abort();
    genesis_replay_shutdown();
    return 0;
}
