// theme_game.ini on arbitrary bytes: no crash, only the 16 colour bits, and
// every colour given lies in 0..1.
#include <cstdint>
#include <cstdlib>

#include "../launcher/core/launcher_config_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    LauncherThemeOverrides o;
    launcher_theme_overrides_parse((const char *)data, size, &o);
    if (o.mask >> kThemeColorCount) abort();
    for (int i = 0; i < kThemeColorCount; ++i) {
        if (!((o.mask >> i) & 1)) continue;
        const float v[4] = {o.colors[i].r, o.colors[i].g, o.colors[i].b, o.colors[i].a};
        for (float f : v)
            if (!(f >= 0.0f && f <= 1.0f)) abort();
    }
    return 0;
}
