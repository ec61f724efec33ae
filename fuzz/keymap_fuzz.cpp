// The KeyMap hotkey reader on arbitrary bytes for the ps2 profile: no crash,
// every hotkey text terminated within its 32 bytes, and the extra keys are 0
// or a scancode SDL knows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../launcher/core/launcher_config_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::unique_ptr<LauncherModel> model(new LauncherModel());
    static TarvexLauncherCSettings block;
    LauncherModel &m = *model;
    memset(&m, 0, sizeof m);
    memset(&block, 0, sizeof block);
    m.profile = &kSystemProfilePs2;
    m.assist_key_count = 4;
    for (int h = 0; h < kLmHotkeys; ++h) memset(m.hotkey_labels[h], 'x', sizeof m.hotkey_labels[h] - 1);
    launcher_hotkeys_apply_keymap(&m, &block, (const char *)data, size);
    for (int h = 0; h < kLmHotkeys; ++h)
        if (strnlen(m.hotkey_labels[h], sizeof m.hotkey_labels[h]) >= sizeof m.hotkey_labels[h]) abort();
    for (int i = 0; i < 16; ++i) {
        int32_t k = block.assist_keys[i];
        if (k < 0 || k >= 512 || (i >= 4 && k != 0) || k != m.settings.assist_keys[i]) abort();
    }
    return 0;
}
