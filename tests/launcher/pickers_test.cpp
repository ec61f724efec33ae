// Desktop file pickers against stub "zenity" and "kdialog" scripts on an
// absolute PATH of their own: argument vectors, the cleaned environment, the
// exit judgement with its standard-error line, the order of preference, the
// filter check's warning, and which programs may run at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "core_fixture.h"
#include "native_pickers.h"

namespace {

// Each call appends its arguments (0x1F after each, one call per line) to
// <name>.calls and its environment to <name>.env, prints <name>.out and
// <name>.err and exits with <name>.exit ("kill" for SIGKILL). Only absolute
// tools: the test's PATH holds the stub folder alone.
const char kStub[] = R"SH(#!/bin/sh
d=${0%/*}; n=${0##*/}
for a in "$@"; do printf '%s\037' "$a" >> "$d/$n.calls"; done
printf '\n' >> "$d/$n.calls"
/usr/bin/env > "$d/$n.env"
[ -f "$d/$n.out" ] && /bin/cat "$d/$n.out"
[ -f "$d/$n.err" ] && /bin/cat "$d/$n.err" >&2
code=0; [ -f "$d/$n.exit" ] && read code < "$d/$n.exit"
[ "$code" = kill ] && kill -9 $$
exit "$code"
)SH";

class Pickers : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        bin_ = file("bin");
        mkdir(bin_.c_str(), 0755);
        for (const char *v : {"PATH", "XDG_SESSION_DESKTOP", "XDG_CURRENT_DESKTOP", "TARVEX_HOST_LD_LIBRARY_PATH",
                              "LD_PRELOAD", "GTK_PATH", "APPIMAGE"}) {
            const char *old = getenv(v);
            saved_.push_back({v, old ? std::optional<std::string>(old) : std::nullopt});
            unsetenv(v);
        }
        setenv("PATH", bin_.c_str(), 1);
    }
    void TearDown() override {
        for (auto &[name, value] : saved_)
            value ? (void)setenv(name.c_str(), value->c_str(), 1) : (void)unsetenv(name.c_str());
        CoreTest::TearDown();
    }
    void stub(const std::string &name, const std::string &out = "", int exit_code = 0, const std::string &err = "") {
        std::string path = put_text("bin/" + name, kStub);
        chmod(path.c_str(), 0755);
        control(name, out, std::to_string(exit_code), err);
    }
    void control(const std::string &name, const std::string &out, const std::string &exit_code,
                 const std::string &err = "") {
        put_text("bin/" + name + ".out", out);
        put_text("bin/" + name + ".err", err);
        put_text("bin/" + name + ".exit", exit_code + "\n");
    }
    // Each call's argument vector (program name excluded).
    std::vector<std::vector<std::string>> calls(const std::string &name) const {
        std::vector<std::vector<std::string>> out;
        std::string text = read_text(bin_ + "/" + name + ".calls");
        std::stringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> args;
            size_t start = 0, end;
            while ((end = line.find('\x1f', start)) != std::string::npos) {
                args.push_back(line.substr(start, end - start));
                start = end + 1;
            }
            out.push_back(args);
        }
        return out;
    }
    std::string bin_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

using Args = std::vector<std::string>;

const char *const kCue[] = {"*.cue", "", "*.iso"};

TEST_F(Pickers, ArgumentVectorOfEveryRow) {
    stub("zenity", "/games/a.cue\n");
    stub("kdialog", "/games/a.cue\n");
    char out[512];
    EXPECT_EQ(linux_pick_open_zenity("Pick \"it\"; rm -rf $HOME `x`", kCue, 3, "Discs", out, sizeof out), 1);
    EXPECT_STREQ(out, "/games/a.cue");
    EXPECT_EQ(linux_pick_open_zenity(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    EXPECT_EQ(linux_pick_save_zenity("", kCue, 1, nullptr), 1);
    EXPECT_STREQ(g_pick_buf, "/games/a.cue");
    EXPECT_EQ(linux_pick_save_zenity("Save", kCue, 0, "Label"), 1);
    EXPECT_EQ(linux_pick_folder_zenity(nullptr, nullptr), 1);
    EXPECT_EQ(linux_pick_folder_zenity("Where", "/data/x y"), 1);
    // A start folder is named with its '/', a start file bare.
    EXPECT_EQ(linux_pick_open_zenity("In", nullptr, 0, nullptr, out, sizeof out, bin_.c_str()), 1);
    EXPECT_EQ(linux_pick_save_zenity("On", kCue, 1, nullptr, (bin_ + "/zenity").c_str()), 1);
    const std::vector<Args> zenity = {
        {"--file-selection", "--title=Pick \"it\"; rm -rf $HOME `x`", "--file-filter=Discs | *.cue *.iso"},
        {"--file-selection", "--title=Select file", "--file-filter=*", "--file-filter=All files | *"},
        {"--file-selection", "--save", "--confirm-overwrite", "--title=Save file", "--file-filter=*.cue"},
        {"--file-selection", "--save", "--confirm-overwrite", "--title=Save", "--file-filter=Label | *",
         "--file-filter=All files | *"},
        {"--file-selection", "--directory", "--title=Select folder", "--filename=./"},
        {"--file-selection", "--directory", "--title=Where", "--filename=/data/x y/"},
        {"--file-selection", "--title=In", "--filename=" + bin_ + "/", "--file-filter=*", "--file-filter=All files | *"},
        {"--file-selection", "--save", "--confirm-overwrite", "--title=On", "--filename=" + bin_ + "/zenity",
         "--file-filter=*.cue"},
    };
    EXPECT_EQ(calls("zenity"), zenity);

    EXPECT_EQ(linux_pick_open_kdialog("T", kCue, 3, "Discs", out, sizeof out), 1);
    EXPECT_EQ(linux_pick_open_kdialog(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    EXPECT_EQ(linux_pick_save_kdialog(nullptr, kCue, 1, ""), 1);
    EXPECT_EQ(linux_pick_folder_kdialog(nullptr, nullptr), 1);
    EXPECT_EQ(linux_pick_folder_kdialog("F", "-rf"), 1);
    EXPECT_EQ(linux_pick_folder_kdialog("F", "/abs/-x"), 1);
    EXPECT_EQ(linux_pick_open_kdialog("In", kCue, 1, nullptr, out, sizeof out, bin_.c_str()), 1);
    EXPECT_EQ(linux_pick_save_kdialog("On", kCue, 1, nullptr, "-rf"), 1);
    const std::vector<Args> kdialog = {
        {"--getopenfilename", ".", "*.cue *.iso | Discs", "--title", "T"},
        {"--getopenfilename", ".", "*", "--title", "Select file"},
        {"--getsavefilename", ".", "*.cue", "--title", "Save file"},
        {"--getexistingdirectory", ".", "--title", "Select folder"},
        {"--getexistingdirectory", "./-rf", "--title", "F"},  // never read as an option
        {"--getexistingdirectory", "/abs/-x", "--title", "F"},
        {"--getopenfilename", bin_, "*.cue", "--title", "In"},
        {"--getsavefilename", "./-rf", "*.cue", "--title", "On"},
    };
    EXPECT_EQ(calls("kdialog"), kdialog);
}

TEST_F(Pickers, PatternJoining) {
    char out[256];
    linux_append_patterns(out, kCue, 3);
    EXPECT_STREQ(out, "*.cue *.iso");
    linux_append_patterns(out, nullptr, 3);
    EXPECT_STREQ(out, "*");
    const char *empty[] = {"", nullptr};
    linux_append_patterns(out, empty, 2);
    EXPECT_STREQ(out, "*");
    linux_append_patterns(out, kCue, -1);
    EXPECT_STREQ(out, "*");
    std::string a(200, 'a'), b(60, 'b');
    const char *too_long[] = {a.c_str(), b.c_str(), "*.x"};
    linux_append_patterns(out, too_long, 3);
    EXPECT_EQ(std::string(out), a) << "the first pattern that does not fit and all after it are left out";
}

TEST_F(Pickers, CleanedEnvironment) {
    stub("zenity", "/p\n");
    setenv("LD_PRELOAD", "/evil.so", 1);
    setenv("GTK_PATH", "/bundle/gtk", 1);
    setenv("APPIMAGE", "/x.AppImage", 1);
    setenv("TARVEX_HOST_LD_LIBRARY_PATH", "/usr/lib/a:/usr/lib/b", 1);
    setenv("KEEP_ME", "1", 1);
    char out[64];
    ASSERT_EQ(linux_pick_open_zenity(nullptr, nullptr, 0, nullptr, out, sizeof out), 1);
    unsetenv("KEEP_ME");
    std::string env = "\n";
    env += read_text(bin_ + "/zenity.env");
    EXPECT_NE(env.find("\nKEEP_ME=1\n"), std::string::npos);
    EXPECT_NE(env.find("LD_LIBRARY_PATH=/usr/lib/a:/usr/lib/b\n"), std::string::npos);
    for (const char *prefix : kLinuxSpawnDropPrefixes) {
        if (strcmp(prefix, "LD_LIBRARY_PATH=") == 0) continue;
        std::string entry = "\n";
        entry += prefix;
        EXPECT_EQ(env.find(entry), std::string::npos) << prefix;
    }
    EXPECT_STREQ(kLinuxSpawnDropPrefixes[0], "LD_LIBRARY_PATH=");
    EXPECT_STREQ(kLinuxSpawnDropPrefixes[27], "TARVEX_HOST_LD_LIBRARY_PATH=");
}

TEST_F(Pickers, ExitJudgement) {
    stub("zenity");
    const char *argv[] = {"zenity", nullptr};
    const struct {
        const char *out, *exit_code, *err;
        int result;
        const char *path, *line;
    } rows[] = {
        {"/a/b.bin\n", "0", "", 1, "/a/b.bin", ""},
        {"/a/b.bin\r\nsecond line\nthird\n", "0", "", 1, "/a/b.bin", ""},
        {"", "0", "Gtk-WARNING: no display\n\n", -1, "",
         "[launcher] file picker: zenity exited 0 without printing a path; falling back to the built-in browser"
         " \xE2\x80\x94 Gtk-WARNING: no display\n"},
        {"\n", "0", "", -1, "",
         "[launcher] file picker: zenity exited 0 without printing a path; falling back to the built-in browser\n"},
        {"/ignored\n", "1", "cancelled", 0, "", ""},
        {"", "5", "bad option\n", -1, "",
         "[launcher] file picker: zenity exited 5; falling back to the built-in browser \xE2\x80\x94 bad option\n"},
        {"", "kill", "", -1, "",
         "[launcher] file picker: zenity was killed by signal 9; falling back to the built-in browser\n"},
    };
    for (const auto &r : rows) {
        control("zenity", r.out, r.exit_code, r.err);
        char out[512];
        strcpy(out, "stale");
        testing::internal::CaptureStderr();
        int result = linux_spawn_capture(argv, out, sizeof out);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, r.result) << r.exit_code << " " << r.out;
        EXPECT_STREQ(out, r.path) << r.exit_code;
        EXPECT_EQ(err, r.line) << r.exit_code;
    }
    // A path longer than the caller's buffer is cut to fit.
    control("zenity", "/abcdefghij\n", "0");
    char small[6];
    EXPECT_EQ(linux_spawn_capture(argv, small, sizeof small), 1);
    EXPECT_STREQ(small, "/abcd");
    // A program not on PATH could not be started.
    const char *missing[] = {"kdialog", nullptr};
    testing::internal::CaptureStderr();
    EXPECT_EQ(linux_spawn_capture(missing, small, sizeof small), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[launcher] file picker: kdialog could not be started; falling back to the built-in browser"
              " \xE2\x80\x94 No such file or directory\n");
}

TEST_F(Pickers, OutputKeptWithinLimits) {
    // 10,000 bytes of one line: only the first 4,095 are kept.
    stub("zenity", std::string(10000, 'x') + "\n");
    const char *argv[] = {"zenity", nullptr};
    static char out[8192];
    EXPECT_EQ(linux_spawn_capture(argv, out, sizeof out), 1);
    EXPECT_EQ(strlen(out), 4095u);
}

TEST_F(Pickers, DesktopPreference) {
    const struct {
        const char *session, *current;
        int prefers;
    } rows[] = {
        {"gnome", "KDE", 0}, {nullptr, "KDE", 1},   {"", "KDE", 1},        {"xfce:LXQT", nullptr, 1},
        {"Plasma", nullptr, 1}, {nullptr, nullptr, 0}, {"kde-plasma", "GNOME", 1}, {"ubuntu", nullptr, 0},
    };
    for (const auto &r : rows) {
        r.session ? (void)setenv("XDG_SESSION_DESKTOP", r.session, 1) : (void)unsetenv("XDG_SESSION_DESKTOP");
        r.current ? (void)setenv("XDG_CURRENT_DESKTOP", r.current, 1) : (void)unsetenv("XDG_CURRENT_DESKTOP");
        EXPECT_EQ(linux_desktop_prefers_kdialog(), r.prefers)
            << (r.session ? r.session : "-") << " / " << (r.current ? r.current : "-");
    }
}

TEST_F(Pickers, OrderOfPreference) {
    char out[512];
    setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    stub("kdialog", "", 5);
    stub("zenity", "/from/zenity\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, out, sizeof out), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(out, "/from/zenity") << "kdialog failed: zenity runs";
    EXPECT_EQ(calls("kdialog").size(), 1u);

    control("kdialog", "", "1");
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, out, sizeof out), 0);
    EXPECT_EQ(calls("zenity").size(), 1u) << "a cancel is final";

    unsetenv("XDG_CURRENT_DESKTOP");  // no preference: zenity first
    control("kdialog", "/from/kdialog\n", "0");
    control("zenity", "", "3");
    testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, out, sizeof out), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(out, "/from/kdialog");
    EXPECT_EQ(calls("zenity").size(), 2u);

    remove((bin_ + "/kdialog").c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, out, sizeof out), -1);
    testing::internal::GetCapturedStderr();
    remove((bin_ + "/zenity").c_str());
    EXPECT_EQ(launcher_try_pick_file("T", nullptr, 0, nullptr, out, sizeof out), -1) << "neither program";
}

TEST_F(Pickers, FilterCheck) {
    char out[512];
    stub("zenity", "/discs/DISC.CUE\n");
    EXPECT_EQ(launcher_try_pick_file("Disc", kCue, 3, nullptr, out, sizeof out), 1);
    EXPECT_STREQ(out, "/discs/DISC.CUE");

    const char *star[] = {"*.cue", "*.*"};
    control("zenity", "/discs/noext\n", "0");
    EXPECT_EQ(launcher_try_pick_file("Disc", star, 2, nullptr, out, sizeof out), 1) << "*.* accepts any file";
    const char *tar[] = {"*.tar.gz"};
    control("zenity", "/a/b.tar.gz\n", "0");
    EXPECT_EQ(launcher_try_pick_file("Archive", tar, 1, nullptr, out, sizeof out), 0) << "only the last extension";

    control("zenity", "/discs/disc.bin\n", "0");
    const char *only_cue[] = {"*.cue"};
    EXPECT_EQ(launcher_try_pick_file(nullptr, only_cue, 1, nullptr, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    std::string log = read_text(bin_ + "/zenity.calls");
    auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("--file-selection"), 4u);
    EXPECT_EQ(count("--warning"), 2u) << "each refusal ran the warning";
    const Args warning = {"--warning", "--no-markup", "--title=Select file",
                          "--text=That file type is not allowed for this picker.\nPlease choose a file matching the "
                          "filter (for PlayStation discs, select the .cue sheet)."};
    // The warning's text holds a line feed, so its record spans two lines of the log.
    std::string last;
    for (const std::string &a : warning) last += a + "\x1f";
    EXPECT_NE(log.find(last + "\n"), std::string::npos);
}

TEST_F(Pickers, OnlyAbsoluteRegularExecutablesRun) {
    // A relative PATH entry and a folder named like the program are ignored.
    std::string rel = file("rel");
    mkdir(rel.c_str(), 0755);
    std::string relstub = put_text("rel/zenity", kStub);
    chmod(relstub.c_str(), 0755);
    mkdir(file("bin/zenity").c_str(), 0755);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::string mixed = "rel::";
    mixed += bin_;
    setenv("PATH", mixed.c_str(), 1);
    EXPECT_EQ(linux_have_cmd("zenity"), 0);
    char out[64];
    testing::internal::CaptureStderr();
    EXPECT_EQ(linux_pick_open_zenity(nullptr, nullptr, 0, nullptr, out, sizeof out), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists(rel + "/zenity.calls")) << "the relative stub never ran";
    ASSERT_EQ(chdir(cwd), 0);

    std::string plain = put_text("bin/kdialog", "#!/bin/sh\n");
    chmod(plain.c_str(), 0644);
    if (geteuid() != 0) {
        EXPECT_EQ(linux_have_cmd("kdialog"), 0) << "not executable";
    }
    chmod(plain.c_str(), 0755);
    EXPECT_EQ(linux_have_cmd("kdialog"), 1);
    EXPECT_EQ(linux_have_cmd(""), 0);
    setenv("PATH", "", 1);
    EXPECT_EQ(linux_have_cmd("kdialog"), 0);
    unsetenv("PATH");
    EXPECT_EQ(linux_have_cmd("kdialog"), 0);
    // A joined path of 511 characters or more is skipped.
    std::string deep = dir_;
    while (deep.size() < 505) {
        deep += '/';
        deep.append(std::min<size_t>(100, 505 - deep.size()), 'd');
        mkdir(deep.c_str(), 0755);
    }
    deep.resize(505);
    std::filesystem::create_directories(deep);
    put_text(deep.substr(dir_.size() + 1) + "/kdialog", "#!/bin/sh\n");
    chmod((deep + "/kdialog").c_str(), 0755);
    setenv("PATH", deep.c_str(), 1);
    EXPECT_EQ(linux_have_cmd("kdialog"), 0) << deep.size() + 8 << " characters";
}

}  // namespace
