// The mods page's "Installed packages" view: search, install, the package
// list and the selected package's details, versions, removal and package
// options; and the author line with its links, which the features view
// shares. Every change goes straight to the provider.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "imgui_compat.h"
#include "launcher_services.h"
#include "launcher_widgets.h"
#include "mod_screens.h"
#include "mods_setup.h"

namespace {

// The record is zeroed before the provider fills it, so a field the provider leaves alone reads as
// zero or empty. mod_terminate runs before a caller reads the strings. On false, callers must skip
// the record.
bool fill_package(const TarvexLauncherCModProvider *p, int index, TarvexLauncherCModPackage *out) {
    memset(out, 0, sizeof *out);
    if (!p->package_at(p->user_data, index, out)) return false;
    mod_terminate(out);
    return true;
}

// Both the list and the detail pane apply this test, so a hidden package cannot be shown in detail
// through a leftover selection index.
bool listed(const TarvexLauncherCModProvider *p, const TarvexLauncherCModPackage &pkg) {
    return launcher_mod_package_listed(p, pkg.id) && !mod_console_settings_package(pkg.id);
}

// All five callbacks are needed. If one is missing, draw_package_detail shows the package-wide
// switch and options, and the list rows show an enabled or disabled tag.
bool has_features(const TarvexLauncherCModProvider *p) {
    return p->feature_count && p->feature_at && p->option_at && p->set_feature_enabled && p->set_option;
}

// IsItemHovered refers to the last item submitted, so this has to be called right after the
// option's control and before anything else is drawn.
void option_tooltip(const TarvexLauncherCModOption &o) {
    if (!o.description[0] || !ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(420);
    ImGui::TextUnformatted(o.description);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// Returns true on the frame a choice is clicked, with the new value already in buffer. The caller
// does the saving.
bool draw_package_choice(const TarvexLauncherCModProvider *p, const TarvexLauncherCModPackage &pkg,
                         const TarvexLauncherCModOption &o, char *buffer) {
    mod_option_control(o.label);
    std::vector<TarvexLauncherCModChoice> choices;
    for (int i = 0; i < o.choice_count && p->package_choice_at; ++i) {
        TarvexLauncherCModChoice c;
        memset(&c, 0, sizeof c);
        // A choice the provider refuses is left out, so positions in the vector can differ from
        // provider indexes. The code below works with values, not indexes.
        if (!p->package_choice_at(p->user_data, pkg.id, o.id, i, &c)) continue;
        mod_terminate(&c);
        choices.push_back(c);
    }
    // The closed combo shows the stored value itself when no choice matches it, so a value that
    // has dropped out of the list stays visible.
    const char *preview = o.value;
    for (const TarvexLauncherCModChoice &c : choices)
        if (strcmp(c.value, o.value) == 0) {
            preview = c.label[0] ? c.label : c.value;
            break;
        }
    bool changed = false;
    if (ImGui::BeginCombo("##choice", preview)) {
        for (size_t i = 0; i < choices.size(); ++i) {
            ImGui::PushID((int)i);
            const bool current = strcmp(choices[i].value, o.value) == 0;
            if (ImGui::Selectable(choices[i].label, current)) {
                // The 128 here must agree with the size of the buffer in draw_package_options,
                // since a bare pointer carries no size.
                snprintf(buffer, 128, "%s", choices[i].value);
                changed = true;
            }
            if (current) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return changed;
}

// Draws one control per option and sends a changed value to the provider as text, whatever the
// option's type. Nothing is held back for a later save.
void draw_package_options(LauncherModel *m, const LauncherTheme &t, const TarvexLauncherCModPackage &pkg) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!p->package_option_at) return;
    std::string group;
    for (int i = 0; i < pkg.option_count; ++i) {
        TarvexLauncherCModOption o;
        memset(&o, 0, sizeof o);
        if (!p->package_option_at(p->user_data, pkg.id, i, &o)) continue;
        mod_terminate(&o);
        if (m->mod_search[0]) {
            // The option is searched by putting its label, description and group into a copy of
            // the package and reusing mod_text_matches. The copy keeps the package's id and
            // author, so a search that matches either of those keeps every option visible.
            TarvexLauncherCModPackage probe = pkg;
            snprintf(probe.name, sizeof probe.name, "%s", o.label);
            // The whole group (at most 95 bytes) and as much of the description as fits.
            snprintf(probe.description, sizeof probe.description, "%.414s %.95s", o.description, o.group);
            if (!mod_text_matches(m->mod_search, probe)) continue;
        }
        // A heading is drawn when the group differs from that of the previous option drawn, so the
        // provider's order matters: groups A, A, B, A give three headings. Options removed by the
        // search do not take part.
        if (group != o.group) {
            group = o.group;
            ImGui::Spacing();
            tui::text_colored(t.accent, group.empty() ? "General" : group.c_str());
            ImGui::Separator();
        }
        // Options may share a label, so the option id keeps their ImGui state apart.
        ImGui::PushID(o.id);
        // Controls edit this copy and o.value keeps the stored text, which draw_package_choice
        // still compares against.
        char buffer[128];
        snprintf(buffer, sizeof buffer, "%s", o.value);
        bool changed = false;
        // Type 0 is a checkbox, 1 a choice list, 3 text and 4 a binding. Any other number gets the
        // integer control.
        switch (o.type) {
        case 0: {
            // The comparison is exact: "True", "1" or an empty value all show as unticked.
            bool on = strcmp(buffer, "true") == 0;
            if (tui::checkbox(o.label, &on)) {
                snprintf(buffer, sizeof buffer, "%s", on ? "true" : "false");
                changed = true;
            }
            break;
        }
        case 1: changed = draw_package_choice(p, pkg, o, buffer); break;
        case 3: changed = draw_mod_text_option(m, pkg.id, nullptr, o, buffer, sizeof buffer); break;
        case 4: changed = draw_mod_binding_option(o, buffer, sizeof buffer); break;
        default: changed = draw_mod_integer_option(o, buffer, sizeof buffer); break;
        }
        option_tooltip(o);
        if (changed) {
            // A missing callback is reported in the same way as a refused change. The refresh that
            // follows runs in both cases.
            if (!p->set_package_option || !p->set_package_option(p->user_data, pkg.id, o.id, buffer)) mod_note_error(m);
            mod_refresh_bios(m);
        }
        ImGui::PopID();
    }
}

// The picker needs all three version callbacks and at least two installed versions; with one there
// is nothing to switch to. It continues the current row, so it must follow the item it should sit
// beside.
void draw_versions(LauncherModel *m, const TarvexLauncherCModPackage &pkg) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!p->package_version_count || !p->package_version_at || !p->select_package_version) return;
    const int n = p->package_version_count(p->user_data, pkg.id);
    if (n <= 1) return;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(170);
    const bool open = ImGui::BeginCombo("##mod_version", pkg.version);
    ui_probe_last("combo", "##mod_version", ImGui::GetColorU32(ImGuiCol_Text));
    if (open) {
        for (int i = 0; i < n; ++i) {
            TarvexLauncherCModVersion v;
            memset(&v, 0, sizeof v);
            if (!p->package_version_at(p->user_data, pkg.id, i, &v)) continue;
            mod_terminate(&v);
            ImGui::PushID(i);
            // The provider is called only when the row is clicked, because && stops at a false
            // Selectable. The error note is set only if the provider then refuses.
            if (ImGui::Selectable(v.text, v.current != 0) &&
                !p->select_package_version(p->user_data, pkg.id, v.text))
                mod_note_error(m);
            if (v.current) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) tui::tooltip("Select an installed version (rollback)");
}

// Removal takes two steps: the button opens a modal, and the modal's own button calls the provider
// with both id and version, so the version on display is the one named for removal.
void draw_remove(LauncherModel *m, const TarvexLauncherCModPackage &pkg) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!pkg.removable) return;
    ImGui::SameLine();
    // ImGui finds the popup by its title, so this string must equal the one given to
    // BeginPopupModal, at the same ID stack level.
    if (tui::button("Remove")) ImGui::OpenPopup("Remove mod package?");
    // This runs on every frame, not just on the click, because the modal stays open over many
    // frames. EndPopup may be called only after it returned true.
    if (!ImGui::BeginPopupModal("Remove mod package?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    char text[300];
    snprintf(text, sizeof text, "Remove %s %s from this installation?", pkg.name, pkg.version);
    tui::text_wrapped(text);
    if (tui::button("Cancel", ImVec2(110, 0))) ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (tui::button("Remove##confirm", ImVec2(110, 0))) {
        if (p->remove_package && p->remove_package(p->user_data, pkg.id, pkg.version)) {
            // After a removal the selection steps back one place, for example from 3 to 2, while 0
            // stays 0. The list is drawn before this pane, so if the new index is not a listed
            // package, draw_mod_packages corrects it on the next frame.
            if (m->mod_selected_package > 0) --m->mod_selected_package;
        } else {
            mod_note_error(m);
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Reads the selected package afresh on each frame, so a change made through the provider shows up
// without a cached copy to update.
void draw_package_detail(LauncherModel *m, const LauncherTheme &t) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    begin_child("##mod_detail", ImVec2(0, 0), kChildBorder, 0);
    TarvexLauncherCModPackage pkg;
    // The order matters: listed reads pkg.id, which is usable only once fill_package has
    // succeeded. The early return still has to close the child window.
    if (!fill_package(p, m->mod_selected_package, &pkg) || !listed(p, pkg)) {
        tui::text_colored(t.text_muted, "Install or select a package to configure it.");
        end_child();
        return;
    }
    tui::text_colored(t.accent2, pkg.name);
    ImGui::SameLine();
    tui::text_colored(t.text_muted, pkg.version);
    if (pkg.author[0]) draw_linkified_mod_author(pkg.author, pkg.links, pkg.link_count, t);
    if (pkg.description[0]) tui::text_wrapped(pkg.description);
    if (pkg.homepage_url[0]) {
        tui::text_colored(t.text_muted, "Source: ");
        ImGui::SameLine(0, 0);
        mod_link(pkg.homepage_label[0] ? pkg.homepage_label : "Project page", pkg.homepage_url, t);
    }
    if (pkg.license[0]) {
        char line[96];
        snprintf(line, sizeof line, "License: %s", pkg.license);
        tui::text_colored(t.text_muted, line);
    }
    ImGui::Spacing();
    const bool features = has_features(p);
    // With the full feature interface, packages are not switched or configured here; that leaves
    // the details, versions and removal.
    if (!features) {
        bool on = pkg.enabled != 0;
        if (tui::checkbox("Enabled", &on)) {
            if (!p->set_package_enabled || !p->set_package_enabled(p->user_data, pkg.id, on ? 1 : 0)) mod_note_error(m);
            mod_refresh_bios(m);
        }
    }
    draw_versions(m, pkg);
    draw_remove(m, pkg);
    ImGui::Separator();
    if (!features) draw_package_options(m, t, pkg);
    end_child();
}

}  // namespace

// A plain substring search in name, id, author and description, joined by spaces. "SKY" finds
// "Blue Sky". The words of a query must stand next to each other in the joined text, and an empty
// or null query matches every package.
bool mod_text_matches(const char *query, const TarvexLauncherCModPackage &pkg) {
    if (!query || !*query) return true;
    std::string text = std::string(pkg.name) + " " + pkg.id + " " + pkg.author + " " + pkg.description;
    std::string q(query);
    // The cast to unsigned char is required: tolower is undefined for negative values, which bytes
    // of UTF-8 text can be where char is signed.
    for (char &c : text) c = (char)tolower((unsigned char)c);
    for (char &c : q) c = (char)tolower((unsigned char)c);
    return text.find(q) != std::string::npos;
}

// Splits the author text into plain runs and links, from left to right. For "Ann and Bob" with
// links for both names, it draws the link Ann, the text " and " (bytes 3 to 8) and the link Bob,
// then stops at length 11. With no links the whole text is drawn plain.
void draw_linkified_mod_author(const char *author, const TarvexLauncherCModAuthorLink *links, int link_count,
                               const LauncherTheme &t) {
    if (!author || !*author) return;
    tui::text_colored(t.text_muted, "by: ");
    ImGui::SameLine(0, 0);
    if (link_count < 1) {
        tui::text_colored(t.text_muted, author);
        return;
    }
    // At most eight entries are read, whatever count is passed in.
    if (link_count > 8) link_count = 8;
    const size_t length = strlen(author);
    size_t at = 0;
    for (;;) {
        int best = -1;
        size_t best_pos = length;
        for (int i = 0; i < link_count; ++i) {
            // An empty name must be skipped: strstr would find it at once, the position would not
            // advance and the loop would never end.
            if (!links[i].name[0] || !links[i].url[0]) continue;
            const char *hit = strstr(author + at, links[i].name);
            // The earliest hit wins. With two names at the same position, the strict comparison
            // keeps the one that comes first in links, so a longer name must precede its own
            // prefix to be linked whole.
            if (hit && (size_t)(hit - author) < best_pos) {
                best_pos = (size_t)(hit - author);
                best = i;
            }
        }
        if (best < 0) {
            tui::text_colored(t.text_muted, std::string(author + at).c_str());
            return;
        }
        if (best_pos > at) {
            tui::text_colored(t.text_muted, std::string(author + at, best_pos - at).c_str());
            ImGui::SameLine(0, 0);
        }
        ImGui::PushID(best);
        mod_link(links[best].name, links[best].url, t);
        ImGui::PopID();
        at = best_pos + strlen(links[best].name);
        // Returning before SameLine when the text is used up keeps the next widget from being
        // pulled onto the author row.
        if (at >= length) return;
        ImGui::SameLine(0, 0);
    }
}

// Draws the search row, the list on the left and the detail pane on the right. Nothing is drawn
// while a preparation job runs or when the provider cannot enumerate packages.
void draw_mod_packages(LauncherModel *m, const LauncherTheme &t) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (m->prep_busy || !p || !p->package_count || !p->package_at) return;
    const bool features = has_features(p);
    draw_mod_install_button(m, "Install %s");
    ImGui::SetNextItemWidth(300);
    ImGui::InputTextWithHint("##mod_search", "Search mods and options...", m->mod_search, sizeof m->mod_search);
    if (m->mod_note[0]) {
        ImGui::SameLine();
        tui::text_colored(t.warn, m->mod_note);
    }
    ImGui::Spacing();

    begin_child("##mod_list", ImVec2(300, 0), kChildBorder, 0);
    const int n = p->package_count(p->user_data);
    int first = -1, drawn = 0;
    bool selected_listed = false;
    for (int i = 0; i < n; ++i) {
        TarvexLauncherCModPackage pkg;
        if (!fill_package(p, i, &pkg) || !listed(p, pkg)) continue;
        // The first listed package and the presence of the selected one are recorded before the
        // search filter, so typing a query that hides the selected row does not change the
        // selection.
        if (first < 0) first = i;
        if (i == m->mod_selected_package) selected_listed = true;
        if (!mod_text_matches(m->mod_search, pkg)) continue;
        // The row keeps the provider's index rather than its position on screen, because
        // mod_selected_package is later passed to package_at.
        ImGui::PushID(i);
        char label[196];
        if (features)
            snprintf(label, sizeof label, "%s\n%s", pkg.name, pkg.version);
        else
            snprintf(label, sizeof label, "%s\n%s  %s", pkg.name, pkg.version,
                     pkg.enabled ? "[enabled]" : "[disabled]");
        if (tui::selectable(label, i == m->mod_selected_package, 0, ImVec2(0, 52))) m->mod_selected_package = i;
        if (pkg.needs_attention) tui::text_wrapped_colored(t.warn, pkg.status);
        ImGui::PopID();
        ++drawn;
    }
    if (!drawn) tui::text_colored(t.text_muted, "No matching packages.");
    // Repairs a selection that is out of range or not listed. It must happen before
    // draw_package_detail, which uses the index in the same frame. If no package is listed, the
    // index stays and the detail pane shows its hint.
    if (!selected_listed && first >= 0) m->mod_selected_package = first;
    end_child();
    ImGui::SameLine();
    draw_package_detail(m, t);
}

// Accepts a null provider, so the two functions below need no check of their own.
bool mod_failed_packages_offered(const TarvexLauncherCModProvider *p) {
    return p && p->failed_package_count && p->failed_package_at;
}

// Reports 0 when the provider lacks the interface, so a loop over the count simply does nothing.
int mod_failed_package_count(const TarvexLauncherCModProvider *p) {
    return mod_failed_packages_offered(p) ? p->failed_package_count(p->user_data) : 0;
}

// The record is reset before the provider fills it, so no values from an earlier call remain. If
// the first check fails, out is left untouched.
bool mod_failed_package_at(const TarvexLauncherCModProvider *p, int index, LauncherFailedPackage *out) {
    if (!out || !mod_failed_packages_offered(p)) return false;
    *out = LauncherFailedPackage{};
    return p->failed_package_at(p->user_data, index, out) != 0;
}
