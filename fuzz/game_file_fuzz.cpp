// The launcher's readers of game-side files on arbitrary bytes: a picked game
// file (identification against a stated identity and known dumps), the
// password save record and a remembered-path sidecar. No crash, reads stay
// inside the file's bytes, every verdict and text stays in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../launcher/core/launcher_model.h"
#include "fuzz_file.h"

namespace {

const char *const kSha1[] = {"0123456789abcdef0123456789abcdef01234567"};
const TarvexLauncherCRomDump kDumps[] = {
    {"Europe", nullptr, "da39a3ee5e6b4b0d3255bfef95601890afd80709", nullptr, 0, "A note."},
    {"USA", nullptr, nullptr, "00000000", 1, nullptr},
    {nullptr, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", nullptr, nullptr, 0, nullptr},
};

int describe(void *, const uint8_t *data, size_t size, char *out, int cap) {
    if (size == 0 || data[0] != 'D') return 0;
    // Deliberately fills the whole buffer without a terminator.
    memset(out, 'x', (size_t)cap);
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("game_file", data, size);
    if (!path) return 0;
    static LauncherModel model;
    static TarvexLauncherCSettings settings;
    TarvexLauncherCConfig config{};
    config.console_name = "SEGA GENESIS";
    config.title = "Fuzz";
    config.has_expected_crc32 = 1;
    config.expected_crc32 = 0x12345678;
    config.expected_sha1 = kSha1;
    config.expected_sha1_count = 1;
    config.rom_dumps = kDumps;
    config.rom_dump_count = 3;
    config.rom_hint = "Hint.";
    config.describe_fn = describe;
    config.password_record_path = path;
    launcher_model_init(&model, &settings, &config, "");
    launcher_model_set_rom(&model, path);
    if (model.rom_verdict < 1 || model.rom_verdict > 6) abort();
    if (strnlen(model.rom_note, sizeof model.rom_note) == sizeof model.rom_note) abort();
    if (model.rom_verdict != kVerdictUnreadable && strlen(model.rom_sha1) != 40) abort();
    char headline[64];
    launcher_model_rom_headline(&model, headline);
    launcher_model_can_launch(&model);

    model.password_record_offset = size > 0 ? data[0] : 0;
    launcher_model_password_reload(&model);
    if (model.password_text[0] && strlen(model.password_text) != 14) abort();

    char line[1024];
    lm_read_first_line(path, line);
    if (strnlen(line, sizeof line) == sizeof line) abort();
    return 0;
}
