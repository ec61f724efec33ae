// How a launcher run ends, on both sides of the game/launcher boundary.
// While the window runs, the model's result_action holds what the user last
// asked for (0 until then); when the window closes, the run turns that into
// the outcome the game acts on. Both numberings are fixed: the action by the
// screens and the frame loop's callers, the outcome by the C interface.
#pragma once

#include <cstdint>

// LauncherModel::result_action, also what launcher_backend_run returns.
enum LauncherAction : int32_t {
    kActionNone = 0,
    kActionPlay = 1,
    kActionQuit = 2,
    kActionRestart = 3,  // into the game the preparation just built
};

// What tarvex_launcher_run_window and the host's run_tarvex_launcher return.
enum LaunchOutcome : int {
    kLaunchPlay = 0,     // the path to play is in picked (possibly empty)
    kLaunchClosed = 1,
    kLaunchNotRun = 2,   // no window could open, or the picker self-test ran
    kLaunchRestart = 3,  // a restart after a build (g_last_relaunch_exe)
    kLaunchStopped = 4,  // the game's verification callback ended the run
};

// The outcome of a window that closed on `action`; a run that ends with no
// action (a preparation still busy) counts as closed.
constexpr LaunchOutcome launch_outcome_of(int32_t action) {
    switch (action) {
    case kActionPlay: return kLaunchPlay;
    case kActionRestart: return kLaunchRestart;
    default: return kLaunchClosed;
    }
}
