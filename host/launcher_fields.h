// The settings the host hands to the launcher in the settings block and takes
// back after the run: which field of g_app_config and g_input_map travels in
// which field of the block, and how it comes back, as each setting's one row
// in settings.cpp says. The block's writer, the hand-back and the
// enhancement packages' commit all walk those rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "settings.h"
#include "tarvex_launcher_c.h"

enum HandBackRule : uint8_t {
    kHandCopy,      // the same value out and back
    kHandFlag,      // out as it is, back as 1 when non-zero, else 0
    kHandKept,      // not in the block: a mod commit changes it in memory, and a reload of settings.ini keeps that
    kHandFileOnly,  // not in the block: only settings.ini sets it
};

inline constexpr size_t kNoBlockField = SIZE_MAX;

struct HandBackField {
    size_t app;    // offset in AppConfig
    size_t block;  // offset in TarvexLauncherCSettings, or kNoBlockField
    HandBackRule rule;
};

// Each setting's row in settings.cpp says how it travels (host/settings.cpp
// checks at compile time that every field of AppConfig has its one row, and
// that exactly the rows in the block have a block field); these are those
// rows as the hand-over walks them.
std::span<const HandBackField> app_config_hand_back_fields();

// The players' fields, one block array each (element p for player p + 1).
enum PlayerHandRule : uint8_t {
    kPlayerCopy,
    kPlayerPadType,  // six-button (1) or three-button (0) both ways
    kPlayerDevice,   // host device 0 none, 1 keyboard, 2 gamepad, 3 both; block source 0, 1, 2
};

struct PlayerHandField {
    size_t map;    // offset in PlayerInputMap
    size_t block;  // offset of the int32_t[8] array in TarvexLauncherCSettings
    PlayerHandRule rule;
};

// A player's numbers as the hand-over walks them (the player rows of
// settings.cpp). Key and pad bindings are not in the block: the launcher's
// binding screens write settings.ini, and the hand-back's reload reads them.
std::span<const PlayerHandField> app_config_player_hand_fields();

// The handed-over fields of g_app_config and of every player's g_input_map
// row into `block` (other block fields are left as they are); the rewind
// depth and interval as the game uses them.
void app_config_to_block(TarvexLauncherCSettings *block);
// The handed-back fields from `block` into g_app_config, and into the rows
// of players 1 to `players` of g_input_map: only those the launcher changed,
// that is those that differ from `given`, the block as it was handed over.
// Returns how many values it changed in the host's records.
int app_config_from_block(const TarvexLauncherCSettings &block, const TarvexLauncherCSettings &given, int players);
// app_config_load(path) that keeps the kHandKept fields as they are in memory.
void app_config_reload(const char *path);
