// Stand-ins for the launcher until it is part of the build. The cached ROM
// path reader is complete; the launcher run reports a failed window, so
// start-up falls through to the file pickers.
#include <cstdio>
#include <cstring>

#include "launcher_services.h"

int run_tarvex_launcher(const char *title, const char *cached_rom_path_text, const char **rom_path_out,
                        const char *settings_path, const char *rom_cfg_path) {
    (void)title;
    (void)cached_rom_path_text;
    (void)settings_path;
    (void)rom_cfg_path;
    if (rom_path_out) *rom_path_out = nullptr;
    return 2;
}

int rom_cfg_read(const char *path, char *buffer) {
    buffer[0] = '\0';
    FILE *f = path ? fopen(path, "r") : nullptr;
    if (!f) return 0;
    char line[kRomCfgPathSize];
    if (!fgets(line, sizeof line, f)) line[0] = '\0';
    fclose(f);
    const char *start = line;
    while (*start == ' ' || *start == '\t') start++;
    size_t n = strlen(start);
    while (n > 0 && (start[n - 1] == ' ' || start[n - 1] == '\t' || start[n - 1] == '\r' || start[n - 1] == '\n'))
        n--;
    memcpy(buffer, start, n);
    buffer[n] = '\0';
    return n > 0 ? 1 : 0;
}
