// The save-data screens' table for the frame (launcher_families.h), with the
// memory-card manager's part in the frame loop.
#include <filesystem>

#include "card_manager.h"
#include "save_data.h"

namespace {

// Closing with unsaved memory cards asks first.
bool hold_close() {
    if (!card_manager_ui::any_dirty()) return false;
    card_manager_ui::guard = card_manager_ui::Guard(4, 0, std::filesystem::path(), nullptr);
    card_manager_ui::open = true;
    card_manager_ui::continue_guard();
    return true;
}

void refuse_card_pick(const char *error) {
    if (!card_manager_ui::picker.pending) return;
    const card_manager_ui::Picker taken = card_manager_ui::take_picker();
    card_manager_ui::finish_pick(taken, nullptr, error);
}

const LauncherSaveDataScreens kSaveDataScreens = {
    .avail_save = avail_save,
    .panel_save_draw = panel_save_draw,
    .avail_tpak = avail_tpak,
    .panel_tpak_draw = panel_tpak_draw,
    .pak_kind_picker = pak_kind_picker,
    .pak_body_transfer = pak_body_transfer,
    .draw_pak_card = draw_pak_card,
    .draw_card_manager = card_manager_ui::draw,
    .hold_close = hold_close,
    .refuse_card_pick = refuse_card_pick,
    .card_manager_exit_ready = [] { return card_manager_ui::exit_ready; },
    .shutdown_card_manager = card_manager_ui::shutdown,
};

}  // namespace

void launcher_save_data_install() { launcher_set_save_data_screens(&kSaveDataScreens); }
