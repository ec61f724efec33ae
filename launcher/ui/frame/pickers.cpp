// Pick requests: the builders every screen uses and ui_pick, which runs the
// desktop's dialog program and falls back to the built-in browser when none
// can run. The programs themselves (argv, environment, exit judgement) are
// the launcher core's; kind 0 also gets the core's filter check.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "launcher_pickers.h"
#include "native_pickers.h"
#include "prep_jobs.h"

// Turns a screen's request into a desktop dialog or the built-in browser and hands the chosen path
// to the request's on_pick. The builders fill a PickRequest and pass it to ui_pick; the ROM and
// disc builders share rom_pick_request for title, patterns and start path and add their own
// callback. A dialog answers 1 with its path in the shared g_pick_buf, 0 with no path, or a
// negative number when none ran, which sets the flag below and opens the browser.
bool g_native_picker_failed = false;

namespace {

// Null and empty paths are false, so a getenv result can be passed straight in; the error_code
// overload turns a failed lookup into false instead of an exception.
bool is_regular_file(const char *path) {
    std::error_code ec;
    return path && *path && std::filesystem::is_regular_file(path, ec);
}

// Copies the strings, so the request does not depend on the caller's array. Null entries are
// skipped, so the result can be shorter than count.
std::vector<std::string> pattern_list(const char *const *patterns, int count) {
    std::vector<std::string> out;
    if (!patterns) return out;
    for (int i = 0; i < count; ++i)
        if (patterns[i]) out.emplace_back(patterns[i]);
    return out;
}

// Save and folder dialogs: the desktop's preferred program first; the first
// answer that is not a failure is final. -1 when none ran.
int pick_save_or_folder(const PickRequest &r, const char *title, const char *const *patterns, int count,
                        const char *label) {
    // The buffer is shared by all picks; emptying it keeps an earlier path from passing for this
    // answer.
    g_pick_buf[0] = '\0';
    const bool prefers_kdialog = linux_desktop_prefers_kdialog() != 0;
    const bool have_kdialog = linux_have_cmd("kdialog") != 0;
    const bool have_zenity = linux_have_cmd("zenity") != 0;
    const std::string where = pick_start(r.default_path);
    // Points into `where`, which must stay alive until the last run call.
    const char *start = where.empty() ? nullptr : where.c_str();
    auto run = [&](bool kdialog) {
        if (r.kind == kPickSave)
            return kdialog ? linux_pick_save_kdialog(title, patterns, count, label, start)
                           : linux_pick_save_zenity(title, patterns, count, label, start);
        return kdialog ? linux_pick_folder_kdialog(title, start) : linux_pick_folder_zenity(title, start);
    };
    bool order[2];
    int n = 0;
    // With both programs present, a desktop preferring kdialog tries kdialog then zenity, any
    // other zenity then kdialog. With one present, only that one is queued, so n is at most 2.
    if (prefers_kdialog && have_kdialog) {
        order[n++] = true;
        if (have_zenity) order[n++] = false;
    } else {
        if (have_zenity) order[n++] = false;
        if (have_kdialog && !prefers_kdialog) order[n++] = true;
    }
    int result = -1;
    // A 0 also ends the loop, so closing one dialog without a path does not open the second.
    for (int i = 0; i < n && result < 0; ++i) result = run(order[i]);
    return result;
}

}  // namespace

// Climbs from the given path to the nearest file or folder that exists: for /games/old/a.bin with
// only /games left, it returns /games. Empty when nothing on the way up exists.
std::string pick_start(const std::string &default_path) {
    std::error_code ec;
    std::filesystem::path p = default_path;
    while (!p.empty()) {
        if (std::filesystem::is_regular_file(p, ec) || std::filesystem::is_directory(p, ec)) return p.string();
        // The root is its own parent, so without this test the loop could spin there forever.
        if (p == p.parent_path()) break;
        p = p.parent_path();
    }
    return "";
}

bool builtin_picker_forced() {
    const char *v = getenv("TARVEX_UI_BUILTIN_FILE_PICKER");
    // Unset, empty, 0, false and FALSE mean off; any other value turns the built-in browser on.
    return v && *v && strcmp(v, "0") != 0 && strcmp(v, "false") != 0 && strcmp(v, "FALSE") != 0;
}

void ui_pick(LauncherModel *model, PickRequest request) {
    if (builtin_picker_forced() || (!linux_have_cmd("zenity") && !linux_have_cmd("kdialog"))) {
        open_builtin_picker(model, std::move(request));
        return;
    }
    // These pointers, like title and label below, refer to strings inside request, so it must not
    // be moved until the dialog call has returned.
    std::vector<const char *> patterns;
    patterns.reserve(request.patterns.size());
    for (const std::string &p : request.patterns) patterns.push_back(p.c_str());
    const int count = (int)patterns.size();
    const char *title = request.title.empty() ? nullptr : request.title.c_str();
    const char *label = request.filter_label.empty() ? nullptr : request.filter_label.c_str();
    // Stays -1 for a kind neither branch handles, which then goes to the built-in browser.
    int result = -1;
    if (request.kind == kPickOpen) {
        const std::string start = pick_start(request.default_path);
        result = launcher_try_pick_file(title, patterns.data(), count, label, g_pick_buf, sizeof g_pick_buf,
                                        start.empty() ? nullptr : start.c_str());
    }
    else if (request.kind == kPickSave || request.kind == kPickFolder)
        result = pick_save_or_folder(request, title, patterns.data(), count, label);
    if (result == 1 || result == 0) {
        // The path lives in the shared buffer that the next pick overwrites, so a callback that
        // needs it later must copy it.
        if (request.on_pick) request.on_pick(result == 1 ? g_pick_buf : nullptr);
        return;
    }
    // No dialog could run: the user still gets a picker, in this same frame.
    g_native_picker_failed = true;
    open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                  const char *filter_label, std::function<void(const char *)> on_pick) {
    PickRequest r;
    r.kind = kPickOpen;
    // Constructing a std::string from null is undefined, hence the empty string, which ui_pick
    // turns back into null for the dialog.
    r.title = title ? title : "";
    r.patterns = std::move(patterns);
    r.filter_label = filter_label ? filter_label : "";
    r.on_pick = std::move(on_pick);
    ui_pick(model, std::move(r));
}

void ui_pick_folder(LauncherModel *model, const char *title, std::function<void(const char *)> on_pick) {
    PickRequest r;
    r.kind = kPickFolder;
    r.title = title ? title : "";
    r.on_pick = std::move(on_pick);
    ui_pick(model, std::move(r));
}

// Leaves on_pick unset for the caller to fill. The start path is the model's current ROM if that
// file exists, else the environment's hint if that exists, else empty.
PickRequest rom_pick_request(LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *filter_label, bool embedded) {
    PickRequest r;
    r.kind = kPickOpen;
    r.title = title && *title ? title : "Select game file";
    r.patterns = pattern_list(patterns, count);
    if (filter_label) r.filter_label = filter_label;
    if (model && is_regular_file(model->rom_path))
        r.default_path = model->rom_path;
    else if (const char *hint = getenv("TARVEX_DISC_HINT"); is_regular_file(hint))
        r.default_path = hint;
    r.embedded = embedded;
    return r;
}

void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *filter_label, bool embedded) {
    PickRequest r = rom_pick_request(model, title, patterns, count, filter_label, embedded);
    // Holds the raw model pointer, so the model must outlive the pick. A null path leaves it
    // unchanged.
    r.on_pick = [model](const char *path) {
        if (path) launcher_model_set_rom(model, path);
    };
    ui_pick(model, std::move(r));
}

void request_game_file_picker(LauncherModel *model, const char *title, bool embedded) {
    const char *const *patterns = nullptr;
    int count = 0;
    const char *label = nullptr;
    // Patterns, count and label are taken from one source together, the model before its profile,
    // so a label never describes the other's patterns. The model must not be null here.
    if (model->file_patterns && model->file_pattern_count > 0) {
        patterns = model->file_patterns;
        count = model->file_pattern_count;
        label = model->file_filter_label;
    } else if (model->profile && model->profile->file_patterns && model->profile->file_pattern_count > 0) {
        patterns = model->profile->file_patterns;
        count = model->profile->file_pattern_count;
        label = model->profile->file_filter_label;
    }
    request_rom_picker(model, title, patterns, count, label, embedded);
}

void request_disc_slot_picker(LauncherModel *model, int slot, const char *title, const char *const *patterns,
                              int count, const char *filter_label, bool embedded) {
    PickRequest r = rom_pick_request(model, title, patterns, count, filter_label, embedded);
    // The slot is captured by value, so the answer goes to the slot asked for even if the caller's
    // variable has changed since.
    r.on_pick = [model, slot](const char *path) {
        if (path) launcher_model_set_disc_path(model, slot, path);
    };
    ui_pick(model, std::move(r));
}

void request_bios_picker(LauncherModel *model, const char *title, bool embedded) {
    PickRequest r;
    r.kind = kPickOpen;
    r.title = title && *title ? title : "Select BIOS file";
    if (model && model->bios_patterns && model->bios_pattern_count > 0) {
        r.patterns = pattern_list(model->bios_patterns, model->bios_pattern_count);
        // The fallback label names no extensions because the patterns are the model's own; the one
        // below can, as it matches its fixed list.
        r.filter_label = model->bios_filter_label ? model->bios_filter_label : "BIOS image";
    } else {
        r.patterns = {"*.bin", "*.rom"};
        r.filter_label = "BIOS image (.bin .rom)";
    }
    // Not checked for existence here: for a desktop dialog, pick_start climbs from a vanished file
    // to its nearest remaining folder.
    if (model && model->settings.bios_path[0]) r.default_path = model->settings.bios_path;
    r.embedded = embedded;
    r.on_pick = [model](const char *path) {
        if (path) launcher_model_request_bios_path(model, path);
    };
    ui_pick(model, std::move(r));
}
