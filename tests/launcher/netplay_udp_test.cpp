// Joining and hosting against the scripted FakeNetplay table with real UDP
// binds on local ports 7777..7809 (no traffic): the guest's bind port, the
// host's port probe and the join results. Run serially with other UDP tests.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "netplay_fixture.h"

namespace {

// Drives joining and hosting through the scripted callback table and checks status texts, model
// fields and logged calls. The first test calls the join function on the model itself, while the
// others draw headless frames and click buttons found by their label. A join outcome is scripted
// through join_result before the action, and lobby_status is emptied first so that text from an
// earlier case cannot satisfy a later one. HeldPort occupies a real port so that the host's probe
// meets a conflict.
TEST_F(NetplayUi, LobbyRowsJoinAndALockedRowAsksForThePassword) {
    NetplayLobbyInfo open{}, locked{};
    snprintf(open.lobby_id, sizeof open.lobby_id, "lan:10.0.0.5:7777");
    snprintf(open.name, sizeof open.name, "Friday ##Join");
    open.max_players = 12;
    open.latency_ms = -1;
    snprintf(locked.lobby_id, sizeof locked.lobby_id, "srv-2");
    locked.locked = 1;
    fake.lobbies = {open, locked};
    m->netplay_list_mode = 1;
    // Row 1 is the locked lobby, so the join must stop at the password prompt before any backend
    // call is logged.
    m->selected_lobby = 1;
    np_join_selected(m);
    EXPECT_TRUE(m->join_lobby_open);
    EXPECT_FALSE(fake.called("join_lobby"));
    // Success comes last because the checks after the loop read the state that a completed join
    // leaves in the model.
    const struct {
        int result;
        const char *status;
    } cases[] = {
        {-3, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list."},
        {-2, "Could not join lobby."},
        {0, ""},
    };
    for (const auto &c : cases) {
        fake.join_result = c.result;
        m->selected_lobby = 0;
        m->lobby_status[0] = '\0';
        np_join_selected(m);
        EXPECT_STREQ(m->lobby_status, c.status);
    }
    EXPECT_TRUE(m->lobby_is_lan);
    EXPECT_STREQ(m->lan_lobby_address, "10.0.0.5:7777");
    EXPECT_EQ(m->room_max_players, 12);
    m->selected_lobby = -1;
    np_join_selected(m);
    EXPECT_STREQ(m->lobby_status, "Select a lobby from the server list.");
}

TEST_F(NetplayUi, JoinDirectResults) {
    HeadlessUi ui;
    // Opened once for all cases: a failed join must leave the modal up, or the next case would not
    // find its button. Only the final result 0 closes it.
    m->direct_modal_open = true;
    const struct {
        const char *port;
        int result;
        bool enabled;
        const char *status;
    } cases[] = {
        {"70000", 0, false, ""},
        {"0", 0, false, ""},
        {"", 0, false, ""},
        {"7777", -2, true, "Incorrect password."},
        {"7777", -3, true,
         "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the "
         "firewall allows the game port."},
        {"7777", -9, true, "Could not join (lobby full, already started, or game/version mismatch)."},
        {"7777", 0, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + std::to_string(c.result));
        copy_str(m->join_port_text, sizeof m->join_port_text, c.port);
        fake.join_result = c.result;
        m->lobby_status[0] = '\0';
        ui.frames(m, 3);
        const ProbeItem *join = ui_probe_find("Join Direct", "button");
        ASSERT_NE(join, nullptr);
        EXPECT_EQ(join->enabled, c.enabled);
        // Ports outside 1..65535 disable the button, so there is no click and the emptied status
        // must stay empty.
        if (c.enabled) ui.click(m, "Join Direct", "button");
        EXPECT_STREQ(m->lobby_status, c.status);
    }
    EXPECT_FALSE(m->direct_modal_open);
    EXPECT_TRUE(fake.called("join_lobby:lan:127.0.0.1:7777|"));
}

// Holds a UDP port on all local addresses while it lives.
struct HeldPort {
    int fd = -1;
    explicit HeldPort(int port) {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        a.sin_port = htons((uint16_t)port);
        // A failed bind leaves fd at -1, which the test asserts on and the destructor skips.
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~HeldPort() {
        if (fd >= 0) close(fd);
    }
};

TEST_F(NetplayUi, HostingMovesToTheNextFreePortOnlineButNotOnLan) {
    HeldPort held(7777);
    ASSERT_GE(held.fd, 0) << "port 7777 is in use by someone else";
    EXPECT_FALSE(np_udp_port_free(7777));
    HeadlessUi ui;
    copy_str(m->network_status, sizeof m->network_status, "192.168.1.4");
    copy_str(m->host_lobby_name, sizeof m->host_lobby_name, "Ann's Lobby");
    m->host_modal_open = true;
    m->host_lan = true;
    fake.connected = true;
    ui.frames(m, 3);
    ASSERT_TRUE(ui.click(m, "Create Lobby"));
    EXPECT_NE(ui_probe_find("Port 7777 is already in use. Choose a different port for this LAN lobby."), nullptr);
    EXPECT_FALSE(fake.called("create_lobby"));

    // The modal is still open after the LAN refusal, so the same form is submitted again. Online,
    // the probe steps from the held 7777 to 7778, which must be free, and the new port is written
    // back to port_text.
    m->host_lan = false;
    ASSERT_TRUE(ui.click(m, "Create Lobby"));
    EXPECT_TRUE(fake.called("create_lobby:Ann's Lobby|192.168.1.4:7778||0|2"));
    EXPECT_STREQ(m->port_text, "7778");
    EXPECT_FALSE(m->host_modal_open);
    EXPECT_FALSE(m->lobby_is_lan);
    for (const char *port : {"70000", "0"}) {
        copy_str(m->port_text, sizeof m->port_text, port);
        m->host_modal_open = true;
        ui.frame(m);
        ui.frame(m);
        EXPECT_FALSE(ui_probe_find("Create Lobby", "button")->enabled) << port;
    }
}

}  // namespace
