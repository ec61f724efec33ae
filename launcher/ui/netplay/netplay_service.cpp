// The thin layer every netplay screen uses over the game's netplay table:
// the calling rule, the name shown online, connecting, error codes turned into
// sentences, the blocked list, local addresses and the network settings file.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ini_files.h"
#include "moderation.h"
#include "netplay_screens.h"
#include "user_file.h"

// The directory part must match the folders np_save_network_settings creates, so a change here
// needs the same change to its mkdir calls.
const char *const kNpNetworkSettingsPath = "saves/netplay/network settings";

namespace {

// Size in bytes of the joined block list, terminator included. The building buffer and s_last
// share it, so a finished list can be copied across without a length test.
enum { kBlockTextSize = 10496 };
// The list last handed to the table. It counts only while s_was_connected is true; otherwise its
// content is ignored, however old it is.
char s_last[kBlockTextSize];
// True once a block list has been sent on the present connection. It falls back to false when
// np_push_blocks finds no connection, which makes the next connected call send again.
bool s_was_connected;
// Set before the file is read, so a missing or empty file is not tried again until
// np_service_reset.
bool s_network_settings_loaded;

// Both pointers refer to string literals. The code is compared byte for byte, so case matters.
struct ErrorSentence {
    const char *code;
    const char *sentence;
};
// Codes with one fixed sentence in the status line; the special rows are
// handled before and after this table.
const ErrorSentence kErrorSentences[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
    {"ice_not_connected",
     "Couldn't start: not every player has a connection to the host yet. Wait for each seat to show connected, "
     "remove anyone stuck, and press Play again. Spectators can't join a match carried by the host."},
    {"host_relay_unproven",
     "Couldn't start through the host: a guest hasn't proven it can reach you. Wait for every seat to show "
     "connected, then press Play again."},
    {"host_relay_spectators",
     "A match carried by the host can't include spectators. Remove them and press Play again."},
};
// Searched only after the first table and the relay_unavailable case have failed to match, so a
// code placed in both tables would take its sentence from the first.
const ErrorSentence kErrorSentencesAfterRelay[] = {
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy tarvex-net-server main."},
    {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files",
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// Linear search for an exact match. Null means the code is not in these rows, and apply_error_code
// then goes on to its next case.
const char *find_sentence(const ErrorSentence *rows, size_t n, const char *code) {
    for (size_t i = 0; i < n; ++i)
        if (strcmp(rows[i].code, code) == 0) return rows[i].sentence;
    return nullptr;
}

void set_status(LauncherModel *m, const char *text) { copy_str(m->lobby_status, sizeof m->lobby_status, text); }

// The formatted rows are cut to 159 characters.
void set_status_formatted(LauncherModel *m, const char *prefix, const char *value) {
    // The prefix is copied without a length test, so it must stay shorter than this buffer. Both
    // prefixes in use have 13 characters, which leaves 147 bytes for the value and its terminator.
    char line[160];
    const size_t n = strlen(prefix);
    memcpy(line, prefix, n);
    copy_str(line + n, sizeof line - n, value);
    set_status(m, line);
}

// Sets the error sentence for one code; false when the code is unknown.
void apply_error_code(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t, const char *code) {
    void *ud = t->user_data;
    // The refused name is wiped from the settings as well as the edit field: np_connect_and_list
    // sends any name that is not empty, so keeping it would offer the same name again. The message
    // goes into the name dialog, and lobby_status stays as it was.
    if (strcmp(code, "name_rejected") == 0) {
        m->settings.netplay_name[0] = '\0';
        m->name_edit[0] = '\0';
        m->name_modal_open = true;
        m->name_modal_prompted = true;
        copy_str(m->name_error, sizeof m->name_error, "That name can't be used. Please pick another one.");
        return;
    }
    // Like the name case, this is shown in the dialog where the text can be corrected, so the host
    // dialog is reopened and the status line is not touched.
    if (strcmp(code, "lobby_name_rejected") == 0) {
        copy_str(m->lobby_name_error, sizeof m->lobby_name_error,
                 "That lobby name can't be used. Please rename the lobby.");
        m->host_modal_open = true;
        return;
    }
    if (const char *s = find_sentence(kErrorSentences, sizeof kErrorSentences / sizeof *kErrorSentences, code)) {
        set_status(m, s);
        return;
    }
    // Used only to choose between the two relay sentences below. A table without this slot counts
    // as having no guests connected, which selects the port advice.
    const bool guests = t->guests_connected && t->guests_connected(ud) != 0;
    if (strcmp(code, "relay_unavailable") == 0) {
        set_status(m, guests ? "Couldn't start through the host. A guest has no connection to you yet. Wait for each "
                               "seat to show connected and remove any spectators."
                             : "Couldn't start through the host. A guest can't reach your port, or no public endpoint "
                               "was found. Check port forwarding/UPnP and remove any spectators.");
        return;
    }
    if (const char *s = find_sentence(kErrorSentencesAfterRelay,
                                      sizeof kErrorSentencesAfterRelay / sizeof *kErrorSentencesAfterRelay, code)) {
        set_status(m, s);
        return;
    }
    // The reason comes from the table as text; a missing slot, a null or an empty text falls back
    // to the fixed wording.
    if (strcmp(code, "cooldown") == 0) {
        const char *why = t->matchmaking_message ? t->matchmaking_message(ud) : nullptr;
        set_status_formatted(m, "Matchmaking: ", why && *why ? why : "Cooldown For Declining");
        return;
    }
    // A code no case knows is shown as it came, so "abc" reads "Lobby error: abc". It is appended
    // as plain text, so a percent sign in it has no effect.
    set_status_formatted(m, "Lobby error: ", code);
}

}  // namespace

// Counts up to the first terminator, src_size bytes or dst_size - 1 bytes, whichever comes first,
// and then closes the text itself. With dst_size 4 and the six bytes "abcdef" the count stops at 3
// and dst holds "abc". A null src gives an empty text; a null or zero-sized dst is left alone.
void np_copy_fixed(char *dst, size_t dst_size, const char *src, size_t src_size) {
    if (!dst || dst_size == 0) return;
    size_t n = 0;
    if (src)
        while (n < src_size && n + 1 < dst_size && src[n]) ++n;
    if (n) memcpy(dst, src, n);
    dst[n] = '\0';
}

const TarvexLauncherCNetplayCallbacks *np_table(const LauncherModel *m) {
    return m && m->has_netplay ? m->netplay : nullptr;
}

// The model must not be null here, unlike in np_table. A missing profile passes. For a disc
// console all the conditions must hold together, so a good verdict without a mounted path still
// fails.
bool np_disc_test(const LauncherModel *m) {
    if (!m->profile || !m->profile->disc_based) return true;
    return m->has_rom && m->disc_verdict == 1 && m->disc_mount_ok && m->disc_mount_path[0];
}

// Clearing s_was_connected is what forces the next connected np_push_blocks to send, even if the
// list is empty. The model is not touched, so values already loaded stay until the next load
// replaces them.
void np_service_reset() {
    s_last[0] = '\0';
    s_was_connected = false;
    s_network_settings_loaded = false;
}

// The account name wins only in sign-in state 2 and when it is not empty; otherwise the name in
// the settings is used. The result is never null, but it is borrowed from the table or the model,
// so read it before either can change.
const char *np_effective_name(LauncherModel *m) {
    if (!m) return "";
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (t && t->signin_state && t->account_name && t->signin_state(t->user_data) == 2) {
        const char *name = t->account_name(t->user_data);
        if (name && *name) return name;
    }
    return m->settings.netplay_name;
}

// Requests the lobby list on each path, and starts a connection only when none is up or under way.
// The player name is handed over first, so it is already set when connect_server runs.
void np_connect_and_list(LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t) return;
    void *ud = t->user_data;
    if (t->set_player_name && m->settings.netplay_name[0]) t->set_player_name(ud, m->settings.netplay_name);
    const bool connected = t->is_connected && t->is_connected(ud) != 0;
    // Keeps a repeated call from starting a second connection while one is open or in progress.
    // Only the connected case returns early, since the status line below speaks of connecting.
    if ((t->is_connecting && t->is_connecting(ud)) || !t->connect_server || connected) {
        if (t->request_lobby_list) t->request_lobby_list(ud);
        m->lobby_list_active = true;
        if (connected) return;
    } else {
        t->connect_server(ud);
        if (t->request_lobby_list) t->request_lobby_list(ud);
        m->lobby_list_active = true;
    }
    set_status(m, "Connecting to lobby server\xE2\x80\xA6");
}

void np_ingest_last_error(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t) {
    if (!m || !t || !t->last_error) return;
    const char *code = t->last_error(t->user_data);
    if (!code || !*code) return;
    // A local copy is needed because apply_error_code calls other slots, such as guests_connected,
    // while it is still comparing the code.
    char copy[256];
    copy_str(copy, sizeof copy, code);  // the text is borrowed until the next call
    apply_error_code(m, t, copy);
    // Cleared only after the code has been handled. Without this the same code would be applied
    // again on the next call, reopening a dialog the player had just closed.
    if (t->clear_last_error) t->clear_last_error(t->user_data);
}

// Rebuilds the whole list on each call, joining blocked ids with semicolons ("a1" and "b2" give
// "a1;b2"), but sends it only on a new connection or when the text differs from s_last. This makes
// frequent calls cheap for the table.
void np_push_blocks(LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t || !t->set_blocked_accounts) return;
    // Static to keep the large buffer off the stack. That makes the function unfit for a second
    // thread, which the UI-thread rule excludes.
    static char text[kBlockTextSize];
    size_t len = 0;
    text[0] = '\0';
    for (int i = 0; i < tarvex_moderation::g_count; ++i) {
        const tarvex_moderation::Entry &e = tarvex_moderation::g_entries[i];
        if (e.kind != tarvex_moderation::kBlocked) continue;
        char id[tarvex_moderation::kIdSize];
        np_copy_fixed(id, sizeof id, e.id, sizeof e.id);
        // Counts the separator for each id but the first: with 5 bytes in the list and an id of 3,
        // need is 4 and the list grows to 9. The test below holds back one byte for the
        // terminator.
        const size_t need = strlen(id) + (len ? 1 : 0);
        if (len + need > kBlockTextSize - 1) break;  // this and every later id stay out
        if (len) text[len++] = ';';
        // Copies the id's terminator too, so the text is closed after each step and remains valid
        // if the loop breaks on the next id.
        memcpy(text + len, id, strlen(id) + 1);
        len += strlen(id);
    }
    if (t->is_connected && t->is_connected(t->user_data)) {
        // On the first call after connecting the list goes out whatever it holds, even when empty.
        // After that only a changed list is sent.
        if (s_was_connected && strcmp(text, s_last) == 0) return;
        s_was_connected = true;
        memcpy(s_last, text, len + 1);
        t->set_blocked_accounts(t->user_data, text);
    } else {
        // A reconnect is noticed only through this line, so the function has to run at least once
        // while disconnected for the list to be sent again.
        s_was_connected = false;
    }
}

// Rebuilds the address list from the table and then settles which address is shown and preferred.
// An earlier choice is kept if it is still in the list; otherwise the first row takes its place.
void np_refresh_host_ip(LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t) return;
    m->local_address_count = 0;
    if (t->local_address_at) {
        // At most 8 rows are asked for, so local_addresses must have room for 8. A zero result
        // ends the list, while a row with an empty address is merely skipped.
        for (int i = 0; i < 8; ++i) {
            NetplayLocalAddress row;
            memset(&row, 0, sizeof row);
            if (!t->local_address_at(t->user_data, i, &row)) break;
            // The slot may fill a field to its last byte, so both texts are closed before they are
            // used as strings.
            row.address[sizeof row.address - 1] = '\0';
            row.label[sizeof row.label - 1] = '\0';
            if (!row.address[0]) continue;
            bool seen = false;
            for (int k = 0; k < m->local_address_count; ++k)
                seen = seen || strcmp(m->local_addresses[k].address, row.address) == 0;
            // Rows are the same when their addresses match; the label is not compared, so the
            // first row's label is the one kept.
            if (!seen) m->local_addresses[m->local_address_count++] = row;
        }
    }
    // Asked only when the list above gave nothing, so this address never appears beside listed
    // ones.
    if (m->local_address_count == 0 && t->preferred_local_address) {
        char buf[64] = {};
        if (t->preferred_local_address(t->user_data, buf, (int)sizeof buf) && buf[0]) {
            NetplayLocalAddress &row = m->local_addresses[m->local_address_count++];
            memset(&row, 0, sizeof row);
            np_copy_fixed(row.address, sizeof row.address, buf, sizeof buf);
            copy_str(row.label, sizeof row.label, "Local network");
        }
    }
    // preferred_ip is left as it is, so a later refresh can return to that address once it is
    // listed again.
    if (m->local_address_count == 0) {
        copy_str(m->network_status, sizeof m->network_status, "Unavailable");
        return;
    }
    // With two rows, a wanted address equal to the second gives pick 1, and one equal to neither
    // leaves pick at 0.
    const char *wanted = m->preferred_ip[0] ? m->preferred_ip : m->network_status;
    int pick = 0;
    for (int k = 0; k < m->local_address_count; ++k)
        if (strcmp(m->local_addresses[k].address, wanted) == 0) {
            pick = k;
            break;
        }
    char chosen[64];
    copy_str(chosen, sizeof chosen, m->local_addresses[pick].address);
    copy_str(m->network_status, sizeof m->network_status, chosen);
    // The pick replaces the preference even when the wanted address was not found, so the next
    // save writes the address now in use.
    copy_str(m->preferred_ip, sizeof m->preferred_ip, chosen);
}

void np_save_network_settings(const LauncherModel *m) {
    // The parent has to exist before the child. The results are ignored because mkdir also fails
    // when the folder is already there; a real failure shows up as a null file below.
    mkdir("saves", 0755);
    mkdir("saves/netplay", 0755);
    FILE *f = user_file_create(kNpNetworkSettingsPath, false, nullptr);
    if (!f) return;
    // The keys must stay the same as those np_load_network_settings compares. An empty value still
    // gets its line, which the loader skips.
    fprintf(f, "lobby_url=%s\n", m->lobby_server_url);
    fprintf(f, "preferred_ip=%s\n", m->preferred_ip[0] ? m->preferred_ip : m->network_status);
    fprintf(f, "preferred_port=%s\n", m->port_text);
    fclose(f);
}

// Runs once until np_service_reset. The order matters: defaults first, then the file over them,
// then the table, and last the addresses, which depend on the preference just read.
void np_load_network_settings(LauncherModel *m) {
    if (s_network_settings_loaded) return;
    s_network_settings_loaded = true;
    // Only a default: it fills an empty URL, and a lobby_url line in the file still replaces it.
    if (!m->lobby_server_url[0]) copy_str(m->lobby_server_url, sizeof m->lobby_server_url, m->netplay_text);
    // Read as every settings file is (ini_read_lines, base/ini_files.h), in
    // whole lines: the tail of a long line is no setting.
    for (std::string &line : ini_read_lines(kNpNetworkSettingsPath)) {
        char *piece = line.data();
        // Drops the carriage return that a file with Windows line ends would otherwise leave on
        // the value.
        piece[strcspn(piece, "\r")] = '\0';
        // Splits at the first equals sign, so a value may contain more of them: "lobby_url=x=y"
        // gives the value "x=y".
        char *eq = strchr(piece, '=');
        if (!eq) continue;
        *eq = '\0';
        const char *key = piece, *value = eq + 1;
        // An empty value leaves the model's present setting in place instead of erasing it.
        if (!*value) continue;
        if (strcmp(key, "lobby_url") == 0) {
            copy_str(m->lobby_server_url, sizeof m->lobby_server_url, value);
        } else if (strcmp(key, "preferred_ip") == 0) {
            // Both fields are set because the refresh at the end looks for preferred_ip, and
            // network_status is its fallback.
            copy_str(m->network_status, sizeof m->network_status, value);
            copy_str(m->preferred_ip, sizeof m->preferred_ip, value);
        } else if (strcmp(key, "preferred_port") == 0) {
            copy_str(m->port_text, sizeof m->port_text, value);
        }
    }
    if (const TarvexLauncherCNetplayCallbacks *t = np_table(m)) {
        // Handed over before the enable slots are called, and after the file has had its chance to
        // replace the default.
        if (t->set_lobby_url && m->lobby_server_url[0]) t->set_lobby_url(t->user_data, m->lobby_server_url);
        if (t->network_enable_b) t->network_enable_b(t->user_data, 1);
        if (t->network_enable_a) t->network_enable_a(t->user_data, 1);
    }
    np_refresh_host_ip(m);
}

// ---------------------------------------------------------------------------
// The slots the launcher frame and footer call directly.

int np_table_in_room(const LauncherModel *m) {
    // Three answers: 1 in a room, 0 not in one, -1 when the table or slot is missing. Compare with
    // 1 or 0, since -1 also counts as true in a plain test.
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    return t && t->in_lobby ? (t->in_lobby(t->user_data) != 0) : -1;
}
const char *np_table_server_url(const LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    return t && t->lobby_url ? t->lobby_url(t->user_data) : nullptr;
}
// True means the slot was called, not that the table accepted the URL.
bool np_table_set_server_url(const LauncherModel *m, const char *url) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t || !t->set_lobby_url) return false;
    t->set_lobby_url(t->user_data, url);
    return true;
}
void np_table_leave_room(const LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (t && t->leave_lobby) t->leave_lobby(t->user_data);
}
void np_table_pump(const LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (t && t->pump) t->pump(t->user_data);
}
bool np_table_rescan_lan(const LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t || !t->request_lobby_list) return false;
    // The mode is set before the request so that the list is asked for in that mode. It is not set
    // back afterwards.
    if (t->set_mode) t->set_mode(t->user_data, 1);
    t->request_lobby_list(t->user_data);
    return true;
}
// The output is cleared before anything is tested, so a missing slot or a negative index leaves an
// empty record and not the previous lobby. out must not be null.
bool np_table_lobby_at(const LauncherModel *m, int index, NetplayLobbyInfo *out) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    memset(out, 0, sizeof *out);
    if (!t || !t->lobby_at || index < 0 || !t->lobby_at(t->user_data, index, out)) return false;
    out->lobby_id[sizeof out->lobby_id - 1] = '\0';
    out->name[sizeof out->name - 1] = '\0';
    out->country[sizeof out->country - 1] = '\0';
    return true;
}
// Returns -100 when there is no table or slot; any other value is the slot's own result, passed on
// unchanged. A null password becomes an empty text, but bind_address is passed as given, and lobby
// must not be null.
int np_table_join(const LauncherModel *m, const NetplayLobbyInfo *lobby, const char *password,
                  const char *bind_address, char *) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t || !t->join_lobby) return -100;
    return t->join_lobby(t->user_data, lobby->lobby_id, password ? password : "", bind_address);
}
// Starts from an all-zero record, and each missing slot leaves its own figure at 0, so a table
// with only some of these slots still gives a usable answer. Check offered before trusting the
// other figures, as zeros alone do not show whether the service exists.
NpAutomatch np_table_automatch(const LauncherModel *m) {
    NpAutomatch a{};
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t) return a;
    void *ud = t->user_data;
    a.offered = t->automatch_supported && t->automatch_supported(ud) != 0;
    a.state = t->automatch_state ? t->automatch_state(ud) : 0;
    // The queue time arrives in milliseconds; the second figure is the
    // number of players waiting in the queue.
    a.seconds = t->automatch_wait_ms ? t->automatch_wait_ms(ud) / 1000 : 0;
    a.waiting = t->automatch_estimate ? t->automatch_estimate(ud) : 0;
    a.queue_count = t->automatch_queue_count ? t->automatch_queue_count(ud) : 0;
    return a;
}
void np_table_automatch_leave(const LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (t && t->leave_automatch) t->leave_automatch(t->user_data);
}
