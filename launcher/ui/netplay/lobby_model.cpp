// The lobby room's model: the per-frame copy of the room, the highest peer
// latency, the host's start with its automatic delay and prediction, and the
// launch that a pending start turns into.
#include <cstdio>
#include <cstring>

#include "launcher_pickers.h"
#include "launcher_ui.h"
#include "netplay_screens.h"

namespace {

// Gathers the room's state through the provider's optional callbacks and turns a start into a
// launch. np_lobby_snapshot fills one struct per call, with seats and spectators placed by
// position, so the page does not query members again for each row. np_lobby_start settles rollback
// first, then delay, then prediction, because each value depends on the one before, and only then
// asks for the match. np_try_launch takes the pending start, checks that the game can run, stores
// the start record in the settings and sets the play action.
int cap8(int n) { return n > 8 ? 8 : n; }

// Tries the live room, then the last stored room size, then the provider's limit, then the model's
// own maximum. Sizes of 1 or less are passed over or raised to 2, and none exceeds 8, the number
// of seat positions the snapshot accepts.
int snapshot_seat_count(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t) {
    void *ud = t->user_data;
    if (t->room_seat_count) {
        const int n = t->room_seat_count(ud);
        if (n > 1) {
            m->room_max_players = n;
            return cap8(n);
        }
    }
    if (m->room_max_players > 0) return m->room_max_players == 1 ? 2 : cap8(m->room_max_players);
    if (m->has_netplay && t->max_players) {
        const int n = t->max_players(ud, m->lobby_is_lan ? 1 : 0);
        if (n > 1) return cap8(n);
    }
    return m->max_players <= 1 ? 2 : cap8(m->max_players);
}

// Appends "sep + text" while it fits; the field keeps what fitted, terminated.
void append_joined(char *dst, size_t size, const char *text) {
    // Needs a terminated dst; the snapshot's memset provides that for the first call.
    const size_t len = strlen(dst);
    snprintf(dst + len, size - len, "%s%s", len ? ", " : "", text);
}

void text_of(const char *field, size_t size, char *out, size_t out_size) { np_copy_fixed(out, out_size, field, size); }

// Builds the two name lists from seated players, leaving out the host. A player can be in both,
// for example one who is not ready and also lacks files.
void fill_readiness(LauncherModel *m, LobbySnapshot *s) {
    for (int i = 0; i < s->seat_count; ++i) {
        if (!s->seat_occupied[i]) continue;
        const LobbyMemberInfo &p = s->seats[i];
        if (p.is_host) continue;
        char name[64];
        text_of(p.name, sizeof p.name, name, sizeof name);
        // Missing mods count as not ready even if the player reports a ready game.
        if (!p.game_ready || (p.needs_known && p.missing_mods > 0)) {
            ++s->not_ready_count;
            append_joined(s->not_ready_names, sizeof s->not_ready_names, name);
        }
        // Files are listed only once no mods are missing, and never for the local player, whose
        // own gaps go to local_missing_text.
        if (!p.is_self && p.needs_known && p.missing_mods == 0 && p.missing_files > 0) {
            ++s->needs_files_count;
            char needs[256];
            text_of(p.required_files, sizeof p.required_files, needs, sizeof needs);
            const std::string labels = lobby_files_labels(m, needs);
            char entry[256];
            snprintf(entry, sizeof entry, "%s (%s)", name, labels.c_str());
            append_joined(s->needs_files_text, sizeof s->needs_files_text, entry);
        }
    }
}

}  // namespace

// Clears the struct first, so absent callbacks leave zeros. Without a model or table it still
// reports two seats.
void np_lobby_snapshot(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t, LobbySnapshot *s) {
    if (!s) return;
    memset(s, 0, sizeof *s);
    if (!m || !t) {
        s->seat_count = 2;
        return;
    }
    void *ud = t->user_data;
    s->local_is_host = t->is_lobby_host && t->is_lobby_host(ud) != 0;
    const int members = t->member_count ? t->member_count(ud) : 0;
    s->seat_count = snapshot_seat_count(m, t);
    if (t->spectators_supported && t->spectators_supported(ud)) {
        s->spectator_count = t->spectator_count ? t->spectator_count(ud) : 0;
        if (s->spectator_count > 4) s->spectator_count = 4;
        if (s->spectator_count < 0) s->spectator_count = 0;
        s->spectator_base = t->spectator_position ? t->spectator_position(ud, 0) : 0;
        // Player positions start at 0, so a spectator base of 0 or less cannot mark a separate
        // range and the table is dropped.
        if (!t->spectator_position || s->spectator_base <= 0) s->spectator_count = 0;
    }
    for (int i = 0; i < members && t->member_at; ++i) {
        LobbyMemberInfo p;
        memset(&p, 0, sizeof p);
        if (!t->member_at(ud, i, &p)) continue;
        p.name[sizeof p.name - 1] = '\0';
        p.account_id[sizeof p.account_id - 1] = '\0';
        p.country[sizeof p.country - 1] = '\0';
        p.required_files[sizeof p.required_files - 1] = '\0';
        if (p.is_spectator) {
            // With a base of 8, position 9 is spectator row 1; positions outside the range are
            // skipped.
            const int k = p.position - s->spectator_base;
            if (k < 0 || k >= s->spectator_count) continue;
            s->spectator_members[k] = p;
            s->spectator_occupied[k] = p.name[0] != '\0';
        } else {
            if (p.position < 0 || p.position > 7) continue;
            s->seats[p.position] = p;
            // A member without a name does not occupy the seat.
            s->seat_occupied[p.position] = p.name[0] != '\0';
        }
    }
    // Counts only seats inside seat_count, though positions up to 7 are stored.
    for (int i = 0; i < s->seat_count; ++i) s->seated_count += s->seat_occupied[i] ? 1 : 0;
    fill_readiness(m, s);
    for (const LobbyMissingFile &f : lobby_local_missing_files(m, t)) {
        ++s->local_missing_count;
        append_joined(s->local_missing_text, sizeof s->local_missing_text, f.resource.label);
    }
    s->cannot_launch = !launcher_model_can_launch(m);
    if (s->seat_count > 3) {
        if (t->lobby_type && t->lobby_type(ud) == 1)
            s->two_console = true;
        else if (t->two_console_supported)
            s->two_console = t->two_console_supported(ud) != 0;
    }
}

// Spectators count too, the local player does not. An empty room or only negative latencies give
// 0.
int np_lobby_max_peer_rtt_ms(const TarvexLauncherCNetplayCallbacks *t) {
    if (!t || !t->member_count || !t->member_at) return 0;
    const int n = t->member_count(t->user_data);
    int worst = 0;
    for (int i = 0; i < n; ++i) {
        LobbyMemberInfo p;
        memset(&p, 0, sizeof p);
        if (!t->member_at(t->user_data, i, &p) || p.is_self) continue;
        if (p.rtt_ms > worst) worst = p.rtt_ms;
    }
    return worst;
}

// Returns frames. Rollback uses fixed steps, so 79 ms gives 5 and 80 ms gives 7.
int np_auto_input_delay(int rtt, bool rollback) {
    if (rollback) {
        if (rtt < 50) return 4;
        if (rtt < 80) return 5;
        if (rtt < 120) return 7;
        if (rtt < 160) return 8;
        if (rtt < 200) return 9;
        return 10;
    }
    if (rtt <= 0) return 4;
    const long long r = rtt < 60000 ? rtt : 60000;
    // Rounds up at 60 frames a second: 100 ms is 6 frames, plus 3 makes 9. The result stops at 20,
    // reached from 267 ms on.
    const int d = (int)((r * 60 + 999) / 1000) + 3;  // round trip in frames, plus a jitter pad
    return d > 20 ? 20 : d;
}

void np_lobby_start(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t) {
    if (!m || !t) return;
    void *ud = t->user_data;
    if (t->set_rollback_enabled) t->set_rollback_enabled(ud, m->lobby_flag ? 1 : 0);
    // Read back because the provider may refuse the request; delay and prediction must follow the
    // mode in force.
    if (t->rollback_enabled) m->lobby_flag = t->rollback_enabled(ud) != 0;
    const int rtt = np_lobby_max_peer_rtt_ms(t);
    if (!m->lobby_delay_manual && t->set_input_delay) {
        m->room_size = np_auto_input_delay(rtt, m->lobby_flag != 0);
        t->set_input_delay(ud, m->room_size);
    }
    if (m->lobby_flag && !m->lobby_prediction_manual && t->set_prediction_frames) {
        // Four frames above the delay, between 6 and 16: a delay of 7 gives 11. A manually set
        // delay is used as it stands.
        int p = (m->room_size > 2 ? m->room_size : 2) + 4;
        if (p > 16) p = 16;
        m->lobby_counter = p;
        t->set_prediction_frames(ud, p);
    }
    if (t->set_start_option) t->set_start_option(ud, t->start_query ? (t->start_query(ud, 1) == 0) : 1);
    if (!t->start_match || t->start_match(ud, &m->settings) != 0) {
        copy_str(m->lobby_status, sizeof m->lobby_status,
                 "Could not start lobby (need at least two players, or server rejected start).");
        return;
    }
    m->lobby_status[0] = '\0';
    if (t->start_pending && t->start_pending(ud))
        np_try_launch(m);
    else
        copy_str(m->lobby_status, sizeof m->lobby_status, "Starting match\xE2\x80\xA6");
}

// Called from np_lobby_start and on each frame of the lobby page while a start is pending, so
// guests launch through it as well.
void np_try_launch(LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t || !t->take_pending_start) return;
    void *ud = t->user_data;
    NetplayStartInfo start;
    memset(&start, 0, sizeof start);
    if (!t->take_pending_start(ud, &start) || !start.enabled) return;
    const char *noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    if (!launcher_model_can_launch(m)) {
        fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
        snprintf(m->lobby_status, sizeof m->lobby_status, "Cannot start: select your %s first.", noun);
        // Dropped so that the page does not repeat the refused launch on the next frame.
        if (t->clear_pending_start) t->clear_pending_start(ud);
        return;
    }
    // The provider's slot 24 applies the lobby's mod plan to the game image.
    const TarvexLauncherCModProvider *mods = m->mod_provider;
    if (mods && mods->clear_for_match && !mods->clear_for_match(mods->user_data, m->rom_path)) {
        // The reason goes to the room's status line, where the user pressed
        // Start.
        const char *e = mods->last_error ? mods->last_error(mods->user_data) : nullptr;
        snprintf(m->lobby_status, sizeof m->lobby_status, "Cannot start: %s",
                 e && *e ? e : "The mod operation failed.");
        return;
    }
    // The raw copy below depends on equal sizes, so a change to the start record stops the build
    // here.
    static_assert(sizeof m->settings.netplay_seat == sizeof start, "the seat record is the start record");
    memcpy(m->settings.netplay_seat, &start, sizeof start);
    if (launcher_debug_active())
        fprintf(stderr, "[dbg] netplay-launch delay=%d slot=%d enabled=%d\n", start.input_delay, start.local_slot,
                start.enabled);
    if (t->clear_pending_start) t->clear_pending_start(ud);
    m->result_action = kActionPlay;
}

void lobby_pick_game_rom(LauncherModel *m) {
    const char *noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    char title[64];
    snprintf(title, sizeof title, "Select %s", noun);
    request_game_file_picker(m, title, false);
}

// A table without pending-start or member slots leaves the local player on
// the first seat.
int np_guess_local_seat(const LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t || !t->user_data) return 0;
    if (t->take_pending_start) {
        NetplayStartInfo start{};
        if (t->take_pending_start(t->user_data, &start) && start.enabled && start.local_slot >= 0)
            return start.local_slot;
    }
    char name[64];
    np_copy_fixed(name, sizeof name, m->settings.netplay_name, sizeof m->settings.netplay_name);
    if (!name[0] && t->account_name) {
        const char *account = t->account_name(t->user_data);
        if (account) np_copy_fixed(name, sizeof name, account, sizeof name);
    }
    // The local player is looked up by name: the one in the settings, or the account name if that
    // is empty.
    if (!name[0] || !t->member_count || !t->member_at) return 0;
    const int count = t->member_count(t->user_data);
    for (int i = 0; i < count; ++i) {
        LobbyMemberInfo member{};
        t->member_at(t->user_data, i, &member);
        member.name[sizeof member.name - 1] = '\0';
        // A member without a valid position is placed by list index instead.
        if (std::strcmp(member.name, name) == 0) return member.position < 0 ? i : member.position;
    }
    return 0;
}
