// BIOS choice and status: the game judges a file through its verification
// callback; a file that first has to be compiled into the build is switched
// to on trial, with the previous choice kept to go back to.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "prep_jobs.h"
#include "user_file.h"

namespace {

const char *kNeedsBuildNote =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";

// Canonical absolute form when the file system resolves it, else as given.
void canonical_path(const char *path, char *out) {
    char resolved[PATH_MAX];
    copy_str(out, 512, realpath(path, resolved) ? resolved : path);
}

// Only whether it opens: the verification reads it, with its own bound.
int readable(const char *path) {
    FILE *f = user_file_open(path, UINT64_MAX, nullptr);
    if (!f) return 0;
    fclose(f);
    return 1;
}

const char *game_path(const LauncherModel *m) { return m->has_rom ? m->rom_path : ""; }

void drop_pending(LauncherModel *m) {
    m->bios_pending_path[0] = '\0';
    m->bios_rollback_armed = false;
    m->bios_rollback_path[0] = '\0';
}

}  // namespace

int lm_bios_verify(LauncherModel *m, const char *path, TarvexLauncherCBiosInfo *record) {
    memset(record, 0, sizeof *record);
    if (m->bios_verify_fn) return m->bios_verify_fn(m->bios_verify_user, path, game_path(m), record) != 0;
    if (m->bios_check_fn) return m->bios_check_fn(path, record) != 0;
    return -1;
}

void launcher_model_refresh_bios_status(LauncherModel *m) {
    if (!m) return;
    m->bios_ready = false;
    m->bios_extra = false;
    m->bios_needs_build = false;
    m->bios_default_usable = true;
    m->bios_in_build = false;
    m->bios_rejected = false;
    m->bios_note[0] = '\0';
    if (!m->has_system_file) {
        m->bios_ready = true;
        return;
    }
    const char *path = m->settings.bios_path;
    TarvexLauncherCBiosInfo probe;
    int judged = lm_bios_verify(m, "", &probe);
    if (judged == -1 && !path[0]) {
        m->bios_ready = true;
        copy_str(m->bios_note, sizeof m->bios_note, "Using OpenBIOS.");
        return;
    }
    if (judged == 0 && !path[0]) {
        copy_str(m->bios_note, sizeof m->bios_note, "BIOS verification failed.");
        return;
    }
    if (judged == 1) {
        m->bios_default_usable = probe.usable || probe.in_build;
        if (!path[0]) {
            m->bios_ready = probe.usable || probe.in_build;
            m->bios_in_build = probe.in_build != 0;
            m->bios_extra = probe.extra != 0;
            probe.note[sizeof probe.note - 1] = '\0';
            if (probe.note[0])
                copy_str(m->bios_note, sizeof m->bios_note, probe.note);
            else if (m->bios_ready && !(m->system_file_name && m->system_file_name[0]))
                copy_str(m->bios_note, sizeof m->bios_note, "Using OpenBIOS.");
            return;
        }
    }
    TarvexLauncherCBiosInfo record;
    switch (lm_bios_verify(m, path, &record)) {
    case -1:
        if (readable(path))
            m->bios_ready = true;
        else
            copy_str(m->bios_note, sizeof m->bios_note, "BIOS file not found.");
        break;
    case 0:
        copy_str(m->bios_note, sizeof m->bios_note, "BIOS verification failed.");
        break;
    default:
        m->bios_in_build = record.in_build != 0;
        m->bios_ready = record.in_build || record.usable;
        m->bios_extra = record.extra != 0;
        m->bios_needs_build = record.needs_build != 0;
        record.note[sizeof record.note - 1] = '\0';
        copy_str(m->bios_note, sizeof m->bios_note, record.note);
        break;
    }
}

void launcher_model_set_bios_path(LauncherModel *m, const char *path) {
    if (!m) return;
    if (path && path[0])
        canonical_path(path, m->settings.bios_path);
    else
        m->settings.bios_path[0] = '\0';
    drop_pending(m);
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

void launcher_model_request_bios_path(LauncherModel *m, const char *path) {
    if (!m) return;
    char candidate[512];
    if (path && path[0]) {
        canonical_path(path, candidate);
        if (strcmp(candidate, m->settings.bios_path) == 0) return;
    } else {
        if (!m->settings.bios_path[0]) return;
        candidate[0] = '\0';
    }
    TarvexLauncherCBiosInfo record;
    int judged = lm_bios_verify(m, candidate, &record);
    if (judged == -1 || !candidate[0]) {
        launcher_model_set_bios_path(m, candidate);
        return;
    }
    record.note[sizeof record.note - 1] = '\0';
    if (judged == 0) {
        copy_str(record.note, sizeof record.note, "BIOS verification failed.");
        record.usable = 0;
        record.needs_build = 1;
    }
    if (record.usable && !record.needs_build) {
        launcher_model_set_bios_path(m, candidate);
        return;
    }
    if (!record.needs_build) {
        copy_str(m->bios_note, sizeof m->bios_note, record.note[0] ? record.note : "That file is not a usable BIOS.");
        m->bios_rejected = true;
        return;
    }
    copy_str(m->bios_pending_path, sizeof m->bios_pending_path, candidate);
    copy_str(m->bios_note, sizeof m->bios_note, record.note[0] ? record.note : kNeedsBuildNote);
    if (!m->setup_wizard_open) {
        m->bios_confirm_pending = true;
        return;
    }
    if (!m->bios_rollback_armed)
        copy_str(m->bios_rollback_path, sizeof m->bios_rollback_path, m->settings.bios_path);
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, candidate);
    m->bios_rollback_armed = true;
    char kept[256];
    copy_str(kept, sizeof kept, m->bios_note);
    launcher_model_refresh_bios_status(m);
    if (!m->bios_note[0]) copy_str(m->bios_note, sizeof m->bios_note, kept);
}

void lm_bios_commit_switch(LauncherModel *m) {
    if (!m->bios_rollback_armed) return;
    drop_pending(m);
    lm_persist_setup_sidecars(m);
}

void lm_bios_rollback_switch(LauncherModel *m) {
    if (!m->bios_rollback_armed) return;
    copy_str(m->settings.bios_path, sizeof m->settings.bios_path, m->bios_rollback_path);
    drop_pending(m);
    launcher_model_refresh_bios_status(m);
    lm_persist_setup_sidecars(m);
}

void lm_bios_kick_generate(LauncherModel *m) {
    if (!m || m->prep_busy) return;
    if (!m->bios_flow_enabled) {
        lm_bios_rollback_switch(m);
        m->pending_setup = false;
        return;
    }
    m->setup_wizard_open = false;
    m->bios_confirm_pending = false;
    m->bios_notice[0] = '\0';
    if (m->bios_prepare_fn && m->settings.bios_path[0]) {
        prep_setup_job(m, kPrepBios, m->settings.bios_path,
                       m->bios_job_title && m->bios_job_title[0] ? m->bios_job_title : "Prepare this BIOS",
                       m->bios_job_status && m->bios_job_status[0] ? m->bios_job_status
                                                                   : "Compiling your BIOS for this build…");
        prep_spawn_thread(m);
        return;
    }
    if (m->has_tools_step) {
        bool was_ready = m->build_tools_ready;
        if (m->tools_present_fn && m->tools_present_fn()) m->build_tools_ready = true;
        if (!m->build_tools_ready && !was_ready) {
            if (m->pending_setup || m->build_step_required) {
                m->setup_wizard_open = true;
                m->setup_step = 0;
                m->pending_setup = false;
            } else {
                lm_bios_rollback_switch(m);
            }
            return;
        }
    }
    if (m->has_rom && m->rom_path[0] && (m->prepare_disc_fn || m->prepare_disc_progress_fn)) {
        lm_persist_setup_sidecars(m);
        if (!m->prep_busy) launcher_model_start_prepare_disc(m, m->rom_path);
        return;
    }
    lm_bios_rollback_switch(m);
    m->setup_wizard_open = true;
    m->setup_step = 1;
    m->pending_setup = false;
}

const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *m) {
    if (!m || !m->bios_flow_enabled || !m->has_system_file || !m->settings.bios_path[0] || !m->bios_needs_build)
        return nullptr;
    if (m->prep_busy) return "Wait for the current job to finish";
    if (m->bios_prepare_fn) return nullptr;
    if (!m->prepare_disc_fn && !m->prepare_disc_progress_fn) return "Generate is unavailable (project/SDK not found)";
    if (!m->has_rom || !m->rom_path[0] || strcmp(m->rom_size_text, "--") == 0) return "Select a disc image first";
    if (m->disc_count > 1 && launcher_model_discs_ready_count(m) < m->disc_count)
        return "Locate every disc of the set first";
    if (lm_profile_disc_based(m) && (m->disc_verdict == 0 || m->disc_verdict == 3)) return "Disc image not accepted";
    return nullptr;
}
