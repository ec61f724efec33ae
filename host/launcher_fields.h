// The settings the host hands to the launcher in the settings block and takes
// back after the run, described once: which field of g_app_config and
// g_input_map travels in which field of the block, and how it comes back.
// The block's writer, the hand-back and the enhancement packages' commit all
// walk these tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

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

template <class App, class Block>
consteval HandBackField hand_back_field(size_t app, size_t block, HandBackRule rule) {
    static_assert(std::is_same_v<App, int32_t> && std::is_same_v<Block, int32_t>, "handed-back fields are int32");
    return {app, block, rule};
}

#define HAND_AS(rule, f)                                                           \
    hand_back_field<decltype(AppConfig::f), decltype(TarvexLauncherCSettings::f)>( \
        offsetof(AppConfig, f), offsetof(TarvexLauncherCSettings, f), rule)
#define HAND_OFF(rule, f) HandBackField{offsetof(AppConfig, f), kNoBlockField, rule}

// Every field of AppConfig, in its order.
inline constexpr HandBackField kHandBackFields[] = {
    HAND_AS(kHandCopy, window_scale), HAND_AS(kHandCopy, fullscreen), HAND_AS(kHandCopy, linear_filter),
    HAND_OFF(kHandFileOnly, internal_scale), HAND_OFF(kHandFileOnly, integer_scale), HAND_AS(kHandCopy, widescreen),
    HAND_AS(kHandCopy, widescreen_cells), HAND_OFF(kHandFileOnly, widescreen_fill),
    HAND_OFF(kHandFileOnly, widescreen_adaptive),
    HAND_OFF(kHandKept, custom_widescreen), HAND_OFF(kHandKept, custom_aspect), HAND_OFF(kHandKept, presentation_rate),
    HAND_OFF(kHandKept, run_as_original),
    HAND_AS(kHandCopy, volume), HAND_AS(kHandCopy, frequency), HAND_OFF(kHandKept, bypass_filter),
    HAND_AS(kHandCopy, skip_launcher), HAND_AS(kHandFlag, rewind_enabled), HAND_AS(kHandCopy, rewind_depth),
    HAND_AS(kHandCopy, rewind_interval), HAND_OFF(kHandKept, diagnostics_enabled),
};

#undef HAND_OFF
#undef HAND_AS

consteval bool hand_back_fields_complete() {
    constexpr size_t kFields = sizeof(AppConfig) / sizeof(int32_t);
    if (std::size(kHandBackFields) != kFields) return false;
    bool seen[kFields] = {};
    for (const HandBackField &f : kHandBackFields) {
        if (f.app % sizeof(int32_t) != 0 || f.app >= sizeof(AppConfig) || seen[f.app / sizeof(int32_t)]) return false;
        seen[f.app / sizeof(int32_t)] = true;
        if ((f.block == kNoBlockField) != (f.rule == kHandKept || f.rule == kHandFileOnly)) return false;
    }
    return true;
}
static_assert(hand_back_fields_complete(), "each AppConfig field is described once, in the block or not");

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

template <class Map, class Block>
consteval PlayerHandField player_hand_field(size_t map, size_t block, PlayerHandRule rule) {
    static_assert(std::is_same_v<Map, int32_t>, "a player's handed-back field is int32");
    static_assert(std::is_same_v<std::remove_extent_t<Block>, int32_t> && std::extent_v<Block> >= kGenMaxPlayers,
                  "the block holds one int32 per player");
    return {map, block, rule};
}

#define PLAYER_HAND(rule, map_field, block_field)                                                         \
    player_hand_field<decltype(PlayerInputMap::map_field), decltype(TarvexLauncherCSettings::block_field)>( \
        offsetof(PlayerInputMap, map_field), offsetof(TarvexLauncherCSettings, block_field), rule)

// Key and pad bindings are not in the block: the launcher's binding screens
// write settings.ini, and the hand-back's reload reads them.
inline constexpr PlayerHandField kPlayerHandFields[] = {
    PLAYER_HAND(kPlayerDevice, device, player_source),
    PLAYER_HAND(kPlayerPadType, pad_type, player_pad_type),
    PLAYER_HAND(kPlayerCopy, deadzone, player_deadzone),
};

#undef PLAYER_HAND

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
