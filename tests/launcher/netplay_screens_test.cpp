// The netplay pages, modals and emoji text drawn headless against the
// scripted FakeNetplay table: mode cards with an injected clock, the lobby
// list layout, the report and chat rules, flag markers, and the emoji display
// form with a test renderer that draws squares.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <imgui_internal.h>

#include "launcher_ui.h"
#include "launcher_widgets.h"
#include "netplay_fixture.h"

namespace {

// Draws the pages and modals frame by frame, looks up what was drawn through the probe, clicks it
// and checks the model or the calls the fake received. A change to the model, the fake or s_now
// shows only after another frame, so tests draw before they look something up, and modals get a
// few frames to settle. The emoji tests need no window: they run the conversion functions on plain
// buffers, with the global sprite tables reset around each test. The last test checks the guess of
// the local player's seat.
TEST_F(NetplayUi, OnlineCardWhileASavedSignInIsChecked) {
    HeadlessUi ui;
    m->page = 8;
    // State 1 means the saved sign-in is still being checked. The first frame at 100.0 starts the
    // wait, so the frames below come 4 and 6 seconds into it.
    fake.signin = 1;
    s_now = 100.0;
    ui.frame(m);
    s_now = 104.0;
    ui.frame(m);
    const ProbeItem *card = ui_probe_find("Online Netplay", "card");
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->enabled);
    EXPECT_NE(ui_probe_find("Checking your saved sign-in\xE2\x80\xA6"), nullptr);
    s_now = 106.0;
    ui.frame(m);
    // Six seconds in, the card is usable although the check has not ended, and the text changes to
    // say so. The limit therefore lies between 4 and 6 seconds.
    EXPECT_TRUE(ui_probe_find("Online Netplay", "card")->enabled);
    EXPECT_NE(ui_probe_find("Still checking your saved sign-in. Online play requires sign-in."), nullptr);
    // Without the sign-in slots but with a server: enabled, and it leads to the sign-in page.
    fake.table.begin_signin = nullptr;
    fake.table.signin_available = nullptr;
    fake.signin = 0;
    ui.frame(m);
    ASSERT_TRUE(ui.click(m, "Online Netplay", "card"));
    EXPECT_EQ(m->page, 9);
    ui.frame(m);
    ASSERT_TRUE(ui.click(m, "Sign in with Discord"));
    // The button is still drawn without the slot, but clicking it must not call the null pointer.
    EXPECT_FALSE(fake.called("begin_signin"));
}

TEST_F(NetplayUi, SignInRetryAfterTenSeconds) {
    HeadlessUi ui;
    m->page = 9;
    fake.signin = 1;
    s_now = 200.0;
    ui.frame(m);
    // Nine seconds after the first frame there is no retry button yet; at 11 seconds there is.
    // Both times count from the frame at 200.0.
    s_now = 209.0;
    ui.frame(m);
    EXPECT_EQ(ui_probe_find("Retry Discord Sign In"), nullptr);
    s_now = 211.0;
    ui.frame(m);
    ASSERT_TRUE(ui.click(m, "Retry Discord Sign In"));
    EXPECT_EQ(fake.count("begin_signin"), 1);
    // Once the state says signed in, the next frame leaves the sign-in page for the lobby page by
    // itself, with no click.
    fake.signin = 2;
    ui.frame(m);
    EXPECT_EQ(m->page, 3);
    EXPECT_EQ(m->netplay_list_mode, 2);
}

TEST_F(NetplayUi, PlayersOnlineNeedEightHundredEightyPixels) {
    fake.signin = 2;
    fake.connected = true;
    NetplayOnlinePlayer p{};
    // ImGui treats "##" in a label as the start of a hidden id, so a name containing it is a
    // useful one to draw.
    snprintf(p.name, sizeof p.name, "Bo##b");
    fake.online = {p};
    // The two widths lie on either side of the limit: the list is missing at 879 and present at
    // 880. A new HeadlessUi per width keeps layout state from one round out of the next.
    for (const float width : {879.0f, 880.0f}) {
        SCOPED_TRACE(width);
        HeadlessUi ui(1280, 800);
        m->page = 3;
        m->netplay_list_mode = 2;
        // Passes its own drawing function, because the width under test is that of the page's
        // content area and not of the window.
        ui.frame(m, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1280, 800));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::BeginChild("content", ImVec2(width, 760), false);  // no padding: the content is `width` wide
            draw_netplay(m, ui.theme);
            ImGui::EndChild();
            ImGui::End();
        });
        EXPECT_EQ(ui_probe_find("PLAYERS ONLINE") != nullptr, width >= 880);
    }
}

TEST_F(NetplayUi, ReportReasonOutOfRangeSendsTheFirst) {
    HeadlessUi ui;
    copy_str(m->report_message_id, sizeof m->report_message_id, "msg-7");
    copy_str(m->report_sender, sizeof m->report_sender, "Bob");
    // A reason outside the list must not be used as an index. The report goes out with the first
    // reason, "harassment".
    m->report_reason = 9;
    m->report_modal_open = true;
    ui.frames(m, 3);  // an auto-sized modal settles on its second frame
    ASSERT_TRUE(ui.click(m, "Send Report"));
    EXPECT_TRUE(fake.called("report_message:msg-7|harassment|"));
    EXPECT_STREQ(m->lobby_status, "Report sent to the moderation queue.");
    EXPECT_FALSE(m->report_modal_open);
}

TEST_F(NetplayUi, SpacesOnlyChatIsNotSent) {
    HeadlessUi ui;
    // The panel knows only these three callbacks. Each receives the netplay table as its user data
    // and passes that table's own user_data on to the real slot.
    const ChatPanelIo io{&fake.table, [](void *ud, const char *t) {
                             auto *tab = static_cast<TarvexLauncherCNetplayCallbacks *>(ud);
                             return tab->lobby_chat_send(tab->user_data, t);
                         },
                         [](void *ud) {
                             auto *tab = static_cast<TarvexLauncherCNetplayCallbacks *>(ud);
                             return tab->lobby_chat_count(tab->user_data);
                         },
                         [](void *ud, int i, NetplayChatMessage *out) {
                             auto *tab = static_cast<TarvexLauncherCNetplayCallbacks *>(ud);
                             return tab->lobby_chat_at(tab->user_data, i, out);
                         }};
    char input[256] = "   ";
    // The panel takes pointers to these, so they live outside the drawing function and keep their
    // values from frame to frame.
    uint32_t serial = 0;
    bool refocus = false;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 300));
        ImGui::Begin("chat", nullptr, ImGuiWindowFlags_NoDecoration);
        draw_chat_panel(m, ui.theme, io, "lobby_chat", "CHAT", "No messages yet.", "Say hi", "Chat is unavailable.",
                        input, &serial, &refocus);
        ImGui::End();
    };
    ui.frame(m, draw);
    // Moves, presses and releases in separate frames, because ImGui reports a click when the
    // button is released over the item it was pressed on. The position comes from the last frame
    // drawn, so a frame has to come before the first call.
    auto click_send = [&] {
        ui.mouse = ui_probe_find("Send")->centre();
        ui.frame(m, draw);
        ui.mouse_down = true;
        ui.frame(m, draw);
        ui.mouse_down = false;
        ui.frame(m, draw);
    };
    click_send();
    EXPECT_FALSE(fake.called("lobby_chat_send"));
    EXPECT_STREQ(input, "   ");
    copy_str(input, sizeof input, "  hi  ");
    // A result of 1 means the message was refused. The text stays in the box for another try, and
    // the panel's unavailable text goes to the status line.
    fake.chat_send_result = 1;
    click_send();
    EXPECT_TRUE(fake.called("lobby_chat_send:hi"));
    EXPECT_STREQ(input, "  hi");  // kept without its trailing spaces
    EXPECT_STREQ(m->lobby_status, "Chat is unavailable.");
    // With 0 the message is accepted, and only then is the box emptied.
    fake.chat_send_result = 0;
    click_send();
    EXPECT_STREQ(input, "");
}

TEST_F(NetplayUi, PlayerMenuIgnoresBlocksAndClears) {
    // A folder of its own: /tmp is shared with other runs of this test.
    static char s_moderation_dir[] = "/tmp/moderation_XXXXXX";
    // mkdtemp replaces the X's in place, so the array has to be writable and holds the real folder
    // name from here on.
    ASSERT_NE(mkdtemp(s_moderation_dir), nullptr);
    tarvex_moderation_load(s_moderation_dir);
    m->netplay_list_mode = 2;
    HeadlessUi ui;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("names", nullptr, ImGuiWindowFlags_NoDecoration);
        tui::text("Bob");
        // Follows the text directly, since the menu opens on a right-click on the name drawn just
        // before it.
        np_player_menu(m, ui.theme, "acct-bob", "Bob", "msg-1");
        ImGui::End();
    };
    // Right-clicks the name, then left-clicks a menu entry.
    auto choose = [&](const char *entry) {
        ui.frame(m, draw);
        ui.mouse = ui_probe_find("Bob")->centre();
        ui.frame(m, draw);
        // Button 1 is the right one. It is set in ImGui's input directly, while ui.mouse_down
        // serves for the left click further down.
        ImGui::GetIO().MouseDown[1] = true;
        ui.frame(m, draw);
        ImGui::GetIO().MouseDown[1] = false;
        ui.frame(m, draw);
        ImVec2 at{-1, -1};
        // The menu is found as an active popup window, and its position is the base for the click
        // below.
        for (ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_Popup)) at = ImVec2(w->Pos.x + 20, w->Pos.y);
        // A failed ASSERT returns only from this lambda, which is why the lambda must return void.
        ASSERT_GE(at.x, 0) << "no menu open";
        const float line = ImGui::GetTextLineHeightWithSpacing();
        // The entry's position is worked out from line heights. "Block Player" is index 1 and lies
        // 2.5 lines plus 4 pixels below the padding: one line for the name, a few pixels for the
        // separator, one line for the entry above and half of its own.
        const int index = strcmp(entry, "Ignore Player") == 0 ? 0 : strcmp(entry, "Block Player") == 0 ? 1 : 2;
        // Name, separator, then the entries.
        ui.mouse = ImVec2(at.x, at.y + ImGui::GetStyle().WindowPadding.y + line * (1.5f + index) + 4);
        ui.frame(m, draw);
        ui.mouse_down = true;
        ui.frame(m, draw);
        ui.mouse_down = false;
        ui.frame(m, draw);
    };
    // The order matters, because each entry is a switch: choosing it once sets the state, 1 for
    // ignored or 2 for blocked, and choosing it again returns it to 0.
    const struct {
        const char *entry;
        int state;
    } steps[] = {{"Ignore Player", 1}, {"Ignore Player", 0}, {"Block Player", 2}, {"Block Player", 0}};
    for (const auto &step : steps) {
        choose(step.entry);
        EXPECT_EQ(np_moderation_state("acct-bob"), step.state) << step.entry;
    }
    const std::string file = std::string(s_moderation_dir) + "/moderation.ini";
    // rmdir removes only an empty folder, so the file saved by the menu has to go first.
    remove(file.c_str());
    rmdir(s_moderation_dir);
}

// A theme colour packed as ImGui packs it (red in the low byte).
uint32_t packed(const LvkColor &c) {
    // Adding 0.5 rounds to the nearest step: 1.0 gives 255, and 0.5 gives 127.5 + 0.5 = 128.
    auto b = [](float v) { return (uint32_t)(v * 255.0f + 0.5f); };
    return b(c.r) | b(c.g) << 8 | b(c.b) << 16 | b(c.a) << 24;
}

TEST_F(NetplayUi, MatchOfferCountdownWarnsBelowSixSeconds) {
    HeadlessUi ui;
    // State 2 stands for a match on offer, and drawing a frame in that state is enough to open the
    // modal.
    fake.automatch = 2;
    snprintf(fake.offer.name, sizeof fake.offer.name, "Rival");
    fake.offer.latency_ms = -1;
    // The two values around the limit: 5 seconds are drawn in the warning colour, 6 in the normal
    // text colour.
    for (const int left : {5, 6}) {
        fake.offer.seconds_left = left;
        ui.frames(m, 2);
        const std::string line = "Auto-declines in " + std::to_string(left) + "s";
        const ProbeItem *item = ui_probe_find(line);
        ASSERT_NE(item, nullptr) << line;
        EXPECT_EQ(item->color, packed(left < 6 ? ui.theme.warn : ui.theme.text)) << line;
        EXPECT_NE(ui_probe_find("Estimated latency: unknown"), nullptr);
    }
    ASSERT_TRUE(ui.click(m, "Accept"));
    EXPECT_TRUE(fake.called("answer_automatch:1"));
    // When the offer is gone from the service, the modal closes on its own and its button is no
    // longer drawn.
    fake.automatch = 0;
    ui.frames(m, 2);
    EXPECT_FALSE(m->match_offer_open);
    EXPECT_EQ(ui_probe_find("Accept"), nullptr);
}

TEST_F(NetplayUi, AutomatchQueuesShowTheirIdWithoutALabel) {
    NetplayQueueInfo ranked{}, casual{};
    // No label is set for this queue, so its button has to show the id.
    snprintf(ranked.queue_id, sizeof ranked.queue_id, "ranked-1v1");
    snprintf(casual.queue_id, sizeof casual.queue_id, "casual");
    snprintf(casual.label, sizeof casual.label, "Casual");
    snprintf(casual.release, sizeof casual.release, "1.2");
    fake.queues = {ranked, casual};
    m->automatch_modal_open = true;
    HeadlessUi ui;
    ui.frames(m, 3);
    EXPECT_NE(ui_probe_find("ranked-1v1", "button"), nullptr);
    EXPECT_NE(ui_probe_find("Release 1.2"), nullptr);
    ASSERT_TRUE(ui.click(m, "Casual", "button"));
    // The service receives the queue's id, not the label on the button, and the modal closes after
    // joining.
    EXPECT_TRUE(fake.called("join_automatch:casual"));
    EXPECT_FALSE(m->automatch_modal_open);
}

TEST_F(NetplayUi, RenamingKeepsATypedLobbyNameAndFollowsTheDefault) {
    const struct {
        // "Ann's Lobby" is the default built from the old name, so it follows the rename, as does
        // an empty one. "Speedruns" was typed by the player and stays.
        const char *lobby_before, *lobby_after;
    } cases[] = {{"Ann's Lobby", "Zed's Lobby"}, {"Speedruns", "Speedruns"}, {"", "Zed's Lobby"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lobby_before);
        HeadlessUi ui;
        // Set again for each row, because the row before it saved "Zed". It must come before the
        // modal opens, which copies the name into the edit field.
        copy_str(m->settings.netplay_name, sizeof m->settings.netplay_name, "Ann");
        copy_str(m->host_lobby_name, sizeof m->host_lobby_name, c.lobby_before);
        np_open_name_modal(m);
        EXPECT_STREQ(m->name_edit, "Ann");
        // Writes the edit field directly in place of simulated typing; Save reads the name from
        // there.
        copy_str(m->name_edit, sizeof m->name_edit, "Zed");
        ui.frames(m, 3);
        ASSERT_TRUE(ui.click(m, "Save"));
        EXPECT_STREQ(m->settings.netplay_name, "Zed");
        EXPECT_STREQ(m->host_lobby_name, c.lobby_after);
        EXPECT_FALSE(m->name_modal_open);
    }
    EXPECT_TRUE(fake.called("set_player_name:Zed"));
    // A rejected name never reaches the player's name.
    HeadlessUi ui;
    fake.reject_names = 1;
    np_open_name_modal(m);
    copy_str(m->name_edit, sizeof m->name_edit, "Rude");
    ui.frames(m, 3);
    ASSERT_TRUE(ui.click(m, "Save"));
    // "Zed" is still there from the last row of the loop, so the refusal changed nothing but the
    // error text, and the modal stays open.
    EXPECT_STREQ(m->settings.netplay_name, "Zed");
    EXPECT_STREQ(m->name_error, "That name can't be used. Please pick another one.");
    EXPECT_TRUE(m->name_modal_open);
}

TEST_F(NetplayUi, CancellingTheNameModalWithoutANameLeavesNetplay) {
    HeadlessUi ui;
    m->settings.netplay_name[0] = '\0';
    // Starts on the lobby page, so that the return to page 0 after Cancel shows that the player
    // was really sent away.
    launcher_model_set_view(m, 3);
    m->name_modal_prompted = true;
    np_open_name_modal(m);
    ui.frames(m, 3);
    ASSERT_TRUE(ui.click(m, "Cancel"));
    EXPECT_FALSE(m->name_modal_open);
    // The mark is cleared along with the modal, so a later visit does not count as already
    // prompted.
    EXPECT_FALSE(m->name_modal_prompted);
    EXPECT_EQ(m->page, 0);
}

TEST_F(NetplayUi, TwoConsoleLobbyFixesFourPlayers) {
    HeadlessUi ui;
    fake.two_console = 1;
    // Type 1 is the lobby spread over two consoles. Drawing the modal with it is enough to set the
    // number of players to 4; nothing is clicked.
    fake.type = 1;
    copy_str(m->network_status, sizeof m->network_status, "192.168.1.4");
    m->host_modal_open = true;
    ui.frames(m, 3);
    EXPECT_EQ(m->host_max_players, 4);
    const ProbeItem *note = ui_probe_find("(set by lobby type)");
    EXPECT_NE(note, nullptr);
    EXPECT_NE(ui_probe_find("P1/P2 on console A, P3/P4 on console B"), nullptr);
}

TEST(CountryFlag, CodesWithoutAFlagSheetShowBracketedLetters) {
    HeadlessUi ui;
    // Two letters in either case are shown in capitals. A digit, a single letter or an empty code
    // draws nothing.
    const struct {
        const char *code, *shown;
    } cases[] = {{"us", "[US]"}, {"DE", "[DE]"}, {"U1", nullptr}, {"U", nullptr}, {"", nullptr}};
    for (const auto &c : cases) {
        // No model is needed, since the callback draws only the flag.
        ui.frame(nullptr, [&] {
            ImGui::Begin("flags");
            np_draw_country_flag(ui.theme, c.code);
            ImGui::End();
        });
        const ProbeItem *t = c.shown ? ui_probe_find(c.shown) : nullptr;
        EXPECT_EQ(t != nullptr, c.shown != nullptr) << c.code;
        EXPECT_EQ(ui_probe_count("[U1]"), 0);
    }
}

// Squares of the glyph height for any cluster.
bool square_renderer(const char *, size_t, int px, TarvexEmojiImage *out) {
    out->width = out->height = px;
    // Four zeroed bytes per pixel, so a px of 4 allocates 64 bytes. Nothing here frees them: the
    // image is handed to the caller.
    out->pixels = static_cast<uint8_t *>(calloc((size_t)px * px, 4));
    return true;
}

// The renderer, the glyph size and the sprite tables are globals, so SetUp saves or clears them
// and TearDown puts them back. Otherwise sprite numbers would depend on which tests ran before.
struct Emoji : ::testing::Test {
    void SetUp() override {
        emoji_reset();
        g_emoji_renderer = square_renderer;
        saved_px = g_emoji_px;
        g_emoji_px = 4;
    }
    void TearDown() override {
        emoji_reset();
        g_emoji_renderer = tarvex_emoji_render;
        g_emoji_px = saved_px;
    }
    int saved_px = 0;
    // The UTF-8 text of sprite number i. The code point may need three or four bytes depending on
    // the sprite base, so both forms are handled and the tests ask for the size instead of
    // assuming it.
    static std::string glyph(int i) {
        const uint32_t cp = kEmojiSpriteBase + (uint32_t)i;
        std::string s;
        if (cp >= 0x10000) {
            s += (char)(0xF0 | (cp >> 18));
            s += (char)(0x80 | ((cp >> 12) & 0x3F));
        } else {
            s += (char)(0xE0 | (cp >> 12));
        }
        s += (char)(0x80 | ((cp >> 6) & 0x3F));
        s += (char)(0x80 | (cp & 0x3F));
        return s;
    }
    // The size may be at most that of the local buffer and must not be 0: nothing would be written
    // then, and an uninitialised buffer would be returned.
    static std::string display(const char *in, size_t size = 1024) {
        char out[1024];
        emoji_display(in, out, size);
        return out;
    }
};

const char *const kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // man ZWJ woman ZWJ girl
const char *const kGrin = "\xF0\x9F\x98\x80";

TEST_F(Emoji, ClustersBecomeOneGlyphAndComeBack) {
    const std::string text = std::string("hi ") + kFamily + " " + kGrin + kGrin;
    // The family is five code points but takes one sprite, number 0. The repeated grin shares
    // number 1, so only two sprites exist.
    EXPECT_EQ(display(text.c_str()), "hi " + glyph(0) + " " + glyph(1) + glyph(1));
    ASSERT_EQ(g_emoji_sprites.size(), 2u);
    EXPECT_EQ(g_emoji_sprites[0].cluster, kFamily);
    EXPECT_TRUE(g_emoji_atlas_dirty);
    char back[1024];
    emoji_restore(display(text.c_str()).c_str(), back);
    EXPECT_EQ(back, text);
    // A joiner with nothing after it stays outside the cluster.
    const std::string dangling = std::string(kGrin) + "\xE2\x80\x8D" + "a";
    EXPECT_EQ(display(dangling.c_str()), glyph(1) + "\xE2\x80\x8D" + "a");
    // A private-use code point no sprite owns passes through.
    const std::string stranger = glyph(900);
    emoji_restore(stranger.c_str(), back);
    EXPECT_EQ(back, stranger);
}

TEST_F(Emoji, LimitsAndSmallBuffers) {
    char out[16] = "untouched";
    emoji_display(kGrin, out, 0);
    EXPECT_STREQ(out, "untouched");  // size 0 writes nothing
    // No glyph can be drawn at size 0. SetUp's value is put back below, because the remaining
    // checks need sprites.
    g_emoji_px = 0;
    EXPECT_EQ(display(kGrin), kGrin);  // no glyph size: text kept, no sprite
    EXPECT_TRUE(g_emoji_sprites.empty());
    g_emoji_px = 4;
    // The glyph does not fit: the text ends before it.
    const size_t glyph_len = glyph(0).size();
    // The size includes the terminating zero. "ab", the glyph and the zero need 3 plus the glyph's
    // length, so one byte less drops the whole glyph, and the "cd" after it as well.
    EXPECT_EQ(display((std::string("ab") + kGrin + "cd").c_str(), 2 + glyph_len), "ab");
    EXPECT_EQ(display((std::string("ab") + kGrin + "cd").c_str(), 3 + glyph_len), "ab" + glyph(0));
    // The 1,025th distinct cluster stays text and is not recorded.
    emoji_reset();
    std::vector<std::string> clusters;
    // The first range yields 843 clusters once the five skin tones are left out, the second 128,
    // and the last supplies the remaining 54 of the 1,025.
    const uint32_t ranges[][2] = {{0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}};
    for (const auto &r : ranges)
        for (uint32_t cp = r[0]; cp <= r[1] && clusters.size() < 1025; ++cp) {
            if (cp >= 0x1F3FB && cp <= 0x1F3FF) continue;  // skin tones modify, they are not elements
            clusters.push_back({(char)(0xF0 | (cp >> 18)), (char)(0x80 | ((cp >> 12) & 0x3F)),
                                (char)(0x80 | ((cp >> 6) & 0x3F)), (char)(0x80 | (cp & 0x3F))});
        }
    ASSERT_EQ(clusters.size(), 1025u);
    // After the reset, numbers are given out in order of first use, so cluster i has to become
    // glyph i.
    for (int i = 0; i < 1024; ++i) EXPECT_EQ(display(clusters[(size_t)i].c_str()), glyph(i));
    EXPECT_EQ(display(clusters[1024].c_str()), clusters[1024]);
    EXPECT_EQ(g_emoji_sprites.size(), 1024u);
    EXPECT_EQ(g_emoji_lookup.count(clusters[1024]), 0u);
}

TEST_F(Emoji, RestoreStopsAtTheThousandTwentyThirdByte) {
    // Called only to register the sprite; the returned text is not needed.
    display(kFamily);  // sprite 0: an 18-byte cluster
    std::string many;
    // 80 glyphs would restore to 80 × 18 = 1,440 bytes, well past the buffer.
    for (int i = 0; i < 80; ++i) many += glyph(0);
    char back[1024];
    emoji_restore(many.c_str(), back);
    EXPECT_EQ(strlen(back), 1008u);  // 56 whole clusters; the 57th would pass 1,023
    // Single bytes can fill the buffer completely, so here the limit is reached exactly, while
    // whole clusters had to stop at 1,008.
    std::string ascii(1500, 'x');
    emoji_restore(ascii.c_str(), back);
    EXPECT_EQ(strlen(back), 1023u);
}

TEST_F(Emoji, TypingKeepsTheCaretAfterTheSameCharacter) {
    char buf[256];
    snprintf(buf, sizeof buf, "a%sb", kGrin);
    // Filled in the way ImGui does for an edit event. The callback changes the text inside buf,
    // which is why the result is read from there.
    ImGuiInputTextCallbackData d{};
    d.EventFlag = ImGuiInputTextFlags_CallbackEdit;
    d.Buf = buf;
    d.BufSize = (int)sizeof buf;
    d.BufTextLen = (int)strlen(buf);
    d.CursorPos = 5;  // after the emoji
    emoji_input_callback(&d);
    EXPECT_EQ(std::string(buf), "a" + glyph(0) + "b");
    // The caret was at byte 5, one for "a" and four for the emoji. The glyph may have another
    // length, so the caret has to move to stay behind the same character.
    EXPECT_EQ(d.CursorPos, 1 + (int)glyph(0).size());
    // This flag tells ImGui that the callback changed the buffer; without it the new text would
    // not be taken over.
    EXPECT_TRUE(d.BufDirty);
}

}  // namespace

namespace {

LobbyMemberInfo member(int position, const char *name) {
    // Zeroed first, so every field apart from the position and the name is 0 in these rows.
    LobbyMemberInfo info{};
    info.position = position;
    std::snprintf(info.name, sizeof info.name, "%s", name);
    return info;
}

}  // namespace

// The controller panel's seat guess: a pending start's seat first, else the
// member named like the local player (its index when it has no seat).
TEST_F(NetplayUi, LocalSeatFromThePendingStartOrTheMemberList) {
    // In the spectator row Ann has position -1 and stands second in the list, so the answer is her
    // index, 1. A name that matches nobody gives 0.
    struct Case {
        const char *what;
        int pending_slot;  // -1: no pending start
        const char *local_name;
        std::vector<LobbyMemberInfo> members;
        int seat;
    } cases[] = {
        {"pending start wins", 3, "Ann", {member(1, "Ann")}, 3},
        {"named member's seat", -1, "Ann", {member(0, "Bob"), member(2, "Ann")}, 2},
        {"a spectator gives its index", -1, "Ann", {member(0, "Bob"), member(-1, "Ann")}, 1},
        {"account name when none is set", -1, "", {member(0, "Bob"), member(4, "acct")}, 4},
        {"nobody matches", -1, "Zed", {member(5, "Bob")}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fake.pending = c.pending_slot >= 0;
        // Starts from an empty description for each row, so nothing from an earlier pending start
        // remains.
        fake.start = NetplayStartInfo{};
        fake.start.enabled = 1;
        fake.start.local_slot = c.pending_slot;
        fake.account = "acct";
        fake.members = c.members;
        // An empty name here makes the account name "acct" the one that is looked for.
        copy_str(m->settings.netplay_name, sizeof m->settings.netplay_name, c.local_name);
        EXPECT_EQ(np_guess_local_seat(m), c.seat);
    }
    m->has_netplay = false;
    EXPECT_EQ(np_guess_local_seat(m), 0);
}
