// The netplay pages: the mode chooser (LAN / Direct IP or online), the account
// sign-in page, and the netplay page with the lobby list, the players online
// and the server chat; the display-view combo and the identity panel.
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_widgets.h"
#include "moderation.h"
#include "netplay_screens.h"

namespace {

// The default behind g_np_clock: seconds as ImGui counts them, which is the unit the 5 and 10
// second limits below are written in.
double ui_time() { return ImGui::GetTime(); }

// When the mode page first saw a sign-in in progress, with 0 meaning the timer is not running.
// online_card sets and clears it, and draw_netplay_mode_page reads it for the line under the
// cards.
double s_quiet_signin_since;
// The same kind of timer for the sign-in page, where it decides when the retry button appears.
double s_signin_waiting_since;

// np_go_online puts this in lobby_status, and draw_netplay recognises it by its first ten
// characters, "Connecting". Rewording the start would leave the message standing after the
// connection succeeds or fails.
const char *const kConnecting = "Connecting to lobby server\xE2\x80\xA6";
const char *const kNotAvailable = "Online play is not available in this build.";
const char *const kNeedsSignin = "Online play requires Discord sign-in. Sign-in is currently unavailable.";
const char *const kFindPlayers =
    "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.";
const char *const kChecking = "Checking your saved sign-in\xE2\x80\xA6";

void set_page(LauncherModel *m, int page) { launcher_model_set_view(m, page); }

void wrapped_colored(const LvkColor &c, const char *text, float width) {
    // Text wrap positions are window coordinates, so the width is measured from the current
    // cursor.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    tui::text_wrapped_colored(c, text);
    ImGui::PopTextWrapPos();
}

// The online card's state and text for this frame.
struct OnlineCard {
    // Whether the card reacts to a click. A true value also means the callback table exists, and
    // the mode page depends on that when it handles the click.
    bool enabled;
    // Points at one of the constant strings above, so it needs no copy and stays valid after the
    // return.
    const char *text;
    // The signin_state value for this frame, or 0 when that callback is missing.
    int state;
    bool available;
};

// Works out the card from the callbacks and the quiet sign-in timer. Without connect_server the
// card is disabled. With it the card can be clicked even if sign-in is unavailable, and the text
// says why. It has to run each frame on the mode page, since it also starts and resets the timer.
OnlineCard online_card(const TarvexLauncherCNetplayCallbacks *t) {
    if (!t) return {false, kNotAvailable, 0, false};
    void *ud = t->user_data;
    if (!t->signin_state) {
        s_quiet_signin_since = 0;
        return t->connect_server ? OnlineCard{true, kNeedsSignin, 0, false} : OnlineCard{false, kNotAvailable, 0, false};
    }
    const bool available = t->begin_signin && t->signin_available && t->signin_available(ud) != 0;
    const int state = t->signin_state(ud);
    if (state == 1 && available) {
        // Started before the returns below, so whenever the state is 1 and sign-in is available
        // the mode page can rely on a running timer.
        if (s_quiet_signin_since == 0) s_quiet_signin_since = g_np_clock();
        if (!t->connect_server) return {false, kNotAvailable, state, available};
        // A saved sign-in gets five seconds to finish before the card becomes clickable. Started
        // at 12.0, the card is disabled at 16.9 and enabled at 17.0, even though the check is
        // still going on.
        if (g_np_clock() - s_quiet_signin_since < 5.0) return {false, kChecking, state, available};
        return {true, kFindPlayers, state, available};
    }
    // Reached once the check is over or sign-in is unavailable; clearing the timer gives a later
    // check its full five seconds.
    s_quiet_signin_since = 0;
    if (!t->connect_server) return {false, kNotAvailable, state, available};
    return {true, available ? kFindPlayers : kNeedsSignin, state, available};
}

// The players-online column.
void draw_players_online(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t) {
    void *ud = t->user_data;
    // Called without a null check, as is online_player_at below, because draw_netplay draws this
    // column only when both callbacks are set.
    const int n = t->online_player_count(ud);
    tui::text_colored(th.accent2, "PLAYERS ONLINE");
    ImGui::SameLine();
    char count[16];
    // This is the raw count from the callback, taken before blocked or unreadable entries are
    // skipped, so it can be higher than the number of rows below.
    snprintf(count, sizeof count, "%d", n);
    tui::text_colored(th.text_muted, count);
    if (ImGui::IsItemHovered()) tui::tooltip("Players on the lobby server for this game.");
    if (n < 1) {
        tui::text_colored(th.text_muted, "Nobody else is online for this game.");
        return;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 3));
    if (ImGui::BeginTable("netplay_online_table", 2, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthFixed, 72);
        for (int i = 0; i < n; ++i) {
            NetplayOnlinePlayer p;
            memset(&p, 0, sizeof p);
            if (!t->online_player_at(ud, i, &p)) continue;
            char account[41], raw_name[65], lobby[65];
            np_copy_fixed(account, sizeof account, p.account_id, sizeof p.account_id);
            np_copy_fixed(raw_name, sizeof raw_name, p.name, sizeof p.name);
            np_copy_fixed(lobby, sizeof lobby, p.lobby_name, sizeof p.lobby_name);
            const int mod_state = np_moderation_state(account);
            // Blocked players are left out, but the player's own row is kept whatever the state.
            // Other nonzero states stay listed and get the "(ignored)" mark further down.
            if (!p.is_self && mod_state == tarvex_moderation::kBlocked) continue;
            ImGui::PushID(i);  // peer names may repeat or carry "##"
            ImGui::TableNextRow(0, 26);
            ImGui::TableSetColumnIndex(0);
            char country[5];
            np_copy_fixed(country, sizeof country, p.country, sizeof p.country);
            np_draw_country_flag(th, country);
            char name[96];
            np_display(raw_name[0] ? raw_name : "Player", name, sizeof name);
            if (p.is_self) {
                tui::text_colored(th.accent2, name);
                ImGui::SameLine();
                tui::text_colored(th.text_muted, "(you)");
            } else {
                tui::text(name);
                // Takes the raw name, not the text prepared for display, together with the account
                // id that the moderation lookup above used.
                np_player_menu(m, th, account, raw_name, nullptr);
                if (mod_state != 0) {
                    ImGui::SameLine();
                    tui::text_colored(th.text_muted, "(ignored)");
                }
            }
            ImGui::TableSetColumnIndex(1);
            if (!p.in_lobby)
                tui::text_colored(th.text_muted, "Browsing");
            else if (p.hosting)
                tui::text_colored(th.good, "Hosting");
            else
                tui::text_colored(th.text, "In lobby");
            // Hover is tested on the status text just drawn, so nothing may be drawn between that
            // text and this line.
            if (p.in_lobby && lobby[0] && ImGui::IsItemHovered()) {
                char shown[96];
                np_display(lobby, shown, sizeof shown);
                tui::tooltip(shown);
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // The style was pushed before BeginTable and is popped whether or not the table was shown.
    ImGui::PopStyleVar();
}

// Repeats the disc test that already disables the row's button, and explains a failure in
// lobby_status, using the mount note if there is one. Selection and status are set before
// np_join_selected, which receives only the model; clearing the status afterwards would wipe any
// message it left.
void join_clicked(LauncherModel *m, int index) {
    if (!np_disc_test(m)) {
        copy_str(m->lobby_status, sizeof m->lobby_status,
                 m->disc_mount_note[0] ? m->disc_mount_note : "Mount the supported .cue dump before joining.");
        return;
    }
    m->selected_lobby = index;
    m->lobby_status[0] = '\0';
    np_join_selected(m);
}

// Draws one row as a selectable across the whole width with the cells laid on top of it. The index
// i is the one used with np_table_lobby_at, so it can be stored directly in selected_lobby.
void lobby_row(LauncherModel *m, const LauncherTheme &th, int i, const NetplayLobbyInfo &row) {
    ImGui::PushID(i);
    ImGui::TableNextRow(0, 32);
    ImGui::TableSetColumnIndex(0);
    // Saved before the Selectable moves the cursor; the cells below are positioned from this row
    // top.
    const float y = ImGui::GetCursorPosY();
    // AllowItemOverlap is what lets the Join button on top of this row take its own clicks.
    // SpanAllColumns makes the row selectable from any cell.
    if (ImGui::Selectable("##lobby_row", m->selected_lobby == i,
                          ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                              ImGuiSelectableFlags_AllowDoubleClick,
                          ImVec2(0, 32))) {
        m->lobby_status[0] = '\0';
        m->selected_lobby = i;
        if (ImGui::IsMouseDoubleClicked(0)) np_join_selected(m);
    }
    // Centres one line of text in the 32 pixel row: with a 16 pixel line height the text starts 8
    // pixels down.
    const float text_y = y + (32 - ImGui::GetTextLineHeight()) * 0.5f;
    ImGui::SameLine();
    ImGui::SetCursorPosY(text_y);
    np_draw_country_flag(th, row.country);
    const char *suffix = row.lobby_type == 1 ? (row.locked ? "  [PSX-Tether] [locked]" : "  [PSX-Tether]")
                         : row.locked        ? "  [locked]"
                                             : "";
    char raw[192], name[160];
    // The tags are added before np_display, so the name and its suffix are prepared for display as
    // one string.
    snprintf(raw, sizeof raw, "%s%s", row.name[0] ? row.name : "Unnamed lobby", suffix);
    np_display(raw, name, sizeof name);
    ImGui::SetCursorPosY(text_y);
    tui::text(name);
    char cell[32];
    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(text_y);
    snprintf(cell, sizeof cell, "%d/%d", row.players, row.max_players);
    tui::text(cell);
    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(text_y);
    // Spectators must be both allowed and given at least one place; otherwise the cell says "No"
    // and not "0/0".
    if (row.spectators_allowed && row.max_spectators > 0) {
        snprintf(cell, sizeof cell, "%d/%d", row.spectators, row.max_spectators);
        tui::text(cell);
    } else {
        tui::text_colored(th.text_muted, "No");
    }
    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(text_y);
    // Three cases: negative is unknown and shows a dash, an estimate gets a "~" and the muted
    // colour, and a measured value is shown plainly.
    if (row.latency_ms < 0) {
        tui::text_colored(th.text_muted, "\xE2\x80\x94");
    } else if (row.latency_estimated) {
        snprintf(cell, sizeof cell, "~%d ms", row.latency_ms);
        tui::text_colored(th.text_muted, cell);
    } else {
        snprintf(cell, sizeof cell, "%d ms", row.latency_ms);
        tui::text(cell);
    }
    ImGui::TableSetColumnIndex(4);
    ImGui::SetCursorPosY(y + 4);
    // Centres the 64 pixel button in what is left of the cell. With 80 pixels available it moves
    // right by 8.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 64) * 0.5f);
    const bool can_join = m->has_netplay && np_disc_test(m);
    if (!can_join) ImGui::BeginDisabled();
    if (tui::button("Join", ImVec2(64, 24))) join_clicked(m, i);
    if (!can_join) ImGui::EndDisabled();
    ImGui::PopID();
}

void draw_lobby_list(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t) {
    void *ud = t->user_data;
    tui::text_colored(th.accent2, "LOBBIES");
    if (m->lobby_status[0]) tui::text_wrapped_colored(th.warn, m->lobby_status);
    np_push_blocks(m);
    // Sent on each frame the list is drawn, and before the count is read, so the count and rows
    // are asked for after the mode is set. Mode 1 stays 1 and any other value becomes 2.
    if (t->set_mode) t->set_mode(ud, m->netplay_list_mode == 1 ? 1 : 2);
    const int count = t->lobby_count ? t->lobby_count(ud) : 0;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(14, 3));
    if (ImGui::BeginTable("netplay_lobby_table", 5, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) {
        ImGui::TableSetupColumn("Lobby", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Players", ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn("Spectators", ImGuiTableColumnFlags_WidthFixed, 82);
        ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 64);
        ImGui::TableSetupColumn("Join", ImGuiTableColumnFlags_WidthFixed, 80);
        ImGui::TableHeadersRow();
        if (count < 1) {
            ImGui::TableNextRow(0, 32);
            ImGui::TableSetColumnIndex(0);
            tui::text("No lobbies yet - host one.");
        }
        for (int i = 0; i < count; ++i) {
            NetplayLobbyInfo row;
            // A lobby that cannot be read is skipped without renumbering the rest, so row indices
            // keep matching the callback's.
            if (!np_table_lobby_at(m, i, &row)) continue;
            lobby_row(m, th, i, row);
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
}

// The three chat functions adapt the callback table to ChatPanelIo. Their ud is the table itself,
// not the table's user_data, which they pass on in turn. They call without null checks, since
// draw_netplay shows the chat only when all three callbacks exist.
int chat_send(void *ud, const char *text) {
    auto *t = static_cast<const TarvexLauncherCNetplayCallbacks *>(ud);
    return t->server_chat_send(t->user_data, text);
}
int chat_count(void *ud) {
    auto *t = static_cast<const TarvexLauncherCNetplayCallbacks *>(ud);
    return t->server_chat_count(t->user_data);
}
int chat_at(void *ud, int i, NetplayChatMessage *out) {
    auto *t = static_cast<const TarvexLauncherCNetplayCallbacks *>(ud);
    return t->server_chat_at(t->user_data, i, out);
}

}  // namespace

// The timers on these pages read the time through this pointer, so another clock can be put in its
// place. It must count in seconds, and swapping it while a timer runs would compare times from two
// clocks.
double (*g_np_clock)() = ui_time;

// Only sets up the state. Clearing lobby_list_active makes draw_netplay connect and request the
// list on its next pass, and the status shows "Connecting" until then.
void np_go_online(LauncherModel *m) {
    m->netplay_list_mode = 2;
    m->lobby_list_active = false;
    copy_str(m->lobby_status, sizeof m->lobby_status, kConnecting);
    set_page(m, kPageLobbyList);
}

// An invisible button takes the input while the visible card is painted through the draw list at
// the same rectangle. The cursor ends up 14 pixels below the card, so a caller that wants cards
// side by side must set the position itself.
bool np_mode_card(const LauncherTheme &th, const char *id, const char *title, const char *text, float width,
                  bool primary, bool enabled) {
    ImGui::PushID(id);
    // Must be read before the button, which moves the cursor; the painting below is measured from
    // this corner.
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    if (!enabled) ImGui::BeginDisabled();
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150));
    if (!enabled) ImGui::EndDisabled();
    ui_probe_last("card", title, 0);
    // Both tests refer to the invisible button. Including focus gives keyboard and gamepad users
    // the same highlight as the mouse.
    const bool hot = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 p1(p0.x + width, p0.y + 150);
    const LvkColor &bg = hot ? th.panel_hovered : th.panel;
    if (bg.a > 0) dl->AddRectFilled(p0, p1, lvk_u32(bg), 10);
    const LvkColor &edge = hot ? (primary ? th.accent : th.focus_ring) : th.border;
    if (edge.a > 0) dl->AddRect(p0, p1, lvk_u32(edge), 10, 0, hot ? 2.0f : 1.0f);
    const LvkColor &title_c = primary ? th.accent2 : th.text;
    const LvkColor &body_c = th.text_muted;
    const float alpha = enabled ? 1.0f : 0.5f;
    dl->AddText(ImVec2(p0.x + 20, p0.y + 18), lvk_u32(title_c, alpha), title);
    // The last argument is the wrap width. The text starts 20 pixels in and wraps at the card
    // width less 48, so a 420 pixel card leaves 372 for text and 28 on the right.
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(p0.x + 20, p0.y + 50), lvk_u32(body_c, alpha), text,
                nullptr, width - 48);
    ImGui::SetCursorScreenPos(ImVec2(p0.x, p1.y + 14));
    ImGui::PopID();
    return clicked && enabled;
}

void draw_netplay_view(LauncherModel *m) {
    const auto *views = static_cast<const char *const *>(m->netplay_data);
    // At most the first 16 views are offered, and the range check below uses this limited count.
    const int n = m->netplay_count > 16 ? 16 : m->netplay_count;
    // With a single view there is nothing to choose, so the combo is left out.
    if (!views || n <= 1) return;
    // An index left over from a longer list would read past the views, so it goes back to the
    // first one before use.
    if (m->netplay_view < 0 || m->netplay_view >= n) m->netplay_view = 0;
    ImGui::SetNextItemWidth(200);
    const char *current = views[m->netplay_view] ? views[m->netplay_view] : "*Unknown item*";
    if (ImGui::BeginCombo("Your display##netplay_view", current)) {
        for (int i = 0; i < n; ++i) {
            ImGui::PushID(i);
            if (tui::selectable(views[i] ? views[i] : "*Unknown item*", i == m->netplay_view)) m->netplay_view = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (ImGui::IsItemHovered()) tui::tooltip("Only changes your view. Other players can use a different size.");
}

void draw_netplay_mode_page(LauncherModel *m, const LauncherTheme &th) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    draw_netplay_view(m);
    if (t && t->pump) t->pump(t->user_data);
    const float avail = ImGui::GetContentRegionAvail().x;
    // Two cards and the 24 pixel gap have to fit side by side. At 1000 pixels each is 420 wide; at
    // 800 each is 385, which makes 794 with the gap.
    const float card_w = avail > 900 ? 420 : (avail - 30) / 2;
    tui::text_colored(th.accent2, "NETPLAY");
    wrapped_colored(th.text_muted, "How do you want to play? You can change this any time by coming back here.",
                    avail < 760 ? avail : 760);
    ImGui::Dummy(ImVec2(0, 18));
    // np_mode_card moves the cursor below the card, so this saved corner is what puts the second
    // card beside the first and the status line under both.
    const ImVec2 top = ImGui::GetCursorPos();
    if (np_mode_card(th, "lan", "LAN / Direct IP",
                     "Play with someone on your network, or connect straight to an address they give you. No "
                     "account, no lobby server.",
                     card_w, false)) {
        // Makes draw_netplay request a fresh list in LAN mode instead of keeping one from an
        // earlier visit.
        m->lobby_list_active = false;
        m->netplay_list_mode = 1;
        m->lobby_status[0] = '\0';
        set_page(m, kPageLobbyList);
    }
    // Comes after the pump, so the card reflects any sign-in change made there, and before the
    // status line below, which needs the timer it maintains.
    const OnlineCard card = online_card(t);
    ImGui::SetCursorPos(ImVec2(top.x + card_w + 24, top.y));
    if (np_mode_card(th, "online", "Online Netplay", card.text, card_w, true, card.enabled)) {
        // t needs no null check here, because without a table the card is disabled and
        // np_mode_card returns false. Players already signed in skip the sign-in page.
        if (t->signin_state && t->signin_state(t->user_data) == 2)
            np_go_online(m);
        else
            set_page(m, kPageNetplaySignIn);
    }
    ImGui::SetCursorPos(ImVec2(top.x, top.y + 190));
    if (!t || !t->signin_state) return;
    if (card.state == 2 && card.available) {
        tui::text_colored(th.text_muted, "Signed in as");
        ImGui::SameLine();
        const char *acct = t->account_name ? t->account_name(t->user_data) : nullptr;
        char name[128];
        np_display(acct ? acct : "", name, sizeof name);
        tui::text_colored(th.good, name);
    } else if (card.state == 1 && card.available) {
        // Uses the same timer and the same five second limit as online_card, so this line changes
        // wording at the moment the card becomes clickable.
        tui::text_colored(th.text_muted, g_np_clock() - s_quiet_signin_since < 5.0
                                             ? kChecking
                                             : "Still checking your saved sign-in. Online play requires sign-in.");
    } else if (card.state == 3 && card.available) {
        const char *msg = t->signin_message ? t->signin_message(t->user_data) : nullptr;
        const bool has = msg && *msg;
        char line[320];
        snprintf(line, sizeof line, "Not signed in%s%s", has ? " \xE2\x80\x94 " : "", has ? msg : "");
        wrapped_colored(th.warn, line, 760);
    }
}

void draw_netplay_signin_page(LauncherModel *m, const LauncherTheme &th) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    // Read before the pump, so a sign-in completed by this frame's pump is noticed on the next
    // frame.
    const int state = t && t->signin_state ? t->signin_state(t->user_data) : 0;
    if (t) {
        if (t->pump) t->pump(t->user_data);
        // This is how the page moves on by itself: once signed in it switches to the lobby list
        // and draws nothing more this frame.
        if (state == 2) {
            np_go_online(m);
            return;
        }
    }
    tui::text_colored(th.accent2, "SIGN IN");
    wrapped_colored(th.text,
                    "Signing in with Discord gives you a name that is yours across sessions and devices, on this "
                    "server and any other that uses it.",
                    640);
    wrapped_colored(th.text_muted,
                    "Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back and "
                    "pick those to play without signing in.",
                    640);
    ImGui::Dummy(ImVec2(0, 16));
    if (state == 1) {
        if (s_signin_waiting_since == 0) s_signin_waiting_since = g_np_clock();
        tui::text_colored(th.accent2, "Waiting for Discord\xE2\x80\xA6");
        tui::text_colored(th.text_muted,
                          "Finish signing in on the page that opened in your browser. This screen will move on by "
                          "itself.");
        // Retry is offered only after more than ten seconds of waiting. Pressing it restarts the
        // timer, which hides the button again for another ten.
        if (g_np_clock() - s_signin_waiting_since > 10.0) {
            tui::text_colored(th.text_muted,
                              "Still waiting. If the browser never opened, or you closed the page, start again:");
            if (tui::button("Retry Discord Sign In", ImVec2(240, 36))) {
                s_signin_waiting_since = g_np_clock();
                if (t->begin_signin) t->begin_signin(t->user_data);
            }
        }
    } else {
        // Leaving the waiting state stops the timer, so the next attempt starts its ten seconds
        // from zero.
        s_signin_waiting_since = 0;
        if (tui::button("Sign in with Discord", ImVec2(240, 40)) && t && t->begin_signin)
            t->begin_signin(t->user_data);
        // State 3 can only have come from the callback table, so t is known to be set when it is
        // used here.
        const char *msg = state == 3 && t->signin_message ? t->signin_message(t->user_data) : nullptr;
        if (msg && *msg) wrapped_colored(th.warn, msg, 640);
    }
    ImGui::Dummy(ImVec2(0, 20));
    if (tui::button("Back", ImVec2(120, 34))) set_page(m, kPageNetplayMode);
}

void draw_netplay(LauncherModel *m, const LauncherTheme &th) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t) return;
    void *ud = t->user_data;
    const bool online = m->netplay_list_mode == 2;
    // The online list needs a completed sign-in, checked each frame, so signing out while on this
    // page leads back to the sign-in page.
    if (online && (!t->signin_state || t->signin_state(ud) != 2)) {
        set_page(m, kPageNetplaySignIn);
        return;
    }
    draw_netplay_view(m);
    np_load_network_settings(m);
    const char *name = np_effective_name(m);
    // Asks for a name once per visit. name_modal_prompted stops the modal from returning on each
    // frame, and cancelling without a name resets it.
    if (!(name && *name) && !m->name_modal_open && !m->name_modal_prompted) {
        m->name_modal_prompted = true;
        np_open_name_modal(m);
    }
    // Runs when the page is entered or the mode has changed, as the other pages clear
    // lobby_list_active. The LAN branch sets the flag itself so the request is not repeated each
    // frame.
    if (!m->lobby_list_active) {
        if (!online) {
            if (t->set_mode) t->set_mode(ud, 1);
            if (t->request_lobby_list) t->request_lobby_list(ud);
            m->lobby_list_active = true;
            m->lobby_status[0] = '\0';
        } else {
            np_connect_and_list(m);
        }
        // The selection is an index into the previous list and would point at some other lobby in
        // the new one.
        m->selected_lobby = -1;
    }
    // Pumped before the error, launch and connection checks below, so they work with this frame's
    // state.
    if (t->pump) t->pump(ud);
    np_ingest_last_error(m, t);
    if (t->start_pending && t->start_pending(ud)) np_try_launch(m);
    const bool connected = t->is_connected && t->is_connected(ud);
    const bool connecting = t->is_connecting && t->is_connecting(ud);
    const bool says_connecting = strncmp(m->lobby_status, "Connecting", 10) == 0;
    // Only a status that still starts with "Connecting" is replaced or cleared, so join errors and
    // report confirmations stay visible through connection changes.
    if (!connected && !connecting && says_connecting && m->lobby_list_active)
        copy_str(m->lobby_status, sizeof m->lobby_status, "Could not reach lobby server.");
    else if (connected && says_connecting)
        m->lobby_status[0] = '\0';

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The players column takes 320 pixels, a 20 pixel gap and a 300 pixel panel. The 880 limit
    // therefore leaves the lobby table at least 560.
    const bool side = online && t->online_player_count && t->online_player_at && avail.x >= 880;
    const bool chat = online && t->server_chat_send && t->server_chat_count && t->server_chat_at && connected;
    const float list_w = side ? avail.x - 320 : avail.x;
    float list_h = avail.y;
    // The gap is twice the item spacing but at least 10, plus 2. A spacing of 8 gives 18, and a
    // spacing of 4 gives 12.
    const float chat_gap = (ImGui::GetStyle().ItemSpacing.y * 2 > 10 ? ImGui::GetStyle().ItemSpacing.y * 2 : 10) + 2;
    // The list gives up room for the 230 pixel chat only when the page is tall enough. With 700
    // available and a gap of 18 it gets 452; at 430 or less it keeps the full height and the chat
    // starts below it.
    if (chat && avail.y > 430) list_h = avail.y - 230 - chat_gap;
    const ImVec2 top = ImGui::GetCursorPos();
    if (begin_container("netplay_lobbies", ImVec2(list_w, list_h), 0, 0)) draw_lobby_list(m, th, t);
    // Called whether or not begin_container returned true, as for the other containers on this
    // page.
    end_container();
    if (side) {
        ImGui::SetCursorPos(ImVec2(top.x + list_w + 20, top.y));
        if (begin_container("netplay_online", ImVec2(300, list_h), 0, 0)) draw_players_online(m, th, t);
        end_container();
    }
    if (chat) {
        ImGui::SetCursorPos(ImVec2(top.x, top.y + list_h));
        // ImGui adds one item spacing after the dummy, so it is taken off here to make the total
        // come to chat_gap.
        ImGui::Dummy(ImVec2(0, chat_gap - ImGui::GetStyle().ItemSpacing.y));
        if (begin_container("netplay_server_chat", ImVec2(avail.x, 230), 0, 0)) {
            // The panel carries its context as a plain void pointer, hence the const_cast. The
            // chat functions turn it back into a const table.
            const ChatPanelIo io{const_cast<TarvexLauncherCNetplayCallbacks *>(t), chat_send, chat_count, chat_at};
            draw_chat_panel(m, th, io, "server_chat", "SERVER CHAT",
                            "Everyone online for this game sees this \xE2\x80\x94 no history, only what is said while "
                            "you are here.",
                            "Message everyone playing this game\xE2\x80\xA6", "Server chat is not available right now.",
                            m->server_chat_input, &m->server_chat_last_serial, &m->server_chat_refocus);
        }
        end_container();
    }
}

// Accepts a null model and reports the panel as unavailable, so callers need no check of their
// own.
bool avail_identity(const LauncherModel *m) { return m && m->has_identity_panel; }

void panel_identity_draw(LauncherModel *m, const LauncherTheme *th) {
    if (begin_child("identity", ImVec2(0, 0), kChildBorder | kChildAutoResizeY, 0)) {
        eyebrow_tracked("ONLINE");
        tui::text("Player name");
        ImGui::SetNextItemWidth(-1);
        // Edits the model's nickname buffer in place, so there is no save step and a change
        // applies as it is typed.
        ImGui::InputTextWithHint("##identity_name", "console default", m->console_nickname, sizeof m->console_nickname);
        if (ImGui::IsItemHovered())
            tui::tooltip("The name other players see online (the console nickname). Leave empty for the default.");
        // The extra text is optional; null or empty leaves out the spacing along with the line.
        if (m->identity_text && *m->identity_text) {
            ImGui::Dummy(ImVec2(0, 4));
            tui::text_wrapped_colored(th->text_muted, m->identity_text);
        }
    }
    end_child();
}
