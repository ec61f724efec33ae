// A scripted in-process netplay table for the netplay screens' tests: every
// slot is set (a test may null any to model a service without it), each call
// is logged as "name" or "name:args", error codes are queued for last_error,
// and a room of members answers the room slots. Like a real service it
// refuses host-only calls from a member who is not the host: the call is
// logged as "refused:name" and "not_host" is queued.
#pragma once

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tarvex_launcher_c.h"

struct FakeNetplay {
    TarvexLauncherCNetplayCallbacks table{};
    std::vector<std::string> calls;
    std::deque<std::string> errors;

    // Service state the slots answer from.
    std::string url = "lobby.example.net";
    bool connected = false, connecting = false;
    int signin = 0, signin_offered = 1, begin_signin_result = 0;
    std::string account, signin_text, matchmaking, blocked;
    int guests = 0;
    std::vector<NetplayLobbyInfo> lobbies;
    std::vector<NetplayOnlinePlayer> online;
    std::vector<NetplayLocalAddress> addresses;
    std::string preferred_address;
    int create_result = 0, join_result = 0, reject_names = 0;
    // The room.
    bool in_room = false, host = true;
    std::vector<LobbyMemberInfo> members;
    int seats = 2, spectators_on = 0, spectator_seats = 0, spectator_first = 0, type = 0, two_console = 0;
    int delay = 6, prediction = 10, rollback = 1, multitap = 0, flag_a = 0, flag_b = 0;
    int start_result = 0, pending = 0, start_query_answer = 0;
    NetplayStartInfo start{};
    std::vector<NetplayRequiredFile> required;
    std::vector<std::pair<std::string, int>> connection_types;  // label, id
    int connection = 0;
    std::vector<NetplayChatMessage> lobby_chat, server_chat;
    int chat_send_result = 0, report_result = 0;
    std::vector<NetplayQueueInfo> queues;
    int automatch = 0, automatch_ms = 0, automatch_players = 0;
    NetplayMatchOffer offer{};
    // Runs on every pump: a test's script of what the service does over time.
    std::function<void(FakeNetplay &)> on_pump;
    int pumps = 0;

    FakeNetplay();
    FakeNetplay(const FakeNetplay &) = delete;
    FakeNetplay &operator=(const FakeNetplay &) = delete;

    static FakeNetplay &of(void *ud) { return *static_cast<FakeNetplay *>(ud); }
    void log(const std::string &name) { calls.push_back(name); }
    void log(const std::string &name, const std::string &args) { calls.push_back(name + ":" + args); }
    bool host_only(const char *name) {
        if (host) return true;
        log(std::string("refused:") + name);
        errors.push_back("not_host");
        return false;
    }
    int count(const std::string &call) const {
        int n = 0;
        for (const std::string &c : calls) n += c == call;
        return n;
    }
    bool called(const std::string &prefix) const {
        for (const std::string &c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    void seat(int position, const char *name, int rtt = 20, bool self = false, bool is_host = false) {
        LobbyMemberInfo p{};
        p.position = position;
        snprintf(p.name, sizeof p.name, "%s", name);
        p.rtt_ms = rtt;
        p.is_self = self;
        p.is_host = is_host;
        p.game_ready = 1;
        members.push_back(p);
    }
};

inline FakeNetplay::FakeNetplay() {
    TarvexLauncherCNetplayCallbacks &t = table;
    t.user_data = this;
    t.lobby_url = [](void *ud) -> const char * { return of(ud).url.c_str(); };
    t.set_lobby_url = [](void *ud, const char *u) { of(ud).url = u; of(ud).log("set_lobby_url", u); };
    t.connect_server = [](void *ud) { of(ud).log("connect_server"); of(ud).connecting = true; };
    t.is_connected = [](void *ud) { return of(ud).connected ? 1 : 0; };
    t.pump = [](void *ud) {
        FakeNetplay &f = of(ud);
        ++f.pumps;
        if (f.on_pump) f.on_pump(f);
    };
    t.set_player_name = [](void *ud, const char *n) { of(ud).log("set_player_name", n); };
    t.stored_player_name = [](void *) -> const char * { return nullptr; };
    t.request_lobby_list = [](void *ud) { of(ud).log("request_lobby_list"); };
    t.lobby_count = [](void *ud) { return (int)of(ud).lobbies.size(); };
    t.lobby_at = [](void *ud, int i, NetplayLobbyInfo *out) {
        if (i < 0 || i >= (int)of(ud).lobbies.size()) return 0;
        *out = of(ud).lobbies[i];
        return 1;
    };
    t.preferred_local_address = [](void *ud, char *buf, int size) {
        snprintf(buf, (size_t)size, "%s", of(ud).preferred_address.c_str());
        return of(ud).preferred_address.empty() ? 0 : 1;
    };
    t.create_lobby = [](void *ud, const char *name, const char *address, const char *password, const void *,
                        int lan_only, int players) {
        FakeNetplay &f = of(ud);
        f.log("create_lobby", std::string(name) + "|" + address + "|" + password + "|" + std::to_string(lan_only) +
                                  "|" + std::to_string(players));
        if (f.create_result == 0) f.in_room = true, f.host = true;
        return f.create_result;
    };
    t.join_lobby = [](void *ud, const char *target, const char *password, const char *bind) {
        FakeNetplay &f = of(ud);
        f.log("join_lobby", std::string(target) + "|" + password + "|" + bind);
        if (f.join_result == 0) f.in_room = true, f.host = false;
        return f.join_result;
    };
    t.leave_lobby = [](void *ud) { of(ud).log("leave_lobby"); of(ud).in_room = false; };
    t.in_lobby = [](void *ud) { return of(ud).in_room ? 1 : 0; };
    t.is_lobby_host = [](void *ud) { return of(ud).host ? 1 : 0; };
    t.member_count = [](void *ud) { return (int)of(ud).members.size(); };
    t.member_at = [](void *ud, int i, LobbyMemberInfo *out) {
        if (i < 0 || i >= (int)of(ud).members.size()) return 0;
        *out = of(ud).members[i];
        return 1;
    };
    t.move_member = [](void *ud, int from, int to) {
        if (!of(ud).host_only("move_member")) return -1;
        of(ud).log("move_member", std::to_string(from) + ">" + std::to_string(to));
        return 0;
    };
    t.set_start_option = [](void *ud, int flag) {
        if (of(ud).host_only("set_start_option")) of(ud).log("set_start_option", std::to_string(flag));
    };
    t.start_match = [](void *ud, const void *) {
        if (!of(ud).host_only("start_match")) return -1;
        of(ud).log("start_match");
        return of(ud).start_result;
    };
    t.start_pending = [](void *ud) { return of(ud).pending; };
    t.clear_pending_start = [](void *ud) { of(ud).log("clear_pending_start"); of(ud).pending = 0; };
    t.take_pending_start = [](void *ud, NetplayStartInfo *out) {
        if (!of(ud).pending) return 0;
        of(ud).log("take_pending_start");
        *out = of(ud).start;
        return 1;
    };
    t.local_address_at = [](void *ud, int i, NetplayLocalAddress *out) {
        if (i < 0 || i >= (int)of(ud).addresses.size()) return 0;
        *out = of(ud).addresses[i];
        return 1;
    };
    t.kick_member = [](void *ud, int position) {
        if (of(ud).host_only("kick_member")) of(ud).log("kick_member", std::to_string(position));
    };
    t.last_error = [](void *ud) -> const char * {
        return of(ud).errors.empty() ? nullptr : of(ud).errors.front().c_str();
    };
    t.clear_last_error = [](void *ud) {
        of(ud).log("clear_last_error");
        if (!of(ud).errors.empty()) of(ud).errors.pop_front();
    };
    t.input_delay = [](void *ud) { return of(ud).delay; };
    t.set_input_delay = [](void *ud, int v) {
        if (of(ud).host_only("set_input_delay")) of(ud).delay = v, of(ud).log("set_input_delay", std::to_string(v));
    };
    t.match_flag_a = [](void *ud) { return of(ud).flag_a; };
    t.room_seat_count = [](void *ud) { return of(ud).seats; };
    t.match_flag_b = [](void *ud) { return of(ud).flag_b; };
    t.rollback_enabled = [](void *ud) { return of(ud).rollback; };
    t.set_rollback_enabled = [](void *ud, int on) {
        if (of(ud).host_only("set_rollback_enabled"))
            of(ud).rollback = on, of(ud).log("set_rollback_enabled", std::to_string(on));
    };
    t.prediction_frames = [](void *ud) { return of(ud).prediction; };
    t.set_prediction_frames = [](void *ud, int v) {
        if (of(ud).host_only("set_prediction_frames"))
            of(ud).prediction = v, of(ud).log("set_prediction_frames", std::to_string(v));
    };
    t.multitap_analog = [](void *ud) { return of(ud).multitap; };
    t.set_multitap_analog = [](void *ud, int on) {
        if (of(ud).host_only("set_multitap_analog")) of(ud).multitap = on;
    };
    t.is_connecting = [](void *ud) { return of(ud).connecting ? 1 : 0; };
    t.two_console_supported = [](void *ud) { return of(ud).two_console; };
    t.lobby_type = [](void *ud) { return of(ud).type; };
    t.set_lobby_type = [](void *ud, int v) { of(ud).type = v; of(ud).log("set_lobby_type", std::to_string(v)); };
    t.required_file_count = [](void *ud) { return (int)of(ud).required.size(); };
    t.required_file_at = [](void *ud, int i, NetplayRequiredFile *out) {
        if (i < 0 || i >= (int)of(ud).required.size()) return 0;
        *out = of(ud).required[i];
        return 1;
    };
    t.start_query = [](void *ud, int) { return of(ud).start_query_answer; };
    t.take_seat = [](void *ud, int position) { of(ud).log("take_seat", std::to_string(position)); return 0; };
    t.request_seat_swap = [](void *ud, int position) {
        of(ud).log("request_seat_swap", std::to_string(position));
        return 0;
    };
    t.spectators_allowed = [](void *ud) { return of(ud).spectators_on; };
    t.set_spectators_allowed = [](void *ud, int on) { of(ud).spectators_on = on; };
    t.spectators_supported = [](void *ud) { return of(ud).spectator_seats > 0 ? 1 : 0; };
    t.spectator_count = [](void *ud) { return of(ud).spectator_seats; };
    t.spectator_position = [](void *ud, int i) { return of(ud).spectator_first + i; };
    t.lobby_chat_send = [](void *ud, const char *text) {
        of(ud).log("lobby_chat_send", text);
        return of(ud).chat_send_result;
    };
    t.lobby_chat_count = [](void *ud) { return (int)of(ud).lobby_chat.size(); };
    t.lobby_chat_at = [](void *ud, int i, NetplayChatMessage *out) {
        if (i < 0 || i >= (int)of(ud).lobby_chat.size()) return 0;
        *out = of(ud).lobby_chat[i];
        return 1;
    };
    t.online_player_count = [](void *ud) { return (int)of(ud).online.size(); };
    t.online_player_at = [](void *ud, int i, NetplayOnlinePlayer *out) {
        if (i < 0 || i >= (int)of(ud).online.size()) return 0;
        *out = of(ud).online[i];
        return 1;
    };
    t.server_chat_send = [](void *ud, const char *text) {
        of(ud).log("server_chat_send", text);
        return of(ud).chat_send_result;
    };
    t.server_chat_count = [](void *ud) { return (int)of(ud).server_chat.size(); };
    t.server_chat_at = [](void *ud, int i, NetplayChatMessage *out) {
        if (i < 0 || i >= (int)of(ud).server_chat.size()) return 0;
        *out = of(ud).server_chat[i];
        return 1;
    };
    t.name_rejected = [](void *ud, const char *) { return of(ud).reject_names; };
    t.signin_available = [](void *ud) { return of(ud).signin_offered; };
    t.begin_signin = [](void *ud) { of(ud).log("begin_signin"); return of(ud).begin_signin_result; };
    t.signin_state = [](void *ud) { return of(ud).signin; };
    t.account_name = [](void *ud) -> const char * { return of(ud).account.c_str(); };
    t.signin_message = [](void *ud) -> const char * { return of(ud).signin_text.c_str(); };
    t.report_message = [](void *ud, const char *const *ids, int n, const char *reason, const char *note) {
        of(ud).log("report_message", std::string(n > 0 ? ids[0] : "") + "|" + reason + "|" + note);
        return of(ud).report_result;
    };
    t.set_blocked_accounts = [](void *ud, const char *ids) { of(ud).log("set_blocked_accounts", ids); };
    t.set_mode = [](void *ud, int mode) { of(ud).log("set_mode", std::to_string(mode)); };
    t.automatch_supported = [](void *) { return 1; };
    t.automatch_queue_count = [](void *ud) { return (int)of(ud).queues.size(); };
    t.automatch_queue_at = [](void *ud, int i, NetplayQueueInfo *out) {
        if (i < 0 || i >= (int)of(ud).queues.size()) return 0;
        *out = of(ud).queues[i];
        return 1;
    };
    t.join_automatch = [](void *ud, const char *id) { of(ud).log("join_automatch", id); return 0; };
    t.leave_automatch = [](void *ud) { of(ud).log("leave_automatch"); };
    t.automatch_state = [](void *ud) { return of(ud).automatch; };
    t.automatch_wait_ms = [](void *ud) { return of(ud).automatch_ms; };
    t.automatch_estimate = [](void *ud) { return of(ud).automatch_players; };
    t.automatch_offer = [](void *ud, NetplayMatchOffer *out) {
        *out = of(ud).offer;
        return of(ud).automatch == 2 ? 1 : 0;
    };
    t.answer_automatch = [](void *ud, int accept) { of(ud).log("answer_automatch", std::to_string(accept)); };
    t.matchmaking_message = [](void *ud) -> const char * { return of(ud).matchmaking.c_str(); };
    t.connection_type_count = [](void *ud) { return (int)of(ud).connection_types.size(); };
    t.connection_type_at = [](void *ud, int i, int *id) -> const char * {
        *id = of(ud).connection_types[(size_t)i].second;
        return of(ud).connection_types[(size_t)i].first.c_str();
    };
    t.connection_type = [](void *ud) { return of(ud).connection; };
    t.set_connection_type = [](void *ud, int id) {
        if (of(ud).host_only("set_connection_type")) of(ud).connection = id;
    };
    t.max_players = [](void *, int lan) { return lan ? 2 : 4; };
    t.set_max_players = [](void *ud, int n) { of(ud).log("set_max_players", std::to_string(n)); return -1; };
    t.network_enable_a = [](void *ud, int v) { of(ud).log("network_enable_a", std::to_string(v)); };
    t.guests_connected = [](void *ud) { return of(ud).guests; };
    t.network_enable_b = [](void *ud, int v) { of(ud).log("network_enable_b", std::to_string(v)); };
}

// A Genesis-like launch description offering `table` (null: no netplay).
inline TarvexLauncherCConfig fake_netplay_config(const TarvexLauncherCNetplayCallbacks *table) {
    TarvexLauncherCConfig cfg{};
    cfg.title = "Test Game";
    cfg.console_name = "SEGA GENESIS";
    cfg.platform_id = "genesis";
    cfg.media_noun = "ROM";
    cfg.max_players = 2;
    cfg.netplay_enabled = table ? 1 : 0;
    cfg.netplay = table;
    return cfg;
}
