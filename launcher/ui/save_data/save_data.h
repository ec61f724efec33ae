// The save-data screens, a library of their own above the frame: the save
// and controller-pak panels for the panel registry and the pak cards of the
// controller configuration page. The frame and the other families reach
// them only through the table launcher_save_data_install puts in place
// (launcher_families.h); the program calls that at start, tests call the
// rest. The memory-card manager's own interface is card_manager.h.
//
// Who reaches it: the save panel only profiles whose dashboard lists "save"
// (psx), the card manager only when the description also supplies a card
// service (version 1); the pak panel and cards only profiles listing "tpak"
// (n64) with has_controller_paks and pak ports. The Genesis game reaches
// none of it: the frame loop's card-manager calls find it closed and clean.
// UI thread only.
#pragma once

#include "launcher_families.h"
#include "launcher_model.h"
#include "launcher_theme.h"

// Installs the save-data screens' table into the frame.
void launcher_save_data_install();

void pak_kind_picker(LauncherModel *model, int player, float width);
// The Transfer Pak body of a pak port: cartridge and battery-save pickers.
void pak_body_transfer(LauncherModel *model, const LauncherTheme &theme, int port);
void draw_pak_card(LauncherModel *model, const LauncherTheme &theme, int player, float width);

bool avail_save(const LauncherModel *model);
void panel_save_draw(LauncherModel *model, const LauncherTheme *theme);
bool avail_tpak(const LauncherModel *model);
void panel_tpak_draw(LauncherModel *model, const LauncherTheme *theme);
