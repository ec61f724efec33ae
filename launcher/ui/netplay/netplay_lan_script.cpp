// The scripted driver's "netplay:" steps: host or join a LAN lobby, wait for
// the peers' round trip, start as host, or wait for the host's start. Each
// call answers 1 done, 0 try again next frame, -1 refused; the driver prints
// the refusal. Only the debug lines below are printed here.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "netplay_screens.h"

namespace {

bool starts_with(const char *s, const char *prefix, const char **rest) {
    const size_t n = strlen(prefix);
    if (strncmp(s, prefix, n) != 0) return false;
    *rest = s + n;
    return true;
}

// The table's own answer wins; lobby_is_lan stands in when there is no in_lobby slot.
bool in_room(const LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t) {
    return t->in_lobby ? t->in_lobby(t->user_data) != 0 : m->lobby_is_lan;
}

int backend_delay(const TarvexLauncherCNetplayCallbacks *t) {
    return t->input_delay ? t->input_delay(t->user_data) : -1;
}

// Creates the lobby without the modal, and answers 1 or -1, never 0. A busy port is refused, with
// no search for another.
int host(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t, const char *address) {
    void *ud = t->user_data;
    if (!t->create_lobby || !np_disc_test(m) || strlen(address) >= 96) return -1;
    const char *colon = strrchr(address, ':');
    int port = colon ? np_port_value(colon + 1) : 0;
    if (port == 0) port = 7777;
    if (!np_udp_port_free(port)) return -1;
    if (t->set_rollback_enabled) t->set_rollback_enabled(ud, m->lobby_flag ? 1 : 0);
    if (t->set_prediction_frames) t->set_prediction_frames(ud, m->lobby_counter);
    if (t->set_input_delay) t->set_input_delay(ud, m->room_size);
    const int limit = launcher_model_netplay_room_max_players(m, m->host_lan ? 1 : 0);
    int players = m->host_max_players < 2 ? 2 : m->host_max_players;
    if (players > limit) players = limit;
    m->host_max_players = players;
    if (t->create_lobby(ud, "Native LAN check", address, "", &m->settings, 1, players) != 0) return -1;
    m->lobby_is_lan = true;
    m->host_lan = true;
    m->room_max_players = players;
    copy_str(m->lan_lobby_address, sizeof m->lan_lobby_address, address);
    fprintf(stderr, "[dbg] netplay-host seated=%d auto=%d\n", t->in_lobby ? t->in_lobby(ud) : 0,
            m->lobby_delay_manual ? 0 : 1);
    return 1;
}

int join(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t, const char *arg) {
    if (!t->join_lobby || !np_disc_test(m)) return -1;
    const char *comma = strchr(arg, ',');
    if (!comma || comma == arg || comma - arg >= 96 || strlen(comma + 1) >= 64) return -1;
    char host_part[96], target[128];
    np_copy_fixed(host_part, sizeof host_part, arg, (size_t)(comma - arg));
    snprintf(target, sizeof target, "lan:%s", host_part);
    if (t->join_lobby(t->user_data, target, "", comma + 1) != 0) return -1;
    m->lobby_is_lan = true;
    m->room_max_players = launcher_model_netplay_room_max_players(m, 1);
    copy_str(m->lan_lobby_address, sizeof m->lan_lobby_address, host_part);
    return 1;
}

// Succeeds once the slowest peer's round trip reaches the wanted value: with 50 wanted, peers at
// 20 and 80 pass, and peers at 20 and 30 keep waiting.
int wait_rtt(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t, const char *arg) {
    char *end = nullptr;
    // strtol would accept leading spaces and a sign, so the first character must be a digit.
    if (!*arg || *arg < '0' || *arg > '9') return -1;
    const long wanted = strtol(arg, &end, 10);
    if (*end || wanted < 0 || wanted > 60000) return -1;
    if (!in_room(m, t)) return 0;
    if (!t->member_count || !t->member_at) return 0;
    const int n = t->member_count(t->user_data);
    int peers = 0, worst = -1;
    for (int i = 0; i < n; ++i) {
        LobbyMemberInfo p;
        memset(&p, 0, sizeof p);
        // The local player and members that cannot be read do not count as peers.
        if (!t->member_at(t->user_data, i, &p) || p.is_self) continue;
        ++peers;
        if (p.rtt_ms > worst) worst = p.rtt_ms;
    }
    if (peers == 0 || worst < wanted) return 0;
    fprintf(stderr, "[dbg] netplay-room peers=%d rtt_ms=%d auto=%d delay=%d backend_delay=%d\n", peers, worst,
            m->lobby_delay_manual ? 0 : 1, m->room_size, backend_delay(t));
    return 1;
}

int play(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t) {
    if (!in_room(m, t)) return 0;
    // Static, so the same snapshot storage is reused by each call and filled anew before it is
    // read.
    static LobbySnapshot s;
    np_lobby_snapshot(m, t, &s);
    // A guest can never start the match, so this is refused; the conditions below may still change
    // and answer 0.
    if (!s.local_is_host) return -1;
    if (s.seated_count < 2 || s.cannot_launch || s.not_ready_count > 0 || s.needs_files_count > 0 ||
        s.local_missing_count > 0)
        return 0;
    const int rtt = np_lobby_max_peer_rtt_ms(t);
    np_lobby_start(m, t);
    fprintf(stderr, "[dbg] netplay-start rtt_ms=%d auto=%d delay=%d backend_delay=%d rollback=%d\n", rtt,
            m->lobby_delay_manual ? 0 : 1, m->room_size, backend_delay(t), m->lobby_flag ? 1 : 0);
    // np_lobby_start returns nothing, so a text in lobby_status is taken as its failure.
    return m->lobby_status[0] ? -1 : 1;
}

}  // namespace

int np_debug_lan_command(LauncherModel *m, const char *command) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t || !command) return -1;
    // Pumping before each step lets the network state move on while the driver repeats a waiting
    // step.
    if (t->pump) t->pump(t->user_data);
    const char *arg = nullptr;
    if (starts_with(command, "host=", &arg)) return host(m, t, arg);
    if (starts_with(command, "join=", &arg)) return join(m, t, arg);
    if (starts_with(command, "wait-rtt=", &arg)) return wait_rtt(m, t, arg);
    if (strcmp(command, "play") == 0) return play(m, t);
    // Answers 0 on every call, so the step itself never reports done; it keeps the pump above
    // running.
    if (strcmp(command, "wait-start") == 0) return 0;
    return -1;
}
