// The keyboard over every page this game shows (dashboard, Settings, the
// player's Configure page), drawn headless and read through the UI probe:
// the arrows reach every control a mouse can use, Tab and Shift+Tab go
// through them in drawing order, Space or Enter activates them, Escape closes
// the topmost dialog as its Cancel does, Enter in the profile name box saves,
// a list opens on its current entry, the focused player tab shows the ring
// every control shows, and the built-in browser's window carries its title
// and its list is walked, entered and used by the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "controller_screens.h"
#include "kb_profiles.h"
#include "launcher_pickers.h"
#include "ui_harness.h"
#include "window_test_env.h"

namespace fs = std::filesystem;

namespace {

void tap(HeadlessUi &ui, LauncherModel *m, int scancode, bool shift = false);
bool tab_to(HeadlessUi &ui, LauncherModel *m, const std::string &name);

// No desktop picker on PATH (a pick opens the built-in browser) and a
// profile folder of the test's own, holding one saved profile of player 1's
// keys, selected, so every button of the profile row is live.
struct KeyboardFixture : ::testing::Test {
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    std::string dir = tmp_dir("keyboard");
    void SetUp() override {
        setenv("PATH", "/nonexistent", 1);
        setenv("TARVEX_UI_KEYBOARD_PROFILES_DIR", dir.c_str(), 1);
        // "Mine" chosen in the row's list (the keys equal Default's, which
        // the row would show first); the row keeps the choice.
        HeadlessUi ui(1280, 800);
        auto m = model(2);
        ui.frames(m.get(), 3);
        ASSERT_TRUE(tab_to(ui, m.get(), "combo ##kb_profile #0"));
        tap(ui, m.get(), SDL_SCANCODE_RETURN);
        ASSERT_TRUE(tab_to(ui, m.get(), "selectable Mine #0"));
        tap(ui, m.get(), SDL_SCANCODE_RETURN);
        ASSERT_NE(ui_probe_find("Mine", "preview"), nullptr);
    }
    void TearDown() override {
        builtin_picker_finish(nullptr);
        setenv("PATH", old_path.c_str(), 1);
        unsetenv("TARVEX_UI_KEYBOARD_PROFILES_DIR");
        fs::remove_all(dir);
    }
    // A game chosen, rewind on (its rows live), player 1 on the keyboard
    // with "Mine" saved; the model on `page`.
    std::unique_ptr<LauncherModel> model(int page) {
        auto m = genesis_model();
        m->has_rom = true;
        copy_str(m->rom_path, sizeof m->rom_path, "/games/game.bin");
        copy_str(m->rom_size_text, sizeof m->rom_size_text, "1.00 MB (8 Mbit)");
        m->settings.rewind_enabled = 1;
        m->settings.player_source[0] = 1;
        EXPECT_EQ(tui_kbp_save(m.get(), 1, "Mine", true), kKbpDone);
        kb_profile_read(m.get(), 0);
        m->page = page;
        return m;
    }
};

struct PageCase {
    const char *name;
    int page;
    std::vector<std::string> named;  // controls the walk must hold
};
const PageCase kPages[] = {
    {"dashboard", 0, {"combo ##src #0", "button Configure #0"}},
    {"settings", 1, {"checkbox ##filter #0", "checkbox ##rewind_enabled #0"}},
    {"configure", 2, {"slider ##dz #0", "button Load from file #0", "button Rename #0", "button Delete #0"}}};
const ImVec2 kSizes[] = {ImVec2(1280, 800), ImVec2(820, 600)};

bool is_control(const ProbeItem &i) {
    static const std::set<std::string> kKinds = {"button", "checkbox", "radio", "selectable", "slider", "input",
                                                 "combo",  "cta",      "tab",   "link",       "header"};
    return i.enabled && kKinds.count(i.kind) > 0;
}

// Every control of the frame drawn last, in drawing order, each named by
// kind, label and its ordinal among the same.
struct Control {
    std::string name;
    const ProbeItem *item;
};
std::vector<Control> controls() {
    std::vector<Control> out;
    std::map<std::string, int> seen;
    for (const ProbeItem &i : ui_probe_items()) {
        if (!is_control(i)) continue;
        const std::string key = i.kind + " " + i.label;
        out.push_back({key + " #" + std::to_string(seen[key]++), &i});
    }
    return out;
}
std::vector<std::string> names(const std::vector<Control> &list) {
    std::vector<std::string> out;
    for (const Control &c : list) out.push_back(c.name);
    return out;
}

// The focused control ("" when none).
const Control *focused_in(const std::vector<Control> &list) {
    for (const Control &c : list)
        if (c.item->focused) return &c;
    return nullptr;
}
std::string focused() {
    const std::vector<Control> list = controls();
    const Control *c = focused_in(list);
    return c ? c->name : "";
}

void tap(HeadlessUi &ui, LauncherModel *m, int scancode, bool shift) {
    ImGui::GetIO().KeyShift = shift;
    ui.press(m, scancode);
    ImGui::GetIO().KeyShift = false;
    ui.frame(m);
}

// Tab until `name` has the focus; false when a round did not reach it.
bool tab_to(HeadlessUi &ui, LauncherModel *m, const std::string &name) {
    for (size_t i = 0; i <= controls().size() && focused() != name; ++i) tap(ui, m, SDL_SCANCODE_TAB);
    return focused() == name;
}

// Clicks the button and lets what it opens settle.
bool open_with(HeadlessUi &ui, LauncherModel *m, const char *button) {
    if (!ui.click(m, button, "button")) return false;
    ui.frames(m, 2);
    return true;
}

// The dashboard as first shown, then the built-in browser opened from it.
bool open_browser(HeadlessUi &ui, LauncherModel *m) {
    ui.frames(m, 3);
    return open_with(ui, m, "Browse For ROM (built-in)");
}

// Every control the arrows reach from the page's first focus (PLAY), by a
// search over the four arrows; each step starts from a fresh page (focus
// and scroll as first shown) and follows a known path to a control found.
std::set<std::string> reached_by_arrows(const std::function<std::vector<std::string>(const std::vector<int> &)> &walk) {
    const int kArrows[4] = {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT};
    std::map<std::string, std::vector<int>> path;
    std::deque<std::string> todo;
    const std::string start = walk({}).back();
    path[start] = {};
    todo.push_back(start);
    while (!todo.empty()) {
        const std::string at = todo.front();
        todo.pop_front();
        for (int arrow : kArrows) {
            std::vector<int> keys = path[at];
            keys.push_back(arrow);
            const std::string to = walk(keys).back();
            if (path.count(to)) continue;
            path[to] = keys;
            todo.push_back(to);
        }
    }
    std::set<std::string> out;
    for (const auto &p : path) out.insert(p.first);
    return out;
}

TEST_F(KeyboardFixture, ArrowsReachEveryControlOfEachPage) {
    for (const ImVec2 &size : kSizes)
        for (const PageCase &c : kPages) {
            SCOPED_TRACE(testing::Message() << c.name << " " << size.x << "x" << size.y);
            std::vector<std::string> all;
            // The page as first shown, then the keys: the focus after each.
            auto walk = [&](const std::vector<int> &keys) {
                HeadlessUi ui(size.x, size.y);
                auto m = model(c.page);
                ui.frames(m.get(), 3);
                if (all.empty()) all = names(controls());
                std::vector<std::string> seen = {focused()};
                for (int key : keys) {
                    tap(ui, m.get(), key);
                    seen.push_back(focused());
                }
                return seen;
            };
            ASSERT_EQ(walk({}).back(), "cta PLAY #0");
            for (const std::string &name : c.named)
                ASSERT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
            const std::set<std::string> reached = reached_by_arrows(walk);
            for (const std::string &name : all)
                EXPECT_TRUE(reached.count(name)) << name << " of " << testing::PrintToString(reached);
        }
}

// Down from a control goes to the one right below it, the row the issue
// found skipped: the source list, Linear filtering, "Load from file".
TEST_F(KeyboardFixture, DownGoesToTheControlRightBelow) {
    const struct {
        int page;
        const char *from, *to;
    } kCases[] = {{0, "button 3-Button #0", "combo ##src #0"},
                  {0, "button 6-Button #0", "combo ##src #0"},
                  {0, "combo ##src #0", "button Configure #0"},
                  {1, "combo ##fullscreen #0", "checkbox ##filter #0"},
                  {1, "checkbox ##filter #0", "checkbox ##rewind_enabled #0"},
                  {2, "button Delete #0", "button Load from file #0"}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.from);
        HeadlessUi ui(1280, 800);
        auto m = model(c.page);
        ui.frames(m.get(), 3);
        ASSERT_TRUE(tab_to(ui, m.get(), c.from));
        tap(ui, m.get(), SDL_SCANCODE_DOWN);
        EXPECT_EQ(focused(), c.to);
    }
}

// The header's and the footer's controls, which the page never scrolls.
const std::set<std::string> kOutsideTheBody = {"button Settings #0", "button < Back #0",
                                               "checkbox Skip launcher on boot #0", "cta PLAY #0"};

// From PLAY, the last control drawn, Tab goes round the page in drawing
// order and Shift+Tab back; each control reached is scrolled into the page.
TEST_F(KeyboardFixture, TabAndShiftTabGoThroughTheControlsInDrawingOrder) {
    for (const ImVec2 &size : kSizes)
        for (const PageCase &c : kPages) {
            SCOPED_TRACE(testing::Message() << c.name << " " << size.x << "x" << size.y);
            HeadlessUi ui(size.x, size.y);
            auto m = model(c.page);
            ui.frames(m.get(), 3);
            const std::vector<std::string> all = names(controls());
            ASSERT_EQ(focused(), all.back());
            for (bool shift : {false, true}) {
                std::vector<std::string> seen, expected;
                for (size_t i = 0; i < all.size(); ++i) {
                    tap(ui, m.get(), SDL_SCANCODE_TAB, shift);
                    const std::vector<Control> list = controls();
                    const Control *at = focused_in(list);
                    seen.push_back(at ? at->name : "");
                    const ProbeItem *body = ui_probe_find("body", "container");
                    if (at && body && !kOutsideTheBody.count(at->name)) {
                        EXPECT_GE(at->item->min.y, body->min.y - 1) << at->name;
                        EXPECT_LE(at->item->max.y, body->max.y + 1) << at->name;
                    }
                }
                // Tab: the first control drawn to the last (PLAY again);
                // Shift+Tab: from the one before PLAY back to the first, then PLAY.
                for (size_t i = 0; i < all.size(); ++i)
                    expected.push_back(shift ? all[(2 * all.size() - 2 - i) % all.size()] : all[i]);
                EXPECT_EQ(seen, expected) << (shift ? "Shift+Tab" : "Tab");
            }
        }
}

// The controls the issue named, reached by Tab and activated by Space or by
// Enter, each as a click would.
TEST_F(KeyboardFixture, SpaceOrEnterActivatesTheReachedControl) {
    struct Case {
        const char *name;
        int page;
        const char *control;
        std::function<bool(const LauncherModel &)> done;
    };
    const Case kCases[] = {
        {"linear filtering", 1, "checkbox ##filter #0",
         [](const LauncherModel &m) { return m.settings.linear_filter == 1; }},
        {"rewind", 1, "checkbox ##rewind_enabled #0",
         [](const LauncherModel &m) { return m.settings.rewind_enabled == 0; }},
        {"input source list", 0, "combo ##src #0",
         [](const LauncherModel &) { return ui_probe_find("Keyboard", "selectable") != nullptr; }},
        {"load from file", 2, "button Load from file #0",
         [](const LauncherModel &) { return ui_probe_find("Use selected file", "button") != nullptr; }},
    };
    for (const Case &c : kCases)
        for (int key : {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN}) {
            SCOPED_TRACE(testing::Message() << c.name << " key " << key);
            HeadlessUi ui(1280, 800);
            auto m = model(c.page);
            m->settings.linear_filter = 0;
            ui.frames(m.get(), 3);
            ASSERT_TRUE(tab_to(ui, m.get(), c.control));
            EXPECT_FALSE(c.done(*m));
            tap(ui, m.get(), key);
            ui.frame(m.get());
            EXPECT_TRUE(c.done(*m));
            builtin_picker_finish(nullptr);
        }
}

// Escape closes the dialog as Cancel does: its text is gone and nothing it
// offered happened; a name being typed closes with it.
TEST_F(KeyboardFixture, EscapeClosesTheTopmostDialogAsCancelDoes) {
    struct Case {
        const char *name;
        int page;
        std::function<void(HeadlessUi &, LauncherModel *)> open;
        const char *text;  // shown while the dialog is up
        std::function<bool(const LauncherModel &)> as_cancel;
    };
    const std::string mine = dir + "/genesis/Mine.ini";
    const Case kCases[] = {
        {"skip the launcher", 0, [](HeadlessUi &, LauncherModel *m) { m->skip_modal_open = true; },
         "The launcher will no longer appear - the game boots straight in. Run with \"--launcher\" to bring it back.",
         [](const LauncherModel &m) { return !m.skip_modal_open && m.settings.skip_launcher == 0; }},
        {"delete profile", 2, [](HeadlessUi &ui, LauncherModel *m) { open_with(ui, m, "Delete"); },
         "Delete the profile \"Mine\"? Every game loses it.",
         [&](const LauncherModel &) { return fs::exists(mine); }},
        {"save profile, name typed", 2,
         [](HeadlessUi &ui, LauncherModel *m) {
             open_with(ui, m, "Save as...");
             ui.type(m, "Other");
         },
         "Save Player 1's keys as a profile. Every game lists it.",
         [&](const LauncherModel &) { return !fs::exists(dir + "/genesis/MineOther.ini"); }},
        {"built-in browser", 0, [](HeadlessUi &ui, LauncherModel *m) { open_with(ui, m, "Browse For ROM (built-in)"); },
         "Built-in browser (no desktop file-picker service required)",
         [](const LauncherModel &m) { return !g_picker.open && std::string(m.rom_path) == "/games/game.bin"; }},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessUi ui(1280, 800);
        auto m = model(c.page);
        ui.frames(m.get(), 3);
        c.open(ui, m.get());
        ui.frames(m.get(), 2);
        ASSERT_NE(ui_probe_find(c.text, "text"), nullptr);
        tap(ui, m.get(), SDL_SCANCODE_ESCAPE);
        ui.frames(m.get(), 2);
        EXPECT_EQ(ui_probe_find(c.text, "text"), nullptr);
        EXPECT_TRUE(c.as_cancel(*m));
    }
}

// Enter in the "Save keyboard profile" name box saves as the button does.
TEST_F(KeyboardFixture, EnterInTheProfileNameBoxSaves) {
    HeadlessUi ui(1280, 800);
    auto m = model(2);
    ui.frames(m.get(), 3);
    ASSERT_TRUE(open_with(ui, m.get(), "Save as..."));
    for (int i = 0; i < 8; ++i) ui.press(m.get(), SDL_SCANCODE_BACKSPACE);
    ui.type(m.get(), "Typed");
    ui.frame(m.get());
    tap(ui, m.get(), SDL_SCANCODE_RETURN);
    ui.frames(m.get(), 2);
    EXPECT_TRUE(fs::exists(dir + "/genesis/Typed.ini"));
    EXPECT_EQ(ui_probe_find("Save Player 1's keys as a profile. Every game lists it.", "text"), nullptr);
    EXPECT_NE(ui_probe_find("Profile saved: Typed", "text"), nullptr);
}

// The built-in browser's window has its title in the title bar, above the
// browser's first line.
TEST_F(KeyboardFixture, BuiltInBrowserWindowHasItsTitle) {
    HeadlessUi ui(1280, 800);
    auto m = model(0);
    ASSERT_TRUE(open_browser(ui, m.get()));
    const ProbeItem *title = ui_probe_find("Select ROM", "title");
    const ProbeItem *first = ui_probe_find("Built-in browser (no desktop file-picker service required)", "text");
    ASSERT_TRUE(title && first);
    EXPECT_GE(title->height(), ImGui::GetFontSize());
    EXPECT_LE(title->max.y, first->min.y);
    EXPECT_LT(title->min.x, first->max.x);
    EXPECT_GT(title->max.x, first->min.x);
}

// Enter opens a list on its current entry, so Enter, Enter keeps the value.
TEST_F(KeyboardFixture, ListsOpenOnTheCurrentEntry) {
    struct Case {
        const char *name;
        int page;
        const char *combo, *entry;  // the entry focused once the list is open
        std::function<void(LauncherModel &)> set;
        std::function<bool(const LauncherModel &)> kept;
    };
    const Case kCases[] = {
        {"input source", 0, "combo ##src #0", "selectable Keyboard #0", [](LauncherModel &) {},
         [](const LauncherModel &m) { return m.settings.player_source[0] == 1; }},
        {"window scale", 1, "combo ##window_scale #0", "selectable 2x #0",
         [](LauncherModel &m) { m.settings.window_scale = 2; },
         [](const LauncherModel &m) { return m.settings.window_scale == 2; }},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        HeadlessUi ui(1280, 800);
        auto m = model(c.page);
        c.set(*m);
        ui.frames(m.get(), 3);
        ASSERT_TRUE(tab_to(ui, m.get(), c.combo));
        tap(ui, m.get(), SDL_SCANCODE_RETURN);
        ui.frame(m.get());
        EXPECT_EQ(focused(), c.entry);
        tap(ui, m.get(), SDL_SCANCODE_RETURN);
        ui.frames(m.get(), 2);
        EXPECT_EQ(ui_probe_find(c.entry + strlen("selectable "), "selectable"), nullptr) << "the list stays open";
        EXPECT_TRUE(c.kept(*m));
    }
}

// The focused player tab, the selected one included, has the focus ring
// drawn around it in the theme's focus colour, as every control has.
TEST_F(KeyboardFixture, FocusedPlayerTabShowsTheFocusRing) {
    for (const char *tab : {"tab Player 1 #0", "tab Player 2 #0"}) {
        SCOPED_TRACE(tab);
        HeadlessUi ui(1280, 800);
        auto m = model(0);
        ui.frames(m.get(), 3);
        ASSERT_TRUE(tab_to(ui, m.get(), tab));
        const std::vector<Control> list = controls();
        const Control *at = focused_in(list);
        ASSERT_TRUE(at && at->name == tab);
        const ImVec2 lo(at->item->min.x - 6, at->item->min.y - 6), hi(at->item->max.x + 6, at->item->max.y + 6);
        const ImU32 ring = probe_packed(ui.theme.focus_ring);
        int ring_vertices = 0;
        const ImDrawData *dd = ImGui::GetDrawData();
        for (int l = 0; l < dd->CmdListsCount; ++l)
            for (const ImDrawVert &v : dd->CmdLists[l]->VtxBuffer)
                if (v.col == ring && v.pos.x >= lo.x && v.pos.x <= hi.x && v.pos.y >= lo.y && v.pos.y <= hi.y)
                    ++ring_vertices;
        // A stroked rectangle: at least its four corners on both edges.
        EXPECT_GE(ring_vertices, 8);
    }
}

// The built-in browser by the keys alone, in a folder of the test's own:
// Tab walks into the list and out of it; Enter on a folder opens it with
// the focus on its first row; Space chooses a file, Enter uses it; a click
// chooses and a double click uses.
struct KeyboardBrowser : KeyboardFixture {
    std::string root = tmp_dir("keyboard_browser");
    std::string old_home = getenv("HOME") ? getenv("HOME") : "";
    void SetUp() override {
        KeyboardFixture::SetUp();
        fs::create_directories(root + "/sub");
        for (const char *name : {"/game2.bin", "/sub/inner.bin"}) {
            FILE *f = fopen((root + name).c_str(), "wb");
            ASSERT_NE(f, nullptr);
            fputs("not a game, only bytes", f);
            fclose(f);
        }
        setenv("HOME", root.c_str(), 1);
    }
    void TearDown() override {
        setenv("HOME", old_home.c_str(), 1);
        fs::remove_all(root);
        KeyboardFixture::TearDown();
    }
    std::string row(const char *shown, const std::string &path) const {
        return "selectable " + std::string(shown) + "##" + path + " #0";
    }
};

TEST_F(KeyboardBrowser, TabWalksTheListAndEnterUsesTheFile) {
    HeadlessUi ui(1280, 800);
    auto m = model(0);
    ASSERT_TRUE(open_browser(ui, m.get()));
    ASSERT_STREQ(g_picker.folder, root.c_str());
    const std::string sub = row("[Folder] sub", root + "/sub"), game2 = row("game2.bin", root + "/game2.bin");
    ASSERT_TRUE(tab_to(ui, m.get(), sub));
    tap(ui, m.get(), SDL_SCANCODE_TAB);
    EXPECT_EQ(focused(), game2);
    tap(ui, m.get(), SDL_SCANCODE_TAB);
    EXPECT_EQ(focused(), "input ##builtin_picker_selected #0") << "Tab leaves the list";
    tap(ui, m.get(), SDL_SCANCODE_TAB, true);
    tap(ui, m.get(), SDL_SCANCODE_TAB, true);
    EXPECT_EQ(focused(), sub) << "Shift+Tab comes back";
    tap(ui, m.get(), SDL_SCANCODE_RETURN);
    ui.frame(m.get());
    EXPECT_EQ(std::string(g_picker.folder), root + "/sub");
    EXPECT_EQ(focused(), row("inner.bin", root + "/sub/inner.bin")) << "the focus stays in the list";
    tap(ui, m.get(), SDL_SCANCODE_SPACE);
    ui.frame(m.get());
    EXPECT_TRUE(g_picker.open) << "Space only chooses";
    EXPECT_EQ(std::string(g_picker.file), root + "/sub/inner.bin");
    tap(ui, m.get(), SDL_SCANCODE_RETURN);
    ui.frames(m.get(), 2);
    EXPECT_FALSE(g_picker.open);
    EXPECT_EQ(std::string(m->rom_path), root + "/sub/inner.bin");
    EXPECT_EQ(ui_probe_find("Built-in browser (no desktop file-picker service required)", "text"), nullptr);
}

// An empty folder entered by the keys leaves the focus on Up, the way back.
TEST_F(KeyboardBrowser, AnEmptyFolderLeavesTheFocusOnUp) {
    fs::create_directories(root + "/sub/void");
    HeadlessUi ui(1280, 800);
    auto m = model(0);
    ASSERT_TRUE(open_browser(ui, m.get()));
    ASSERT_TRUE(tab_to(ui, m.get(), row("[Folder] sub", root + "/sub")));
    tap(ui, m.get(), SDL_SCANCODE_RETURN);
    ui.frame(m.get());
    ASSERT_EQ(focused(), row("[Folder] void", root + "/sub/void"));
    tap(ui, m.get(), SDL_SCANCODE_RETURN);
    ui.frames(m.get(), 2);
    EXPECT_EQ(std::string(g_picker.folder), root + "/sub/void");
    EXPECT_EQ(focused(), "button Up #0");
    tap(ui, m.get(), SDL_SCANCODE_SPACE);
    ui.frame(m.get());
    EXPECT_EQ(std::string(g_picker.folder), root + "/sub");
}

// "Load from file" on the Configure page opens the built-in browser on the
// profiles' folder, its file field empty: the game's file is no profile.
TEST_F(KeyboardFixture, LoadFromFileOpensOnTheProfilesFolder) {
    HeadlessUi ui(1280, 800);
    auto m = model(2);
    const std::string game = dir + "/game.bin";
    FILE *f = fopen(game.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("a game's bytes", f);
    fclose(f);
    copy_str(m->rom_path, sizeof m->rom_path, game.c_str());
    ui.frames(m.get(), 3);
    ASSERT_TRUE(ui.click(m.get(), "Load from file", "button"));
    ui.frames(m.get(), 2);
    ASSERT_TRUE(g_picker.open);
    EXPECT_EQ(std::string(g_picker.folder), dir + "/genesis");
    EXPECT_STREQ(g_picker.file, "");
    EXPECT_NE(ui_probe_find("Use selected file", "button"), nullptr);
}

// The file field by the keys: Ctrl+A selects all of it, so what is typed
// next replaces it; Tab back into it opens it for typing with its text
// selected, as ImGui's own Tab does; Enter uses the path typed, as the
// action button does.
TEST_F(KeyboardBrowser, TheFileFieldTakesCtrlAAndEnter) {
    HeadlessUi ui(1280, 800);
    auto m = model(0);
    ASSERT_TRUE(open_browser(ui, m.get()));
    ASSERT_EQ(focused(), "input ##builtin_picker_selected #0");
    ui.type(m.get(), "not this");
    ASSERT_STREQ(g_picker.file, "not this");
    const auto ctrl_a = [&] {
        ImGui::GetIO().KeyCtrl = true;
        ui.press(m.get(), SDL_SCANCODE_A);
        ImGui::GetIO().KeyCtrl = false;
    };
    ctrl_a();
    ui.type(m.get(), "nor this");
    EXPECT_STREQ(g_picker.file, "nor this") << "Ctrl+A selected the whole field";
    tap(ui, m.get(), SDL_SCANCODE_TAB);
    ASSERT_NE(focused(), "input ##builtin_picker_selected #0");
    tap(ui, m.get(), SDL_SCANCODE_TAB, true);
    ASSERT_EQ(focused(), "input ##builtin_picker_selected #0");
    ui.type(m.get(), "x");
    EXPECT_STREQ(g_picker.file, "x") << "Tab back selected the field for typing";
    ctrl_a();
    const std::string typed = root + "/sub/inner.bin";
    ui.type(m.get(), typed.c_str());
    EXPECT_EQ(std::string(g_picker.file), typed);
    tap(ui, m.get(), SDL_SCANCODE_RETURN);
    ui.frames(m.get(), 2);
    EXPECT_FALSE(g_picker.open);
    EXPECT_EQ(std::string(m->rom_path), typed);
}

TEST_F(KeyboardBrowser, AClickChoosesAndADoubleClickUsesTheFile) {
    HeadlessUi ui(1280, 800);
    auto m = model(0);
    ASSERT_TRUE(open_browser(ui, m.get()));
    const std::string label = "game2.bin##" + root + "/game2.bin";
    ASSERT_TRUE(ui.click(m.get(), label, "selectable"));
    ui.frames(m.get(), 30);  // past the double-click time
    EXPECT_TRUE(g_picker.open);
    EXPECT_EQ(std::string(g_picker.file), root + "/game2.bin");
    EXPECT_EQ(std::string(m->rom_path), "/games/game.bin");
    ASSERT_TRUE(ui.click(m.get(), label, "selectable"));
    ASSERT_TRUE(ui.click(m.get(), label, "selectable"));
    ui.frames(m.get(), 2);
    EXPECT_FALSE(g_picker.open);
    EXPECT_EQ(std::string(m->rom_path), root + "/game2.bin");
}

}  // namespace
