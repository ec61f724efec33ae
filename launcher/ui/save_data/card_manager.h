// The memory-card manager: two card drafts kept by the game's card service,
// shown side by side. The launcher never parses a card image itself; every
// read, edit and write is a command to the service.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tarvex_launcher_c.h"

struct LauncherModel;
struct ImVec2;

namespace cardview {

struct Save {
    std::string file_name;
    std::string title;
    std::string region;
    std::string game_id;
    std::string raw_title;  // Shift-JIS bytes as stored
    uint64_t size_bytes = 0;
    std::vector<uint32_t> blocks;  // one entry per block
    std::vector<std::vector<uint32_t>> icon_frames;  // 256 colours each
};

struct View {
    std::filesystem::path path;
    bool read_only = false;
    std::vector<Save> saves;
    std::vector<std::string> messages;
    bool block_used[15] = {};
    int32_t free_blocks = 0;
    bool valid = false;
    bool structure_ok = false;
    std::string unavailable;
    int32_t selected = -1;
    uint64_t revision = 0;
    bool loaded = false;
    bool dirty = false;
    bool writable = false;
};

// The drag-and-drop payload; its bytes are what a drop delivers.
struct Drag {
    int32_t card;
    uint64_t save;
    uint64_t revision;
};
static_assert(sizeof(Drag) == 24, "drag payload is 24 bytes");
static_assert(offsetof(Drag, save) == 8 && offsetof(Drag, revision) == 16, "drag payload layout");

}  // namespace cardview

namespace card_manager_ui {

struct Guard {
    int32_t kind = 0;  // 0 none, 1 open, 2 reload, 3 close, 4 close and exit
    int32_t card = 0;
    std::filesystem::path path;
    std::function<void()> then;
    bool shown = false;
    Guard() = default;
    Guard(int32_t k, int32_t c, std::filesystem::path p, std::function<void()> t)
        : kind(k), card(c), path(std::move(p)), then(std::move(t)) {}
    Guard(const Guard &) = default;
    Guard &operator=(const Guard &) = default;
    Guard(Guard &&) = default;
    Guard &operator=(Guard &&other) noexcept;
};

struct Picker {
    bool pending = false;
    int32_t kind = 0;  // 0 open card, 1 save card as, 2 import save, 3 export save
    std::filesystem::path start_path;
    std::function<void(const std::filesystem::path &)> on_pick;
};

struct SavePrompt {
    bool requested = false;
    bool shown = false;
    int32_t card = 0;
    uint64_t revision = 0;
    std::filesystem::path target;  // empty: save in place
};

struct DeletePrompt {
    bool requested = false;
    bool shown = false;
    int32_t card = -1;
    uint64_t save = 0;
    uint64_t revision = 0;
    std::string file_name;
    std::string title;
};

extern const TarvexLauncherCCardService *api;
extern void *service;
extern cardview::View cards[2];
extern bool open;
extern bool details;
extern int32_t details_slot;
extern bool exit_ready;
extern std::string notice;
extern Guard guard;
extern Picker picker;
extern SavePrompt save_prompt;
extern DeletePrompt delete_prompt;

inline constexpr size_t kCurrentRevision = (size_t)-1;
inline constexpr const char *kPendingText = "A file selection is already pending";
inline constexpr const char *kCopiedText = "Save copied to the other card draft. Use Save Card to write it.";

void command(TarvexCardOp op, int card, size_t save, int target_card, const std::filesystem::path &path,
             bool confirmed, size_t revision);
void sync();
// Opens one card file; on failure the notice names the error and a card
// without a draft shows it as unavailable. True when it opened.
bool open_card(int card, const std::filesystem::path &path);
// Shuts any earlier service down, creates the service and opens both cards.
void open_manager(const LauncherModel *model);
bool any_dirty();
// Moves the pending file request out, leaving room for a new one.
Picker take_picker();
// Completes a taken request: the chosen path goes to its callback (a thrown
// error lands in the notice); without one, the dialog's error is the notice.
void finish_pick(const Picker &request, const char *chosen, const char *error);

void draw(LauncherModel *model);
void toolbar(LauncherModel *model, int card);
void pane(LauncherModel *model, int card, ImVec2 size);
void copy_selected(LauncherModel *model, int card);
void copy_entry(const cardview::Drag &drag, int target_card);
void request_open(int card, std::function<void()> then);
void request_save(int card, bool and_continue);
void request_import(int card);
void request_export(int card);
std::filesystem::path export_proposal(const cardview::View &view, const cardview::Save &save);
void choose_backup_folder(int which, const char *folder);
void request_delete(int card);

void dialogs();
void continue_guard();
bool save_now(int card, const std::filesystem::path &target);
void discard_and_continue();
void save_as_and_continue();
void shutdown();

// The notice and card-file lines: the text cut on a UTF-8 boundary behind
// "..." until it fits max_w (the current font).
std::string fit_text(const std::string &text, float max_w);
// A formatted line drawn through the recorded text call.
void text_line(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The icon frame shown at time t (seconds), or -1 without frames.
int icon_frame_at(size_t frame_count, double t);

}  // namespace card_manager_ui
