// The files a mod feature needs: the Files section of the detail pane, the
// picker for one resource (stored through the provider, or imported by the
// preparation job), and the chain of prompts for every required resource a
// newly enabled feature lacks. Managed resources are never shown or asked.
#include <cstdio>
#include <cstring>
#include <sstream>

#include "imgui_compat.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "mod_screens.h"
#include "mods_setup.h"
#include "prep_jobs.h"

namespace {

bool is(const char *a, const char *b) { return strcmp(a, b) == 0; }
// Providers may use either spelling, so folder tests should go through here and not compare
// against one word.
bool folder_kind(const char *kind) { return is(kind, "directory") || is(kind, "folder"); }

bool can_store(const TarvexLauncherCModProvider *p) { return p->set_resource != nullptr; }
// Importing needs both the resource's own flag and the provider's callback.
// pick_mod_feature_resource prefers it to storing when both are possible.
bool can_import(const TarvexLauncherCModProvider *p, const TarvexLauncherCModResource &r) {
    return r.importable && p->import_resource;
}

// Zeroes the record first, so fields the provider does not set read as empty or zero. Callers must
// not use the record after a false result.
bool fill_resource(const TarvexLauncherCModProvider *p, const char *package_id, const char *feature_id, int index,
                   TarvexLauncherCModResource *out) {
    memset(out, 0, sizeof *out);
    if (!p->resource_at(p->user_data, package_id, feature_id, index, out)) return false;
    mod_terminate(out);
    return true;
}

// Besides listing resources, the provider must accept a pick in at least one way, by storing it or
// by importing it.
bool section_offered(const TarvexLauncherCModProvider *p) {
    return p && p->resource_count && p->resource_at && (p->set_resource || p->import_resource);
}

// Hands an importable pick to the preparation thread.
void start_import(LauncherModel *m, const std::string &package, const std::string &feature,
                  const std::string &resource, const char *path) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    // The busy state is tested here because pick_mod_feature_resource does not look at it, and a
    // second job must not overwrite the one in progress.
    if (m->prep_busy || !p || !p->import_resource) return;
    const char *image = mod_game_image_path(m);
    if (!image[0]) {
        snprintf(m->mod_note, sizeof m->mod_note, "%s", "Select your game image before importing content.");
        return;
    }
    // Overlong text is refused because the snprintf calls below would cut it silently, and a
    // shortened path or id could name something else. An id of 95 bytes passes and one of 96 does
    // not.
    if (package.empty() || feature.empty() || resource.empty() || !path[0] || package.size() > 95 ||
        feature.size() > 95 || resource.size() > 95 || strlen(path) > 1023 || strlen(image) > 511) {
        snprintf(m->mod_note, sizeof m->mod_note, "%s", "The selected resource path is too long or invalid.");
        return;
    }
    // The callback and its user data are put in the model before the job is requested, so they are
    // in place when the work starts.
    m->content_import_fn = p->import_resource;
    m->content_import_user = p->user_data;
    prep_setup_job(m, kPrepContentImport, image, "Importing game content",
                   "Checking your files and preparing content...");
    pthread_mutex_lock(&g_prep_lock);
    snprintf(g_prep_job.package, sizeof g_prep_job.package, "%s", package.c_str());
    snprintf(g_prep_job.feature, sizeof g_prep_job.feature, "%s", feature.c_str());
    snprintf(g_prep_job.resource, sizeof g_prep_job.resource, "%s", resource.c_str());
    snprintf(g_prep_job.source_path, sizeof g_prep_job.source_path, "%s", path);
    // The request flag is raised inside the same locked section as the strings, so a thread that
    // takes the lock and sees the flag also sees the complete set.
    g_prep_job.start_requested = 1;
    pthread_mutex_unlock(&g_prep_lock);
}

// The stored path is turned into a URL because SDL_OpenURL takes one. The outcome goes into
// mod_note, except when the conversion fails without giving an error text.
void open_folder(LauncherModel *m, const TarvexLauncherCModResource &r) {
    std::string url, error;
    if (launcher_directory_url(r.value, url, error)) {
        if (SDL_OpenURL(url.c_str()) == 0) {
            snprintf(m->mod_note, sizeof m->mod_note, "%s opened.", r.label);
        } else {
            const char *e = SDL_GetError();
            snprintf(m->mod_note, sizeof m->mod_note, "Could not open folder: %s",
                     e && *e ? e : "The system folder opener failed.");
        }
    } else if (!error.empty()) {
        snprintf(m->mod_note, sizeof m->mod_note, "Could not open folder: %s", error.c_str());
    }
}

// Draws one resource: label, description, coloured status, the chosen file name and the buttons
// that apply to its kind and state.
void draw_resource(LauncherModel *m, const TarvexLauncherCModFeature &f, const TarvexLauncherCModResource &r,
                   const LauncherTheme &t) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    // Button texts such as "Select file" repeat from one resource to the next, so the resource id
    // is needed to keep their ImGui IDs distinct.
    ImGui::PushID(r.id);
    char line[1200];
    if (r.required)
        tui::text(r.label);
    else {
        snprintf(line, sizeof line, "%s %s", r.label, "(optional)");
        tui::text(line);
    }
    if (r.description[0]) tui::text_wrapped(r.description);
    // The texture pack case is recognised by this exact description text. Changing the wording on
    // one side alone would lose the special button label and colour.
    const bool hd = is(r.file_description, "HD texture pack");
    const char *status = r.status[0] ? r.status : "Not selected";
    // The warning colour is the default, and verified is tested first. The numbers 13 and 25 are
    // the lengths of the texts beside them, so longer statuses that begin that way are muted too.
    // A required resource with the fallback "Not selected" keeps the warning colour.
    LvkColor color = t.warn;
    if (r.verified)
        color = hd ? LvkColor{0.25f, 0.80f, 0.35f, 1.0f} : t.accent2;
    else if (strncmp(status, "Not installed", 13) == 0 || strncmp(status, "No texture pack installed", 25) == 0 ||
             (!r.required && !r.value[0]))
        color = t.text_muted;
    tui::text_wrapped_colored(color, status);
    if (r.value[0]) {
        // Shows just the part after the last separator, accepting both kinds: "D:\packs\a.zip"
        // becomes "a.zip". The full path is in the tooltip.
        const char *base = r.value;
        for (const char *s = r.value; *s; ++s)
            if (*s == '/' || *s == '\\') base = s + 1;
        tui::text_colored(t.text_muted, base);
        if (ImGui::IsItemHovered()) tui::tooltip(r.value);
    }
    const bool folder = folder_kind(r.kind);
    const char *label = hd ? "Select Texture Pack Folder"
                       : folder ? (r.value[0] ? "Change folder" : "Select folder")
                                : (r.value[0] ? "Change file" : "Select file");
    if (tui::button(label)) pick_mod_feature_resource(m, f.package_id, f.id, r, nullptr);
    // This kind is not a folder kind, so the first button opens the file picker. The second passes
    // a copy with the kind changed to "directory", which makes the same function open the folder
    // picker and leaves r as it was.
    if (is(r.kind, "file-or-directory")) {
        ImGui::SameLine();
        if (tui::button("Select folder")) {
            TarvexLauncherCModResource as_folder = r;
            snprintf(as_folder.kind, sizeof as_folder.kind, "%s", "directory");
            pick_mod_feature_resource(m, f.package_id, f.id, as_folder, nullptr);
        }
    }
    // A required resource can be changed but not cleared here. The button also needs set_resource,
    // so a provider that can only import does not offer it.
    if (!r.required && r.value[0] && p->set_resource) {
        ImGui::SameLine();
        if (tui::button("Clear selection")) {
            if (p->set_resource(p->user_data, f.package_id, f.id, r.id, ""))
                snprintf(m->mod_note, sizeof m->mod_note, "%s selection cleared. Changes apply on PLAY.", r.label);
            else
                mod_note_error(m);
        }
    }
    // Tests the original kind, so a "file-or-directory" resource gets no such button even if a
    // folder was chosen.
    if (folder && r.value[0]) {
        ImGui::SameLine();
        if (tui::button("Open folder")) open_folder(m, r);
    }
    vgap(4);
    ImGui::PopID();
}

}  // namespace

void draw_mod_feature_files(LauncherModel *m, const TarvexLauncherCModFeature &f, const LauncherTheme &t) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!section_offered(p)) return;
    const int n = p->resource_count(p->user_data, f.package_id, f.id);
    // Returning before the separator keeps an empty heading off the pane for a feature without
    // resources.
    if (n <= 0) return;
    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    tui::text_colored(t.accent, "Files");
    for (int i = 0; i < n; ++i) {
        TarvexLauncherCModResource r;
        // Managed resources are skipped, as are those with no way to accept a pick. With a
        // provider that can only import, that leaves the importable ones.
        if (!fill_resource(p, f.package_id, f.id, i, &r) || is(r.kind, "managed") ||
            !(can_store(p) || can_import(p, r)))
            continue;
        draw_resource(m, f, r, t);
    }
}

// Opens the picker and finishes the work in its callback. If done is set, it receives a null path
// on cancel, the path with false when the pick went to an import, and otherwise the path with the
// result of storing it. If the function returns early, no picker opens and done is not called.
void pick_mod_feature_resource(LauncherModel *m, const char *package_id, const char *feature_id,
                               const TarvexLauncherCModResource &r,
                               std::function<void(const char *path, bool stored)> done) {
    const TarvexLauncherCModProvider *p = m ? m->mod_provider : nullptr;
    if (!p || is(r.kind, "managed")) return;
    const bool importing = can_import(p, r);
    if (!importing && !can_store(p)) return;
    std::vector<std::string> patterns;
    std::stringstream split(r.file_patterns);
    // Empty pieces are dropped, so "*.zip,,*.7z" yields two patterns.
    for (std::string piece; std::getline(split, piece, ',');)
        if (!piece.empty()) patterns.push_back(piece);
    // The callback gets its own strings because r and the id pointers belong to the caller and may
    // be gone by the time the user answers. m and p are captured as plain pointers and must still
    // be valid then.
    const std::string package(package_id), feature(feature_id), resource(r.id), label(r.label);
    auto callback = [m, p, package, feature, resource, label, importing, done](const char *path) {
        if (!path) {
            if (done) done(nullptr, false);
            return;
        }
        if (importing) {
            start_import(m, package, feature, resource, path);
            // False here does not mean failure: the import has at most been queued, and
            // start_import may have declined it with a note.
            if (done) done(path, false);
            return;
        }
        const bool stored =
            p->set_resource(p->user_data, package.c_str(), feature.c_str(), resource.c_str(), path) != 0;
        if (stored)
            snprintf(m->mod_note, sizeof m->mod_note, "%s verified. Changes apply on PLAY.", label.c_str());
        else
            mod_note_error(m);
        if (done) done(path, stored);
    };
    // Everything that is not a folder kind, including "file-or-directory", goes to the file
    // picker.
    if (folder_kind(r.kind))
        ui_pick_folder(m, r.label, callback);
    else
        ui_pick_file(m, r.label, patterns, r.file_description[0] ? r.file_description : nullptr, callback);
}

// Asks for one resource at a time. With resources 0 and 2 missing, the call from 0 opens a picker
// for 0; once that is stored, the call from 1 passes over 1 and opens a picker for 2.
void prompt_missing_mod_resources(LauncherModel *m, const std::string &package_id, const std::string &feature_id,
                                  int start) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!section_offered(p)) return;
    const int n = p->resource_count(p->user_data, package_id.c_str(), feature_id.c_str());
    for (int i = start; i < n; ++i) {
        TarvexLauncherCModResource r;
        // Resources that already have a value are passed over, as are optional and managed ones,
        // so the user is asked only for what is required and absent.
        if (!fill_resource(p, package_id.c_str(), feature_id.c_str(), i, &r) || !r.required || r.value[0] ||
            is(r.kind, "managed"))
            continue;
        // r ends with this loop pass, so the later callback needs its own copy of the label.
        const std::string label(r.label);
        pick_mod_feature_resource(m, package_id.c_str(), feature_id.c_str(), r,
                                  [m, package_id, feature_id, i, label](const char *path, bool stored) {
                                      // Only a stored pick leads on to the next prompt. A cancel
                                      // ends the chain with a hint. A refused pick or an import
                                      // ends it too, and the note already set for that case is
                                      // left in place.
                                      if (stored) {
                                          prompt_missing_mod_resources(m, package_id, feature_id, i + 1);
                                      } else if (!path) {
                                          snprintf(m->mod_note, sizeof m->mod_note,
                                                   "%s not selected. Select it under Files before PLAY.",
                                                   label.c_str());
                                      }
                                  });
        // The loop must stop after opening one picker; the callback carries on from i + 1. Without
        // this return, several pickers would be requested at once.
        return;
    }
}
