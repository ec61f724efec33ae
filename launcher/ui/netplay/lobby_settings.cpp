// The lobby's match settings block (connection type, input delay, prediction,
// multitap analog) and the required-file lists built from the lobby's mod plan.
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_widgets.h"
#include "netplay_screens.h"

// While this is false, the host's next draw of the settings block loads the values from the
// callbacks; that draw then sets it, and from there the host's copy in the model leads and edits
// are pushed out. Guests ignore it and reload on every draw. It is only ever set here, so whoever
// wants the host to reload must clear it.
bool g_lobby_settings_synced;

namespace {

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Empty pieces are dropped, so "a,,b," gives "a" and "b", and an empty text gives an empty list.
// Spaces are kept, and text must not be null.
std::vector<std::string> split(const char *text, char sep) {
    std::vector<std::string> out;
    std::string piece;
    for (const char *p = text; ; ++p) {
        // The terminator counts as a separator too, so the last piece is stored before the loop
        // ends.
        if (*p == sep || *p == '\0') {
            if (!piece.empty()) out.push_back(piece);
            piece.clear();
            if (*p == '\0') break;
        } else {
            piece += *p;
        }
    }
    return out;
}

// for_each_resource calls both function pointers unchecked, so test this before calling it.
bool has_resources(const TarvexLauncherCModProvider *p) { return p && p->resource_count && p->resource_at; }

// Calls fn for each resource of a feature that the provider fills.
template <class Fn>
void for_each_resource(const TarvexLauncherCModProvider *p, const std::string &pkg, const std::string &feature, Fn fn) {
    const int n = p->resource_count(p->user_data, pkg.c_str(), feature.c_str());
    for (int i = 0; i < n; ++i) {
        TarvexLauncherCModResource r;
        // Zeroed for each entry, so fields the provider leaves alone read as 0 rather than as the
        // previous resource's data.
        memset(&r, 0, sizeof r);
        if (!p->resource_at(p->user_data, pkg.c_str(), feature.c_str(), i, &r)) continue;
        // The label is later compared with strcmp and turned into a std::string, so it must end
        // inside its buffer even if the provider filled it completely.
        r.label[sizeof r.label - 1] = '\0';
        fn(r);
    }
}

// The literals are split after the hex escapes because \x swallows every hex digit that follows:
// "\xA7" joined to "59" would be read as one oversized escape. The figures are plain text that
// nothing here computes, so they need editing by hand when the rules change. By the delay-sync
// formula, 100 ms gives 6 + 3 = 9 frames.
const char *const kDelayHelp =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto D from max peer RTT "
    "(\xC2\xA7" "59/\xC2\xA7" "60 WAN-aware):\n  0\xE2\x80\x93" "50 ms \xE2\x86\x92 4, 50\xE2\x80\x93" "80 \xE2\x86\x92 5, "
    "80\xE2\x80\x93" "120 \xE2\x86\x92 7,\n  120\xE2\x80\x93" "160 \xE2\x86\x92 8, 160\xE2\x80\x93" "200 \xE2\x86\x92 9, "
    "200+ \xE2\x86\x92 10.\nForced TURN floors at 6 (lobby RTT underestimates the relay path).\n\nWith delay-sync "
    "(Disable Rollback on), auto D covers the input/confirmation round trip plus a 3-frame jitter pad:\n  D = "
    "ceil(RTT_ms * 60 / 1000) + 3  (min 4, max 20)\n\nToo low stalls when packets arrive late. Too high adds input "
    "lag for everyone.";
// With the Auto rule quoted here, D = 2 gives P = 6, while D = 12 or more stays at 16.
const char *const kPredictionHelp =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling (phase_lock).\n\nTip: "
    "prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D (clamped 6..16).\nManual: keep the same "
    "relationship unless you are deliberately tuning.\n\nOutside this window the fast peer freezes until the buffer "
    "refills; sustained freezes raise delay.";

// The click result is ignored; the button only serves as a hover target. In the id, the part from
// "##" on is not displayed, which keeps several "?" buttons apart.
void help_button(const char *id, const char *text) {
    const float h = ImGui::GetFrameHeight();
    ImGui::SameLine();
    tui::button(id, ImVec2(h, h));
    if (lvk::item_hovered_for(lvk::kHoverDelayNormal)) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(360);
        ImGui::TextUnformatted(text);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
}

// Refers to the item submitted last, so call it straight after the widget it describes.
void hover_tip(const char *text) {
    if (lvk::item_hovered_for(lvk::kHoverDelayNormal)) tui::tooltip(text);
}

// One "manual switch + frames field" row; returns the edited value when it changed.
bool frames_row(const LauncherTheme &t, const char *title, const char *check_id, bool *manual, bool check_enabled,
                const char *tip, const char *field_id, int *value, int lo, int hi, bool field_enabled) {
    tui::text(title);
    ImGui::SameLine();
    tui::text_colored(t.text_muted, "(frames)");
    // The enabled flags are passed by value, so a click on the checkbox cannot unbalance the
    // Begin/End pairs. The caller worked out field_enabled before the click, so the field locks or
    // unlocks on the next draw.
    if (!check_enabled) ImGui::BeginDisabled();
    tui::checkbox(check_id, manual);
    if (!check_enabled) ImGui::EndDisabled();
    hover_tip(tip);
    ImGui::SameLine();
    if (!field_enabled) ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(140);
    int v = *value;
    bool changed = ImGui::InputInt(field_id, &v, 1, 1);
    // Asks about the last item, so it has to follow InputInt directly. Toggling the checkbox
    // writes *manual but does not count as a change for the return value.
    changed = ImGui::IsItemDeactivatedAfterEdit() || changed;
    if (!field_enabled) ImGui::EndDisabled();
    // Out-of-range input is pulled to the nearest limit: 25 in the delay row is stored as 20.
    if (changed) *value = clamp_int(v, lo, hi);
    return changed;
}

void connection_type_combo(const TarvexLauncherCNetplayCallbacks *t) {
    if (!t->connection_type_count || !t->connection_type_at || !t->connection_type) return;
    void *ud = t->user_data;
    const int n = t->connection_type_count(ud), current = t->connection_type(ud);
    // Stays in place when no labelled entry has the current id. If several entries share that id,
    // the last one's label is shown.
    char preview[128] = "Unsupported connection type";
    for (int i = 0; i < n; ++i) {
        int id = 0;
        const char *label = t->connection_type_at(ud, i, &id);
        if (label && id == current) copy_str(preview, sizeof preview, label);
    }
    if (ImGui::BeginCombo("Connection type", preview)) {
        for (int i = 0; i < n; ++i) {
            int id = 0;
            const char *label = t->connection_type_at(ud, i, &id);
            if (!label) continue;
            char text[128];
            copy_str(text, sizeof text, label);
            ImGui::PushID(i);  // peer labels may repeat or carry "##"
            // The setter receives the id reported by the callback, not the list index i. Without a
            // setter the list still opens, but a pick has no effect.
            if (tui::selectable(text, id == current) && t->set_connection_type) t->set_connection_type(ud, id);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
}

}  // namespace

// Matches the lobby's required files against the local mod provider and returns those not
// verified. An empty result can also mean that the provider or a callback is absent, so it does
// not prove that the files are present.
std::vector<LobbyMissingFile> lobby_local_missing_files(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t) {
    std::vector<LobbyMissingFile> out;
    const TarvexLauncherCModProvider *p = m ? m->mod_provider : nullptr;
    if (!t || !t->required_file_count || !t->required_file_at || !has_resources(p)) return out;
    const int n = t->required_file_count(t->user_data);
    for (int i = 0; i < n; ++i) {
        NetplayRequiredFile rec;
        memset(&rec, 0, sizeof rec);
        if (!t->required_file_at(t->user_data, i, &rec) || !rec.required) continue;
        char pkg[129], detail[65], features[193];
        np_copy_fixed(pkg, sizeof pkg, rec.package_id, sizeof rec.package_id);
        np_copy_fixed(detail, sizeof detail, rec.detail, sizeof rec.detail);
        np_copy_fixed(features, sizeof features, rec.features, sizeof rec.features);
        // One record can name several features: "a,b" leads to two separate provider lookups under
        // the same package.
        for (const std::string &feature : split(features, ',')) {
            for_each_resource(p, pkg, feature, [&](const TarvexLauncherCModResource &r) {
                if (!r.required || r.verified) return;
                // Duplicates are judged by label alone, across packages and features, and the
                // first hit keeps its package, feature and detail. The return leaves only the
                // lambda, so the scan goes on with the next resource.
                for (const LobbyMissingFile &f : out)
                    if (strcmp(f.resource.label, r.label) == 0) return;
                out.push_back(LobbyMissingFile{pkg, feature, detail, r});
            });
        }
    }
    return out;
}

// Turns a "pkg/feature;pkg/feature" list into display text such as "Disc 1, Disc 2". Unlike
// lobby_local_missing_files, it lists required resources whether or not they are verified.
std::string lobby_files_labels(const LauncherModel *m, const char *needs) {
    std::vector<std::string> labels;
    auto add = [&](const std::string &label) {
        for (const std::string &l : labels)
            if (l == label) return;
        labels.push_back(label);
    };
    const TarvexLauncherCModProvider *p = m ? m->mod_provider : nullptr;
    for (const std::string &piece : split(needs ? needs : "", ';')) {
        // Only the first slash divides, so "a/b/c" means package "a" and feature "b/c". Pieces
        // without a slash are skipped.
        const size_t slash = piece.find('/');
        if (slash == std::string::npos) continue;
        const std::string pkg = piece.substr(0, slash), feature = piece.substr(slash + 1);
        size_t found = 0;
        if (has_resources(p))
            for_each_resource(p, pkg, feature, [&](const TarvexLauncherCModResource &r) {
                if (!r.required) return;
                add(r.label);
                // Counted even when add() drops a repeated label, so a feature whose labels are
                // already listed does not fall back to its own name.
                ++found;
            });
        // With no provider, or no required resource for the feature, the feature name stands in
        // for the labels.
        if (found == 0) add(feature);
    }
    std::string joined;
    for (const std::string &l : labels) joined += (joined.empty() ? "" : ", ") + l;
    return joined;
}

// Both pointers must be non-null. A missing callback leaves the model's value in place, though
// delay and prediction are still clamped.
void lobby_read_match_settings(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t) {
    void *ud = t->user_data;
    // room_size carries the input delay here and lobby_counter the prediction frames; the ranges
    // must match those given to frames_row.
    m->room_size = clamp_int(t->input_delay ? t->input_delay(ud) : m->room_size, 2, 20);
    m->lobby_counter = clamp_int(t->prediction_frames ? t->prediction_frames(ud) : m->lobby_counter, 2, 16);
    if (t->rollback_enabled) m->lobby_flag = t->rollback_enabled(ud) != 0;
    // On LAN both flags are forced off without asking the callbacks.
    if (m->lobby_is_lan) {
        m->match_flag_a = m->match_flag_b = false;
    } else {
        if (t->match_flag_a) m->match_flag_a = t->match_flag_a(ud) != 0;
        if (t->match_flag_b) m->match_flag_b = t->match_flag_b(ud) != 0;
    }
}

void draw_lobby_match_settings(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t,
                               bool host) {
    if (!m || !t) return;
    void *ud = t->user_data;
    tui::text_colored(th.accent2, "MATCH SETTINGS");
    if (!host) {
        ImGui::SameLine();
        tui::text_colored(th.text_muted, " (set by the host)");
    }
    // Reloading on each draw would overwrite the host's model values with whatever the callbacks
    // report, so the host loads once; guests keep following the reported values.
    if (!host || !g_lobby_settings_synced) {
        lobby_read_match_settings(m, t);
        if (host) g_lobby_settings_synced = true;
    }
    if (!host) ImGui::BeginDisabled();
    connection_type_combo(t);

    // Edited through a copy, so the model changes and the setter runs only when the row reports a
    // change.
    int delay = m->room_size;
    if (frames_row(th, "Manual Input Delay", "##manual_input_delay", &m->lobby_delay_manual, true,
                   "Off (default): at match start the host sets input delay from the highest peer latency in the "
                   "lobby.\n\nOn: use the frame value to the right for every player.",
                   "##lobby_input_delay", &delay, 2, 20, m->lobby_delay_manual)) {
        m->room_size = delay;
        if (t->set_input_delay) t->set_input_delay(ud, delay);
    }
    help_button("?##input_delay_help", kDelayHelp);

    // Read after the sync above, so it is current for this draw. When it is false, both the
    // prediction checkbox and its field are locked, even if manual mode was left on.
    const bool rollback = m->lobby_flag != 0;
    int prediction = m->lobby_counter;
    if (frames_row(th, "Manual Input Prediction", "##manual_input_prediction", &m->lobby_prediction_manual, rollback,
                   "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use the "
                   "frame value to the right.\n\nLocked when Disable Rollback is on (delay-sync).",
                   "##lobby_input_prediction", &prediction, 2, 16, rollback && m->lobby_prediction_manual)) {
        m->lobby_counter = prediction;
        if (t->set_prediction_frames) t->set_prediction_frames(ud, prediction);
    }
    help_button("?##input_prediction_help", kPredictionHelp);

    const bool psx = m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0;
    if (m->max_players > 2 && (m->has_pad_modes || m->default_pad_mode != 2) && psx) {
        // The callback's value takes precedence over the saved setting, which is used only when
        // there is no callback.
        bool on = t->multitap_analog ? t->multitap_analog(ud) != 0 : m->settings.multitap_analog != 0;
        if (tui::checkbox("Multitap analog (hack)", &on)) {
            // An edit goes to the saved settings first and then to the callback, if there is one.
            m->settings.multitap_analog = on ? 1 : 0;
            if (t->set_multitap_analog) t->set_multitap_analog(ud, m->settings.multitap_analog);
        }
        hover_tip("Host-enforced DualShock sticks on multitap tap seats for this match (match_caps.multitap_analog). "
                  "Off = faithful digital taps. Peers apply the host setting at launch.");
        ImGui::Spacing();
    }
    if (!host) ImGui::EndDisabled();
}
