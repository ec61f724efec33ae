// Netplay modals that neither create nor join a lobby: automatch with its
// "Match found" offer, reporting a chat message, and the player name with
// the account sign-in state.
#include <cstdio>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_widgets.h"
#include "netplay_screens.h"

// Opens and begins a centred modal in step with a model flag. While the flag stays set, a popup
// that has gone away is opened again on the next frame, so code that closes one must clear the
// flag as well as call CloseCurrentPopup. The caller calls EndPopup only after a true result. A
// width of zero or less leaves the sizing to AlwaysAutoResize.
bool begin_np_modal(const char *name, bool open, float width) {
    if (!open) return false;
    if (!ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f),
                            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0), ImGuiCond_Appearing);
    return ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize);
}

// The label is what the report modal shows and the id is what goes to report_message.
// m->report_reason indexes this table, and the range check and the combo loop there spell out the
// bounds 6 and 7, so adding or removing an entry means changing those too.
const NpReportReason kReasons[7] = {
    {"harassment", "Harassment"},         {"hate_speech", "Hate speech"}, {"threats", "Threats"},
    {"sexual_content", "Sexual content"}, {"spam", "Spam"},               {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};

namespace {

// The wrap position is an x coordinate inside the window, not a width, so the cursor's x is added
// to it. The push and pop must stay paired.
void wrapped(const LvkColor &c, const char *text, float width) {
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    tui::text_wrapped_colored(c, text);
    ImGui::PopTextWrapPos();
}

// The answer is passed as 1 for accept and 0 for decline. Nothing is closed here: draw_match_offer
// keeps the popup up until automatch_state reports something other than 2 or 3. The buttons are
// drawn even without the callback, and a click then does nothing.
void answer_buttons(const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t) {
    if (tui::button("Accept", ImVec2(140, 34)) && t->answer_automatch) t->answer_automatch(t->user_data, 1);
    ImGui::SameLine();
    if (tui::button("Decline", ImVec2(140, 34)) && t->answer_automatch) t->answer_automatch(t->user_data, 0);
    tui::text_colored(th.text_muted, "Declining or letting this lapse puts you on a short queue cooldown.");
}

void waiting_lines(const LauncherTheme &th, const char *name) {
    char line[160];
    // The precision keeps the sentence whole for long names: 12 characters before the name, at
    // most 127 of it and 13 after make 152, which fits the 160 bytes with its terminator.
    snprintf(line, sizeof line, "Waiting for %.127s to accept...", name);
    tui::text_colored(th.accent2, line);
    tui::text_colored(th.text_muted, "If they decline you go back to the front of the queue, not the back.");
}

// Follows automatch_state rather than a click: 2 shows the offer with its answer buttons, 3 shows
// that the other player has yet to accept, and other values take the popup down. Since it polls,
// it has to run each frame, whether or not the queue picker is open.
void draw_match_offer(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t) {
    void *ud = t->user_data;
    const int state = t->automatch_state ? t->automatch_state(ud) : 0;
    if (state != 2 && state != 3) {
        if (m->match_offer_open && ImGui::IsPopupOpen("Match found")) {
            // CloseCurrentPopup works on the popup being built, so the modal is begun once more
            // just to close it, and EndPopup balances that begin.
            if (ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
                ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
        }
        m->match_offer_open = false;
        return;
    }
    // match_offer_open marks the change into an offer, so OpenPopup runs once per offer and not on
    // each frame. Going from state 2 to 3 keeps the same popup and only changes its contents.
    if (!m->match_offer_open) {
        m->match_offer_open = true;
        ImGui::OpenPopup("Match found");
    }
    // EndPopup belongs only to a begin that returned true, so this early return must not call it.
    if (!ImGui::BeginPopupModal("Match found", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    NetplayMatchOffer offer;
    memset(&offer, 0, sizeof offer);
    // The offer details are optional. Without the callback, or when it returns false, the player
    // can still answer or wait, with generic wording in place of a name.
    const bool known = t->automatch_offer && t->automatch_offer(ud, &offer);
    if (!known) {
        tui::text("An opponent is ready.");
        if (state == 3)
            waiting_lines(th, "the other player");
        else
            answer_buttons(th, t);
    } else {
        char name[65], handle[65], country[5], queue[65];
        // The fields are copied with both buffer sizes given, and the code below works on these
        // local strings instead of the struct's own arrays.
        np_copy_fixed(name, sizeof name, offer.name, sizeof offer.name);
        np_copy_fixed(handle, sizeof handle, offer.handle, sizeof offer.handle);
        np_copy_fixed(country, sizeof country, offer.country, sizeof offer.country);
        np_copy_fixed(queue, sizeof queue, offer.queue, sizeof offer.queue);
        np_draw_country_flag(th, country);
        char shown[128];
        np_display(name[0] ? name : "Opponent", shown, sizeof shown);
        tui::text(shown);
        char line[128];
        if (handle[0]) {
            snprintf(line, sizeof line, "@%s", handle);
            tui::text_colored(th.text_muted, line);
        }
        if (queue[0]) {
            snprintf(line, sizeof line, "Queue: %s", queue);
            tui::text_colored(th.text_muted, line);
        }
        // A negative latency means it is not known; zero is a real value and shows as "~0 ms".
        if (offer.latency_ms < 0)
            snprintf(line, sizeof line, "Estimated latency: unknown");
        else
            snprintf(line, sizeof line, "Estimated latency: ~%d ms", offer.latency_ms);
        tui::text_colored(th.text_muted, line);
        if (state == 2) {
            snprintf(line, sizeof line, "Auto-declines in %ds", offer.seconds_left);
            // The countdown turns to the warning colour for the last stretch: 6 seconds left is
            // still drawn in the normal colour, 5 is not.
            tui::text_colored(offer.seconds_left < 6 ? th.warn : th.text, line);
            answer_buttons(th, t);
        } else {
            // Tests the copied name, not the shown text, because the shown text already holds
            // "Opponent" when the name is empty and would read oddly in this sentence.
            waiting_lines(th, name[0] ? shown : "the other player");
        }
    }
    ImGui::EndPopup();
}

}  // namespace

// Joins a queue and leaves the outcome in lobby_status, which the lobby list draws: cleared on
// success, otherwise the callback's own message or a fixed text if that is null or empty. A null
// queue_id is passed on as an empty string. Without a table or the join callback nothing changes.
void np_automatch_queue(LauncherModel *m, const char *queue_id) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t || !t->join_automatch) return;
    // Zero is success here, unlike automatch_queue_at and automatch_offer, where a nonzero result
    // means the struct was filled.
    if (t->join_automatch(t->user_data, queue_id ? queue_id : "") == 0) {
        m->lobby_status[0] = '\0';
        return;
    }
    const char *why = t->matchmaking_message ? t->matchmaking_message(t->user_data) : nullptr;
    copy_str(m->lobby_status, sizeof m->lobby_status, why && *why ? why : "Could not join the automatch queue.");
}

// Only prepares the state; the popup itself appears when draw_netplay_player_modal next runs and
// sees name_modal_open. The edit buffer starts from the effective name, or empty if there is none,
// and an error from an earlier attempt is dropped.
void np_open_name_modal(LauncherModel *m) {
    const char *name = np_effective_name(m);
    copy_str(m->name_edit, sizeof m->name_edit, name ? name : "");
    m->name_error[0] = '\0';
    m->name_modal_open = true;
}

void draw_netplay_automatch_modal(LauncherModel *m, const LauncherTheme &th) {
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (!t) return;
    void *ud = t->user_data;
    if (begin_np_modal("Automatch", m->automatch_modal_open)) {
        wrapped(th.text,
                "Pick a queue. The server owns these settings for the whole match -- both players agreed to them by "
                "queueing here, so neither side can change them once a pair is found.",
                460);
        // A missing count callback is treated as zero queues, so the player gets the warning line
        // instead of a blank dialog.
        const int n = t->automatch_queue_count ? t->automatch_queue_count(ud) : 0;
        if (n == 0) tui::text_colored(th.warn, "This server has no automatch queues.");
        for (int i = 0; i < n && t->automatch_queue_at; ++i) {
            NetplayQueueInfo q;
            memset(&q, 0, sizeof q);
            // A refused entry is skipped before PushID, which keeps the pushes and pops balanced.
            if (!t->automatch_queue_at(ud, i, &q)) continue;
            char id[49], label[65], description[129], release[53];
            np_copy_fixed(id, sizeof id, q.queue_id, sizeof q.queue_id);
            np_copy_fixed(label, sizeof label, q.label, sizeof q.label);
            np_copy_fixed(description, sizeof description, q.description, sizeof q.description);
            np_copy_fixed(release, sizeof release, q.release, sizeof q.release);
            ImGui::PushID(i);  // equal labels or "##" in a label cannot steer the id
            char button[96];
            snprintf(button, sizeof button, "%s##queue", label[0] ? label : id);
            if (tui::button(button, ImVec2(280, 34))) {
                // The picker closes whether or not the join worked, since a failure is reported in
                // lobby_status on the page behind it. The loop carries on afterwards so that PopID
                // and EndPopup still run.
                np_automatch_queue(m, id);
                m->automatch_modal_open = false;
                ImGui::CloseCurrentPopup();
            }
            if (description[0]) tui::text_colored(th.text_muted, description);
            if (release[0]) {
                char line[80];
                snprintf(line, sizeof line, "Release %s", release);
                tui::text_colored(th.text_muted, line);
            }
            ImGui::PopID();
        }
        if (tui::button("Cancel", ImVec2(120, 0))) {
            m->automatch_modal_open = false;
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    // Stands outside the picker's block so that an offer can appear after the picker has closed,
    // which is the usual case because choosing a queue closes it.
    draw_match_offer(m, th, t);
}

void draw_netplay_report_modal(LauncherModel *m, const LauncherTheme &th) {
    if (!begin_np_modal("Report Message", m->report_modal_open, 520)) return;
    tui::text_colored(th.text_muted, "Reporting a message from");
    ImGui::SameLine();
    char sender[96];
    np_display(m->report_sender, sender, sizeof sender);
    tui::text(sender);
    // The value is used as an index into kReasons just below and again when sending, so anything
    // outside 0 to 6 falls back to the first reason before either use.
    if (m->report_reason < 0 || m->report_reason > 6) m->report_reason = 0;
    tui::text_colored(th.text_muted, "Reason");
    ImGui::SetNextItemWidth(260);
    if (ImGui::BeginCombo("##report_reason", kReasons[m->report_reason].label)) {
        for (int i = 0; i < 7; ++i)
            if (tui::selectable(kReasons[i].label, i == m->report_reason)) m->report_reason = i;
        ImGui::EndCombo();
    }
    tui::text_colored(th.text_muted, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460);
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", m->report_note, sizeof m->report_note);
    wrapped(th.text_muted,
            "The server already has the message and records its own copy, along with a little of the conversation "
            "around it. Nothing is sent from here except the reason and your note.",
            460);
    if (m->report_error[0]) tui::text_colored(th.warn, m->report_error);
    // Leaves early, so this branch needs its own EndPopup to match the successful begin_np_modal.
    if (tui::button("Cancel", ImVec2(120, 0))) {
        m->report_modal_open = false;
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::SameLine();
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    // Sending needs both the callback and a message id. The same flag guards the send further
    // down, which uses t without another null check.
    const bool can_send = t && t->report_message && m->report_message_id[0];
    if (!can_send) ImGui::BeginDisabled();
    const bool send = tui::button("Send Report", ImVec2(150, 0));
    if (!can_send) ImGui::EndDisabled();
    if (send && can_send) {
        // The callback takes an array of ids with a count; this dialog reports a single message,
        // hence one element and a count of 1.
        const char *ids[1] = {m->report_message_id};
        if (t->report_message(t->user_data, ids, 1, kReasons[m->report_reason].id, m->report_note) == 0) {
            // On success the dialog goes away, so the confirmation is put in lobby_status for the
            // page. On failure it stays open with the reason and note intact for another try, and
            // the error shows from the next frame because its line has already been passed.
            copy_str(m->lobby_status, sizeof m->lobby_status, "Report sent to the moderation queue.");
            m->report_modal_open = false;
            ImGui::CloseCurrentPopup();
        } else {
            copy_str(m->report_error, sizeof m->report_error, "Could not send the report. Are you still connected?");
        }
    }
    ImGui::EndPopup();
}

namespace {

// The account part of the name modal; true when signed in.
bool account_part(LauncherModel *m, const LauncherTheme &th, const TarvexLauncherCNetplayCallbacks *t) {
    // With no usable sign-in nothing is drawn and the result is false, so save_name takes the
    // local-name path. A true result also proves that t is not null, and save_name relies on that.
    if (!t || !t->signin_state || !t->signin_available || !t->signin_available(t->user_data)) return false;
    void *ud = t->user_data;
    // The state is read once per frame. After a click on "Sign out" the function still returns
    // true for this frame, and the signed-out view follows when the callback reports the new
    // state.
    const int state = t->signin_state(ud);
    if (state == 2) {
        tui::text_colored(th.text_muted, "Signed in as");
        ImGui::SameLine(0, 6);
        const char *acct = t->account_name ? t->account_name(ud) : nullptr;
        char name[128];
        np_display(acct && *acct ? acct : "Signed in", name, sizeof name);
        tui::text_colored(th.good, name);
        const char *detail = t->account_detail ? t->account_detail(ud) : nullptr;
        if (detail && *detail) {
            char line[128];
            snprintf(line, sizeof line, "@%s", detail);
            tui::text_colored(th.text_muted, line);
        }
        if (tui::button("Sign out", ImVec2(120, 0))) {
            if (t->sign_out) t->sign_out(ud);
            m->name_error[0] = '\0';
        }
    } else if (state == 1) {
        tui::text_colored(th.accent2, "Waiting for Discord\xE2\x80\xA6");
        wrapped(th.text_muted, "Finish signing in on the page that opened in your browser, then come back here.", 360);
    } else {
        wrapped(th.text_muted,
                "Sign in with Discord so your name is yours across sessions. Online play requires sign-in; LAN does "
                "not.",
                360);
        if (tui::button("Sign in with Discord", ImVec2(200, 0)) && t->begin_signin) {
            if (t->begin_signin(ud) == 0) {
                m->name_error[0] = '\0';
            } else {
                const char *msg = t->signin_message ? t->signin_message(ud) : nullptr;
                // A start that fails at once goes into name_error, which the modal draws below the
                // name field. The message further down is separate and is read from the callback
                // while the state is 3.
                copy_str(m->name_error, sizeof m->name_error, msg && *msg ? msg : "Could not start the sign-in.");
            }
        }
        const char *msg = state == 3 && t->signin_message ? t->signin_message(ud) : nullptr;
        if (msg && *msg) wrapped(th.warn, msg, 360);
    }
    ImGui::Separator();
    return state == 2;
}

// Has to run between the modal's begin and its EndPopup, because CloseCurrentPopup acts on the
// popup being built. Clearing the flag is what keeps begin_np_modal from opening it again.
void close_name_modal(LauncherModel *m) {
    m->name_modal_open = false;
    m->name_error[0] = '\0';
    ImGui::CloseCurrentPopup();
}

// Checks the typed name, stores it and closes the modal; a rejected name leaves the modal open
// with the error set. Signed in, the name goes to the account and netplay_name stays as it was.
// Signed out, it goes to netplay_name, and a default lobby name follows it.
void save_name(LauncherModel *m, const TarvexLauncherCNetplayCallbacks *t, bool signed_in) {
    const char *const kRejected = "That name can't be used. Please pick another one.";
    void *ud = t ? t->user_data : nullptr;
    if (t && t->name_rejected && t->name_rejected(ud, m->name_edit)) {
        copy_str(m->name_error, sizeof m->name_error, kRejected);
        return;
    }
    if (signed_in) {
        if (t->set_account_name && t->set_account_name(ud, m->name_edit) != 0) {
            copy_str(m->name_error, sizeof m->name_error, kRejected);
            return;
        }
        if (t->set_player_name) t->set_player_name(ud, m->name_edit);
    } else {
        char old_default[128];
        // Built before netplay_name is overwritten, because it has to match the old name. With
        // "Ann" stored, an empty lobby name or "Ann's Lobby" counts as the default and is
        // replaced, while "Friday games" was typed by the player and is kept.
        snprintf(old_default, sizeof old_default, "%s's Lobby", m->settings.netplay_name);
        const bool default_name = !m->host_lobby_name[0] || strcmp(m->host_lobby_name, old_default) == 0;
        copy_str(m->settings.netplay_name, sizeof m->settings.netplay_name, m->name_edit);
        if (default_name) {
            char lobby[sizeof m->host_lobby_name];
            snprintf(lobby, sizeof lobby, "%.63s's Lobby", np_effective_name(m));
            copy_str(m->host_lobby_name, sizeof m->host_lobby_name, lobby);
        }
        if (t && t->set_player_name) t->set_player_name(ud, m->settings.netplay_name);
    }
    close_name_modal(m);
}

}  // namespace

void draw_netplay_player_modal(LauncherModel *m, const LauncherTheme &th) {
    if (!begin_np_modal("Player Name", m->name_modal_open)) return;
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    const bool signed_in = account_part(m, th, t);
    tui::text_colored(th.text_muted, signed_in ? "Display name (other players see this)" : "Player name");
    ImGui::SetNextItemWidth(320);
    const bool enter =
        ImGui::InputText("##player_name", m->name_edit, sizeof m->name_edit, ImGuiInputTextFlags_EnterReturnsTrue);
    // Refers to the last item, so it must come straight after the InputText. Typing clears the old
    // error, and otherwise the error stays up.
    if (ImGui::IsItemEdited())
        m->name_error[0] = '\0';
    else if (m->name_error[0])
        wrapped(th.warn, m->name_error, 320);
    if (tui::button("Cancel", ImVec2(120, 0))) {
        const char *name = np_effective_name(m);
        copy_str(m->name_edit, sizeof m->name_edit, name ? name : "");
        close_name_modal(m);
        // Without any name the player cannot stay on the netplay page, so cancelling leads to the
        // dashboard. Resetting name_modal_prompted lets draw_netplay ask again on the next visit.
        if (!m->name_edit[0]) {
            m->name_modal_prompted = false;
            launcher_model_set_view(m, kPageDashboard);
        }
        ImGui::EndPopup();
        return;
    }
    ImGui::SameLine();
    const bool empty = m->name_edit[0] == '\0';
    if (empty) ImGui::BeginDisabled();
    const bool save = tui::button("Save", ImVec2(120, 0));
    if (empty) ImGui::EndDisabled();
    // Enter in the text field arrives even while the Save button is disabled, so the empty check
    // is repeated here for both ways of saving.
    if ((save || enter) && !empty) save_name(m, t, signed_in);
    ImGui::EndPopup();
}
