/*
 * Drives the pad input code from both ends: a fake keyboard array and SDL virtual controllers go
 * in, and button masks or a whole GenesisSimInput come out. input_current_mask gives one player's
 * device buttons, while collect_sim_input adds scripted and command-server presses, applies the
 * pad type and menu block, and reports who is connected. These paths share global state, so the
 * fixture resets it before each test and closes the pads afterwards. A controller test must attach
 * a pad and open it into a slot before it sets buttons or axes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "genesis_sim.h"
#include "pad_input.h"
#include "pad_input_links.h"
#include "settings.h"
#include "virtual_pad.h"

namespace {

uint8_t s_keys[512];
// Kept apart from the array's real size so that a test can report a shorter keyboard.
int s_key_count = 512;

const uint8_t *test_keyboard(int *count) {
    *count = s_key_count;
    return s_keys;
}

const uint8_t *no_keyboard(int *count) {
    *count = 0;
    return nullptr;
}

// Settings' button order: Up Down Left Right A B C Start X Y Z Mode.
enum { kIdxUp, kIdxDown, kIdxLeft, kIdxRight, kIdxA, kIdxB, kIdxC, kIdxStart, kIdxX, kIdxY, kIdxZ, kIdxMode };

class PadInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        memset(s_keys, 0, sizeof s_keys);
        s_key_count = 512;
        // Replaces the keyboard source with the array above, so real keys cannot affect the
        // results.
        g_input_keyboard_state = test_keyboard;
        input_map_set_defaults();
        s_player_limit = 2;
        s_gameplay_blocked = 0;
        s_pending_load = 0;
        s_current_frame_for_input = 0;
        // Zero turns a scripted press off rather than meaning frame 0; other tests collect at
        // frame 0 and expect no Start or Right.
        s_script_start_frame = 0;
        s_script_right_frame = 0;
        s_active = 0;
        memset(s_held_mask, 0, sizeof s_held_mask);
        memset(s_players_used, 0, sizeof s_players_used);
        s_tcp_input_active = 0;
        s_tcp_input_keys = 0;
        menu_pause_request = -1;
    }
    void TearDown() override {
        // The pads must be closed while SDL is still running, since SDL_Quit shuts down the
        // controller subsystem that owns their handles.
        close_all_pads();
        SDL_Quit();
    }

    // A virtual controller with every standard button and axis; returns its
    // joystick index.
    static int attach_pad(const char *name) {
        int index = attach_virtual_pad(name);
        EXPECT_GE(index, 0) << SDL_GetError();
        return index;
    }

    // The slot must already hold an open pad. SDL applies a virtual joystick's new state when it
    // updates, so without the update call the next mask would still show the old buttons.
    static void set_button(int slot, SDL_GameControllerButton button, bool down) {
        SDL_Joystick *js = SDL_GameControllerGetJoystick(s_pad[slot]);
        ASSERT_EQ(SDL_JoystickSetVirtualButton(js, button, down ? 1 : 0), 0);
        SDL_GameControllerUpdate();
    }

    static void set_axis(int slot, SDL_GameControllerAxis axis, int16_t value) {
        SDL_Joystick *js = SDL_GameControllerGetJoystick(s_pad[slot]);
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(js, axis, value), 0);
        SDL_GameControllerUpdate();
    }

    // Player on the gamepad alone, its pad opened into the player's slot.
    int pad_player(int player) {
        // Device values as the tests use them: 0 none, 1 keyboard, 2 gamepad, 3 both. Opening
        // takes a free slot rather than a chosen one, so the pad reaches this player only if the
        // lower slots are taken.
        g_input_map[player].device = 2;
        int index = attach_pad("Test Pad");
        open_pad_index(index);
        EXPECT_NE(s_pad[player], nullptr);
        return index;
    }

    static GenesisSimInput collect() {
        GenesisSimInput in;
        // The nonzero fill exposes a field that collect_sim_input leaves unwritten, such as the
        // reserved bytes, which must come back as 0.
        memset(&in, 0xA5, sizeof in);
        collect_sim_input(&in);
        return in;
    }
};

// The threshold is the deadzone's percentage of 32768: 25 gives 8192, so 8191 is still and 8192
// presses. At 0 it is at least 1, so a centred stick stays quiet. At 100 it is 32768, which the
// negative end can reach but the positive end, stopping at 32767, cannot. Values outside 0 to 100
// act like the nearest end.
TEST_F(PadInput, StickThresholdFollowsDeadzone) {
    pad_player(0);
    struct Case {
        int32_t deadzone;
        int16_t x;
        uint16_t bits;
    } cases[] = {
        {25, 8191, 0},           {25, 8192, kPadRight},  {25, -8191, 0},       {25, -8192, kPadLeft},
        {0, 1, kPadRight},       {0, -1, kPadLeft},      {0, 0, 0},            {100, 32767, 0},
        {100, -32768, kPadLeft}, {-40, 1, kPadRight},    {250, 32767, 0},      {250, -32768, kPadLeft},
    };
    for (const Case &c : cases) {
        g_input_map[0].deadzone = c.deadzone;
        set_axis(0, SDL_CONTROLLER_AXIS_LEFTX, c.x);
        EXPECT_EQ(input_current_mask(0), c.bits) << "deadzone " << c.deadzone << " x " << c.x;
        set_axis(0, SDL_CONTROLLER_AXIS_LEFTX, 0);
        set_axis(0, SDL_CONTROLLER_AXIS_LEFTY, c.x);
        // SDL's Y axis grows downwards, so the positive half that gave Right now gives Down.
        uint16_t vertical = c.bits == kPadRight ? kPadDown : c.bits == kPadLeft ? kPadUp : 0;
        EXPECT_EQ(input_current_mask(0), vertical) << "deadzone " << c.deadzone << " y " << c.x;
        set_axis(0, SDL_CONTROLLER_AXIS_LEFTY, 0);
    }
}

TEST_F(PadInput, StickAndDpadBothCount) {
    pad_player(0);
    set_axis(0, SDL_CONTROLLER_AXIS_LEFTX, -30000);
    set_button(0, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    // Opposite directions are passed on together; neither cancels the other.
    EXPECT_EQ(input_current_mask(0), kPadLeft | kPadRight);
    EXPECT_EQ(collect().pads[0], kPadLeft | kPadRight);
}

TEST_F(PadInput, ControllerBindingsByPadType) {
    pad_player(0);
    // Defaults: X on controller button 3 (Y), Mode on 4 (Back), A on 1, Start on 6.
    set_button(0, SDL_CONTROLLER_BUTTON_Y, true);
    set_button(0, SDL_CONTROLLER_BUTTON_B, true);
    g_input_map[0].pad_type = 0;
    EXPECT_EQ(input_current_mask(0), kPadA) << "three-button players leave X..Mode unread";
    g_input_map[0].pad_type = 1;
    EXPECT_EQ(input_current_mask(0), kPadA | kPadX);
    GenesisSimInput in = collect();
    EXPECT_EQ(in.pads[0], kPadA | kPadX);
    EXPECT_EQ(in.six_button[0], 1);

    // Axis halves as bindings.
    g_input_map[0].pad_binds[kIdxC] = {2, SDL_CONTROLLER_AXIS_RIGHTX, 1};
    // A binding holds a kind (1 button, 2 axis), an index and, for an axis, the direction that
    // presses. Here the right stick pushed up, which is negative Y, presses B.
    g_input_map[0].pad_binds[kIdxB] = {2, SDL_CONTROLLER_AXIS_RIGHTY, -1};
    set_axis(0, SDL_CONTROLLER_AXIS_RIGHTX, 20000);
    set_axis(0, SDL_CONTROLLER_AXIS_RIGHTY, -20000);
    EXPECT_EQ(input_current_mask(0), kPadA | kPadX | kPadC | kPadB);
    // Out-of-range indexes never press.
    g_input_map[0].pad_binds[kIdxA] = {1, 32, 0};
    // SDL's controller axes run from 0 to 5, so 6 is the first index past the end. The kind 3 on
    // the next line is neither button nor axis. That leaves just X, still held through its default
    // binding.
    g_input_map[0].pad_binds[kIdxC] = {2, 6, 1};
    g_input_map[0].pad_binds[kIdxB] = {3, 1, 0};
    EXPECT_EQ(input_current_mask(0), kPadX);
}

TEST_F(PadInput, ThreeButtonWordDropsKeyboardExtras) {
    // Players 1 and 3 get the same setup, so the difference in their words comes from the player
    // number alone.
    for (int p : {0, 2}) {
        g_input_map[p].device = 1;
        g_input_map[p].pad_type = 0;
        g_input_map[p].keys[kIdxX] = 30;
        g_input_map[p].keys[kIdxStart] = 31;
    }
    s_keys[30] = 1;
    s_keys[31] = 1;
    // The mask still has X from the keyboard; the three-button filter is applied later, when the
    // word for the simulation is built.
    EXPECT_EQ(input_current_mask(0), kPadX | kPadStart);
    GenesisSimInput in = collect();
    EXPECT_EQ(in.pads[0], kPadStart);
    EXPECT_EQ(in.pads[2], kPadX | kPadStart) << "players 3-6 are not filtered by pad type";
    EXPECT_EQ(in.six_button[0], 0);
    EXPECT_EQ(in.reserved[0], 0);
    EXPECT_EQ(in.reserved[1], 0);
}

TEST_F(PadInput, KeyboardScancodeRangeAndMissingArray) {
    g_input_map[0].device = 1;
    struct Case {
        int32_t scancode;
        bool pressed;
    } cases[] = {{0, false}, {1, true}, {511, true}, {512, false}, {-1, false}, {600, false}};
    for (const Case &c : cases) {
        // With the other bindings cleared and the whole array held down, the scancode on B alone
        // decides the result. Scancode 0 counts as unbound, although its array entry is set.
        for (int b = 0; b < kGenButtonCount; b++) g_input_map[0].keys[b] = 0;
        g_input_map[0].keys[kIdxB] = c.scancode;
        memset(s_keys, 1, sizeof s_keys);
        EXPECT_EQ(input_current_mask(0), c.pressed ? kPadB : 0) << c.scancode;
    }
    g_input_map[0].keys[kIdxB] = 300;
    // Index 300 is the first one outside a 300-entry array. The byte there is still 1 from the
    // loop above, so the reported count is what must stop the press.
    s_key_count = 300;  // SDL's array is shorter than the scancode
    EXPECT_EQ(input_current_mask(0), 0);
    g_input_keyboard_state = no_keyboard;
    EXPECT_EQ(input_current_mask(0), 0);
    // Player numbers run from 0 to 5; those on either side give an empty mask.
    EXPECT_EQ(input_current_mask(-1), 0);
    EXPECT_EQ(input_current_mask(6), 0);
}

TEST_F(PadInput, OpeningFillsAtMostTheLimit) {
    int a = attach_pad("Pad A");
    int b = attach_pad("Pad B");
    int c = attach_pad("Pad C");
    open_pad_index(a);
    // The second report must be matched to the pad already open, or one controller would fill both
    // slots and drive two players.
    open_pad_index(a);  // reported twice
    EXPECT_NE(s_pad[0], nullptr);
    EXPECT_EQ(s_pad[1], nullptr);
    open_pad_index(b);
    open_pad_index(c);
    EXPECT_NE(s_pad[1], nullptr);
    EXPECT_EQ(s_pad[2], nullptr) << "only two slots";
    EXPECT_NE(s_pad_jid[0], s_pad_jid[1]);
    open_pad_index(99);  // not a controller
    EXPECT_EQ(s_pad_jid[2], -1);

    // Unplugging pad A frees slot 0; the next controller reported takes it.
    SDL_JoystickID a_id = s_pad_jid[0];
    // Closing goes by SDL's instance id, not the joystick index used for opening. The id is saved
    // first because the slot's copy becomes -1. The result is 1 when a slot held that id and 0
    // otherwise.
    EXPECT_EQ(close_pad_instance(a_id), 1);
    EXPECT_EQ(s_pad[0], nullptr);
    EXPECT_EQ(s_pad_jid[0], -1);
    // Pad C was turned away while both slots were full, and freeing one does not bring it in; it
    // has to be reported again.
    open_pad_index(c);
    EXPECT_NE(s_pad[0], nullptr);
    EXPECT_STREQ(SDL_GameControllerName(s_pad[0]), "Pad C");
    EXPECT_EQ(close_pad_instance(a_id), 0);
}

TEST_F(PadInput, NothingOpensWithoutALimit) {
    s_player_limit = 0;
    open_pad_index(attach_pad("Pad"));
    EXPECT_EQ(s_pad[0], nullptr);
    s_player_limit = 9;  // never beyond the six slots
    // Seven pads for six slots: the last must be refused even though the limit of 9 would admit
    // it.
    for (int i = 0; i < 7; i++) open_pad_index(attach_pad("Pad"));
    for (int i = 0; i < kGenMaxPlayers; i++) EXPECT_NE(s_pad[i], nullptr) << i;
    close_all_pads();
    // Closing the pads also puts the player limit back to 2.
    EXPECT_EQ(s_player_limit, 2);
    for (int i = 0; i < kGenMaxPlayers; i++) EXPECT_EQ(s_pad_jid[i], -1);
}

TEST_F(PadInput, MenuBlocksWordsButNotFlags) {
    pad_player(0);
    g_input_map[0].device = 3;
    g_input_map[1].device = 1;
    g_input_map[1].pad_type = 1;
    g_input_map[3].device = 1;
    g_input_map[3].keys[kIdxA] = 20;
    s_keys[20] = 1;
    s_keys[g_input_map[0].keys[kIdxStart]] = 1;
    set_button(0, SDL_CONTROLLER_BUTTON_A, true);
    s_active = 1;
    s_held_mask[4] = kPadC;
    s_players_used[4] = 1;
    s_script_right_frame = 1;
    s_current_frame_for_input = 5;

    // Collected before the menu opens, to prove that the buttons really are held and that the
    // zeros below come from the block.
    GenesisSimInput open = collect();
    EXPECT_EQ(open.pads[0], kPadStart | kPadB | kPadRight) << "controller A is bound to B";
    EXPECT_EQ(open.pads[3], kPadA);
    EXPECT_EQ(open.pads[4], kPadC);

    // Only the button words go to zero. Pad types and connections stay as they were, so opening
    // the menu does not look like unplugging: bits 0, 1, 3 and 4 give 1 + 2 + 8 + 16 = 0x1B.
    input_gameplay_capture_changed(nullptr, 1);
    GenesisSimInput in = collect();
    for (int p = 0; p < kGenMaxPlayers; p++) EXPECT_EQ(in.pads[p], 0) << p;
    EXPECT_EQ(in.six_button[0], 0);
    EXPECT_EQ(in.six_button[1], 1);
    // Players 1 and 2 (keyboard), 4 (keyboard), 5 (script); 3 and 6 have nothing.
    EXPECT_EQ(in.connected, 0x1Bu);
    input_gameplay_capture_changed(nullptr, 0);
    EXPECT_EQ(s_gameplay_blocked, 0);
}

TEST_F(PadInput, ConnectedNeedsAnAttachedPad) {
    for (int p = 0; p < kGenMaxPlayers; p++) g_input_map[p].device = 0;
    g_input_map[1].device = 2;
    EXPECT_EQ(collect().connected, 0u) << "gamepad player with an empty slot";
    int index = pad_player(0);
    EXPECT_EQ(collect().connected, 1u);
    // Detaching leaves the handle in s_pad, so a check for a non-null slot would still count the
    // player; the pad has to be asked whether it is attached.
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    SDL_GameControllerUpdate();
    EXPECT_EQ(collect().connected, 0u) << "detached, slot not yet closed";
}

TEST_F(PadInput, ScriptedPressesOfTheCommandLine) {
    g_input_map[0].device = 1;
    s_keys[g_input_map[0].keys[kIdxB]] = 1;  // the player's own B still counts
    // With S = 100, Start is down on S and S + 1, and A on the two frames from S + 700, S + 750
    // and S + 800. The final 700 steps back in time and still gives 0, so the result follows the
    // frame number and not the order of calls.
    s_script_start_frame = 100;
    struct Case {
        uint32_t frame;
        uint16_t bits;
    } cases[] = {{99, 0},         {100, kPadStart}, {101, kPadStart}, {102, 0},  {799, 0},
                 {800, kPadA},    {801, kPadA},     {802, 0},         {850, kPadA}, {851, kPadA},
                 {900, kPadA},    {901, kPadA},     {902, 0},         {700, 0}};
    for (const Case &c : cases) {
        s_current_frame_for_input = c.frame;
        EXPECT_EQ(collect().pads[0], c.bits | kPadB) << c.frame;
        EXPECT_EQ(collect().pads[1], 0) << "player 1 only";
    }
    // Frame 0 is the second frame of the Start press here. Testing frame <= S + 1 would miss it,
    // because S + 1 is 0 after the wrap.
    s_script_start_frame = 0xFFFFFFFFu;  // S + 1 wraps to frame 0
    s_current_frame_for_input = 0;
    EXPECT_EQ(collect().pads[0], kPadStart | kPadB);

    s_script_start_frame = 0;
    // Right has a first frame but no last one: it is off at 49, on at 50 and still held at 100000.
    s_script_right_frame = 50;
    s_current_frame_for_input = 49;
    EXPECT_EQ(collect().pads[0], kPadB);
    s_current_frame_for_input = 50;
    EXPECT_EQ(collect().pads[0], kPadB | kPadRight);
    s_current_frame_for_input = 100000;
    EXPECT_EQ(collect().pads[0], kPadB | kPadRight);
}

TEST_F(PadInput, ScriptAndCommandServerButtons) {
    // With no device for any player, the buttons below can come only from the script or the
    // command server.
    for (int p = 0; p < kGenMaxPlayers; p++) {
        g_input_map[p].device = 0;
        g_input_map[p].pad_type = 1;
    }
    s_held_mask[0] = kPadUp;
    s_held_mask[1] = kPadDown;
    s_held_mask[5] = kPadStart;
    s_tcp_input_keys = kPadC;
    GenesisSimInput in = collect();
    EXPECT_EQ(in.pads[0], 0) << "neither source is on";
    EXPECT_EQ(in.connected, 0u);

    s_active = 1;
    s_tcp_input_active = 1;
    s_players_used[5] = 1;
    in = collect();
    EXPECT_EQ(in.pads[0], kPadUp | kPadC);
    EXPECT_EQ(in.pads[1], kPadDown) << "the command server drives player 1 only";
    EXPECT_EQ(in.pads[5], kPadStart);
    // Receiving buttons does not make a player connected. Players 1 and 2 have presses too, but
    // only player 6 is marked as used by the script.
    EXPECT_EQ(in.connected, 1u << 5);
}

TEST_F(PadInput, OverlayMaskOfPlayerOnesPad) {
    EXPECT_EQ(gamepad_overlay_mask(), 0);
    pad_player(0);
    // Each listed button gives its own bit, and the ten bits are all named ones.
    int all = 0;
    for (const OverlayButton &ob : kOverlayButtons) {
        set_button(0, ob.button, true);
        EXPECT_EQ(gamepad_overlay_mask(), ob.bit) << ob.button;
        set_button(0, ob.button, false);
        // A bit shared by two buttons would already be in the running mask and fail here.
        EXPECT_EQ(all & ob.bit, 0) << ob.button;
        all |= ob.bit;
    }
    // If kOverlayX is the highest bit and none below it is missing, the union is 2 * kOverlayX -
    // 1; for ten bits that is 0x3FF.
    EXPECT_EQ(all, 2 * kOverlayX - 1);
    for (SDL_GameControllerButton other :
         {SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_START}) {
        set_button(0, other, true);
        EXPECT_EQ(gamepad_overlay_mask(), 0) << other;
        set_button(0, other, false);
    }
    set_button(0, SDL_CONTROLLER_BUTTON_BACK, true);
    set_button(0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    EXPECT_EQ(gamepad_overlay_mask(), kOverlayBack | kOverlayRightShoulder);
}

TEST_F(PadInput, QuickLoadConsumedOnce) {
    EXPECT_EQ(gamepad_consume_quickload(), 0);
    s_pending_load = 1;
    EXPECT_EQ(gamepad_consume_quickload(), 1);
    // The first call that returns 1 also clears the flag, so one press cannot load twice.
    EXPECT_EQ(gamepad_consume_quickload(), 0);
}

}  // namespace
