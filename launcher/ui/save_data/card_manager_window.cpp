// The memory card manager window: two card panes with toolbars, block
// strips and saves tables, drag and drop between them, and copy.
#include <imgui.h>

#include <cmath>
#include <cstring>

#include "card_manager.h"
#include "imgui_compat.h"
#include "launcher_model.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"

namespace card_manager_ui {

namespace {

const char *kDragType = "PS1_CARD_SAVE";

float text_w(const std::string &s) { return std::ceil(ImGui::CalcTextSize(s.c_str()).x); }

float scale() { return ImGui::GetFontSize() / 16.0f; }

const char *copy_label(int card) { return card == 0 ? "Copy to Card 2" : "Copy to Card 1"; }

bool has_selection(const cardview::View &v) { return v.selected >= 0 && v.selected < (int32_t)v.saves.size(); }

bool usable(const cardview::View &v) { return v.loaded && v.structure_ok; }

// A button that starts a new line when the rest of the line is too narrow.
bool flow_button(const char *label, bool enabled, bool first, float max_w = 0.0f) {
    const ImGuiStyle &st = ImGui::GetStyle();
    float w = std::ceil(ImGui::CalcTextSize(label).x) + 2.0f * st.FramePadding.x;
    if (max_w > 0.0f && w > max_w) w = max_w;
    if (!first) {
        ImGui::SameLine();
        if (ImGui::GetContentRegionAvail().x < w) ImGui::NewLine();
    }
    if (!enabled) ImGui::BeginDisabled();
    const bool pressed = tui::button(label, ImVec2(w, 0));
    if (!enabled) ImGui::EndDisabled();
    return pressed;
}

void fitted_line(const std::string &text, ImU32 color) {
    const std::string shown = fit_text(text, ImGui::GetContentRegionAvail().x);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    tui::text(shown.c_str());
    ImGui::PopStyleColor();
}

void block_strip(const cardview::View &v) {
    float cell = (ImGui::GetContentRegionAvail().x - 42.0f) / 15.0f;
    cell = cell < 2.0f ? 2.0f : (cell > 22.0f ? 22.0f : cell);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImU32 free_col = ImGui::GetColorU32(ImGuiCol_FrameBg);
    const bool free_visible = ImGui::GetStyle().Colors[ImGuiCol_FrameBg].w > 0.0f;
    for (int i = 0; i < 15; ++i) {
        if (i) ImGui::SameLine(0.0f, 3.0f);
        ImGui::PushID(i);
        const ImVec2 p = ImGui::GetCursorScreenPos();
        ImGui::Dummy(ImVec2(cell, cell));
        if (v.block_used[i])
            dl->AddRectFilled(p, ImVec2(p.x + cell, p.y + cell), IM_COL32(60, 160, 130, 255), 3.0f);
        else if (free_visible)
            dl->AddRectFilled(p, ImVec2(p.x + cell, p.y + cell), free_col, 3.0f);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Block %d: %s", i + 1, v.block_used[i] ? "Used" : "Free / deleted");
        ImGui::PopID();
    }
}

void icon_box(const cardview::Save &s) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p, ImVec2(p.x + 32, p.y + 32), ImGui::GetColorU32(ImGuiCol_FrameBg), 4.0f);
    const int f = icon_frame_at(s.icon_frames.size(), ImGui::GetTime());
    if (f >= 0 && s.icon_frames[(size_t)f].size() >= 256) {
        const std::vector<uint32_t> &px = s.icon_frames[(size_t)f];
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 16; ++col) {
                const uint32_t c = px[(size_t)(row * 16 + col)];
                if ((c >> 24) == 0) continue;
                const ImVec2 a(p.x + 2.0f * col, p.y + 2.0f * row);
                dl->AddRectFilled(a, ImVec2(a.x + 2, a.y + 2), c);  // ImU32 packs red low, alpha high
            }
    }
    ImGui::Dummy(ImVec2(32, 32));
}

void save_menu(LauncherModel *model, int card, int i) {
    cardview::View &v = cards[card];
    if (ImGui::BeginPopupContextItem("save_actions")) {
        if (ImGui::IsWindowAppearing()) v.selected = i;
        const bool ok = usable(v);
        if (ImGui::MenuItem(copy_label(card), nullptr, false, ok)) copy_selected(model, card);
        if (ImGui::MenuItem("Export", nullptr, false, ok)) request_export(card);
        if (ImGui::MenuItem("Delete from draft", nullptr, false, ok)) request_delete(card);
        if (ImGui::MenuItem("Details")) {
            details = true;
            details_slot = card;
        }
        ImGui::EndPopup();
    }
}

void saves_table(LauncherModel *model, int card) {
    cardview::View &v = cards[card];
    const ImGuiStyle &st = ImGui::GetStyle();
    float h = ImGui::GetContentRegionAvail().y - (ImGui::GetFontSize() + st.ItemSpacing.y);
    if (h < 90.0f) h = 90.0f;
    const int flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("saves", 3, flags, ImVec2(0, h))) return;
    ImGui::TableSetupColumn("Icon", ImGuiTableColumnFlags_WidthFixed, 38.0f);
    ImGui::TableSetupColumn("Save / PS1 file", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Blocks", ImGuiTableColumnFlags_WidthFixed, ImGui::CalcTextSize("Blocks").x);
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableHeadersRow();
    float row_h = 2.0f * (ImGui::GetFontSize() + st.ItemSpacing.y);
    if (row_h < 36.0f) row_h = 36.0f;
    for (size_t i = 0; i < v.saves.size(); ++i) {
        const cardview::Save &s = v.saves[i];
        ImGui::PushID((int)i);
        ImGui::TableNextRow(0, row_h);
        ImGui::TableSetColumnIndex(0);
        icon_box(s);
        ImGui::TableSetColumnIndex(1);
        const ImVec2 cell = ImGui::GetCursorScreenPos();
        const float cell_w = ImGui::GetContentRegionAvail().x;
        if (tui::selectable("##save", (int)i == v.selected, ImGuiSelectableFlags_SpanAllColumns, ImVec2(0, row_h)))
            v.selected = (int)i;
        if (usable(v) && ImGui::BeginDragDropSource()) {
            const cardview::Drag drag{card, (uint64_t)i, v.revision};
            ImGui::SetDragDropPayload(kDragType, &drag, sizeof drag);
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 20.0f);
            tui::text(s.title.c_str());
            ImGui::PopTextWrapPos();
            text_line("Copy %zu block(s)", s.blocks.size());
            ImGui::EndDragDropSource();
        }
        save_menu(model, card, (int)i);
        ImDrawList *dl = ImGui::GetWindowDrawList();
        dl->PushClipRect(cell, ImVec2(cell.x + cell_w, cell.y + row_h), true);
        const std::string title = fit_text(s.title, cell_w);
        const std::string file = fit_text(s.file_name, cell_w);
        dl->AddText(cell, ImGui::GetColorU32(ImGuiCol_Text), title.c_str());
        dl->AddText(ImVec2(cell.x, cell.y + ImGui::GetFontSize() + st.ItemSpacing.y),
                    ImGui::GetColorU32(ImGuiCol_TextDisabled), file.c_str());
        dl->PopClipRect();
        ImGui::TableSetColumnIndex(2);
        text_line("%d", (int)s.blocks.size());
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void refresh_button(int card) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool pressed = tui::button("   Refresh");
    if (ImGui::IsItemHovered()) tui::tooltip("Read the card again. No backup is created.");
    const ImGuiStyle &st = ImGui::GetStyle();
    const float fs = ImGui::GetFontSize();
    const float r = 0.27f * fs;
    const ImVec2 c(p.x + st.FramePadding.x + r, p.y + (fs + 2.0f * st.FramePadding.y) * 0.5f);
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImU32 col = ImGui::GetColorU32(ImGuiCol_Text);
    if (r < 0.5f) {
        dl->AddCircleFilled(c, 0.75f, col);
    } else {
        dl->PathArcTo(c, r, -2.1f, 2.5f, 16);
        dl->PathStroke(col, 0, 1.5f);
        dl->AddTriangleFilled(ImVec2(c.x + r, c.y - r), ImVec2(c.x + r + 2, c.y + 1), ImVec2(c.x - 1, c.y - r), col);
    }
    if (pressed) {
        guard = Guard(2, card, cards[card].path, nullptr);
        if (!cards[card].dirty) continue_guard();
    }
}

void details_window() {
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(ImVec2(std::fmin(d.x - 40.0f, 700.0f), std::fmin(d.y - 40.0f, 570.0f)),
                             ImGuiCond_Appearing);
    if (!ImGui::IsPopupOpen("Save details")) ImGui::OpenPopup("Save details");
    if (!ImGui::BeginPopupModal("Save details", &details)) return;
    const int slot = details_slot == 1 ? 1 : 0;
    const cardview::View &v = cards[slot];
    if (has_selection(v)) {
        const cardview::Save &s = v.saves[(size_t)v.selected];
        ImGui::PushTextWrapPos(0.0f);
        tui::text(s.title.c_str());
        ImGui::Separator();
        text_line("Memory Card: %d", slot + 1);
        text_line("Path: %s", v.path.string().c_str());
        text_line("PS1 file: %s", s.file_name.c_str());
        text_line("Game ID: %s", s.game_id.c_str());
        text_line("Region: %s", s.region.c_str());
        text_line("Size: %zu bytes | %zu blocks | %zu icon frames", (size_t)s.size_bytes, s.blocks.size(),
                    s.icon_frames.size());
        text_line("Structure: %s", v.structure_ok ? "Valid chain and directory" : "Card has errors / unsupported features");
        tui::text_disabled_wrapped("PS1 cards do not store per-save modification dates.");
        if (ImGui::CollapsingHeader("Raw Shift-JIS title (unchanged)")) tui::text(s.raw_title.c_str());
        ImGui::PopTextWrapPos();
    }
    if (tui::button("Close")) details = false;
    if (!details) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void backup_locations(LauncherModel *model) {
    if (!ImGui::CollapsingHeader("Backup locations (required before Save)")) return;
    ImGui::PushTextWrapPos(0.0f);
    tui::text(
        "Choose two folders on distinct local NTFS volumes. Opening cards creates no backups. Existing backup "
        "versions are verified and reused.");
    ImGui::PopTextWrapPos();
    for (int which = 0; which < 2; ++which) {
        ImGui::PushID(which);
        const char *folder = api && service ? api->backup_folder(service, which) : nullptr;
        const std::string shown = folder && *folder ? std::string(folder, strnlen(folder, 4096)) : "Not configured";
        const std::string line = std::string(which == 0 ? "Primary" : "Secondary") + ": " + shown;
        tui::text(line.c_str());
        if (tui::button("Choose backup folder"))
            ui_pick_folder(model, "Memory card backup folder",
                           [which](const char *path) { choose_backup_folder(which, path); });
        ImGui::PopID();
    }
}

}  // namespace

std::string fit_text(const std::string &text, float max_w) {
    if (text_w(text) <= max_w) return text;
    std::string t = text;
    for (;;) {
        if (t.empty()) return "...";
        if (text_w(t + "...") <= max_w) return t + "...";
        size_t n = t.size() - 1;
        while (n > 0 && ((unsigned char)t[n] & 0xC0) == 0x80) --n;
        t.resize(n);
    }
}

int icon_frame_at(size_t frame_count, double t) {
    if (frame_count == 0) return -1;
    const double step = frame_count == 2 ? 0.32 : 0.22;
    return (int)((uint64_t)std::floor(t / step) % frame_count);
}

void copy_entry(const cardview::Drag &drag, int target_card) {
    try {
        command(TARVEX_CARD_OP_COPY, drag.card, drag.save, target_card, std::filesystem::path(), false,
                drag.revision);
        notice = kCopiedText;
    } catch (const std::exception &e) {
        notice = e.what();
    }
}

void copy_selected(LauncherModel *, int card) {
    const cardview::View &v = cards[card];
    if (!has_selection(v)) return;
    const int t = 1 - card;
    const cardview::Drag drag{card, (uint64_t)v.selected, v.revision};
    if (cards[t].loaded)
        copy_entry(drag, t);
    else
        request_open(t, [drag, t]() { copy_entry(drag, t); });
}

void toolbar(LauncherModel *, int card) {
    const cardview::View &v = cards[card];
    if (flow_button("Open Card", true, true, ImGui::GetContentRegionAvail().x)) request_open(card, nullptr);
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < ImGui::CalcTextSize("   Refresh").x + 2 * ImGui::GetStyle().FramePadding.x)
        ImGui::NewLine();
    refresh_button(card);
    if (flow_button("Save Card", v.dirty && v.loaded && v.structure_ok && v.writable, false)) {
        save_prompt = SavePrompt{true, false, card, v.revision, std::filesystem::path()};
    }
    if (flow_button("Save Card As", usable(v), false)) request_save(card, false);
}

void pane(LauncherModel *model, int card, ImVec2 size) {
    cardview::View &v = cards[card];
    const ImGuiStyle &st = ImGui::GetStyle();
    ImGui::PushID(card);
    ImGui::BeginChild("card_pane", size, true, ImGuiWindowFlags_NoScrollbar);
    const char *labels[5] = {"Export", "Import", copy_label(card), "Delete", "Details"};
    int rows = 1;
    float run = 0.0f;
    const float avail = ImGui::GetContentRegionAvail().x;
    for (const char *l : labels) {
        const float w = std::ceil(ImGui::CalcTextSize(l).x) + 2.0f * st.FramePadding.x;
        if (run != 0.0f && run + st.ItemSpacing.x + w > avail) {
            ++rows;
            run = w;
        } else {
            run += st.ItemSpacing.x + w;
        }
    }
    float body_h = ImGui::GetContentRegionAvail().y -
                   rows * (ImGui::GetFontSize() + 2.0f * st.FramePadding.y + st.ItemSpacing.y) - 2.0f * st.WindowPadding.y;
    if (body_h < 1.0f) body_h = 1.0f;
    ImGui::BeginChild("card_body", ImVec2(0, body_h), false);
    text_line("Memory Card %d%s", card + 1, v.dirty ? "  * Unsaved changes" : "");
    const std::string full = v.path.string();
    std::string name = v.path.filename().string();
    if (name.empty()) name = "No card selected";
    fitted_line(name, ImGui::GetColorU32(ImGuiCol_Text));
    if (ImGui::IsItemHovered() && !full.empty()) tui::tooltip(full.c_str());
    toolbar(model, card);
    if (!v.unavailable.empty()) {
        ImGui::PushTextWrapPos(0.0f);
        const std::string line = "Unavailable: " + v.unavailable;
        tui::text(line.c_str());
        ImGui::PopTextWrapPos();
    } else if (v.loaded) {
        ImGui::PushStyleColor(ImGuiCol_Text, v.valid ? ImVec4(0.35f, 0.85f, 0.55f, 1.0f) : ImVec4(1.0f, 0.4f, 0.35f, 1.0f));
        text_line("%s | %d / 15 blocks free", v.valid ? "Valid card" : "Damaged card", v.free_blocks);
        ImGui::PopStyleColor();
        if (v.read_only) tui::text_disabled_wrapped("Disk file is read-only: use Save Card As.");
        ImGui::PushTextWrapPos(0.0f);
        for (const std::string &m : v.messages) tui::text(m.c_str());
        ImGui::PopTextWrapPos();
        block_strip(v);
        saves_table(model, card);
        if (v.saves.empty() && v.valid) tui::text_disabled_wrapped("No saves. Drop a save from the other card here.");
    }
    ImGui::EndChild();
    if (usable(v) && ImGui::BeginDragDropTarget()) {
        const ImGuiPayload *p = ImGui::AcceptDragDropPayload(kDragType);
        if (p && p->DataSize == (int)sizeof(cardview::Drag)) {
            cardview::Drag drag;
            memcpy(&drag, p->Data, sizeof drag);
            copy_entry(drag, card);
        }
        ImGui::EndDragDropTarget();
    }
    const bool sel = has_selection(v);
    const bool ok = usable(v);
    const float pane_w = ImGui::GetContentRegionAvail().x;
    if (flow_button("Export", sel && ok, true, pane_w)) request_export(card);
    if (flow_button("Import", ok, false, pane_w)) request_import(card);
    if (flow_button(copy_label(card), sel && ok, false, pane_w)) copy_selected(model, card);
    if (flow_button("Delete", sel && ok, false, pane_w)) request_delete(card);
    if (flow_button("Details", sel, false, pane_w)) {
        details = true;
        details_slot = card;
    }
    ImGui::EndChild();
    ImGui::PopID();
}

void draw(LauncherModel *model) {
    if (!open) return;
    const char *id = "Memory Card Manager";
    const ImVec2 d = ImGui::GetIO().DisplaySize;
    const float s = scale();
    ImGui::OpenPopup(id);
    ImGui::SetNextWindowSizeConstraints(ImVec2(std::fmin(d.x - 24, 620 * s), std::fmin(d.y - 24, 330 * s)),
                                        ImVec2(d.x - 24, d.y - 24));
    ImGui::SetNextWindowSize(ImVec2(std::fmin(d.x - 24, 1280 * s), std::fmin(d.y - 24, 840 * s)), ImGuiCond_Appearing);
    bool keep = true;
    if (!ImGui::BeginPopupModal(id, &keep, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings)) {
        if (!keep) {
            guard = Guard(3, 0, std::filesystem::path(), nullptr);
            open = true;
            continue_guard();
        }
        return;
    }
    const ImGuiStyle &st = ImGui::GetStyle();
    ImGui::PushTextWrapPos(0.0f);
    tui::text("Drag or copy saves between card drafts. Disk files change only when you choose Save Card.");
    ImGui::PopTextWrapPos();
    backup_locations(model);
    float area_h = ImGui::GetContentRegionAvail().y - ImGui::GetFontSize() - 2.0f * st.ItemSpacing.y;
    if (area_h < 70.0f) area_h = 70.0f;
    ImGui::BeginChild("cards_canvas", ImVec2(0, area_h), false, ImGuiWindowFlags_HorizontalScrollbar);
    const float need = 560.0f * s + st.ItemSpacing.x;
    const float avail = ImGui::GetContentRegionAvail().x;
    const float total = need > avail ? need : avail;
    const float pane_w = (total - st.ItemSpacing.x) / 2.0f;
    float pane_h = ImGui::GetContentRegionAvail().y - (need > avail ? st.ScrollbarSize : 0.0f);
    if (pane_h < 60.0f) pane_h = 60.0f;
    pane(model, 0, ImVec2(pane_w, pane_h));
    ImGui::SameLine(0.0f, st.ItemSpacing.x);
    pane(model, 1, ImVec2(pane_w, pane_h));
    ImGui::EndChild();
    if (!notice.empty()) {
        fitted_line(notice, ImGui::GetColorU32(ImGuiCol_Text));
        if (ImGui::IsItemHovered()) tui::tooltip(notice.c_str());
    }
    if (details) details_window();
    dialogs();
    if (!open) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace card_manager_ui
