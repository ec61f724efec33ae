// Desktop file and folder dialogs ("zenity", "kdialog") run as child
// programs on the launcher's UI thread, which blocks until they exit.
// Every argument goes to the child as its own argv entry (no shell), the
// program is started by the absolute path found on an absolute PATH entry,
// and its environment is cleaned of the bundle's library and plugin paths.
//
// Every picker returns 1 with a chosen path, 0 when the user cancelled or
// the file failed the filter check (output empty), -1 when the program could
// not be used (output empty; the caller falls back to the built-in browser,
// and one "[launcher] file picker: ..." line went to standard error).
#pragma once

#include <cstddef>

enum { kPickBufSize = 512, kPickPatternTextSize = 256 };

// The save and folder dialogs' result.
extern char g_pick_buf[kPickBufSize];

// Environment entries never passed to a dialog (matched as prefixes).
enum { kLinuxSpawnDropCount = 28 };
extern const char *const kLinuxSpawnDropPrefixes[kLinuxSpawnDropCount];

// Open-file dialog by the desktop's order of preference, then the filter check.
// A dialog given `start` (a file or folder that is there) opens on it; one
// given none opens where the program likes.
int launcher_try_pick_file(const char *title, const char *const *patterns, int pattern_count,
                           const char *filter_label, char *out, size_t out_size, const char *start = nullptr);

int linux_pick_open_zenity(const char *title, const char *const *patterns, int pattern_count,
                           const char *filter_label, char *out, size_t out_size, const char *start = nullptr);
int linux_pick_open_kdialog(const char *title, const char *const *patterns, int pattern_count,
                            const char *filter_label, char *out, size_t out_size, const char *start = nullptr);
int linux_pick_save_zenity(const char *title, const char *const *patterns, int pattern_count,
                           const char *filter_label, const char *start = nullptr);
int linux_pick_save_kdialog(const char *title, const char *const *patterns, int pattern_count,
                            const char *filter_label, const char *start = nullptr);
int linux_pick_folder_zenity(const char *title, const char *start_folder);
int linux_pick_folder_kdialog(const char *title, const char *start_folder);

// Non-empty patterns joined by single blanks into out (256 bytes); "*" when none.
void linux_append_patterns(char *out, const char *const *patterns, int pattern_count);
// 1 when XDG_SESSION_DESKTOP (else XDG_CURRENT_DESKTOP) names KDE, plasma or LXQt.
int linux_desktop_prefers_kdialog();
// 1 when an absolute PATH folder holds name as an executable regular file.
int linux_have_cmd(const char *name);
// The absolute path linux_have_cmd found, into out; 1 when found.
int linux_find_cmd(const char *name, char *out, size_t size);
// Runs argv (program name first, null-terminated) and judges its exit; the
// first line of its output goes to out.
int linux_spawn_capture(const char *const *argv, char *out, size_t out_size);
// Frees each entry of a null-terminated environment array, then the array.
void linux_free_spawn_env(char **envp);

// The filter check's warning: a zenity or kdialog warning through the same
// spawn, else an SDL message box.
void launcher_pick_warning(const char *title, const char *text);
