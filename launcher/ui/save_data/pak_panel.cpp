// Controller paks: the "tpak" dashboard panel with one card per port that
// holds a Transfer Pak, the pak kind combo and the Transfer Pak body.
#include <cstdio>
#include <cstring>

#include "launcher_frame.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "save_data.h"
#include "save_panel.h"

// The panel draws one card for each port whose pak kind has a body function in this table, which
// here means the Transfer Pak alone. Drawing starts in panel_tpak_draw, which lays the cards out
// in columns; draw_pak_card then looks up the port's row and calls its body. Button and
// file-picker results go through the pak_* functions, which change the port's paths or kind in the
// model's settings and then have the model inspect the port again. The body reads the inspection
// results from tpak_info and the tpak_*_ok flags, so a changed path needs that second step before
// the card can match it.
const PakKind kPakKinds[3] = {
    {0, "None", nullptr},
    {1, "Transfer Pak", pak_body_transfer},
    {2, "Rumble Pak", nullptr},
};

namespace {

// A kind that is not in the table gets the None row, so callers can use the result without a null
// check.
const PakKind *kind_row(int kind) {
    for (const PakKind &k : kPakKinds)
        if (k.kind == kind) return &k;
    return &kPakKinds[0];
}

bool port_has_body(const LauncherModel *m, int port) {
    return kind_row(launcher_model_n64_pak_kind(m, port))->body != nullptr;
}

bool port_ok(const LauncherModel *m, int port) { return port >= 0 && port < launcher_model_pak_ports(m); }

bool check_files(const LauncherModel *m) { return m->has_controller_paks; }

// A fixed-size record text, read with its bound.
void bounded_copy(char *out, size_t size, const char *field, size_t field_size) {
    // The field may fill its array with no terminator, so strnlen stops at the array's end and the
    // precision keeps snprintf from reading past it.
    const size_t n = strnlen(field, field_size);
    snprintf(out, size, "%.*s", (int)n, field);
}

const char *after_separator(const char *path) {
    const char *base = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

void fitted(const char *text, float w, const LvkColor &color) {
    char buf[160];
    elide_left(text, w, buf, sizeof buf);
    tui::text_colored(color, buf);
}

bool button(const char *label, ImVec2 size, bool enabled) {
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = tui::button(label, size);
    if (!enabled) ImGui::EndDisabled();
    return pressed;
}

// The array reference makes sizeof the full 512 bytes: 511 characters and the terminator. The path
// must not point into dst, because snprintf is undefined for overlapping buffers.
void set_port_path(char (&dst)[512], const char *path) { snprintf(dst, sizeof dst, "%.511s", path); }

}  // namespace

// The result indexes g_cart and stays within 0 to 4. Ports out of range, not described or with a
// negative type give 0, and a type of 7 gives 4.
int pak_cart_picture(const LauncherModel *m, int port) {
    if (port < 0 || port > 3 || !m->tpak_described[port] || m->tpak_info[port].cart_type < 0) return 0;
    return m->tpak_info[port].cart_type > 4 ? 4 : m->tpak_info[port].cart_type;
}

// Writes the matching port numbers in ascending order and stops at four, so the caller's array
// needs room for four.
int pak_card_ports(const LauncherModel *m, int *ports) {
    const int n = launcher_model_pak_ports(m);
    int count = 0;
    for (int p = 0; p < n && count < 4; ++p)
        if (port_has_body(m, p)) ports[count++] = p;
    return count;
}

int pak_columns(float avail, float gap, int cards) {
    // N cards need N * 300 + (N - 1) * gap, so one gap is added to the width before dividing. With
    // a gap of 20, a width of 620 gives 640 / 320 = 2 columns, and 619 gives 1.
    int columns = (int)((gap + avail) / (300.0f + gap));
    if (columns > cards) columns = cards;
    return columns < 1 ? 1 : columns;
}

// The setting does not hold the kind number itself: None is stored as -1 and a chosen pak as 1.
// Choosing the current kind again changes nothing and refreshes no files.
void pak_choose_kind(LauncherModel *m, int port, int kind) {
    if (port < 0 || !port_ok(m, port) || kind == launcher_model_n64_pak_kind(m, port)) return;
    if (kind != 0) {
        m->settings.pak_kind[port] = 1;
        if (kind == 1 && check_files(m)) lm_refresh_tpak_files(m, port);
    } else {
        m->settings.pak_kind[port] = -1;
    }
}

void pak_cart_picked(LauncherModel *m, int port, const char *path) {
    if (!m || !path || !port_ok(m, port)) return;
    const char *old = m->settings.tpak_cart_path[port];
    // A save chosen for another cartridge is dropped, while picking the same cartridge again keeps
    // it. This has to come before the new path is stored, because old points into that same
    // buffer. Comparing 511 characters lets a longer path still match its shortened stored copy.
    if (check_files(m) && old[0] && strncmp(old, path, 511) != 0) m->settings.tpak_save_path[port][0] = 0;
    set_port_path(m->settings.tpak_cart_path[port], path);
    if (m->settings.tpak_cart_path[port][0]) m->settings.pak_kind[port] = 1;
    lm_inspect_tpak(m, port);
}

void pak_save_picked(LauncherModel *m, int port, const char *path) {
    if (!m || !path || !port_ok(m, port)) return;
    set_port_path(m->settings.tpak_save_path[port], path);
    lm_inspect_tpak(m, port);
}

void pak_clear_cart(LauncherModel *m, int port) {
    if (!m || !port_ok(m, port)) return;
    m->settings.tpak_cart_path[port][0] = 0;
    m->settings.tpak_save_path[port][0] = 0;
    // The inspection runs with both paths empty and the setting at 0. The setting then ends at 1,
    // not at the -1 that stands for None, so clearing a cartridge does not store None as the
    // choice.
    m->settings.pak_kind[port] = 0;
    lm_inspect_tpak(m, port);
    m->settings.pak_kind[port] = 1;
    if (check_files(m)) lm_refresh_tpak_files(m, port);
}

bool avail_tpak(const LauncherModel *m) {
    if (!m || !m->has_controller_paks || launcher_model_pak_ports(m) <= 0) return false;
    int ports[4];
    return pak_card_ports(m, ports) > 0;
}

void pak_kind_picker(LauncherModel *m, int port, float width) {
    const int kind = launcher_model_n64_pak_kind(m, port);
    // The id is the same for every port, so a caller that draws several pickers in one window
    // needs an id scope of its own around each.
    ImGui::PushID("pak");
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##pakkind", kind_row(kind)->label)) {
        for (const PakKind &row : kPakKinds) {
            // Skips Rumble Pak (2 is even and not 0), leaving None and Transfer Pak to choose
            // from. The closed combo can still show its label if the model reports that kind.
            if (row.kind != 0 && row.kind % 2 == 0) continue;
            if (tui::selectable(row.label, row.kind == kind)) pak_choose_kind(m, port, row.kind);
        }
        ImGui::EndCombo();
    }
    ImGui::PopID();
}

void draw_pak_card(LauncherModel *m, const LauncherTheme &t, int port, float width) {
    char id[16];
    snprintf(id, sizeof id, "pk%d", port);
    if (begin_container(id, ImVec2(width, 0), kChildAutoResizeY, 0)) {
        snprintf(id, sizeof id, "pak%d", port);
        if (begin_child(id, ImVec2(width, 0), kChildBorder | kChildAutoResizeY, 0)) {
            ImGui::PushID(port);
            const PakKind *row = kind_row(launcher_model_n64_pak_kind(m, port));
            char title[64];
            snprintf(title, sizeof title, "%s %d - %s", "PLAYER", port + 1, row->label);
            // Port 0 with a Transfer Pak becomes "PLAYER 1 - TRANSFER PAK". Only ASCII letters are
            // changed.
            for (char *c = title; *c; ++c)
                if (*c >= 'a' && *c <= 'z') *c = (char)(*c - 'a' + 'A');
            eyebrow_tracked(title);
            if (row->body) row->body(m, t, port);
            ImGui::PopID();
        }
        end_child();
    }
    end_container();
}

void pak_body_transfer(LauncherModel *m, const LauncherTheme &t, int port) {
    if (!m || port < 0 || port > 3) return;
    float w = ImGui::GetContentRegionAvail().x;
    if (w > 340.0f) w = 340.0f;
    const float gap = th_column_gap(t);
    // Two buttons and the gap fill the width exactly: 340 with a gap of 12 gives 164 each.
    const ImVec2 bsize((w - gap) / 2.0f, 32.0f);
    const char *cart = m->settings.tpak_cart_path[port];
    const char *save = m->settings.tpak_save_path[port];
    const bool has_cart = cart[0] != 0, has_save = save[0] != 0;
    image_fit_centered(g_cart[pak_cart_picture(m, port)], 120.0f, 78.0f, w);
    // A save can be browsed for only once a cartridge is chosen and, where files are checked, was
    // found.
    bool browse_save = true;
    if (!has_cart) {
        fitted("No cartridge", w, t.text_muted);
        browse_save = false;
    } else {
        char name[160];
        bounded_copy(name, sizeof name, m->tpak_info[port].name, sizeof m->tpak_info[port].name);
        // Without a name in the cartridge record, the file name stands in.
        if (!name[0]) snprintf(name, sizeof name, "%s", after_separator(cart));
        const bool missing = check_files(m) && !m->tpak_cart_ok[port];
        fitted(name, w, missing ? t.text_muted : t.text);
        if (missing) {
            fitted("Cartridge file unavailable", w, t.text_muted);
            browse_save = false;
        }
    }
    // Both button pairs are labelled Browse and Clear, so each pair needs its own id scope to be
    // told apart.
    ImGui::PushID("cartridge");
    if (tui::button("Browse", bsize))
        ui_pick_file(m, "Select Game Boy cartridge", {"*.gb", "*.gbc"}, "Game Boy cartridge (.gb .gbc)",
                     [m, port](const char *path) { pak_cart_picked(m, port, path); });
    ImGui::SameLine(0.0f, gap);
    // Also enabled when only a save path is left, since this button clears both paths.
    if (button("Clear", bsize, has_cart || has_save)) pak_clear_cart(m, port);
    ImGui::PopID();
    ImGui::Dummy(ImVec2(0, 6));
    tui::text("Battery save");
    if (!has_save) {
        fitted("No save selected", w, t.text_muted);
    } else {
        fitted(after_separator(save), w, t.text_muted);
        if (check_files(m) && !m->tpak_save_ok[port]) fitted("Battery save file unavailable", w, t.text_muted);
    }
    const TarvexLauncherCPakInfo &info = m->tpak_info[port];
    char title[sizeof info.title + 1], id[sizeof info.id + 1];
    bounded_copy(title, sizeof title, info.title, sizeof info.title);
    bounded_copy(id, sizeof id, info.id, sizeof info.id);
    if (title[0]) {
        char line[96];
        if (id[0])
            snprintf(line, sizeof line, "%s  \xC2\xB7  ID %s", title, id);
        else
            snprintf(line, sizeof line, "%s", title);
        fitted(line, w, t.text_muted);
    }
    ImGui::PushID("battery-save");
    if (button("Browse", bsize, browse_save))
        ui_pick_file(m, "Select battery save", {"*.sav", "*.srm"}, "Game Boy battery save (.sav .srm)",
                     [m, port](const char *path) { pak_save_picked(m, port, path); });
    ImGui::SameLine(0.0f, gap);
    // The check at the top admits ports 0 to 3, but the model may have fewer, so the port is
    // tested again before the write.
    if (button("Clear", bsize, has_save) && port_ok(m, port)) {
        m->settings.tpak_save_path[port][0] = 0;
        lm_inspect_tpak(m, port);
    }
    ImGui::PopID();
}

void panel_tpak_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme || launcher_model_pak_ports(m) <= 0) return;
    int ports[4];
    const int count = pak_card_ports(m, ports);
    if (count == 0) return;
    const float avail = ImGui::GetContentRegionAvail().x;
    const float g = th_column_gap(*theme);
    const int columns = pak_columns(avail, g, count);
    float card_w = (avail - (columns - 1) * g) / columns;
    // Falls back to the full width when the gaps leave less than one pixel for a card.
    if (card_w < 1.0f) card_w = avail;
    for (int i = 0; i < count; ++i) {
        // With two columns and three cards, card 1 sits beside card 0, and card 2 starts a new row
        // after a vertical gap.
        if (i % columns != 0)
            ImGui::SameLine(0.0f, g);
        else if (i > 0)
            ImGui::Dummy(ImVec2(0, g));
        draw_pak_card(m, *theme, ports[i], card_w);
    }
}
