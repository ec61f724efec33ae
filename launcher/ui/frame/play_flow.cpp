// The Play flow: the Transfer Pak files checked again, the ROM patch
// applied, the mods committed at once or on the commit job's thread, then
// the play result or the reason on the mods page.
//  - A Rumble Pak port (kind 2) is not a Transfer Pak: the re-check skips it.
#include <algorithm>
#include <cstdio>

#include "frame_parts.h"
#include "launcher_frame.h"
#include "mods_setup.h"

bool launch_play_now(LauncherModel *m) {
    if (m->has_controller_paks && !m->game_running) {
        const int ports = std::min(launcher_model_pak_ports(m), std::min(launcher_model_visible_player_count(m), 4));
        for (int i = 0; i < ports; ++i) {
            const int kind = m->settings.pak_kind[i];
            if (kind == 2) continue;  // a Rumble Pak has no files
            if (kind > 0 || (kind == 0 && m->settings.tpak_cart_path[i][0])) {
                m->tpak_cart_ok[i] = lm_file_has_bytes(m->settings.tpak_cart_path[i]);
                m->tpak_save_ok[i] = lm_file_has_bytes(m->settings.tpak_save_path[i]);
            }
        }
    }
    if (launcher_model_tpak_blocking_port(m) >= 0) return false;
    if (!launcher_model_prepare_rom_patch(m)) {
        if (m->has_rom_patch && m->settings.rom_patch_enabled) launcher_set_page(m, kPageMods);
        return false;
    }
    if (LauncherModPreparation *job = g_launch_commit) return job->begin_launch(m);
    if (!mod_commit_launch(m)) {
        launcher_set_page(m, kPageMods);
        return false;
    }
    m->result_action = kActionPlay;
    return true;
}
