// Creating and entering a lobby: the Host Lobby modal with its UDP port
// probe, the Join Direct modal, joining the lobby list's selected row, and a
// read-only field whose text can be selected and copied.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_services.h"
#include "launcher_widgets.h"
#include "netplay_screens.h"

namespace {

// Holds the Host Lobby modal's failure line, and an empty string means there is nothing to show.
// The probe and create_lobby write it, draw_netplay_host_modal draws it below the buttons, and
// closing the modal clears it so that an old failure does not greet the next opening.
char s_host_create_status[160];

// Both texts go to snprintf as the format with a single string argument, so each must keep exactly
// one %s.
const char *const kPortInUse = "Port %s is already in use. Choose a different port for this LAN lobby.";
const char *const kNoFreePort = "No free UDP port near %s. Try again.";

// Must run while the modal is being drawn, because ImGui closes the popup that is current at the
// call. The caller still has to reach ImGui::EndPopup afterwards.
void close_host_modal(LauncherModel *m) {
    m->host_modal_open = false;
    s_host_create_status[0] = '\0';
    ImGui::CloseCurrentPopup();
}

// ImGui drops the typed character when a filter returns nonzero, so 0 keeps a digit and 1 discards
// the rest.
int digit_filter(ImGuiInputTextCallbackData *d) { return (d->EventChar >= '0' && d->EventChar <= '9') ? 0 : 1; }

// Callers pass the port as the user typed it, not a port the search has moved on to: with 7777
// typed and every candidate taken, the line says "near 7777".
void status_with_port(const char *format, const char *port) {
    char line[160];
    snprintf(line, sizeof line, format, port);
    copy_str(s_host_create_status, sizeof s_host_create_status, line);
}

// Finds the port the lobby will use and rewrites the address; false with the
// status set when none can be bound.
bool probe_host_port(LauncherModel *m, char *address, size_t address_size) {
    // The last colon separates host from port. A missing colon, or text after it that
    // np_port_value refuses, ends up as port 7777.
    const char *colon = strrchr(address, ':');
    int port = colon ? np_port_value(colon + 1) : 0;
    if (port == 0) port = 7777;
    // A LAN lobby gets exactly the chosen port or fails, with no silent move to another one. An
    // online lobby may move, since the search below writes the port it found back into the
    // address.
    if (m->host_lan) {
        if (np_udp_port_free(port)) return true;
        status_with_port(kPortInUse, m->port_text);
        return false;
    }
    for (int p = port; p < port + 32 && p <= 65535; ++p) {
        if (!np_udp_port_free(p)) continue;
        if (p == port) return true;
        char host[64];
        if (colon)
            np_copy_fixed(host, sizeof host, address, (size_t)(colon - address));
        else
            copy_str(host, sizeof host, address);
        char rebuilt[160];
        const int n = snprintf(rebuilt, sizeof rebuilt, "%s:%d", host[0] ? host : "0.0.0.0", p);
        // create_lobby's address buffer has 96 bytes, so 95 characters plus the terminator is the
        // longest address that may be copied back.
        if (n > 95) break;
        copy_str(address, address_size, rebuilt);
        return true;
    }
    status_with_port(kNoFreePort, m->port_text);
    return false;
}

// Runs the checks that can refuse first, then connects, probes the port, sends the settings and
// creates the lobby. The model's address, port and LAN fields change after the table reports
// success, so a failed attempt leaves the modal open with the typed values still there.
void create_lobby(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t) {
    void *ud = t->user_data;
    // An empty name skips this check because the create call below replaces it with "Netplay
    // Lobby". A refusal goes to lobby_name_error, which is drawn under the name field instead of
    // at the bottom.
    if (t->name_rejected && m->host_lobby_name[0] && t->name_rejected(ud, m->host_lobby_name)) {
        copy_str(m->lobby_name_error, sizeof m->lobby_name_error,
                 "That lobby name can't be used. Please rename the lobby.");
        return;
    }
    if (!np_disc_test(m)) {
        copy_str(s_host_create_status, sizeof s_host_create_status,
                 m->disc_mount_note[0] ? m->disc_mount_note : "Disc TOC not valid for netplay.");
        return;
    }
    if (!t->create_lobby) return;
    // An online lobby needs the server connection before it is created. The call returns nothing,
    // so the outcome is looked at after the create, through is_connected.
    if (!m->host_lan) np_connect_and_list(m);
    char address[96];
    // The precision limits cap the text at 63 + 1 + 15 = 79 characters, which fits the 96-byte
    // buffer with room for a port of up to five digits from the probe.
    snprintf(address, sizeof address, "%.63s:%.15s", m->network_status[0] ? m->network_status : "127.0.0.1",
             m->port_text[0] ? m->port_text : "7777");
    if (!probe_host_port(m, address, sizeof address)) return;
    // The count is clamped again here, at least 2 and at most the limit for this kind of lobby. A
    // stored 8 with a limit of 4 creates a 4-player room, and the model keeps the 4.
    const int limit = launcher_model_netplay_room_max_players(m, m->host_lan ? 1 : 0);
    int players = m->host_max_players < 2 ? 2 : m->host_max_players;
    if (players > limit) players = limit;
    m->host_max_players = players;
    // These optional slots are called before create_lobby, so the backend has the values when the
    // room is made. Go by the calls rather than the field names: lobby_flag is sent as rollback,
    // lobby_counter as the prediction frames and room_size as the input delay.
    if (t->set_rollback_enabled) t->set_rollback_enabled(ud, m->lobby_flag ? 1 : 0);
    if (t->set_prediction_frames) t->set_prediction_frames(ud, m->lobby_counter);
    if (t->set_input_delay) t->set_input_delay(ud, m->room_size);
    const int r = t->create_lobby(ud, m->host_lobby_name[0] ? m->host_lobby_name : "Netplay Lobby", address,
                                  m->host_lobby_password, &m->settings, m->host_lan ? 1 : 0, players);
    // The backend can answer -4 even though the probe passed, since the probe gives its port up
    // again before this call. The user then sees the same port message the probe would have given.
    if (r == -4) {
        status_with_port(m->host_lan ? kPortInUse : kNoFreePort, m->port_text);
        return;
    }
    if (r != 0) {
        copy_str(s_host_create_status, sizeof s_host_create_status, "Could not create lobby.");
        return;
    }
    // The probe may have moved an online lobby to another port, so the port field is refreshed
    // from the final address before np_save_network_settings runs.
    const char *colon = strrchr(address, ':');
    copy_str(m->port_text, sizeof m->port_text, colon ? colon + 1 : "7777");
    copy_str(m->lan_lobby_address, sizeof m->lan_lobby_address, address);
    copy_str(m->preferred_ip, sizeof m->preferred_ip, m->network_status);
    np_save_network_settings(m);
    s_host_create_status[0] = '\0';
    // A lobby meant to be online still counts as LAN when no server connection exists after the
    // create, or when the table has no is_connected slot to ask.
    m->lobby_is_lan = m->host_lan || !(t->is_connected && t->is_connected(ud));
    close_host_modal(m);
}

void host_address_row(LauncherModel *m, const LauncherTheme &th) {
    // ImGui wants EndTable only after a BeginTable that returned true, hence the plain return.
    if (!ImGui::BeginTable("##host_lan_conn", 2)) return;
    ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
    ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    tui::text_colored(th.text_muted, "Advertised IP Address");
    ImGui::TableSetColumnIndex(1);
    tui::text_colored(th.text_muted, "Port");
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::SetNextItemWidth(-1);
    // With no address or a single one there is nothing to pick, so the text is shown in a field
    // that can be selected and copied.
    if (m->local_address_count < 2) {
        np_copyable_readonly_input("##host_ip", m->network_status, sizeof m->network_status, th);
    } else {
        int current = 0;
        for (int i = 0; i < m->local_address_count; ++i)
            if (strcmp(m->local_addresses[i].address, m->network_status) == 0) current = i;
        auto label_of = [&](int i, char *out, size_t size) {
            const NetplayLocalAddress &a = m->local_addresses[i];
            if (a.label[0])
                snprintf(out, size, "%s (%s)", a.address, a.label);
            else
                copy_str(out, size, a.address);
        };
        char preview[140];
        label_of(current, preview, sizeof preview);
        if (ImGui::BeginCombo("##host_ip", preview)) {
            for (int i = 0; i < m->local_address_count; ++i) {
                char label[140];
                label_of(i, label, sizeof label);
                // The index keeps the widget ids apart even if two rows carry the same text.
                ImGui::PushID(i);
                if (tui::selectable(label, i == current)) {
                    // network_status is the address create_lobby puts in front of the port, while
                    // preferred_ip records the choice; both are set before the save.
                    copy_str(m->network_status, sizeof m->network_status, m->local_addresses[i].address);
                    copy_str(m->preferred_ip, sizeof m->preferred_ip, m->local_addresses[i].address);
                    np_save_network_settings(m);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    ImGui::TableSetColumnIndex(1);
    ImGui::SetNextItemWidth(-1);
    ImGui::InputText("##host_port", m->port_text, sizeof m->port_text, ImGuiInputTextFlags_CallbackCharFilter,
                     digit_filter);
    // Saves once when the field loses focus after a change, not on every keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) np_save_network_settings(m);
    ImGui::EndTable();
}

// Draws the player count and pulls it back into range every frame, so switching to LAN with a
// higher count chosen lowers it at once. The combo is locked when there is nothing to choose: the
// limit is 2, or the game's lobby type decides the count.
void max_players_row(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t, int type,
                     bool two_console_game) {
    tui::text_colored(th.text_muted, "Max Players");
    const int limit = launcher_model_netplay_room_max_players(m, m->host_lan ? 1 : 0);
    if (m->host_max_players < 2) m->host_max_players = 2;
    if (m->host_max_players > limit) m->host_max_players = limit;
    const bool fixed_by_type = two_console_game;
    const bool locked = limit < 3 || fixed_by_type;
    if (locked) ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(140);
    char preview[12];
    snprintf(preview, sizeof preview, "%d", m->host_max_players);
    if (ImGui::BeginCombo("##host_max_players", preview)) {
        for (int n = 2; n <= limit; ++n) {
            char label[12];
            snprintf(label, sizeof label, "%d", n);
            if (tui::selectable(label, n == m->host_max_players)) {
                m->host_max_players = n;
                if (t->set_max_players) {
                    const int r = t->set_max_players(t->user_data, n);
                    // A negative answer leaves lobby_flag alone; 0 clears it and a positive answer
                    // sets it. create_lobby later sends that flag as the rollback setting, so
                    // changing the player count can change rollback too.
                    if (r >= 0) m->lobby_flag = r != 0;
                }
            }
        }
        ImGui::EndCombo();
    }
    if (locked) ImGui::EndDisabled();
    if (locked) {
        ImGui::SameLine();
        // The type is tested first because a lobby of type 1 also has two_console_game set and
        // would otherwise get the one-console text.
        tui::text_colored(th.text_muted, type == 1           ? "(set by lobby type)"
                                         : two_console_game ? "(one console seats 2)"
                                                            : "(this game is 2-player)");
    }
    const int online_limit = launcher_model_netplay_room_max_players(m, 0);
    // The hint appears when going online would seat more players, for example a LAN limit of 2
    // against an online limit of 4. Games whose lobby type fixes the count do not show it.
    if (m->host_lan && !fixed_by_type && limit < online_limit) {
        char line[64];
        snprintf(line, sizeof line, "(LAN / Direct IP rooms are %d-player)", limit);
        tui::text_colored(th.text_muted, line);
        snprintf(line, sizeof line, "Host online for up to %d players.", online_limit);
        tui::text_colored(th.text_muted, line);
    }
}

}  // namespace

// Returns 1 to 65535, or 0 for null, empty, zero, out-of-range or non-digit text, so callers can
// use 0 as "no usable port". "07777" gives 7777, while "65536", "-1" and " 80" give 0.
int np_port_value(const char *text) {
    if (!text || !*text) return 0;
    long v = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        v = v * 10 + (*p - '0');
        // Checking inside the loop keeps v small however long the digits run, so the
        // multiplication cannot overflow.
        if (v > 65535) return 0;
    }
    return v >= 1 ? (int)v : 0;
}

// Tests a port by binding a UDP socket to it and closing it again, so nothing stays reserved on
// return. An out-of-range port or a failure to open the socket also answers false.
bool np_udp_port_free(int port) {
    if (port < 1 || port > 65535) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    // Binding to every local address makes the test cover the port on the whole machine, not on
    // one interface.
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons((uint16_t)port);
    const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return bound;
}

void np_copyable_readonly_input(const char *label, char *text, size_t size, const LauncherTheme &th) {
    const LvkColor c = th.control;
    // The same darker shade is used for the normal, hovered and active frame, so the field does
    // not light up like an editable one.
    const ImVec4 frame(c.r * 0.65f, c.g * 0.65f, c.b * 0.65f, c.a);
    ImGui::PushStyleColor(ImGuiCol_Text, lvk_vec4(th.text_muted));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, frame);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, frame);
    ImGui::InputText(label, text, size, ImGuiInputTextFlags_ReadOnly);
    // The count must match the four pushes above, or the style stack is left unbalanced for the
    // widgets that follow.
    ImGui::PopStyleColor(4);
}

// Draws the whole form each frame and calls create_lobby when the button is pressed. Once
// begin_np_modal has returned true, every way out must pass through ImGui::EndPopup, including the
// early return for Cancel.
void draw_netplay_host_modal(LauncherModel *m, const LauncherTheme &th) {
    if (!begin_np_modal("Host Lobby", m->host_modal_open, 520)) return;
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    tui::text_colored(th.text_muted, "Lobby name");
    ImGui::SetNextItemWidth(430);
    // An edit clears the rejected-name message at once, since it spoke about the old text.
    if (ImGui::InputText("##host_lobby_name", m->host_lobby_name, sizeof m->host_lobby_name))
        m->lobby_name_error[0] = '\0';
    else if (m->lobby_name_error[0]) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 430);
        tui::text_wrapped_colored(th.warn, m->lobby_name_error);
        ImGui::PopTextWrapPos();
    }
    int type = 0;
    const bool two_console_game = t && t->two_console_supported && t->two_console_supported(t->user_data);
    if (two_console_game) {
        tui::text_colored(th.text_muted, "Lobby Type");
        type = t->lobby_type ? t->lobby_type(t->user_data) : 0;
        const char *kinds[2] = {"Standard \xE2\x80\x94 1 console, 2 players", "PSX-Tether \xE2\x80\x94 2 consoles, 4 players"};
        ImGui::SetNextItemWidth(220);
        if (ImGui::BeginCombo("##host_lobby_kind", kinds[type == 1 ? 1 : 0])) {
            for (int k = 0; k < 2; ++k)
                if (tui::selectable(kinds[k], (type == 1) == (k == 1)) && t->set_lobby_type)
                    t->set_lobby_type(t->user_data, k);
            ImGui::EndCombo();
        }
        // Read again because the combo above may just have changed it through set_lobby_type; the
        // console note and player count below then match the new choice in the same frame.
        type = t->lobby_type ? t->lobby_type(t->user_data) : 0;
        if (type == 1) tui::text_colored(th.text_muted, "P1/P2 on console A, P3/P4 on console B");
        // Overwritten every frame, 4 for type 1 and 2 otherwise, before max_players_row clamps it
        // to the room limit and shows it locked.
        m->host_max_players = type == 1 ? 4 : 2;
    }
    if (t) max_players_row(m, th, t, type, two_console_game);
    if (t && t->spectators_allowed && t->set_spectators_allowed && !m->host_lan) {
        bool allow = t->spectators_allowed(t->user_data) != 0;
        if (tui::checkbox("Allow Spectators", &allow)) t->set_spectators_allowed(t->user_data, allow ? 1 : 0);
        ImGui::SameLine();
        tui::text_colored(th.text_muted, "up to 4, on top of the players");
    }
    host_address_row(m, th);
    tui::text_colored(th.text_muted, "Password (optional)");
    ImGui::SetNextItemWidth(430);
    ImGui::InputText("##host_password", m->host_lobby_password, sizeof m->host_lobby_password,
                     ImGuiInputTextFlags_Password);
    if (tui::button("Cancel", ImVec2(120, 0))) {
        close_host_modal(m);
        ImGui::EndPopup();
        return;
    }
    ImGui::SameLine();
    // network_status doubles as a status text, so these two words must not be taken for an address
    // to host on.
    const bool address_ok = m->network_status[0] && strcmp(m->network_status, "Unavailable") != 0 &&
                            strcmp(m->network_status, "Detecting...") != 0;
    const bool service_ok = m->has_netplay && np_disc_test(m);
    const bool can_create = np_port_value(m->port_text) != 0 && address_ok && service_ok;
    if (!can_create) ImGui::BeginDisabled();
    const bool create = tui::button("Create Lobby", ImVec2(150, 0));
    if (!can_create) ImGui::EndDisabled();
    // The hover flag is needed because the button is disabled in just the case this tooltip
    // explains.
    if (!service_ok && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        tui::tooltip(m->disc_mount_note[0] ? m->disc_mount_note : "Mount the supported .cue dump for netplay.");
    if (create && t) create_lobby(m, t);
    // A successful create has already closed the modal during this frame, so the open flag is
    // checked again.
    if (m->host_modal_open && s_host_create_status[0]) tui::text_wrapped_colored(th.warn, s_host_create_status);
    ImGui::EndPopup();
}

// Builds a "lan:" target from the typed host and port and joins it. Success closes the modal; a
// failure leaves it open with the reason in lobby_status, so the entries can be corrected and
// tried again.
void draw_netplay_direct_modal(LauncherModel *m, const LauncherTheme &th) {
    if (!begin_np_modal("Join Direct", m->direct_modal_open)) return;
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460);
    tui::text_wrapped(
        "Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh \xE2\x80\x94 hosts "
        "announce via UDP broadcast). The host must create with LAN/Direct IP Only checked and keep the waiting room "
        "open. Use their LAN IP on the same network, or their Public IP with UDP port-forwarded to the host PC. "
        "Online (Dravi) lobbies: join from the server list instead.");
    ImGui::PopTextWrapPos();
    ImGui::SetNextItemWidth(280);
    ImGui::InputText("Host IP", m->host_text, sizeof m->host_text);
    ImGui::SetNextItemWidth(160);
    ImGui::InputText("Port", m->join_port_text, sizeof m->join_port_text, ImGuiInputTextFlags_CallbackCharFilter,
                     digit_filter);
    ImGui::SetNextItemWidth(280);
    ImGui::InputText("Password (optional)", m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
    if (m->lobby_status[0]) tui::text_wrapped_colored(th.warn, m->lobby_status);
    if (tui::button("Cancel", ImVec2(120, 0))) {
        m->direct_modal_open = false;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::SameLine();
    const bool can_join = m->host_text[0] && np_port_value(m->join_port_text) != 0;
    if (!can_join) ImGui::BeginDisabled();
    const bool join = tui::button("Join Direct", ImVec2(140, 0));
    if (!can_join) ImGui::EndDisabled();
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (join && t && t->join_lobby) {
        char target[96], bind[64];
        snprintf(target, sizeof target, "lan:%.63s:%.15s", m->host_text[0] ? m->host_text : "127.0.0.1",
                 m->join_port_text[0] ? m->join_port_text : "7777");
        // The guest needs a local UDP address of its own before joining; a nonzero answer means
        // none was prepared, and the join is not attempted.
        if (launcher_udp_prepare_guest_bind(bind) != 0) {
            copy_str(m->lobby_status, sizeof m->lobby_status, "No free UDP port near 7778. Try again.");
        } else {
            const int r = t->join_lobby(t->user_data, target, m->join_password, bind);
            if (r == 0) {
                m->lobby_is_lan = true;
                copy_str(m->lan_lobby_address, sizeof m->lan_lobby_address, target + 4);
                m->room_max_players = launcher_model_netplay_room_max_players(m, 1);
                m->lobby_status[0] = '\0';
                m->direct_modal_open = false;
                ImGui::CloseCurrentPopup();
            } else {
                copy_str(m->lobby_status, sizeof m->lobby_status,
                         r == -2   ? "Incorrect password."
                         : r == -3 ? "No response from that IP:port. Check the host is in the LAN waiting room, UDP "
                                     "is forwarded, and the firewall allows the game port."
                                   : "Could not join (lobby full, already started, or game/version mismatch).");
            }
        }
    }
    ImGui::EndPopup();
}

// Joins the selected row directly when it has no password. A locked row sets join_lobby_open and
// returns without contacting the host.
void np_join_selected(LauncherModel *m) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t) return;
    if (m->selected_lobby < 0) {
        copy_str(m->lobby_status, sizeof m->lobby_status, "Select a lobby from the server list.");
        return;
    }
    NetplayLobbyInfo row;
    // The row is fetched again by index, as the list may have changed since it was selected.
    if (!np_table_lobby_at(m, m->selected_lobby, &row)) {
        copy_str(m->lobby_status, sizeof m->lobby_status, "Selected lobby is no longer available.");
        return;
    }
    if (row.locked) {
        // Clears the password left from an earlier attempt before asking for a new one.
        m->join_password[0] = '\0';
        m->join_lobby_open = true;
        return;
    }
    if (!t->join_lobby) return;
    char bind[64];
    if (launcher_udp_prepare_guest_bind(bind) != 0) {
        copy_str(m->lobby_status, sizeof m->lobby_status, "No free UDP port near 7778. Try again.");
        return;
    }
    const int r = t->join_lobby(t->user_data, row.lobby_id, "", bind);
    if (r != 0) {
        copy_str(m->lobby_status, sizeof m->lobby_status,
                 r == -3 ? "No LAN/Direct IP lobby at that address. If the host is online, join from the server list."
                         : "Could not join lobby.");
        return;
    }
    // The id's prefix tells the two kinds apart: a LAN row carries its address after "lan:", and
    // for an online row the stored LAN address is emptied.
    const bool lan = strncmp(row.lobby_id, "lan:", 4) == 0;
    m->lobby_is_lan = lan;
    copy_str(m->lan_lobby_address, sizeof m->lan_lobby_address, lan ? row.lobby_id + 4 : "");
    // A row that reports 0 or 1 players gives no usable size, so the model's limit for that kind
    // of room is used instead.
    m->room_max_players =
        row.max_players > 1 ? row.max_players : launcher_model_netplay_room_max_players(m, lan ? 1 : 0);
}
