// Input-device layer: up to eight players' input sources (keyboard, gamepad),
// their bindings, and which present controller belongs to which player.
// Independent of any windowing library: the host reports the present
// controllers and the keyboard array once per frame through juv_update.
// Not thread-safe; one thread drives a context.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    kJuvMaxPlayers = 8,
    kJuvMaxButtons = 24,
    kJuvMaxDevices = 8,
    kJuvKeyboardSize = 512,
    kJuvAxisCount = 6,
    kJuvNameSize = 64,
    kJuvGuidSize = 40,
    kJuvIdentitySize = 128,
    kJuvLabelSize = 64,
};

enum : uint32_t {
    kJuvDeviceKeyboard = 1,
    kJuvDeviceGamepad = 2,
};

// Binding codes: 0 unbound; 1..32 controller button (code - 1); 100..111 half
// of axis (code - 100) / 2, odd the positive half; 1000 + mask a chord of the
// 32 controller buttons (1000 alone never holds). Everything else is invalid.
enum : uint32_t {
    kJuvCodeButtonFirst = 1,
    kJuvCodeButtonLast = 32,
    kJuvCodeAxisFirst = 100,
    kJuvCodeAxisLast = 111,
    kJuvCodeChord = 1000,
};

// One present controller as the host reports it; copied whole.
struct JuvDevice {
    int32_t instance_id;  // unique among the devices of one update
    uint32_t buttons;     // bit N while controller button N is down
    char name[kJuvNameSize];
    char guid[kJuvGuidSize];
    char identity[kJuvIdentitySize];  // more specific than the GUID; may be empty
    int16_t axes[kJuvAxisCount];
    uint8_t tail[8];  // carried along unchanged
};
static_assert(sizeof(JuvDevice) == 260);

// One player's configuration.
struct JuvPlayer {
    uint32_t device;    // kJuvDeviceKeyboard | kJuvDeviceGamepad
    uint32_t deadzone;  // percent, 0..100
    uint32_t codes[kJuvMaxButtons];
    uint16_t keys[kJuvMaxButtons];  // scancode below 512, 0 unbound
    char guid[kJuvGuidSize];
    char identity[kJuvIdentitySize];
    char label[kJuvLabelSize];
    uint32_t label_is_custom;  // keep the label across reconnection
};
static_assert(sizeof(JuvPlayer) == 388);

struct JuvContext;

// Asked before juv_assign or juv_configure commits, with the whole proposed
// player array; nonzero accepts.
typedef int (*JuvChangeCallback)(void *user_data, const JuvPlayer *proposed, uint32_t player_count);

JuvContext *juv_create(uint32_t player_count, uint32_t button_count, JuvChangeCallback callback, void *user_data);
void juv_destroy(JuvContext *ctx);

// Replaces the device list and the keyboard copy, then re-matches players.
void juv_update(JuvContext *ctx, const JuvDevice *devices, uint32_t device_count, const uint8_t *keyboard,
                size_t keyboard_length);
uint32_t juv_devices(const JuvContext *ctx, JuvDevice *out, uint32_t max);
int juv_device_label(const JuvContext *ctx, int32_t instance_id, char *buffer, size_t size);

int juv_assign(JuvContext *ctx, uint32_t player, uint32_t device_bits, int32_t instance_id);
int juv_configure(JuvContext *ctx, uint32_t player, const JuvPlayer *record);
int juv_get_player(const JuvContext *ctx, uint32_t player, JuvPlayer *out);
int juv_restore(JuvContext *ctx, const JuvPlayer *records, uint32_t count);

bool juv_connected(const JuvContext *ctx, uint32_t player);
const char *juv_player_label(const JuvContext *ctx, uint32_t player);

bool juv_binding_held(const JuvDevice *sample, uint32_t code, int32_t threshold);
uint32_t juv_sample(const JuvContext *ctx, uint32_t player);
void juv_gameplay_blocked(JuvContext *ctx, int blocked);
bool juv_at_rest(const JuvContext *ctx, uint32_t player);

int juv_capture_begin(JuvContext *ctx, uint32_t player);
uint32_t juv_capture_poll(JuvContext *ctx, uint32_t player);
