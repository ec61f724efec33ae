// The PSX settings pages: a responsive table of cards mixing the launcher's
// own rows with the runtime options and enhancement packages the game
// publishes through its mod provider, and the Faithful / Best picture
// presets. The provider is asked again on every frame; every record is
// zeroed before a call and terminated after it.
//
// The provider's feature record carries no separate category or note: its
// `group` serves as the category (an option in that group counts as
// ungrouped) and its `description` as the note shown on hover.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_widgets.h"
#include "mods_setup.h"
#include "settings_pages.h"
#include "settings_panels.h"

// Builds the pages by reading provider features and options through feature_at and option_at,
// placing each option on a card with psx_runtime_class or under its own heading, and passing the
// matches to draw_mod_feature_option. The presets run off the tables below: psx_preset_each finds
// the rows the game offers, and the availability test, the current label and the apply step share
// it, so they agree on which rows count. Applying writes provider options first, then feature
// switches, then the launcher's own settings, and stops at the first failure. Matching is by ID
// text, so the strings here must equal those the provider reports.
const char *const kPsxSettingsPackage = "psx.runtime.settings";

namespace {

// Indexed by page number, in step with kCards. Each name doubles as the feature ID that
// psx_page_headings looks up in the settings package.
constexpr const char *kPages[3] = {"general", "display", "pgxp"};
// These names are also the keys psx_settings_card compares to choose a card's content, so a
// renamed card draws an empty frame until its branch is renamed too. A null third entry means the
// page has two cards.
constexpr const char *kCards[3][3] = {
    {"System", "Audio", "Input"}, {"Display", "Image", "Effects"}, {"PGXP", "PGXP CPU", nullptr}};

// Each row gives package, feature, option, Faithful value and Best value; a null feature accepts
// any feature of the package. Rows with the same value twice still matter: video.bloom at "1"
// makes the label "Custom", and either preset puts it back to "0". Keep the array size equal to
// the row count, since an unfilled row would hand null strings to strcmp.
constexpr PsxPresetValue kPsxPreset[14] = {
    {"psx.enhancement.image-filtering", "image-filtering", "smoothing", "sharp", "smooth"},
    {"psx.enhancement.image-filtering", "image-filtering", "texture_filtering", "nearest", "bilinear"},
    {"psx.enhancement.image-filtering", "image-filtering", "fmv_filtering", "nearest", "bicubic"},
    {"psx.runtime.settings", nullptr, "video.geometry_correction", "false", "true"},
    {"psx.runtime.settings", nullptr, "video.perspective_texturing", "false", "true"},
    {"psx.runtime.settings", nullptr, "video.antialiasing_mode", "off", "fxaa_hq"},
    {"psx.runtime.settings", nullptr, "video.dithering", "on", "fine"},
    {"psx.runtime.settings", nullptr, "video.texture_lod", "off", "mipmap"},
    {"psx.runtime.settings", nullptr, "video.anisotropic_filtering", "1", "16"},
    {"psx.runtime.settings", nullptr, "video.fmv_chroma_smoothing", "false", "true"},
    {"psx.runtime.settings", nullptr, "video.accurate_blending", "true", "true"},
    {"psx.runtime.settings", nullptr, "video.bloom", "0", "0"},
    {"psx.runtime.settings", nullptr, "video.post_shader", "", ""},
    {"psx.runtime.settings", nullptr, "video.supersample", "1", "1"},
};
// Kept apart from the table because it counts only when the launcher has no resolution list of its
// own.
constexpr PsxPresetValue kPsxPresetModResolution = {"psx.enhancement.internal-resolution", "internal-resolution",
                                                    "resolution", "1x", "4x"};
// The last field is the enabled state both presets demand. Faithful therefore also turns
// image-filtering on, and gets its look from the "sharp" and "nearest" option values.
constexpr PsxPresetSwitch kPsxPresetSwitches[3] = {{"psx.enhancement.image-filtering", "image-filtering", 1},
                                                   {"psx.enhancement.pgxp", "pgxp", 0},
                                                   {"psx.enhancement.crt-filter", "crt-filter", 0}};
constexpr PsxPresetSwitch kPsxPresetModResolutionSwitch = {"psx.enhancement.internal-resolution",
                                                           "internal-resolution", 1};

// Caps a fixed-size field the provider may have filled to its last byte, so strcmp cannot run past
// it. Taking the array by reference lets N be deduced; a plain pointer would not compile.
template <size_t N>
void terminate(char (&text)[N]) {
    text[N - 1] = '\0';
}

const TarvexLauncherCModProvider *provider(const LauncherModel *m) { return m ? m->mod_provider : nullptr; }

// Covers the feature callbacks only. Code that goes on to read options has to test option_at
// itself.
bool has_features(const TarvexLauncherCModProvider *p) { return p && p->feature_count && p->feature_at; }

// The caller must have checked has_features. The record is cleared before the call, so a failed
// read still wipes what out held.
bool feature_at(const TarvexLauncherCModProvider *p, int index, TarvexLauncherCModFeature &out) {
    memset(&out, 0, sizeof out);
    if (!p->feature_at(p->user_data, index, &out, 0)) return false;
    terminate(out.id);
    terminate(out.package_id);
    terminate(out.name);
    terminate(out.group);
    terminate(out.description);
    return true;
}

// Needs a non-null option_at and a feature record filled by feature_at, because the package ID and
// the whole record go back to the provider to identify the option.
bool option_at(const TarvexLauncherCModProvider *p, const TarvexLauncherCModFeature &f, int index,
               TarvexLauncherCModOption &out) {
    memset(&out, 0, sizeof out);
    if (!p->option_at(p->user_data, f.package_id, &f, index, &out)) return false;
    terminate(out.id);
    terminate(out.label);
    terminate(out.group);
    terminate(out.value);
    return true;
}

bool starts_with(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// An option's heading, or null when it has none (empty, the feature's
// category or its name).
const char *heading_of(const TarvexLauncherCModFeature &f, const TarvexLauncherCModOption &o) {
    // The result points into the option record, so it lives only as long as that record does.
    if (!o.group[0] || strcmp(o.group, f.group) == 0 || strcmp(o.group, f.name) == 0) return nullptr;
    return o.group;
}

// The launcher's own internal-resolution list, when the game gives one.
bool launcher_resolution_list(const LauncherModel *m) {
    // When this holds, the mod-provided resolution is left out of the preset walk, the preset
    // switches and the compact display rows, so only one of the two sources is in charge.
    return m->has_internal_resolution && m->internal_res_labels && m->internal_res_values && m->internal_res_count > 0;
}

// Needs a non-null choice_at. A choice that cannot be read is skipped rather than ending the
// search.
bool choice_offered(const TarvexLauncherCModProvider *p, const TarvexLauncherCModFeature &f,
                    const TarvexLauncherCModOption &o, const char *value) {
    for (int i = 0; i < o.choice_count; ++i) {
        TarvexLauncherCModChoice c;
        memset(&c, 0, sizeof c);
        if (!p->choice_at(p->user_data, f.package_id, &f, &o, i, &c)) continue;
        terminate(c.value);
        if (strcmp(c.value, value) == 0) return true;
    }
    return false;
}

// Looks up a preset row in the live provider data. On true, feature and option hold the matching
// records; on false they hold whatever was read last and must not be used.
bool psx_preset_entry(const LauncherModel *m, const PsxPresetValue &row, TarvexLauncherCModFeature &feature,
                      TarvexLauncherCModOption &option) {
    const TarvexLauncherCModProvider *p = provider(m);
    if (!has_features(p) || !p->option_at) return false;
    const int count = p->feature_count(p->user_data);
    for (int i = 0; i < count; ++i) {
        if (!feature_at(p, i, feature) || strcmp(feature.package_id, row.package) != 0) continue;
        if ((row.feature && strcmp(feature.id, row.feature) != 0) || feature.option_count <= 0) continue;
        for (int j = 0; j < feature.option_count; ++j) {
            if (!option_at(p, feature, j, option) || strcmp(option.id, row.option) != 0) continue;
            // The first option with the right ID settles the answer; later features are not
            // searched for a writable one.
            if (option.read_only) return false;
            if (option.type != 1) return true;
            if (!p->choice_at || option.choice_count <= 0) return false;
            // Both values must be on offer, so the two presets cover the same rows. If
            // video.dithering offers "on" but not "fine", Faithful leaves it alone as well.
            return choice_offered(p, feature, option, row.faithful) && choice_offered(p, feature, option, row.best);
        }
    }
    return false;
}

// Calls visit(row, feature, option) for every preset row the game can take;
// a false answer stops the walk with -1, else the number of rows visited.
template <typename F>
int psx_preset_each(const LauncherModel *m, F &&visit) {
    // The visitor receives references to these shared records, which the next row overwrites, so
    // it must copy anything it wants to keep.
    static TarvexLauncherCModFeature feature;  // 4 KiB each: kept off the stack
    static TarvexLauncherCModOption option;
    int n = 0;
    for (const PsxPresetValue &row : kPsxPreset) {
        if (!psx_preset_entry(m, row, feature, option)) continue;
        if (!visit(row, feature, option)) return -1;
        ++n;
    }
    if (!launcher_resolution_list(m) && psx_preset_entry(m, kPsxPresetModResolution, feature, option)) {
        if (!visit(kPsxPresetModResolution, feature, option)) return -1;
        ++n;
    }
    return n;
}

// Falls back to a fixed message when the provider has no last_error callback, or it returns null
// or empty text. draw_preset_row shows the result under the buttons.
void note_failure(LauncherModel *m) {
    const TarvexLauncherCModProvider *p = provider(m);
    const char *e = p && p->last_error ? p->last_error(p->user_data) : nullptr;
    copy_str(m->mod_error, sizeof m->mod_error, e && *e ? e : "The mod operation failed.");
}

// Gives -1 when the value is absent and the lowest index when it is repeated. It does not test the
// value array for null, so callers do that first.
int first_index_of(const LauncherModel *m, int32_t value) {
    for (int i = 0; i < m->internal_res_count; ++i)
        if (m->internal_res_values[i] == value) return i;
    return -1;
}

// g_th can be null, in which case a default theme, built once on first use, stands in.
const LauncherTheme &current_theme() {
    static const LauncherTheme kFallback = launcher_theme_for_game(nullptr);
    return g_th ? *g_th : kFallback;
}

void draw_preset_row(LauncherModel *m) {
    ImGui::AlignTextToFramePadding();
    tui::text("Picture preset");
    ImGui::SameLine();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    tui::text(psx_current_preset(m));
    ImGui::PopStyleColor();
    const bool available = psx_preset_available(m);
    // Disabling greys the buttons out, and the separate test of available guards the action. The
    // button call comes first in each condition so that the button is drawn even when the preset
    // cannot be applied.
    ImGui::BeginDisabled(!available);
    if (tui::button("Faithful") && available) psx_apply_preset(m, false);
    ImGui::SameLine();
    if (tui::button("Best") && available) psx_apply_preset(m, true);
    ImGui::EndDisabled();
    // AllowWhenDisabled lets the explanation appear even while the presets are unavailable.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(360.0f);
        tui::text("Faithful: native resolution, 4:3, original geometry, nearest filtering and PS1 dithering.");
        tui::text("Best: high resolution, corrected geometry/textures and higher-quality filtering. More GPU work; "
                  "hardware may limit resolution.");
        tui::text("Both use 4:3 and keep original game timing and motion. A preset sets only the settings this game "
                  "offers. Audio, bindings, cards and game-specific tuning are retained. Applies next launch; "
                  "explicit command-line and environment overrides still win.");
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    // Why the last preset stopped part way; the next preset clears it.
    if (m->mod_error[0]) tui::text_wrapped_colored(current_theme().accent, m->mod_error);
}

void tuning_header(LauncherModel *m, const char *feature_id, const char *card) {
    // A counting pass with draw off comes first, so no empty header appears when the game has no
    // matching rows.
    if (psx_runtime_rows(m, feature_id, card, nullptr, false) <= 0) return;
    if (ImGui::CollapsingHeader("PGXP tuning", ImGuiTreeNodeFlags_DefaultOpen))
        psx_runtime_rows(m, feature_id, card, nullptr, true);
}

}  // namespace

// For example, 1500 gives three columns, 1499 gives two and 839 gives one.
int psx_page_columns(float width) { return width >= 1500.0f ? 3 : width >= 840.0f ? 2 : 1; }

bool psx_mod_changes_locked(const LauncherModel *m) {
    if (m->closing || m->prep_busy) return true;
    // For a disc-based profile, changes stay locked until a disc is chosen, its path is non-empty
    // and its verdict is exactly 1. Other profiles are held back only by the closing and busy
    // flags above.
    return lm_profile_disc_based(m) && !(m->has_rom && m->rom_path[0] && m->disc_verdict == 1);
}

// Returns the first feature whose package and ID both match. out doubles as the scan buffer, so
// after a false answer it may hold some other feature.
bool psx_feature(const LauncherModel *m, const char *package, const char *feature_id, TarvexLauncherCModFeature &out) {
    const TarvexLauncherCModProvider *p = provider(m);
    if (!has_features(p)) return false;
    const int count = p->feature_count(p->user_data);
    for (int i = 0; i < count; ++i)
        if (feature_at(p, i, out) && strcmp(out.package_id, package) == 0 && strcmp(out.id, feature_id) == 0)
            return true;
    return false;
}

bool psx_has_pgxp_page(const LauncherModel *m) {
    static TarvexLauncherCModFeature f;
    return psx_feature(m, kPsxSettingsPackage, "pgxp", f);
}

// Lists each distinct heading once, in the order the options first mention it. The text is copied
// into strings because heading_of points into a record that is gone after each pass of the loop.
std::vector<std::string> psx_page_headings(const LauncherModel *m, const char *feature_id) {
    std::vector<std::string> out;
    const TarvexLauncherCModProvider *p = provider(m);
    static TarvexLauncherCModFeature f;
    if (!p || !p->option_at || !psx_feature(m, kPsxSettingsPackage, feature_id, f)) return out;
    for (int i = 0; i < f.option_count; ++i) {
        TarvexLauncherCModOption o;
        if (!option_at(p, f, i, o)) continue;
        const char *h = heading_of(f, o);
        if (h && std::find(out.begin(), out.end(), h) == out.end()) out.emplace_back(h);
    }
    return out;
}

// Maps an option to the card name that psx_runtime_rows compares against. The order of the tests
// matters: everything in the pgxp feature is "PGXP" whatever its ID, and an ID no test recognises
// ends up as "Effects", so a new option still shows there if it belongs to the display feature.
const char *psx_runtime_class(const char *feature_id, const char *id, bool pgxp_feature) {
    if (strcmp(feature_id, "pgxp") == 0) return "PGXP";
    // With a pgxp feature present, these options go under the tuning header on the PGXP card.
    // Without one, the later test for the same prefix sends them to "Display", so they stay
    // reachable.
    if (starts_with(id, "video.pgxp_") && pgxp_feature) return "PGXP tuning";
    if (starts_with(id, "audio.")) return "Audio";
    if (starts_with(id, "controller.")) return "Input";
    // Only the presets set these two; no card shows them.
    if (strcmp(id, "video.geometry_correction") == 0 || strcmp(id, "video.perspective_texturing") == 0)
        return "Picture";
    if (starts_with(id, "video.pgxp_")) return "Display";
    if (strcmp(id, "video.fast_boot") == 0 || strcmp(id, "video.bios_hle") == 0 ||
        strcmp(id, "video.low_latency_input") == 0 || starts_with(id, "runtime.") || starts_with(id, "memcard."))
        return "System";
    static const char *const kImage[] = {"video.fov_scale",           "video.texture_lod",
                                         "video.anisotropic_filtering", "video.fmv_chroma_smoothing",
                                         "video.accurate_blending",   "video.dithering"};
    for (const char *name : kImage)
        if (strcmp(id, name) == 0) return "Image";
    return "Effects";
}

// Counts the matching options and draws them only when draw is set. A non-null group selects the
// options under that heading and ignores card; a null group selects options without a heading
// whose class equals card. Each option thus appears either on a fixed card or under its heading,
// not both.
int psx_runtime_rows(LauncherModel *m, const char *feature_id, const char *card, const char *group, bool draw) {
    const TarvexLauncherCModProvider *p = provider(m);
    TarvexLauncherCModFeature f;
    if (!p || !p->option_at || !psx_feature(m, kPsxSettingsPackage, feature_id, f)) return 0;
    bool pgxp_feature = false;
    // Only the class lookup needs to know whether a pgxp feature exists, so a heading query skips
    // the extra scan.
    if (!group) {
        TarvexLauncherCModFeature probe;
        pgxp_feature = psx_feature(m, kPsxSettingsPackage, "pgxp", probe);
    }
    if (draw) {
        // Package and feature IDs scope the widgets, so equal option IDs in two features do not
        // clash. The pushes must match the pops at the end, which is why the function has no
        // return in between.
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.id);
        ImGui::BeginDisabled(psx_mod_changes_locked(m));
    }
    int matches = 0;
    for (int i = 0; i < f.option_count; ++i) {
        TarvexLauncherCModOption o;
        if (!option_at(p, f, i, o)) continue;
        const char *h = heading_of(f, o);
        const bool match = group ? h && strcmp(h, group) == 0
                                 : !h && card && strcmp(psx_runtime_class(f.id, o.id, pgxp_feature), card) == 0;
        if (!match) continue;
        ++matches;
        if (draw) draw_mod_feature_option(m, f, o);
    }
    if (draw) {
        ImGui::EndDisabled();
        ImGui::PopID();
        ImGui::PopID();
    }
    return matches;
}

// Draws a collapsible block for each feature of the package, and nothing at all if the game does
// not publish it, so cards can call this unconditionally.
void psx_package_group(LauncherModel *m, const char *package) {
    const TarvexLauncherCModProvider *p = provider(m);
    if (!has_features(p) || !p->option_at) return;
    const bool pgxp_addon = strcmp(package, "psx.enhancement.pgxp") == 0;
    const int count = p->feature_count(p->user_data);
    for (int i = 0; i < count; ++i) {
        TarvexLauncherCModFeature f;
        if (!feature_at(p, i, f) || strcmp(f.package_id, package) != 0) continue;
        ImGui::PushID(package);
        ImGui::PushID(f.id);
        // A feature without a name is titled by its ID.
        const char *title = f.name[0] ? f.name : f.id;
        const bool open = ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen);
        ui_probe_last("header", title, ImGui::GetColorU32(ImGuiCol_Text));
        if (open) {
            ImGui::BeginDisabled(psx_mod_changes_locked(m));
            row_label_right(pgxp_addon ? "CPU/culling add-on" : "Enabled", current_theme(), ImGui::GetFrameHeight());
            bool on = f.enabled != 0;
            if (tui::checkbox("##enabled", &on)) change_mod_feature(m, f, on);
            if (pgxp_addon && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                tui::tooltip("The visual vertex and texture corrections work independently. This add-on also enables "
                             "its saved CPU propagation and precise-culling options. Precise culling can change game "
                             "math.");
            // Nested inside the lock above: the lock covers the checkbox and the options, while
            // this one greys out only the options of a switched-off feature, leaving its checkbox
            // usable.
            ImGui::BeginDisabled(!f.enabled);
            for (int j = 0; j < f.option_count; ++j) {
                TarvexLauncherCModOption o;
                if (option_at(p, f, j, o)) draw_mod_feature_option(m, f, o);
            }
            ImGui::EndDisabled();
            ImGui::EndDisabled();
            if (f.description[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
                tui::tooltip(f.description);
        }
        ImGui::PopID();
        ImGui::PopID();
    }
}

// The feature IDs and class names passed in these branches must agree with psx_runtime_class. A
// class that no branch asks for, such as "Picture", is on no card.
void psx_settings_card(LauncherModel *m, const LauncherTheme &theme, const char *card) {
    if (begin_child(card, ImVec2(ImGui::GetContentRegionAvail().x, 0), kChildBorder | kChildAutoResizeY, 0)) {
        if (strcmp(card, "Display") == 0) {
            draw_display_controls(m, theme);
            tuning_header(m, "display", "Display");
        } else if (strcmp(card, "Image") == 0) {
            eyebrow_tracked("IMAGE QUALITY");
            psx_package_group(m, "psx.enhancement.image-filtering");
            psx_runtime_rows(m, "display", "Image", nullptr, true);
        } else if (strcmp(card, "Effects") == 0) {
            eyebrow_tracked("EFFECTS AND PRESENTATION");
            psx_runtime_rows(m, "display", "Effects", nullptr, true);
            psx_package_group(m, "psx.enhancement.crt-filter");
        } else if (strcmp(card, "PGXP") == 0) {
            eyebrow_tracked("PGXP");
            psx_runtime_rows(m, "pgxp", "PGXP", nullptr, true);
            tuning_header(m, "display", "PGXP tuning");
        } else if (strcmp(card, "PGXP CPU") == 0) {
            eyebrow_tracked("PGXP CPU AND CULLING");
            psx_package_group(m, "psx.enhancement.pgxp");
        } else if (strcmp(card, "System") == 0) {
            eyebrow_tracked("SYSTEM");
            if (m->system_file_name && *m->system_file_name) {
                ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14.0f, 8.0f));
                draw_named_system_file(m, theme);
                ImGui::PopStyleVar();
            } else {
                draw_system_controls(m, theme);
            }
            psx_runtime_rows(m, "general", "System", nullptr, true);
            psx_package_group(m, "psx.feature.rewind");
        } else if (strcmp(card, "Audio") == 0) {
            draw_audio_controls(m, theme);
            psx_runtime_rows(m, "general", "Audio", nullptr, true);
            psx_package_group(m, "psx.enhancement.enhanced-audio");
        } else if (strcmp(card, "Input") == 0) {
            draw_input_controls(m, theme);
            psx_runtime_rows(m, "general", "Input", nullptr, true);
        }
    }
    // Called whether or not begin_child returned true, because ImGui requires every BeginChild to
    // be paired with EndChild.
    end_child();
}

// A page outside 0 to 2 draws nothing, which also keeps the lookups in kPages and kCards in range.
// The preset row belongs to the display page alone.
void draw_psx_settings_page(LauncherModel *m, const LauncherTheme &theme, int page) {
    if (page < 0 || page > 2) return;
    if (page == 1) {
        draw_preset_row(m);
        ImGui::Spacing();
    }
    const float width = ImGui::GetContentRegionAvail().x;
    const int columns = psx_page_columns(width);
    const std::vector<std::string> headings = psx_page_headings(m, kPages[page]);
    // A global flag that holds for the whole table, so the widgets drawn inside can see it. It is
    // cleared after the table; a return added in between would leave it set for other screens.
    g_psx_compact_settings = true;
    if (ImGui::BeginTable("psx_settings_groups", columns, ImGuiTableFlags_SizingStretchSame, ImVec2(width, 0))) {
        const char *const *cards = kCards[page];
        ImGui::TableNextColumn();
        psx_settings_card(m, theme, cards[0]);
        // With one column the second card stays in the first card's cell and stacks below it.
        if (columns >= 2) ImGui::TableNextColumn();
        psx_settings_card(m, theme, cards[1]);
        if (cards[2]) {
            // With two columns the third card goes under the second in the right-hand cell, so the
            // first heading card starts a new row on the left. With one or three columns it gets a
            // cell of its own.
            if (columns != 2) ImGui::TableNextColumn();
            psx_settings_card(m, theme, cards[2]);
        }
        for (const std::string &heading : headings) {
            ImGui::TableNextColumn();
            // Puts heading cards in their own ID scope, so a heading spelled like a fixed card,
            // say "System", does not share that card's ID.
            ImGui::PushID(kPages[page]);
            if (begin_child(heading.c_str(), ImVec2(ImGui::GetContentRegionAvail().x, 0),
                            kChildBorder | kChildAutoResizeY, 0)) {
                std::string upper = heading;
                // The cast to unsigned char is required: toupper is undefined for negative values,
                // which non-ASCII bytes can be where char is signed.
                for (char &c : upper) c = (char)std::toupper((unsigned char)c);
                eyebrow_tracked(upper.c_str());
                psx_runtime_rows(m, kPages[page], nullptr, heading.c_str(), true);
            }
            end_child();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    g_psx_compact_settings = false;
}

void draw_psx_compact_display_rows(LauncherModel *m, const LauncherTheme &) {
    if (!launcher_resolution_list(m)) psx_package_group(m, "psx.enhancement.internal-resolution");
    psx_runtime_rows(m, "display", "Picture", nullptr, true);
    static TarvexLauncherCModFeature f;
    // The add-on is offered here only when there is no pgxp feature; otherwise the PGXP CPU card
    // on that page holds it.
    if (!psx_feature(m, kPsxSettingsPackage, "pgxp", f)) psx_package_group(m, "psx.enhancement.pgxp");
}

// The launcher's list serves the presets only if it holds both 1 and 1080, the values
// psx_apply_preset stores. With a list of 1, 2 and 4 the presets neither set nor check the
// resolution, and the mod's resolution stays out too because a list exists.
bool psx_native_resolution_preset(const LauncherModel *m) {
    if (!m->has_internal_resolution || !m->internal_res_labels || !m->internal_res_values) return false;
    return first_index_of(m, 1) >= 0 && first_index_of(m, 1080) >= 0;
}

// Needs the provider's write callbacks, unlocked settings and the renderer and interpolation
// choices. Beyond that, either a usable resolution list or one matching preset row is enough.
bool psx_preset_available(const LauncherModel *m) {
    const TarvexLauncherCModProvider *p = provider(m);
    if (!p || !p->option_at || !p->set_option || !p->set_feature_enabled) return false;
    if (psx_mod_changes_locked(m)) return false;
    if (!m->has_renderer_choice || !m->has_frame_interpolation) return false;
    if (psx_native_resolution_preset(m)) return true;
    return psx_preset_each(m, [](const PsxPresetValue &, const TarvexLauncherCModFeature &,
                                 const TarvexLauncherCModOption &) { return true; }) >= 1;
}

// Works out the label from live values, as no chosen preset is stored. It also reads "Custom"
// while the presets are unavailable, for instance while changes are locked.
const char *psx_current_preset(const LauncherModel *m) {
    if (!psx_preset_available(m)) return "Custom";
    bool faithful = true, best = true;
    psx_preset_each(m, [&](const PsxPresetValue &row, const TarvexLauncherCModFeature &,
                           const TarvexLauncherCModOption &o) {
        // Each flag survives only if every offered row matches. Rows whose two values are equal
        // cannot tell the presets apart, but a different value there clears both.
        faithful = faithful && strcmp(o.value, row.faithful) == 0;
        best = best && strcmp(o.value, row.best) == 0;
        return true;
    });
    if (psx_native_resolution_preset(m)) {
        // Takes the position of the stored resolution. With a list of 1, 720 and 1080 and a
        // setting of 1080, at is 2, so best survives and faithful is cleared; a value missing from
        // the list clears both.
        int at = -1;
        for (int i = 0; i < m->internal_res_count && at < 0; ++i)
            if (m->internal_res_values[i] == m->settings.internal_resolution) at = i;
        faithful = faithful && at >= 0 && at == first_index_of(m, 1);
        best = best && at >= 0 && at == first_index_of(m, 1080);
    }
    static TarvexLauncherCModFeature f;
    auto check_switch = [&](const PsxPresetSwitch &s) {
        // A switch in the wrong state rules out both presets at once, while a feature the game
        // lacks is passed over.
        if (psx_feature(m, s.package, s.feature, f) && f.enabled != s.enabled) faithful = best = false;
    };
    for (const PsxPresetSwitch &s : kPsxPresetSwitches) check_switch(s);
    if (!launcher_resolution_list(m)) check_switch(kPsxPresetModResolutionSwitch);
    const TarvexLauncherCSettings &s = m->settings;
    if (s.renderer_index != 1 || s.aspect_index != 0 || s.widescreen != 0 || s.frame_interpolation != 0 ||
        s.smooth_motion != 0)
        return "Custom";
    // If the offered rows cannot distinguish the presets, both flags hold and "Faithful" wins.
    return faithful ? "Faithful" : best ? "Best" : "Custom";
}

// There is no rollback: when a provider call fails, the options and switches already written stay,
// and the launcher's own settings below are not touched.
void psx_apply_preset(LauncherModel *m, bool best) {
    if (!psx_preset_available(m)) return;
    m->mod_error[0] = '\0';
    const TarvexLauncherCModProvider *p = m->mod_provider;
    const int set = psx_preset_each(m, [&](const PsxPresetValue &row, const TarvexLauncherCModFeature &f,
                                           const TarvexLauncherCModOption &o) {
        // A zero result from the provider becomes false, which ends the walk with -1. Each row is
        // looked up afresh, so it sees the provider's state after the earlier writes.
        return p->set_option(p->user_data, f.package_id, &f, &o, best ? row.best : row.faithful) != 0;
    });
    if (set < 0) return note_failure(m);
    static TarvexLauncherCModFeature f;
    auto apply_switch = [&](const PsxPresetSwitch &s) {
        // A missing feature counts as success, so a game without the CRT filter can still take a
        // preset.
        if (!psx_feature(m, s.package, s.feature, f)) return true;
        return p->set_feature_enabled(p->user_data, s.package, s.feature, s.enabled) != 0;
    };
    for (const PsxPresetSwitch &s : kPsxPresetSwitches)
        if (!apply_switch(s)) return note_failure(m);
    if (!launcher_resolution_list(m) && !apply_switch(kPsxPresetModResolutionSwitch)) return note_failure(m);

    // Reached only after every provider write has succeeded.
    TarvexLauncherCSettings &s = m->settings;
    if (psx_native_resolution_preset(m)) s.internal_resolution = best ? 1080 : 1;
    if (m->has_renderer_choice) {
        // An empty ID list leaves the renderer settings as they were, and a null ID is stored as
        // empty text.
        if (m->renderer_ids) {
            if (m->renderer_count >= 1) {
                const int index = m->renderer_count >= 2 ? 1 : 0;
                s.renderer_index = index;
                const char *id = m->renderer_ids[index];
                copy_str(s.renderer_id, sizeof s.renderer_id, id ? id : "");
            }
        } else {
            s.renderer_index = m->renderer_labels && m->renderer_count == 1 ? 0 : 1;
            s.renderer_id[0] = '\0';
        }
    }
    // Both presets zero these four fields, and psx_current_preset demands the same zeros, so the
    // two places must change together.
    s.aspect_index = 0;
    s.widescreen = 0;
    s.frame_interpolation = 0;
    s.smooth_motion = 0;
    if (m->has_system_file && (m->bios_check_fn || m->bios_verify_fn)) launcher_model_refresh_bios_status(m);
}
