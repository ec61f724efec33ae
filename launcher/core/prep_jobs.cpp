// Preparation jobs: setup on the UI thread, the game's callback on a detached
// thread, results taken by the frame's poll.
#include "prep_jobs.h"

#include <cstring>

pthread_mutex_t g_prep_lock = PTHREAD_MUTEX_INITIALIZER;
PrepJob g_prep_job;

namespace {

bool s_fail_spawn_for_test = false;

const char *const kMissingCallback[7] = {
    "No prepare callback.",       "No rebuild callback.",       "No toolchain ensure callback.",
    "No PGO optimize callback.",  "No FMV timing optimize callback.", "No BIOS prepare callback.",
    "",
};

const char *or_default(const char *given, const char *fallback) {
    return given && given[0] ? given : fallback;
}

int normal_kind(int kind) {
    return kind < kPrepDisc || kind > kPrepContentImport ? kPrepDisc : kind;
}

// Fills the job and the model for a job started from here (disc or chained build).
void begin_job(LauncherModel *m, int kind, const char *input, const char *status) {
    memset(&g_prep_job, 0, sizeof g_prep_job);
    g_prep_job.owner = m;
    g_prep_job.progress = -1.0f;
    g_prep_job.kind = kind;
    copy_str(g_prep_job.input_path, sizeof g_prep_job.input_path, input);
    m->prep_busy = true;
    m->prep_phase = 0.0f;
    m->prep_progress[0] = -1.0f;
    m->prep_error[0] = '\0';
    copy_str(m->prep_status, sizeof m->prep_status, status);
}

void reopen_setup(LauncherModel *m) {
    if (m->pending_setup || m->build_step_required) {
        m->setup_wizard_open = true;
        m->setup_step = 1;
    }
}

void fail_with(LauncherModel *m, const char *error, const char *fallback) {
    m->prep_status[0] = '\0';
    copy_str(m->prep_error, sizeof m->prep_error, or_default(error, fallback));
}

void finish_disc(LauncherModel *m, int ok, const char *out, const char *error) {
    if (ok && out[0]) {
        launcher_model_set_rom(m, out);
        m->prep_error[0] = '\0';
        if (m->build_after_prepare && m->rebuild_fn) {
            // Straight into the build; the setup stays pending until it ends.
            begin_job(m, kPrepRebuild, m->rom_path, or_default(m->build_status, "Building game…"));
            prep_spawn_thread(m);
            return;
        }
        lm_bios_commit_switch(m);
        m->prepared = true;
        copy_str(m->prep_status, sizeof m->prep_status, or_default(m->prep_status_ready, "Disc ready."));
    } else {
        lm_bios_rollback_switch(m);
        fail_with(m, error, "Disc prepare failed.");
        reopen_setup(m);
        int before = m->disc_verdict;
        if (lm_profile_disc_based(m)) run_verify(m);
        if (m->disc_verdict != 3)
            m->disc_not_build_image = false;
        else if (before != 3)
            m->disc_not_build_image = true;
    }
    m->pending_setup = false;
}

void finish_build(LauncherModel *m, int kind, int ok, const char *out, const char *error) {
    static const char *const kDone[3] = {"Build complete.", "FMV optimize complete.", "FMV timing applied."};
    static const char *const kRestart[3] = {"Build complete — restarting…", "FMV optimize complete — restarting…",
                                            "FMV timing applied — restarting…"};
    static const char *const kFailed[3] = {"Rebuild failed.", "FMV optimize failed.", "FMV timing apply failed."};
    int row = kind == kPrepRebuild ? 0 : kind == kPrepFmvOptimize ? 1 : 2;
    const char *given = row == 0 ? m->build_done_status : row == 1 ? m->fmv_optimize_done : m->fmv_timing_done;
    if (ok && out[0]) {
        copy_str(m->relaunch_exe, sizeof m->relaunch_exe, out);
        lm_bios_commit_switch(m);
        m->pending_setup = false;
        lm_persist_setup_sidecars(m);
        m->prepared = true;
        copy_str(m->prep_status, sizeof m->prep_status, or_default(given, kDone[row]));
        m->prep_error[0] = '\0';
        if (m->restart_after_build) {
            copy_str(m->prep_status, sizeof m->prep_status, kRestart[row]);
            m->result_action = kActionRestart;
        }
    } else {
        lm_bios_rollback_switch(m);
        fail_with(m, error, kFailed[row]);
        reopen_setup(m);
    }
    m->pending_setup = false;
}

}  // namespace

void prep_set_spawn_failure_for_test(bool fail) { s_fail_spawn_for_test = fail; }

int prep_spawn_thread(LauncherModel *model) {
    if (!model) return 0;
    model->prep_extra[0][0] = '\0';
    model->prep_extra[1][0] = '\0';
    pthread_attr_t attr;
    pthread_t thread;
    bool started = false;
    if (!s_fail_spawn_for_test && pthread_attr_init(&attr) == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        started = pthread_create(&thread, &attr, prep_thread_main, &g_prep_job) == 0;
        pthread_attr_destroy(&attr);
    }
    if (started) return 1;
    model->prep_busy = false;
    copy_str(model->prep_error, sizeof model->prep_error, "Failed to start prepare thread.");
    model->prep_status[0] = '\0';
    return 0;
}

void *prep_thread_main(void *arg) {
    PrepJob *job = static_cast<PrepJob *>(arg);
    job->output_path[0] = '\0';
    job->error[0] = '\0';
    job->ok = 0;
    const LauncherModel *m = job->owner;
    int kind = normal_kind(job->kind);
    int ok = -1;  // -1: no callback
    if (m) {
        switch (kind) {
        case kPrepDisc:
            if (m->prepare_disc_progress_fn)
                ok = reinterpret_cast<TarvexPrepareWithProgressFn>(m->prepare_disc_progress_fn)(
                    job->input_path, job->output_path, 512, job->error, 640, prep_progress_cb, job);
            else if (m->prepare_disc_fn)
                ok = reinterpret_cast<TarvexPrepareDiscFn>(m->prepare_disc_fn)(job->input_path, job->output_path,
                                                                               512, job->error, 640);
            break;
        case kPrepRebuild:
        case kPrepFmvOptimize:
        case kPrepFmvTiming: {
            void *fn = kind == kPrepRebuild       ? m->rebuild_fn
                       : kind == kPrepFmvOptimize ? m->fmv_optimize_hook
                                                  : m->fmv_timing_hook;
            if (fn)
                ok = reinterpret_cast<TarvexPrepareWithProgressFn>(fn)(job->input_path, job->output_path, 512,
                                                                       job->error, 640, prep_progress_cb, job);
            break;
        }
        case kPrepToolchain:
            if (m->ensure_toolchain_fn)
                ok = reinterpret_cast<TarvexEnsureToolchainFn>(m->ensure_toolchain_fn)(
                    job->toolchain_mode, job->toolchain_arg[0] ? job->toolchain_arg : nullptr, job->error, 640,
                    prep_progress_cb, job);
            break;
        case kPrepBios:
            if (m->bios_prepare_fn)
                ok = reinterpret_cast<TarvexBiosPrepareFn>(m->bios_prepare_fn)(job->input_path, job->error, 640,
                                                                               prep_progress_cb, job);
            break;
        case kPrepContentImport:
            if (m->content_import_fn)
                ok = m->content_import_fn(m->content_import_user, job->package, job->feature, job->resource,
                                          job->source_path, job->input_path, prep_progress_cb, job, job->error,
                                          640);
            break;
        }
    }
    if (ok == -1 && (!m || kind != kPrepContentImport || !m->content_import_fn)) {
        copy_str(job->error, sizeof job->error, kMissingCallback[kind]);
        ok = 0;
    }
    if (kind == kPrepContentImport)
        job->ok = ok;
    else
        job->ok = ok != 0;
    if (job->ok && (kind == kPrepToolchain || kind == kPrepBios)) copy_str(job->output_path, 512, "ok");
    pthread_mutex_lock(&g_prep_lock);
    job->done = 1;
    pthread_mutex_unlock(&g_prep_lock);
    return nullptr;
}

void prep_progress_cb(void *arg, const char *text, float fraction) {
    PrepJob *job = static_cast<PrepJob *>(arg);
    if (!job) return;
    pthread_mutex_lock(&g_prep_lock);
    job->progress = fraction;
    if (text && text[0]) copy_str(job->stage, sizeof job->stage, text);
    job->progress_updated = 1;
    pthread_mutex_unlock(&g_prep_lock);
}

void prep_setup_job(LauncherModel *m, int kind, const char *input, const char *title, const char *status) {
    begin_job(m, kind, input ? input : "", status ? status : "");
    copy_str(m->prep_title, sizeof m->prep_title, title ? title : "");
}

void launcher_model_start_prepare_disc(LauncherModel *m, const char *path) {
    if (!m || m->prep_busy || !(m->prepare_disc_fn || m->prepare_disc_progress_fn) || !path || !path[0]) return;
    if (strcmp(m->rom_path, path) != 0) launcher_model_set_rom(m, path);
    lm_persist_setup_sidecars(m);
    begin_job(m, kPrepDisc, path, or_default(m->prep_status_preparing, "Preparing disc image…"));
    m->prep_title[0] = '\0';
    prep_spawn_thread(m);
}

void launcher_model_poll_prepare_disc(LauncherModel *m) {
    if (!m || !m->prep_busy) return;
    m->prep_phase += 0.02f;
    if (m->prep_phase > 1.0f) m->prep_phase = 0.0f;
    pthread_mutex_lock(&g_prep_lock);
    if (g_prep_job.owner != m) {
        pthread_mutex_unlock(&g_prep_lock);
        return;
    }
    if (g_prep_job.progress_updated) {
        if (g_prep_job.progress >= 0.0f) m->prep_progress[0] = g_prep_job.progress;
        if (g_prep_job.stage[0]) copy_str(m->prep_status, sizeof m->prep_status, g_prep_job.stage);
        g_prep_job.progress_updated = 0;
    }
    if (!g_prep_job.done) {
        pthread_mutex_unlock(&g_prep_lock);
        return;
    }
    int kind = normal_kind(g_prep_job.kind);
    int ok = g_prep_job.ok;
    char out[512];
    char error[640];
    copy_str(out, sizeof out, g_prep_job.output_path);
    copy_str(error, sizeof error, g_prep_job.error);
    g_prep_job.owner = nullptr;
    pthread_mutex_unlock(&g_prep_lock);
    m->prep_busy = false;
    m->prep_progress[0] = -1.0f;

    switch (kind) {
    case kPrepDisc:
        finish_disc(m, ok, out, error);
        break;
    case kPrepRebuild:
    case kPrepFmvOptimize:
    case kPrepFmvTiming:
        finish_build(m, kind, ok, out, error);
        break;
    case kPrepToolchain:
        m->prep_title[0] = '\0';
        if (ok) {
            m->build_tools_ready = true;
            m->tool_steps[0] = m->tool_steps[1] = false;
            m->setup_step = 1;
            m->prep_error[0] = '\0';
            copy_str(m->prep_status, sizeof m->prep_status, "Build tools ready — continue with BIOS and disc.");
        } else {
            fail_with(m, error, "Toolchain install failed.");
        }
        break;
    case kPrepBios:
        m->prep_title[0] = '\0';
        if (ok) {
            lm_bios_commit_switch(m);
            launcher_model_refresh_bios_status(m);
            m->prep_error[0] = '\0';
            copy_str(m->prep_status, sizeof m->prep_status, or_default(m->bios_job_done, "BIOS ready."));
        } else {
            lm_bios_rollback_switch(m);
            fail_with(m, error, "BIOS prepare failed.");
        }
        reopen_setup(m);
        m->pending_setup = false;
        break;
    case kPrepContentImport:
        m->prep_title[0] = '\0';
        m->prep_status[0] = '\0';
        copy_str(m->mod_note, sizeof m->mod_note,
                 ok ? "Content imported. Changes apply on PLAY."
                    : or_default(error, "Content import failed; previous selection retained."));
        break;
    }
}
