// The binding capture on arbitrary SDL events over arbitrary capture states
// and console profiles (genesis, psx, n64, gba and bindings held in the
// model): no out-of-range index (ASan, UBSan), every write in the scratch
// folder, and every label stays terminated.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../base/ini_files.h"
#include "../launcher/bindings/generic_keybinds.h"
#include "../launcher/ui/frame/launcher_screens.h"
#include "fuzz_file.h"

namespace {

struct Bytes {
    const uint8_t *p;
    size_t n;
    uint8_t u8() { return n ? (--n, *p++) : 0; }
    int16_t i16() { return (int16_t)(u8() | u8() << 8); }
    int32_t i32() { return (int32_t)(u8() | u8() << 8 | u8() << 16 | (uint32_t)u8() << 24); }
};

const char *const kConsoles[4] = {"SEGA GENESIS", "PLAYSTATION", "NINTENDO 64", "GAME BOY ADVANCE"};

SDL_Event next_event(Bytes &b) {
    static const SDL_Keycode kKeys[6] = {SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_w, SDLK_LCTRL, SDLK_F5, 0};
    SDL_Event e{};
    switch (b.u8() % 8) {
    case 0:
    case 1:
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = kKeys[b.u8() % 6];
        e.key.keysym.scancode = (SDL_Scancode)(b.u8() | (b.u8() & 1) << 8);
        e.key.keysym.mod = (Uint16)(b.u8() | b.u8() << 8);
        e.key.repeat = b.u8() & 1;
        break;
    case 2:
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = b.u8();
        e.button.which = (b.u8() & 1) ? SDL_TOUCH_MOUSEID : 0;
        break;
    case 3:
    case 4:
        e.type = (b.u8() & 1) ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = b.i32();
        e.cbutton.button = b.u8();
        break;
    case 5:
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.which = b.i32();
        e.caxis.axis = b.u8();
        e.caxis.value = b.i16();
        break;
    case 6: e.type = SDL_MOUSEMOTION; break;
    default: e.type = SDL_WINDOWEVENT; break;
    }
    return e;
}

void check_labels(const LauncherModel &m) {
    for (const auto &player : m.key_labels)
        for (const auto &label : player)
            if (!memchr(label, 0, sizeof label)) abort();
    for (const auto &label : m.hotkey_labels)
        if (!memchr(label, 0, sizeof label)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string settings = fuzz_scratch_path("settings.ini");
    static const std::string config = fuzz_scratch_path("config.ini");
    static const std::string generic = fuzz_scratch_path("keybinds.ini");
    static LauncherModel *model = new LauncherModel();
    // The generic keybinds file otherwise lies in the working directory.
    static const bool generic_read = (generic_binds_read(generic.c_str()), true);
    (void)generic_read;
    g_launcher_keybinds_path = settings.c_str();
    g_launcher_config_path = config.c_str();
    setenv("TARVEX_UI_KEYBOARD_PROFILES_DIR", fuzz_scratch_dir(), 1);
    Bytes b{data, size};
    const uint8_t head = b.u8();
    TarvexLauncherCConfig cfg{};
    cfg.console_name = kConsoles[head & 3];
    cfg.max_players = 2;
    cfg.assist_key_count = 4;
    TarvexLauncherCSettings block{};
    memset(model, 0, sizeof *model);
    launcher_model_init(model, &block, &cfg, "");
    model->binds_in_config = (head & 4) != 0;
    model->mouse_key_binds = (head & 8) != 0;
    model->config_player = b.u8() % 10 - 1;
    model->player_live_pad[model->config_player < 0 ? 0 : model->config_player % 8] = b.u8() % 4;
    model->settings.player_pad_type[0] = b.u8() % 4;
    model->assist_select_index = b.u8() % 6 - 1;
    const uint8_t state = b.u8();
    model->capture_active = state & 1;
    model->capture_pad = state & 2;
    model->capture_assist = state & 4;
    model->capture_map_all = state & 8;
    model->capture_wait_release = state & 16;
    model->capture_accept_mouse = state & 32;
    model->hotkey_capture_active = state & 64;
    model->camera_capture_active = state & 128;
    model->capture_button = b.u8() % 30 - 2;
    model->capture_slot = b.u8() % 3;
    model->hotkey_capture_index = b.u8() % 24 - 1;
    model->camera_capture_action = b.u8() % 14 - 1;
    s_automap_i = (b.u8() & 1) ? 0 : -1;
    while (b.n) {
        const SDL_Event e = next_event(b);
        try_capture(model, &e);
        check_labels(*model);
    }
    s_automap_i = -1;
    return 0;
}
