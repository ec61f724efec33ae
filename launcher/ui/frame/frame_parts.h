// What the launcher frame's files share: the page switch, the netplay
// mode, the mods, assist-tools and credits pages and the modal hub. Main
// thread only.
#pragma once

#include "launcher_model.h"
#include "launcher_theme.h"

// Switches the page; leaving kPageLobbyList ends the lobby listing first.
void launcher_set_page(LauncherModel *model, int page);
// Enters or leaves the netplay pages, telling the game when that changes.
void launcher_set_netplay_mode(LauncherModel *model, bool on);

// The mods page (ROM PATCH box, failed packages, features or packages), the
// assist-tools page and the credits page.
void draw_mods_page(LauncherModel *model, const LauncherTheme &theme);
void draw_assist_page(LauncherModel *model, const LauncherTheme &theme);
void draw_credits_page(LauncherModel *model, const LauncherTheme &theme);

// Every launcher modal in its fixed order; nothing while a mod commit runs.
void draw_modal_hub(LauncherModel *model, const LauncherTheme &theme);
