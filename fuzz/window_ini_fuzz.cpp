// launcher-window.ini on arbitrary bytes: no crash; a size read is either the
// default or two sides in 200..16,384, and one value alone is 0 or in range.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../launcher/core/launcher_config_files.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = fuzz_scratch_dir();
    std::string text((const char *)data, size);
    int one = launcher_window_dimension(text.c_str());
    if (one != 0 && (one < 200 || one > 16384)) abort();

    FILE *f = fopen((dir + "launcher-window.ini").c_str(), "wb");
    if (!f) return 0;
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    int w = 0, h = 0;
    launcher_window_size_load((dir + "config.ini").c_str(), &w, &h);
    bool fallback = w == kLauncherWindowDefaultW && h == kLauncherWindowDefaultH;
    if (!fallback && (w < 200 || w > 16384 || h < 200 || h > 16384)) abort();
    return 0;
}
