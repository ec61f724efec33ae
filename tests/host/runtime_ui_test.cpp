// The in-game menu's model on the real menu's rows with fake hooks: pages,
// navigation, the value rules, confirmations and the enabled rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "host_runtime.h"
#include "runtime_ui.h"

namespace {

// Plays the host behind the menu's hooks. values is keyed by item id, and failing_get names the
// one id whose reads fail even though its value is still in the map. captured starts at -1, so the
// 0 and 1 that fake_capture stores both show that a call came.
struct FakeHost {
    std::map<std::string, int32_t> values;
    std::string failing_get;
    int saves = 0;
    int actions = 0;
    int captured = -1;
    int action_answer = 1;
};

// Returns 0 and leaves *v alone for the failing id and for an id without a value. The count() test
// comes before operator[], which would otherwise insert a 0 and turn an unknown id into a known
// one.
int fake_get(void *ctx, const tarvex_runtime_ui_item *item, int32_t *v) {
    auto *h = static_cast<FakeHost *>(ctx);
    if (h->failing_get == item->id || !h->values.count(item->id)) return 0;
    *v = h->values[item->id];
    return 1;
}
// Stores whatever it is given without a range check, so a value read back from the map is exactly
// the one the menu worked out.
int fake_set(void *ctx, const tarvex_runtime_ui_item *item, int32_t v) {
    static_cast<FakeHost *>(ctx)->values[item->id] = v;
    return 1;
}
int fake_action(void *ctx, const tarvex_runtime_ui_item *) {
    auto *h = static_cast<FakeHost *>(ctx);
    h->actions++;
    return h->action_answer;
}
void fake_save(void *ctx) { static_cast<FakeHost *>(ctx)->saves++; }
void fake_capture(void *ctx, int on) { static_cast<FakeHost *>(ctx)->captured = on; }
void fake_text(void *, const tarvex_runtime_ui_item *, char *text, int size) { snprintf(text, size, "host's"); }

// rows and fake are members because the menu is used long after SetUp returns; both still exist
// when TearDown destroys it.
struct MenuFixture : ::testing::Test {
    FakeHost fake;
    tarvex_runtime_ui_item rows[kUiMaxItems];
    tarvex_runtime_ui *ui = nullptr;
    void SetUp() override {
        // An id not listed here reads as a failure through fake_get, so a test that needs another
        // row's value must add it first.
        fake.values = {{"display.fullscreen", 0}, {"display.window_scale", 2}, {"display.view_mode", 1},
                       {"graphics.linear_filter", 0}, {"audio.volume", 100}, {"video.widescreen_fill", 0},
                       {"gameplay.run_as_original", 0}, {"audio.bypass_filter", 0},
                       {"video.internal_resolution", 1}, {"states.slot", 1}};
        tarvex_runtime_ui_host host{};
        host.menu_title = "Genesis runtime settings";
        host.context = &fake;
        host.get = fake_get;
        host.set = fake_set;
        host.action = fake_action;
        host.save = fake_save;
        host.input_capture = fake_capture;
        host.host_text = fake_text;
        host.game_id = "genesis";
        // The real menu's rows, with fake hooks.
        host.items = rows;
        host.item_count = runtime_menu_items(rows, kUiMaxItems);
        ui = tarvex_runtime_ui_create(&host);
        ASSERT_NE(ui, nullptr);
        // Opening the menu takes the input, which is why fake.captured is already 1 when a test
        // body starts.
        tarvex_runtime_ui_open(ui);
    }
    void TearDown() override { tarvex_runtime_ui_destroy(ui); }
    // Opens the named page and selects the row with the item's label.
    void go_to(const char *page, const char *label) {
        while (strcmp(ui->page_names[ui->page], page) != 0) tarvex_runtime_ui_key(ui, kUiKeyDown, 0);
        // The walk above ends only on a match, so page has to be one of page_names and the menu
        // has to stand in its page list, where Down moves from page to page.
        tarvex_runtime_ui_key(ui, kUiKeyAccept, 0);
        // Eight steps bound the search, so a wrong label fails instead of circling for ever. A row
        // that leads to a sub-page has no item, hence the null test before strcmp.
        for (int i = 0; i < 8; ++i) {
            const tarvex_runtime_ui_item *it = tarvex_runtime_ui_page_entry(ui, ui->selected, nullptr, 0);
            if (it && strcmp(it->label, label) == 0) return;
            tarvex_runtime_ui_key(ui, kUiKeyDown, 0);
        }
        // FAIL returns from go_to alone; the calling test runs on with whatever row is then
        // selected.
        FAIL() << "no row " << label;
    }
    // Asks for the text anew on each call, so a test can change fake.values or failing_get and see
    // the effect without pressing a key.
    std::string value_of_selected() {
        char text[96];
        item_value(ui, tarvex_runtime_ui_page_entry(ui, ui->selected, nullptr, 0), text);
        return text;
    }
};

TEST_F(MenuFixture, PagesAndItemsInMenuOrder) {
    const char *pages[] = {"Display", "Graphics", "Audio", "System", "Gameplay", "Video", "Save states"};
    ASSERT_EQ(ui->page_count, 7);
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(ui->page_names[i], pages[i]);
    EXPECT_EQ(ui->item_count, 14);
    EXPECT_EQ(fake.captured, 1);
    // Set directly instead of through keys: page_walk and tarvex_runtime_ui_page_entry work on the
    // open page. The -1 and null arguments below leave only page_walk's row count.
    ui->page = 0;
    ui->in_page = 1;
    const char *display[] = {"Fullscreen", "Window scale", "View mode", "Fill window"};
    ASSERT_EQ(page_walk(ui, -1, nullptr, nullptr, nullptr), 4);
    for (int r = 0; r < 4; ++r) EXPECT_STREQ(tarvex_runtime_ui_page_entry(ui, r, nullptr, 0)->label, display[r]);
    EXPECT_EQ(ui->items[2].choice_count, 3);
    EXPECT_STREQ(ui->items[2].choice_labels[1], "16:9 fixed");
}

// Up from page 0 wraps to 6 and Down from 6 wraps to 0. Back climbs one level a press: first from
// the page to the list, then out of the menu, which also gives the input back.
TEST_F(MenuFixture, PageListWrapsAndEscapeCloses) {
    tarvex_runtime_ui_key(ui, kUiKeyUp, 0);
    EXPECT_EQ(ui->page, 6);
    tarvex_runtime_ui_key(ui, kUiKeyDown, 0);
    EXPECT_EQ(ui->page, 0);
    tarvex_runtime_ui_key(ui, kUiKeyAccept, 0);
    EXPECT_EQ(ui->in_page, 1);
    tarvex_runtime_ui_key(ui, kUiKeyBack, 1);  // a repeat does not go back
    EXPECT_EQ(ui->in_page, 1);
    tarvex_runtime_ui_key(ui, kUiKeyBack, 0);
    EXPECT_EQ(ui->in_page, 0);
    EXPECT_TRUE(tarvex_runtime_ui_is_open(ui));
    tarvex_runtime_ui_key(ui, kUiKeyBack, 0);
    EXPECT_FALSE(tarvex_runtime_ui_is_open(ui));
    EXPECT_EQ(fake.captured, 0);
}

// status doubles as the save rule: text means exactly one save, an empty string means none.
struct AdjustCase {
    const char *page, *label;
    int32_t start;
    int key, repeat;
    int32_t want;
    const char *status;
    const char *shown;
};

TEST_F(MenuFixture, ValueRules) {
    // Volume stops at its ends: 100 stays 100 without a save, and 3 goes down to 0, not below.
    // Choices wrap, so fill 2 goes Right to 0 and 0 goes Left to 2. A toggle flips on Left as on
    // Accept but ignores a repeat, while Slot steps from 1 to 2 on one.
    const AdjustCase cases[] = {
        {"Audio", "Volume", 100, kUiKeyRight, 0, 100, "", "100"},
        {"Audio", "Volume", 3, kUiKeyLeft, 0, 0, "Saved", "0"},
        {"Display", "Fill window", 2, kUiKeyRight, 0, 0, "Saved", "Off (bars)"},
        {"Display", "Fill window", 0, kUiKeyLeft, 0, 2, "Saved", "Zoom"},
        {"Graphics", "Linear filter", 0, kUiKeyAccept, 0, 1, "Saved", "On"},
        {"Graphics", "Linear filter", 0, kUiKeyLeft, 0, 1, "Saved", "On"},
        {"Graphics", "Linear filter", 0, kUiKeyRight, 1, 0, "", "Off"},
        {"Display", "View mode", 2, kUiKeyRight, 0, 0, "Saved", "Native"},
        {"Save states", "Slot", 9, kUiKeyRight, 0, 9, "", "9"},
        {"Save states", "Slot", 1, kUiKeyRight, 1, 2, "Saved", "2"},
    };
    for (const AdjustCase &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " from " + std::to_string(c.start));
        // The case before ended inside a page, and go_to has to start from the page list.
        tarvex_runtime_ui_close(ui);
        tarvex_runtime_ui_open(ui);
        ui->page = 0;
        ui->status[0] = 0;
        ui->status_timer = 0;
        fake.saves = 0;
        go_to(c.page, c.label);
        const tarvex_runtime_ui_item *it = tarvex_runtime_ui_page_entry(ui, ui->selected, nullptr, 0);
        // Set after the row is found and under the item's own id, so the key below is the first to
        // act on this value.
        fake.values[it->id] = c.start;
        tarvex_runtime_ui_key(ui, c.key, c.repeat);
        EXPECT_EQ(fake.values[it->id], c.want);
        EXPECT_STREQ(ui->status, c.status);
        EXPECT_EQ(fake.saves, c.status[0] ? 1 : 0);
        EXPECT_EQ(value_of_selected(), c.shown);
    }
}

// A value the list lacks is the host's to name, and the arrows step from it
// to the listed neighbours in their order.
TEST_F(MenuFixture, InternalResolutionOfAnOddScaleShowsTheHostsText) {
    go_to("Video", "Internal resolution (restart)");
    struct Step {
        int32_t start;
        int key;
        int32_t want;
    };
    // From 3, which is not listed, Right takes the next larger 4 and Left the next smaller 2. 80
    // lies above the whole list, so Right wraps to 1 and Left takes 64. The listed 4 and 1 step as
    // usual.
    const Step kSteps[] = {{3, kUiKeyRight, 4}, {3, kUiKeyLeft, 2}, {80, kUiKeyRight, 1}, {80, kUiKeyLeft, 64},
                           {4, kUiKeyRight, 8}, {1, kUiKeyLeft, 64}};
    for (const Step &s : kSteps) {
        fake.values["video.internal_resolution"] = s.start;
        tarvex_runtime_ui_key(ui, s.key, 0);
        EXPECT_EQ(fake.values["video.internal_resolution"], s.want) << s.start;
    }
    fake.values["video.internal_resolution"] = 3;
    EXPECT_EQ(value_of_selected(), "host's");
    fake.values["video.internal_resolution"] = 16;
    EXPECT_EQ(value_of_selected(), "16x");
    fake.saves = 0;
    // The map still holds 16, but the read now fails: the text becomes "?", and Right has no value
    // to step from, so nothing is saved.
    fake.failing_get = "video.internal_resolution";
    EXPECT_EQ(value_of_selected(), "?");
    tarvex_runtime_ui_key(ui, kUiKeyRight, 0);
    EXPECT_EQ(fake.saves, 0);
}

// In fullscreen the scale is the one leaving it gives: the row stays open.
TEST_F(MenuFixture, WindowScaleChangesInFullscreen) {
    go_to("Display", "Window scale");
    fake.values["display.fullscreen"] = 1;
    const tarvex_runtime_ui_item *it = tarvex_runtime_ui_page_entry(ui, ui->selected, nullptr, 0);
    EXPECT_EQ(tarvex_runtime_ui_item_enabled(ui, it), 1);
    tarvex_runtime_ui_key(ui, kUiKeyRight, 0);
    EXPECT_EQ(fake.values["display.window_scale"], 3);
    EXPECT_STREQ(ui->status, "Saved");
    EXPECT_EQ(fake.saves, 1);
}

TEST_F(MenuFixture, ConfirmNeedsASecondPressWhileTheMessageCounts) {
    // An index into the flat item list, so it shifts if a row is added or moved ahead of this one.
    const tarvex_runtime_ui_item *item = &ui->items[7];  // restart
    const char *text = "Press again to restart. Current progress will be lost.";
    // 0 means the question was put, 1 that it was answered. The second call answers and uses up
    // the question, so the third asks again; with the timer at 0 the fourth asks once more, and
    // the fifth answers that.
    EXPECT_EQ(tarvex_runtime_ui_confirm(ui, item, text), 0);
    EXPECT_STREQ(ui->status, text);
    EXPECT_EQ(ui->status_timer, 180);
    EXPECT_EQ(tarvex_runtime_ui_confirm(ui, item, text), 1);
    // Expired: the press asks again.
    EXPECT_EQ(tarvex_runtime_ui_confirm(ui, item, text), 0);
    ui->status_timer = 0;
    EXPECT_EQ(tarvex_runtime_ui_confirm(ui, item, text), 0);
    // The text matters only to the call that asks, so null does no harm here; on the next call,
    // which asks, null brings the standard message.
    EXPECT_EQ(tarvex_runtime_ui_confirm(ui, item, nullptr), 1);
    tarvex_runtime_ui_confirm(ui, item, nullptr);
    EXPECT_STREQ(ui->status, "Press again to confirm");
    // Closing drops the pending confirmation and its message.
    tarvex_runtime_ui_close(ui);
    EXPECT_EQ(ui->pending, nullptr);
    EXPECT_EQ(ui->status_timer, 0);
}

TEST_F(MenuFixture, ActionsRunOnActivateOnly) {
    go_to("System", "Resume game");
    tarvex_runtime_ui_key(ui, kUiKeyRight, 0);
    EXPECT_EQ(fake.actions, 0);
    // A repeated Accept is ignored, so holding the key that opened the page does not run the row's
    // action.
    tarvex_runtime_ui_key(ui, kUiKeyAccept, 1);
    EXPECT_EQ(fake.actions, 0);
    tarvex_runtime_ui_key(ui, kUiKeyAccept, 0);
    EXPECT_EQ(fake.actions, 1);
    EXPECT_STREQ(ui->status, "Done");
    EXPECT_EQ(ui->status_timer, 90);
}

TEST(RuntimeUiCreate, NoItemsNoMenu) {
    tarvex_runtime_ui_host host{};
    // Without items create returns null, and is_open takes that null as a closed menu.
    EXPECT_EQ(tarvex_runtime_ui_create(&host), nullptr);
    EXPECT_FALSE(tarvex_runtime_ui_is_open(nullptr));
}

TEST(RuntimeUiCreate, SubPagesAndBadPaths) {
    // "/Bad" and "Top//x" each have an empty part in their path and are left out. B and C share
    // one sub-page, so Top has two rows, A and Deep, and page_count stays 1 because it counts top
    // pages only.
    const tarvex_runtime_ui_item items[] = {
        {"a", "Top", "A", "", kUiToggle, 0, 1, 1, nullptr, 0, nullptr},
        {"b", "Top/Deep", "B", "", kUiToggle, 0, 1, 1, nullptr, 0, nullptr},
        {"c", "Top/Deep", "C", "", kUiToggle, 0, 1, 1, nullptr, 0, nullptr},
        {"d", "/Bad", "D", "", kUiToggle, 0, 1, 1, nullptr, 0, nullptr},
        {"e", "Top//x", "E", "", kUiToggle, 0, 1, 1, nullptr, 0, nullptr},
    };
    tarvex_runtime_ui_host host{};
    host.items = items;
    host.item_count = 5;
    tarvex_runtime_ui *ui = tarvex_runtime_ui_create(&host);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->page_count, 1);
    tarvex_runtime_ui_open(ui);
    tarvex_runtime_ui_key(ui, kUiKeyAccept, 0);
    EXPECT_EQ(page_walk(ui, -1, nullptr, nullptr, nullptr), 2);
    char name[64];
    // A null entry marks a sub-page row; its name comes back through the buffer.
    EXPECT_EQ(tarvex_runtime_ui_page_entry(ui, 1, name, sizeof name), nullptr);
    EXPECT_STREQ(name, "Deep");
    tarvex_runtime_ui_key(ui, kUiKeyDown, 0);
    tarvex_runtime_ui_key(ui, kUiKeyAccept, 0);
    char path[256];
    open_page_path(ui, path);
    EXPECT_STREQ(path, "Top/Deep");
    EXPECT_EQ(page_walk(ui, -1, nullptr, nullptr, nullptr), 2);
    tarvex_runtime_ui_key(ui, kUiKeyBack, 0);
    EXPECT_EQ(ui->selected, 1);  // the saved row
    EXPECT_EQ(ui->in_page, 1);
    tarvex_runtime_ui_destroy(ui);
}

}  // namespace
