// The widgets of one mod option: boolean, choice, integer (field, slider,
// scaled slider, audio buffer), text with its Browse flow, and bindings of
// up to three inputs. Values travel as text; a widget reports a change only
// once the edit is finished, and read-only options are never stored.
//  - Integers are clamped and put on the step grid in unsigned 64-bit
//    arithmetic, so ranges spanning the whole int64 do not overflow.
#include <SDL.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "imgui_compat.h"
#include "launcher_pickers.h"
#include "launcher_services.h"
#include "launcher_widgets.h"
#include "mod_screens.h"
#include "mods_setup.h"
#include "settings_panels.h"

// One capture serves all binding options, so at most one entry waits for input at a time. An owner
// of 0 means that none is waiting.
ModBindingCapture g_mod_binding_capture;

namespace {

const char kModFailed[] = "The mod operation failed.";

// The browse entry of a text option, as the launcher core registers it.
struct ModTextPath {
    char filter_label[128];
    int32_t pattern_count;
    char patterns[8][64];
};
// tarvex_launcher_get_mod_text_path_v1 receives this record, so the layout must stay fixed: 128 +
// 4 + 8 * 64 = 644, with no padding.
static_assert(sizeof(ModTextPath) == kModTextPathRecordSize, "browse entry is 644 bytes");

// Unfinished integer edits by widget id. They have to outlive the frame, because the option's text
// is handed in anew each time.
std::unordered_map<ImGuiID, ModIntegerEditState> s_integer_edits;
// Shared by all text fields. s_text_owner is the id of the field being edited, or 0.
char s_text_edit[128];
ImGuiID s_text_owner;

// Prefers the provider's own message. With no provider, no last_error callback or an empty
// message, the fixed sentence is used.
void store_failed(LauncherModel *m) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    const char *e = p && p->last_error ? p->last_error(p->user_data) : nullptr;
    snprintf(m->mod_note, sizeof m->mod_note, "%s", e && *e ? e : kModFailed);
}

// Stores a text option's value through the package or the feature slot.
bool store_text(LauncherModel *m, const char *package_id, const char *feature_id, const char *option_id,
                const char *value) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    // At most 127 characters pass, leaving room for the terminator in 128 bytes. A longer value,
    // such as a deep path from the picker, is refused and not cut.
    if (!p || strlen(value) >= 128) return false;
    // A null or empty feature id means the option belongs to the package itself. A missing
    // callback counts as a failed store.
    if (!feature_id || !*feature_id)
        return p->set_package_option && p->set_package_option(p->user_data, package_id, option_id, value);
    return p->set_option && p->set_option(p->user_data, package_id, feature_id, option_id, value);
}

void cancel_capture() { g_mod_binding_capture = ModBindingCapture{}; }

// True when the item was left after an edit, or when it reports a change without being held. A
// slider in the middle of a drag is still active and gives false, so the steps on the way are not
// stored.
bool finished_edit(bool changed) { return ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive()); }

}  // namespace

// ---------------------------------------------------------------------------
// Integers

int64_t mod_integer_parse(const TarvexLauncherCModOption &o, const char *text) {
    // strtoll sets errno on overflow but does not clear it on success, so an old error would spoil
    // a good number.
    errno = 0;
    char *end = nullptr;
    long long v = strtoll(text, &end, 10);
    // Empty text, trailing characters and overflow all give the minimum. With a range of 20 to
    // 180, "12x" gives 20, while "500" is a proper number and is clamped to 180.
    if (errno || end == text || *end) v = o.min;
    if (v < o.min) v = o.min;
    if (v > o.max) v = o.max;
    return v;
}

// Clamps, then rounds down to a grid that starts at min. With min 20 and step 5, 37 has offset 17
// and 17 % 5 = 2, which gives 35. A max off the grid cannot be reached: 0 to 10 in steps of 4 ends
// at 8.
int64_t mod_integer_snap(const TarvexLauncherCModOption &o, int64_t v) {
    if (v < o.min) v = o.min;
    if (v > o.max) v = o.max;
    // A step below 1 counts as 1, which also keeps the remainder below from dividing by zero.
    const uint64_t step = o.step < 1 ? 1 : (uint64_t)o.step;
    const uint64_t offset = (uint64_t)v - (uint64_t)o.min;  // v >= min: exact modulo 2^64
    return (int64_t)((uint64_t)v - offset % step);
}

// Digits after the point for a scaled slider: 10 gives 1, 100 gives 2 and 1000 gives 3. Scales up
// to 19 stay at one digit.
int mod_scale_decimals(int64_t scale) {
    int d = 1;
    for (int64_t s = scale; s > 19; s /= 10) ++d;
    return d;
}

// Draws the label and sets the width for the next item, so the widget has to follow directly. The
// width is returned for callers that adjust it.
float mod_option_control(const char *label) {
    if (g_psx_compact_settings && g_th) {
        const float width = settings_fit_w(label, *g_th, ImGui::GetContentRegionAvail().x, false);
        row_label_right(label, *g_th, width);
        ImGui::SetNextItemWidth(width);
        return width;
    }
    const float avail = ImGui::GetContentRegionAvail().x;
    const float label_w = std::ceil(ImGui::CalcTextSize(label).x);
    // With enough room and a short label, the widget stands beside the label in a column at 260;
    // otherwise it goes on the line below.
    if (avail >= 490 && label_w <= 240) {
        const float start = ImGui::GetCursorPosX();
        ImGui::PushTextWrapPos(start + 250);
        tui::text(label);
        ImGui::PopTextWrapPos();
        ImGui::SameLine(start + 260);
    } else {
        tui::text_wrapped(label);
    }
    float width = ImGui::GetContentRegionAvail().x;
    // Kept between 1 and 230, since ImGui reads a zero or negative item width as a request for
    // another layout.
    width = width > 230 ? 230 : width < 1 ? 1 : width;
    ImGui::SetNextItemWidth(width);
    return width;
}

// Returns true once value holds the new text; on false value is unchanged, even if the user is in
// the middle of an edit.
bool draw_mod_integer_option(const TarvexLauncherCModOption &o, char *value, size_t capacity, bool audio_buffer) {
    mod_option_control(o.label);
    const int64_t parsed = mod_integer_parse(o, value);
    // An option flagged as audio buffer but with other limits falls through to the ordinary
    // widgets.
    if (audio_buffer && o.min == 20 && o.max == 180 && o.step == 5) {
        int ms = (int)parsed;
        if (!draw_audio_buffer_slider("##audio_buffer", &ms)) return false;
        snprintf(value, capacity, "%d", ms);
        return true;
    }
    ModIntegerEditState &state = s_integer_edits[ImGui::GetID("##integer")];
    // Loads the stored number again when the option's text no longer matches the one this edit
    // started from. Otherwise the half-finished edit survives from frame to frame.
    if (state.source != value) {
        state.value = parsed;
        state.source = value;
    }
    const int64_t step = o.step < 1 ? 1 : o.step;
    // Up to this size a double holds every whole number exactly, so the scaled slider is limited
    // to such ranges.
    const double kExact = 9007199254740991.0;  // 2^53 - 1
    bool changed = false;
    // ImGui's 64-bit slider accepts limits only within half of the type's range. Wider ranges get
    // the input field below.
    if (o.slider && o.display_scale < 2 && o.min >= -(INT64_C(1) << 62) && o.max <= (INT64_C(1) << 62) - 1) {
        changed = ImGui::SliderScalar("##integer", ImGuiDataType_S64, &state.value, &o.min, &o.max, "%lld");
    } else if (o.slider && o.display_scale >= 2 && o.min >= -kExact && o.max <= kExact) {
        // The slider works in displayed units, the edit in stored ones. With a scale of 100, a
        // stored 150 shows as 1.50, and a move to 1.27 is rounded back to 127.
        const double scale = (double)o.display_scale;
        double shown = (double)state.value / scale, lo = (double)o.min / scale, hi = (double)o.max / scale;
        char format[16];
        snprintf(format, sizeof format, "%%.%df", mod_scale_decimals(o.display_scale));
        changed = ImGui::SliderScalar("##integer", ImGuiDataType_Double, &shown, &lo, &hi, format);
        if (changed) state.value = (int64_t)std::llround(shown * scale);
    } else {
        changed = ImGui::InputScalar("##integer", ImGuiDataType_S64, &state.value, &step, &step, "%lld");
    }
    if (!finished_edit(changed)) return false;
    state.value = mod_integer_snap(o, state.value);
    snprintf(value, capacity, "%lld", (long long)state.value);
    // Marks the new text as known. If the store is then refused, the old text comes in on the next
    // frame, differs from this and replaces the edit.
    state.source = value;
    return true;
}

// ---------------------------------------------------------------------------
// Text

void tui_mod_text_browse(const TarvexLauncherCModProvider *p, const char *package_id, const char *feature_id,
                         const char *option_id, const char *title, LauncherModel *m, const char *pending) {
    ModTextPath entry;
    if (!tarvex_launcher_get_mod_text_path_v1(p, package_id, feature_id, option_id, &entry)) return;
    entry.filter_label[sizeof entry.filter_label - 1] = '\0';
    std::vector<std::string> patterns;
    // The count comes from outside, so the loop also stops at the eight slots of the array.
    for (int i = 0; i < entry.pattern_count && i < 8; ++i) {
        entry.patterns[i][63] = '\0';
        patterns.emplace_back(entry.patterns[i]);
    }
    // Typed text that is not stored yet is stored before the picker opens, so closing the picker
    // without a choice does not lose it.
    if (pending) {
        if (store_text(m, package_id, feature_id, option_id, pending))
            mod_refresh_bios(m);
        else
            store_failed(m);
    }
    // Copies, so that the callback does not depend on the caller's option record. A null feature
    // id becomes empty, which store_text takes as the package slot.
    const std::string package(package_id ? package_id : ""), feature(feature_id ? feature_id : ""),
        option(option_id ? option_id : "");
    ui_pick_file(m, title, patterns, entry.filter_label, [m, package, feature, option](const char *path) {
        // No choice changes nothing and leaves the note alone.
        if (!path || !*path) return;
        if (!package.empty() && !option.empty() &&
            store_text(m, package.c_str(), feature.c_str(), option.c_str(), path))
            mod_refresh_bios(m);
        else
            store_failed(m);
    });
}

// Returns true when value holds new text for the caller to store. Browse does its own storing and
// returns false.
bool draw_mod_text_option(LauncherModel *m, const char *package_id, const char *feature_id,
                          const TarvexLauncherCModOption &o, char *value, size_t capacity) {
    float width = mod_option_control(o.label);
    const bool browse = tarvex_launcher_get_mod_text_path_v1(m->mod_provider, package_id, feature_id, o.id, nullptr);
    const ImGuiID id = ImGui::GetID("##text");
    // The field that owns the edit skips this reload, which would put the stored value over the
    // typed text.
    if (s_text_owner != id) snprintf(s_text_edit, sizeof s_text_edit, "%s", value);
    const ImGuiStyle &style = ImGui::GetStyle();
    bool buttons_inline = false;
    if (browse) {
        // Four paddings, for the left and right side of two buttons.
        const float buttons = style.FramePadding.x * 4 + std::ceil(ImGui::CalcTextSize("Browse").x) +
                              std::ceil(ImGui::CalcTextSize("Clear").x) + style.ItemSpacing.x;
        const float remaining = ImGui::GetContentRegionAvail().x;
        // The buttons stay on the line only if at least 96 units are left for the field; otherwise
        // they go below it.
        if (remaining >= buttons + 96 + style.ItemSpacing.x) {
            width = remaining - buttons - style.ItemSpacing.x;
            if (width > 230) width = 230;
            buttons_inline = true;
        }
        ImGui::SetNextItemWidth(width);
    }
    tui::input_text("##text", s_text_edit, sizeof s_text_edit);
    if (ImGui::IsItemActivated()) s_text_owner = id;
    bool committed = false;
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        snprintf(value, capacity, "%s", s_text_edit);
        committed = true;
    }
    // Released even when nothing was changed, so the stored value is loaded again on the next
    // frame.
    if (ImGui::IsItemDeactivated() && s_text_owner == id) s_text_owner = 0;
    if (!browse) return committed;
    if (buttons_inline) ImGui::SameLine();
    if (tui::button("Browse")) {
        // A finished edit goes along as pending, because the false returned below tells the caller
        // to store nothing.
        tui_mod_text_browse(m->mod_provider, package_id, feature_id, o.id, o.label, m, committed ? value : nullptr);
        return false;
    }
    ImGui::SameLine();
    if (tui::button("Clear")) {
        value[0] = '\0';
        return true;
    }
    return committed;
}

// ---------------------------------------------------------------------------
// Bindings

void mod_binding_label(const char *e, char *out, size_t size) {
    static const char *const kMouse[] = {"Left mouse", "Middle mouse", "Right mouse", "Mouse X1", "Mouse X2"};
    int n = 0;
    // Catches anything after the number. A result of 1 from sscanf means nothing followed, so
    // mouse:3 reads Right mouse while mouse:3x is shown as written.
    char tail = 0;
    if (!*e || strcmp(e, "none") == 0) {
        snprintf(out, size, "%s", "Add...");
    } else if (strcmp(e, "wheel:up") == 0 || strcmp(e, "wheel:down") == 0) {
        snprintf(out, size, "%s", e[6] == 'u' ? "Wheel up" : "Wheel down");
    } else if (sscanf(e, "mouse:%d%c", &n, &tail) == 1 && n >= 1 && n <= 5) {
        snprintf(out, size, "%s", kMouse[n - 1]);
    } else if (sscanf(e, "key:%d%c", &n, &tail) == 1 && n >= 1 && n <= 511) {
        const char *name = SDL_GetScancodeName((SDL_Scancode)n);
        // A scancode without a name shows the raw entry, so the button is not left blank.
        snprintf(out, size, "%s", name && *name ? name : e);
    } else {
        snprintf(out, size, "%s", e);
    }
}

// Drops unused slots at the end but keeps gaps, so each entry stays in its slot: none, key:4, none
// gives "none,key:4". Slot 0 is always written, so three unused slots give "none".
void mod_binding_join(char entries[3][64], char *out, size_t size) {
    int last = 0;
    for (int i = 1; i < 3; ++i)
        if (entries[i][0] && strcmp(entries[i], "none") != 0) last = i;
    std::string text;
    for (int i = 0; i <= last; ++i) {
        if (i) text += ',';
        text += entries[i][0] ? entries[i] : "none";
    }
    snprintf(out, size, "%s", text.c_str());
}

// A click makes this option the owner of the shared capture. Once the capture has text, the owner
// moves it into the waiting slot, and true is returned with the joined entries in value.
bool draw_mod_binding_option(const TarvexLauncherCModOption &o, char *value, size_t capacity) {
    ModBindingCapture &c = g_mod_binding_capture;
    const int frame = ImGui::GetFrameCount();
    SDL_Window *focus = SDL_GetKeyboardFocus();
    // The owner renews c.frame whenever it is drawn. A binding drawn ahead of it in the same frame
    // sees a difference of 1, so only a larger one means that the owner has left the screen.
    if (c.owner && (frame - c.frame > 1 || !focus)) cancel_capture();
    const ImGuiID id = ImGui::GetID("##binding");
    char entries[3][64] = {"none", "none", "none"};
    {
        const char *s = value;
        // Slots that are missing from the text keep none, and parts after the third are ignored.
        for (int i = 0; i < 3 && s; ++i) {
            const char *comma = strchr(s, ',');
            const size_t n = comma ? (size_t)(comma - s) : strlen(s);
            snprintf(entries[i], sizeof entries[i], "%.*s", (int)n, s);
            s = comma ? comma + 1 : nullptr;
        }
    }
    bool changed = false;
    if (c.owner == id) {
        c.frame = frame;
        if (c.text[0]) {
            // Has to come before cancel_capture, which clears both the slot and the text used
            // here.
            snprintf(entries[c.slot], sizeof entries[c.slot], "%.*s", (int)sizeof entries[c.slot] - 1, c.text);
            cancel_capture();
            changed = true;
        }
    }
    const float start = ImGui::GetCursorPosX();
    tui::text(o.label);
    ImGui::SameLine(start + 260);
    for (int i = 0; i < 3; ++i) {
        ImGui::PushID(i);
        if (i) ImGui::SameLine();
        const bool capturing = c.owner == id && c.slot == i;
        char label[64];
        if (capturing)
            snprintf(label, sizeof label, "%s", "Press...");
        else
            mod_binding_label(entries[i], label, sizeof label);
        char button[80];
        snprintf(button, sizeof button, "%s##entry", label);
        if (tui::button(button, ImVec2(120, 0))) {
            // Starting over also drops a capture that was waiting in another slot or option.
            c = ModBindingCapture{};
            c.owner = id;
            c.slot = i;
            c.frame = frame;
            c.allow_wheel = o.allow_wheel != 0;
        }
        if (ImGui::IsItemHovered()) {
            char tip[256];
            snprintf(tip, sizeof tip, "%s\nClick to rebind; right-click to clear. Escape cancels.%s", label,
                     o.allow_wheel ? " Wheel input is allowed." : "");
            tui::tooltip(tip);
            if (!capturing && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
                snprintf(entries[i], sizeof entries[i], "%s", "none");
                changed = true;
            }
        }
        ImGui::PopID();
    }
    ImGui::SameLine();
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 0));
    ImGui::AlignTextToFramePadding();
    const bool reset = tui::small_button("Reset");
    ImGui::PopStyleVar();
    if (reset) {
        // Reset overrides a change made in this frame. The capture is dropped as well, or its
        // input could later replace the default.
        cancel_capture();
        snprintf(value, capacity, "%s", o.default_value);
        return true;
    }
    if (!changed) return false;
    char joined[128];
    mod_binding_join(entries, joined, sizeof joined);
    snprintf(value, capacity, "%s", joined);
    return true;
}

// ---------------------------------------------------------------------------
// One feature option

void draw_mod_feature_option(LauncherModel *m, const TarvexLauncherCModFeature &f, const TarvexLauncherCModOption &o) {
    const TarvexLauncherCModProvider *p = m->mod_provider;
    ImGui::PushID(o.id);
    char text[128];
    // The widgets edit a copy; o stays as it was read, and the provider sees the text only after a
    // commit.
    snprintf(text, sizeof text, "%s", o.value);
    const bool read_only = o.read_only != 0;
    if (read_only) ImGui::BeginDisabled();
    bool committed = false;
    switch (o.type) {
    case 0: {
        // Only the exact text true is on; anything else is drawn as off.
        bool on = strcmp(text, "true") == 0;
        const char *label = o.label;
        if (g_psx_compact_settings && g_th) {
            row_label_right(o.label, *g_th, ImGui::GetFrameHeight());
            // row_label_right has already drawn the visible label, so the checkbox needs just an
            // id.
            label = "##boolean";
        }
        if (tui::checkbox(label, &on)) {
            snprintf(text, sizeof text, "%s", on ? "true" : "false");
            committed = true;
        }
        break;
    }
    case 1: {
        mod_option_control(o.label);
        std::vector<TarvexLauncherCModChoice> choices;
        // Stays in use when no choice matches, so an unknown stored value is still visible.
        const char *preview = text;
        for (int i = 0; i < o.choice_count && p->choice_at; ++i) {
            TarvexLauncherCModChoice c;
            memset(&c, 0, sizeof c);
            if (!p->choice_at(p->user_data, f.package_id, f.id, o.id, i, &c)) continue;
            mod_terminate(&c);
            choices.push_back(c);
        }
        for (const TarvexLauncherCModChoice &c : choices)
            if (strcmp(c.value, text) == 0) {
                preview = c.label[0] ? c.label : c.value;
                break;
            }
        char shown[128];
        snprintf(shown, sizeof shown, "%s", preview);
        if (ImGui::BeginCombo("##choice", shown)) {
            for (size_t i = 0; i < choices.size(); ++i) {
                // Labels may repeat, so the index keeps the entries apart.
                ImGui::PushID((int)i);
                const bool current = strcmp(choices[i].value, text) == 0;
                if (ImGui::Selectable(choices[i].label, current)) {
                    snprintf(text, sizeof text, "%s", choices[i].value);
                    committed = true;
                }
                if (current) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        break;
    }
    case 4: committed = draw_mod_binding_option(o, text, sizeof text); break;
    case 3: committed = draw_mod_text_option(m, f.package_id, f.id, o, text, sizeof text); break;
    default: {
        const bool audio = strcmp(f.package_id, "psx.audio.low-latency") == 0 &&
                           strcmp(f.id, "low-latency-audio") == 0 && strcmp(o.id, "target_ms") == 0;
        committed = draw_mod_integer_option(o, text, sizeof text, audio);
        break;
    }
    }
    // A read-only option ends here, with no tooltip and no store, whatever the widget returned.
    if (read_only) {
        ImGui::EndDisabled();
    } else {
        if (o.description[0] && ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(420);
            ImGui::TextUnformatted(o.description);
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
        if (committed) {
            if (!p->set_option(p->user_data, f.package_id, f.id, o.id, text)) store_failed(m);
            mod_refresh_bios(m);
        }
    }
    ImGui::PopID();
}
