// Display, audio and rewind options: each cycle function steps one field of
// the model's settings block; each label function names its current value.
// Built labels live in static buffers valid until the next call of the same
// function. A cycle whose option the game does not offer changes nothing.
#include <cstdio>
#include <cstring>

#include "launcher_model.h"

namespace {

// Position matches aspect_index: 0 is 4:3, 1 is 16:9, 2 is 21:9. The aspect cycle's mask bits 2
// and 4 and the height maths in the window size label rely on the same order, so reordering this
// list means changing those too.
const char *const kAspectLabels[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char *const kScreenKindNames[4] = {"Raw", "CRT", "Composite", "Trinitron"};
// Order matters, because the frame rate cycle uses only the first interp_choice_count entries: a
// count of 3 offers 0, 90 and 120. The label shows 0 as "Display refresh".
const int32_t kInterpFpsTable[7] = {0, 90, 120, 144, 165, 240, 360};
// Both rewind tables must stay ascending, since step_in takes the first entry it meets beyond the
// current value. Their lengths are passed as the literals 6 and 4 in the step functions, so a new
// entry needs those changed as well.
const int32_t kRewindIntervals[6] = {1, 4, 8, 12, 15, 30};
const int32_t kRewindDepths[4] = {50, 100, 150, 200};

// Needs n of at least 1: with n = 0 an index of 0 would come back as -1, and wrap_next would
// divide by zero. Callers therefore check their count before using either helper.
int clamp_index(int c, int n) { return c < 0 ? 0 : (c > n - 1 ? n - 1 : c); }
// Next entry of a wrapping list; a negative index counts as 0.
int wrap_next(int c, int n) { return (clamp_index(c, n) + 1) % n; }

// The first match wins, so a list holding the same value twice would send a cycle back to the
// entry after the first copy. Returns -1 when v is not listed, and callers must handle that before
// indexing.
int position_of(const int32_t *table, int n, int32_t v) {
    for (int i = 0; i < n; ++i)
        if (table[i] == v) return i;
    return -1;
}

// The neighbouring entry of an ascending table: the first above v (step +1)
// or the last below it (step -1), wrapping past either end. A value that is
// not listed thus moves to the choice on its side.
int32_t step_in(const int32_t *table, int n, int32_t v, int step) {
    // For the depths 50, 100, 150, 200, a value of 60 steps up to 100 and down to 50, while 200
    // steps up to 50. A step of 0 takes the downward branch.
    if (step > 0) {
        for (int i = 0; i < n; ++i)
            if (table[i] > v) return table[i];
        return table[0];
    }
    // Scanning from the top makes the first smaller entry also the nearest one below v.
    for (int i = n - 1; i >= 0; --i)
        if (table[i] < v) return table[i];
    return table[n - 1];
}

const char *text_or_empty(const char *s) { return s ? s : ""; }

// Uses the profile's names only when both the list and a positive count are present. Both outputs
// are set on either path and the count is at least 1, which the wrap and clamp helpers depend on.
void screen_kinds(const LauncherModel *m, const char *const **names, int *count) {
    const SystemProfile *p = m->profile;
    if (p && p->screen_kind_names && p->screen_kind_count > 0) {
        *names = p->screen_kind_names;
        *count = p->screen_kind_count;
    } else {
        *names = kScreenKindNames;
        *count = 4;
    }
}

}  // namespace

// Three choices are kept in two flags, stepping Nearest, Linear, Sharp fractional and back to
// Nearest.
void launcher_model_cycle_scaling_filter(LauncherModel *m) {
    if (!m || !m->has_scaling_filter) return;
    TarvexLauncherCSettings &s = m->settings;
    // Tested before linear_filter, as in the label, so settings with both flags set read as Sharp
    // fractional; clearing both here then lands on Nearest.
    if (s.sharp_fractional) {
        s.sharp_fractional = 0;
        s.linear_filter = 0;
    } else if (s.linear_filter) {
        s.linear_filter = 0;
        s.sharp_fractional = 1;
    } else {
        s.linear_filter = 1;
    }
}

const char *launcher_model_scaling_filter_label(const LauncherModel *m) {
    if (m && m->settings.sharp_fractional) return "Sharp fractional";
    if (m && m->settings.linear_filter) return "Linear";
    return "Nearest";
}

void launcher_model_cycle_display_layout(LauncherModel *m) {
    if (!m || !m->display_layout_labels || m->display_layout_count <= 0) return;
    // A stored index past the end is clamped before the step: 9 in a list of 3 counts as 2 and
    // wraps to 0.
    m->settings.display_layout = wrap_next(m->settings.display_layout, m->display_layout_count);
}

const char *launcher_model_display_layout_label(const LauncherModel *m) {
    if (!m || !m->display_layout_labels || m->display_layout_count <= 0) return "Default";
    return text_or_empty(m->display_layout_labels[clamp_index(m->settings.display_layout, m->display_layout_count)]);
}

void launcher_model_cycle_aspect(LauncherModel *m) {
    if (!m) return;
    TarvexLauncherCSettings &s = m->settings;
    // The aspect is held only while the gate, the lock setting and fullscreen are all on; leaving
    // fullscreen frees it again.
    if (m->widescreen_lock_gate && s.widescreen_locked && s.fullscreen) return;
    // A game's own aspect list replaces the built-in three, and aspect_mask is then not consulted.
    if (m->aspect_labels && m->aspect_count > 0) {
        s.aspect_index = wrap_next(s.aspect_index, m->aspect_count);
        return;
    }
    if (!m->aspect_mask) return;
    // The mask filters the built-in list: bit 2 allows 16:9, bit 4 allows 21:9, and 4:3 needs no
    // bit. With mask 4, index 0 tries 1, finds it barred and moves to 2, then returns to 0. With
    // mask 2, index 1 tries 2, finds it barred and returns to 0.
    int v = (clamp_index(s.aspect_index, 3) + 1) % 3;
    if (v == 1 && (m->aspect_mask & 2)) {
        s.aspect_index = 1;
        return;
    }
    if (v != 0) v = (m->aspect_mask & 4) ? 2 : 0;
    s.aspect_index = v;
}

const char *launcher_model_aspect_label(const LauncherModel *m) {
    if (!m) return kAspectLabels[0];
    if (m->aspect_labels && m->aspect_count > 0)
        return text_or_empty(m->aspect_labels[clamp_index(m->settings.aspect_index, m->aspect_count)]);
    return kAspectLabels[clamp_index(m->settings.aspect_index, 3)];
}

// Steps 32000, 44100, 48000, 32040 and back to 32000. The last step goes through the default case,
// which also brings an unlisted rate to 32000. Returns the new rate, or 0 without a model.
int launcher_model_cycle_freq(LauncherModel *m) {
    if (!m) return 0;
    int32_t &f = m->settings.frequency;
    switch (f) {
    case 32000: f = 44100; break;
    case 44100: f = 48000; break;
    case 48000: f = 32040; break;
    default: f = 32000; break;
    }
    return f;
}

const char *launcher_model_freq_label(const LauncherModel *m) {
    static char buffer[16];
    snprintf(buffer, sizeof buffer, "%d Hz", m ? (int)m->settings.frequency : 0);
    return buffer;
}

int launcher_model_cycle_window_size(LauncherModel *m) {
    if (!m) return 0;
    int32_t &w = m->settings.window_width;
    switch (w) {
    case 960: w = 1280; break;
    case 1280: w = 1600; break;
    case 1600: w = 1920; break;
    case 1920: w = 960; break;
    // An unset width moves to 1280, just as 960 does, which agrees with the label showing 960 for
    // any width of 0 or less.
    default: w = 1280; break;
    }
    return w;
}

const char *launcher_model_window_size_label(const LauncherModel *m) {
    static char buffer[32];
    int w = (m && m->settings.window_width > 0) ? m->settings.window_width : 960;
    int aspect = m ? m->settings.aspect_index : 0;
    // The height is derived from the width and aspect index, multiplying first so that integer
    // division loses only the final fraction. A width of 1280 gives 960, 720 or 548 for indexes 0,
    // 1 and 2; higher indexes use the 21:9 ratio.
    int h = aspect <= 0 ? w * 3 / 4 : (aspect == 1 ? w * 9 / 16 : w * 9 / 21);
    // The two escaped bytes are the UTF-8 multiplication sign, so the text must be drawn as UTF-8.
    snprintf(buffer, sizeof buffer, "%d \xC3\x97 %d", w, h);
    return buffer;
}

void launcher_model_cycle_supersampling(LauncherModel *m) {
    if (!m) return;
    int32_t &v = m->settings.supersampling;
    // Runs 1, 2, 3, 4 and back to 1. Zero or less counts as 1 and so moves to 2, matching the
    // label, which shows such values as "1x".
    v = v <= 0 ? 2 : (v >= 4 ? 1 : v + 1);
}

const char *launcher_model_supersampling_label(const LauncherModel *m) {
    static char buffer[16];
    int v = m ? m->settings.supersampling : 1;
    if (v <= 1) return "1x";
    snprintf(buffer, sizeof buffer, "%dx", v > 4 ? 4 : v);
    return buffer;
}

void launcher_model_cycle_aa(LauncherModel *m) {
    if (!m) return;
    int32_t &v = m->settings.antialiasing;
    // Runs 0, 2, 4, 8 and back to 0. An unlisted value, which the label calls "On", also goes to
    // 0.
    v = v == 0 ? 2 : (v == 2 ? 4 : (v == 4 ? 8 : 0));
}

const char *launcher_model_aa_label(const LauncherModel *m) {
    switch (m ? m->settings.antialiasing : 0) {
    case 0: return "Off";
    case 2: return "2x";
    case 4: return "4x";
    case 8: return "8x";
    default: return "On";
    }
}

void launcher_model_toggle_texture_filter(LauncherModel *m) {
    if (!m) return;
    int32_t &v = m->settings.texture_filter;
    if (m->texture_filter_values && m->texture_filter_count > 0) {
        // The setting stores the listed value itself, not its position, so the position has to be
        // looked up first. With values 0, 2, 5 a setting of 2 becomes 5, 5 becomes 0, and an
        // unlisted 7 becomes 0.
        int pos = position_of(m->texture_filter_values, m->texture_filter_count, v);
        v = m->texture_filter_values[pos < 0 ? 0 : (pos + 1) % m->texture_filter_count];
    } else {
        v = v ? 0 : 1;
    }
}

const char *launcher_model_texture_filter_label(const LauncherModel *m) {
    if (!m) return "Nearest";
    if (m->texture_filter_values && m->texture_filter_count > 0) {
        int pos = position_of(m->texture_filter_values, m->texture_filter_count, m->settings.texture_filter);
        // Labels run parallel to the values, so both arrays need the same order and length. An
        // unlisted value borrows the first label, and a list without labels gives an empty string.
        return m->texture_filter_labels ? text_or_empty(m->texture_filter_labels[pos < 0 ? 0 : pos]) : "";
    }
    return m->settings.texture_filter ? "Bilinear" : "Nearest";
}

void launcher_model_cycle_fmv_filter(LauncherModel *m) {
    if (!m || !m->has_fmv_filter) return;
    int32_t &v = m->settings.fmv_filter;
    // The choices are 1 to 4. A value outside them behaves like 4: the label reads "Bicubic" and
    // the next step is 1.
    v = (v < 1 || v >= 4) ? 1 : v + 1;
}

const char *launcher_model_fmv_filter_label(const LauncherModel *m) {
    switch (m ? m->settings.fmv_filter : 0) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
    }
}

void launcher_model_cycle_screen_kind(LauncherModel *m) {
    if (!m) return;
    const char *const *names;
    int n;
    screen_kinds(m, &names, &n);
    // Wraps over whichever list screen_kinds picked, so the same stored index can name different
    // kinds under different profiles.
    m->settings.screen_kind = wrap_next(m->settings.screen_kind, n);
}

const char *launcher_model_screen_kind_label(const LauncherModel *m) {
    if (!m) return kScreenKindNames[0];
    const char *const *names;
    int n;
    screen_kinds(m, &names, &n);
    return text_or_empty(names[clamp_index(m->settings.screen_kind, n)]);
}

void launcher_model_cycle_interp_fps(LauncherModel *m) {
    if (!m) return;
    // The cap keeps lookups inside the seven-entry table. With fewer than two choices there is
    // nothing to step to, and the setting is left alone.
    int k = m->interp_choice_count > 7 ? 7 : m->interp_choice_count;
    if (k < 2) return;
    int pos = position_of(kInterpFpsTable, k, m->settings.presentation_fps);
    if (pos < 0) pos = 0;  // an unlisted rate moves to the first rate
    m->settings.presentation_fps = kInterpFpsTable[(pos + 1) % k];
}

const char *launcher_model_interp_fps_label(const LauncherModel *m) {
    static char buffer[24];
    int v = m ? m->settings.presentation_fps : 0;
    if (v == 0) return "Display refresh";
    snprintf(buffer, sizeof buffer, "%d fps", v);
    return buffer;
}

// The rewind rows show the value the game will use, listed or not; the
// host's own defaults (depth 60, interval 6) are not among the choices.
void launcher_model_step_rewind_depth(LauncherModel *m, int step) {
    if (!m || !m->has_rewind) return;
    m->settings.rewind_depth = step_in(kRewindDepths, 4, m->settings.rewind_depth, step);
}

void launcher_model_cycle_rewind_depth(LauncherModel *m) { launcher_model_step_rewind_depth(m, 1); }

const char *launcher_model_rewind_depth_label(const LauncherModel *m) {
    static char buffer[16];
    snprintf(buffer, sizeof buffer, "%d", m ? m->settings.rewind_depth : 50);
    return buffer;
}

void launcher_model_step_rewind_interval(LauncherModel *m, int step) {
    if (!m || !m->has_rewind) return;
    m->settings.rewind_interval = step_in(kRewindIntervals, 6, m->settings.rewind_interval, step);
}

void launcher_model_cycle_rewind_interval(LauncherModel *m) { launcher_model_step_rewind_interval(m, 1); }

const char *launcher_model_rewind_interval_label(const LauncherModel *m) {
    static char buffer[16];
    snprintf(buffer, sizeof buffer, "%d", m ? m->settings.rewind_interval : 15);
    return buffer;
}

void launcher_model_cycle_language(LauncherModel *m) {
    // Only the count is needed to step; the label also needs the names and is empty without them.
    if (!m || m->language_count <= 0) return;
    m->settings.language_index = wrap_next(m->settings.language_index, m->language_count);
}

const char *launcher_model_language_label(const LauncherModel *m) {
    if (!m || !m->language_names || m->language_count <= 0) return "";
    return text_or_empty(m->language_names[clamp_index(m->settings.language_index, m->language_count)]);
}

namespace {

// Sources are tried in order: the id list, the label list, the profile's names, then the built-in
// pair. clamp_labels matters only for a label list without ids, where it decides whether an index
// out of range shows the nearest entry or nothing.
const char *renderer_label(const LauncherModel *m, int index, bool clamp_labels) {
    if (!m) return "";
    if (m->renderer_ids) {
        // With ids present the index is never clamped, so an out-of-range setting shows as empty
        // even for the current renderer.
        if (index < 0 || index >= m->renderer_count) return "";
        // A missing or empty label falls back to the id, so the row still has some text.
        if (m->renderer_labels && m->renderer_labels[index] && m->renderer_labels[index][0])
            return m->renderer_labels[index];
        return text_or_empty(m->renderer_ids[index]);
    }
    if (m->renderer_labels && m->renderer_count > 0) {
        if (clamp_labels) index = clamp_index(index, m->renderer_count);
        if (index < 0 || index >= m->renderer_count) return "";
        return text_or_empty(m->renderer_labels[index]);
    }
    if (m->profile && m->profile->renderer_names)
        return text_or_empty(m->profile->renderer_names[index == 0 ? 0 : 1]);
    return index == 0 ? "Software" : "OpenGL";
}

}  // namespace

const char *launcher_model_renderer_label(const LauncherModel *m) {
    return renderer_label(m, m ? m->settings.renderer_index : 0, true);
}

// An empty result does not reliably mark the end of the list: with neither ids nor labels, every
// nonzero index yields the second name.
const char *launcher_model_renderer_label_at(const LauncherModel *m, int index) {
    return renderer_label(m, index, false);
}

// Returns the name of the first enabled mod feature that forces vsync off, or null when there is
// none. The text is copied into a static buffer, so it outlives the feature record but is
// overwritten by the next call that finds a match.
const char *launcher_model_vsync_forced_off_by(const LauncherModel *m) {
    static char buffer[128];
    if (!m || !m->mod_provider) return nullptr;
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!p->feature_count || !p->feature_at) return nullptr;
    int count = p->feature_count(p->user_data);
    // The record is large; one static copy keeps it off the UI thread's stack.
    static TarvexLauncherCModFeature feature;
    for (int i = 0; i < count; ++i) {
        // Cleared on each pass so that a field the provider leaves unset does not keep the
        // previous feature's value.
        memset(&feature, 0, sizeof feature);
        if (!p->feature_at(p->user_data, i, &feature, 0)) continue;
        if (feature.enabled && feature.forces_vsync_off) {
            // Guarantees both strings end inside their arrays even if the provider filled them
            // completely, before they are read as text.
            feature.name[sizeof feature.name - 1] = '\0';
            feature.id[sizeof feature.id - 1] = '\0';
            copy_str(buffer, sizeof buffer, feature.name[0] ? feature.name : feature.id);
            return buffer;
        }
    }
    return nullptr;
}

int launcher_model_negcon_mode_available(const LauncherModel *m) {
    // The null checks must come before strcmp, and the id match is exact, including case.
    return m && m->has_negcon && m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0;
}

void launcher_model_set_shader_path(LauncherModel *m, const char *path) {
    if (!m || !m->has_shader) return;
    TarvexLauncherCSettings &s = m->settings;
    copy_str(s.shader_path, sizeof s.shader_path, path ? path : "");
    // An empty or null path clears the stored shader and stops here, leaving the backend and
    // renderer as they were.
    if (!s.shader_path[0]) return;
    s.video_backend = 2;
    s.renderer_index = 1;
    // The id has to follow the index just set. Without an id at position 1 it is emptied, so that
    // the previous renderer's id does not remain beside the new index.
    if (m->renderer_ids && m->renderer_count > 1 && m->renderer_ids[1])
        copy_str(s.renderer_id, sizeof s.renderer_id, m->renderer_ids[1]);
    else
        s.renderer_id[0] = '\0';
}
