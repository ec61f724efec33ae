// The Play flow: the Transfer Pak files checked again, the ROM patch
// applied, the mods committed at once or on the commit job's thread, then
// the play result or the reason on the mods page.
//  - A Rumble Pak port (kind 2) is not a Transfer Pak: the re-check skips it.
//  - The provider's commit slot takes the user data alone (the C table's
//    signature); the game path travels with the job.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>

#include "frame_parts.h"
#include "launcher_screens.h"

namespace {

bool has_text(const char *s) { return s && *s; }

// A file that opens and yields at least one byte.
bool file_has_bytes(const char *path) {
    if (!has_text(path)) return false;
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    const bool any = fgetc(f) != EOF;
    fclose(f);
    return any;
}

}  // namespace

bool launch_play_now(LauncherModel *m) {
    if (m->has_controller_paks && !m->game_running) {
        const int ports = std::min(launcher_model_pak_ports(m), std::min(launcher_model_visible_player_count(m), 4));
        for (int i = 0; i < ports; ++i) {
            const int kind = m->settings.pak_kind[i];
            if (kind == 2) continue;  // a Rumble Pak has no files
            if (kind > 0 || (kind == 0 && m->settings.tpak_cart_path[i][0])) {
                m->tpak_cart_ok[i] = file_has_bytes(m->settings.tpak_cart_path[i]);
                m->tpak_save_ok[i] = file_has_bytes(m->settings.tpak_save_path[i]);
            }
        }
    }
    if (launcher_model_tpak_blocking_port(m) >= 0) return false;
    if (!launcher_model_prepare_rom_patch(m)) {
        if (m->has_rom_patch && m->settings.rom_patch_enabled) launcher_set_page(m, 4);
        return false;
    }
    const char *path = m->patched_rom_path[0] ? m->patched_rom_path : m->rom_path;
    LauncherModPreparation *job = s_launch_commit;
    if (!job) {
        if (!mod_commit_launch(m)) return false;
        m->result_action = 1;
        return true;
    }
    if (job->running) return true;
    job->commit_error[0] = '\0';
    job->failed = false;

    const TarvexLauncherCModProvider *p = m->mod_provider;
    bool ok = true;
    auto provider_error = [p] {
        const char *e = p->last_error ? p->last_error(p->user_data) : nullptr;
        return has_text(e) ? e : "The mod operation failed.";
    };
    if (p && p->commit) {
        if (m->game_running || p->prepare_count == 0) {
            ok = p->commit(p->user_data) != 0;
            if (!ok) copy_str(job->commit_error, sizeof job->commit_error, provider_error());
        } else {
            bool start = true;
            if (p->prepare && p->prepare_begin) {
                try {
                    job->prep_context = p->prepare_begin(p->user_data);
                    job->path = path;
                    job->provider = p;
                    job->prepared = true;
                    const int r = p->prepare(p->user_data, path, 0);
                    if (r == 1) {
                        start = false;
                    } else if (r != 0) {
                        start = false;
                        ok = false;
                        copy_str(job->commit_error, sizeof job->commit_error, provider_error());
                    }
                } catch (const std::exception &e) {
                    start = ok = false;
                    job->failed = true;
                    copy_str(job->commit_error, sizeof job->commit_error,
                             has_text(e.what()) ? e.what() : "The mod preparation callback raised an exception.");
                } catch (...) {
                    start = ok = false;
                    job->failed = true;
                    copy_str(job->commit_error, sizeof job->commit_error,
                             "The mod preparation callback raised an exception.");
                }
            }
            if (start) {
                job->path = path;
                job->commit = p->commit;
                job->last_error = p->last_error;
                job->user = p->user_data;
                job->commit_context = p->commit_context;
                {
                    std::lock_guard<std::mutex> lock(job->mutex);
                    job->progress = -1.0f;
                    job->progress_text[0] = '\0';
                }
                job->message[0] = '\0';
                job->launch_after_commit = true;
                job->running = true;
                job->start_pending = true;
                return true;
            }
        }
    }
    if (ok) {
        m->mod_error[0] = '\0';
        m->result_action = 1;
        return true;
    }
    copy_str(m->mod_error, sizeof m->mod_error, job->commit_error[0] ? job->commit_error : job->message);
    launcher_set_page(m, 4);
    return m->result_action == 1 || job->running;
}
