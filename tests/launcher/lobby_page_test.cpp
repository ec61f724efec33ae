// The lobby page and the scripted "netplay:" steps against the scripted
// FakeNetplay table: seat drops, the page layout by width, the swap-decline
// cooldown, the scripted steps' arguments and a Genesis launcher without
// netplay.
#include <gtest/gtest.h>

#include <string>

#include "netplay_fixture.h"

namespace {

// The shared fixture under this file's own suite name.
struct LobbyUi : NetplayUi {};

// A four-seat table and a two-row spectator table in the form lobby_seat_drop takes them. The
// views hold pointers into the arrays of the same object, so build a Room in place; a copy would
// still point at the first one's arrays.
struct Room {
    LobbyMemberInfo seats[8]{}, spectators[4]{};
    bool seat_taken[8]{}, spectator_taken[4]{};
    LobbySeatView views[2];
    Room() {
        // The fourth value is the position of row 0: row 2 here is position 2, shown as P3.
        views[0] = {seats, seat_taken, 4, 0, false, "P"};
        // Spectators start at position 8, so a drop on row 1 is logged as a move to position 9.
        views[1] = {spectators, spectator_taken, 2, 8, true, "S"};
    }
    // Fills a row and marks it taken. The position follows from the row and the table, matching
    // the bases in the views; the row has to fit the array, 0 to 7 for seats and 0 to 3 for
    // spectators.
    LobbyMemberInfo &put(bool spectator, int row, const char *name, bool self = false, bool host = false) {
        LobbyMemberInfo &p = spectator ? spectators[row] : seats[row];
        snprintf(p.name, sizeof p.name, "%s", name);
        p.position = spectator ? 8 + row : row;
        p.is_self = self;
        p.is_host = host;
        (spectator ? spectator_taken : seat_taken)[row] = true;
        return p;
    }
};

// Slots that refuse: a non-zero answer counts as failure. They log nothing, which is why the
// refused cases below expect no call and check the status text instead.
int fail_move(void *, int, int) { return 1; }
int fail_seat(void *, int) { return 1; }

// Runs each drop on a fresh fake and a fresh room, then checks both the slot that was called and
// the text left for the user.
TEST_F(LobbyUi, SeatDropOutcomes) {
    struct Case {
        const char *what;
        bool host;
        int from;            // dragged position
        int view, row;       // drop target
        bool spectator_ok;   // host_spectator_ok answers 1
        int slot_failure;    // 0 none, 1 move fails, 2 swap fails, 3 swap slot absent, 4 take fails
        const char *call;    // logged call expected, or null
        const char *status;
    };
    // The room has Host in P1, Bob in P2, Me in P4 and P3 free, so the target row picks the path.
    // A guest dragging from 3 to row 1 meets Bob and asks for a swap; from 3 to row 2 finds a free
    // seat and takes it.
    const Case cases[] = {
        {"another member onto itself", true, 1, 0, 1, false, 0, nullptr, ""},
        {"a guest drags another member", false, 1, 0, 2, false, 0, nullptr, ""},
        {"the host moves a member", true, 1, 0, 2, false, 0, "move_member:1>2", ""},
        {"the host's move is refused", true, 1, 0, 2, false, 1, nullptr, "Could not move Bob to P3."},
        {"the host into the spectators, not allowed", true, 0, 1, 1, false, 0, nullptr,
         "This room cannot run the match with the host in the spectator table."},
        {"the host into the spectators, allowed", true, 0, 1, 1, true, 0, "move_member:0>9", ""},
        {"the local user onto itself", false, 3, 0, 3, false, 0, nullptr, ""},
        {"a watching guest onto the host", false, 8, 0, 0, false, 0, nullptr,
         "This room cannot run the match with the host in the spectator table."},
        {"a guest asks to swap", false, 3, 0, 1, false, 0, "request_seat_swap:1", ""},
        {"a swap that cannot be asked", false, 3, 0, 1, false, 2, nullptr, "Could not ask Bob to swap seats."},
        {"no swap slot", false, 3, 0, 1, false, 3, nullptr, "P2 is taken."},
        {"a guest takes a free seat", false, 3, 0, 2, false, 0, "take_seat:2", ""},
        {"the host refuses the seat", false, 3, 0, 2, false, 4, nullptr,
         "Could not move to P3 (seat refused by the host)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeNetplay f;
        f.host = c.host;
        Room room;
        // Exactly one member is the local user: Host when the case plays the host, otherwise Me.
        room.put(false, 0, "Host", c.host, true);
        room.put(false, 1, "Bob");
        room.put(false, 3, "Me", !c.host);
        // Position 8 is spectator row 0, so the local user moves there. Clearing the taken flag is
        // what frees P4; the old entry stays in the array.
        if (c.from == 8) {
            room.seat_taken[3] = false;
            room.put(true, 0, "Me", true);
        }
        // "Not allowed" is played by an absent slot, "allowed" by one that answers 1.
        if (!c.spectator_ok) f.table.host_spectator_ok = nullptr;
        else f.table.host_spectator_ok = [](void *) { return 1; };
        // The failures replace slots of this case's own table, so they do not carry over to the
        // next case.
        if (c.slot_failure == 1) f.table.move_member = fail_move;
        if (c.slot_failure == 2) f.table.request_seat_swap = fail_seat;
        if (c.slot_failure == 3) f.table.request_seat_swap = nullptr;
        if (c.slot_failure == 4) f.table.take_seat = fail_seat;
        // The model is shared by all the cases; without this a case that expects an empty status
        // would see the text of the one before.
        m->lobby_status[0] = '\0';
        lobby_seat_drop(m, &f.table, room.views[c.view], c.row, room.views, 2, c.host, c.from);
        EXPECT_STREQ(m->lobby_status, c.status);
        if (c.call) EXPECT_EQ(f.count(c.call), 1);
        else EXPECT_FALSE(f.called("move_member") || f.called("request_seat_swap") || f.called("take_seat"));
    }
}

// Draws one frame of the lobby page in a child of the given width. The window stays 1280 wide, so
// the width under test is that of the content area and not of the window.
void draw_in(HeadlessUi &ui, LauncherModel *m, float width) {
    ui.frame(m, [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1280, 800));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::BeginChild("content", ImVec2(width, 760), false);
        draw_lobby(m, ui.theme);
        ImGui::EndChild();
        ImGui::End();
    });
}

TEST_F(LobbyUi, LobbyPageLayoutAndKickButtons) {
    fake.in_room = true;
    fake.seats = 2;
    fake.seat(0, "Ann", 0, true, true);
    fake.seat(1, "Bob", 35);
    // Without a game file the page would open its ROM prompt. The flag is kept outside the model,
    // so the tests set it themselves.
    s_lobby_rom_dismissed = true;
    // The two widths on either side of the switch: 919 stacks the columns, 920 puts them side by
    // side.
    for (const float width : {919.0f, 920.0f}) {
        SCOPED_TRACE(width);
        // A new context for each width, so that no ImGui layout is carried over. The first frame
        // lets ImGui settle its sizes, and the probe then reads the second.
        HeadlessUi ui;
        draw_in(ui, m, width);
        draw_in(ui, m, width);
        const ProbeItem *seats = ui_probe_find("lobby_seats", "container");
        const ProbeItem *side = ui_probe_find("lobby_side", "container");
        ASSERT_TRUE(seats && side);
        EXPECT_EQ(side->min.y >= seats->max.y, width < 920);  // stacked below, else beside
        EXPECT_NE(ui_probe_find("  2 / 2 seated"), nullptr);
        EXPECT_NE(ui_probe_find("35 ms"), nullptr);
        // Both rows submit a kick button, the host's own too; the count of enabled ones below
        // tells them apart.
        EXPECT_EQ(ui_probe_count("##kick"), 2);
    }
    // The host's own row never has an active kick button; Bob's has.
    HeadlessUi ui;
    draw_in(ui, m, 1000);
    int enabled = 0;
    for (const ProbeItem &it : ui_probe_items())
        if (it.label == "##kick") enabled += it.enabled;
    EXPECT_EQ(enabled, 1);
}

TEST_F(LobbyUi, TwoConsoleRoomWithAnEmptyConsoleB) {
    fake.in_room = true;
    fake.seats = 4;  // the room model calls a room two-console only above 3 seats
    fake.type = 1;
    // Members in seats 0 and 1 leave the other two of the four seats empty, which is the state the
    // console B notice describes.
    fake.seat(0, "Ann", 0, true, true);
    fake.seat(1, "Bob", 30);
    s_lobby_rom_dismissed = true;
    HeadlessUi ui;
    draw_in(ui, m, 1000);
    EXPECT_NE(ui_probe_find("PSX-Tether lobby"), nullptr);
    EXPECT_NE(ui_probe_find("Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race."),
              nullptr);
    // The room is gone but the page is still drawn: it has to show a leaving text instead of
    // reading a room that no longer exists.
    fake.in_room = false;
    draw_in(ui, m, 1000);
    EXPECT_NE(ui_probe_find("Leaving lobby\xE2\x80\xA6"), nullptr);
}

TEST_F(LobbyUi, RoomSettingsOfALanRoom) {
    fake.in_room = true;
    fake.seat(0, "Ann", 0, true, true);
    m->lobby_is_lan = true;
    copy_str(m->lan_lobby_address, sizeof m->lan_lobby_address, "192.168.1.4:7801");
    m->room_info_open = true;
    s_lobby_rom_dismissed = true;
    HeadlessUi ui;
    // Several frames, because a popup opened in one frame needs further ones to be sized and
    // placed before its items can be clicked.
    for (int i = 0; i < 3; ++i) draw_in(ui, m, 1000);
    EXPECT_STREQ(m->lobby_public_address, "Unavailable");  // the fake has no public address
    EXPECT_TRUE(m->lobby_public_address_asked);
    EXPECT_NE(ui_probe_find("LAN IP Address"), nullptr);
    EXPECT_NE(ui_probe_find("MATCH SETTINGS"), nullptr);
    // A click takes three frames: hover, press, release. An ImGui button fires on release by
    // default, so the press alone would not close the dialog.
    ui.mouse = ui_probe_find("Close")->centre();
    draw_in(ui, m, 1000);
    ui.mouse_down = true;
    draw_in(ui, m, 1000);
    ui.mouse_down = false;
    draw_in(ui, m, 1000);
    EXPECT_FALSE(m->room_info_open);
}

TEST_F(LobbyUi, GameRomPromptUntilLaterOrAGame) {
    fake.in_room = true;
    fake.seat(0, "Ann", 0, true, true);
    s_lobby_rom_dismissed = false;
    HeadlessUi ui;
    for (int i = 0; i < 3; ++i) draw_in(ui, m, 1000);
    ASSERT_NE(ui_probe_find("Later"), nullptr);
    EXPECT_NE(ui_probe_find("Select ROM\xE2\x80\xA6"), nullptr);
    ui.mouse = ui_probe_find("Later")->centre();
    draw_in(ui, m, 1000);
    ui.mouse_down = true;
    draw_in(ui, m, 1000);
    ui.mouse_down = false;
    draw_in(ui, m, 1000);
    EXPECT_TRUE(s_lobby_rom_dismissed);
    // The frame of the release may still have drawn the prompt, so its absence is checked one
    // frame later.
    draw_in(ui, m, 1000);
    EXPECT_EQ(ui_probe_find("Later"), nullptr);
    m->has_rom = true;  // a launchable game clears the dismissal
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "1.00 MB (8 Mbit)");
    draw_in(ui, m, 1000);
    // With the flag cleared, the prompt can appear again if the game is lost later.
    EXPECT_FALSE(s_lobby_rom_dismissed);
}

TEST_F(LobbyUi, KeepMySeatDeclinesRequestsForThirtySeconds) {
    // Static because the slots are plain function pointers: their lambdas cannot capture a local.
    // It is the number of waiting requests, 1 from the first frame on.
    static int s_requests = 1;
    fake.in_room = true;
    fake.seat(0, "Host", 10, false, true);
    fake.seat(1, "Me", 0, true);
    fake.host = false;
    s_lobby_rom_dismissed = true;
    s_swap_decline_until = 0;
    // Reports who asks and from which position; 0 is the P1 of the modal's text.
    fake.table.incoming_seat_swap = [](void *, char *name, int size, int *from) {
        snprintf(name, (size_t)size, "Host");
        *from = 0;
        return s_requests;
    };
    // Answering removes the request, as a real table would, so the page does not answer the same
    // one again in the next frame.
    fake.table.answer_seat_swap = [](void *ud, int accept) {
        FakeNetplay::of(ud).log("answer_seat_swap", std::to_string(accept));
        s_requests = 0;
    };
    // The page reads this scripted clock. Declining at 500 starts a cooldown that ends at 530.
    s_now = 500.0;
    HeadlessUi ui;
    for (int i = 0; i < 3; ++i) draw_in(ui, m, 1000);
    ASSERT_NE(ui_probe_find("Keep my seat"), nullptr);
    EXPECT_NE(ui_probe_find("They are in P1; you would move there."), nullptr);
    ui.mouse = ui_probe_find("Keep my seat")->centre();
    draw_in(ui, m, 1000);
    ui.mouse_down = true;
    draw_in(ui, m, 1000);
    ui.mouse_down = false;
    draw_in(ui, m, 1000);
    EXPECT_EQ(fake.count("answer_seat_swap:0"), 1);
    // 530 - 500.1 leaves 29.9 s, cut to 29, plus 1 makes 30.
    s_now = 500.1;  // a moment later: whole seconds left, plus 1
    draw_in(ui, m, 1000);
    EXPECT_NE(ui_probe_find("Declining seat requests for another 30 s."), nullptr);
    s_requests = 1;  // asked again during the cooldown: declined without a modal
    // 19.5 s are left, shown as 20. A second decline must not extend the cooldown, or the text
    // would say 30 again.
    s_now = 510.5;
    draw_in(ui, m, 1000);
    EXPECT_EQ(fake.count("answer_seat_swap:0"), 2);
    EXPECT_EQ(ui_probe_find("Keep my seat"), nullptr);
    EXPECT_NE(ui_probe_find("Declining seat requests for another 20 s."), nullptr);
    // One second past the end at 530, so the notice has to be gone.
    s_now = 531.0;
    s_requests = 0;
    draw_in(ui, m, 1000);
    EXPECT_EQ(ui_probe_find("Declining seat requests", nullptr), nullptr);
}

// A step answers -1 for a bad or impossible command, 0 for "not yet, try again" and 1 when done. A
// script can therefore repeat a step while it gets 0.
TEST_F(LobbyUi, ScriptedStepsCheckTheirArguments) {
    const struct {
        const char *command;
        int result;
    } cases[] = {
        {"join=127.0.0.1:7777", -1},             // no bind part
        {"join=,127.0.0.1:7778", -1},            // no host part
        {"wait-rtt=60001", -1}, {"wait-rtt=10ms", -1}, {"wait-rtt=", -1}, {"wait-rtt=-5", -1},
        {"wait-rtt=10", 0},                      // not in a room yet
        {"play", 0},                             // not in a room yet
        {"wait-start", 0}, {"dance", -1},
    };
    // The cases share one model and run in order; none of them may join a room, or the later "not
    // in a room yet" answers would change.
    for (const auto &c : cases) EXPECT_EQ(np_debug_lan_command(m, c.command), c.result) << c.command;
    // The first address is the host to join, the second the local one to bind; both must reach the
    // join call.
    EXPECT_EQ(np_debug_lan_command(m, "join=127.0.0.1:7777,127.0.0.1:7778"), 1);
    EXPECT_TRUE(fake.called("join_lobby:lan:127.0.0.1:7777||127.0.0.1:7778"));
    EXPECT_STREQ(m->lan_lobby_address, "127.0.0.1:7777");
    EXPECT_EQ(np_debug_lan_command(m, "play"), -1);  // a guest cannot start
    EXPECT_EQ(np_debug_lan_command(m, "wait-start"), 0);
    fake.seat(0, "Host", 12, false, true);
    fake.seat(1, "Me", 0, true);
    // The host's row shows 12 ms: 20 is not reached, while 12 is, so the limit itself counts.
    EXPECT_EQ(np_debug_lan_command(m, "wait-rtt=20"), 0);
    EXPECT_EQ(np_debug_lan_command(m, "wait-rtt=12"), 1);
}

TEST_F(LobbyUi, TheHostStartsOnlyWithAFullReadyRoom) {
    fake.in_room = true;
    fake.host = true;
    fake.seat(0, "Me", 0, true, true);
    // Each condition is added in turn, and 0 means the step keeps waiting instead of failing.
    EXPECT_EQ(np_debug_lan_command(m, "play"), 0);  // alone
    fake.seat(1, "Bob", 30);
    EXPECT_EQ(np_debug_lan_command(m, "play"), 0);  // no game file yet
    m->has_rom = true;
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "1.00 MB (8 Mbit)");
    // The fake now has a start waiting, with enabled start data, so the same step can go through
    // to the launch.
    fake.pending = 1;
    fake.start.enabled = 1;
    EXPECT_EQ(np_debug_lan_command(m, "play"), 1);
    EXPECT_EQ(m->result_action, 1);
}

// The game refuses the lobby's mod plan at the start: the reason is on the
// lobby page, and the start stays pending for another try.
TEST_F(LobbyUi, RefusedLobbyModsShowWhyOnThePage) {
    fake.in_room = true;
    fake.seat(0, "Me", 0, true, true);
    fake.seat(1, "Bob", 30);
    m->has_rom = true;
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "1.00 MB (8 Mbit)");
    TarvexLauncherCModProvider mods{};
    // 0 means the provider could not set up the match's mods. The launch must stop there, so
    // result_action stays 0, and the reason is fetched through last_error.
    mods.clear_for_match = [](void *, const char *) { return 0; };
    mods.last_error = [](void *) { return "Package \"turbo\" 2.0 is not installed."; };
    m->mod_provider = &mods;
    fake.pending = 1;
    fake.start.enabled = 1;
    np_try_launch(m);
    EXPECT_EQ(m->result_action, 0);
    s_lobby_rom_dismissed = true;
    HeadlessUi ui;
    draw_in(ui, m, 1000);
    draw_in(ui, m, 1000);
    EXPECT_NE(ui_probe_find("Cannot start: Package \"turbo\" 2.0 is not installed."), nullptr);

    // The start is still pending, so a second try reaches the provider again; a missing last_error
    // slot gives the general text.
    mods.last_error = nullptr;  // no reason given
    np_try_launch(m);
    draw_in(ui, m, 1000);
    EXPECT_NE(ui_probe_find("Cannot start: The mod operation failed."), nullptr);
}

TEST(GenesisLauncher, HasNoNetplay) {
    auto m = genesis_model();
    EXPECT_FALSE(m->has_netplay);
    // In a launcher with netplay, "play" outside a room answers 0. Here it must be -1, or a script
    // would wait for a room that can never come.
    EXPECT_EQ(np_debug_lan_command(m.get(), "play"), -1);
    EXPECT_EQ(np_debug_lan_command(m.get(), "host=127.0.0.1:7777"), -1);
    HeadlessUi ui;
    ui.frames(m.get(), 2);
    EXPECT_EQ(ui_probe_find("NETPLAY"), nullptr);
}

}  // namespace
