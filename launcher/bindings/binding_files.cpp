#include "binding_files.h"

#include <cstdio>
#include <cstring>

#include "ini_files.h"
#include "launcher_model.h"

namespace {

enum { kStorePathSize = 1024 };

void store_path(char *out) {
    const char *path = g_launcher_keybinds_path;
    const char *slash = path ? strrchr(path, '/') : nullptr;
    if (!slash) {
        snprintf(out, kStorePathSize, "input.ini");
        return;
    }
    size_t dir = (size_t)(slash - path) + 1;
    if (dir > kStorePathSize - 1) dir = kStorePathSize - 1;
    snprintf(out, kStorePathSize, "%.*sinput.ini", (int)dir, path);
}

}  // namespace

const char *launcher_binds_platform(const LauncherModel *model) {
    if (!model || !model->profile || !model->profile->id) return nullptr;
    return model->profile->id;
}

bool is_psx_profile(const LauncherModel *model) {
    const char *id = launcher_binds_platform(model);
    return id && (strcmp(id, "psx") == 0 || strcmp(id, "ps2") == 0);
}

bool is_snes_profile(const LauncherModel *model) {
    const char *id = launcher_binds_platform(model);
    return id && strcmp(id, "snes") == 0;
}

const char *psx_input_ini_path(void) {
    static char s_psx[kStorePathSize];
    store_path(s_psx);
    return s_psx;
}

const char *n64_input_ini_path(void) {
    static char s_n64[kStorePathSize];
    store_path(s_n64);
    return s_n64;
}

const char *gba_input_ini_path(void) {
    static char s_gba[kStorePathSize];
    store_path(s_gba);
    return s_gba;
}
