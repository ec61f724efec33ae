#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvex_input.h"

namespace {

JuvDevice make_device(int32_t id, const char *name, const char *guid, const char *identity = "") {
    JuvDevice d;
    memset(&d, 0, sizeof d);
    d.instance_id = id;
    snprintf(d.name, sizeof d.name, "%s", name);
    snprintf(d.guid, sizeof d.guid, "%s", guid);
    snprintf(d.identity, sizeof d.identity, "%s", identity);
    return d;
}

struct Ctx {
    JuvContext *ctx;
    explicit Ctx(uint32_t players = 2, uint32_t buttons = 12, JuvChangeCallback cb = nullptr, void *user = nullptr)
        : ctx(juv_create(players, buttons, cb, user)) {}
    ~Ctx() { juv_destroy(ctx); }
    operator JuvContext *() const { return ctx; }
};

JuvPlayer player_of(JuvContext *ctx, uint32_t p) {
    JuvPlayer out;
    EXPECT_EQ(juv_get_player(ctx, p, &out), 1);
    return out;
}

// A gamepad player remembering a controller by GUID and identity text.
void remember_pad(JuvContext *ctx, uint32_t p, const char *guid, const char *identity) {
    JuvPlayer rec = player_of(ctx, p);
    rec.device = kJuvDeviceGamepad;
    snprintf(rec.guid, sizeof rec.guid, "%s", guid);
    snprintf(rec.identity, sizeof rec.identity, "%s", identity);
    ASSERT_EQ(juv_configure(ctx, p, &rec), 1);
}

TEST(JuvBinding, CodeTable) {
    JuvDevice s = make_device(1, "pad", "g");
    s.buttons = 0x3;  // buttons 0 and 1
    s.axes[0] = 8192;
    s.axes[1] = -8192;
    struct Case {
        uint32_t code;
        int32_t threshold;
        bool held;
    } cases[] = {
        {0, 0, false},        {1, 0, true},         {2, 0, true},        {3, 0, false},
        {32, 0, false},       {33, 0, false},       {99, 0, false},      {100, 8191, false},
        {101, 8191, true},    {101, 8192, false},   {102, 8191, true},   {103, 8191, false},
        {111, 0, false},      {112, 0, false},      {999, 0, false},     {1000, 0, false},
        {1003, 0, true},      {1007, 0, false},     {1001, 0, true},     {0xFFFFFFFFu, 0, false},
    };
    for (const Case &c : cases) EXPECT_EQ(juv_binding_held(&s, c.code, c.threshold), c.held) << c.code;
    s.buttons = 0x2;
    EXPECT_FALSE(juv_binding_held(&s, 1003, 0)) << "a chord needs every button";
    EXPECT_FALSE(juv_binding_held(nullptr, 1, 0));
}

TEST(JuvBinding, FullDeadzoneNeverHoldsPositiveHalf) {
    JuvDevice s = make_device(1, "pad", "g");
    s.axes[2] = 32767;
    s.axes[3] = -32768;
    int32_t threshold = 100 * 32767 / 100;
    EXPECT_FALSE(juv_binding_held(&s, 100 + 2 * 2 + 1, threshold));
    EXPECT_TRUE(juv_binding_held(&s, 100 + 2 * 3, threshold));
}

TEST(JuvContextTest, CreateLimitsAndDefaults) {
    EXPECT_EQ(juv_create(0, 12, nullptr, nullptr), nullptr);
    EXPECT_EQ(juv_create(9, 12, nullptr, nullptr), nullptr);
    EXPECT_EQ(juv_create(2, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(juv_create(2, 25, nullptr, nullptr), nullptr);
    Ctx c(8, 24);
    ASSERT_NE(c.ctx, nullptr);
    JuvPlayer p = player_of(c, 7);
    EXPECT_EQ(p.deadzone, 25u);
    EXPECT_EQ(p.device, 0u);
    EXPECT_STREQ(juv_player_label(c, 7), "None");
    EXPECT_STREQ(juv_player_label(c, 8), "None");
    EXPECT_EQ(juv_get_player(c, 8, &p), 0);
    EXPECT_TRUE(juv_at_rest(nullptr, 0));
    EXPECT_EQ(juv_sample(nullptr, 0), 0u);
}

TEST(JuvContextTest, ConfigureRejectsInvalidRecords) {
    Ctx c(2, 12);
    JuvPlayer good = player_of(c, 0);
    good.device = kJuvDeviceKeyboard;
    good.keys[11] = 511;
    good.codes[11] = 1000 + 5;
    ASSERT_EQ(juv_configure(c, 0, &good), 1);

    struct Bad {
        const char *what;
        void (*spoil)(JuvPlayer *);
    } bad[] = {
        {"device 4", [](JuvPlayer *p) { p->device = 4; }},
        {"dead zone 101", [](JuvPlayer *p) { p->deadzone = 101; }},
        {"key 512", [](JuvPlayer *p) { p->keys[0] = 512; }},
        {"code 33", [](JuvPlayer *p) { p->codes[3] = 33; }},
        {"code 112", [](JuvPlayer *p) { p->codes[3] = 112; }},
        {"code 999", [](JuvPlayer *p) { p->codes[3] = 999; }},
        {"unterminated guid", [](JuvPlayer *p) { memset(p->guid, 'g', sizeof p->guid); }},
        {"unterminated label", [](JuvPlayer *p) { memset(p->label, 'l', sizeof p->label); }},
    };
    for (const Bad &b : bad) {
        JuvPlayer rec = good;
        b.spoil(&rec);
        EXPECT_EQ(juv_configure(c, 0, &rec), 0) << b.what;
        JuvPlayer batch[2] = {good, rec};
        EXPECT_EQ(juv_restore(c, batch, 2), 0) << b.what;
    }
    // Buttons beyond the button count are not validated.
    JuvPlayer rec = good;
    rec.codes[12] = 50;
    rec.keys[13] = 9999;
    EXPECT_EQ(juv_configure(c, 0, &rec), 1);
    JuvPlayer batch[1] = {good};
    EXPECT_EQ(juv_restore(c, batch, 1), 0) << "count must equal the player count";
}

TEST(JuvReconnect, TwoIdenticalPadsNeedIdentityTexts) {
    Ctx c(2, 12);
    remember_pad(c, 0, "GUID-X", "");
    JuvDevice same[2] = {make_device(10, "Pad", "GUID-X"), make_device(11, "Pad", "GUID-X")};
    juv_update(c, same, 2, nullptr, 0);
    EXPECT_FALSE(juv_connected(c, 0)) << "several matches leave the player unassigned";
    EXPECT_STREQ(juv_player_label(c, 0), "Disconnected gamepad");

    remember_pad(c, 0, "GUID-X", "port-B");
    remember_pad(c, 1, "GUID-X", "port-A");
    JuvDevice distinct[2] = {make_device(10, "Pad", "GUID-X", "port-A"), make_device(11, "Pad", "GUID-X", "port-B")};
    distinct[0].buttons = 1u << 0;
    distinct[1].buttons = 1u << 1;
    JuvPlayer rec = player_of(c, 0);
    rec.codes[0] = 1;
    rec.codes[1] = 2;
    ASSERT_EQ(juv_configure(c, 0, &rec), 1);
    juv_update(c, distinct, 2, nullptr, 0);
    EXPECT_TRUE(juv_connected(c, 0));
    EXPECT_TRUE(juv_connected(c, 1));
    EXPECT_EQ(juv_sample(c, 0), 1u << 1) << "player 1 reads its own controller (port-B)";
}

TEST(JuvReconnect, UnplugAndReplugKeepsCustomLabel) {
    Ctx c(2, 12);
    JuvDevice pad = make_device(5, "Arcade Stick", "G1", "usb-1");
    juv_update(c, &pad, 1, nullptr, 0);
    ASSERT_EQ(juv_assign(c, 0, kJuvDeviceGamepad, 5), 1);
    EXPECT_STREQ(juv_player_label(c, 0), "Arcade Stick");

    JuvPlayer rec = player_of(c, 0);
    snprintf(rec.label, sizeof rec.label, "My stick");
    rec.label_is_custom = 1;
    ASSERT_EQ(juv_configure(c, 0, &rec), 1);
    EXPECT_TRUE(juv_connected(c, 0)) << "same guid and identity keep the assignment";

    juv_update(c, nullptr, 0, nullptr, 0);
    EXPECT_FALSE(juv_connected(c, 0));
    JuvPlayer gone = player_of(c, 0);
    EXPECT_STREQ(gone.guid, "G1");
    EXPECT_STREQ(gone.identity, "usb-1");

    pad.instance_id = 9;  // a replugged controller gets a new instance id
    juv_update(c, &pad, 1, nullptr, 0);
    EXPECT_TRUE(juv_connected(c, 0));
    EXPECT_STREQ(juv_player_label(c, 0), "My stick");
    // Re-assigning the same controller keeps the custom label too.
    ASSERT_EQ(juv_assign(c, 0, kJuvDeviceGamepad | kJuvDeviceKeyboard, 9), 1);
    EXPECT_STREQ(juv_player_label(c, 0), "My stick");
}

TEST(JuvAssign, TakingAPadFromAnotherPlayer) {
    Ctx c(2, 12);
    JuvDevice pads[2] = {make_device(1, "", "GA"), make_device(2, "Other", "GB")};
    juv_update(c, pads, 2, nullptr, 0);
    ASSERT_EQ(juv_assign(c, 0, kJuvDeviceGamepad | kJuvDeviceKeyboard, 1), 1);
    EXPECT_STREQ(juv_player_label(c, 0), "Gamepad") << "empty device name";
    ASSERT_EQ(juv_assign(c, 1, kJuvDeviceGamepad, 1), 1);
    JuvPlayer p1 = player_of(c, 0);
    EXPECT_EQ(p1.device, kJuvDeviceKeyboard);
    EXPECT_STREQ(p1.guid, "");
    EXPECT_STREQ(juv_player_label(c, 0), "Keyboard");
    EXPECT_TRUE(juv_connected(c, 1));

    EXPECT_EQ(juv_assign(c, 0, kJuvDeviceGamepad, 77), 0) << "no such device";
    EXPECT_EQ(juv_assign(c, 0, 4, 1), 0);
    EXPECT_EQ(juv_assign(c, 2, kJuvDeviceKeyboard, 0), 0);
    ASSERT_EQ(juv_assign(c, 1, kJuvDeviceKeyboard, 0), 1);
    EXPECT_STREQ(player_of(c, 1).guid, "") << "keyboard-only forgets the pad";
}

int refuse_all(void *user, const JuvPlayer *, uint32_t count) {
    *(uint32_t *)user = count;
    return 0;
}

TEST(JuvAssign, RefusedChangeLeavesPlayersUnchanged) {
    uint32_t seen = 0;
    Ctx c(3, 12, refuse_all, &seen);
    JuvDevice pad = make_device(1, "Pad", "G");
    juv_update(c, &pad, 1, nullptr, 0);
    JuvPlayer before = player_of(c, 0);
    EXPECT_EQ(juv_assign(c, 0, kJuvDeviceGamepad, 1), 0);
    EXPECT_EQ(seen, 3u);
    JuvPlayer rec = before;
    rec.device = kJuvDeviceKeyboard;
    EXPECT_EQ(juv_configure(c, 0, &rec), 0);
    JuvPlayer after = player_of(c, 0);
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
    EXPECT_FALSE(juv_connected(c, 0));
    // Restore does not ask.
    JuvPlayer all[3] = {rec, before, before};
    EXPECT_EQ(juv_restore(c, all, 3), 1);
    EXPECT_TRUE(juv_connected(c, 0));
}

TEST(JuvDevices, IntakeSkipsMalformedDuplicatesAndExtras) {
    Ctx c(1, 12);
    JuvDevice in[11];
    for (int i = 0; i < 11; i++) in[i] = make_device(100 + i, "Pad", "G");
    memset(in[1].identity, 'x', sizeof in[1].identity);  // no terminator
    in[2].instance_id = 100;                             // duplicate id
    juv_update(c, in, 11, nullptr, 0);
    JuvDevice out[10];
    ASSERT_EQ(juv_devices(c, out, 10), 8u);
    EXPECT_EQ(out[0].instance_id, 100);
    EXPECT_EQ(out[1].instance_id, 103);
    EXPECT_EQ(out[7].instance_id, 109);
    EXPECT_EQ(juv_devices(c, out, 3), 3u);
    EXPECT_EQ(juv_devices(c, nullptr, 3), 0u);
}

TEST(JuvDevices, LabelsNumberSameNamedDevices) {
    Ctx c(1, 12);
    JuvDevice in[4] = {make_device(1, "Pad", "G"), make_device(2, "Solo", "G"), make_device(3, "Pad", "G"),
                       make_device(4, "", "G")};
    juv_update(c, in, 4, nullptr, 0);
    char buf[64];
    struct Case {
        int32_t id;
        int result;
        const char *text;
    } cases[] = {{1, 1, "Pad (1)"}, {3, 1, "Pad (2)"}, {2, 1, "Solo"}, {4, 1, "Gamepad"}, {9, 0, ""}};
    for (const Case &k : cases) {
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(juv_device_label(c, k.id, buf, sizeof buf), k.result);
        EXPECT_STREQ(buf, k.text);
    }
    char tiny[4];
    EXPECT_EQ(juv_device_label(c, 3, tiny, sizeof tiny), 1);
    EXPECT_STREQ(tiny, "Pad");
    EXPECT_EQ(juv_device_label(c, 3, tiny, 0), 0);
}

TEST(JuvSample, KeyboardGamepadAndBlocking) {
    Ctx c(2, 4);
    JuvDevice pad = make_device(1, "Pad", "G");
    juv_update(c, &pad, 1, nullptr, 0);
    ASSERT_EQ(juv_assign(c, 0, kJuvDeviceGamepad | kJuvDeviceKeyboard, 1), 1);
    JuvPlayer rec = player_of(c, 0);
    rec.keys[0] = 4;
    rec.codes[1] = 1;          // button 0
    rec.codes[2] = 101;        // axis 0 positive
    rec.keys[3] = 7;
    rec.codes[3] = 102;        // axis 1 negative
    rec.deadzone = 50;         // threshold 16383
    ASSERT_EQ(juv_configure(c, 0, &rec), 1);

    uint8_t keys[512] = {};
    keys[4] = 1;
    pad.buttons = 1;
    pad.axes[0] = 16384;
    pad.axes[1] = -16383;
    juv_update(c, &pad, 1, keys, sizeof keys);
    EXPECT_EQ(juv_sample(c, 0), 0x7u);

    rec.device = kJuvDeviceKeyboard;
    ASSERT_EQ(juv_configure(c, 0, &rec), 1);
    EXPECT_EQ(juv_sample(c, 0), 0x1u) << "keyboard only";

    juv_update(c, &pad, 1, keys, 5);  // a short array: key 4 still copied
    EXPECT_EQ(juv_sample(c, 0), 0x1u);
    juv_update(c, &pad, 1, keys, 4);
    EXPECT_EQ(juv_sample(c, 0), 0u);

    juv_update(c, &pad, 1, keys, sizeof keys);
    juv_gameplay_blocked(c, 7);
    EXPECT_EQ(juv_sample(c, 0), 0u);
    juv_gameplay_blocked(c, 0);
    EXPECT_EQ(juv_sample(c, 0), 0x1u);
}

TEST(JuvCapture, WaitsForReleaseThenTakesNextInput) {
    Ctx c(1, 12);
    JuvDevice pad = make_device(1, "Pad", "G");
    pad.buttons = 1u << 3;
    juv_update(c, &pad, 1, nullptr, 0);
    EXPECT_EQ(juv_capture_poll(c, 0), 0u) << "idle";
    ASSERT_EQ(juv_assign(c, 0, kJuvDeviceGamepad, 1), 1);
    ASSERT_EQ(juv_capture_begin(c, 0), 1);
    EXPECT_EQ(juv_capture_poll(c, 0), 0u);
    EXPECT_EQ(juv_capture_poll(c, 0), 0u) << "still held";

    pad.buttons = 0;
    pad.axes[2] = 7999;
    juv_update(c, &pad, 1, nullptr, 0);
    EXPECT_EQ(juv_capture_poll(c, 0), 0u) << "released: now listening";
    pad.axes[2] = 20000;
    juv_update(c, &pad, 1, nullptr, 0);
    EXPECT_EQ(juv_capture_poll(c, 0), 0u) << "20000 is not yet a deflection";
    pad.buttons = (1u << 5) | (1u << 9);
    juv_update(c, &pad, 1, nullptr, 0);
    EXPECT_EQ(juv_capture_poll(c, 0), 6u) << "lowest button wins";
    EXPECT_EQ(juv_capture_poll(c, 0), 0u) << "back to idle";

    struct Axis {
        int axis;
        int16_t value;
        uint32_t code;
    } axes[] = {{0, 20001, 101}, {4, -20001, 108}, {5, 32767, 111}};
    for (const Axis &a : axes) {
        pad = make_device(1, "Pad", "G");
        juv_update(c, &pad, 1, nullptr, 0);
        ASSERT_EQ(juv_capture_begin(c, 0), 1);
        EXPECT_EQ(juv_capture_poll(c, 0), 0u);
        pad.axes[a.axis] = a.value;
        juv_update(c, &pad, 1, nullptr, 0);
        EXPECT_EQ(juv_capture_poll(c, 0), a.code);
    }
}

TEST(JuvCapture, ClearedWhenThePadGoes) {
    Ctx c(1, 12);
    JuvDevice pad = make_device(1, "Pad", "G");
    juv_update(c, &pad, 1, nullptr, 0);
    ASSERT_EQ(juv_assign(c, 0, kJuvDeviceGamepad, 1), 1);
    ASSERT_EQ(juv_capture_begin(c, 0), 1);
    EXPECT_EQ(juv_capture_poll(c, 0), 0u);
    juv_update(c, nullptr, 0, nullptr, 0);
    juv_update(c, &pad, 1, nullptr, 0);
    pad.buttons = 1;
    juv_update(c, &pad, 1, nullptr, 0);
    EXPECT_EQ(juv_capture_poll(c, 0), 0u) << "the re-match ended the capture";
    EXPECT_FALSE(juv_at_rest(c, 0));
}

}  // namespace
