// Emoji in launcher texts (each distinct cluster rendered once into a sprite
// that becomes a font glyph at a private-use code point, and mapped back
// before a text leaves the launcher), the chat panel shared by the lobby and
// the server chat, the country-flag marker and the player context menu.
// Peer texts are drawn as text, never used as formats, and every repeated row
// pushes its index as its ImGui id.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imgui_compat.h"
#include "launcher_ui.h"
#include "launcher_widgets.h"
#include "moderation.h"
#include "netplay_screens.h"

// Swaps emoji clusters for single font characters before a text is drawn, and swaps them back
// before it is sent. emoji_display cuts out each cluster and sprite_for returns its code point, a
// fixed base plus the cluster's index in g_emoji_sprites, which this map caches. emoji_restore
// reverses that sum, so the map, the list and the code points must change together. np_display
// adds a second pass for emoji that got no sprite, and peer names and messages are drawn through
// it. The chat panel hides messages according to the moderation entries that the player menu
// changes.
std::unordered_map<std::string, int> g_emoji_lookup;
// sprite_for renders through this pointer, so it can be replaced. On success the renderer must
// leave width * height * 4 bytes in pixels that free() can release.
bool (*g_emoji_renderer)(const char *, size_t, int, TarvexEmojiImage *) = tarvex_emoji_render;

namespace {

// Compared before a render, not after it, so the last accepted sprite may carry the total past
// this figure.
constexpr size_t kSpriteByteLimit = 0x7FFFFF;

const unsigned char *bytes(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

// One character's length by its lead byte; stray or cut sequences count 1.
size_t char_len(const unsigned char *s, size_t n) {
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // counts as 1. The caller must pass at least one byte, because s[0] is read without a test.
    auto cont = [&](size_t i) { return i < n && (s[i] & 0xC0) == 0x80; };
    if ((s[0] & 0xE0) == 0xC0 && cont(1)) return 2;
    if ((s[0] & 0xF0) == 0xE0 && cont(1) && cont(2)) return 3;
    if ((s[0] & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) return 4;
    return 1;
}

// Writes one to four bytes and no terminator, so callers use the returned length. For example 0xE9
// becomes C3 A9 and returns 2.
int utf8_encode(uint32_t cp, char *out) {
    if (cp < 0x80) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp < 0x800) {
        out[0] = (char)(0xC0 | (cp >> 6));
        out[1] = (char)(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = (char)(0xE0 | (cp >> 12));
        out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        out[2] = (char)(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = (char)(0xF0 | (cp >> 18));
    out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
    out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[3] = (char)(0x80 | (cp & 0x3F));
    return 4;
}

// The cluster's code point when it has (or now gets) a rendered sprite, else 0.
uint32_t sprite_for(const std::string &cluster) {
    // Failed renders are cached as well, with ready unset, so a cluster the renderer refused is
    // not tried again each time it is drawn.
    auto found = g_emoji_lookup.find(cluster);
    if (found != g_emoji_lookup.end()) {
        const EmojiSprite &s = g_emoji_sprites[(size_t)found->second];
        return s.ready ? s.code_point : 0;
    }
    // A full list or a spent byte budget returns 0 and stores nothing; the caller then keeps the
    // original bytes.
    if (g_emoji_sprites.size() >= (size_t)kEmojiSpriteMax || g_emoji_sprite_bytes > kSpriteByteLimit) return 0;
    EmojiSprite s;
    s.cluster = cluster;
    // The third sprite gets base + 2. Because emoji_restore turns the code point back into an
    // index, entries must not be removed or reordered one by one.
    s.code_point = kEmojiSpriteBase + (uint32_t)g_emoji_sprites.size();
    TarvexEmojiImage img{};
    if (g_emoji_renderer(cluster.data(), cluster.size(), g_emoji_px, &img)) {
        const size_t n = (size_t)img.width * img.height * 4;
        s.width = img.width;
        s.height = img.height;
        s.rgba.assign(img.pixels, img.pixels + n);
        free(img.pixels);
        g_emoji_sprite_bytes += n;
        s.ready = true;
        g_emoji_atlas_dirty = true;
    }
    // The size before push_back is the index the new entry will get, so this line has to run
    // first.
    g_emoji_lookup[cluster] = (int)g_emoji_sprites.size();
    g_emoji_sprites.push_back(std::move(s));
    return g_emoji_sprites.back().ready ? g_emoji_sprites.back().code_point : 0;
}

// The end of the cluster that starts with an element of `len` bytes at `at`.
size_t cluster_end(const unsigned char *s, size_t n, size_t at, size_t len) {
    size_t end = at + len;
    while (end < n) {
        uint32_t cp = 0;
        const int k = utf8_decode(s + end, n - end, &cp);
        // U+200D is the zero-width joiner, three bytes long. Two four-byte emoji joined by it end
        // 4 + 3 + 4 = 11 bytes after the start; any other character closes the cluster.
        if (cp != 0x200D) break;
        const size_t next = end + (size_t)k < n ? scan_element(s + end + k, n - end - k) : 0;
        if (!next) break;  // a dangling joiner stays outside
        end += (size_t)k + next;
    }
    return end;
}

}  // namespace

// Empties the cache as a whole. Text that still holds sprite characters loses its meaning here,
// since their indexes now point at nothing or at later sprites, so restore such text first.
void emoji_reset() {
    g_emoji_sprites.clear();
    g_emoji_lookup.clear();
    g_emoji_sprite_bytes = 0;
    g_emoji_atlas_dirty = false;
}

// The output is cleared before the input is read, so the two buffers must not overlap. A null
// input gives an empty text, and the result is terminated for every out_size above 0.
void emoji_display(const char *in, char *out, size_t out_size) {
    if (!out || out_size == 0) return;
    out[0] = '\0';
    if (!in) return;
    const unsigned char *s = bytes(in);
    const size_t n = strlen(in);
    size_t p = 0, q = 0;
    // Clips to the space left before the terminator; with no room it copies nothing.
    auto copy = [&](size_t from, size_t len) {
        const size_t room = out_size - 1 - q;
        if (len > room) len = room;
        memcpy(out + q, in + from, len);
        q += len;
    };
    while (p < n && q + 1 < out_size) {
        size_t e = p, elen = 0;
        while (e < n && (elen = scan_element(s + e, n - e)) == 0) e += char_len(s + e, n - e);
        if (e >= n) {
            copy(p, n - p);
            break;
        }
        const size_t end = cluster_end(s, n, e, elen);
        copy(p, e - p);
        // With no glyph size set, nothing is rendered and the cluster's own bytes are copied
        // through.
        const uint32_t cp = g_emoji_px > 0 ? sprite_for(std::string(in + e, end - e)) : 0;
        if (cp) {
            char enc[4];
            const int len = utf8_encode(cp, enc);
            if (q + (size_t)len >= out_size) break;  // the glyph does not fit: the text ends here
            memcpy(out + q, enc, (size_t)len);
            q += (size_t)len;
        } else {
            copy(e, end - e);
        }
        p = end;
    }
    out[q] = '\0';
}

// Takes no output size: out must hold 1024 bytes, 1023 of text plus the terminator.
void emoji_restore(const char *in, char *out) {
    const size_t kCap = 1023;
    size_t q = 0;
    const unsigned char *s = bytes(in ? in : "");
    const size_t n = strlen(reinterpret_cast<const char *>(s));
    for (size_t p = 0; p < n && q < kCap;) {
        size_t len = 1;
        const unsigned char c = s[p];
        if ((c & 0xE0) == 0xC0 && n - p >= 2) len = 2;
        else if ((c & 0xF0) == 0xE0 && n - p >= 3) len = 3;
        else if ((c & 0xF8) == 0xF0 && n - p >= 4) len = 4;
        uint32_t cp = 0;
        if (len > 1) utf8_decode(s + p, len, &cp);
        const char *piece = reinterpret_cast<const char *>(s + p);
        size_t piece_len = len;
        const size_t sprite_len = kEmojiSpriteBase >= 0x10000 ? 4 : 3;
        // Only code points inside the current sprite list are mapped back; other characters are
        // copied as they came.
        if (len == sprite_len && cp >= kEmojiSpriteBase && cp < kEmojiSpriteBase + g_emoji_sprites.size()) {
            const std::string &cluster = g_emoji_sprites[cp - kEmojiSpriteBase].cluster;
            piece = cluster.data();
            piece_len = cluster.size();
        }
        // A restored cluster is longer than its sprite character, so it is written whole or the
        // text ends before it.
        if (piece_len > 1 && q + piece_len > kCap) break;
        memcpy(out + q, piece, piece_len);
        q += piece_len;
        p += len;
    }
    out[q] = '\0';
}

// Runs emoji_display first, then replaces remaining emoji elements above U+FFFF by a private code
// point where one exists. The result is for drawing: emoji_restore looks up sprites only, so send
// the original text instead.
void np_display(const char *in, char *out, size_t size) {
    char shown[1024];
    emoji_display(in, shown, sizeof shown < size ? sizeof shown : size);
    const unsigned char *s = bytes(shown);
    const size_t n = strlen(shown);
    size_t q = 0;
    for (size_t p = 0; p < n && q + 1 < size;) {
        size_t len = scan_element(s + p, n - p);
        uint32_t first = 0;
        if (len) utf8_decode(s + p, n - p, &first);
        const uint32_t glyph = len && first > 0xFFFF ? tarvex_emoji_private_code_point(s + p, len) : 0;
        if (glyph) {
            // Reserves three bytes plus the terminator, which relies on these private code points
            // lying below 0x10000.
            if (q + 3 >= size) break;
            q += (size_t)utf8_encode(glyph, out + q);
        } else {
            if (!len) len = char_len(s + p, n - p);
            if (q + len >= size) break;
            memcpy(out + q, shown + p, len);
            q += len;
        }
        p += len;
    }
    out[q] = '\0';
}

// Rewrites the field after each edit so that typed or pasted emoji turn into sprites at once. It
// goes through the restored text because a new character can join or split a cluster that is
// already shown as one sprite.
int emoji_input_callback(ImGuiInputTextCallbackData *d) {
    if (d->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    char restored[1024], shown[1024];
    emoji_restore(d->Buf, restored);
    emoji_display(restored, shown, sizeof shown);
    const size_t shown_len = strlen(shown);
    // Unchanged text is left alone, and so is text whose new form would not fit the field.
    if (strcmp(shown, d->Buf) == 0 || shown_len >= (size_t)d->BufSize) return 0;
    int cursor = d->CursorPos < 0 ? 0 : d->CursorPos;
    if (cursor > d->BufTextLen) cursor = d->BufTextLen;
    if (cursor > 1023) cursor = 1023;
    // The new cursor is found by sending the text before the old cursor through the same two steps
    // and measuring the result.
    char head[1024], head_restored[1024], head_shown[1024];
    memcpy(head, d->Buf, (size_t)cursor);
    head[cursor] = '\0';
    emoji_restore(head, head_restored);
    emoji_display(head_restored, head_shown, sizeof head_shown);
    const int new_cursor = (int)strlen(head_shown);
    d->DeleteChars(0, d->BufTextLen);
    d->InsertChars(0, shown);
    // Set after the delete and insert, because both of them move the cursor themselves.
    d->CursorPos = d->SelectionStart = d->SelectionEnd = new_cursor;
    d->BufDirty = true;
    return 0;
}

// Returns 0 for an account without an entry, otherwise the entry's kind; the player menu stores 1
// for ignored and 2 for blocked. The bounded compare copes with an id that fills its array.
int np_moderation_state(const char *account_id) {
    if (!account_id || !*account_id) return 0;
    for (int i = 0; i < tarvex_moderation::g_count; ++i) {
        const tarvex_moderation::Entry &e = tarvex_moderation::g_entries[i];
        if (strncmp(e.id, account_id, sizeof e.id) == 0) return e.kind;
    }
    return 0;
}

// The caller owns the input buffer, of at least 256 bytes, the last serial and the refocus flag,
// which carry state from frame to frame.
void draw_chat_panel(LauncherModel *m, const LauncherTheme &th, const ChatPanelIo &io, const char *id,
                     const char *title, const char *empty_text, const char *input_hint, const char *unavailable_text,
                     char *input, uint32_t *last_serial, bool *refocus) {
    ImGui::PushID(id);
    tui::text_colored(th.accent2, title);
    // Leaves the input row plus 10 pixels free: with 300 available and a 20 pixel row the log gets
    // 270.
    float log_h = ImGui::GetContentRegionAvail().y - (ImGui::GetFrameHeight() + 10);
    if (log_h < 80) log_h = 80;
    const int n = io.count ? io.count(io.user_data) : 0;
    uint32_t serial = 0;
    if (begin_child("##chat_log", ImVec2(0, log_h), kChildBorder, 0)) {
        ImGui::PushTextWrapPos(0);
        if (n < 1) tui::text_colored(th.text_muted, empty_text);
        for (int i = 0; i < n; ++i) {
            NetplayChatMessage msg;
            memset(&msg, 0, sizeof msg);
            if (!io.message_at(io.user_data, i, &msg)) continue;
            // Taken before the moderation test, so a hidden message also counts as the newest one.
            serial = (uint32_t)msg.serial;
            char sender[65], account[41], message_id[41], text[257];
            np_copy_fixed(sender, sizeof sender, msg.sender, sizeof msg.sender);
            np_copy_fixed(account, sizeof account, msg.account_id, sizeof msg.account_id);
            np_copy_fixed(message_id, sizeof message_id, msg.message_id, sizeof msg.message_id);
            np_copy_fixed(text, sizeof text, msg.text, sizeof msg.text);
            ImGui::PushID(i);
            char shown[640];
            if (msg.is_notice) {
                np_display(text, shown, sizeof shown);
                tui::text_colored(th.text_muted, shown);
            } else if (msg.is_own || !account[0] || np_moderation_state(account) == 0) {
                char name[128];
                np_display(sender[0] ? sender : "?", name, sizeof name);
                tui::text_colored(msg.is_own ? th.good : th.accent, name);
                // Must directly follow the name, because the menu opens on a right click on the
                // last drawn item.
                if (!msg.is_own) np_player_menu(m, th, account, sender, message_id);
                ImGui::SameLine(0, 6);
                np_display(text, shown, sizeof shown);
                tui::text_wrapped(shown);
            }
            ImGui::PopID();
        }
        ImGui::PopTextWrapPos();
        // Scrolls only when the newest serial changed, so a reader who has scrolled up is not
        // pulled down each frame.
        if (serial != *last_serial) {
            ImGui::SetScrollHereY(1.0f);
            *last_serial = serial;
        }
    }
    end_child();
    // The 80 pixels are the 72 wide Send button and the 8 pixel gap before it.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 80);
    if (*refocus) {
        ImGui::SetKeyboardFocusHere();
        *refocus = false;
    }
    const bool enter = ImGui::InputTextWithHint("##chat_edit", input_hint, input, 256,
                                                ImGuiInputTextFlags_EnterReturnsTrue |
                                                    ImGuiInputTextFlags_CallbackEdit,
                                                emoji_input_callback);
    // Takes effect on the next frame, since the focus call has to come before the field it applies
    // to.
    if (enter) *refocus = true;
    ImGui::SameLine(0, 8);
    const bool send = tui::button("Send", ImVec2(72, 0));
    if (enter || send) {
        const char *start = input;
        while (*start == ' ') ++start;
        if (*start) {
            size_t len = strlen(input);
            while (len > 0 && input[len - 1] == ' ') input[--len] = '\0';
            char restored[1024];
            emoji_restore(start, restored);
            // A return of 0 means sent and empties the field; otherwise the typed text stays for
            // another try.
            if (io.send && io.send(io.user_data, restored) == 0)
                input[0] = '\0';
            else
                copy_str(m->lobby_status, sizeof m->lobby_status, unavailable_text);
        }
    }
    ImGui::PopID();
}

// Draws nothing unless the code starts with two ASCII letters. After a flag or marker it stays on
// the same line, so the caller draws the name next.
void np_draw_country_flag(const LauncherTheme &th, const char *country) {
    if (!country || !country[0] || !country[1]) return;
    // Clearing bit 0x20 turns lower case into upper case; digits and signs it mangles are thrown
    // out by the range test below.
    const char a = (char)(country[0] & ~0x20), b = (char)(country[1] & ~0x20);
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return;
    if (!g_probed) {
        g_probed = true;
        g_backend = 0;
    }
    // The table has one cell per letter pair: "US" is 20 * 26 + 18 = 538.
    const bool drawable = (g_backend != 0 && g_backend != 1) || (g_sheet && g_present[(a - 'A') * 26 + (b - 'A')]);
    if (drawable) {
        char flag[9], shown[32];
        // Each letter becomes a regional indicator of four bytes, so the pair fills eight and the
        // ninth is the terminator.
        utf8_encode(0x1F1E6 + (uint32_t)(a - 'A'), flag);
        utf8_encode(0x1F1E6 + (uint32_t)(b - 'A'), flag + 4);
        flag[8] = '\0';
        np_display(flag, shown, sizeof shown);
        tui::text(shown);
        if (ImGui::IsItemHovered()) {
            const char tip[3] = {a, b, '\0'};
            tui::tooltip(tip);
        }
    } else {
        const char marker[5] = {'[', a, b, ']', '\0'};
        tui::text_colored(th.text_muted, marker);
    }
    ImGui::SameLine(0, 6);
}

// Call it right after the item it belongs to and inside an id scope of its own, as the popup name
// is the same for all rows. Without a message_id the report entry is left out.
void np_player_menu(LauncherModel *m, const LauncherTheme &th, const char *account_id, const char *name,
                    const char *message_id) {
    if (!m || m->netplay_list_mode != 2) return;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("##player_menu");
    if (!ImGui::BeginPopup("##player_menu")) return;
    char shown[96];
    np_display(name && *name ? name : "Player", shown, sizeof shown);
    tui::text_colored(th.text_muted, shown);
    ImGui::Separator();
    if (!account_id || !*account_id) {
        tui::text_colored(th.text_muted, "Signed-out players cannot be ignored:");
        tui::text_colored(th.text_muted, "there is no account to remember.");
        ImGui::EndPopup();
        return;
    }
    const int state = np_moderation_state(account_id);
    // Switches between 0 and 1. It is disabled while the player is blocked, so a click cannot
    // weaken a block to an ignore.
    if (ImGui::MenuItem("Ignore Player", nullptr, state != 0, state != 2))
        tarvex_moderation_set(account_id, name ? name : "", state == 0 ? 1 : 0);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        tui::tooltip(state == 2 ? "Already blocked, which includes this" : "Hide their chat. They can still be in your lobby.");
    // Unblocking goes to 0, even if the player had been ignored before the block.
    if (ImGui::MenuItem("Block Player", nullptr, state == 2))
        tarvex_moderation_set(account_id, name ? name : "", state == 2 ? 0 : 2);
    if (ImGui::IsItemHovered())
        tui::tooltip("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.");
    const TarvexLauncherCNetplayCallbacks *t = np_table(m);
    if (message_id && *message_id && t && t->report_message) {
        ImGui::Separator();
        if (ImGui::MenuItem("Report Message...")) {
            // Copied into the model because the report dialog outlives this row's local strings.
            copy_str(m->report_message_id, sizeof m->report_message_id, message_id);
            copy_str(m->report_sender, sizeof m->report_sender, name && *name ? name : "Player");
            m->report_reason = 0;
            m->report_note[0] = m->report_error[0] = '\0';
            m->report_modal_open = true;
        }
        if (ImGui::IsItemHovered())
            tui::tooltip("Send this line to the server's moderation queue. The server records what IT relayed, not "
                         "text from here.");
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Moderation list...")) m->blocklist_open = true;
    ImGui::EndPopup();
}
