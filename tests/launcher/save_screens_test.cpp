// The save-data screens against a fake card service: commands and views, the
// unsaved-changes guard and prompts, the manager window headless, the save
// panel's slots and blank card, and the controller pak panel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "card_manager.h"
#include "save_data.h"
#include "save_panel.h"
#include "ui_harness.h"
#include "window_test_env.h"

namespace fs = std::filesystem;
namespace cm = card_manager_ui;

namespace {

// ---------------------------------------------------------------------------
// The fake card service: two drafts, per-operation error injection, a log.

struct FakeDraft {
    std::string path;
    uint64_t revision = 1;
    bool loaded = false, dirty = false, valid = true, structure_ok = true, writable = true;
    // One bit per block. Operations of the fake leave this mask alone, so a test that changes the
    // saves must set it by hand if the block display matters.
    uint16_t used = 0;
    std::string message;
    // fake_info lends out a pointer into this vector, so a view has to be synced again after any
    // change here before its contents count.
    std::vector<TarvexCardSave> saves;
};

struct Logged {
    TarvexCardCommand command;
    // The text is copied on its own, so a test can compare the path after the call that passed it
    // has ended.
    std::string path;
};

struct FakeService {
    FakeDraft card[2];
    // The TARVEX_CARD_OP_ value to refuse. It stays in force for each matching command until a
    // test puts it back to -1, which matches none of the operations used here.
    int fail_op = -1;
    // fake_info returns pointers into this array, so a result outlives the call but is overwritten
    // by the next query for the same card.
    TarvexCardInfo info[2];
    std::vector<Logged> log;
    std::string backup[2];
    int created = 0, destroyed = 0;
};
FakeService g_fake;

// Keeps the file and title pointers without copying them, so both must outlive the save. The tests
// pass string literals.
TarvexCardSave make_save(const char *file, const char *title, uint32_t frames) {
    TarvexCardSave s;
    memset(&s, 0, sizeof s);
    s.file_name = file;
    s.title = title;
    s.region = "NTSC-U";
    s.game_id = "SLUS-00001";
    s.raw_title = title;
    s.size_bytes = 8192;
    s.block_count = 1;
    s.icon_frame_count = frames;
    // All three frames are filled whatever the count says, so only icon_frame_count can decide how
    // many a view takes over. The red-free alternative of equal frames is avoided: the low byte is
    // 0x40, 0x80 and 0xC0.
    for (uint32_t f = 0; f < 3; ++f)
        for (int i = 0; i < 256; ++i) s.icon[f][i] = 0xFF000000u | (0x40u * (f + 1));
    return s;
}

void *fake_create() {
    ++g_fake.created;
    // The handle is only a token. The other callbacks ignore it and work on g_fake directly, which
    // lets tests change a draft behind the manager's back.
    return &g_fake;
}
void fake_destroy(void *) { ++g_fake.destroyed; }
const TarvexCardInfo *fake_info(void *, int32_t card) {
    const FakeDraft &d = g_fake.card[card];
    TarvexCardInfo &i = g_fake.info[card];
    i = TarvexCardInfo{};
    // A draft without a file reports a null path rather than an empty string, so code under test
    // meets both the null and the set case.
    i.path = d.path.empty() ? nullptr : d.path.c_str();
    i.message = d.message.c_str();
    i.loaded = d.loaded;
    i.valid = d.valid;
    i.structure_ok = d.structure_ok;
    i.writable = d.writable;
    i.dirty = d.dirty;
    // Each save counts as one block, in line with block_count in make_save: two saves leave 13
    // free.
    i.free_blocks = 15 - (int)d.saves.size();
    i.used_blocks = d.used;
    i.revision = d.revision;
    i.save_count = d.saves.size();
    i.saves = d.saves.data();
    return &i;
}
int32_t fake_execute(void *, const TarvexCardCommand *c, char *error, size_t size) {
    // Logged before the failure check, so a refused command also appears in the log. The path is
    // turned into a string, so a command without a file has to pass "" and not null.
    g_fake.log.push_back({*c, c->path});
    if (c->op == g_fake.fail_op) {
        // The percent sign is there on purpose: a caller that used this message as a format string
        // would change it, and the tests compare the text exactly.
        snprintf(error, size, "%s", "fake refused: 100% sure");
        return 0;
    }
    FakeDraft &d = g_fake.card[c->card];
    switch (c->op) {
    case TARVEX_CARD_OP_OPEN:
        d.path = c->path;
        d.loaded = true;
        d.dirty = false;
        break;
    case TARVEX_CARD_OP_DISCARD: d.dirty = false; break;
    // Returns early because the target changed and not the source. Only the target becomes dirty
    // and gets a new revision; falling through would raise the source's revision instead.
    case TARVEX_CARD_OP_COPY:
        g_fake.card[c->target_card].saves.push_back(d.saves[c->save]);
        g_fake.card[c->target_card].dirty = true;
        ++g_fake.card[c->target_card].revision;
        return 1;
    case TARVEX_CARD_OP_DELETE:
        d.saves.erase(d.saves.begin() + (long)c->save);
        d.dirty = true;
        break;
    case TARVEX_CARD_OP_IMPORT:
        d.saves.push_back(make_save("IMPORTED", "Imported", 0));
        d.dirty = true;
        break;
    case TARVEX_CARD_OP_SAVE:
    case TARVEX_CARD_OP_SAVE_AS: d.dirty = false; break;
    case TARVEX_CARD_OP_BACKUP_PRIMARY: g_fake.backup[0] = c->path; return 1;
    case TARVEX_CARD_OP_BACKUP_SECONDARY: g_fake.backup[1] = c->path; return 1;
    // Operations without a case, such as export, succeed and leave draft and revision as they
    // were.
    default: return 1;
    }
    // Reached by open, discard, delete, import and both saves, so a revision remembered before any
    // of these is stale afterwards.
    ++d.revision;
    return 1;
}
const char *fake_backup(void *, int32_t which) { return g_fake.backup[which].c_str(); }

// Filled by position, so the order must follow the fields of the service struct.
const TarvexLauncherCCardService kFakeService = {1, fake_create, fake_destroy, fake_info, fake_execute, fake_backup};

// A writable copy, since tests change its capabilities and the models only point at it. Each user
// assigns kSystemProfilePsx again first, so that changes from one test do not reach the next.
SystemProfile g_ps1_like;

// A PS1-like model with the fake service and two card paths.
std::unique_ptr<LauncherModel> ps1_model() {
    auto m = genesis_model();
    g_ps1_like = kSystemProfilePsx;
    m->profile = &g_ps1_like;
    m->card_service = &kFakeService;
    copy_str(m->settings.memcard_path[0], 512, "/x/cards/a.mcd");
    copy_str(m->settings.memcard_path[1], 512, "/x/cards/b.mcd");
    m->settings.memcard_enabled[0] = m->settings.memcard_enabled[1] = 1;
    return m;
}

class SaveScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // Shut down before the fake is reset: a session left over from an earlier test is then
        // destroyed against the old counters. In the other order its destroy call would be counted
        // for the new test.
        cm::shutdown();
        g_fake = FakeService{};
        g_fake.card[0].saves = {make_save("SAVE01", "First", 2), make_save("SAVE02", "Second", 3)};
        g_fake.card[0].used = 0x3;
    }
    void TearDown() override { cm::shutdown(); }
    // Opens the manager over both cards as the save panel's button does.
    void open_both(LauncherModel *m) {
        cm::open_manager(m);
        // Drops whatever the opening itself logged, so that tests can count their own commands
        // from log[0].
        g_fake.log.clear();
    }
};

// ---------------------------------------------------------------------------
// Commands and views

TEST_F(SaveScreens, CommandsCarryTheRightRevisionAndViewsFollowTheService) {
    auto m = ps1_model();
    // Must come before open_both: with no service created yet, a command has to throw.
    EXPECT_THROW(cm::command(TARVEX_CARD_OP_SAVE, 0, 0, 0, "", true, cm::kCurrentRevision), std::runtime_error);
    open_both(m.get());
    ASSERT_TRUE(cm::open);
    EXPECT_EQ(cm::cards[0].saves.size(), 2u);
    EXPECT_EQ(cm::cards[0].saves[1].icon_frames.size(), 3u);
    const uint64_t current = cm::cards[0].revision;
    cm::command(TARVEX_CARD_OP_SAVE, 0, 0, 0, "", true, cm::kCurrentRevision);
    // An explicit revision is passed on as it is, even though 7 is not the draft's revision. Only
    // kCurrentRevision is replaced by the view's own number.
    cm::command(TARVEX_CARD_OP_EXPORT, 0, 1, 0, "/x/out.mcs", false, 7);
    ASSERT_EQ(g_fake.log.size(), 2u);
    EXPECT_EQ(g_fake.log[0].command.revision, current);
    EXPECT_EQ(g_fake.log[1].command.revision, 7u);
    EXPECT_EQ(g_fake.log[1].path, "/x/out.mcs");
    // Bit 15 of the used mask is not a block; one status line at most.
    g_fake.card[1].used = 0xFFFF;
    g_fake.card[1].message = "Backups not verified";
    // Selects the second save, then the fake loses it. Index 1 is past the end of a list of one,
    // so sync has to drop the selection to -1 instead of keeping a bad index.
    cm::cards[0].selected = 1;
    g_fake.card[0].saves.pop_back();
    cm::sync();
    EXPECT_EQ(cm::cards[0].selected, -1);
    for (bool b : cm::cards[1].block_used) EXPECT_TRUE(b);
    EXPECT_EQ(cm::cards[1].messages, std::vector<std::string>{"Backups not verified"});
    EXPECT_TRUE(cm::cards[0].messages.empty());
    // A refusal reaches the caller unchanged and leaves the views as they were.
    g_fake.fail_op = TARVEX_CARD_OP_DELETE;
    try {
        cm::command(TARVEX_CARD_OP_DELETE, 0, 0, 0, "", true, cm::kCurrentRevision);
        // Reached only if the command did not throw; without it a missing exception would pass
        // unnoticed.
        FAIL();
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "fake refused: 100% sure");
    }
    EXPECT_EQ(cm::cards[0].saves.size(), 1u);
}

TEST_F(SaveScreens, GuardAsksCardByCardAndExitWaitsForTheDrafts) {
    auto m = ps1_model();
    open_both(m.get());
    g_fake.card[0].dirty = g_fake.card[1].dirty = true;
    // The dirty flags were set in the fake alone. Sync brings them into the views before the guard
    // runs.
    cm::sync();
    cm::guard = cm::Guard(4, 0, fs::path(), nullptr);  // the frame loop's exit guard
    cm::continue_guard();
    EXPECT_EQ(cm::guard.card, 0);
    EXPECT_FALSE(cm::exit_ready);
    // Settles card 0 only. The guard keeps its kind and moves on to card 1, which is still dirty,
    // so the exit is not yet allowed.
    cm::discard_and_continue();
    EXPECT_EQ(cm::guard.kind, 4);
    EXPECT_EQ(cm::guard.card, 1);
    ASSERT_TRUE(cm::save_now(1, fs::path()));
    EXPECT_EQ(cm::notice, "Memory Card 2 saved. Backups verified.");
    // With card 0 discarded and card 1 saved nothing is dirty any more, so this call ends the
    // guard, closes the manager and releases the exit.
    cm::continue_guard();
    EXPECT_EQ(cm::guard.kind, 0);
    EXPECT_FALSE(cm::open);
    EXPECT_TRUE(cm::exit_ready);
}

TEST_F(SaveScreens, GuardedOpensRunTheirFollowUpOnlyOnceOpened) {
    auto m = ps1_model();
    open_both(m.get());
    int ran = 0;
    // A clean card opens at once.
    cm::request_open(1, [&] { ++ran; });
    ASSERT_TRUE(cm::picker.pending);
    // One picker serves all requests, so a second request must leave the first in place and only
    // set the notice.
    cm::request_import(0);
    EXPECT_EQ(cm::notice, "A file selection is already pending");
    // take_picker hands over the pending request and finish_pick completes it with the chosen
    // path, or with a null path and an error text. The follow-up runs inside this step.
    cm::finish_pick(cm::take_picker(), "/x/cards/c.mcd", nullptr);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(g_fake.card[1].path, "/x/cards/c.mcd");
    // A dirty card waits; a failed open keeps the guard; discard then opens.
    g_fake.card[1].dirty = true;
    cm::sync();
    cm::request_open(1, [&] { ++ran; });
    // Choosing a file is not enough for a dirty card: the guard takes over with kind 1 and the
    // counter stays at 1.
    cm::finish_pick(cm::take_picker(), "/x/cards/d.mcd", nullptr);
    EXPECT_EQ(cm::guard.kind, 1);
    EXPECT_EQ(ran, 1);
    g_fake.fail_op = TARVEX_CARD_OP_OPEN;
    // The discard goes through but the open after it is refused, so the guard must survive with
    // its path and follow-up for another try.
    cm::discard_and_continue();
    EXPECT_EQ(cm::guard.kind, 1);
    EXPECT_EQ(cm::notice, "fake refused: 100% sure");
    g_fake.fail_op = -1;
    // The draft is already clean, so continuing only repeats the open. The follow-up kept since
    // the request now runs, and the counter reaches 2.
    cm::continue_guard();
    EXPECT_EQ(cm::guard.kind, 0);
    EXPECT_EQ(ran, 2);
    // The platform has no card dialog: the request ends in the notice.
    cm::request_import(0);
    cm::finish_pick(cm::take_picker(), nullptr, "No writable card service is available on this platform.");
    EXPECT_EQ(cm::notice, "No writable card service is available on this platform.");
    EXPECT_FALSE(cm::picker.pending);
}

TEST_F(SaveScreens, ExportProposalsStayInTheCardFolder) {
    cardview::View v;
    v.path = "/x/cards/a.mcd";
    const struct {
        const char *file_name, *proposal;
    } cases[] = {{"SAVE01", "/x/cards/SAVE01.mcs"},
                 {"../../etc/passwd", "/x/cards/.._.._etc_passwd.mcs"},
                 {"..\\up", "/x/cards/.._up.mcs"},
                 {"..", "/x/cards/_.mcs"},
                 {".", "/x/cards/_.mcs"}};
    // Both kinds of slash become underscores, which turns "../../etc/passwd" into the single name
    // ".._.._etc_passwd". A name that is just "." or ".." is replaced whole by "_", and the folder
    // comes from the card's path.
    for (const auto &c : cases) {
        cardview::Save s;
        s.file_name = c.file_name;
        EXPECT_EQ(cm::export_proposal(v, s).string(), c.proposal) << c.file_name;
    }
    // The export carries the revision of the moment it was asked for.
    auto m = ps1_model();
    open_both(m.get());
    cm::cards[0].selected = 0;
    const uint64_t asked = cm::cards[0].revision;
    cm::request_export(0);
    EXPECT_EQ(cm::picker.start_path.string(), "/x/cards/SAVE01.mcs");
    // Changes the card while the export's file choice is still open. The fake raises the revision
    // here, so the export can match the earlier number only if the request stored it.
    cm::command(TARVEX_CARD_OP_IMPORT, 0, 0, 0, "/x/in.mcs", false, cm::kCurrentRevision);
    cm::finish_pick(cm::take_picker(), "/x/out.mcs", nullptr);
    EXPECT_EQ(g_fake.log.back().command.op, TARVEX_CARD_OP_EXPORT);
    EXPECT_EQ(g_fake.log.back().command.revision, asked);
    EXPECT_EQ(cm::notice, "MCS exported. No card changed and no backup created.");
}

TEST_F(SaveScreens, ShutdownDestroysOnceAndResetsEverything) {
    auto m = ps1_model();
    open_both(m.get());
    // Leaves a request pending so that the shutdown has one to clear.
    cm::request_import(0);
    cm::shutdown();
    // The second call has no service left, so it must neither destroy again nor fail; the
    // fixture's TearDown relies on this too.
    cm::shutdown();
    EXPECT_EQ(g_fake.destroyed, 1);
    EXPECT_EQ(cm::api, nullptr);
    EXPECT_EQ(cm::service, nullptr);
    EXPECT_FALSE(cm::picker.pending);
    EXPECT_FALSE(cm::cards[0].loaded);
    EXPECT_EQ(cm::cards[0].selected, -1);
    EXPECT_EQ(cm::delete_prompt.card, -1);
}

// ---------------------------------------------------------------------------
// Prompts and the manager window, headless

struct ManagerUi {
    HeadlessUi ui{1280, 800};
    // Borrowed: the test's model must outlive this helper.
    LauncherModel *m;
    explicit ManagerUi(LauncherModel *model) : m(model) {}
    void frame() {
        // Draws the panel and the manager in the same frame, so a click on the panel's button and
        // the window it opens go through one input path. The dashboard window fills the display to
        // give its items a fixed place.
        ui.frame(m, [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(ui.width, ui.height));
            ImGui::Begin("dash");
            panel_save_draw(m, &ui.theme);
            ImGui::End();
            cm::draw(m);
        });
    }
    // Clicks the last item so labelled (a prompt's button over the panes').
    bool click(const char *label) {
        // Two frames let a window or prompt that has just been opened settle its layout before
        // positions are read from the probe.
        frame();
        frame();
        const ProbeItem *item = nullptr;
        for (const ProbeItem &i : ui_probe_items())
            if (i.label == label) item = &i;
        if (!item) return false;
        // The position is taken before another frame is drawn, because item refers to the probe's
        // list for the current one.
        ui.mouse = item->centre();
        frame();
        // Hover, press and release each get a frame of their own. ImGui reports an ordinary button
        // click on release, and only if the press began on the same item.
        ui.mouse_down = true;
        frame();
        ui.mouse_down = false;
        frame();
        return true;
    }
    bool enabled(const char *label) {
        // Gives false for a missing button as well as a disabled one, and looks at the last frame
        // drawn. Draw a frame after changing state before asking.
        const ProbeItem *item = ui_probe_find(label, "button");
        return item && item->enabled;
    }
};

TEST_F(SaveScreens, ManagerButtonsFollowSelectionAndCardState) {
    auto m = ps1_model();
    ManagerUi w(m.get());
    ASSERT_TRUE(w.click("Open Memory Card Manager"));
    ASSERT_TRUE(cm::open);
    w.frame();
    w.frame();
    ASSERT_NE(ui_probe_find("Memory Card 1"), nullptr);
    // Nothing is selected and the card is clean, so only Import is expected to work here: it needs
    // neither a selected save nor a pending change.
    EXPECT_FALSE(w.enabled("Export"));
    EXPECT_TRUE(w.enabled("Import"));
    EXPECT_FALSE(w.enabled("Copy to Card 2"));
    EXPECT_FALSE(w.enabled("Save Card"));
    cm::cards[0].selected = 0;
    w.frame();
    EXPECT_TRUE(w.enabled("Export"));
    EXPECT_TRUE(w.enabled("Copy to Card 2"));
    EXPECT_TRUE(w.enabled("Details"));
    // An unsound card keeps Details but refuses edits.
    g_fake.card[0].structure_ok = false;
    cm::sync();
    w.frame();
    EXPECT_FALSE(w.enabled("Export"));
    EXPECT_FALSE(w.enabled("Import"));
    EXPECT_FALSE(w.enabled("Save Card As"));
    EXPECT_TRUE(w.enabled("Details"));
    EXPECT_TRUE(w.enabled("Open Card"));
    // A stale delete is refused with its text.
    g_fake.card[0].structure_ok = true;
    cm::sync();
    // The prompt holds a revision one behind the view, as if the card had changed while the
    // question was on screen. Confirming must set the notice and leave both saves.
    cm::delete_prompt = cm::DeletePrompt{true, false, 0, 0, cm::cards[0].revision - 1, "SAVE01", "First"};
    ASSERT_TRUE(w.click("Delete"));
    EXPECT_EQ(cm::notice, "Save selection changed; select it again");
    EXPECT_EQ(cm::cards[0].saves.size(), 2u);
    // A stale save confirmation does not save.
    cm::save_prompt = cm::SavePrompt{true, false, 1, cm::cards[1].revision + 5, fs::path()};
    ASSERT_TRUE(w.click("Save"));
    EXPECT_EQ(cm::notice, "Draft changed after confirmation was opened; review and save again.");
    // Closing with card 2 dirty keeps the window and names Memory Card 2.
    g_fake.card[1].dirty = true;
    cm::sync();
    // Starts at card 0, which is clean, so the guard must pass over it and ask about index 1,
    // shown to the user as Memory Card 2.
    cm::guard = cm::Guard(3, 0, fs::path(), nullptr);
    cm::continue_guard();
    w.frame();
    w.frame();
    EXPECT_NE(ui_probe_find("Memory Card 2 has unsaved changes."), nullptr);
    EXPECT_TRUE(cm::open);
}

TEST_F(SaveScreens, CopyToAnUnloadedCardOpensItFirstWithTheEarlierRevision) {
    auto m = ps1_model();
    open_both(m.get());
    g_fake.card[1] = FakeDraft{};
    cm::sync();
    // Clears the view by hand as well, so nothing loaded earlier, path or saves, can make card 2
    // look ready.
    cm::cards[1] = cardview::View{};
    cm::cards[0].selected = 1;
    // The source's revision is remembered before the picker opens. Opening card 2 raises only card
    // 2's revision, so the copy must still carry this number.
    const uint64_t rev = cm::cards[0].revision;
    cm::copy_selected(m.get(), 0);
    ASSERT_TRUE(cm::picker.pending);
    EXPECT_EQ(cm::picker.kind, 0);
    cm::finish_pick(cm::take_picker(), "/x/cards/new.mcd", nullptr);
    // Open and then copy, and nothing else: a copy sent first would reach a card that is not
    // loaded.
    ASSERT_EQ(g_fake.log.size(), 2u);
    EXPECT_EQ(g_fake.log[0].command.op, TARVEX_CARD_OP_OPEN);
    EXPECT_EQ(g_fake.log[1].command.op, TARVEX_CARD_OP_COPY);
    EXPECT_EQ(g_fake.log[1].command.revision, rev);
    EXPECT_EQ(g_fake.log[1].command.save, 1u);
    EXPECT_EQ(g_fake.log[1].command.target_card, 1);
    EXPECT_EQ(cm::notice, cm::kCopiedText);
}

TEST_F(SaveScreens, NoticeFitsOnACharacterBoundaryAndIconsAnimate) {
    HeadlessUi ui;
    // Text can be measured only while ImGui has a current font, so the checks run inside a frame.
    ui.frame(nullptr, [] {
        const std::string text = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
        // Room for two characters, the dots and one spare pixel. Each character is two bytes in
        // UTF-8, so a cut by bytes could leave half of the third one in front of the dots.
        const float w = ImGui::CalcTextSize("\xC3\xA9\xC3\xA9...").x + 1.0f;
        const std::string fitted = cm::fit_text(text, w);
        EXPECT_EQ(fitted, "\xC3\xA9\xC3\xA9...");
        EXPECT_EQ(cm::fit_text("short", 1000.0f), "short");
        EXPECT_EQ(cm::fit_text("abc", 1.0f), "...");
    });
    const struct {
        size_t frames;
        double t;
        int shown;
    } cases[] = {{0, 1.0, -1}, {1, 5.0, 0}, {2, 0.31, 0}, {2, 0.33, 1}, {2, 0.65, 0},
                 {3, 0.21, 0}, {3, 0.23, 1}, {3, 0.45, 2}, {3, 0.67, 0}};
    // No frames gives -1 and a single frame never moves. With two frames the picture changes
    // between 0.31 and 0.33 seconds and is back at 0 by 0.65; with three it changes between 0.21
    // and 0.23 and has gone round by 0.67.
    for (const auto &c : cases) EXPECT_EQ(cm::icon_frame_at(c.frames, c.t), c.shown) << c.frames << " " << c.t;
}

TEST_F(SaveScreens, NarrowWindowKeepsBothPanesWide) {
    auto m = ps1_model();
    open_both(m.get());
    ManagerUi w(m.get());
    // Less than two panes of 280 need side by side (560 at font size 16), so the panes cannot
    // simply be squeezed to fit.
    w.ui.width = 500;
    for (int i = 0; i < 3; ++i) w.frame();
    const ProbeItem *a = ui_probe_find("Memory Card 1");
    const ProbeItem *b = ui_probe_find("Memory Card 2");
    ASSERT_TRUE(a && b);
    const float scale = ImGui::GetFontSize() / 16.0f;
    EXPECT_GE(b->min.x - a->min.x, 280.0f * scale);
}

// ---------------------------------------------------------------------------
// Save panel

TEST(SavePanel, BlankCardMatchesTheReferenceAndNeverOverwrites) {
    const std::string dir = tmp_dir("blank_card");
    const std::string made = dir + "/new.mcd", ref = dir + "/ref.mcd", kept = dir + "/kept.mcd";
    auto m = genesis_model();
    memcard_new_picked(m.get(), 0, made.c_str());
    EXPECT_STREQ(m->settings.memcard_path[0], made.c_str());
    EXPECT_TRUE(m->memcard_no_placeholder[0]);
    const std::string script = dir + "/blank.py";
    // Builds the expected image independently of the C++ code. A frame is 128 bytes whose last
    // byte is the XOR of the other 127. The first block has 1 + 15 + 20 + 27 + 1 = 64 frames, or
    // 8192 bytes, and 15 blocks of 0xFF follow: 16 * 8192 = 131072. The temporary stream closes at
    // the end of the statement, so the script is complete before it is run.
    std::ofstream(script) << "import sys\n"
                             "def frame(head):\n"
                             "    f = bytearray(128); f[:len(head)] = head\n"
                             "    x = 0\n"
                             "    for b in f[:127]: x ^= b\n"
                             "    f[127] = x; return bytes(f)\n"
                             "mc = frame(b'MC')\n"
                             "d = frame(b'\\xa0' + bytes(7) + b'\\xff\\xff')\n"
                             "bs = frame(b'\\xff' * 4 + bytes(4) + b'\\xff\\xff')\n"
                             "img = mc + d * 15 + bs * 20 + bytes(27 * 128) + mc + b'\\xff' * (15 * 8192)\n"
                             "open(sys.argv[1], 'wb').write(img)\n";
    // Needs python3 on the path; without it the test stops here.
    ASSERT_EQ(std::system(("python3 " + script + " " + ref).c_str()), 0);
    const std::vector<char> a = read_all(made), b = read_all(ref);
    ASSERT_EQ(a.size(), 131072u);
    EXPECT_TRUE(a == b);
    // The header frame holds only "MC" and zeros, so its checksum is 0x4D ^ 0x43 = 0x0E.
    EXPECT_EQ((uint8_t)a[127], 0x0E);
    // An existing file is left alone and the model is unchanged.
    std::ofstream(kept) << "keep";
    memcard_new_picked(m.get(), 1, kept.c_str());
    EXPECT_EQ(std::string(read_all(kept).data(), 4), "keep");
    EXPECT_STREQ(m->settings.memcard_path[1], "");
    fs::remove_all(dir);
}

TEST(SavePanel, SlotsTabsNamesAndStripCells) {
    auto m = genesis_model();
    g_ps1_like = kSystemProfilePsx;
    m->profile = &g_ps1_like;
    const struct {
        int count, slots, shown;
    } slot_cases[] = {{0, 0, 2}, {3, 0, 2}, {-1, 0, 2}, {1, 0, 1}, {2, 1, 1}, {2, 0, 2}};
    // A count other than 1 or 2 is shown as two slots, and a save_panel_value of 1 cuts two slots
    // down to one.
    for (const auto &c : slot_cases) {
        g_ps1_like.save_cap_4 = c.count;
        m->save_panel_value = (uint32_t)c.slots;
        EXPECT_EQ(memcard_slot_count(m.get()), c.shown) << c.count << " " << c.slots;
    }
    m->save_card_tab = 5;
    // A stored tab outside the slots is clamped to the nearest one: 5 becomes 1 and -3 becomes 0
    // when two are shown.
    EXPECT_EQ(memcard_tab_shown(m.get(), 2), 1);
    m->save_card_tab = -3;
    EXPECT_EQ(memcard_tab_shown(m.get(), 2), 0);
    const struct {
        int slot;
        const char *path, *name;
    } names[] = {{0, "C:\\cards\\win.mcd", "win.mcd"}, {1, "/x/cards/", "Memory Card 2"}, {0, "", "Memory Card 1"},
                 {1, "/a/b.mcr", "b.mcr"}};
    // The name is whatever follows the last slash of either kind. If nothing follows, or there is
    // no path, the slot's number counted from 1 is used.
    for (const auto &c : names) {
        copy_str(m->settings.memcard_path[c.slot], 512, c.path);
        char out[40];
        memcard_slot_name(m.get(), c.slot, out, sizeof out);
        EXPECT_STREQ(out, c.name);
    }
    float cell, step;
    // Fifteen cells have 14 gaps of 4 between them, 56 in all. Width 150 leaves 94 for the cells,
    // and 326 leaves 270, which is 18 each. The step is a cell plus one gap.
    memcard_strip_metrics(150.0f, &cell, &step);
    EXPECT_FLOAT_EQ(cell, 94.0f / 15.0f);
    EXPECT_FLOAT_EQ(step, 94.0f / 15.0f + 4.0f);
    memcard_strip_metrics(326.0f, &cell, &step);
    EXPECT_FLOAT_EQ(cell, 18.0f);
    EXPECT_FLOAT_EQ(step, 22.0f);
    // Battery saves show the panel only when offered.
    g_ps1_like.save_cap_3 = 1;
    m->has_battery_save = false;
    EXPECT_FALSE(avail_save(m.get()));
    m->has_battery_save = true;
    EXPECT_TRUE(avail_save(m.get()));
    g_ps1_like.save_cap_3 = 0;
    EXPECT_FALSE(avail_save(m.get()));
}

TEST(SavePanel, GenesisLauncherShowsNoCardsOrPaks) {
    auto m = genesis_model();
    EXPECT_FALSE(avail_save(m.get()));
    EXPECT_FALSE(avail_tpak(m.get()));
    HeadlessUi ui;
    ui.frames(m.get(), 3);
    EXPECT_EQ(ui_probe_find("Open Memory Card Manager"), nullptr);
    EXPECT_EQ(ui_probe_find("Enabled"), nullptr);
    EXPECT_EQ(ui_probe_find("PLAYER 1 - TRANSFER PAK"), nullptr);
}

// ---------------------------------------------------------------------------
// Controller pak panel

std::unique_ptr<LauncherModel> pak_model(int ports) {
    auto m = genesis_model();
    m->has_controller_paks = true;
    m->pak_port_count = ports;
    m->max_players = 4;
    return m;
}

TEST(PakPanel, KindsPathsPicturesAndColumns) {
    auto m = pak_model(3);
    EXPECT_FALSE(avail_tpak(m.get()));
    // Picking a cartridge is enough to bring up the panel; no kind has been chosen for the port
    // beforehand.
    pak_cart_picked(m.get(), 0, "/carts/red.gb");
    EXPECT_TRUE(avail_tpak(m.get()));
    pak_save_picked(m.get(), 0, "/carts/red.sav");
    // "None" hides the card but keeps both paths.
    pak_choose_kind(m.get(), 0, 0);
    EXPECT_FALSE(avail_tpak(m.get()));
    EXPECT_STREQ(m->settings.tpak_save_path[0], "/carts/red.sav");
    pak_choose_kind(m.get(), 0, 1);
    // A different cartridge drops the save while files are checked, not otherwise.
    pak_cart_picked(m.get(), 0, "/carts/blue.gb");
    EXPECT_STREQ(m->settings.tpak_save_path[0], "");
    m->has_controller_paks = false;
    pak_save_picked(m.get(), 0, "/carts/blue.sav");
    pak_cart_picked(m.get(), 0, "/carts/green.gb");
    EXPECT_STREQ(m->settings.tpak_save_path[0], "/carts/blue.sav");
    m->has_controller_paks = true;
    // Clear keeps the Transfer Pak.
    pak_clear_cart(m.get(), 0);
    EXPECT_STREQ(m->settings.tpak_cart_path[0], "");
    EXPECT_STREQ(m->settings.tpak_save_path[0], "");
    EXPECT_EQ(launcher_model_n64_pak_kind(m.get(), 0), 1);
    // Pictures: index 4 for large types, 0 when unknown or not described.
    m->tpak_described[1] = true;
    const int types[][2] = {{7, 4}, {2, 2}, {-1, 0}};
    for (const auto &c : types) {
        m->tpak_info[1].cart_type = c[0];
        EXPECT_EQ(pak_cart_picture(m.get(), 1), c[1]);
    }
    m->tpak_described[1] = false;
    // A type within the range, so the 0 can only come from the missing description.
    m->tpak_info[1].cart_type = 3;
    EXPECT_EQ(pak_cart_picture(m.get(), 1), 0);
    // Three cards with room for two columns: two, then one.
    pak_choose_kind(m.get(), 1, 1);
    pak_choose_kind(m.get(), 2, 1);
    int ports[4];
    ASSERT_EQ(pak_card_ports(m.get(), ports), 3);
    // Exactly two columns of 300 and one gap of 16. A width too small for even one column still
    // gives 1, never 0.
    EXPECT_EQ(pak_columns(2 * 300.0f + 16.0f, 16.0f, 3), 2);
    EXPECT_EQ(pak_columns(100.0f, 16.0f, 3), 1);
}

TEST(PakPanel, ComboOffersNoRumblePakAndCardsShowTheDescription) {
    auto m = pak_model(2);
    pak_choose_kind(m.get(), 0, 1);
    m->tpak_described[0] = true;
    // Fills the whole array, so drawing must stop at its size. The probe is expected to find
    // exactly 32 letters.
    memset(m->tpak_info[0].title, 'T', sizeof m->tpak_info[0].title);  // no terminator
    HeadlessUi ui;
    ImVec2 combo;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 700));
        ImGui::Begin("pak");
        pak_kind_picker(m.get(), 0, 200.0f);
        // Has to follow the picker at once, since ImGui's item rectangle always describes the last
        // item submitted and the panel below adds more.
        combo = ImVec2((ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2, ImGui::GetItemRectMin().y + 4);
        panel_tpak_draw(m.get(), &ui.theme);
        ImGui::End();
    };
    ui.frame(m.get(), draw);
    ui.frame(m.get(), draw);
    EXPECT_NE(ui_probe_find("PLAYER 1 - TRANSFER PAK"), nullptr);
    EXPECT_NE(ui_probe_find("No cartridge"), nullptr);
    EXPECT_NE(ui_probe_find(std::string(32, 'T')), nullptr);
    ui.mouse = combo;
    ui.frame(m.get(), draw);
    ui.mouse_down = true;
    ui.frame(m.get(), draw);
    ui.mouse_down = false;
    ui.frame(m.get(), draw);
    // One frame more after the release, so that the opened list has been drawn before its entries
    // are looked up.
    ui.frame(m.get(), draw);
    EXPECT_NE(ui_probe_find("None"), nullptr);
    EXPECT_NE(ui_probe_find("Transfer Pak"), nullptr);
    EXPECT_EQ(ui_probe_find("Rumble Pak"), nullptr);
}

}  // namespace
