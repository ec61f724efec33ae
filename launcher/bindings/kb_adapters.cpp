#include "kb_adapter.h"

#include <cstdio>
#include <cstring>

#include "binding_dispatch.h"
#include "generic_keybinds.h"
#include "genesis_binds.h"
#include "ini_files.h"
#include "launcher_model.h"
#include "identity_hash.h"

namespace {

const char *const kb_gen_ids[kGenButtonCount] = {"up", "down", "left", "right", "a", "b",
                                                "c",  "start", "x",  "y",     "z", "mode"};

KbAdapter s_generic;
KbIdCache s_gen_ids;


const KbAdapter *generic_adapter(const LauncherBindBackend *row, const LauncherModel *model) {
    const SystemProfile *profile = model->profile;
    int buttons = row->kb_rows;
    if (profile->button_count < buttons) {
        if (profile->button_count <= 0) return nullptr;
        buttons = profile->button_count;
    }
    s_generic = KbAdapter{};
    s_generic.id = profile->id;
    s_generic.slot_index = row->kb_index;
    s_generic.players = kGenericPlayers;
    s_generic.buttons = buttons;
    s_generic.keys = 1;
    s_generic.ids = kb_label_ids(&s_gen_ids, profile);
    s_generic.get = kbk_get;
    s_generic.def = kbk_def;
    s_generic.apply = kbk_apply;
    return &s_generic;
}

}  // namespace

const KbAdapter kKbGenesis = {
    .id = "genesis",
    .players = 2,
    .buttons = kGenButtonCount,
    .keys = 1,
    .ids = kb_gen_ids,
    .get = kbg_get,
    .def = kbg_def,
    .apply = kbg_apply,
};

const KbAdapter *kb_adapter(const LauncherModel *model, const char **out_path) {
    if (!model || !model->profile || !model->profile->id || model->binds_in_config) return nullptr;
    const LauncherBindBackend *row = launcher_binds_backend(model);
    const KbAdapter *adapter = nullptr;
    if (row->kb_fixed)
        adapter = row->kb_fixed;
    else if (row->kb_build)
        adapter = row->kb_build(row, model);
    else if (row->kb_index)
        adapter = generic_adapter(row, model);
    if (adapter && out_path) *out_path = launcher_keybinds_path_or(row->default_file);
    return adapter;
}

const char *const *kb_label_ids(KbIdCache *cache, const SystemProfile *profile) {
    if (cache->names[0] && cache->profile == profile) return cache->names;
    for (int i = 0; i < kKbIdCount; i++) {
        const char *name = profile && i < profile->button_count && profile->buttons ? profile->buttons[i].name : nullptr;
        char *out = cache->text[i];
        if (name && *name) {
            size_t n = 0;
            for (; name[n] && n < kKbIdSize - 1; n++) {
                char c = name[n];
                if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
                else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) c = '_';
                out[n] = c;
            }
            out[n] = '\0';
        } else {
            snprintf(out, kKbIdSize, "button%d", i);
        }
        cache->names[i] = out;
    }
    cache->profile = profile;
    return cache->names;
}

uint32_t kb_keys_fold(const KbAdapter *adapter, const char *path, int player) {
    uint32_t hash = kFnv32OffsetBasis;
    if (!adapter || !adapter->get) return hash;
    for (int b = 0; b < adapter->buttons; b++)
        for (int s = 0; s < adapter->keys; s++) {
            uint32_t code = (uint32_t)adapter->get(adapter, path, player, b, s);
            for (int k = 0; k < 4; k++) hash = (hash ^ ((code >> (8 * k)) & 0xFFu)) * kFnv32Prime;
        }
    return hash;
}

uint32_t launcher_binds_kb_keys_stamp(const LauncherModel *model, int player) {
    const char *path = nullptr;
    const KbAdapter *adapter = kb_adapter(model, &path);
    if (!adapter || player <= 0 || player > adapter->players) return 0;
    return kb_keys_fold(adapter, path, player - 1);
}
