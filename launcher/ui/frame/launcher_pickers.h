// File and folder choices, folder addresses, the animated backgrounds and
// the left-elided text widget. Main (UI) thread only; nothing here locks.
//
// A pick is one PickRequest handed to ui_pick: the desktop's dialog program
// when one can run (the UI thread blocks until it exits and the callback runs
// before ui_pick returns), else the built-in browser g_picker, which the
// launcher frame draws every frame until the user confirms or cancels; its
// callback runs in that frame. A callback gets the chosen path, or null when
// the user cancelled; the text is valid only during the call.
#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher_model.h"
#include "launcher_theme.h"

// ============================================================================
// Pick requests and desktop dialogs
// ============================================================================

enum { kPickOpen = 0, kPickSave = 1, kPickFolder = 2 };

struct PickRequest {
    int32_t kind = kPickOpen;  // any other value goes straight to the built-in browser
    std::string title;         // empty: the dialog's own default
    std::vector<std::string> patterns;  // "*.bin" ...; empty: every file
    std::string filter_label;
    std::string default_path;  // file or folder to start from, may be empty
    bool embedded = false;     // drawn inside the setup wizard, not in a modal
    std::function<void(const char *)> on_pick;
};

// Set once a desktop dialog was tried and could not run; never cleared.
extern bool g_native_picker_failed;

// Where a pick of `default_path` starts, for the desktop's dialogs and the
// built-in browser alike: the file or folder when it is there, else its
// nearest folder that is (a profiles folder not made yet opens on the folder
// it would be made in); empty when none is.
std::string pick_start(const std::string &default_path);
// TARVEX_UI_BUILTIN_FILE_PICKER set to anything but "", "0", "false", "FALSE".
bool builtin_picker_forced();

void ui_pick(LauncherModel *model, PickRequest request);
void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                  const char *filter_label, std::function<void(const char *)> on_pick);
void ui_pick_folder(LauncherModel *model, const char *title, std::function<void(const char *)> on_pick);
// The game-file request, not run; its callback is empty.
PickRequest rom_pick_request(LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *filter_label, bool embedded);
void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *filter_label, bool embedded);
// The game-file picker over the launch description's patterns, else the
// console profile's, else every file.
void request_game_file_picker(LauncherModel *model, const char *title, bool embedded);
void request_disc_slot_picker(LauncherModel *model, int slot, const char *title, const char *const *patterns,
                              int count, const char *filter_label, bool embedded);
void request_bios_picker(LauncherModel *model, const char *title, bool embedded);

// ============================================================================
// Built-in browser
// ============================================================================

enum { kPickerTitleSize = 96, kPickerPathSize = 1024, kPickerMessageSize = 256 };

struct BuiltinPickerState {
    bool open = false;
    bool embedded = false;
    bool focus_name = false;  // the file field takes the keyboard focus once
    int32_t kind = kPickOpen;
    char title[kPickerTitleSize] = "Select file";
    char folder[kPickerPathSize] = {};
    char file[kPickerPathSize] = {};
    char message[kPickerMessageSize] = {};
    bool overwrite_armed = false;  // save: the target exists, the next press replaces it
    int32_t focus_after_enter = 0;  // a folder just entered: the focus goes to 1 its first row, 2 Up (empty)
    std::vector<std::string> patterns;
    std::string filter_label;
    std::function<void(const char *)> on_pick;
};
extern BuiltinPickerState g_picker;

struct PickerEntry {
    std::filesystem::path path;
    bool is_folder;
};

// Starts a pick, dropping (never calling) one still in progress. Model may be null.
void open_builtin_picker(LauncherModel *model, PickRequest &&request);
// One frame of the browser inside the current window; in_popup: inside the
// frame's modal, which the browser closes itself when it finishes.
void draw_builtin_rom_picker_contents(LauncherModel *model, const LauncherTheme &theme, bool in_popup);
// The frame's modal around the browser, while it is open and not embedded.
void draw_builtin_picker_modal(LauncherModel *model, const LauncherTheme &theme);
// Closes the browser, then calls the pending callback with path (null: cancel).
void builtin_picker_finish(const char *path);
// Whether a file name passes g_picker's patterns (ASCII case folded).
bool builtin_picker_matches(const std::filesystem::path &p);
// Whether a screen should offer an explicit button for the browser.
bool builtin_file_picker_should_be_offered();

// The browser's steps as plain functions, each what one control does.
// The folder's listing, folders first, then by lower-cased name; false (and
// nothing listed) when the folder cannot be opened.
bool builtin_picker_list(const char *folder, int kind, std::vector<PickerEntry> &out);
void builtin_picker_confirm_folder();  // Enter in the folder field
void builtin_picker_up();
void builtin_picker_home();
void builtin_picker_choose(const PickerEntry &entry);  // a click on a row
// The action button; true when the pick finished (the callback ran).
bool builtin_picker_act(bool in_popup);

// ============================================================================
// Folder address
// ============================================================================

// A "file://" URL for an existing folder; false with a one-sentence error.
bool launcher_directory_url(const char *folder, std::string &url, std::string &error);

// ============================================================================
// Backgrounds (draw_crt_background is in launcher_screens.h)
// ============================================================================

void draw_ps2_startup_background(ImDrawList *list, ImVec2 position, ImVec2 size, float time);

// ============================================================================
// Widgets
// ============================================================================

// text cut from the left behind "…" until it is at most max_w wide (the
// current font); truncated to size bytes, always terminated.
void elide_left(const char *text, float max_w, char *buf, size_t size);
