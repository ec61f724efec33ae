// The mod selection handed to the game's provider before Play: the status
// text of failed calls, the synchronous commit, the commit job on its worker
// thread and the background check that decides when a job is needed.
//  - report runs inside the provider's C frames: nothing escapes it; any
//    failure (the mutex included) answers 0, which stops the provider as a
//    cancel does.
//  - Provider texts are data: they are copied with "%s" and cut to size.
//  - The provider's commit slot takes the user data alone (position 12 of
//    the C table); only commit_with_progress receives the game image path.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "mods_setup.h"

namespace {

const char kModFailed[] = "The mod operation failed.";
const char kModThrew[] = "The mod operation raised an exception.";
const char kPrepThrew[] = "The mod preparation callback raised an exception.";

bool has_text(const char *s) { return s && *s; }

// The provider's last error when it has one, else the generic failure.
const char *provider_error(const char *(*last_error)(void *), void *user) {
    const char *e = last_error ? last_error(user) : nullptr;
    return has_text(e) ? e : kModFailed;
}

void put(char *dst, size_t size, const char *text) {
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) memcpy(dst, text, n);
    dst[n] = '\0';
}

}  // namespace

const char *mod_game_image_path(const LauncherModel *m) {
    return m->patched_rom_path[0] ? m->patched_rom_path : m->rom_path;
}

void mod_note_error(LauncherModel *m) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    put(m->mod_note, sizeof m->mod_note, p ? provider_error(p->last_error, p->user_data) : kModFailed);
}

bool mod_commit_launch(LauncherModel *m) {
    if (!m) return true;
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (p && p->commit && !p->commit(p->user_data)) {
        mod_note_error(m);
        return false;
    }
    if (m->has_system_file && (m->bios_verify_fn || m->bios_check_fn)) {
        launcher_model_refresh_bios_status(m);
        if (!m->bios_ready) {
            put(m->mod_note, sizeof m->mod_note, m->bios_note);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The commit job

LauncherModCommitJob::~LauncherModCommitJob() {
    if (commit_with_progress) cancel = true;
    if (thread.joinable()) thread.join();
}

void LauncherModCommitJob::copy_error(const char *text) {
    put(error, sizeof error, has_text(text) ? text : kModFailed);
}

int LauncherModCommitJob::report(void *context, float fraction, const char *text) {
    auto *job = static_cast<LauncherModCommitJob *>(context);
    if (!job || job->cancel) return 0;
    try {
        std::lock_guard<std::mutex> lock(job->mutex);
        job->fraction = fraction >= 0.0f && fraction <= 1.0f ? fraction : -1.0f;  // NaN fails both tests
        put(job->progress_text, sizeof job->progress_text, text);
        return job->cancel ? 0 : 1;
    } catch (...) {
        return 0;
    }
}

void LauncherModCommitJob::start() {
    thread = std::thread([this] {
        try {
            const int r = commit_with_progress ? commit_with_progress(user_data, image_path.c_str(), report, this)
                                               : commit(user_data);
            succeeded = r != 0;
            if (!succeeded) put(error, sizeof error, provider_error(last_error, user_data));
        } catch (const std::exception &e) {
            succeeded = false;
            copy_error(e.what());
        } catch (...) {
            succeeded = false;
            copy_error(kModThrew);
        }
        done.store(true, std::memory_order_release);
    });
}

bool LauncherModCommitJob::arm(const TarvexLauncherCModProvider *p, const char *path) {
    if (!p || !p->commit || running) return false;
    try {
        commit = p->commit;
        commit_with_progress = p->commit_with_progress;
        last_error = p->last_error;
        user_data = p->user_data;
        image_path = path ? path : "";
        cancel = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            memset(progress_text, 0, sizeof progress_text);
            fraction = -1.0f;
        }
        error[0] = '\0';
        succeeded = false;
        done = false;
        running = true;
        start_pending = true;
        return true;
    } catch (const std::exception &e) {
        copy_error(e.what());
    } catch (...) {
        copy_error(kModThrew);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Preparation

void LauncherModPreparation::copy_error(const char *text) {
    snprintf(prep_error, sizeof prep_error, "%s", has_text(text) ? text : kModFailed);
}

namespace {

// A check that threw is remembered with `failed` set (revision 0 when the
// revision itself could not be read); result 3.
int check_threw(LauncherModPreparation *job, const char *what) {
    job->copy_error(has_text(what) ? what : kPrepThrew);
    job->failed = true;
    return 3;
}

void remember(LauncherModPreparation *job, const TarvexLauncherCModProvider *p, const char *path, uint64_t rev) {
    job->key_path = path;
    job->provider = p;
    job->revision = rev;
    job->have_key = true;
}

// The revision read, the unchanged shortcut (when `shortcut`), and the
// provider's prepare; results as prepare_if_changed (2: a commit is due).
int run_check(LauncherModPreparation *job, const TarvexLauncherCModProvider *p, const char *path, bool shortcut) {
    uint64_t rev = 0;
    try {
        rev = p->selection_revision(p->user_data);
    } catch (const std::exception &e) {
        remember(job, p, path, 0);
        return check_threw(job, e.what());
    } catch (...) {
        remember(job, p, path, 0);
        return check_threw(job, nullptr);
    }
    if (shortcut && job->have_key && job->provider == p && job->key_path == path && job->revision == rev) return 0;
    remember(job, p, path, rev);
    job->failed = false;
    job->prep_error[0] = '\0';
    int r;
    try {
        r = p->prepare(p->user_data, path);
    } catch (const std::exception &e) {
        return check_threw(job, e.what());
    } catch (...) {
        return check_threw(job, nullptr);
    }
    if (r == 1) return 1;
    if (r == 0) return 2;
    job->copy_error(provider_error(p->last_error, p->user_data));
    return 3;
}

}  // namespace

int LauncherModPreparation::prepare_if_changed(const TarvexLauncherCModProvider *p, bool resume, const char *path) {
    if (running || !p || resume || !p->prepare_count || !p->commit || !p->prepare || !p->selection_revision ||
        !has_text(path))
        return 0;
    if (failed && have_key && provider == p && key_path == path) return 0;
    const int r = run_check(this, p, path, true);
    if (r != 2) return r;
    launch_after_commit = false;
    return arm(p, path) ? 2 : 3;
}

bool LauncherModPreparation::begin_launch(LauncherModel *m) {
    if (running) return m->result_action == kActionPlay ? true : running;
    failed = false;
    prep_error[0] = '\0';
    const TarvexLauncherCModProvider *p = m->mod_provider;
    const char *path = mod_game_image_path(m);
    auto launch_now = [m] {
        m->mod_note[0] = '\0';
        m->result_action = kActionPlay;
        return true;
    };
    if (!p || !p->commit) return launch_now();
    if (m->game_running || !p->prepare_count) {
        if (p->commit(p->user_data)) return launch_now();
        copy_error(provider_error(p->last_error, p->user_data));
    } else if (!p->prepare || !p->selection_revision) {
        launch_after_commit = true;
        if (arm(p, path)) return true;
    } else {
        const int r = run_check(this, p, path, false);
        if (r == 1) return launch_now();
        if (r == 2) {
            launch_after_commit = true;
            if (arm(p, path)) return true;
        }
    }
    put(m->mod_note, sizeof m->mod_note, prep_error[0] ? prep_error : error);
    launcher_model_set_view(m, kPageMods);
    return false;
}
