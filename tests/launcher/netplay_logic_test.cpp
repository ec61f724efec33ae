// The netplay screens' service layer and room model against the scripted
// FakeNetplay table: error sentences, the network settings file, the blocked
// list, local addresses, the room snapshot, the start's automatic delay and
// prediction, the launch, the match settings' clamps and the file labels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fake_netplay.h"
#include "moderation.h"
#include "netplay_screens.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// Calls the service and room functions directly, without drawing a frame, and checks the texts and
// numbers they leave in the model and the calls that reached the scripted table. A typical test
// sets fields of the fake, calls a np_ or lobby_ function and reads the model and fake.calls back.
// SetUp attaches the fake's table to a new model and resets the service state and the moderation
// count, which live outside the model and would otherwise carry over between tests. Tests that
// loop over rows reuse one model, so they clear or overwrite whatever the previous row left
// behind.
struct Netplay : ::testing::Test {
    FakeNetplay fake;
    // Declared after the fake, so it is destroyed first and its netplay pointer never outlives the
    // table it points to.
    std::unique_ptr<LauncherModel> model{new LauncherModel()};
    LauncherModel *m = model.get();
    void SetUp() override {
        m->has_netplay = true;
        m->netplay = &fake.table;
        m->max_players = 2;
        // The tests below read room_size as the input delay and lobby_counter as the prediction
        // frames, so a test starts with 6 and 10. lobby_flag is set together with the fake's
        // rollback value in the start test.
        m->room_size = 6;
        m->lobby_counter = 10;
        m->lobby_flag = 1;
        copy_str(m->port_text, sizeof m->port_text, "7777");
        copy_str(m->network_status, sizeof m->network_status, "Detecting...");
        np_service_reset();
        tarvex_moderation::g_count = 0;
    }
    // SetUp leaves the game out, so that a start can be refused for lack of one. A test that
    // expects a launch calls this first.
    void give_game() {
        m->has_rom = true;
        copy_str(m->rom_path, sizeof m->rom_path, "/games/game.bin");
        copy_str(m->rom_size_text, sizeof m->rom_size_text, "1.00 MB (8 Mbit)");
    }
    // Queues one code and returns the sentence it became. The status line is emptied first, so the
    // returned text can only come from this call.
    std::string ingest(const char *code) {
        fake.errors.push_back(code);
        m->lobby_status[0] = '\0';
        np_ingest_last_error(m, &fake.table);
        return m->lobby_status;
    }
};

// Codes are compared exactly, including case: "need_players" has a sentence of its own, while
// "Need_Players" falls through to the "Lobby error: " prefix with the code shown unchanged.
TEST_F(Netplay, ErrorCodesBecomeSentencesAndAreAcknowledged) {
    const struct {
        const char *code;
        // Matters for "relay_unavailable": with 1 guest connected the sentence speaks of seats
        // still connecting, with 0 it speaks of ports and a public endpoint.
        int guests;
        // Matters for "cooldown": a text from the matchmaking service is shown as it is, and an
        // empty one is replaced by a general phrase.
        const char *matchmaking;
        const char *status;
    } cases[] = {
        {"password_invalid", 0, "", "That password can't be used. Use a shorter one without control characters."},
        {"need_players", 0, "", "Need two players before starting."},
        {"missing_endpoints", 0, "", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
        {"ice_not_connected", 0, "",
         "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show connected, "
         "remove anyone stuck, and press Play again. Spectators can't join a match carried by the host."},
        {"host_relay_unproven", 0, "",
         "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
         "connected, then press Play again."},
        {"host_relay_spectators", 0, "",
         "A match carried by the host can't include spectators. Remove them and press Play again."},
        {"host_slot_fixed", 0, "", "Host stays in seat 1. Rearrange guests among the other seats."},
        {"not_host", 0, "", "Only the host can start the match."},
        {"not_all_ready", 0, "", "Lobby server is outdated (ready gate). Retry Play, or redeploy tarvex-net-server main."},
        {"connect_timeout_ice", 0, "",
         "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
        {"connect_timeout_lan", 0, "",
         "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
        {"peer_disconnected", 0, "", "The other player stopped responding. Rejoin to retry."},
        {"transport_unavailable", 0, "", "Online transport could not start. This build must include ICE/NAT traversal."},
        {"netplay_start_failed", 0, "", "Netplay could not start. Check the log and retry."},
        {"disc_mismatch", 0, "", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
        {"version_mismatch", 0, "", "Game version does not match the lobby."},
        {"game_mismatch", 0, "", "This lobby is for a different game."},
        {"peer_needs_mods", 0, "",
         "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
        {"peer_not_ready", 0, "", "Cannot start yet: a player has not selected their copy of the game."},
        {"local_not_ready", 0, "", "Cannot start yet: select your copy of the game first."},
        {"peer_needs_files", 0, "",
         "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
        {"need_mods", 0, "",
         "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
        {"mod_offer_too_large", 0, "", "Too many mods installed to announce to the lobby. Remove some and try again."},
        {"relay_unavailable", 1, "",
         "Couldn't start through the host. A guest has no connection to you yet. Wait for each seat to show "
         "connected and remove any spectators."},
        {"relay_unavailable", 0, "",
         "Couldn't start through the host. A guest can't reach your port, or no public endpoint was found. Check "
         "port forwarding/UPnP and remove any spectators."},
        {"cooldown", 0, "", "Matchmaking: Cooldown For Declining"},
        {"cooldown", 0, "Declined twice; wait 5 minutes", "Matchmaking: Declined twice; wait 5 minutes"},
        {"Need_Players", 0, "", "Lobby error: Need_Players"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        fake.guests = c.guests;
        fake.matchmaking = c.matchmaking;
        // The count below must cover this row alone, so the calls of earlier rows are dropped.
        fake.calls.clear();
        EXPECT_EQ(ingest(c.code), c.status);
        // One acknowledgement per code, and the queue is empty afterwards. A code left in the
        // queue could be reported again by the next ingest.
        EXPECT_EQ(fake.count("clear_last_error"), 1);
        EXPECT_TRUE(fake.errors.empty());
    }
    // A code of 200 characters: the line holds 159.
    const std::string long_code(200, 'x');
    const std::string line = ingest(long_code.c_str());
    EXPECT_EQ(line.size(), 159u);
    // The prefix takes 13 of the 159 characters, which leaves room for 146 of the 200 x's.
    EXPECT_EQ(line, "Lobby error: " + std::string(159 - 13, 'x'));
    // Without the relay's helper slot the port-forwarding sentence shows.
    fake.table.guests_connected = nullptr;
    // With the slot present, one guest would select the other sentence. A null slot must therefore
    // count as no guest connected, and must not be called.
    fake.guests = 1;
    EXPECT_NE(ingest("relay_unavailable").find("Check port forwarding/UPnP"), std::string::npos);
    // Nothing queued: nothing changes, nothing is acknowledged.
    fake.calls.clear();
    // A marker text: it survives only if ingesting from an empty queue leaves the status line
    // alone.
    copy_str(m->lobby_status, sizeof m->lobby_status, "kept");
    np_ingest_last_error(m, &fake.table);
    EXPECT_STREQ(m->lobby_status, "kept");
    EXPECT_FALSE(fake.called("clear_last_error"));
}

TEST_F(Netplay, NameRejectionOpensTheNameModalOnce) {
    copy_str(m->settings.netplay_name, sizeof m->settings.netplay_name, "Rude");
    ingest("name_rejected");
    // The refused name is removed from the settings, and the explanation goes into the name
    // modal's own error field.
    EXPECT_STREQ(m->settings.netplay_name, "");
    EXPECT_TRUE(m->name_modal_open);
    EXPECT_TRUE(m->name_modal_prompted);
    EXPECT_STREQ(m->name_error, "That name can't be used. Please pick another one.");
    // A refused lobby name takes a different path: it has its own error field and opens the host
    // modal, where the lobby is named.
    ingest("lobby_name_rejected");
    EXPECT_STREQ(m->lobby_name_error, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_TRUE(m->host_modal_open);
}

TEST_F(Netplay, EffectiveNameAndConnecting) {
    copy_str(m->settings.netplay_name, sizeof m->settings.netplay_name, "Typed");
    // State 2 means signed in, and only then can the account name win over the typed one. State 1,
    // a sign-in still under way, keeps the typed name even though an account name is present.
    fake.signin = 2;
    fake.account = "";
    EXPECT_STREQ(np_effective_name(m), "Typed");  // signed in with an empty account name
    fake.account = "Account";
    EXPECT_STREQ(np_effective_name(m), "Account");
    fake.signin = 1;
    EXPECT_STREQ(np_effective_name(m), "Typed");

    np_connect_and_list(m);
    // Comparing the whole vector checks the order as well as the calls: the name goes out before
    // the connection is made, and the list is requested last.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"set_player_name:Typed", "connect_server", "request_lobby_list"}));
    EXPECT_TRUE(m->lobby_list_active);
    EXPECT_STREQ(m->lobby_status, "Connecting to lobby server\xE2\x80\xA6");
    fake.calls.clear();
    // Puts the fake into the connected state by hand. The second call must then skip
    // connect_server and leave the status line empty, but still send the name and ask for the list
    // again.
    fake.connecting = false;
    fake.connected = true;
    m->lobby_status[0] = '\0';
    np_connect_and_list(m);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"set_player_name:Typed", "request_lobby_list"}));
    EXPECT_STREQ(m->lobby_status, "");
}

TEST_F(Netplay, AutomatchFiguresForTheFooter) {
    fake.automatch = 1;
    // 65,400 ms has to come out as 65 whole seconds; the remaining 400 ms are not shown.
    fake.automatch_ms = 65400;
    fake.automatch_players = 3;
    fake.queues.resize(2);
    const NpAutomatch a = np_table_automatch(m);
    EXPECT_TRUE(a.offered);
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(a.seconds, 65);  // shown as 1:05
    EXPECT_EQ(a.waiting, 3);
    EXPECT_EQ(a.queue_count, 2);
    np_table_automatch_leave(m);
    EXPECT_TRUE(fake.called("leave_automatch"));
    // The table is still attached at this point, so has_netplay alone decides that automatch is
    // not offered.
    m->has_netplay = false;
    EXPECT_FALSE(np_table_automatch(m).offered);
}

TEST_F(Netplay, NetworkSettingsFile) {
    // The settings path is relative to the working directory, so the test runs in a temporary one
    // and the remove_all below cannot touch real saves.
    InTempDir dir("np_settings");
    // A line is read whole: the tail of a long one is no setting.
    const std::string long_line = "note=" + std::string(314, 'x') + "lobby_url=wss://evil.example\n";
    // In long_line 319 characters precede "lobby_url", so a reader taking 320-byte fgets pieces
    // would find that key at the start of its second piece and wrongly accept it.
    const struct {
        const char *file;  // null: no file
        const char *url, *ip, *shown, *port;
    } cases[] = {
        {nullptr, "lobby.example.net", "", "Unavailable", "7777"},
        {long_line.c_str(), "lobby.example.net", "", "Unavailable", "7777"},
        {"preferred_port=\nlobby_url\npreferred_ip=10.0.0.9\r\nbogus=1\n", "lobby.example.net", "10.0.0.9",
         "Unavailable", "7777"},
        {"lobby_url=wss://play.example.org\npreferred_port=7801\n", "wss://play.example.org", "", "Unavailable",
         "7801"},
    };
    // The third row mixes several odd lines: an empty port keeps 7777, a key without "=" is
    // skipped, the carriage return is cut from the address, and the unknown key has no effect.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(none)");
        // Removes the previous row's file, so that each row sees only its own.
        fs::remove_all("saves");
        if (c.file) {
            fs::create_directories("saves/netplay");
            // The temporary stream is closed at the end of this statement, so the text is on disk
            // before it is loaded. Binary mode keeps the "\r\n" of the third row unchanged on
            // every platform.
            std::ofstream(kNpNetworkSettingsPath, std::ios::binary) << c.file;
        }
        // Loading happens once per run, so without this reset every row after the first would load
        // nothing.
        np_service_reset();
        fake.calls.clear();
        // A file overrides only the keys it holds, so the starting values are restored for each
        // row. With no URL in the file, lobby_server_url is expected to take the address in
        // netplay_text.
        m->lobby_server_url[0] = m->preferred_ip[0] = '\0';
        copy_str(m->netplay_text, sizeof m->netplay_text, "lobby.example.net");
        copy_str(m->port_text, sizeof m->port_text, "7777");
        copy_str(m->network_status, sizeof m->network_status, "Detecting...");
        np_load_network_settings(m);
        EXPECT_STREQ(m->lobby_server_url, c.url);
        EXPECT_STREQ(m->preferred_ip, c.ip);
        EXPECT_STREQ(m->network_status, c.shown);  // the fake has no address: refreshed to "Unavailable"
        EXPECT_STREQ(m->port_text, c.port);
        // Both network switches are turned on even when there is no file to read.
        EXPECT_EQ(fake.count("network_enable_b:1"), 1);
        EXPECT_EQ(fake.count("network_enable_a:1"), 1);
        np_load_network_settings(m);  // once per run
        EXPECT_EQ(fake.count("network_enable_a:1"), 1);
    }
    // With no preferred address the save writes the one shown in network_status. The URL and port
    // in the expected text are still those loaded by the last row.
    copy_str(m->preferred_ip, sizeof m->preferred_ip, "");
    copy_str(m->network_status, sizeof m->network_status, "192.168.1.4");
    np_save_network_settings(m);
    std::ifstream in(kNpNetworkSettingsPath, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "lobby_url=wss://play.example.org\npreferred_ip=192.168.1.4\npreferred_port=7801\n");
}

TEST_F(Netplay, BlockedListTravelsOncePerConnectionAndChange) {
    tarvex_moderation::g_count = 3;
    // Writes straight into the global moderation table. The caller sets g_count itself, and
    // entries at or beyond that count are not part of the list.
    auto put = [](int i, const char *id, int kind) {
        snprintf(tarvex_moderation::g_entries[i].id, sizeof tarvex_moderation::g_entries[i].id, "%s", id);
        tarvex_moderation::g_entries[i].kind = kind;
    };
    put(0, "a1", tarvex_moderation::kBlocked);
    put(1, "i2", tarvex_moderation::kIgnored);
    put(2, "b3", tarvex_moderation::kBlocked);
    np_push_blocks(m);  // not connected: nothing
    fake.connected = true;
    np_push_blocks(m);
    np_push_blocks(m);
    // Two pushes on one connection send the list once. Only the blocked entries are in it, joined
    // by semicolons; the ignored "i2" is left out.
    EXPECT_EQ(fake.count("set_blocked_accounts:a1;b3"), 1);
    fake.connected = false;
    // Sends nothing, but it is the push that sees the connection down. After reconnecting, the
    // unchanged list goes out again and the total reaches 2.
    np_push_blocks(m);
    fake.connected = true;
    np_push_blocks(m);
    EXPECT_EQ(fake.count("set_blocked_accounts:a1;b3"), 2);
    put(2, "b3", 0);
    tarvex_moderation::g_count = 2;
    np_push_blocks(m);
    // The calls are not cleared in this test, so a count of 1 also shows that the earlier "a1;b3"
    // entries do not match the shorter text.
    EXPECT_EQ(fake.count("set_blocked_accounts:a1"), 1);
    tarvex_moderation::g_count = 0;
    np_push_blocks(m);
    EXPECT_EQ(fake.count("set_blocked_accounts:"), 1);  // an empty list is sent too
}

TEST_F(Netplay, LocalAddressesAreDedupedAndTheWantedOneChosen) {
    auto row = [](const char *a, const char *l) {
        NetplayLocalAddress r{};
        snprintf(r.address, sizeof r.address, "%s", a);
        snprintf(r.label, sizeof r.label, "%s", l);
        return r;
    };
    fake.addresses = {row("192.168.1.4", "Wi-Fi"), row("", "empty"), row("192.168.1.4", "again"),
                      row("10.0.0.2", "VPN")};
    // The preferred address is chosen although it is not the first row.
    copy_str(m->preferred_ip, sizeof m->preferred_ip, "10.0.0.2");
    np_refresh_host_ip(m);
    ASSERT_EQ(m->local_address_count, 2);
    EXPECT_STREQ(m->local_addresses[1].label, "VPN");
    EXPECT_STREQ(m->network_status, "10.0.0.2");
    copy_str(m->preferred_ip, sizeof m->preferred_ip, "172.16.0.1");  // matches no row
    np_refresh_host_ip(m);
    EXPECT_STREQ(m->network_status, "192.168.1.4");
    // The fallback is written back as well: the first address replaces the preference that matched
    // nothing.
    EXPECT_STREQ(m->preferred_ip, "192.168.1.4");
    // An unterminated row is cut at 63 characters.
    NetplayLocalAddress wide;
    // Fills the whole struct, so neither the address nor the label has a terminating zero and the
    // copy has to stop by size.
    memset(&wide, 'a', sizeof wide);
    fake.addresses = {wide};
    np_refresh_host_ip(m);
    EXPECT_EQ(strlen(m->local_addresses[0].address), 63u);
    // No addresses: the single preferred one with its label, else "Unavailable".
    fake.addresses.clear();
    fake.preferred_address = "192.168.7.7";
    np_refresh_host_ip(m);
    ASSERT_EQ(m->local_address_count, 1);
    EXPECT_STREQ(m->local_addresses[0].label, "Local network");
    fake.preferred_address.clear();
    np_refresh_host_ip(m);
    EXPECT_STREQ(m->network_status, "Unavailable");
}

TEST_F(Netplay, SnapshotSeatsAndSpectators) {
    // The cached fields are the remembered room_max_players before and after the snapshot. A live
    // seat count comes first, and the remembered one serves when the room reports 0, as in the row
    // where 5 is kept.
    const struct {
        int room_seats, cached, spectator_seats, first_spectator;
        int seat_count, cached_after, spectator_count;
    } cases[] = {
        {1, 0, 0, 0, 2, 0, 0},    // a room of 1 seat shows 2 (the game's 2 players)
        {12, 0, 0, 0, 8, 12, 0},  // 12 seats show 8 and are remembered
        {0, 1, 0, 0, 2, 1, 0},    // a remembered 1 gives 2
        {0, 5, 6, 8, 5, 5, 4},    // 6 spectator seats show 4
        {4, 0, 3, 0, 4, 4, 0},    // a first spectator position of 0 hides them
    };
    // Without this slot the seat count has to come from the room or from the remembered value,
    // which are the two sources the rows vary.
    fake.table.max_players = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.room_seats * 100 + c.cached);
        fake.seats = c.room_seats;
        fake.spectator_seats = c.spectator_seats;
        fake.spectator_first = c.first_spectator;
        // The snapshot both reads and updates this field, so it is set again for every row.
        m->room_max_players = c.cached;
        LobbySnapshot s;
        np_lobby_snapshot(m, &fake.table, &s);
        EXPECT_EQ(s.seat_count, c.seat_count);
        EXPECT_EQ(m->room_max_players, c.cached_after);
        EXPECT_EQ(s.spectator_count, c.spectator_count);
    }
    fake.seats = 8;
    fake.spectator_seats = 2;
    // Spectator seats start at position 8, so position 9 is spectator seat 1 and position 12 would
    // be seat 4.
    fake.spectator_first = 8;
    fake.seat(0, "Host", 10, true, true);
    fake.seat(1, "Ann");
    fake.seat(9, "Far");  // beyond the seats: dropped
    fake.seat(3, "");     // an empty name leaves the seat free
    fake.seat(9, "Watcher");
    // fake.seat appends to the list, so back() is the member just added. "Far" and "Watcher" share
    // position 9, and only this flag makes the second a spectator instead of a member out of
    // range.
    fake.members.back().is_spectator = 1;  // spectator seat 1
    fake.seat(12, "Lost");
    fake.members.back().is_spectator = 1;  // spectator seat 4 of 2: dropped
    LobbySnapshot s;
    np_lobby_snapshot(m, &fake.table, &s);
    // Host and Ann are the two. The member beyond the seats, the nameless one and both spectators
    // are not counted.
    EXPECT_EQ(s.seated_count, 2);
    EXPECT_FALSE(s.seat_occupied[3]);
    EXPECT_TRUE(s.spectator_occupied[1]);
    EXPECT_STREQ(s.spectator_members[1].name, "Watcher");
    EXPECT_TRUE(s.local_is_host);
    EXPECT_TRUE(s.cannot_launch);
    EXPECT_TRUE(s.two_console == false);
}

TEST_F(Netplay, SnapshotReadinessAndFiles) {
    fake.seats = 4;
    fake.seat(0, "Host", 0, true, true);
    fake.members.back().game_ready = 0;  // the host never counts
    fake.seat(1, "Ann");
    fake.members.back().game_ready = 0;
    fake.seat(2, "Ben");
    fake.members.back().needs_known = 1;
    // Ben has his game but lacks two mods, which puts him among the players who are not ready,
    // next to Ann.
    fake.members.back().missing_mods = 2;
    fake.seat(3, "Cy");
    // A reference into a vector, which stays valid here because no seat is added after it; a
    // further fake.seat could move the elements.
    LobbyMemberInfo &cy = fake.members.back();
    cy.needs_known = 1;
    cy.missing_files = 1;
    snprintf(cy.required_files, sizeof cy.required_files, "pack/hd;pack/hd;pack/music");
    LobbySnapshot s;
    np_lobby_snapshot(m, &fake.table, &s);
    // Cy lacks only a file, so he is not in this count but in needs_files_count. The repeated
    // "pack/hd" in his list is shown once.
    EXPECT_EQ(s.not_ready_count, 2);
    EXPECT_STREQ(s.not_ready_names, "Ann, Ben");
    EXPECT_EQ(s.needs_files_count, 1);
    EXPECT_STREQ(s.needs_files_text, "Cy (hd, music)");  // no provider: the feature ids
    fake.type = 1;
    np_lobby_snapshot(m, &fake.table, &s);
    EXPECT_TRUE(s.two_console);
}

// The delay grows with the round trip of the slowest other player and stops at 20. In the rollback
// rows the prediction is always four more than the delay, for example 5 and 9 at 50 ms.
TEST_F(Netplay, StartPicksDelayAndPredictionFromTheWorstPeer) {
    const struct {
        int rtt;
        bool rollback;
        int delay, prediction;  // prediction -1: not sent
    } cases[] = {
        {-1, true, 4, 8},  {0, true, 4, 8},     {49, true, 4, 8},    {50, true, 5, 9},      {199, true, 9, 13},
        {200, true, 10, 14}, {0, false, 4, -1}, {1, false, 4, -1},   {100, false, 9, -1},   {300, false, 20, -1},
        {60000, false, 20, -1}, {90000, false, 20, -1},
    };
    for (const auto &c : cases) {
        // Combines both inputs into one number for the failure message: 100 ms without rollback
        // reads 1000, 50 ms with it reads 501.
        SCOPED_TRACE(c.rtt * 10 + c.rollback);
        fake.calls.clear();
        fake.members.clear();
        fake.seat(0, "Host", 500, true, true);  // the local user's own RTT never counts
        fake.seat(1, "Peer", c.rtt);
        fake.rollback = c.rollback;
        // The model's flag and the fake's rollback value are kept equal, so that the row does not
        // depend on which of the two is read.
        m->lobby_flag = c.rollback;
        np_lobby_start(m, &fake.table);
        // A negative reading counts as 0, so it leads to the smallest delay, 4.
        EXPECT_EQ(np_lobby_max_peer_rtt_ms(&fake.table), c.rtt < 0 ? 0 : c.rtt);
        // The chosen delay is also stored in the model, so what the room shows agrees with what
        // was sent.
        EXPECT_EQ(m->room_size, c.delay);
        EXPECT_EQ(fake.count("set_input_delay:" + std::to_string(c.delay)), 1);
        if (c.prediction < 0)
            EXPECT_FALSE(fake.called("set_prediction_frames"));
        else
            EXPECT_EQ(fake.count("set_prediction_frames:" + std::to_string(c.prediction)), 1);
        EXPECT_EQ(fake.count("set_start_option:1"), 1);  // start_query answered 0
        EXPECT_STREQ(m->lobby_status, "Starting match\xE2\x80\xA6");
    }
    // A manual delay still sends an automatic prediction; a manual prediction too stops it.
    fake.calls.clear();
    m->lobby_delay_manual = true;
    // A manual delay of 12 goes with a prediction of 16, the same gap of four as in the rollback
    // rows above.
    m->room_size = 12;
    fake.rollback = 1;
    m->lobby_flag = 1;
    np_lobby_start(m, &fake.table);
    EXPECT_FALSE(fake.called("set_input_delay"));
    EXPECT_EQ(fake.count("set_prediction_frames:16"), 1);
    fake.calls.clear();
    m->lobby_prediction_manual = true;
    np_lobby_start(m, &fake.table);
    EXPECT_FALSE(fake.called("set_prediction_frames"));
}

TEST_F(Netplay, StartFailuresAndTheGuestsRefusal) {
    fake.start_result = 3;
    np_lobby_start(m, &fake.table);
    EXPECT_STREQ(m->lobby_status, "Could not start lobby (need at least two players, or server rejected start).");
    fake.start_result = 0;
    // The call is refused inside the fake, so np_lobby_start shows its general sentence first. The
    // refusal also queues an error code, and ingesting it replaces that sentence with the precise
    // reason.
    fake.host = false;  // the service refuses host-only calls
    fake.calls.clear();
    np_lobby_start(m, &fake.table);
    EXPECT_TRUE(fake.called("refused:start_match"));
    EXPECT_STREQ(m->lobby_status, "Could not start lobby (need at least two players, or server rejected start).");
    np_ingest_last_error(m, &fake.table);
    EXPECT_STREQ(m->lobby_status, "Only the host can start the match.");
}

TEST_F(Netplay, PendingStartLaunchesOnlyWithAGame) {
    // The start is already pending when np_lobby_start runs, so one call covers both the start and
    // the launch attempt.
    fake.pending = 1;
    fake.start.enabled = 1;
    fake.start.local_slot = 1;
    fake.start.input_delay = 7;
    np_lobby_start(m, &fake.table);  // start_match answers 0 and the start is pending: launch at once
    EXPECT_STREQ(m->lobby_status, "Cannot start: select your ROM first.");
    EXPECT_EQ(m->result_action, 0);
    // The pending start is consumed even though the launch was refused, so it cannot fire later by
    // itself.
    EXPECT_EQ(fake.count("clear_pending_start"), 1);

    give_game();
    // Set again because the refused attempt above cleared it.
    fake.pending = 1;
    fake.calls.clear();
    np_lobby_start(m, &fake.table);
    EXPECT_EQ(m->result_action, 1);
    EXPECT_STREQ(m->lobby_status, "");
    NetplayStartInfo copied;
    // netplay_seat carries the whole NetplayStartInfo as raw bytes. Copying them into a real
    // object reads the fields without depending on the alignment of the settings buffer.
    memcpy(&copied, m->settings.netplay_seat, sizeof copied);
    EXPECT_EQ(copied.input_delay, 7);
    EXPECT_EQ(copied.local_slot, 1);
    EXPECT_EQ(fake.count("clear_pending_start"), 1);
}

// The delay is held between 2 and 20 and the prediction between 2 and 16: 25 and 40 become 20 and
// 16, while 7 and 11 pass unchanged.
TEST_F(Netplay, MatchSettingsReadClampsTheHostsValues) {
    const struct {
        int delay, prediction, delay_shown, prediction_shown;
    } cases[] = {{1, 1, 2, 2}, {25, 40, 20, 16}, {7, 11, 7, 11}};
    for (const auto &c : cases) {
        fake.delay = c.delay;
        fake.prediction = c.prediction;
        lobby_read_match_settings(m, &fake.table);
        EXPECT_EQ(m->room_size, c.delay_shown);
        EXPECT_EQ(m->lobby_counter, c.prediction_shown);
    }
    fake.flag_a = 1;
    m->lobby_is_lan = true;
    // Starts as true so that the next check can tell a cleared flag from one that was merely left
    // alone.
    m->match_flag_a = true;
    lobby_read_match_settings(m, &fake.table);
    EXPECT_FALSE(m->match_flag_a);  // cleared in a LAN room
    m->lobby_is_lan = false;
    lobby_read_match_settings(m, &fake.table);
    EXPECT_TRUE(m->match_flag_a);
}

// A mod provider with two features sharing a resource label.
struct FakeMods {
    // The braces zero the table, so the slots not assigned below stay null.
    TarvexLauncherCModProvider table{};
    FakeMods() {
        table.user_data = this;
        // Lambdas without captures convert to the C function pointers the table needs. A count of
        // 0 for any other pair is what makes "other/thing" fall back to its id.
        table.resource_count = [](void *, const char *pkg, const char *feature) {
            return strcmp(pkg, "pack") == 0 && (strcmp(feature, "hd") == 0 || strcmp(feature, "music") == 0) ? 2 : 0;
        };
        table.resource_at = [](void *, const char *, const char *feature, int i, TarvexLauncherCModResource *r) {
            const bool hd = strcmp(feature, "hd") == 0;
            // Resource 0 has the same label for both features, which is what the checks for
            // repeated labels rely on.
            snprintf(r->label, sizeof r->label, "%s", i == 0 ? "Other game ROM" : hd ? "HD textures" : "Soundtrack");
            r->required = 1;
            r->verified = (!hd && i == 1) ? 1 : 0;  // the soundtrack is already there
            return 1;
        };
    }
};

TEST_F(Netplay, RequiredFileLabels) {
    FakeMods mods;
    m->mod_provider = &mods.table;
    // Entries are "package/feature" separated by semicolons, and those without a slash are
    // dropped. The soundtrack is listed although it is verified here, since these labels are built
    // from the text alone.
    const struct {
        const char *needs, *labels;
    } cases[] = {
        {"", ""},
        {"no slash here;nor here", ""},
        {"pack/hd;pack/hd", "Other game ROM, HD textures"},
        {"pack/music;;other/thing", "Other game ROM, Soundtrack, thing"},
    };
    for (const auto &c : cases) EXPECT_EQ(lobby_files_labels(m, c.needs), c.labels) << c.needs;
    m->mod_provider = nullptr;
    EXPECT_EQ(lobby_files_labels(m, "pack/hd"), "hd");

    m->mod_provider = &mods.table;
    NetplayRequiredFile rec{};
    snprintf(rec.package_id, sizeof rec.package_id, "pack");
    // Here the features are separated by commas. The empty one is skipped, and "unknown" adds
    // nothing because the provider has no resources for it.
    snprintf(rec.features, sizeof rec.features, "hd,,music,unknown");
    rec.required = 1;
    NetplayRequiredFile ignored = rec;
    // The same record marked as not required, which must add nothing to the list.
    ignored.required = 0;
    fake.required = {rec, ignored};
    const auto missing = lobby_local_missing_files(m, &fake.table);
    ASSERT_EQ(missing.size(), 2u);  // the shared label once; the verified soundtrack not at all
    EXPECT_STREQ(missing[0].resource.label, "Other game ROM");
    EXPECT_STREQ(missing[1].resource.label, "HD textures");
    EXPECT_EQ(missing[1].feature_id, "hd");
    LobbySnapshot s;
    np_lobby_snapshot(m, &fake.table, &s);
    EXPECT_EQ(s.local_missing_count, 2);
    EXPECT_STREQ(s.local_missing_text, "Other game ROM, HD textures");
    // The slot is optional: without it the list is empty, and the null pointer is not called.
    fake.table.required_file_at = nullptr;
    EXPECT_TRUE(lobby_local_missing_files(m, &fake.table).empty());
}

}  // namespace
