// The mods page's Features view: the button row, the grouped and searchable
// feature list, and the detail pane of the selected feature; the single and
// bulk switches every screen uses. Nothing is cached: the provider is asked
// again every frame.
//  - Searches fold with tolower on unsigned char values, so only ASCII
//    letters fold and bytes above 127 are never passed as negative values.
//  - Disable all undoes a failed run newest first and goes on when an undo
//    fails; the status then says that some features stay off.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imgui_compat.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "mod_screens.h"
#include "mods_setup.h"

namespace {

const char kExperimentalWarning[] =
    "Works, but has not been validated on this game. Expect rough edges, and turn it off if something looks wrong.";
const char kDeveloperWarning[] =
    "A work-in-progress instrument rather than a player feature. Released builds do not include it -- you are "
    "seeing it because this is a local build.";

// A missing profile or id counts as not PS2.
bool is_ps2(const LauncherModel *m) { return m->profile && m->profile->id && strcmp(m->profile->id, "ps2") == 0; }

// An empty string counts like null. The result is one of the two pointers, not a copy, so it lives
// only as long as the string behind it.
const char *or_text(const char *s, const char *fallback) { return s && *s ? s : fallback; }

// The lower-case copy of text (ASCII letters only).
std::string folded(const std::string &text) {
    std::string out(text);
    for (char &c : out) c = (char)tolower((unsigned char)c);
    return out;
}

// Zeroes the record before asking, so fields the provider leaves alone read as 0 or empty, and
// ends the texts afterwards. After false the record must not be read: it may be half filled, with
// texts that are not ended.
bool fill_feature(const TarvexLauncherCModProvider *p, int index, TarvexLauncherCModFeature *out) {
    memset(out, 0, sizeof *out);
    if (!p->feature_at(p->user_data, index, out, 0)) return false;
    mod_terminate(out);
    return true;
}

// Features the list never shows.
bool hidden_feature(const TarvexLauncherCModProvider *p, const TarvexLauncherCModFeature &f) {
    if (strcmp(f.package_id, "psx.runtime.settings") == 0) return true;
    // A developer feature is listed only while it is already on and the provider does not set
    // hide_unlisted. The detail pane and change_mod_feature apply the same test.
    if (f.developer_only && (p->hide_unlisted || !f.enabled)) return true;
    // With an inputs feature in the same package, osd gets no row of its own; draw_input_display
    // offers it in the detail pane of inputs instead. Without that sibling it stays an ordinary
    // row.
    if (strcmp(f.id, "osd") == 0 && diagnostic_sibling(p, f, "inputs", nullptr)) return true;
    return mod_console_settings_package(f.package_id);
}

// The format may use up to five strings. Callers that need two pass empty strings for the rest,
// which snprintf ignores. Text past 1399 bytes is cut.
void tooltip_f(const char *format, const char *a, const char *b, const char *c, const char *d, const char *e) {
    char text[1400];
    snprintf(text, sizeof text, format, a, b, c, d, e);
    tui::tooltip(text);
}

// The row is a copy taken earlier in this frame, so a switch made here shows in the badges and
// status only when the list is read again on the next frame.
void draw_feature_row(LauncherModel *m, const LauncherTheme &t, const ModFeatureListItem &row) {
    const TarvexLauncherCModFeature &f = row.feature;
    // Both ids go on the stack because the same feature id may occur in two packages, and each
    // row's checkbox is called ##enabled; without them the boxes would share one id.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.id);
    bool on = f.enabled != 0;
    if (tui::checkbox("##enabled", &on)) change_mod_feature(m, f, on);
    if (ImGui::IsItemHovered()) {
        char text[1400];
        // After a click, on already holds the new state, so the verb names what the next click
        // will do.
        snprintf(text, sizeof text, "%s %s\n%s%s%s", on ? "Disable" : "Enable", f.name, f.description,
                 f.status[0] ? "\n" : "", f.status);
        tui::tooltip(text);
    }
    if (f.needs_attention) {
        ImGui::SameLine();
        tui::text_colored(t.warn, "!");
        if (f.status[0] && ImGui::IsItemHovered()) tui::tooltip(f.status);
    }
    if (f.channel == 1) {
        ImGui::SameLine();
        tui::text_colored(t.warn, "EXP");
        if (ImGui::IsItemHovered()) tooltip_f("%s\n%s", "EXPERIMENTAL", kExperimentalWarning, "", "", "");
    } else if (f.channel == 2) {
        ImGui::SameLine();
        tui::text_colored(t.accent2, "DEV");
        if (ImGui::IsItemHovered()) tooltip_f("%s\n%s", "DEVELOPER", kDeveloperWarning, "", "", "");
    }
    ImGui::SameLine();
    char label[320];
    // The package name takes a second line only when it adds something; a package named like its
    // feature is shown once.
    const bool second = f.package_name[0] && strcmp(f.package_name, f.name) != 0;
    snprintf(label, sizeof label, "%s%s%s", f.name, second ? "\n" : "", second ? f.package_name : "");
    // The selection is the provider's index, not the position in the sorted rows, so a new search
    // or order does not shift it to another feature.
    if (tui::selectable(label, row.index == m->mod_feature_index, 0, ImVec2(0, 44))) m->mod_feature_index = row.index;
    ImGui::PopID();
    ImGui::PopID();
}

// The rows must already be sorted by mod_feature_less, since neighbours with equal group names
// become one header. any_listed tells a search without hits from having nothing to list.
void draw_feature_list(LauncherModel *m, const LauncherTheme &t, const std::vector<ModFeatureListItem> &rows,
                       bool any_listed) {
    begin_child("##mod_feature_list", ImVec2(330, 0), kChildBorder, 0);
    if (rows.empty())
        tui::text_colored(t.text_muted, any_listed ? "No matching features." : "No mod features installed.");
    // Each pass draws one group: i is its first row and j one past its last. For groups A, A, B
    // the first pass takes rows 0 and 1 with j = 2, and the second takes row 2. A row always
    // equals itself, so j moves on and the loop ends.
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j < rows.size() && strcmp(rows[j].feature.group, rows[i].feature.group) == 0) ++j;
        const char *group = rows[i].feature.group;
        // Features without a group need an id and a title of their own; the ## id keeps them apart
        // from a group that is really named General.
        ImGui::PushID(group[0] ? group : "##general");
        // Set on every frame of a search, so a match cannot stay hidden in a collapsed group.
        if (m->mod_search[0]) ImGui::SetNextItemOpen(true);
        if (ImGui::CollapsingHeader(group[0] ? group : "General", ImGuiTreeNodeFlags_DefaultOpen))
            for (size_t k = i; k < j; ++k) draw_feature_row(m, t, rows[k]);
        ImGui::PopID();
        i = j;
    }
    end_child();
}

// Draws only for a feature called inputs whose package also has osd. The combo switches that
// sibling and not f, through change_mod_feature, so the same refusals apply.
void draw_input_display(LauncherModel *m, const TarvexLauncherCModFeature &f) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    TarvexLauncherCModFeature sibling;
    if (strcmp(f.id, "inputs") != 0 || !diagnostic_sibling(p, f, "osd", &sibling)) return;
    ImGui::Spacing();
    tui::text("Input Display");
    ImGui::SetNextItemWidth(220);
    const bool on = sibling.enabled != 0;
    if (ImGui::BeginCombo("##input_display", on ? "On" : "Off")) {
        if (tui::selectable("Off", !on)) change_mod_feature(m, sibling, false);
        if (tui::selectable("On", on)) change_mod_feature(m, sibling, true);
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered() && sibling.description[0]) tui::tooltip(sibling.description);
}

// An option the provider cannot deliver is skipped and the rest are still drawn. option_at is
// called without a test because draw_mod_features has checked it.
void draw_feature_options(LauncherModel *m, const LauncherTheme &t, const TarvexLauncherCModFeature &f) {
    if (f.option_count <= 0) return;
    const TarvexLauncherCModProvider *p = m->mod_provider;
    ImGui::Spacing();
    ImGui::Separator();
    std::string heading;
    for (int k = 0; k < f.option_count; ++k) {
        TarvexLauncherCModOption option;
        memset(&option, 0, sizeof option);
        if (!p->option_at(p->user_data, f.package_id, f.id, k, &option)) continue;
        mod_terminate(&option);
        // Compared only with the option drawn before, so the provider's order decides the
        // headings: groups A, B, A give three.
        if (heading != option.group) {
            heading = option.group;
            ImGui::Spacing();
            tui::text_colored(t.accent, heading.empty() ? "Configuration" : heading.c_str());
            ImGui::Separator();
        }
        draw_mod_feature_option(m, f, option);
    }
}

// The diagnostics callbacks are optional. Without both of them, or with a count of zero or less,
// the section is left out together with its heading.
void draw_diagnostics(LauncherModel *m, const LauncherTheme &t, const TarvexLauncherCModFeature &f) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!p->diagnostic_count || !p->diagnostic_at) return;
    const int n = p->diagnostic_count(p->user_data, f.package_id, f.id);
    if (n <= 0) return;
    ImGui::Spacing();
    tui::text_colored(t.accent, "Validation");
    ImGui::Separator();
    for (int i = 0; i < n; ++i) {
        TarvexLauncherCModDiagnostic d;
        memset(&d, 0, sizeof d);
        if (!p->diagnostic_at(p->user_data, f.package_id, f.id, i, &d)) continue;
        mod_terminate(&d);
        ImGui::PushID(i);
        tui::text_wrapped_colored(d.severity == 2 ? t.warn : t.text_muted, d.message);
        char line[400];
        if (d.resource[0]) {
            snprintf(line, sizeof line, "Resource: %s", d.resource);
            tui::text_wrapped_colored(t.text_muted, line);
        }
        if (d.other_feature[0]) {
            // The package goes in front only when it is given, with the slash as separator;
            // otherwise the feature stands alone.
            snprintf(line, sizeof line, "Also involved: %s%s%s", d.other_package, d.other_package[0] ? " / " : "",
                     d.other_feature);
            tui::text_wrapped_colored(t.text_muted, line);
        }
        ImGui::PopID();
    }
}

// Reads the selected feature again by its index instead of taking it from the rows, so a selection
// that the search has filtered out can still be configured.
void draw_feature_detail(LauncherModel *m, const LauncherTheme &t, bool any_listed) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    begin_child("##mod_feature_detail", ImVec2(0, 0), kChildBorder, 0);
    TarvexLauncherCModFeature f;
    // The order of the tests matters: any_listed keeps the index from being used when nothing is
    // listed, and f is read only after fill_feature has succeeded.
    if (!any_listed || !fill_feature(p, m->mod_feature_index, &f) ||
        strcmp(f.package_id, "psx.runtime.settings") == 0 || (f.developer_only && (p->hide_unlisted || !f.enabled))) {
        tui::text_colored(t.text_muted, "Install or select a feature to configure it.");
        // This early way out has to close the child window as well, or the begin and end calls no
        // longer pair up.
        end_child();
        return;
    }
    tui::text_colored(t.accent2, f.name);
    // The launch description's quick option offers the Quick Mods tile.
    if (m->has_quick_memcard && p->set_feature_quick) {
        bool quick = f.quick != 0;
        // The provider is called only on a click, and the note is touched only when that call
        // fails.
        if (tui::checkbox("Show in Quick Mods", &quick) &&
            !p->set_feature_quick(p->user_data, f.package_id, f.id, quick ? 1 : 0))
            mod_note_error(m);
    }
    if (f.channel == 1) {
        ImGui::SameLine();
        tui::text_colored(t.warn, "EXPERIMENTAL");
    } else if (f.channel == 2) {
        ImGui::SameLine();
        tui::text_colored(t.accent2, "DEVELOPER");
    }
    if (f.group[0]) {
        ImGui::SameLine();
        tui::text_colored(t.text_muted, f.group);
    }
    char line[400];
    // Uses the package id when there is no name, and adds the space only with a version: "From Foo
    // 1.2" or "From Foo".
    snprintf(line, sizeof line, "%s %s%s%s", "From", f.package_name[0] ? f.package_name : f.package_id,
             f.package_version[0] ? " " : "", f.package_version);
    tui::text_colored(t.text_muted, line);
    if (f.author[0]) draw_linkified_mod_author(f.author, f.links, f.link_count, t);
    if (f.homepage_url[0]) {
        tui::text_colored(t.text_muted, "Source: ");
        ImGui::SameLine(0, 0);
        mod_link(or_text(f.homepage_label, "Project page"), f.homepage_url, t);
    }
    if (f.channel == 1 || f.channel == 2) {
        tui::text_wrapped_colored(f.channel == 1 ? t.warn : t.accent2,
                                  f.channel == 1 ? kExperimentalWarning : kDeveloperWarning);
        vgap(4);
    }
    if (f.description[0]) tui::text_wrapped(f.description);
    vgap(4);
    if (f.camera_input) {
        ImGui::Separator();
        ImGui::Spacing();
        tui::text_colored(t.accent, "3D camera controls");
        tui::text_wrapped(f.enabled ? "This mod adds live camera input. Review the current right-stick and keyboard "
                                      "bindings before playing."
                                    : "Enable this feature to expose its camera bindings on the Controller page.");
        // The button exists only while the feature is on, because the text above says that the
        // bindings appear once it is enabled.
        if (f.enabled && tui::button("Review Camera Bindings")) {
            m->page = kPageControllerConfig;
            m->config_player = 0;
        }
        vgap(4);
    }
    draw_input_display(m, f);
    draw_feature_options(m, t, f);
    draw_mod_feature_files(m, f, t);
    if (f.status[0]) {
        ImGui::Spacing();
        tui::text_wrapped_colored(f.needs_attention ? t.warn : t.text_muted, f.status);
    }
    draw_diagnostics(m, t, f);
    end_child();
}

}  // namespace

// Groups sort by byte value with Advanced after all others; inside a group debug-server comes
// last, then name, package id and id decide. The group has to be compared first, or
// draw_feature_list would split one group over several headers. Groups "", Video and Advanced come
// out in that order, since the Advanced test decides before strcmp could put it ahead of Video.
bool mod_feature_less(const ModFeatureListItem &a, const ModFeatureListItem &b) {
    const TarvexLauncherCModFeature &x = a.feature, &y = b.feature;
    const bool xa = strcmp(x.group, "Advanced") == 0, ya = strcmp(y.group, "Advanced") == 0;
    // When just one of the two is in Advanced, a goes first exactly if b is that one. The
    // debug-server test below works the same way.
    if (xa != ya) return ya;
    if (int c = strcmp(x.group, y.group)) return c < 0;
    const bool xd = strcmp(x.id, "debug-server") == 0, yd = strcmp(y.id, "debug-server") == 0;
    if (xd != yd) return yd;
    if (int c = strcmp(x.name, y.name)) return c < 0;
    if (int c = strcmp(x.package_id, y.package_id)) return c < 0;
    return strcmp(x.id, y.id) < 0;
}

// The fields are joined with spaces and searched as one text, so a query may run from one field
// into the next: name Foo with id bar matches "foo bar". The query is a single substring, not a
// list of words, and an empty one matches everything.
bool mod_feature_text_matches(const char *query, const TarvexLauncherCModFeature &f) {
    if (!query || !*query) return true;
    std::string text;
    for (const char *part : {f.name, f.id, f.group, f.author, f.description, f.package_name, f.package_id, f.status}) {
        if (!text.empty()) text += ' ';
        text += part;
    }
    // The badge words are part of the text, so typing experimental or developer finds features by
    // their channel.
    if (f.channel == 1) text += " EXPERIMENTAL";
    if (f.channel == 2) text += " DEVELOPER";
    return folded(text).find(folded(query)) != std::string::npos;
}

// Looks for sibling_id in the package of f and takes the first hit. out may be null when only the
// answer counts, and is left alone when nothing is found. A call may read the provider's whole
// list, which is why hidden_feature compares the id before calling it.
bool diagnostic_sibling(const TarvexLauncherCModProvider *p, const TarvexLauncherCModFeature &f,
                        const char *sibling_id, TarvexLauncherCModFeature *out) {
    if (!p || !p->feature_count || !p->feature_at) return false;
    const int n = p->feature_count(p->user_data);
    for (int i = 0; i < n; ++i) {
        TarvexLauncherCModFeature other;
        if (!fill_feature(p, i, &other)) continue;
        if (strcmp(other.package_id, f.package_id) == 0 && strcmp(other.id, sibling_id) == 0) {
            if (out) *out = other;
            return true;
        }
    }
    return false;
}

// The rows, Quick Mods and the Input Display combo all switch through here, so the conditions are
// tested at this point whatever state the widgets were drawn in.
void change_mod_feature(LauncherModel *m, const TarvexLauncherCModFeature &f, bool enable) {
    if (!m) return;
    const TarvexLauncherCModProvider *p = m->mod_provider;
    // A refusal leaves no note. A developer feature that is off cannot be switched on here, while
    // one that is on can be switched off unless hide_unlisted is set.
    const bool refused = !p || !p->set_feature_enabled || m->closing || m->prep_busy ||
                         (mods_need_verified_game(m) && !mod_game_verified(m)) ||
                         strcmp(f.package_id, "psx.runtime.settings") == 0 ||
                         (f.developer_only && (p->hide_unlisted || !f.enabled));
    if (!refused) {
        if (!p->set_feature_enabled(p->user_data, f.package_id, f.id, enable ? 1 : 0))
            mod_note_error(m);
        else if (enable)
            prompt_missing_mod_resources(m, f.package_id, f.id, 0);
    }
    mod_refresh_bios(m);
}

// Reads every feature into a snapshot first and then switches. A failed read therefore stops the
// run before the first change, and nothing has to be undone.
void disable_all_mod_features(LauncherModel *m) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!p || !p->feature_count || !p->feature_at || !p->set_feature_enabled) return;
    const int n = p->feature_count(p->user_data);
    // A negative count becomes zero here; converted to a size it would ask for a huge vector.
    std::vector<TarvexLauncherCModFeature> snapshot(n > 0 ? n : 0);
    for (int i = 0; i < n; ++i)
        if (!fill_feature(p, i, &snapshot[i])) {
            mod_note_error(m);
            return;
        }
    // Snapshot indexes of the features this run has switched off, in order, so that the undo can
    // walk them backwards and touches nothing else.
    std::vector<size_t> switched;
    for (size_t i = 0; i < snapshot.size(); ++i) {
        const TarvexLauncherCModFeature &f = snapshot[i];
        // Console settings packages and developer features under hide_unlisted keep their state.
        // Features that are already off are skipped too, so the undo does not write to them.
        if (mod_console_settings_package(f.package_id) || (f.developer_only && p->hide_unlisted) || !f.enabled)
            continue;
        if (p->set_feature_enabled(p->user_data, f.package_id, f.id, 0)) {
            switched.push_back(i);
            continue;
        }
        char first[256] = "";
        // Saved before the undo, because those calls go to the same provider and may replace its
        // last error.
        if (p->last_error) snprintf(first, sizeof first, "%s", or_text(p->last_error(p->user_data), ""));
        bool undo_failed = false;
        for (auto it = switched.rbegin(); it != switched.rend(); ++it) {
            const TarvexLauncherCModFeature &back = snapshot[*it];
            // The snapshot still holds the state from before the run, so back.enabled is the value
            // to restore.
            if (!p->set_feature_enabled(p->user_data, back.package_id, back.id, back.enabled)) undo_failed = true;
        }
        if (first[0]) {
            if (undo_failed)
                snprintf(m->mod_note, sizeof m->mod_note, "%s Some features could not be switched back on.", first);
            else
                snprintf(m->mod_note, sizeof m->mod_note, "%s", first);
        } else {
            // Without an error text from the provider, mod_note_error sets the note, and the
            // sentence about the undo is added to whatever it wrote.
            mod_note_error(m);
            if (undo_failed) {
                char shown[256];
                // Copied out first, because snprintf must not read from the buffer it is writing.
                snprintf(shown, sizeof shown, "%s", m->mod_note);
                // The error is shortened, never the sentence after it.
                const char kMore[] = " Some features could not be switched back on.";
                // sizeof kMore counts the terminator, so the shortened error, the sentence and the
                // final zero fill mod_note exactly at most.
                snprintf(m->mod_note, sizeof m->mod_note, "%.*s%s", (int)(sizeof m->mod_note - sizeof kMore), shown,
                         kMore);
            }
        }
        return;
    }
    mod_refresh_bios(m);
    snprintf(m->mod_note, sizeof m->mod_note, "%s", "All mod features disabled. Changes apply on PLAY.");
}

// A null path does nothing and keeps the note. A provider that cannot install packages is reported
// like a failed install.
void mod_install_package(LauncherModel *m, const char *path) {
    if (!path) return;
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (p && p->install_package && p->install_package(p->user_data, path))
        snprintf(m->mod_note, sizeof m->mod_note, "%s", "Package installed. Changes apply when you press PLAY.");
    else
        mod_note_error(m);
}

// Draws the install button and its picker; shared with the packages page.
void draw_mod_install_button(LauncherModel *m, const char *label_format) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    // The provider must not be null. Leaving here also skips the SameLine at the end, so the
    // caller's next button starts the row itself.
    if (is_ps2(m) || !p->install_package) return;
    const char *ext = or_text(p->package_extension, ".psxwren");
    const char *filter = or_text(p->package_type_label, "PSXTarvex mod package (.psxwren)");
    char label[96], pattern[64];
    snprintf(label, sizeof label, label_format, ext);
    // The extension brings its own dot: .psxwren becomes *.psxwren.
    snprintf(pattern, sizeof pattern, "*%s", ext);
    // The callback holds the model by pointer, so the model has to outlive an open picker.
    if (tui::button(label))
        ui_pick_file(m, "Install Mod Package", {pattern}, filter,
                     [m](const char *path) { mod_install_package(m, path); });
    ImGui::SameLine();
}

// Tests every callback that its helpers use unchecked, option_at and set_option included, and
// draws nothing if one is missing. The list is drawn before the detail pane, so a row clicked
// there shows its details in the same frame.
void draw_mod_features(LauncherModel *m, const LauncherTheme &t) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (m->prep_busy || !p || !p->feature_count || !p->feature_at || !p->option_at || !p->set_feature_enabled ||
        !p->set_option)
        return;
    const int n = p->feature_count(p->user_data);
    const bool ps2 = is_ps2(m);
    draw_mod_install_button(m, "Install %s");
    if (tui::button("Disable all")) disable_all_mod_features(m);
    if (ImGui::IsItemHovered()) tui::tooltip(ps2 ? "Disable every mod feature" : "Disable every installed mod feature");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300);
    ImGui::InputTextWithHint("##mod_search", ps2 ? "Search mods..." : "Search features, groups, packages...",
                             m->mod_search, sizeof m->mod_search);
    if (m->mod_note[0]) tui::text_wrapped_colored(t.warn, m->mod_note);
    vgap(4);

    std::vector<ModFeatureListItem> rows;
    int first_listed = -1;
    bool selected_listed = false;
    if (n < 1) {
        m->mod_feature_index = 0;
    } else {
        // The provider may have fewer features than on the last frame, so the index is pulled back
        // to the last one before it is used.
        if (m->mod_feature_index >= n) m->mod_feature_index = n - 1;
        rows.reserve(n);
        for (int i = 0; i < n; ++i) {
            ModFeatureListItem item;
            memset(&item, 0, sizeof item);
            item.index = i;
            if (!fill_feature(p, i, &item.feature) || hidden_feature(p, item.feature)) continue;
            // Both are noted before the search filter, so a search that hides the selected row
            // does not move the selection.
            if (first_listed < 0) first_listed = i;
            if (i == m->mod_feature_index) selected_listed = true;
            if (mod_feature_text_matches(m->mod_search, item.feature)) rows.push_back(item);
        }
    }
    // Stable, so features that compare equal keep the provider's order and do not swap places
    // between frames.
    std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
    // Replaces only a selection that is hidden or could not be read: with the top row or, if the
    // search left no rows, with the first listable feature.
    if (!selected_listed && first_listed >= 0) m->mod_feature_index = rows.empty() ? first_listed : rows[0].index;
    draw_feature_list(m, t, rows, first_listed >= 0);
    ImGui::SameLine();
    draw_feature_detail(m, t, first_listed >= 0);
}

// ---------------------------------------------------------------------------
// Quick Mods

void draw_quick_mods(LauncherModel *m, const LauncherTheme &) {
    eyebrow_tracked("Quick Mods");
    const TarvexLauncherCModProvider *p = m ? m->mod_provider : nullptr;
    if (!p || !p->feature_count || !p->feature_at || !p->set_feature_enabled) return;
    const int n = p->feature_count(p->user_data);
    std::vector<ModFeatureListItem> rows;
    for (int i = 0; i < n; ++i) {
        ModFeatureListItem item;
        memset(&item, 0, sizeof item);
        item.index = i;
        if (!fill_feature(p, i, &item.feature) || !item.feature.quick ||
            mod_console_settings_package(item.feature.package_id))
            continue;
        if (item.feature.developer_only && (p->hide_unlisted || !item.feature.enabled)) continue;
        rows.push_back(item);
    }
    std::stable_sort(rows.begin(), rows.end(), mod_feature_less);
    // These are conditions under which change_mod_feature refuses, tested here too so that the
    // rows look disabled instead of ignoring clicks.
    const bool disabled = m->closing || m->prep_busy || (mods_need_verified_game(m) && !mod_game_verified(m));
    begin_child("##quick_mod_list", ImVec2(0, 0), 0, 0);
    if (disabled) ImGui::BeginDisabled();
    for (const ModFeatureListItem &row : rows) {
        const TarvexLauncherCModFeature &f = row.feature;
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        bool on = f.enabled != 0;
        bool toggled = tui::checkbox("##enabled", &on);
        // Taken after the box and again after the name, so the tooltip covers both.
        bool hovered = ImGui::IsItemHovered();
        ImGui::SameLine();
        tui::text_wrapped(f.name);
        hovered = hovered || ImGui::IsItemHovered();
        // Text has no id: a click on it may start a window move first.
        if (!toggled && !disabled && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
            ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
            // The name acts as part of the box. The toggled test above keeps one click from
            // flipping the state twice.
            on = !on;
            toggled = true;
        }
        if (toggled) change_mod_feature(m, f, on);
        // A feature that needs attention shows its own status, the others the shared note; an
        // empty text gives no tooltip.
        const char *tip = f.needs_attention ? f.status : m->mod_note;
        if (hovered && tip[0]) tui::tooltip(tip);
        ImGui::PopID();
        ImGui::PopID();
    }
    if (disabled) ImGui::EndDisabled();
    end_child();
}
