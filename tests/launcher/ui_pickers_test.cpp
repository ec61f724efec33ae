// The launcher's picks: ui_pick against stub dialog programs on a PATH of
// their own, the request builders, the built-in browser (listing, steps and
// frames driven by mouse and keys) and folder URLs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "core_fixture.h"
#include "headless_imgui.h"
#include "imgui_internal.h"
#include "launcher_pickers.h"

namespace fs = std::filesystem;

namespace {

// Kept as a raw array because the game file builders take a pointer and a separate count. Calls
// that use it pass a literal 5, so adding or removing a pattern here means changing those calls
// too.
const char *const kGenesisPatterns[] = {"*.bin", "*.md", "*.gen", "*.smd", "*.68k"};

// The same patterns as a vector, the form a PickRequest and g_picker hold, so tests can assign
// them and compare the whole list at once.
std::vector<std::string> genesis_patterns() { return {std::begin(kGenesisPatterns), std::end(kGenesisPatterns)}; }

// Writes its arguments one per line to <name>.args, prints <name>.out and
// exits with <name>.exit; shell built-ins only, since PATH holds nothing else.
const char kStub[] = R"SH(#!/bin/sh
d=${0%/*}; n=${0##*/}
for a in "$@"; do printf '%s\n' "$a"; done > "$d/$n.args"
[ -f "$d/$n.out" ] && while IFS= read -r l; do printf '%s\n' "$l"; done < "$d/$n.out"
code=0; [ -f "$d/$n.exit" ] && read code < "$d/$n.exit"
exit "$code"
)SH";

// What a pick's callback saw.
struct Seen {
    // Needed beside the path: a callback that got null and a callback that was not called at all
    // both leave `path` at nullopt, and only this count tells a cancel from a pick still pending.
    int calls = 0;
    std::optional<std::string> path;  // nullopt: a null pointer
    // The lambda captures a bare `this`, so the Seen has to be alive whenever the pick can still
    // finish. Each call overwrites the path and adds to the count, which exposes a callback fired
    // twice.
    std::function<void(const char *)> callback() {
        return [this](const char *p) {
            ++calls;
            // Copies the text, so the checks made after the pick do not depend on how long the
            // caller's pointer stays valid.
            path = p ? std::optional<std::string>(p) : std::nullopt;
        };
    }
};

// Isolates each test from the desktop it runs on: the variables that steer a pick are cleared,
// PATH leads only to a scratch `bin` folder of stubs, and the browser's global state is reset
// before and after. A test that wants a dialog program has to install it with stub(); otherwise no
// program is found and the built-in browser opens.
class PickTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        bin_ = file("bin");
        fs::create_directories(bin_);
        // Variables that a test sets later belong in this list as well, since TearDown restores
        // only what was recorded here.
        for (const char *v : {"PATH", "HOME", "XDG_SESSION_DESKTOP", "XDG_CURRENT_DESKTOP",
                              "TARVEX_UI_BUILTIN_FILE_PICKER", "TARVEX_DISC_HINT", "TARVEX_APPIMAGE_PATH"}) {
            const char *old = getenv(v);
            // The value is copied before unsetenv, because the pointer from getenv need not
            // survive a change to the environment. The optional keeps "was unset" apart from "was
            // set to nothing".
            saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
            unsetenv(v);
        }
        // Replaces PATH instead of prepending to it, so a real zenity or kdialog on the machine
        // cannot be found and open a window during the tests.
        setenv("PATH", bin_.c_str(), 1);
        reset();
    }
    void TearDown() override {
        // Drops any callback still held by an unfinished pick; it points to a Seen that was a
        // local of the test body and is already gone.
        reset();
        for (auto &[name, value] : saved_)
            value ? (void)setenv(name.c_str(), value->c_str(), 1) : (void)unsetenv(name.c_str());
        CoreTest::TearDown();
    }
    // Puts both globals back to their starting values. Without it a browser left open, or a
    // failure noted by one row, would carry into the next: the failure flag alone makes
    // builtin_file_picker_should_be_offered() answer true.
    static void reset() {
        g_picker = BuiltinPickerState{};
        g_native_picker_failed = false;
    }
    // Installs or replaces a fake dialog program called `name` that prints `out` and exits with
    // `exit_code`. The script is the same for each name and finds its own data files by the name
    // it was started under.
    void stub(const std::string &name, const std::string &out, int exit_code) {
        const std::string path = put_text("bin/" + name, kStub);
        // The pick has to execute the script, so the execute bit must be set on the freshly
        // written file.
        chmod(path.c_str(), 0755);
        // The newline is required: the script's `read` loop reports failure on a last line without
        // one and would drop the path. With no output wanted the file stays empty, so nothing is
        // printed, not even a blank line.
        put_text("bin/" + name + ".out", out.empty() ? "" : out + "\n");
        put_text("bin/" + name + ".exit", std::to_string(exit_code) + "\n");
        // Forgets the previous run, so ran() reports only runs made after this call.
        fs::remove(bin_ + "/" + name + ".args");
    }
    // The script's redirection creates the .args file even when it got no arguments, so the file's
    // existence alone proves that the program ran.
    bool ran(const std::string &name) const { return fs::exists(bin_ + "/" + name + ".args"); }
    // One argument per line, so a search that ends in a newline also proves where the argument
    // ends.
    std::string args(const std::string &name) const { return read_text(bin_ + "/" + name + ".args"); }
    // Creates missing parents too and accepts a folder that is already there; returns the full
    // path.
    std::string mkdir(const std::string &name) const {
        fs::create_directories(file(name));
        return file(name);
    }

    std::string bin_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// ---------------------------------------------------------------------------
// ui_pick and the desktop programs

TEST_F(PickTest, StubExitsOfEachKind) {
    // Three exits for each of the three kinds. Exit 0 delivers the printed path, exit 1 is a
    // cancel and delivers null, and exit 2 is a failure: no callback yet, the browser opens in its
    // place.
    const struct {
        int kind;
        const char *out;
        int exit_code;
        int calls;
        const char *path;  // null: the callback saw a null pointer
        // Whether the pick ended in the built-in browser. In this table that happens only after a
        // failed program, so the same flag is the expected g_native_picker_failed.
        bool builtin;
    } rows[] = {
        {kPickOpen, "/roms/game.68k", 0, 1, "/roms/game.68k", false},
        {kPickOpen, "", 1, 1, nullptr, false},
        {kPickOpen, "", 2, 0, nullptr, true},
        {kPickSave, "/saves/new.sav", 0, 1, "/saves/new.sav", false},
        {kPickSave, "", 1, 1, nullptr, false},
        {kPickSave, "", 2, 0, nullptr, true},
        {kPickFolder, "/music", 0, 1, "/music", false},
        {kPickFolder, "", 1, 1, nullptr, false},
        {kPickFolder, "", 2, 0, nullptr, true},
    };
    // The space checks that the start folder reaches the program as one argument: split in two,
    // the stub would write it on two lines and the search at the end of the loop would miss it.
    const std::string start = mkdir("data/x y");
    for (const auto &r : rows) {
        reset();
        stub("zenity", r.out, r.exit_code);
        Seen seen;
        PickRequest request;
        request.kind = r.kind;
        request.title = "Pick";
        request.patterns = genesis_patterns();
        request.filter_label = "Genesis ROM";
        request.default_path = start;
        request.on_pick = seen.callback();
        // The fallback is announced on stderr, so the capture must begin before the pick and end
        // before the text is compared.
        testing::internal::CaptureStderr();
        ui_pick(&init(), std::move(request));
        const std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " exit " << r.exit_code);
        EXPECT_EQ(seen.calls, r.calls);
        // The null rows cover both a cancel and a pending pick; the count checked just before
        // separates them.
        if (r.path) { EXPECT_EQ(seen.path, std::optional<std::string>(r.path)); }
        if (!r.path) { EXPECT_EQ(seen.path, std::nullopt); }
        EXPECT_EQ(g_native_picker_failed, r.builtin);
        EXPECT_EQ(g_picker.open, r.builtin);
        if (r.builtin) {
            // After the fallback the browser has to hold what the request asked for. The request
            // itself was moved into ui_pick, so the checks use the original values.
            EXPECT_EQ(g_picker.kind, r.kind);
            EXPECT_STREQ(g_picker.title, "Pick");
            EXPECT_EQ(g_picker.patterns, genesis_patterns());
            EXPECT_EQ(g_picker.filter_label, "Genesis ROM");
            EXPECT_EQ(err, "[launcher] file picker: zenity exited 2; falling back to the built-in browser\n");
            // The browser's callback is the request's: a cancel there reaches it.
            builtin_picker_finish(nullptr);
            EXPECT_EQ(seen.calls, 1);
        }
        // Every pick hands the dialog its start.
        EXPECT_NE(args("zenity").find("--filename=" + start + "/\n"), std::string::npos) << args("zenity");
    }
}

// Tries the variable that forces the built-in browser, with a working zenity present so that the
// choice depends on the variable alone.
TEST_F(PickTest, BuiltinBrowserSwitch) {
    // The off values are matched as exact spellings: "0", "false" and "FALSE" leave the desktop
    // program in charge, while "False" and "00" count as on.
    const struct {
        const char *value;  // null: unset
        bool builtin;
    } rows[] = {{nullptr, false}, {"", false},    {"0", false},     {"false", false}, {"FALSE", false},
                {"1", true},      {"yes", true}, {"False", true}, {"00", true}};
    stub("zenity", "/roms/a.bin", 0);
    for (const auto &r : rows) {
        reset();
        r.value ? (void)setenv("TARVEX_UI_BUILTIN_FILE_PICKER", r.value, 1)
                : (void)unsetenv("TARVEX_UI_BUILTIN_FILE_PICKER");
        // The stub is installed once for all rows, so its record of the last run has to be removed
        // by hand before each pick.
        fs::remove(bin_ + "/zenity.args");
        Seen seen;
        ui_pick_file(nullptr, "Select game file", genesis_patterns(), "Genesis ROM", seen.callback());
        SCOPED_TRACE(r.value ? r.value : "(unset)");
        EXPECT_EQ(g_picker.open, r.builtin);
        EXPECT_EQ(ran("zenity"), !r.builtin);
        // A desktop program has answered by the time ui_pick_file returns, hence one call; the
        // browser has only opened and waits for the user, hence none.
        EXPECT_EQ(seen.calls, r.builtin ? 0 : 1);
        EXPECT_FALSE(g_native_picker_failed);
        EXPECT_FALSE(builtin_file_picker_should_be_offered()) << "forced, or zenity is there";
    }
    unsetenv("TARVEX_UI_BUILTIN_FILE_PICKER");
    // Set by hand in place of a failing run. zenity is still on PATH, so the flag is the only
    // thing that can turn the answer to true here.
    g_native_picker_failed = true;
    EXPECT_TRUE(builtin_file_picker_should_be_offered()) << "zenity failed once";

    // Neither program: every pick opens the browser and nothing counts as failed.
    reset();
    // No kdialog was installed in this test, so removing zenity leaves PATH with no dialog program
    // at all.
    fs::remove(bin_ + "/zenity");
    EXPECT_TRUE(builtin_file_picker_should_be_offered());
    Seen seen;
    ui_pick_folder(nullptr, "Select MSU-1 music folder", seen.callback());
    EXPECT_TRUE(g_picker.open);
    EXPECT_EQ(g_picker.kind, kPickFolder);
    // A missing program is different from one that ran and failed: the browser opens in both
    // cases, but only the latter sets the flag.
    EXPECT_FALSE(g_native_picker_failed);
    EXPECT_EQ(seen.calls, 0);
}

// Runs the save and folder kinds through the same table, because both must try the programs in the
// same order and fall through in the same way.
TEST_F(PickTest, SaveAndFolderProgramOrder) {
    // On KDE kdialog is asked first, elsewhere zenity. A failure moves on to the other program, as
    // in the last row: zenity exits 3, then kdialog supplies the path, and both have run. Exit 1
    // stops the search even though kdialog is available.
    const struct {
        const char *desktop;
        bool kdialog;
        int kdialog_exit, zenity_exit;
        const char *path;
        bool kdialog_ran, zenity_ran;
    } rows[] = {
        {"KDE", true, 0, 0, "/from/kdialog", true, false},
        {"KDE", true, 5, 0, "/from/zenity", true, true},   // kdialog failed: zenity next
        {"KDE", false, 0, 0, "/from/zenity", false, true},
        {nullptr, true, 0, 1, nullptr, false, true},        // a cancel is final
        {nullptr, true, 0, 3, "/from/kdialog", true, true},
    };
    for (const auto &r : rows) {
        reset();
        r.desktop ? (void)setenv("XDG_CURRENT_DESKTOP", r.desktop, 1) : (void)unsetenv("XDG_CURRENT_DESKTOP");
        // A stub from the previous row would still be on PATH; a row with `kdialog` false needs it
        // to be absent.
        fs::remove(bin_ + "/kdialog");
        if (r.kdialog) stub("kdialog", "/from/kdialog", r.kdialog_exit);
        stub("zenity", "/from/zenity", r.zenity_exit);
        for (int kind : {kPickSave, kPickFolder}) {
            // Both kinds share the installed stubs, so the records are cleared per kind or the
            // folder pass would see the runs of the save pass.
            fs::remove(bin_ + "/kdialog.args");
            fs::remove(bin_ + "/zenity.args");
            Seen seen;
            PickRequest request;
            request.kind = kind;
            request.on_pick = seen.callback();
            // The text is thrown away; capturing only keeps the fallback notices of the failing
            // rows out of the test output. Each capture has to be closed before the next begins,
            // since gtest allows one at a time.
            testing::internal::CaptureStderr();
            ui_pick(nullptr, std::move(request));
            testing::internal::GetCapturedStderr();
            SCOPED_TRACE(testing::Message() << (r.desktop ? r.desktop : "-") << " kind " << kind << " exits "
                                            << r.kdialog_exit << "/" << r.zenity_exit);
            EXPECT_EQ(seen.calls, 1);
            // Equality on the optional covers both outcomes: the path of the program that
            // answered, or nullopt after a cancel.
            EXPECT_EQ(seen.path, r.path ? std::optional<std::string>(r.path) : std::nullopt);
            EXPECT_EQ(ran("kdialog"), r.kdialog_ran);
            EXPECT_EQ(ran("zenity"), r.zenity_ran);
        }
    }
}

// Checks the requests that the game file and BIOS helpers build, then the effect of finishing a
// game pick on the model.
TEST_F(PickTest, RequestBuilders) {
    LauncherModel &model = init();
    // The null in the middle lies inside the count of 3: it must be skipped without ending the
    // list, so "*.68k" still arrives.
    const char *const with_null[] = {"*.bin", nullptr, "*.68k"};
    PickRequest r = rom_pick_request(&model, "", with_null, 3, "Genesis ROM", true);
    EXPECT_EQ(r.kind, kPickOpen);
    EXPECT_EQ(r.title, "Select game file");
    EXPECT_EQ(r.patterns, (std::vector<std::string>{"*.bin", "*.68k"}));
    EXPECT_EQ(r.filter_label, "Genesis ROM");
    EXPECT_EQ(r.default_path, "");
    EXPECT_TRUE(r.embedded);
    // The builder leaves the callback empty; whoever issues the request has to set it.
    EXPECT_FALSE(r.on_pick);
    // A count of 5 with a null array must yield no patterns, so the pointer has to be checked
    // before the count is used.
    EXPECT_TRUE(rom_pick_request(nullptr, nullptr, nullptr, 5, nullptr, false).patterns.empty());

    // The default path: the game file, else the disc hint, each only when it is a file.
    const std::string rom = put_text("game.68k", "x"), hint = put_text("hint.bin", "y");
    // `dir_` exists but is a folder, and missing.bin does not exist, so both fall through to the
    // hint. When the hint is unset or names no file either, the request has no default path.
    const struct {
        std::string rom_path;
        const char *hint;
        std::string want;
    } rows[] = {{rom, hint.c_str(), rom}, {dir_, hint.c_str(), hint}, {file("missing.bin"), hint.c_str(), hint},
                {dir_, nullptr, ""},      {dir_, "/no/such/file", ""}};
    for (const auto &row : rows) {
        copy_str(model.rom_path, sizeof model.rom_path, row.rom_path.c_str());
        row.hint ? (void)setenv("TARVEX_DISC_HINT", row.hint, 1) : (void)unsetenv("TARVEX_DISC_HINT");
        EXPECT_EQ(rom_pick_request(&model, "T", nullptr, 0, nullptr, false).default_path, row.want) << row.rom_path;
    }

    // Through the built-in browser, to read what each builder asked for.
    setenv("TARVEX_UI_BUILTIN_FILE_PICKER", "1", 1);
    // Null title and a model without BIOS settings: the built-in title, patterns and label apply.
    request_bios_picker(&model, nullptr, false);
    EXPECT_STREQ(g_picker.title, "Select BIOS file");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.bin", "*.rom"}));
    EXPECT_EQ(g_picker.filter_label, "BIOS image (.bin .rom)");
    const char *const bios[] = {"*.img"};
    model.bios_patterns = bios;
    model.bios_pattern_count = 1;
    // With patterns of its own but no label, the model gets the plain "BIOS image", not the
    // default label whose listed extensions would no longer fit.
    model.bios_filter_label = nullptr;
    request_bios_picker(&model, "Firmware", true);
    EXPECT_STREQ(g_picker.title, "Firmware");
    EXPECT_EQ(g_picker.patterns, (std::vector<std::string>{"*.img"}));
    EXPECT_EQ(g_picker.filter_label, "BIOS image");
    EXPECT_TRUE(g_picker.embedded);

    // The game pick's callback takes the file; a cancel leaves the model alone.
    copy_str(model.rom_path, sizeof model.rom_path, "");
    request_rom_picker(&model, nullptr, kGenesisPatterns, 5, "Genesis ROM", false);
    // Finishing with null is the cancel. It also closes this pick, so the next request starts from
    // a fresh browser.
    builtin_picker_finish(nullptr);
    EXPECT_STREQ(model.rom_path, "");
    request_rom_picker(&model, nullptr, kGenesisPatterns, 5, "Genesis ROM", false);
    EXPECT_EQ(g_picker.patterns, genesis_patterns());
    builtin_picker_finish(rom.c_str());
    // Compared as paths, so a harmless difference in spelling such as a doubled slash would not
    // count.
    EXPECT_EQ(fs::path(model.rom_path), fs::path(rom));
    EXPECT_FALSE(g_picker.open);
}

// ---------------------------------------------------------------------------
// Built-in browser: matching, listing, start point and steps

TEST_F(PickTest, PatternMatching) {
    // Case is ignored and only the last path component is tested, so "/r/dir.bin/" has no name to
    // match. A leading star compares the rest as a suffix: "*.tar.gz" accepts x.TAR.GZ but not
    // x.gz. A star elsewhere is an ordinary character, so "a*b" matches the name a*B and not axb.
    // No patterns at all accept every file.
    const struct {
        std::vector<std::string> patterns;
        const char *path;
        bool match;
    } rows[] = {
        {{"*.bin", "*.rom"}, "/r/A.BIN", true},     {{"*.bin", "*.rom"}, "b.Rom", true},
        {{"*.bin", "*.rom"}, "/r/c.bin.txt", false}, {{"*.tar.gz"}, "/r/x.TAR.GZ", true},
        {{"*.tar.gz"}, "/r/x.gz", false},           {{}, "/r/anything", true},
        {{"*"}, "/r/noext", true},                  {{"*.*"}, "/r/noext", true},
        {{""}, "/r/noext", true},                   {{"README"}, "/r/readme", true},
        {{"README"}, "/r/xreadme", false},          {{"a*b"}, "/r/a*B", true},
        {{"a*b"}, "/r/axb", false},                 {{"*.bin"}, "/r/dir.bin/", false},
        {genesis_patterns(), "/r/GAME.68K", true},  {genesis_patterns(), "/r/game.68", false},
    };
    for (const auto &r : rows) {
        // The matcher takes its patterns from the browser's global state, so they are set there
        // directly without opening a browser.
        g_picker.patterns = r.patterns;
        EXPECT_EQ(builtin_picker_matches(r.path), r.match) << r.path;
    }
}

// Adds a folder of awkward entries to list: mixed case, a name that is not valid UTF-8, a line
// break in a name, links, and entries without permissions.
class BrowserTest : public PickTest {
protected:
    void SetUp() override {
        PickTest::SetUp();
        for (const char *d : {"Zeta", "alpha", "Beta", "closed"}) mkdir("list/" + std::string(d));
        for (const char *f : {"Zeta.bin", "alpha.BIN", "Beta.md", "x.68K", "c.bin.txt", "notes.txt",
                              "\xff\xfe.bin", "new\nline.bin", "locked.smd"})
            put_text("list/" + std::string(f), "x");
        list_ = file("list");
        // Its name fits the Genesis patterns on purpose, so only the missing target can be the
        // reason that the listing leaves it out.
        fs::create_symlink(list_ + "/missing", list_ + "/dangling.gen");
        fs::create_directory_symlink(list_ + "/alpha", list_ + "/linkdir");
        // Unreadable files and folders must still be listed, since showing a name does not require
        // opening the entry.
        chmod((list_ + "/locked.smd").c_str(), 0);
        chmod((list_ + "/closed").c_str(), 0);
    }
    void TearDown() override {
        // Gives the folder back its permissions before the base teardown, because deleting a tree
        // recursively means opening each folder in it.
        chmod((list_ + "/closed").c_str(), 0755);
        PickTest::TearDown();
    }
    // Flattens a listing into names in the order returned, with "/" in front of folders, so one
    // comparison checks content, order and entry type.
    std::vector<std::string> names(int kind) const {
        std::vector<PickerEntry> entries;
        EXPECT_TRUE(builtin_picker_list(list_.c_str(), kind, entries));
        std::vector<std::string> out;
        for (const PickerEntry &e : entries) out.push_back((e.is_folder ? "/" : "") + e.path.filename().string());
        return out;
    }
    // Leaves patterns and callback empty: any file type is accepted unless the test adds patterns.
    PickRequest request(int kind, const std::string &start) const {
        PickRequest r;
        r.kind = kind;
        r.default_path = start;
        return r;
    }
    std::string list_;
};

// Folders come before files, and each group is sorted without regard to case, so alpha precedes
// Beta and x.68K precedes Zeta.bin. The name starting with byte 0xff sorts last.
TEST_F(BrowserTest, ListingFiltersSortsAndSurvivesBadEntries) {
    const std::vector<std::string> folders = {"/alpha", "/Beta", "/closed", "/linkdir", "/Zeta"};
    g_picker.patterns = genesis_patterns();
    std::vector<std::string> want = folders;
    for (const char *f : {"alpha.BIN", "Beta.md", "locked.smd", "new\nline.bin", "x.68K", "Zeta.bin", "\xff\xfe.bin"})
        want.push_back(f);
    EXPECT_EQ(names(kPickOpen), want) << "the dangling link and the other types are left out";
    // A folder pick lists no files, whatever the patterns say; the link to a folder counts as a
    // folder.
    EXPECT_EQ(names(kPickFolder), folders);
    g_picker.patterns.clear();
    want = folders;
    for (const char *f : {"alpha.BIN", "Beta.md", "c.bin.txt", "locked.smd", "new\nline.bin", "notes.txt", "x.68K",
                          "Zeta.bin", "\xff\xfe.bin"})
        want.push_back(f);
    EXPECT_EQ(names(kPickSave), want);

    // Starts with a leftover entry to prove that a failed listing empties the caller's vector and
    // does not leave old rows behind.
    std::vector<PickerEntry> entries = {{"/stale", false}};
    EXPECT_FALSE(builtin_picker_list(file("nowhere").c_str(), kPickOpen, entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(builtin_picker_list("", kPickOpen, entries));
    // Root ignores permission bits and could list the closed folder, so the check applies to other
    // users only.
    if (geteuid() != 0) { EXPECT_FALSE(builtin_picker_list((list_ + "/closed").c_str(), kPickOpen, entries)); }

    // A frame over the same folder draws every row.
    HeadlessImGui ui;
    const LauncherTheme theme = launcher_theme_for_game("genesis");
    PickRequest r = request(kPickOpen, list_);
    r.patterns = genesis_patterns();
    open_builtin_picker(nullptr, std::move(r));
    for (int frame = 0; frame < 2; ++frame) {
        ui.begin();
        ImGui::Begin("host");
        draw_builtin_rom_picker_contents(nullptr, theme, false);
        ImGui::End();
        ui.end();
    }
    EXPECT_TRUE(g_picker.open);
    EXPECT_STREQ(g_picker.message, "");
}

// Follows the fallbacks for the opening folder: the requested path, then the AppImage's folder,
// then HOME, then the working directory. The game path set in some rows must not override a
// requested one.
TEST_F(BrowserTest, StartPoint) {
    const std::string rom = put_text("list/alpha/game.68k", "x"), app = mkdir("app");
    LauncherModel &model = init();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A file as start gives its folder and fills the file field, except for a folder pick, which
    // keeps only the folder. For the profiles path none of the three lower levels exists, so the
    // search climbs to `app`. An AppImage in a missing folder is passed over for HOME, and a
    // missing HOME for the working directory.
    const struct {
        int kind;
        std::string default_path, rom_path;
        std::optional<std::string> appimage, home;  // nullopt: unset
        std::string folder, file;
    } rows[] = {
        {kPickOpen, rom, "", {}, {}, list_ + "/alpha", rom},
        {kPickFolder, rom, "", {}, {}, list_ + "/alpha", ""},
        {kPickSave, list_, rom, {}, {}, list_, ""},
        // A start not there yet (a profiles folder before the first save)
        // opens on its nearest folder that is.
        {kPickOpen, file("missing"), rom, {}, {}, fs::path(file("missing")).parent_path().string(), ""},
        {kPickOpen, app + "/tarvex-ui/keyboard-profiles/genesis", rom, {}, {}, app, ""},
        {kPickOpen, "", "", app + "/x.AppImage", "/", app, ""},
        {kPickOpen, "", "", file("gone") + "/x.AppImage", list_, list_, ""},
        {kPickOpen, "", "", {}, file("no-home"), cwd, ""},
        {kPickOpen, "", "", {}, {}, cwd, ""},
    };
    for (const auto &r : rows) {
        copy_str(model.rom_path, sizeof model.rom_path, r.rom_path.c_str());
        r.appimage ? (void)setenv("TARVEX_APPIMAGE_PATH", r.appimage->c_str(), 1)
                   : (void)unsetenv("TARVEX_APPIMAGE_PATH");
        r.home ? (void)setenv("HOME", r.home->c_str(), 1) : (void)unsetenv("HOME");
        open_builtin_picker(&model, request(r.kind, r.default_path));
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " default " << r.default_path);
        EXPECT_EQ(std::string(g_picker.folder), r.folder);
        EXPECT_EQ(std::string(g_picker.file), r.file);
        // Each opening asks for keyboard focus on the name field, whatever the kind.
        EXPECT_TRUE(g_picker.focus_name);
        // The requests carry no title, so these are the defaults chosen by kind.
        EXPECT_STREQ(g_picker.title, r.kind == kPickFolder ? "Select folder"
                                     : r.kind == kPickSave ? "Save file"
                                                           : "Select file");
    }
}

// A start file the pick would refuse stays out of the file field: a
// profile's browser over the game's file shows only its folder, and one
// started on the profiles' folder opens there with the field empty.
TEST_F(BrowserTest, AStartFileOfAnotherTypeLeavesTheFieldEmpty) {
    const std::string rom = put_text("list/alpha/game.68k", "x"), profiles = mkdir("profiles");
    LauncherModel &model = init();
    copy_str(model.rom_path, sizeof model.rom_path, rom.c_str());
    // game.68k fails the "*.ini" pattern whether it comes from the model or from the request, yet
    // its folder is still used. The first row also shows the model's game file supplying the
    // folder when nothing is requested.
    const struct {
        std::string default_path, folder, file;
    } rows[] = {{"", list_ + "/alpha", ""}, {rom, list_ + "/alpha", ""}, {profiles, profiles, ""}};
    for (const auto &r : rows) {
        // `this->` is needed because the new local has the same name as the helper and hides it in
        // its own initialiser.
        PickRequest request = this->request(kPickOpen, r.default_path);
        request.patterns = {"*.ini"};
        open_builtin_picker(&model, std::move(request));
        EXPECT_EQ(std::string(g_picker.folder), r.folder) << r.default_path;
        EXPECT_EQ(std::string(g_picker.file), r.file) << r.default_path;
    }
}

// Each row opens a browser, puts it in a given state, performs one step and checks either the
// finished pick or the message and folder left behind.
TEST_F(BrowserTest, Steps) {
    const std::string saves = mkdir("saves");
    put_text("saves/old.sav", "x");
    put_text("saves/game.68k", "x");
    put_text("saves/notes.txt", "x");
    // The folder need not exist: the Home step is checked only for the text it puts in the folder
    // field.
    setenv("HOME", "/home/someone", 1);
    enum Step { kType, kAct, kUp, kHome, kEnter };
    // A save accepts names outside the patterns, such as new.sav, while an open does not. Up
    // removes one path component, so "/a/b/" first loses only its trailing slash. At "/" it stays
    // put but clears the message; on "relative", which has no parent, it does nothing and the old
    // message remains. A folder that cannot be entered stays in the field as typed.
    const struct {
        int kind;
        const char *label;  // filter label
        std::string folder;
        Step step;
        std::string text;  // typed into the file field (kType) or the folder field (kEnter)
        std::string message;
        // When this is set the pick is over, so the row's message and `folder_after` are not
        // compared.
        std::optional<std::string> picked;  // set: the pick finished with it
        std::string folder_after;
    } rows[] = {
        {kPickSave, "", saves, kType, "new.sav", "", saves + "/new.sav", ""},
        {kPickSave, "", saves, kType, saves + "/other.sav", "", saves + "/other.sav", ""},
        {kPickSave, "", saves, kType, "sub/new.sav", "That folder does not exist.", std::nullopt, saves},
        {kPickSave, "", saves, kType, "", "Type a file name to save as.", std::nullopt, saves},
        {kPickSave, "", saves, kType, "sub/", "Type a file name to save as.", std::nullopt, saves},
        {kPickSave, "", saves, kType, "old.sav", "That file already exists. Press Overwrite to replace it.",
         std::nullopt, saves},
        {kPickFolder, "", saves + "/", kAct, "", "", saves + "/", ""},
        {kPickFolder, "", file("gone"), kAct, "", "Open an existing folder first.", std::nullopt, file("gone")},
        {kPickOpen, "", saves, kType, "game.68k", "", saves + "/game.68k", ""},  // under the shown folder
        {kPickOpen, "Genesis ROM", saves, kType, "notes.txt", "Select an existing file matching: Genesis ROM",
         std::nullopt, saves},
        {kPickOpen, "", saves, kType, "missing.bin", "Select an existing file of the right type.", std::nullopt,
         saves},
        {kPickOpen, "", "/a/b/", kUp, "", "", std::nullopt, "/a/b"},
        {kPickOpen, "", "/a/b", kUp, "", "", std::nullopt, "/a"},
        {kPickOpen, "", "/", kUp, "", "", std::nullopt, "/"},
        {kPickOpen, "", "relative", kUp, "", "earlier note", std::nullopt, "relative"},
        {kPickOpen, "", saves, kHome, "", "", std::nullopt, "/home/someone"},
        {kPickOpen, "", saves, kEnter, file("gone"), "That folder does not exist or cannot be opened.",
         std::nullopt, file("gone")},
        {kPickOpen, "", saves, kEnter, list_, "", std::nullopt, list_},
    };
    for (const auto &r : rows) {
        Seen seen;
        PickRequest request;
        request.kind = r.kind;
        request.patterns = genesis_patterns();
        request.filter_label = r.label;
        request.on_pick = seen.callback();
        open_builtin_picker(nullptr, std::move(request));
        // Set after opening, because opening chooses its own folder. The planted message shows
        // whether a step clears or replaces it.
        copy_str(g_picker.folder, sizeof g_picker.folder, r.folder.c_str());
        copy_str(g_picker.message, sizeof g_picker.message, "earlier note");
        SCOPED_TRACE(testing::Message() << "kind " << r.kind << " step " << r.step << " '" << r.text << "'");
        switch (r.step) {
        case kType:
            copy_str(g_picker.file, sizeof g_picker.file, r.text.c_str());
            builtin_picker_act(false);
            break;
        case kAct: builtin_picker_act(false); break;
        case kUp: builtin_picker_up(); break;
        case kHome: builtin_picker_home(); break;
        case kEnter:
            copy_str(g_picker.folder, sizeof g_picker.folder, r.text.c_str());
            builtin_picker_confirm_folder();
            break;
        }
        EXPECT_EQ(seen.calls, r.picked ? 1 : 0);
        if (r.picked) {
            EXPECT_EQ(seen.path, r.picked);
            EXPECT_FALSE(g_picker.open);
            continue;
        }
        EXPECT_TRUE(g_picker.open);
        EXPECT_EQ(std::string(g_picker.message), r.message);
        EXPECT_EQ(std::string(g_picker.folder), r.folder_after);
    }

    // Rows: a folder is entered, a file chosen; the armed overwrite stays.
    PickRequest save;
    save.kind = kPickSave;
    open_builtin_picker(nullptr, std::move(save));
    g_picker.overwrite_armed = true;
    // Choosing a file writes its full path into the field, so the name does not depend on the
    // folder shown at the time.
    builtin_picker_choose({saves + "/old.sav", false});
    EXPECT_EQ(std::string(g_picker.file), saves + "/old.sav");
    EXPECT_TRUE(g_picker.overwrite_armed);
    builtin_picker_choose({list_ + "/alpha", true});
    EXPECT_EQ(std::string(g_picker.folder), list_ + "/alpha");
    // Entering a folder empties the file field, so a name chosen in the old folder cannot be
    // applied to the new one.
    EXPECT_STREQ(g_picker.file, "");
}

// ---------------------------------------------------------------------------
// Built-in browser frames: mouse clicks and typing

class BrowserFrames : public BrowserTest {
protected:
    // One frame of the browser in a host window; Cancel is the last item it
    // draws, so its rectangle is read right after.
    void frame() {
        ui_.begin();
        // Fixed position and size keep the buttons in the same place from one frame to the next,
        // which click() relies on when it aims with the previous frame's rectangle.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(760, 700));
        ImGui::Begin("host");
        if (g_picker.open) {
            draw_builtin_rom_picker_contents(nullptr, theme_, false);
            // Checked again because drawing can itself finish the pick and close the browser; the
            // last item would then not be a dependable Cancel rectangle.
            if (g_picker.open) cancel_ = Rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        }
        ImGui::End();
        ui_.end();
    }
    // Three frames: one to hover, one to press and one to release. ImGui buttons normally fire on
    // release over the item that took the press, so the effect is visible when this returns.
    void click(ImVec2 at) {
        ui_.mouse(at, false);
        frame();
        ui_.mouse(at, true);
        frame();
        ui_.mouse(at, false);
        frame();
    }
    // The action button sits left of Cancel, one item spacing away, 180 wide.
    ImVec2 action() const {
        // 90 is half of the button's 180 width and 17 half of the 34 height that the Cancel test
        // asserts. Needs a frame drawn beforehand, since cancel_ is all zeros until then.
        return ImVec2(cancel_.Min.x - ImGui::GetStyle().ItemSpacing.x - 90, cancel_.Min.y + 17);
    }
    HeadlessImGui ui_;
    LauncherTheme theme_ = launcher_theme_for_game("genesis");
    struct Rect {
        Rect() = default;
        Rect(ImVec2 a, ImVec2 b) : Min(a), Max(b) {}
        ImVec2 Min, Max;
        ImVec2 centre() const { return ImVec2((Min.x + Max.x) / 2, (Min.y + Max.y) / 2); }
    } cancel_;
};

TEST_F(BrowserFrames, CancelCallsBackOnceAndCloses) {
    Seen seen;
    PickRequest r = request(kPickOpen, list_);
    r.on_pick = seen.callback();
    open_builtin_picker(nullptr, std::move(r));
    frame();
    EXPECT_EQ(cancel_.Max.x - cancel_.Min.x, 110);
    EXPECT_EQ(cancel_.Max.y - cancel_.Min.y, 34);
    click(cancel_.centre());
    // One frame more than the click needs, to show that a closed browser does not call back a
    // second time.
    frame();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.path, std::nullopt);
    EXPECT_FALSE(g_picker.open);
}

// The first press on an existing file only arms the overwrite and shows the warning; the second
// delivers the path. The browser does not write the file, it only reports the choice.
TEST_F(BrowserFrames, OverwriteTakesTwoPressesAndTypingDisarms) {
    const std::string target = put_text("list/alpha/slot.sav", "old");
    Seen seen;
    PickRequest r = request(kPickSave, target);
    r.on_pick = seen.callback();
    open_builtin_picker(nullptr, std::move(r));
    frame();
    ASSERT_EQ(std::string(g_picker.file), target);
    click(action());
    EXPECT_TRUE(g_picker.overwrite_armed);
    EXPECT_STREQ(g_picker.message, "That file already exists. Press Overwrite to replace it.");
    EXPECT_EQ(seen.calls, 0);
    click(action());
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.path, std::optional<std::string>(target));
    EXPECT_FALSE(g_picker.open);

    // The file field has the keyboard focus from the start, its text selected,
    // so typing replaces it; an edit disarms.
    r = request(kPickSave, target);
    open_builtin_picker(nullptr, std::move(r));
    // Arms the overwrite directly, without a click that would move the focus away from the file
    // field.
    builtin_picker_act(false);
    ASSERT_TRUE(g_picker.overwrite_armed);
    // Two frames, because ImGui applies a keyboard focus request on a later frame than the one
    // that makes it; a character sent too early would be lost.
    frame();
    frame();
    ImGui::GetIO().AddInputCharacter('2');
    frame();
    // Exactly "2", not the old path with a 2 added, proves that the whole text was selected.
    EXPECT_STREQ(g_picker.file, "2");
    EXPECT_FALSE(g_picker.overwrite_armed);
}

// First hosts the browser in a popup owned by the test, where finishing the pick must also close
// the popup, then checks the modal that the launcher draws itself.
TEST_F(BrowserFrames, InsideAModalTheBrowserClosesIt) {
    PickRequest r = request(kPickFolder, list_);
    Seen seen;
    r.on_pick = seen.callback();
    open_builtin_picker(nullptr, std::move(r));
    // Starts as true so that the final check can pass only if a frame really saw the popup closed.
    bool popup_open = true;
    auto modal_frame = [&] {
        ui_.begin();
        ImGui::Begin("host");
        // Opens the popup only while a pick is pending; otherwise the frame after the pick would
        // open it again and hide whether it had closed.
        if (g_picker.open && !ImGui::IsPopupOpen("picker")) ImGui::OpenPopup("picker");
        if (ImGui::BeginPopupModal("picker", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            if (g_picker.open) draw_builtin_rom_picker_contents(nullptr, theme_, true);
            if (g_picker.open) cancel_ = Rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            ImGui::EndPopup();
        }
        // Asked after EndPopup, inside the host window: ImGui derives a popup's id from the
        // current window, so elsewhere the same name would mean another popup.
        popup_open = ImGui::IsPopupOpen("picker");
        ImGui::End();
        ui_.end();
    };
    for (int i = 0; i < 3; ++i) modal_frame();  // the modal settles its size
    for (bool down : {false, true, false}) {
        // The target is worked out anew each frame, since the modal sizes itself and cancel_ may
        // have moved.
        ui_.mouse(action(), down);
        modal_frame();
    }
    modal_frame();
    EXPECT_EQ(seen.path, std::optional<std::string>(list_));
    EXPECT_FALSE(popup_open);

    // The frame's own modal: centred, 720 wide, only for a browser not embedded.
    for (bool embedded : {true, false}) {
        // The embedded case has to run first. ImGui keeps a window once it has been created, so
        // after the other case the lookup by name would find it even if nothing was drawn.
        PickRequest e = request(kPickFolder, list_);
        e.embedded = embedded;
        open_builtin_picker(nullptr, std::move(e));
        for (int i = 0; i < 3; ++i) {
            ui_.begin();
            ImGui::Begin("host");
            draw_builtin_picker_modal(nullptr, theme_);
            ImGui::End();
            ui_.end();
        }
        // ImGui hashes only from "###" onwards, so this finds the modal whatever title stands
        // before the marker.
        ImGuiWindow *window = ImGui::FindWindowByName("###builtin_picker_modal");
        if (embedded) {
            EXPECT_EQ(window, nullptr);
            continue;
        }
        ASSERT_NE(window, nullptr);
        // Existing is not enough, as ImGui remembers windows no longer drawn; Active shows that it
        // was submitted in the latest frame.
        EXPECT_TRUE(window->Active);
        EXPECT_EQ(window->Size.x, 720);
        EXPECT_EQ(window->Pos.x + window->Size.x / 2, 640);
        // The height follows the content, so half of it may not be a whole pixel, hence the
        // tolerance. The width is fixed at 720, which makes the horizontal check exact: 280 + 360
        // = 640.
        EXPECT_NEAR(window->Pos.y + window->Size.y / 2, 400, 0.5);
    }
}

// ---------------------------------------------------------------------------
// Folder URLs

TEST_F(PickTest, FolderUrls) {
    // The expected URLs below paste `dir_` in unescaped, which is right only if it has nothing but
    // letters, digits, "-._~" and slashes.
    ASSERT_EQ(dir_.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/"),
              std::string::npos)
        << "the scratch folder's name needs no escapes";
    mkdir("My Games");
    mkdir("\xc3\xa9t\xc3\xa9");
    mkdir("a%#?+:b");
    mkdir("mods");
    put_text("file.bin", "x");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The relative rows are resolved against the working directory, so it has to be the scratch
    // folder while the table runs.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Escaping works on bytes with upper-case hex: the two UTF-8 bytes of an accented e become
    // %C3%A9. Dot segments are resolved in the text, so "./mods/." ends as "mods/" with its slash
    // kept. A plain file is refused with the wording for a missing folder, while a path that is
    // not there yields the system's own error text.
    const struct {
        std::optional<std::string> folder;  // nullopt: a null pointer
        std::string url, error;
    } rows[] = {
        {dir_ + "/My Games", "file://" + dir_ + "/My%20Games", ""},
        {dir_ + "/\xc3\xa9t\xc3\xa9", "file://" + dir_ + "/%C3%A9t%C3%A9", ""},
        {dir_ + "/a%#?+:b", "file://" + dir_ + "/a%25%23%3F%2B%3Ab", ""},
        {"mods/../mods", "file://" + dir_ + "/mods", ""},
        {"./mods/.", "file://" + dir_ + "/mods/", ""},
        {"/", "file:///", ""},
        {dir_ + "/file.bin", "", "The selected folder does not exist."},
        {dir_ + "/missing", "", strerror(ENOENT)},
        {"", "", "No folder selected."},
        {std::nullopt, "", "No folder selected."},
    };
    for (const auto &r : rows) {
        // Both outputs begin with old text, so a success has to clear the error and a failure has
        // to clear the URL.
        std::string url = "stale", error = "stale";
        EXPECT_EQ(launcher_directory_url(r.folder ? r.folder->c_str() : nullptr, url, error), r.error.empty())
            << r.folder.value_or("null");
        EXPECT_EQ(url, r.url);
        EXPECT_EQ(error, r.error);
    }
    // Restores the directory for later tests. The loop uses only EXPECT checks, which do not
    // return early, so a failed row cannot skip this.
    ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace
