// The dashboard's save panel: the battery-save row, or one tab per memory
// card slot with its picture, block strip and Browse / New, plus the button
// that opens the card manager.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "card_manager.h"
#include "dashboard.h"
#include "launcher_frame.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "mods_setup.h"
#include "save_data.h"
#include "save_panel.h"

namespace {

// The save panel shows either the battery-save row or the memory card slots, depending on the
// profile's save medium. For cards, panel_save_draw works out the slot count, draws the tabs and
// then draws the selected slot in a wide or a narrow layout. Both layouts share the block strip
// and the Browse and New buttons, whose callbacks store a path in the model's settings and have
// the slot inspected again. New writes a blank card image to disk before the slot is pointed at
// it. The selected tab, the paths and the enabled flags live in the model, so each frame is drawn
// afresh from them.
const std::vector<std::string> kCardPatterns = {"*.mcd", "*.mcr", "*.mc"};
// The picture's width at a height of 108, from the same ratio draw_memcard_slot uses: 108 *
// 0.902439.
constexpr float kPictureW = 97.46341f;

int save_media(const LauncherModel *m) { return m->profile->save_cap_3; }

int used_count(const LauncherModel *m, int slot) {
    // One bit per block, 15 in all; the mask drops any higher bits so the count cannot pass 15. A
    // value of 0x0007 counts as 3.
    const unsigned mask = (unsigned)launcher_model_memcard_blocks_used(m, slot) & 0x7FFFu;
    return __builtin_popcount(mask);
}

void set_path(LauncherModel *m, int slot, const char *path) {
    snprintf(m->settings.memcard_path[slot], sizeof m->settings.memcard_path[slot], "%.511s", path);
}

// With a loaded texture the width follows from h and the texture's own proportions; w only sizes
// the empty placeholder. Callers that place something beside the picture should measure the drawn
// item.
void card_picture(float w, float h) {
    if (g_memcard.id && g_memcard.width > 0 && g_memcard.height > 0)
        ImGui::Image((ImTextureID)(intptr_t)g_memcard.id, ImVec2(h * g_memcard.width / (float)g_memcard.height, h));
    else
        ImGui::Dummy(ImVec2(w, h));
}

void enabled_box(LauncherModel *m, int slot) {
    bool on = m->settings.memcard_enabled[slot] != 0;
    if (tui::checkbox("Enabled", &on)) m->settings.memcard_enabled[slot] = on ? 1 : 0;
}

void slot_name_text(const LauncherModel *m, const LauncherTheme &t, int slot) {
    char name[40];
    memcard_slot_name(m, slot, name, sizeof name);
    tui::text_colored(m->settings.memcard_enabled[slot] ? t.accent : t.text_muted, name);
}

void wide_slot(LauncherModel *m, const LauncherTheme &t, int slot) {
    ImGui::PushID(slot);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    card_picture(kPictureW, 108.0f);
    ImGui::SameLine(0.0f, 18.0f);
    ImGui::BeginGroup();
    enabled_box(m, slot);
    ImGui::SameLine(0.0f, 16.0f);
    slot_name_text(m, t, slot);
    ImGui::SameLine(0.0f, 12.0f);
    {
        char used[16];
        snprintf(used, sizeof used, "%d / 15", used_count(m, slot));
        tui::text_colored(t.text_muted, used);
    }
    ImGui::Dummy(ImVec2(0, 4));
    // A disabled slot is dimmed to 40 percent of the current alpha, but its buttons still work.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (m->settings.memcard_enabled[slot] ? 1.0f : 0.4f));
    memcard_block_strip(t, (uint16_t)launcher_model_memcard_blocks_used(m, slot));
    ImGui::Dummy(ImVec2(0, 6));
    memcard_browse_new(m, t, slot, 150.0f);
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    const float bottom = top.y + 108.0f;
    // The column beside the picture can end above the picture's lower edge, so the cursor is moved
    // down to keep what follows clear of it.
    if (ImGui::GetCursorScreenPos().y < bottom) ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, bottom));
    ImGui::PopID();
}

void manager_button(LauncherModel *m) {
    const TarvexLauncherCCardService *cs = m->card_service;
    if (!cs || cs->version != 1) return;
    // Read once so that BeginDisabled and EndDisabled stay paired.
    const bool disabled = m->game_running;
    if (disabled) ImGui::BeginDisabled();
    const bool pressed = tui::button("Open Memory Card Manager");
    if (disabled) ImGui::EndDisabled();
    // Dear ImGui reports a disabled item as not hovered unless this flag is given, and the tooltip
    // is wanted exactly then.
    if (disabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        tui::tooltip("Close the game before editing memory cards.");
    if (pressed && !card_manager_ui::open && !m->game_running) card_manager_ui::open_manager(m);
    ImGui::Dummy(ImVec2(0, 4));
}

}  // namespace

// ---------------------------------------------------------------------------

void memcard_blank_image(uint8_t *out) {
    // The 0xFF fill survives only from frame 64 on, because the steps below overwrite frames 0 to
    // 63 of 128 bytes each. The buffer must hold kMemcardBytes.
    memset(out, 0xFF, kMemcardBytes);
    uint8_t *frame = out;
    // Stores the XOR of a frame's first 127 bytes in its last byte, so it must run after the other
    // bytes are set. For the first frame that is 'M' ^ 'C' = 0x0E.
    auto seal = [](uint8_t *f) {
        uint8_t x = 0;
        for (int i = 0; i < 127; ++i) x ^= f[i];
        f[127] = x;
    };
    memset(frame, 0, 128);
    frame[0] = 'M';
    frame[1] = 'C';
    seal(frame);
    // Frames 1 to 15, one for each block. The two 0xFF bytes cancel out in the checksum, which
    // leaves 0xA0.
    for (int i = 1; i < 16; ++i) {
        uint8_t *f = out + i * 128;
        memset(f, 0, 128);
        f[0] = 0xA0;
        f[8] = f[9] = 0xFF;
        seal(f);
    }
    for (int i = 16; i < 36; ++i) {
        uint8_t *f = out + i * 128;
        memset(f, 0, 128);
        f[0] = f[1] = f[2] = f[3] = 0xFF;
        f[8] = f[9] = 0xFF;
        seal(f);
    }
    // Zeroes frames 36 to 62, which carry no checksum.
    memset(out + 36 * 128, 0, 27 * 128);
    // Frame 63 is a copy of frame 0, so this must follow the sealing of that frame.
    memcpy(out + 63 * 128, out, 128);
}

bool memcard_write_blank(const char *path) {
    // The image is built before the file is created, so running out of memory leaves no empty file
    // behind.
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kMemcardBytes]);
    if (!image) return false;
    memcard_blank_image(image.get());
    // Exclusive create: an existing card is never overwritten.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // Once fdopen succeeds the stream owns the descriptor and fclose releases it; if it fails, the
    // descriptor still has to be closed directly.
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return false;
    }
    // The three results are kept apart so that fclose runs even after a failed write. A late error
    // from flushing or closing also counts as failure.
    const bool wrote = fwrite(image.get(), 1, kMemcardBytes, f) == kMemcardBytes;
    const bool flushed = fflush(f) == 0;
    const bool closed = fclose(f) == 0;
    return wrote && flushed && closed;
}

void memcard_browse_picked(LauncherModel *m, int slot, const char *path) {
    if (!m || !path || slot < 0 || slot > 1) return;
    set_path(m, slot, path);
    m->memcard_no_placeholder[slot] = false;
    lm_inspect_memcard(m, slot);
}

void memcard_new_picked(LauncherModel *m, int slot, const char *path) {
    if (!m || !path || !*path || slot < 0 || slot > 1) return;
    // If the file already exists or cannot be written, the slot keeps its current path.
    if (!memcard_write_blank(path)) return;
    set_path(m, slot, path);
    m->memcard_no_placeholder[slot] = false;
    lm_inspect_memcard(m, slot);
    // The inspection runs with the flag false, as it does for a browsed card, and only afterwards
    // is the flag set for the new one. Setting it earlier would change what the inspection sees.
    m->memcard_no_placeholder[slot] = true;
}

// Returns 1 or 2, which the two-element arrays in panel_save_draw rely on. A missing profile or a
// count other than 1 or 2 means 2, and save_panel_value can only lower the result: 1 reduces 2 to
// 1, while 5 or 0 changes nothing.
int memcard_slot_count(const LauncherModel *m) {
    const int count = m->profile ? m->profile->save_cap_4 : 2;
    int n = (count == 1 || count == 2) ? count : 2;
    const int limit = (int)m->save_panel_value;
    if (limit > 0 && limit < n) n = limit;
    return n;
}

// Limits the stored tab to the n slots shown, so a stored 1 shows slot 0 when there is one slot.
// Needs n of at least 1.
int memcard_tab_shown(const LauncherModel *m, int n) {
    const int tab = m->save_card_tab;
    return tab < 0 ? 0 : (tab >= n ? n - 1 : tab);
}

void memcard_strip_metrics(float width, float *cell, float *step) {
    // The 56 is 14 gaps of 4 between 15 cells. A width of 206 gives cells of 10 and a step of 14;
    // from 326 up the cells stay at 18.
    float c = (width - 56.0f) / 15.0f;
    if (c > 18.0f) {
        *cell = 18.0f;
        *step = 22.0f;
    } else {
        *cell = c;
        *step = c + 4.0f;
    }
}

bool avail_save(const LauncherModel *m) {
    // The profile is tested first because save_media reads through it.
    if (!m || !m->profile) return false;
    if (save_media(m) == 2) return true;
    if (save_media(m) == 1) return m->has_battery_save;
    return false;
}

void memcard_block_strip(const LauncherTheme &t, uint16_t mask) {
    float cell, step;
    memcard_strip_metrics(ImGui::GetContentRegionAvail().x, &cell, &step);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // Colours handed to the draw list do not pick up the style's alpha, so it is passed in for the
    // fills to dim with a disabled slot.
    const float alpha = ImGui::GetStyle().Alpha;
    for (int i = 0; i < 15; ++i) {
        const ImVec2 a(p.x + i * step, p.y);
        const ImVec2 b(a.x + cell, a.y + cell);
        // Bit 0 is the leftmost cell: a mask of 0x0005 lights the first and third.
        dl->AddRectFilled(a, b, lvk_u32((mask >> i) & 1 ? t.accent : t.control, alpha), 3.0f);
        dl->AddRect(a, b, lvk_u32(t.border), 3.0f, 0, 1.0f);
    }
    // Draw-list shapes take no room in the layout, so this reserves the strip's size for the items
    // after it.
    ImGui::Dummy(ImVec2(15.0f * cell + 56.0f, cell));
}

void memcard_slot_name(const LauncherModel *m, int slot, char *out, size_t size) {
    const char *path = m->settings.memcard_path[slot];
    const char *base = path;
    for (const char *p = path; *p && p < path + sizeof m->settings.memcard_path[slot]; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    // An empty path, or one that ends in a separator, shows "Memory Card 1" for slot 0; a file
    // name is cut to 39 characters.
    if (*base)
        snprintf(out, size < 40 ? size : 40, "%.39s", base);
    else
        snprintf(out, size, "%s %d", "Memory Card", slot + 1);
}

void memcard_browse_new(LauncherModel *m, const LauncherTheme &t, int slot, float browse_width) {
    if (tui::button("Browse", ImVec2(browse_width, 32)))
        ui_pick_file(m, "Select memory card image", kCardPatterns, "PS1 memory card (.mcd .mcr .mc)",
                     [m, slot](const char *path) { memcard_browse_picked(m, slot, path); });
    const float gap = th_column_gap(t);
    ImGui::SameLine(0.0f, gap < 0 ? ImGui::GetStyle().ItemSpacing.x : gap);
    if (tui::button("New", ImVec2(0, 32))) {
        PickRequest r;
        r.kind = kPickSave;
        r.title = "Create new memory card";
        r.patterns = kCardPatterns;
        r.filter_label = "PS1 memory card (.mcd)";
        // The callback keeps the raw model pointer and a copy of the slot, so the model must still
        // exist when the pick completes.
        r.on_pick = [m, slot](const char *path) { memcard_new_picked(m, slot, path); };
        ui_pick(m, std::move(r));
    }
}

void draw_memcard_slot(LauncherModel *m, const LauncherTheme &t, int slot) {
    ImGui::PushID(slot);
    float w = kPictureW, h = 108.0f;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    if (g_save_fill_h) {
        // The picture aims for half the available width, leaves 110 for the controls below and
        // stays between 92 and 200 high. With 300 by 400 available, h is about 166.2 and w about
        // 150.
        h = avail.x * 0.5f * 1.1081082f;
        if (avail.y - 110.0f < h) h = avail.y - 110.0f;
        h = h < 92.0f ? 92.0f : (h > 200.0f ? 200.0f : h);
        w = h * 0.902439f;
    }
    const ImVec2 top = ImGui::GetCursorScreenPos();
    card_picture(w, h);
    // Measured from the drawn item, since a texture's proportions can make the picture wider or
    // narrower than w.
    const float col_x = ImGui::GetItemRectMax().x + 14.0f;
    ImGui::SetCursorScreenPos(ImVec2(col_x, top.y));
    enabled_box(m, slot);
    ImGui::SetCursorScreenPos(ImVec2(col_x, top.y + ImGui::GetFrameHeight() + 10.0f));
    slot_name_text(m, t, slot);
    ImGui::SetCursorScreenPos(ImVec2(col_x, ImGui::GetItemRectMin().y + ImGui::GetFontSize() + 6.0f));
    {
        char used[16];
        snprintf(used, sizeof used, "%d / 15", used_count(m, slot));
        tui::text_colored(t.text_muted, used);
    }
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + h + 14.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (m->settings.memcard_enabled[slot] ? 1.0f : 0.4f));
    memcard_block_strip(t, (uint16_t)launcher_model_memcard_blocks_used(m, slot));
    float space = 16.0f;
    // In fill mode the spacer takes the height left above the 32-high buttons, pushing them to the
    // bottom: 100 left gives 68, while 40 left keeps the minimum of 16.
    if (g_save_fill_h && ImGui::GetContentRegionAvail().y - 32.0f > space) space = ImGui::GetContentRegionAvail().y - 32.0f;
    ImGui::Dummy(ImVec2(0, space));
    memcard_browse_new(m, t, slot, (ImGui::GetContentRegionAvail().x - th_column_gap(t)) * 0.5f);
    ImGui::PopStyleVar();
    ImGui::PopID();
}

void panel_save_draw(LauncherModel *m, const LauncherTheme *theme) {
    if (!m || !theme) return;
    const LauncherTheme &t = *theme;
    manager_button(m);
    if (!m->profile || save_media(m) != 2) {
        if (begin_container("save", ImVec2(0, 0), kChildBorder | kChildAutoResizeY, 0)) {
            eyebrow_tracked("SAVES");
            draw_save_row(m, t);
        }
        end_container();
        return;
    }
    const int n = memcard_slot_count(m);
    char text[2][48];
    const char *labels[2];
    bool enabled[2];
    for (int i = 0; i < n; ++i) {
        snprintf(text[i], sizeof text[i], "%s %d \xC2\xB7 %d/15", "Card", i + 1, used_count(m, i));
        // The labels point into text, which therefore has to live until the tab call is done.
        labels[i] = text[i];
        enabled[i] = m->settings.memcard_enabled[i] != 0;
    }
    const int selected = memcard_tab_shown(m, n);
    const int picked = tui_tab_rows("card_tabs", n, selected, labels, enabled, ImGui::GetContentRegionAvail().x,
                                    dash_tabs_look(t), n, 0);
    // Stored only on a real change, so showing a limited tab does not overwrite the stored one.
    if (picked != selected) m->save_card_tab = picked < 0 ? 0 : (picked > 1 ? 1 : picked);
    // Worked out again so that a click shows the new slot in the same frame.
    const int slot = memcard_tab_shown(m, n);
    if (begin_container("mc_tab", ImVec2(0, 0), kChildAutoResizeY, 0)) {
        if (begin_container("mcp", ImVec2(0, 0), kChildBorder | kChildAutoResizeY, 0)) {
            // Measured inside the bordered container, so the 480 applies to the room the slot
            // really gets.
            if (ImGui::GetContentRegionAvail().x >= 480.0f)
                wide_slot(m, t, slot);
            else
                draw_memcard_slot(m, t, slot);
        }
        end_container();
    }
    end_container();
    if (m->has_quick_memcard) {
        ImGui::Dummy(ImVec2(0, th_column_gap(t)));
        // The outer container fixes the height at 250 and the inner one fills it. Both end calls
        // run whatever the begin calls returned.
        if (begin_container("mc_quick", ImVec2(0, 250.0f), 0, 0)) {
            if (begin_container("mcq", ImVec2(0, 0), kChildBorder, 0)) draw_quick_mods(m, t);
            end_container();
        }
        end_container();
    }
}
