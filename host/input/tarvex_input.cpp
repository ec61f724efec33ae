/*
 * Keeps a per-frame snapshot of the controllers and the keyboard and turns it into button masks
 * for up to eight players. juv_update replaces the snapshot, then re-matches players to
 * controllers by their stored identity texts; juv_sample and the capture functions read that
 * snapshot, so their input changes with the next juv_update. New records come in through
 * juv_assign and juv_configure, which ask the callback first, or through juv_restore, which does
 * not. A controller is tied to its player by instance id and looked up on use, since its place in
 * the list can change between updates.
 */
#include "tarvex_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The first player_count entries of the per-player arrays and the first device_count entries of
// devices are live. Public functions check the player number with juv_player_ok before indexing.
struct JuvContext {
    uint32_t player_count;
    uint32_t button_count;
    JuvChangeCallback callback;
    void *user_data;
    JuvPlayer players[kJuvMaxPlayers];
    uint32_t device_count;
    JuvDevice devices[kJuvMaxDevices];
    // Holds an instance id, not a list index, and means something just while assigned is 1 for
    // that player; dropping a link leaves the old id here.
    int32_t assigned_id[kJuvMaxPlayers];
    uint8_t assigned[kJuvMaxPlayers];
    uint8_t keyboard[kJuvKeyboardSize];
    uint8_t capture[kJuvMaxPlayers];  // 0 idle, 1 waiting for release, 2 listening
    // Read by juv_sample alone, so captures keep working while a menu blocks play.
    int blocked;
};

namespace {

enum {
    kCaptureIdle = 0,
    kCaptureArmed = 1,
    kCaptureListening = 2,
};

// Stick travel that still counts as resting, and the travel a capture needs
// before it takes an axis: well apart so a stick drifting back is not taken.
constexpr int kRestLimit = 7999;
constexpr int kCaptureAxisLimit = 20000;

// Must pass before a text from outside reaches strcmp or "%s": it looks for the closing zero
// without reading past the field.
bool juv_terminated(const char *text, size_t width) { return memchr(text, 0, width) != nullptr; }

// Rejects the gaps between the code ranges, 33..99 and 112..999. 0 passes as unbound, and 1000
// upward passes as a chord.
bool juv_code_valid(uint32_t code) {
    if (code >= 33 && code <= 99) return false;
    if (code >= 112 && code <= 999) return false;
    return true;
}

// juv_sample relies on this check: a key of 512 or more would index outside the keyboard copy.
// Just the first button_count bindings are checked, the same ones juv_sample reads.
bool juv_record_valid(const JuvContext *ctx, const JuvPlayer *p) {
    if (p->device > (kJuvDeviceKeyboard | kJuvDeviceGamepad)) return false;
    if (p->deadzone > 100) return false;
    if (!juv_terminated(p->guid, sizeof p->guid) || !juv_terminated(p->identity, sizeof p->identity) ||
        !juv_terminated(p->label, sizeof p->label))
        return false;
    for (uint32_t b = 0; b < ctx->button_count; b++) {
        if (p->keys[b] >= kJuvKeyboardSize) return false;
        if (!juv_code_valid(p->codes[b])) return false;
    }
    return true;
}

// The identity text wins when the player has one; the GUID alone cannot tell
// two controllers of the same model apart.
bool juv_matches(const JuvPlayer *p, const JuvDevice *d) {
    if (p->identity[0] != '\0') return strcmp(p->identity, d->identity) == 0;
    return strcmp(p->guid, d->guid) == 0;
}

// Returns an index into devices, or -1. The index is good until the next juv_update rebuilds the
// list.
int juv_find_device(const JuvContext *ctx, int32_t instance_id) {
    for (uint32_t i = 0; i < ctx->device_count; i++)
        if (ctx->devices[i].instance_id == instance_id) return (int)i;
    return -1;
}

const JuvDevice *juv_assigned_device(const JuvContext *ctx, uint32_t player) {
    if (!ctx->assigned[player]) return nullptr;
    int d = juv_find_device(ctx, ctx->assigned_id[player]);
    return d < 0 ? nullptr : &ctx->devices[d];
}

// Zero-fills the rest of the field, so nothing of a longer old text remains; src is cut to width -
// 1 characters.
void juv_copy_text(char *dst, size_t width, const char *src) {
    size_t n = strnlen(src, width - 1);
    memcpy(dst, src, n);
    memset(dst + n, 0, width - n);
}

void juv_label_from_device(JuvPlayer *p, const JuvDevice *d) {
    juv_copy_text(p->label, sizeof p->label, d->name[0] ? d->name : "Gamepad");
}

// With identity and GUID both empty, juv_reconnect does not search for a controller for this
// player.
void juv_clear_pad_identity(JuvPlayer *p) {
    memset(p->label, 0, sizeof p->label);
    memset(p->identity, 0, sizeof p->identity);
    memset(p->guid, 0, sizeof p->guid);
}

// Links of higher-numbered players count too, so a player handled earlier in juv_reconnect cannot
// take a controller that a later one still holds.
bool juv_taken_by_other(const JuvContext *ctx, uint32_t player, int32_t instance_id) {
    for (uint32_t q = 0; q < ctx->player_count; q++)
        if (q != player && ctx->assigned[q] && ctx->assigned_id[q] == instance_id) return true;
    return false;
}

// Keeps every gamepad player on "their" controller: a kept assignment stays,
// otherwise the one unambiguous match among the free devices is taken.
void juv_reconnect(JuvContext *ctx) {
    for (uint32_t p = 0; p < ctx->player_count; p++) {
        JuvPlayer *pl = &ctx->players[p];
        if (!(pl->device & kJuvDeviceGamepad)) {
            ctx->assigned[p] = 0;
            continue;
        }
        if (ctx->assigned[p]) {
            // Finding the id is not enough: the controller behind it must still fit the texts in
            // the player's record.
            int d = juv_find_device(ctx, ctx->assigned_id[p]);
            if (d >= 0 && juv_matches(pl, &ctx->devices[d])) continue;
        }
        ctx->assigned[p] = 0;
        // A capture waiting on the lost controller does not carry over to a newly matched one.
        ctx->capture[p] = kCaptureIdle;
        // Two empty texts would match a device that reports none, so such a player gets no search.
        if ((pl->identity[0] == '\0' && pl->guid[0] == '\0') || ctx->device_count == 0) continue;

        int found = -1;
        int matches = 0;
        for (uint32_t d = 0; d < ctx->device_count; d++) {
            if (juv_taken_by_other(ctx, p, ctx->devices[d].instance_id)) continue;
            if (juv_matches(pl, &ctx->devices[d])) {
                matches++;
                found = (int)d;
            }
        }
        // With two free controllers of equal texts, matches is 2 and the player stays unlinked.
        // Once another player holds one of them, that one is skipped above and the other becomes
        // the single match.
        if (matches != 1) continue;
        ctx->assigned[p] = 1;
        ctx->assigned_id[p] = ctx->devices[found].instance_id;
        if (!pl->label_is_custom) juv_label_from_device(pl, &ctx->devices[found]);
    }
}

bool juv_player_ok(const JuvContext *ctx, uint32_t player) { return ctx && player < ctx->player_count; }

}  // namespace

// Returns null for counts out of range. The limit of 24 buttons keeps the shifts in juv_sample
// within its 32-bit mask.
JuvContext *juv_create(uint32_t player_count, uint32_t button_count, JuvChangeCallback callback, void *user_data) {
    if (player_count < 1 || player_count > kJuvMaxPlayers) return nullptr;
    if (button_count < 1 || button_count > kJuvMaxButtons) return nullptr;
    JuvContext *ctx = (JuvContext *)calloc(1, sizeof(JuvContext));
    if (!ctx) return nullptr;
    ctx->player_count = player_count;
    ctx->button_count = button_count;
    ctx->callback = callback;
    ctx->user_data = user_data;
    // Zero from calloc suits the other fields (no source, unbound, idle), but a deadzone of 0
    // would let the slightest stick movement count as a press.
    for (uint32_t p = 0; p < kJuvMaxPlayers; p++) ctx->players[p].deadzone = 25;
    return ctx;
}

void juv_destroy(JuvContext *ctx) { free(ctx); }

void juv_update(JuvContext *ctx, const JuvDevice *devices, uint32_t device_count, const uint8_t *keyboard,
                size_t keyboard_length) {
    if (!ctx) return;
    ctx->device_count = 0;
    // A null list counts as no controllers; once kJuvMaxDevices are kept, the rest are ignored.
    for (uint32_t i = 0; devices && i < device_count && ctx->device_count < kJuvMaxDevices; i++) {
        const JuvDevice *d = &devices[i];
        if (!juv_terminated(d->name, sizeof d->name) || !juv_terminated(d->guid, sizeof d->guid) ||
            !juv_terminated(d->identity, sizeof d->identity))
            continue;
        // The first of two devices with the same id wins, as lookups by id need it to be unique.
        if (juv_find_device(ctx, d->instance_id) >= 0) continue;
        ctx->devices[ctx->device_count++] = *d;
    }
    // Cleared first, so a short or null array leaves the missing keys up instead of keeping the
    // last frame's state.
    memset(ctx->keyboard, 0, sizeof ctx->keyboard);
    if (keyboard) {
        size_t n = keyboard_length < sizeof ctx->keyboard ? keyboard_length : sizeof ctx->keyboard;
        memcpy(ctx->keyboard, keyboard, n);
    }
    // Has to follow the new list, because links are judged against it.
    juv_reconnect(ctx);
}

uint32_t juv_devices(const JuvContext *ctx, JuvDevice *out, uint32_t max) {
    if (!ctx || !out) return 0;
    uint32_t n = ctx->device_count < max ? ctx->device_count : max;
    memcpy(out, ctx->devices, n * sizeof(JuvDevice));
    return n;
}

// Numbers controllers that share a name by list order: of two called "Pad" the first becomes "Pad
// (1)" and the second "Pad (2)", while a lone one gets no number. An unknown id empties the buffer
// and returns 0.
int juv_device_label(const JuvContext *ctx, int32_t instance_id, char *buffer, size_t size) {
    if (!ctx || !buffer || size == 0) return 0;
    int d = juv_find_device(ctx, instance_id);
    if (d < 0) {
        buffer[0] = '\0';
        return 0;
    }
    const JuvDevice *dev = &ctx->devices[d];
    const char *text = dev->name[0] ? dev->name : "Gamepad";
    unsigned same = 0, position = 0;
    for (uint32_t i = 0; i < ctx->device_count; i++) {
        if (strcmp(ctx->devices[i].name, dev->name) != 0) continue;
        same++;
        if ((int)i == d) position = same;
    }
    if (same < 2)
        snprintf(buffer, size, "%s", text);
    else
        snprintf(buffer, size, "%s (%u)", text, position);
    return 1;
}

// Edits a copy of the player array, so an unknown controller or a refusal by the callback returns
// 0 with the context unchanged.
int juv_assign(JuvContext *ctx, uint32_t player, uint32_t device_bits, int32_t instance_id) {
    if (!juv_player_ok(ctx, player) || device_bits > (kJuvDeviceKeyboard | kJuvDeviceGamepad)) return 0;
    JuvPlayer work[kJuvMaxPlayers];
    memcpy(work, ctx->players, sizeof work);
    JuvPlayer *pl = &work[player];
    pl->device = device_bits;

    int dev = -1;
    if (!(device_bits & kJuvDeviceGamepad)) {
        juv_clear_pad_identity(pl);
    } else {
        dev = juv_find_device(ctx, instance_id);
        if (dev < 0) return 0;
        const JuvDevice *d = &ctx->devices[dev];
        // One controller belongs to one player: whoever held it gives it up.
        for (uint32_t q = 0; q < ctx->player_count; q++) {
            if (q == player || !ctx->assigned[q] || ctx->assigned_id[q] != instance_id) continue;
            // The former holder keeps its keyboard bit, and the callback sees this loss in the
            // proposed array.
            work[q].device &= ~kJuvDeviceGamepad;
            juv_clear_pad_identity(&work[q]);
        }
        // Must be worked out before the device's texts are copied below; after that the record
        // would match whatever was picked.
        bool keep_label = pl->label_is_custom && juv_matches(pl, d);
        juv_copy_text(pl->guid, sizeof pl->guid, d->guid);
        juv_copy_text(pl->identity, sizeof pl->identity, d->identity);
        if (!keep_label) {
            juv_label_from_device(pl, d);
            pl->label_is_custom = 0;
        }
    }

    if (ctx->callback && !ctx->callback(ctx->user_data, work, ctx->player_count)) return 0;

    memcpy(ctx->players, work, sizeof work);
    // Also unlinks the former holder of this controller, so that it is not linked to two players.
    for (uint32_t q = 0; q < ctx->player_count; q++)
        if (!(ctx->players[q].device & kJuvDeviceGamepad)) ctx->assigned[q] = 0;
    if (dev >= 0) {
        ctx->assigned[player] = 1;
        ctx->assigned_id[player] = instance_id;
    } else {
        ctx->assigned[player] = 0;
    }
    ctx->capture[player] = kCaptureIdle;
    return 1;
}

int juv_configure(JuvContext *ctx, uint32_t player, const JuvPlayer *record) {
    // Validation comes before the strcmp calls, which need the record's texts to be terminated.
    if (!juv_player_ok(ctx, player) || !record || !juv_record_valid(ctx, record)) return 0;
    const JuvPlayer *cur = &ctx->players[player];
    // Taken before the commit, since cur points into the array that the memcpy overwrites.
    bool same_pad = strcmp(record->guid, cur->guid) == 0 && strcmp(record->identity, cur->identity) == 0;

    JuvPlayer work[kJuvMaxPlayers];
    memcpy(work, ctx->players, sizeof work);
    work[player] = *record;
    if (ctx->callback && !ctx->callback(ctx->user_data, work, ctx->player_count)) return 0;

    memcpy(ctx->players, work, sizeof work);
    // Keeping the link for an unchanged pad matters with two identical controllers, which
    // juv_reconnect could not tell apart in a new search.
    if (!(same_pad && (record->device & kJuvDeviceGamepad))) ctx->assigned[player] = 0;
    ctx->capture[player] = kCaptureIdle;
    juv_reconnect(ctx);
    return 1;
}

int juv_get_player(const JuvContext *ctx, uint32_t player, JuvPlayer *out) {
    if (!juv_player_ok(ctx, player) || !out) return 0;
    *out = ctx->players[player];
    return 1;
}

// Checks the whole set before copying, so one bad record leaves the context as it was.
int juv_restore(JuvContext *ctx, const JuvPlayer *records, uint32_t count) {
    if (!ctx || !records || count != ctx->player_count) return 0;
    for (uint32_t p = 0; p < count; p++)
        if (!juv_record_valid(ctx, &records[p])) return 0;
    memcpy(ctx->players, records, count * sizeof(JuvPlayer));
    // Records carry no instance ids, so the links are rebuilt from their texts.
    memset(ctx->assigned, 0, sizeof ctx->assigned);
    memset(ctx->capture, 0, sizeof ctx->capture);
    juv_reconnect(ctx);
    return 1;
}

bool juv_connected(const JuvContext *ctx, uint32_t player) {
    if (!juv_player_ok(ctx, player)) return false;
    const JuvPlayer *pl = &ctx->players[player];
    if (pl->device & kJuvDeviceKeyboard) return true;
    return (pl->device & kJuvDeviceGamepad) && juv_assigned_device(ctx, player);
}

// The gamepad goes before the keyboard when both are set, and a stored label is shown even while
// the controller is absent. The pointer may lead into the context, so it must not outlive it, and
// the text can change with later calls.
const char *juv_player_label(const JuvContext *ctx, uint32_t player) {
    if (!juv_player_ok(ctx, player)) return "None";
    const JuvPlayer *pl = &ctx->players[player];
    if (pl->device == 0) return "None";
    if (pl->device & kJuvDeviceGamepad) {
        if (pl->label[0] != '\0') return pl->label;
        return juv_assigned_device(ctx, player) ? "Gamepad" : "Disconnected gamepad";
    }
    return "Keyboard";
}

bool juv_binding_held(const JuvDevice *sample, uint32_t code, int32_t threshold) {
    if (!sample) return false;
    if (code >= kJuvCodeButtonFirst && code <= kJuvCodeButtonLast) return (sample->buttons >> (code - 1)) & 1u;
    if (code >= kJuvCodeAxisFirst && code <= kJuvCodeAxisLast) {
        // Codes 102 and 103 are the negative and positive half of axis 1. The 64-bit type keeps
        // the negation of threshold from overflowing.
        int64_t value = sample->axes[(code - kJuvCodeAxisFirst) / 2];
        if (code & 1u) return value > (int64_t)threshold;
        return value < -(int64_t)threshold;
    }
    if (code > kJuvCodeChord) {
        // Code 1048 gives mask 48, held while buttons 4 and 5 are both down, whatever else is
        // pressed. A mask of 0 would hold at all times, hence the strict comparison above.
        uint32_t mask = code - kJuvCodeChord;
        return (sample->buttons & mask) == mask;
    }
    return false;
}

uint32_t juv_sample(const JuvContext *ctx, uint32_t player) {
    if (!juv_player_ok(ctx, player) || ctx->blocked) return 0;
    const JuvPlayer *pl = &ctx->players[player];
    bool keyboard = pl->device & kJuvDeviceKeyboard;
    const JuvDevice *dev = (pl->device & kJuvDeviceGamepad) ? juv_assigned_device(ctx, player) : nullptr;
    // A deadzone of 25 gives 8191. At 100 it gives 32767, which a positive axis cannot exceed,
    // while -32768 still passes on the negative side.
    int32_t threshold = (int32_t)(pl->deadzone * 32767u / 100u);
    uint32_t mask = 0;
    for (uint32_t b = 0; b < ctx->button_count; b++) {
        // Either source is enough. Key 0 means unbound and is not looked up.
        bool held = keyboard && pl->keys[b] != 0 && ctx->keyboard[pl->keys[b]];
        if (!held && dev) held = juv_binding_held(dev, pl->codes[b], threshold);
        if (held) mask |= 1u << b;
    }
    return mask;
}

void juv_gameplay_blocked(JuvContext *ctx, int blocked) {
    if (ctx) ctx->blocked = blocked ? 1 : 0;
}

// A missing controller counts as resting. Otherwise both limits are inclusive: an axis at 7999
// rests, one at 8000 does not.
bool juv_at_rest(const JuvContext *ctx, uint32_t player) {
    if (!juv_player_ok(ctx, player)) return true;
    const JuvDevice *dev = juv_assigned_device(ctx, player);
    if (!dev) return true;
    if (dev->buttons) return false;
    for (int a = 0; a < kJuvAxisCount; a++)
        if (dev->axes[a] < -kRestLimit || dev->axes[a] > kRestLimit) return false;
    return true;
}

int juv_capture_begin(JuvContext *ctx, uint32_t player) {
    if (!juv_player_ok(ctx, player)) return 0;
    ctx->capture[player] = kCaptureArmed;
    return 1;
}

// Returns 0 while there is nothing to report, so a caller keeps polling, with juv_update in
// between to bring new input.
uint32_t juv_capture_poll(JuvContext *ctx, uint32_t player) {
    if (!juv_player_ok(ctx, player)) return 0;
    switch (ctx->capture[player]) {
    case kCaptureArmed:
        // The press that started the capture must be released first, or it
        // would be captured as the new binding.
        if (!juv_at_rest(ctx, player)) return 0;
        ctx->capture[player] = kCaptureListening;
        return 0;
    case kCaptureListening: {
        const JuvDevice *dev = juv_assigned_device(ctx, player);
        if (!dev) return 0;
        // Buttons go before axes and the lowest one wins: with buttons 3 and 5 down the result is
        // code 4. Going idle makes a capture report one binding.
        if (dev->buttons) {
            uint32_t b = 0;
            while (!((dev->buttons >> b) & 1u)) b++;
            ctx->capture[player] = kCaptureIdle;
            return kJuvCodeButtonFirst + b;
        }
        for (uint32_t a = 0; a < kJuvAxisCount; a++) {
            int v = dev->axes[a];
            if (v >= -kCaptureAxisLimit && v <= kCaptureAxisLimit) continue;
            ctx->capture[player] = kCaptureIdle;
            // Axis 2 at 25000 gives 100 + 4 + 1 = 105; at -25000 it gives 104.
            return kJuvCodeAxisFirst + 2 * a + (v > 0 ? 1 : 0);
        }
        return 0;
    }
    default:
        return 0;
    }
}
