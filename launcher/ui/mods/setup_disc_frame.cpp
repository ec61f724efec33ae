// The setup wizard's disc set: one row per disc with what is located, a
// picker per disc, and "Find other discs", which derives the other discs'
// names from a located one by changing its disc number.
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_widgets.h"
#include "prep_jobs.h"
#include "setup_screens.h"

// Shows where each disc of a set is and fills in missing ones from a disc that is already
// readable. The frame draws one row per disc, and a row's "Browse" button hands the disc's index
// to the picker request. The search takes the first readable path as its source, rewrites the disc
// number inside it for each missing disc, and stores a candidate only when that file can be read.
// Paths live in the model, where a stored path takes precedence over the expected one. The search
// leaves its outcome in prep_status.
const char *const kDiscPatterns[6] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
// Tried in this order by the search, each first with a space before the number and then without.
const char *const kWords[2] = {"disc", "cd"};

namespace {

constexpr const char *kNoSiblings = "No sibling disc images found next to the one you picked -- browse for them.";
constexpr float kPathLeft = 72.0f, kBrowseW = 88.0f, kGap = 12.0f;

// The bound for the row loops and the search: no disc table counts as 0, and the count is held to
// 0..8.
int disc_count(const LauncherModel *m) {
    if (!m->discs) return 0;
    return m->disc_count < 0 ? 0 : m->disc_count > 8 ? 8 : m->disc_count;
}

// An unset number (0 or below) falls back to the position, so the entry at index 2 counts as disc
// 3.
int disc_number(const LauncherModel *m, int i) { return m->discs[i].number > 0 ? m->discs[i].number : i + 1; }

const char *expected_path(const LauncherModel *m, int i) { return m->discs[i].path ? m->discs[i].path : ""; }

// A stored path wins even when its file can't be read; the expected path is used only while none
// is stored. The result may be empty but is not null.
const char *current_path(const LauncherModel *m, int i) {
    return m->disc_paths[i][0] ? m->disc_paths[i] : expected_path(m, i);
}

bool readable(const char *path) { return lm_path_readable(path) != 0; }

// Changes A to Z only, so the bytes of UTF-8 names pass through untouched whatever the locale.
char ascii_lower(unsigned char c) { return (char)(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of word + separator + digits at p, or 0 when it is not there.
size_t match_at(const char *p, const char *word, const char *separator, const char *digits) {
    // Counts the bytes matched so far across all three parts. A path that ends early mismatches at
    // its terminator, so the loops never read beyond it.
    size_t n = 0;
    for (const char *w = word; *w; ++w, ++n)
        if (ascii_lower((unsigned char)p[n]) != ascii_lower((unsigned char)*w)) return 0;
    for (const char *s = separator; *s; ++s, ++n)
        if (p[n] != *s) return 0;
    for (const char *d = digits; *d; ++d, ++n)
        if (p[n] != *d) return 0;
    // A further digit means a different number: looking for disc 1 must not match the start of
    // "Disc 12".
    return is_digit(p[n]) ? 0 : n;
}

// The fallback text is written into the model's own buffer for this disc, so the returned pointer
// outlives the call.
const char *disc_label(LauncherModel *m, int i) {
    const char *label = m->discs[i].label;
    if (label && *label) return label;
    snprintf(m->disc_labels[i], sizeof m->disc_labels[i], "Disc %d", disc_number(m, i));
    return m->disc_labels[i];
}

// Cuts after the later of the last slash and last backslash, so both path styles work; a bare name
// comes back whole. The result points into path.
const char *file_name_part(const char *path) {
    const char *slash = strrchr(path, '/'), *back = strrchr(path, '\\');
    const char *cut = back > slash ? back : slash;
    return cut ? cut + 1 : path;
}

void draw_disc_row(LauncherModel *m, const LauncherTheme &t, int i) {
    // Every row has a button labelled "Browse"; the index keeps their ImGui ids apart.
    ImGui::PushID(i);
    const float row_x = ImGui::GetCursorPosX();
    const float row_w = ImGui::GetContentRegionAvail().x;
    // Where the path text has to stop: a 400 wide row starting at 0 leaves 400 - 88 - 12 = 300.
    const float path_end = row_x + row_w - kBrowseW - kGap;
    ImGui::AlignTextToFramePadding();
    tui::text_colored(t.text, disc_label(m, i));
    // A label longer than the column pushes the path right rather than under it.
    const float label_end = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x + ImGui::GetScrollX() + kGap;
    const float path_x = label_end > row_x + kPathLeft ? label_end : row_x + kPathLeft;
    ImGui::SameLine(path_x);
    const char *path = current_path(m, i);
    char shown[260];
    if (readable(path)) {
        elide_left(path, path_end - path_x, shown, sizeof shown);
        tui::text_colored(t.text, shown);
        if (ImGui::IsItemHovered()) tui::tooltip(path);
    } else {
        // The hint comes from the expected path, not the stored one, so a stored file that has
        // become unreadable is not shown here.
        const char *name = file_name_part(expected_path(m, i));
        if (!name[0]) {
            tui::text_colored(t.text_muted, "(not selected)");
        } else {
            elide_left(name, path_end - path_x, shown, sizeof shown);
            tui::text_colored(t.text_muted, shown);
            if (ImGui::IsItemHovered()) {
                char tip[600];
                snprintf(tip, sizeof tip, "Look for a file named:\n%s", name);
                tui::tooltip(tip);
            }
        }
    }
    // Below 160 (72 + 88) the button would run into the label column, so it is left out.
    if (row_w - kBrowseW >= kPathLeft) {
        ImGui::SameLine(row_x + row_w - kBrowseW);
        if (tui::button("Browse", ImVec2(kBrowseW, 0))) {
            char title[96];
            snprintf(title, sizeof title, "Select %s (.cue/.bin/.car/.chd)", disc_label(m, i));
            // The 6 is the length of kDiscPatterns and has to change with it.
            request_disc_slot_picker(m, i, title, kDiscPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)",
                                     true);
        }
    }
    ImGui::PopID();
}

}  // namespace

// Replaces every match, folders included: "Game (Disc 1)/Game (Disc 1).cue" from 1 to 2 becomes
// "Game (Disc 2)/Game (Disc 2).cue" and returns 2. No match, or a result over 511 bytes, returns 0
// with an empty out.
int disc_sibling_name(const char *path, const char *word, const char *separator, int from, int to, char *out,
                      size_t size) {
    char digits[24], replacement[24];
    snprintf(digits, sizeof digits, "%d", from);
    snprintf(replacement, sizeof replacement, "%d", to);
    const size_t word_len = strlen(word) + strlen(separator);
    char built[512];
    size_t n = 0;
    int replaced = 0;
    bool fits = true;
    // Appends a piece whole or not at all; 511 leaves room for the terminator in built. A piece
    // that doesn't fit ends the scan.
    auto put = [&](const char *s, size_t len) {
        if (n + len > 511) {
            fits = false;
            return;
        }
        memcpy(built + n, s, len);
        n += len;
    };
    for (const char *p = path; *p && fits;) {
        const size_t len = match_at(p, word, separator, digits);
        if (len) {
            put(p, word_len);  // the word and separator as the name writes them
            put(replacement, strlen(replacement));
            p += len;
            ++replaced;
        } else {
            put(p, 1);
            ++p;
        }
    }
    if (!fits || !replaced) {
        if (size) out[0] = '\0';
        return 0;
    }
    built[n] = '\0';
    copy_str(out, size, built);
    return replaced;
}

// Returns how many paths were newly stored; the source and discs already readable don't count.
int setup_find_other_discs(LauncherModel *m) {
    const int count = disc_count(m);
    int source = -1;
    for (int i = 0; i < count && source < 0; ++i)
        if (readable(current_path(m, i))) source = i;
    int found = 0;
    if (source >= 0 && count >= 2) {
        const int from = disc_number(m, source);
        char source_path[512];
        // All candidates are derived from this copy, so storing paths during the loop can't alter
        // the text they are built from.
        copy_str(source_path, sizeof source_path, current_path(m, source));
        for (int t = 0; t < count; ++t) {
            const int to = disc_number(m, t);
            // An equal number would only derive the source's own name again, and a disc that is
            // already readable keeps its path.
            if (t == source || to == from || readable(current_path(m, t))) continue;
            bool stored = false;
            // For disc 2 this looks for "disc 2", "disc2", "cd 2" and "cd2"; once one is stored
            // the remaining forms are skipped.
            for (const char *word : kWords) {
                for (const char *separator : {" ", ""}) {
                    char candidate[512];
                    if (!stored && disc_sibling_name(source_path, word, separator, from, to, candidate,
                                                     sizeof candidate) > 0 &&
                        readable(candidate)) {
                        launcher_model_set_disc_path(m, t, candidate);
                        stored = true;
                    }
                }
            }
            found += stored;
        }
    }
    // The other message also covers having no readable source or fewer than two discs.
    if (found > 0)
        snprintf(m->prep_status, sizeof m->prep_status, "Located %d more disc image(s).", found);
    else
        copy_str(m->prep_status, sizeof m->prep_status, kNoSiblings);
    return found;
}

void draw_setup_disc_frame(LauncherModel *m, const LauncherTheme &t, const char *help) {
    const int count = disc_count(m);
    const int located = launcher_model_discs_ready_count(m);
    char line[64];
    snprintf(line, sizeof line, "%d of %d located", located, m->disc_count);
    tui::text_colored(located >= m->disc_count ? t.good : t.warn, line);
    ImGui::SameLine();
    tui::text_colored(t.text_muted, "- all discs are required.");
    ImGui::SameLine();
    tui::text_colored(t.text_muted, "(?)");
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 32.0f);
        tui::text(help);
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    const ImGuiStyle &style = ImGui::GetStyle();
    const float row_h = style.FramePadding.y * 2 + ImGui::GetFontSize() + style.ItemSpacing.y;
    // Sized to hold all rows, as the child shows no scrollbar: rows 28 high and a padding of 8
    // give 3 * 28 + 16 = 100 for three discs.
    const float height = row_h * (float)count + style.WindowPadding.y * 2;
    if (begin_child("##setup_discs", ImVec2(0, height), kChildBorder, ImGuiWindowFlags_NoScrollbar))
        for (int i = 0; i < count; ++i) draw_disc_row(m, t, i);
    // Called even when begin_child returns false, as ImGui wants every child ended.
    end_child();
    // The search needs one located disc as its source and at least one still missing. Kept in a
    // constant so that BeginDisabled and EndDisabled stay paired.
    const bool can_find = located >= 1 && located < m->disc_count;
    if (!can_find) ImGui::BeginDisabled();
    const bool find = tui::button("Find other discs", ImVec2(150, 28));
    if (!can_find) ImGui::EndDisabled();
    if (find && can_find) setup_find_other_discs(m);
    // ImGui reports no hover on disabled items without this flag. With all discs located the
    // button is disabled too, but gets no hint.
    if (!can_find && located == 0 && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        tui::tooltip("Pick one disc first, then this looks for the rest.");
}
