// What the other screen families may call of the mods pages and first-run
// setup: the mod commit job and the Play flow's mod step, the mods lists and
// option rows, the Quick Mods tile, the mod binding capture and the setup
// and BIOS modals.
//
// Who reaches it: the mods pages need a model with a mod provider (or
// has_rom_patch for the ROM PATCH box). The model's provider stays null (a
// launch description's provider serves only the netplay hand-off), so the
// Genesis game reaches none of these pages, only their tests do. First-run setup
// (setup_*.cpp) needs bios_flow_enabled or a disc preparation callback; the
// Genesis game reaches none of it either. UI thread only, except the commit
// job as its comment says.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "launcher_model.h"
#include "launcher_theme.h"
#include "tarvex_launcher_c.h"

// One mod commit on a worker thread. The UI thread writes the slot copies
// and image_path only while no job runs; the worker writes succeeded and
// error before it sets done (release), and fraction and progress_text only
// under mutex. cancel is set by the UI thread and read by report.
struct LauncherModCommitJob {
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    std::mutex mutex;
    float fraction = -1.0f;  // -1 unknown
    char progress_text[1024] = {};
    bool running = false;
    bool start_pending = false;  // armed; the frame loop starts the thread
    bool succeeded = false;
    int (*commit)(void *user) = nullptr;
    int (*commit_with_progress)(void *user, const char *game_image_path,
                                int (*report)(void *context, float fraction, const char *text),
                                void *context) = nullptr;
    const char *(*last_error)(void *user) = nullptr;
    void *user_data = nullptr;
    std::string image_path;
    char error[1024] = {};

    LauncherModCommitJob() = default;
    LauncherModCommitJob(const LauncherModCommitJob &) = delete;
    LauncherModCommitJob &operator=(const LauncherModCommitJob &) = delete;
    ~LauncherModCommitJob();
    // error := text (1,023 bytes at most); null or empty: the generic failure.
    void copy_error(const char *text);
    // The progress callback: 1 go on, 0 cancelled. Never throws.
    static int report(void *context, float fraction, const char *text);
    // Runs the worker body on thread.
    void start();
    // Copies the provider's slots and arms the job; false when the provider
    // has no commit or a job runs (error then says why when it threw).
    bool arm(const TarvexLauncherCModProvider *provider, const char *image_path);
};

// The launcher session's single commit job with the memory of its last
// background check.
struct LauncherModPreparation : LauncherModCommitJob {
    const TarvexLauncherCModProvider *provider = nullptr;
    std::string key_path;
    uint64_t revision = 0;
    bool have_key = false;
    bool launch_after_commit = false;
    bool failed = false;  // the last check threw: not repeated for this provider and path
    char prep_error[1024] = {};
    bool close_requested = false;

    // prep_error := text, formatted as data; null or empty: the generic failure.
    void copy_error(const char *text);
    // 0 nothing to do, 1 ready, 2 commit job armed, 3 failed (text in
    // prep_error, or in error when arming failed).
    int prepare_if_changed(const TarvexLauncherCModProvider *provider, bool resume, const char *game_image_path);
    // The mod step of Play: true when the game may start now or the job that
    // starts it is armed; false puts the reason into the mods status and
    // opens the mods page.
    bool begin_launch(LauncherModel *model);
};

// The frame loop's launch-commit job while the loop runs, else null.
extern LauncherModPreparation *g_launch_commit;

// The game image every mod call is given: the patched copy, else the game file.
const char *mod_game_image_path(const LauncherModel *model);
// The mods status after a failed provider call: its last error, else the
// generic failure text.
void mod_note_error(LauncherModel *model);
// Synchronous commit and BIOS re-check; true when the game may start.
bool mod_commit_launch(LauncherModel *model);
void draw_mod_packages(LauncherModel *model, const LauncherTheme &theme);
void draw_mod_features(LauncherModel *model, const LauncherTheme &theme);
// The features marked for quick access, with their switches, under the
// heading "Quick Mods"; the save panel draws it as one of its tiles.
void draw_quick_mods(LauncherModel *model, const LauncherTheme &theme);
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme *theme);
void draw_bios_confirm_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_bios_play_modal(LauncherModel *model, const LauncherTheme &theme);
// One option row of a mod feature: its label and the control its type asks
// for; compact while g_psx_compact_settings is set. A refused change is
// noted in mod_note (the mods status line).
void draw_mod_feature_option(LauncherModel *model, const TarvexLauncherCModFeature &feature,
                             const TarvexLauncherCModOption &option);
// Switches a feature on or off through the provider when mod changes are
// allowed; a refusal is noted in mod_note.
void change_mod_feature(LauncherModel *model, const TarvexLauncherCModFeature &feature, bool enabled);

// The provider's failed-package slots (positions 28 and 29): offered when
// both are set; the count is 0 and a record is not filled without them.
bool mod_failed_packages_offered(const TarvexLauncherCModProvider *provider);
int mod_failed_package_count(const TarvexLauncherCModProvider *provider);
bool mod_failed_package_at(const TarvexLauncherCModProvider *provider, int index, LauncherFailedPackage *out);

// The one mod binding capture: the frame loop's event routing writes text
// ("key:N", "mouse:N", "wheel:up", "wheel:down") while owner is set.
struct ModBindingCapture {
    unsigned owner = 0;  // ImGui id of the capturing widget; 0 idle
    int slot = 0;        // entry 0..2
    int frame = 0;       // ImGui frame the owner last drew itself
    bool allow_wheel = false;
    char text[64] = {};
};
extern ModBindingCapture g_mod_binding_capture;
