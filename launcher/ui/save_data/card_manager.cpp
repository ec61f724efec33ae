// Card manager state, the commands it sends to the card service, the guard
// that holds actions back while a draft is unsaved, and its three prompts.
#include "card_manager.h"

#include <imgui.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "launcher_model.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"

namespace card_manager_ui {

const TarvexLauncherCCardService *api;
void *service;
cardview::View cards[2];
bool open;
bool details;
int32_t details_slot;
bool exit_ready;
std::string notice;
Guard guard;
Picker picker;
SavePrompt save_prompt;
DeletePrompt delete_prompt;

Guard &Guard::operator=(Guard &&other) noexcept {
    kind = other.kind;
    card = other.card;
    path = std::move(other.path);
    then = std::move(other.then);
    shown = other.shown;
    return *this;
}

namespace {

// Texts from the service are read with a bound: a record that forgets its
// terminator cannot run the copy past it.
std::string bounded(const char *text, size_t limit = 4096) {
    if (!text) return std::string();
    return std::string(text, strnlen(text, limit));
}

bool card_ok(int card) { return card == 0 || card == 1; }

}  // namespace

void command(TarvexCardOp op, int card, size_t save, int target_card, const std::filesystem::path &path,
             bool confirmed, size_t revision) {
    if (!service || !api) throw std::runtime_error("No card service");
    const std::string text = path.string();
    char error[1024];
    memset(error, 0, sizeof error);
    TarvexCardCommand c;
    c.op = op;
    c.card = card;
    c.target_card = target_card;
    c.confirmed = confirmed ? 1 : 0;
    c.save = save;
    c.revision = revision == kCurrentRevision && card_ok(card) ? cards[card].revision : revision;
    c.path = text.c_str();
    if (api->execute(service, &c, error, sizeof error) == 0) {
        error[sizeof error - 1] = 0;
        throw std::runtime_error(error);
    }
    sync();
}

void sync() {
    if (!service || !api) return;
    for (int card = 0; card < 2; ++card) {
        const TarvexCardInfo *info = api->card_info(service, card);
        if (!info) continue;
        cardview::View &v = cards[card];
        v.path = bounded(info->path);
        v.read_only = info->writable == 0;
        v.unavailable = bounded(info->unavailable);
        v.loaded = info->loaded != 0;
        v.valid = info->valid != 0;
        v.structure_ok = info->structure_ok != 0;
        v.writable = info->writable != 0;
        v.dirty = info->dirty != 0;
        v.free_blocks = info->free_blocks;
        v.revision = info->revision;
        v.saves.clear();
        v.messages.clear();
        std::string message = bounded(info->message);
        if (!message.empty()) v.messages.push_back(std::move(message));
        for (int k = 0; k < 15; ++k) v.block_used[k] = (info->used_blocks >> k) & 1;
        for (uint64_t i = 0; i < info->save_count && info->saves; ++i) {
            const TarvexCardSave &s = info->saves[i];
            cardview::Save out;
            out.file_name = bounded(s.file_name);
            out.title = bounded(s.title);
            out.region = bounded(s.region);
            out.game_id = bounded(s.game_id);
            out.raw_title = bounded(s.raw_title);
            out.size_bytes = s.size_bytes;
            out.blocks.assign(s.block_count, 0);
            const uint32_t frames = s.icon_frame_count < 3 ? s.icon_frame_count : 3;
            for (uint32_t f = 0; f < frames; ++f) out.icon_frames.emplace_back(s.icon[f], s.icon[f] + 256);
            v.saves.push_back(std::move(out));
        }
        if (v.selected >= (int32_t)v.saves.size()) v.selected = -1;
    }
}

bool open_card(int card, const std::filesystem::path &path) {
    try {
        command(TARVEX_CARD_OP_OPEN, card, 0, 0, path, false, kCurrentRevision);
        cards[card].selected = -1;
        return true;
    } catch (const std::exception &e) {
        notice = e.what();
        if (!cards[card].loaded) {
            cards[card].unavailable = notice;
            cards[card].path = path;
        }
        return false;
    }
}

void open_manager(const LauncherModel *model) {
    notice.clear();
    details = false;
    exit_ready = false;
    shutdown();
    const TarvexLauncherCCardService *table = model ? model->card_service : nullptr;
    if (!table || table->version != 1) return;
    api = table;
    service = api->create();
    if (!service) {
        notice = "Cannot create card service";
        return;
    }
    for (int card = 0; card < 2; ++card) {
        const char *p = model->settings.memcard_path[card];
        open_card(card, std::string(p, strnlen(p, sizeof model->settings.memcard_path[card])));
    }
    open = true;
}

void text_line(const char *fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    tui::text(buf);
}

bool any_dirty() { return cards[0].dirty || cards[1].dirty; }

Picker take_picker() {
    Picker taken = std::move(picker);
    picker = Picker{};
    return taken;
}

void finish_pick(const Picker &request, const char *chosen, const char *error) {
    if (!chosen) {
        notice = error ? error : "";
        return;
    }
    try {
        if (request.on_pick) request.on_pick(std::filesystem::path(chosen));
    } catch (const std::exception &e) {
        notice = e.what();
    }
}

// ---------------------------------------------------------------------------
// Guard, saving and the pick callbacks

void continue_guard() {
    if (guard.kind == 3 || guard.kind == 4) {
        if (!any_dirty()) {
            open = false;
            details = false;
            exit_ready = guard.kind == 4;
            guard.kind = 0;
        } else {
            guard.card = cards[0].dirty ? 0 : 1;
        }
    } else if (guard.kind == 1 || guard.kind == 2) {
        const std::function<void()> then = guard.then;
        const int card = guard.card;
        const std::filesystem::path path = guard.path;
        if (open_card(card, path)) {
            guard.kind = 0;
            if (then) then();
        }
    }
}

bool save_now(int card, const std::filesystem::path &target) {
    try {
        command(target.empty() ? TARVEX_CARD_OP_SAVE : TARVEX_CARD_OP_SAVE_AS, card, 0, 0, target, true,
                kCurrentRevision);
        notice = "Memory Card " + std::to_string(card + 1) + " saved. Backups verified.";
        return true;
    } catch (const std::exception &e) {
        notice = e.what();
        return false;
    }
}

void request_open(int card, std::function<void()> then) {
    if (picker.pending) {
        notice = kPendingText;
        return;
    }
    picker = Picker{true, 0, cards[card].path, [card, then](const std::filesystem::path &chosen) {
                        guard = Guard(1, card, chosen, then);
                        if (!cards[card].dirty) continue_guard();
                    }};
}

void request_save(int card, bool and_continue) {
    if (picker.pending) {
        notice = kPendingText;
        return;
    }
    picker = Picker{true, 1, cards[card].path, [card, and_continue](const std::filesystem::path &chosen) {
                        if (and_continue) {
                            if (save_now(card, chosen)) continue_guard();
                            return;
                        }
                        save_prompt = SavePrompt{true, false, card, cards[card].revision, chosen};
                    }};
}

void request_import(int card) {
    if (picker.pending) {
        notice = kPendingText;
        return;
    }
    picker = Picker{true, 2, cards[card].path.parent_path(), [card](const std::filesystem::path &chosen) {
                        command(TARVEX_CARD_OP_IMPORT, card, 0, 0, chosen, false, kCurrentRevision);
                        notice = "Save imported into the draft. Use Save Card to write changes.";
                    }};
}

// The file name comes from the card image: separators and dot names become
// "_" so a card cannot steer the proposal out of its folder.
std::filesystem::path export_proposal(const cardview::View &view, const cardview::Save &save) {
    std::string name = save.file_name;
    for (char &c : name)
        if (c == '/' || c == '\\') c = '_';
    if (name == "." || name == "..") name = "_";
    return view.path.parent_path() / (name + ".mcs");
}

void request_export(int card) {
    const cardview::View &v = cards[card];
    if (v.selected < 0 || v.selected >= (int32_t)v.saves.size()) return;
    const cardview::View copy = v;
    const size_t save = (size_t)v.selected;
    const std::filesystem::path proposal = export_proposal(copy, copy.saves[save]);
    if (picker.pending) {
        notice = kPendingText;
        return;
    }
    picker = Picker{true, 3, proposal, [copy, card, save](const std::filesystem::path &chosen) {
                        command(TARVEX_CARD_OP_EXPORT, card, save, 0, chosen, false, copy.revision);
                        notice = "MCS exported. No card changed and no backup created.";
                    }};
}

void choose_backup_folder(int which, const char *folder) {
    if (!folder) return;
    try {
        command(which == 0 ? TARVEX_CARD_OP_BACKUP_PRIMARY : TARVEX_CARD_OP_BACKUP_SECONDARY, 0, 0, 0, folder,
                false, cards[0].revision);
    } catch (const std::exception &e) {
        notice = e.what();
    }
}

void request_delete(int card) {
    const cardview::View &v = cards[card];
    if (v.selected < 0 || v.selected >= (int32_t)v.saves.size()) return;
    const cardview::Save &s = v.saves[(size_t)v.selected];
    delete_prompt = DeletePrompt{true, false, card, (uint64_t)v.selected, v.revision, s.file_name, s.title};
}

void discard_and_continue() {
    const int c = guard.card;
    try {
        command(TARVEX_CARD_OP_DISCARD, c, 0, 0, std::filesystem::path(), true, kCurrentRevision);
        cards[c].selected = -1;
        continue_guard();
    } catch (const std::exception &e) {
        notice = e.what();
    }
}

void save_as_and_continue() { request_save(guard.card, true); }

void shutdown() {
    if (service && api) api->destroy(service);
    service = nullptr;
    api = nullptr;
    cards[0] = cardview::View{};
    cards[1] = cardview::View{};
    open = false;
    details = false;
    exit_ready = false;
    notice.clear();
    picker = Picker{};
    guard = Guard{};
    save_prompt = SavePrompt{};
    delete_prompt = DeletePrompt{};
}

// ---------------------------------------------------------------------------
// Prompts

namespace {

void first_width(float width) {
    const float display = ImGui::GetIO().DisplaySize.x - 32.0f;
    ImGui::SetNextWindowSize(ImVec2(width < display ? width : display, 0), ImGuiCond_Appearing);
}

void save_confirmation() {
    const char *id = "Save Card confirmation";
    if (save_prompt.requested && !save_prompt.shown) {
        ImGui::OpenPopup(id);
        save_prompt.shown = true;
    }
    if (!save_prompt.requested && !save_prompt.shown) return;
    first_width(600.0f);
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const int c = save_prompt.card;
        text_line("Save Memory Card %d?", c + 1);
        const std::string where = (save_prompt.target.empty() ? cards[c].path : save_prompt.target).string();
        ImGui::PushTextWrapPos(0.0f);
        tui::text(where.c_str());
        tui::text(
            "Write this complete card draft after validation and verified backups? Existing Save As targets are "
            "never overwritten.");
        ImGui::PopTextWrapPos();
        if (tui::button("Cancel")) save_prompt.requested = false;
        ImGui::SameLine();
        if (tui::button("Save")) {
            if (cards[c].revision == save_prompt.revision)
                save_now(c, save_prompt.target);
            else
                notice = "Draft changed after confirmation was opened; review and save again.";
            save_prompt.requested = false;
        }
        if (!save_prompt.requested) {
            save_prompt.shown = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

void delete_confirmation() {
    const char *id = "Delete save from draft";
    if (delete_prompt.requested && !delete_prompt.shown) {
        ImGui::OpenPopup(id);
        delete_prompt.shown = true;
    }
    if (!delete_prompt.requested && !delete_prompt.shown) return;
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const int c = delete_prompt.card;
        text_line("Delete from Memory Card %d draft?", c + 1);
        ImGui::PushTextWrapPos(0.0f);
        const std::string what = delete_prompt.title + "\n" + delete_prompt.file_name;
        tui::text(what.c_str());
        tui::text("The disk file stays unchanged until Save Card.");
        ImGui::PopTextWrapPos();
        if (tui::button("Cancel")) delete_prompt.requested = false;
        ImGui::SameLine();
        if (tui::button("Delete")) {
            if (!card_ok(c) || delete_prompt.revision != cards[c].revision) {
                notice = "Save selection changed; select it again";
            } else {
                try {
                    command(TARVEX_CARD_OP_DELETE, c, delete_prompt.save, 0, std::filesystem::path(), true,
                            delete_prompt.revision);
                    notice = "Save removed from the draft. Use Save Card to write changes.";
                } catch (const std::exception &e) {
                    notice = e.what();
                }
            }
            delete_prompt.requested = false;
        }
        if (!delete_prompt.requested) {
            delete_prompt.shown = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

void unsaved_prompt() {
    const char *id = "Unsaved card changes";
    if (guard.kind != 0 && !guard.shown) {
        ImGui::OpenPopup(id);
        guard.shown = true;
    }
    if (guard.kind == 0 && !guard.shown) return;
    first_width(650.0f);
    if (ImGui::BeginPopupModal(id, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        if (guard.kind == 0) {
            guard.shown = false;
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
            return;
        }
        const int c = guard.card;
        const cardview::View &v = cards[c];
        text_line("Memory Card %d has unsaved changes.", c + 1);
        ImGui::PushTextWrapPos(0.0f);
        const std::string where = v.path.string();
        tui::text(where.c_str());
        tui::text("Save the draft before closing or opening another card?");
        ImGui::PopTextWrapPos();
        bool close = false;
        if (tui::button("Keep Editing")) {
            guard.kind = 0;
            close = true;
        }
        ImGui::SameLine();
        if (tui::button("Discard Changes")) discard_and_continue();
        ImGui::SameLine();
        const bool can_save = v.loaded && v.structure_ok && v.writable;
        if (!can_save) ImGui::BeginDisabled();
        if (tui::button("Save and Continue") && save_now(c, std::filesystem::path())) continue_guard();
        if (!can_save) ImGui::EndDisabled();
        if (tui::button("Save As and Continue")) save_as_and_continue();
        if (close || guard.kind == 0) {
            guard.shown = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

}  // namespace

void dialogs() {
    save_confirmation();
    delete_confirmation();
    unsaved_prompt();
}

}  // namespace card_manager_ui
