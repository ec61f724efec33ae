#include "launcher_fields.h"

#include <algorithm>
#include <cstring>

#include "env_switches.h"

namespace {

int32_t read_at(const void *record, size_t offset) {
    int32_t v;
    memcpy(&v, static_cast<const unsigned char *>(record) + offset, sizeof v);
    return v;
}

void write_at(void *record, size_t offset, int32_t v) {
    memcpy(static_cast<unsigned char *>(record) + offset, &v, sizeof v);
}

int32_t player_out(PlayerHandRule rule, int32_t v) {
    switch (rule) {
    case kPlayerDevice: return v == 0 ? 0 : 2 - (v & 1);  // both shows as keyboard
    case kPlayerPadType: return v == 1 ? 1 : 0;
    default: return v;
    }
}

// `had` is the host's value before the hand-back: both left at keyboard
// stays both.
int32_t player_back(PlayerHandRule rule, int32_t v, int32_t had) {
    switch (rule) {
    case kPlayerDevice: return (v == 1 && had == 3) ? 3 : v == 1 ? 1 : v == 2 ? 2 : 0;
    case kPlayerPadType: return v == 1 ? 1 : 0;
    default: return v;
    }
}

}  // namespace

void app_config_to_block(TarvexLauncherCSettings *block) {
    for (const HandBackField &f : app_config_hand_back_fields())
        if (f.block != kNoBlockField) write_at(block, f.block, read_at(&g_app_config, f.app));
    for (int p = 0; p < kGenMaxPlayers; ++p)
        for (const PlayerHandField &f : app_config_player_hand_fields())
            write_at(block, f.block + p * sizeof(int32_t), player_out(f.rule, read_at(&g_input_map[p], f.map)));
    // The rewind rows show the depth and interval the game uses; left as
    // shown they are not handed back, so the file keeps its own values.
    block->rewind_depth = std::clamp(block->rewind_depth, (int32_t)kRewindDepthMin, (int32_t)kRewindDepthMax);
    block->rewind_interval =
        std::clamp(block->rewind_interval, (int32_t)kRewindIntervalMin, (int32_t)kRewindIntervalMax);
}

int app_config_from_block(const TarvexLauncherCSettings &block, const TarvexLauncherCSettings &given, int players) {
    // A value the launcher left as it was given stays as the reloaded file
    // has it, so a hand edit made while the launcher was open is kept.
    int changed = 0;
    for (const HandBackField &f : app_config_hand_back_fields()) {
        if (f.block == kNoBlockField) continue;
        const int32_t v = read_at(&block, f.block);
        if (v == read_at(&given, f.block)) continue;
        const int32_t back = f.rule == kHandFlag ? (v != 0 ? 1 : 0) : v;
        changed += read_at(&g_app_config, f.app) != back;
        write_at(&g_app_config, f.app, back);
    }
    for (int p = 0; p < players && p < kGenMaxPlayers; ++p)
        for (const PlayerHandField &f : app_config_player_hand_fields()) {
            const size_t at = f.block + p * sizeof(int32_t);
            const int32_t v = read_at(&block, at);
            if (v == read_at(&given, at)) continue;
            const int32_t had = read_at(&g_input_map[p], f.map);
            const int32_t back = player_back(f.rule, v, had);
            changed += had != back;
            write_at(&g_input_map[p], f.map, back);
        }
    return changed;
}

void app_config_reload(const char *path) {
    const AppConfig kept = g_app_config;
    app_config_load(path);
    for (const HandBackField &f : app_config_hand_back_fields())
        if (f.rule == kHandKept) write_at(&g_app_config, f.app, read_at(&kept, f.app));
}
