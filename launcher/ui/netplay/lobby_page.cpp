// The lobby room (kPageLobbyRoom): seat and spectator tables with readiness,
// latency and country, drag-and-drop moves, seat swaps, kicks, banners, the
// room chat, the "Lobby Settings" modal, the incoming swap prompt and the
// game-file prompt. Member texts come from the table and are drawn as text
// only; each row pushes its position as its ImGui id.
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "netplay_screens.h"

// Draws the room from one snapshot per frame and passes clicks and drops on to the provider's
// callbacks. Player and spectator tables share one row function; a LobbySeatView tells it which
// members, base position and label prefix to use, and positions are unique across both tables, so
// a drag can cross them. lobby_seat_drop turns a drop into a move, a swap request or a seat
// request, and the outcome shows up in later frames. This flag and the time below it outlive a
// frame: one silences the game-file prompt, the other declines swap requests.
bool s_lobby_rom_dismissed;
// A g_np_clock() time. Until then incoming_swap answers requests with no, without asking the
// player.
double s_swap_decline_until;

namespace {

// The drop area, the grip and the vertical centring of the cells all use this height, so they
// change together.
constexpr float kRowH = 42;
constexpr double kSwapCooldown = 30.0;
// Source and target must use the same type name; the data is one int, the position of the dragged
// row.
const char *const kPayload = "NETPLAY_MEMBER_SLOT";
const char *const kKickGlyph = "\xF0\x9F\xA5\xBE";  // boot

bool is_psx(const LauncherModel *m) { return m->profile && m->profile->id && strcmp(m->profile->id, "psx") == 0; }

void status(LauncherModel *m, const char *text) { copy_str(m->lobby_status, sizeof m->lobby_status, text); }

// Returns 1 if the first card slot can be used. A card that has not been inspected yet counts as
// usable; only a disabled slot or a failed inspection gives 0.
int card_state(const LauncherModel *m) {
    if (!m->settings.memcard_enabled[0]) return 0;
    if (m->settings.memcard_path[0][0] && m->memcard_inspected[0]) return m->memcard_valid[0] ? 1 : 0;
    return 1;
}

void muted_wrapped(const LauncherTheme &th, const char *text) { tui::text_wrapped_colored(th.text_muted, text); }

// Draws straight to the window's draw list, which adds no item. The caller relies on this, since
// its hover and drag calls still refer to the handle drawn before.
void draw_grip(ImVec2 at, ImU32 color) {
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const float cx = at.x + 14, cy = at.y + kRowH * 0.5f;
    for (int i = -1; i <= 1; ++i)
        dl->AddLine(ImVec2(cx - 7, cy + 4.0f * i), ImVec2(cx + 7, cy + 4.0f * i), color, 1.5f);
}

// Decides only whether a drag may start. The local player needs any one way of changing seats,
// while other rows need the host and move_member; lobby_seat_drop applies the detailed rules.
bool can_drag(const LobbyMemberInfo &p, bool occupied, bool host, const TarvexLauncherCNetplayCallbacks *t) {
    if (!occupied) return false;
    if (p.is_self) return (t->move_member && host) || t->take_seat || t->request_seat_swap;
    return host && t->move_member;
}

const char *row_status(const LobbySeatView &v, const LobbyMemberInfo &p) {
    if (p.is_host) return "Host";
    if (v.spectator_table) return "Watching";
    return "Connected";
}

// The caller checks set_card_offer first, as a click calls it without a test. The frame is drawn
// by hand over an invisible button.
void p2_card_icon(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t,
                  const LobbyMemberInfo &p, bool host) {
    void *ud = t->user_data;
    // A provider without this query is treated as allowing guest cards.
    const bool guests = !t->guest_cards_allowed || t->guest_cards_allowed(ud) != 0;
    const bool card_in = guests && p.card_capable && p.has_card && p.card_offered;
    const bool own_card = p.is_self && p.card_capable && p.has_card;
    // Players can click their own card. The host can click to allow guest cards while they are
    // off, or to turn off a card that has been offered.
    const bool clickable = own_card || (host && (!guests || (p.card_capable && p.has_card && p.card_offered)));
    ImGui::SameLine(0, 10);
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##p2_memcard", ImVec2(26, 18));
    const bool hovered = ImGui::IsItemHovered();
    LvkColor c = card_in ? th.accent : (own_card || (p.card_capable && !guests)) ? th.text_muted : th.border;
    if (!card_in && clickable && hovered) c = th.text;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    const ImVec2 p1(p0.x + 26, p0.y + 18);
    if (card_in) dl->AddRectFilled(p0, p1, lvk_u32(th.accent, hovered ? 0.55f : 0.35f), 3);
    dl->AddRect(p0, p1, lvk_u32(c), 3);
    dl->AddRectFilled(ImVec2(p0.x + 7, p0.y + 4), ImVec2(p0.x + 19, p0.y + 14), lvk_u32(c), 1);
    ImGui::RenderNavHighlight(ImRect(p0, p1), ImGui::GetItemID());  // an invisible button draws no focus ring
    if (clickable && hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (clicked && clickable) {
        // The player in the seat switches their own offer; the host switches the permission for
        // guest cards. With guest cards off, card_in is false, so the host's click sends 1.
        if (p.is_self)
            t->set_card_offer(ud, card_state(m), p.card_offered ? 0 : 1);
        else if (host && t->set_guest_cards_allowed)
            t->set_guest_cards_allowed(ud, card_in ? 0 : 1);
    }
    if (!hovered) return;
    char name[65];
    np_copy_fixed(name, sizeof name, p.name, sizeof p.name);
    char tip[512];
    // The first matching case wins, so an old launcher is named before the host's setting, and
    // that before a missing card.
    if (card_in) {
        snprintf(tip, sizeof tip,
                 "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this match. "
                 "The host's slot-2 card is not used.%s",
                 name, clickable ? "\nClick to turn it off." : "");
    } else if (!p.card_capable) {
        snprintf(tip, sizeof tip, "%s's launcher cannot bring a memory card (older build).", name);
    } else if (!guests) {
        snprintf(tip, sizeof tip,
                 "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot choices "
                 "only.%s",
                 host ? "\nClick to allow P2's card." : "");
    } else if (!p.has_card) {
        if (p.is_self)
            copy_str(tip, sizeof tip,
                     "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match.");
        else
            snprintf(tip, sizeof tip, "%s has no slot-1 memory card to bring.", name);
    } else if (!p.is_self) {
        snprintf(tip, sizeof tip, "%s has a memory card but has not offered it. Only %s can turn\nthat on.", name, name);
    } else {
        copy_str(tip, sizeof tip,
                 "Bring your memory card: your slot-1 card becomes slot 2 for everyone this match.\nIn a game where "
                 "each player duels from their own card, both decks come along.\nClick to turn it on.");
    }
    tui::tooltip(tip);
}

// Takes the room position, not the table row, because kick_member is given that number. The button
// stays visible when unusable so that its tooltip can name the reason.
void kick_button(const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t, const LobbySeatView &v,
                 const LobbyMemberInfo &p, bool occupied, bool host, int position) {
    const bool active = occupied && host && !p.is_host && t->kick_member;
    // Centres the 34 pixel button: in a 56 pixel cell it moves 11 to the right.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (ImGui::GetContentRegionAvail().x - 34) * 0.5f);
    // Half of what the 42 pixel row leaves over: (42 - 34) / 2 = 4.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
    if (!active) ImGui::BeginDisabled();
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const bool clicked = tui::button("##kick", ImVec2(34, 34));
    if (!active) ImGui::EndDisabled();
    char glyph[16];
    np_display(kKickGlyph, glyph, sizeof glyph);
    const ImVec2 size = ImGui::CalcTextSize(glyph);
    // Painted over the button instead of being its label, so the button remains the last item for
    // the hover test below.
    ImGui::GetWindowDrawList()->AddText(ImVec2(p0.x + (34 - size.x) * 0.5f, p0.y + (34 - size.y) * 0.5f),
                                        lvk_u32(th.text, active ? 1.0f : 0.4f), glyph);
    if (clicked && active) t->kick_member(t->user_data, position);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
        tui::tooltip(active       ? "Kick player"
                     : !host      ? "Only the host can kick"
                     : !occupied  ? (v.spectator_table ? "Open seat" : "Open slot")
                     : p.is_host  ? "Cannot kick the host"
                                  : "Kick unavailable");
    }
}

// The order of the cases is a priority: missing mods hide missing files, and both hide the ready
// state. tip_shown keeps the BIOS tooltip from appearing together with one of the others.
void status_cell(LauncherModel *m, const LauncherTheme &th, const LobbySeatView &v, const LobbyMemberInfo &p,
                 bool occupied) {
    bool tip_shown = false;
    if (!occupied) {
        tui::text_colored(th.text_muted, "Waiting");
    } else if (p.is_host && !v.spectator_table) {
        tui::text_colored(th.good, "Host");
    } else if (v.spectator_table) {
        tui::text_colored(p.is_host ? th.good : th.text_muted, p.is_host ? "Host" : "Watching");
        if (ImGui::IsItemHovered()) tui::tooltip("Runs the match in sync. Its controllers do not reach the game.");
        tip_shown = true;
    } else if (p.needs_known && p.missing_mods > 0) {
        tui::text_colored(th.warn, "Needs mods");
    } else if (p.needs_known && p.missing_files > 0) {
        tui::text_colored(th.warn, "Needs files");
        if (ImGui::IsItemHovered()) {
            char needs[257];
            np_copy_fixed(needs, sizeof needs, p.required_files, sizeof p.required_files);
            const std::string tip = "Has to select: " + lobby_files_labels(m, needs);
            tui::tooltip(tip.c_str());
            tip_shown = true;
        }
    } else if (p.game_ready) {
        tui::text_colored(th.good, "Connected");
    } else {
        tui::text_colored(th.warn, "Not ready");
        if (ImGui::IsItemHovered()) {
            tui::tooltip("Has not selected their copy of the game yet.");
            tip_shown = true;
        }
    }
    // Still refers to the status text, the last item drawn, and adds BIOS details only if no other
    // tooltip was shown.
    if (occupied && p.bios_reported && !tip_shown && ImGui::IsItemHovered()) {
        char tip[64];
        snprintf(tip, sizeof tip, "BIOS: %s%s", p.uses_openbios ? "OpenBIOS" : "SCPH-1001",
                 p.has_bios_dump ? "" : " (no SCPH dump)");
        tui::tooltip(tip);
    }
}

}  // namespace

// Handles a row dropped on another. Someone else's row is a host move; the local player's own row
// may mean a move, a swap request or taking a free seat. Refused calls are reported in the lobby
// status line.
void lobby_seat_drop(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t, const LobbySeatView &v, int row,
                     const LobbySeatView *views, int view_count, bool host, int from) {
    const LobbySeatView *src = nullptr;
    // Finds the table the row came from by position range: with players at 0 to 3 and spectators
    // from 8, a from of 9 is spectator row 1. A value in no range, such as -1, is ignored.
    for (int i = 0; i < view_count; ++i)
        if (from >= views[i].base && from < views[i].base + views[i].count) src = &views[i];
    if (!src) return;
    const LobbyMemberInfo &dragged = src->members[from - src->base];
    const int to = v.base + row;
    const LobbyMemberInfo &target = v.members[row];
    const bool target_taken = v.occupied[row];
    void *ud = t->user_data;
    char line[256], name[65];
    // A result other than 0 means refused. The text names the target as the table shows it,
    // counted from 1.
    auto move = [&] {
        if (t->move_member(ud, from, to) != 0) {
            np_copy_fixed(name, sizeof name, dragged.name, sizeof dragged.name);
            snprintf(line, sizeof line, "Could not move %s to %s%d.", name, v.prefix, row + 1);
            status(m, line);
        }
    };
    if (!dragged.is_self) {
        // Other players' rows move only for the host, and a drop on the same seat does nothing.
        if (from == to || !host || !t->move_member) return;
        move();
        return;
    }
    if (from == to) return;
    const bool host_spectator_ok = t->host_spectator_ok && t->host_spectator_ok(ud) != 0;
    const char *const kNoHostSpectator = "This room cannot run the match with the host in the spectator table.";
    // Checked before any call is made, so the host gets the reason instead of a plain refusal.
    if (host && v.spectator_table && !host_spectator_ok) {
        status(m, kNoHostSpectator);
        return;
    }
    // A host who crosses between the tables uses move_member even if the target is taken; a swap
    // request is not sent in this case.
    if (host && (src->spectator_table || v.spectator_table) && host_spectator_ok && t->move_member) {
        move();
        return;
    }
    // Swapping would put the host among the spectators, so the same rule applies when a watching
    // guest drops on the host's seat.
    if (!host && src->spectator_table && target_taken && target.is_host && !host_spectator_ok) {
        status(m, kNoHostSpectator);
        return;
    }
    // A taken seat needs the other player's consent. The call only sends the request; draw_seats
    // shows the answer when seat_swap_result changes.
    if (target_taken) {
        if (!t->request_seat_swap) {
            snprintf(line, sizeof line, "%s%d is taken.", v.prefix, row + 1);
            status(m, line);
        } else if (t->request_seat_swap(ud, to) != 0) {
            np_copy_fixed(name, sizeof name, target.name, sizeof target.name);
            snprintf(line, sizeof line, "Could not ask %s to swap seats.", name);
            status(m, line);
        }
        return;
    }
    // A free seat is requested directly, and 0 means it was granted.
    if (!t->take_seat || t->take_seat(ud, to) != 0) {
        snprintf(line, sizeof line, "Could not move to %s%d (seat refused by the host).", v.prefix, row + 1);
        status(m, line);
    }
}

// Stacks one row from overlapping parts: a full-width drop area first, then the cursor goes back
// up and the cells are drawn over it.
void draw_lobby_seat_row(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t,
                         const LobbySeatView &v, int row, const LobbySeatView *views, int view_count, bool host,
                         float font_size) {
    const int position = v.base + row;
    char label[24];
    snprintf(label, sizeof label, "%.8s%d", v.prefix, row + 1);
    const LobbyMemberInfo &p = v.members[row];
    const bool occupied = v.occupied[row];
    char name[65];
    np_copy_fixed(name, sizeof name, p.name, sizeof p.name);
    // The position is unique across both tables, so handles, menus and buttons of different rows
    // keep separate ids.
    ImGui::PushID(position);
    ImGui::TableNextRow(0, kRowH);
    ImGui::TableSetColumnIndex(0);
    // Kept because the drop area moves the cursor down a whole row; the cells set their height
    // from this value.
    const float row_y = ImGui::GetCursorPosY();
    // Allowing overlap lets the handle, the card icon and the kick button receive the mouse on top
    // of this full-width item.
    ImGui::Selectable("##member_row_drop", false,
                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, kRowH));
    if (ImGui::BeginDragDropTarget()) {
        if (const ImGuiPayload *payload = ImGui::AcceptDragDropPayload(kPayload)) {
            int from = -1;
            // A payload of another size leaves from at -1, which lobby_seat_drop ignores.
            if (payload->DataSize == (int)sizeof from) memcpy(&from, payload->Data, sizeof from);
            lobby_seat_drop(m, t, v, row, views, view_count, host, from);
        }
        ImGui::EndDragDropTarget();
    }
    ImGui::SetCursorPosY(row_y);
    const ImVec2 grip_at = ImGui::GetCursorScreenPos();
    // The drag source below attaches to this last item, so only the handle starts a drag, not the
    // whole row.
    ImGui::InvisibleButton("##member_drag_handle", ImVec2(28, kRowH));
    const bool draggable = can_drag(p, occupied, host, t);
    draw_grip(grip_at, lvk_u32(draggable ? th.text_muted : th.border));
    if (draggable) {
        if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::BeginDragDropSource()) {
            ImGui::SetDragDropPayload(kPayload, &position, sizeof position);
            tui::text(label);
            ImGui::SameLine(0, 28);
            char shown[128];
            np_display(name, shown, sizeof shown);
            tui::text(shown);
            ImGui::SameLine(0, 28);
            tui::text_colored(th.good, row_status(v, p));
            ImGui::EndDragDropSource();
        }
    }
    // Centres one line of text: a 16 pixel font starts 13 pixels below the row's top.
    const float text_y = row_y + (kRowH - font_size) * 0.5f;
    ImGui::TableSetColumnIndex(1);
    ImGui::SetCursorPosY(text_y);
    tui::text(label);
    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosY(text_y);
    if (!occupied) {
        tui::text_colored(th.text_muted, v.spectator_table ? "Open seat" : "Open slot");
    } else {
        char country[5], account[41], shown[128];
        np_copy_fixed(country, sizeof country, p.country, sizeof p.country);
        np_copy_fixed(account, sizeof account, p.account_id, sizeof p.account_id);
        np_draw_country_flag(th, country);
        np_display(name, shown, sizeof shown);
        tui::text(shown);
        // Directly after the name, since the menu reacts to the last item. There is no message
        // here, so the report entry is not offered.
        if (!p.is_self) np_player_menu(m, th, account, name, nullptr);
        // Position 1 is the second player, the only seat with the card icon. The set_card_offer
        // test here is what p2_card_icon depends on.
        if (is_psx(m) && !v.spectator_table && position == 1 && t->set_card_offer) p2_card_icon(m, th, t, p, host);
    }
    ImGui::TableSetColumnIndex(3);
    ImGui::SetCursorPosY(text_y);
    status_cell(m, th, v, p, occupied);
    ImGui::TableSetColumnIndex(4);
    ImGui::SetCursorPosY(text_y);
    // A negative latency means no value, so it shows a dash as an empty seat and the own row do.
    if (!occupied || p.is_self || p.rtt_ms < 0) {
        tui::text_colored(th.text_muted, "\xE2\x80\x94");
    } else {
        char ms[24];
        snprintf(ms, sizeof ms, "%d ms", p.rtt_ms);
        tui::text(ms);
    }
    ImGui::TableSetColumnIndex(5);
    // Back to the row's top rather than the text line, because kick_button adds its own offset.
    ImGui::SetCursorPosY(row_y);
    kick_button(th, t, v, p, occupied, host, position);
    ImGui::PopID();
}

namespace {

// Draws rows first up to but not including last of one view. It also receives all views, since a
// drop may come from a row in the other table.
void seat_table(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t, const char *id,
                const LobbySeatView &v, int first, int last, const LobbySeatView *views, int view_count, bool host) {
    // EndTable must be called only if BeginTable returned true, so a table that is not drawn
    // leaves here.
    if (!ImGui::BeginTable(id, 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH)) return;
    ImGui::TableSetupColumn("##move", ImGuiTableColumnFlags_WidthFixed, 32);
    ImGui::TableSetupColumn("Slot", ImGuiTableColumnFlags_WidthFixed, 40);
    ImGui::TableSetupColumn(v.spectator_table ? "Spectator" : "Player", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupColumn("Status", ImGuiTableColumnFlags_WidthFixed, 100);
    ImGui::TableSetupColumn("Latency", ImGuiTableColumnFlags_WidthFixed, 72);
    ImGui::TableSetupColumn("Kick", ImGuiTableColumnFlags_WidthFixed, 56);
    ImGui::TableHeadersRow();
    for (int row = first; row < last; ++row)
        draw_lobby_seat_row(m, th, t, v, row, views, view_count, host, ImGui::GetFontSize());
    ImGui::EndTable();
}

// Looks at occupied player seats only. If the host is not among them, for example while
// spectating, no banner is shown.
void bios_banner(const LauncherTheme &th, const LobbySnapshot &s) {
    bool any = false, host_seen = false, all_dump = true, host_openbios = false;
    for (int i = 0; i < s.seat_count; ++i) {
        if (!s.seat_occupied[i]) continue;
        const LobbyMemberInfo &p = s.seats[i];
        any = true;
        // One player without a reported dump is enough to choose the fallback text, even if the
        // host has a dump.
        if (!p.bios_reported || !p.has_bios_dump) all_dump = false;
        if (p.is_host) {
            host_seen = true;
            // A host who has not reported a BIOS is treated as using OpenBIOS.
            host_openbios = !p.bios_reported || p.uses_openbios;
        }
    }
    if (!any || !host_seen) return;
    const char *note = "\nNote: Save states are not cross compatible with SCPH1001 and OpenBIOS sessions";
    std::string line;
    if (host_openbios) {
        line = std::string("Host has selected OpenBIOS for this session.") + note;
        tui::text_wrapped_colored(th.good, line.c_str());
    } else if (!all_dump) {
        line = std::string("1 or more users lacks proprietary BIOS, using OpenBIOS for this session instead.") + note;
        tui::text_wrapped_colored(th.warn, line.c_str());
    } else {
        line = std::string("All users agree on proprietary BIOS SCPH1001.bin for this session.") + note;
        tui::text_wrapped_colored(th.good, line.c_str());
    }
}

void draw_seats(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t,
                const LobbySnapshot &s) {
    void *ud = t->user_data;
    const bool host = s.local_is_host;
    tui::text_colored(th.accent2, "PLAYERS");
    ImGui::SameLine();
    char line[256];
    snprintf(line, sizeof line, "  %d / %d seated", s.seated_count, s.seat_count);
    tui::text_colored(th.text_muted, line);
    if (m->lobby_status[0]) tui::text_wrapped_colored(th.warn, m->lobby_status);
    // The views only point into the snapshot, so they are valid for this call alone. The order of
    // their fields follows LobbySeatView.
    LobbySeatView views[2] = {{s.seats, s.seat_occupied, s.seat_count, 0, false, "P"},
                              {s.spectator_members, s.spectator_occupied, s.spectator_count, s.spectator_base, true, "S"}};
    // An empty spectator table is left out, so a drop cannot be matched against it.
    const int view_count = s.spectator_count > 0 ? 2 : 1;
    // The snapshot sets this only with more than three seats, which is why rows 0 to 3 can be
    // split into two tables of two.
    if (s.two_console) {
        tui::text_colored(th.accent, "PSX-Tether lobby");
        ImGui::SameLine(0, 0);
        tui::text_colored(th.text_muted, " \xE2\x80\x94 two linked consoles, 2 players each");
        tui::text("Console A \xE2\x80\x94 Players 1 & 2");
        seat_table(m, th, t, "lobby_players_a", views[0], 0, 2, views, view_count, host);
        tui::text("Console B \xE2\x80\x94 Players 3 & 4");
        seat_table(m, th, t, "lobby_players_b", views[0], 2, s.seat_count < 4 ? s.seat_count : 4, views, view_count,
                   host);
        if (s.seat_count < 3 || (!s.seat_occupied[2] && (s.seat_count == 3 || !s.seat_occupied[3])))
            tui::text_colored(th.text_muted,
                              "Console B is empty \xE2\x80\x94 the match will start as a standard 2-player race.");
    } else {
        if (s.spectator_count > 0) tui::text_colored(th.text_muted, "Players");
        seat_table(m, th, t, "lobby_players", views[0], 0, s.seat_count, views, view_count, host);
    }
    // Uses the same conditions as the lit card icon, so this line and the icon agree.
    if (is_psx(m) && s.seat_count > 1 && s.seat_occupied[1] && t->set_card_offer && s.seats[1].card_capable &&
        s.seats[1].has_card && s.seats[1].card_offered && (!t->guest_cards_allowed || t->guest_cards_allowed(ud))) {
        char name[65];
        np_copy_fixed(name, sizeof name, s.seats[1].name, sizeof s.seats[1].name);
        snprintf(line, sizeof line, "P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone this match.",
                 name);
        tui::text_colored(th.text_muted, line);
    }
    if (s.spectator_count > 0) {
        tui::text_colored(th.text_muted, "Spectators");
        seat_table(m, th, t, "lobby_spectators", views[1], 0, s.spectator_count, views, view_count, host);
        // Looks for a host among the spectators and words the note for the host or for the guests;
        // one match is enough.
        for (int i = 0; i < s.spectator_count; ++i)
            if (s.spectator_occupied[i] && s.spectator_members[i].is_host) {
                muted_wrapped(th, host ? "You are hosting from the spectator table: you keep save states and the host "
                                         "controls; your controller is not in the game."
                                       : "The host is spectating and still runs the match.");
                break;
            }
    }
    if (is_psx(m)) bios_banner(th, s);
    if (t->seat_swap_result) {
        // 1 is a request still waiting, -1 a refusal that stays until the player presses OK, and 2
        // is cleared without a message.
        const int r = t->seat_swap_result(ud);
        if (r == 1) {
            tui::text_colored(th.text_muted, "Waiting for the other player to accept the seat swap\xE2\x80\xA6");
        } else if (r == -1) {
            tui::text_colored(th.warn, "That player kept their seat.");
            ImGui::SameLine();
            if (tui::small_button("OK##swapres") && t->clear_seat_swap_result) t->clear_seat_swap_result(ud);
        } else if (r == 2 && t->clear_seat_swap_result) {
            t->clear_seat_swap_result(ud);
        }
    }
    const double now = g_np_clock();
    if (now < s_swap_decline_until) {
        // Adding 1 after the cut keeps the display from reaching 0 early: 29.4 seconds left shows
        // 30, and 0.3 shows 1.
        snprintf(line, sizeof line, "Declining seat requests for another %d s.", (int)(s_swap_decline_until - now) + 1);
        tui::text_colored(th.text_muted, line);
    }
    if (host && (t->move_member || t->kick_member))
        tui::text_colored(th.text_muted, s.spectator_count > 0 ? "Drag a row to move a player; drag between the tables "
                                                                 "to move somebody in or out of play."
                                                               : "Drag a row to move a player to another seat.");
}

// The three adapters give the shared chat panel the lobby's callbacks. Their ud is the callback
// table, from which they take the provider's own user_data. They test no slot for null, so
// draw_side has to check all three first.
int lobby_chat_send(void *ud, const char *text) {
    auto *t = static_cast<const TarvexLauncherCNetplayCallbacks *>(ud);
    return t->lobby_chat_send(t->user_data, text);
}
int lobby_chat_count(void *ud) {
    auto *t = static_cast<const TarvexLauncherCNetplayCallbacks *>(ud);
    return t->lobby_chat_count(t->user_data);
}
int lobby_chat_at(void *ud, int i, NetplayChatMessage *out) {
    auto *t = static_cast<const TarvexLauncherCNetplayCallbacks *>(ud);
    return t->lobby_chat_at(t->user_data, i, out);
}

void draw_side(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t) {
    if (t->lobby_chat_count && t->lobby_chat_send && t->lobby_chat_at) {
        // The panel's user data is a plain void pointer, hence the cast; the adapters turn it back
        // into a const table and do not write to it.
        const ChatPanelIo io{const_cast<TarvexLauncherCNetplayCallbacks *>(t), lobby_chat_send, lobby_chat_count,
                             lobby_chat_at};
        draw_chat_panel(m, th, io, "lobby_chat", "CHAT", "Say hello \xE2\x80\x94 everyone in the room sees this.",
                        "Message the lobby\xE2\x80\xA6", "Chat is not available in this room.", m->lobby_chat_input,
                        &m->lobby_chat_last_serial, &m->lobby_chat_refocus);
    } else {
        tui::text_colored(th.accent2, "CHAT");
        muted_wrapped(th, "This build does not have lobby chat.");
    }
}

// Asks for a new request only while the prompt is closed. The asker's name and seat are kept in
// statics because the prompt is drawn over many frames after the one that read them.
void incoming_swap(const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t, const LobbySnapshot &s) {
    void *ud = t->user_data;
    static char s_asker[64];
    static int s_from = -1;
    if (t->incoming_seat_swap && !ImGui::IsPopupOpen("Swap seats?")) {
        char name[64] = {};
        int from = -1;
        if (t->incoming_seat_swap(ud, name, (int)sizeof name, &from)) {
            // During the cooldown a request is declined at once, so the asker gets an answer and
            // no prompt opens.
            if (g_np_clock() < s_swap_decline_until) {
                if (t->answer_seat_swap) t->answer_seat_swap(ud, 0);
            } else {
                np_copy_fixed(s_asker, sizeof s_asker, name, sizeof name);
                s_from = from;
                ImGui::OpenPopup("Swap seats?");
            }
        }
    }
    if (!ImGui::BeginPopupModal("Swap seats?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    char line[160], shown[128];
    np_display(s_asker[0] ? s_asker : "Another player", shown, sizeof shown);
    snprintf(line, sizeof line, "%s wants to swap seats with you.", shown);
    tui::text(line);
    if (s_from >= 0) {
        // Positions from the spectator base on are shown as S numbers: with a base of 8, position
        // 9 is S2. Lower positions are shown as P numbers, also counted from 1.
        if (s.spectator_count > 0 && s_from >= s.spectator_base)
            snprintf(line, sizeof line, "They are watching from S%d; you would move there and they would take your seat.",
                     s_from - s.spectator_base + 1);
        else
            snprintf(line, sizeof line, "They are in P%d; you would move there.", s_from + 1);
        tui::text_colored(th.text_muted, line);
    }
    if (tui::button("Swap", ImVec2(120, 0))) {
        if (t->answer_seat_swap) t->answer_seat_swap(ud, 1);
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (tui::button("Keep my seat", ImVec2(140, 0))) {
        if (t->answer_seat_swap) t->answer_seat_swap(ud, 0);
        // Only a refusal starts the 30 second cooldown; accepting a swap leaves later requests
        // unaffected.
        s_swap_decline_until = g_np_clock() + kSwapCooldown;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// room_info_open in the model decides whether the dialog is shown. Each way of closing it must
// clear that flag, or the popup opens again on the next frame.
void lobby_settings_modal(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t,
                          bool host) {
    if (!m->room_info_open) return;
    if (!ImGui::IsPopupOpen("Lobby Settings")) ImGui::OpenPopup("Lobby Settings");
    ImGui::SetNextWindowSize(ImVec2(520, 0), ImGuiCond_Appearing);
    bool open = true;
    if (!ImGui::BeginPopupModal("Lobby Settings", &open, ImGuiWindowFlags_AlwaysAutoResize)) {
        if (!open) m->room_info_open = false;
        return;
    }
    void *ud = t->user_data;
    tui::text_colored(th.accent2, "ROOM");
    if (!m->lobby_is_lan) {
        tui::text_colored(th.text_muted, "Lobby Server");
        char server[256];
        const char *url = t->lobby_url ? t->lobby_url(ud) : nullptr;
        // Prefers the provider's address, then the one in the model, then a plain placeholder
        // text.
        copy_str(server, sizeof server, url && *url ? url : m->lobby_server_url[0] ? m->lobby_server_url : "lobby server");
        ImGui::SetNextItemWidth(-1);
        np_copyable_readonly_input("##lobby_server", server, sizeof server, th);
        if (t->relay_address) {
            char relay[200] = {};
            // Overwrites the stored text only if the call succeeds, so an earlier relay stays
            // visible when the provider returns none.
            if (t->relay_address(ud, relay, (int)sizeof relay)) np_copy_fixed(m->relay_text, sizeof m->relay_text, relay, sizeof relay);
            if (m->relay_text[0]) {
                tui::text_colored(th.text_muted, "Match Relay");
                tui::text_wrapped(m->relay_text);
            }
        }
    } else {
        char ip[64], port[16];
        // Splits at the last colon: "box:7000" gives the three characters "box" and the port
        // "7000". Without a colon the whole text is the address and the port shows the default.
        const char *colon = strrchr(m->lan_lobby_address, ':');
        if (colon) {
            np_copy_fixed(ip, sizeof ip, m->lan_lobby_address, (size_t)(colon - m->lan_lobby_address));
            copy_str(port, sizeof port, colon + 1);
        } else {
            copy_str(ip, sizeof ip, m->lan_lobby_address);
            copy_str(port, sizeof port, "7777");
        }
        tui::text_colored(th.text_muted, "LAN IP Address");
        // Leaves 96 pixels for the port field and 60 for its label and the gaps.
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 96 - 60);
        np_copyable_readonly_input("##lobby_ip", ip, sizeof ip, th);
        ImGui::SameLine();
        tui::text_colored(th.text_muted, "Port");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(96);
        np_copyable_readonly_input("##lobby_port", port, sizeof port, th);
        // Set before the call so that the lookup runs once and not on every frame. A failure is
        // stored as text too and stays until the flag is cleared elsewhere.
        if (!m->lobby_public_address_asked) {
            m->lobby_public_address_asked = true;
            char buf[64] = {};
            if (!t->public_address || !t->public_address(ud, buf, (int)sizeof buf) || !buf[0])
                copy_str(m->lobby_public_address, sizeof m->lobby_public_address, "Unavailable");
            else
                np_copy_fixed(m->lobby_public_address, sizeof m->lobby_public_address, buf, sizeof buf);
        }
        tui::text_colored(th.text_muted, "Public IP Address");
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::GetFrameHeight() - 8);
        np_copyable_readonly_input("##lobby_public_ip", m->lobby_public_address, sizeof m->lobby_public_address, th);
        ImGui::SameLine();
        const float h = ImGui::GetFrameHeight();
        tui::button("?##public_ip_help", ImVec2(h, h));
        if (ImGui::IsItemHovered())
            tui::tooltip("Direct IP over the internet needs UDP port forwarding on your router.\n\n1. On your router, "
                         "forward the Port shown above (UDP) from the Public IP Address to this PC's LAN IP "
                         "Address.\n2. Remote friends Join Direct with your Public IP and that Port.\n3. Players on "
                         "your local network can keep using the LAN IP Address.\n\nRouter menus differ (Port "
                         "Forwarding, Virtual Server, or NAT). Leave the lobby open while they connect.");
    }
    ImGui::Dummy(ImVec2(0, 14));
    draw_lobby_match_settings(m, th, t, host);
    ImGui::Spacing();
    // Handles the title bar's close button as well, which clears open during BeginPopupModal.
    if (tui::button("Close", ImVec2(120, 0)) || !open) {
        m->room_info_open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Shows the prompt while the game cannot launch. "Later" silences it until a usable game has been
// selected; after that, losing the game brings it up again.
void rom_prompt(LauncherModel *m, const LauncherTheme &th, const LobbySnapshot &s) {
    if (!s.cannot_launch) {
        s_lobby_rom_dismissed = false;
        // A popup can be closed only from inside itself, so it is begun once more just to close
        // it.
        if (ImGui::IsPopupOpen("Game ROM needed") && ImGui::BeginPopupModal("Game ROM needed")) {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        return;
    }
    // Stays closed while the file picker is open, so that the two do not compete for the screen.
    if (!s_lobby_rom_dismissed && !g_picker.open && !ImGui::IsPopupOpen("Game ROM needed"))
        ImGui::OpenPopup("Game ROM needed");
    if (!ImGui::BeginPopupModal("Game ROM needed", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    const char *title = m->title && *m->title ? m->title : "this game";
    const char *noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
    char line[320];
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520);
    snprintf(line, sizeof line,
             "Every player runs the match from their own copy of %s. Select your %s so the match can start.", title,
             noun);
    tui::text_wrapped(line);
    // A file is selected but the game still cannot launch, so the text names the file instead of
    // only asking for one.
    if (m->has_rom && m->rom_file_name[0]) {
        snprintf(line, sizeof line, "%s is not a recognized copy of %s.", m->rom_file_name, title);
        tui::text_wrapped_colored(th.warn, line);
    }
    ImGui::PopTextWrapPos();
    char select[64];
    snprintf(select, sizeof select, "Select %s\xE2\x80\xA6", noun);
    if (tui::button(select, ImVec2(180, 0))) {
        ImGui::CloseCurrentPopup();
        lobby_pick_game_rom(m);
    }
    ImGui::SameLine();
    if (tui::button("Later", ImVec2(120, 0))) {
        // Without this flag the check above would open the prompt again on the next frame.
        s_lobby_rom_dismissed = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

}  // namespace

// Runs once per frame. The provider is pumped first, so that the errors, the pending start and the
// snapshot read afterwards reflect this frame's events.
void draw_lobby(LauncherModel *m, const LauncherTheme &th) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t) return;
    void *ud = t->user_data;
    if (m->netplay_count > 1) draw_netplay_view(m);
    if (t->pump) t->pump(ud);
    np_ingest_last_error(m, t);
    // Reports the card state on each frame with -1 in the place where a click on the icon sends 0
    // or 1.
    if (is_psx(m) && t->set_card_offer) t->set_card_offer(ud, card_state(m), -1);
    // Repeated each frame, so selecting or losing the game reaches the other players without a
    // separate event.
    if (t->set_game_ready) t->set_game_ready(ud, launcher_model_can_launch(m) ? 1 : 0);
    // Comes before the room test, so a pending start is taken up even if the room is already gone.
    if (t->start_pending && t->start_pending(ud)) np_try_launch(m);
    // Without an in_lobby callback, only a LAN lobby counts as being in a room.
    const bool in_room = t->in_lobby ? t->in_lobby(ud) != 0 : m->lobby_is_lan;
    if (!in_room) {
        tui::text_colored(th.text_muted, "Leaving lobby\xE2\x80\xA6");
        return;
    }
    static LobbySnapshot s;  // about 6 KiB: kept off the stack, rebuilt every frame
    // Filled once and then passed to the tables and dialogs, so they agree on seats and host
    // within the frame.
    np_lobby_snapshot(m, t, &s);
    const float w = ImGui::GetContentRegionAvail().x;
    const bool wide = w >= 920;
    if (wide) {
        const ImVec2 top = ImGui::GetCursorPos();
        // The seats get all but 400 pixels and the chat 380, which leaves a gap of 20: at a width
        // of 1000 the seats take 600 and the chat starts at 620.
        if (begin_container("lobby_seats", ImVec2(w - 400, 0), 0, 0)) draw_seats(m, th, t, s);
        // Called whether or not the container is visible, as the begin call opens it either way.
        end_container();
        ImGui::SetCursorPos(ImVec2(top.x + w - 380, top.y));
        if (begin_container("lobby_side", ImVec2(380, 0), 0, 0)) draw_side(m, th, t);
        end_container();
    } else {
        // In the narrow layout the seats take the height they need, and the chat follows below
        // with a fixed height of 320.
        if (begin_container("lobby_seats", ImVec2(w, 0), kChildAutoResizeY, 0)) draw_seats(m, th, t, s);
        end_container();
        ImGui::Dummy(ImVec2(0, 12));
        if (begin_container("lobby_side", ImVec2(w, 320), 0, 0)) draw_side(m, th, t);
        end_container();
    }
    // The dialogs come after the containers are closed and are run in both layouts.
    incoming_swap(th, t, s);
    lobby_settings_modal(m, th, t, s.local_is_host);
    rom_prompt(m, th, s);
}
