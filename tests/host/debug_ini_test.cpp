/*
 * Checks how debug.ini and environment variables are parsed, and how the settle functions merge
 * them with options and stored settings into the value in effect. The parser tests go through a
 * real temporary file or the process's real environment, while the settle tests mostly fill the
 * structures by hand. Messages count as behaviour: stderr is captured and often compared whole, so
 * rewording a message breaks a test. The debug flag, the environment and the stderr capture are
 * process-wide, so changes are undone at the end of a scope or test, and one capture must be ended
 * before the next starts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "debug_ini.h"
#include "env_switches.h"
#include "settings.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Debug mode (debug.ini or owner review) for one scope.
struct DebugMode {
    // The member initializer runs before the constructor body, so this holds the flag as it was
    // before the new value is stored. Nested scopes therefore unwind correctly.
    int saved = s_debug_enabled;
    explicit DebugMode(int on) { s_debug_enabled = on; }
    ~DebugMode() { s_debug_enabled = saved; }
};

// Gives each test a debug.ini path of its own and deletes the file afterwards. The process id in
// the name keeps test programs running at the same time off each other's file.
class DebugIniFile : public ::testing::Test {
protected:
    void SetUp() override { path_ = ::testing::TempDir() + "debug_" + std::to_string(getpid()) + ".ini"; }
    void TearDown() override { std::remove(path_.c_str()); }
    DebugIni read(const std::string &text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the reader opens the file. Binary mode keeps "\r\n" and "\n" exactly as the test
        // wrote them, and truncation drops the text of an earlier read() in the same test.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        DebugIni ini;
        debug_ini_read(path_.c_str(), &ini);
        return ini;
    }
    std::string path_;
};

TEST_F(DebugIniFile, MissingFileIsAbsentAndEmptyFileExists) {
    // Deliberately left uninitialized: the port check below holds only if the reader clears the
    // structure even when there is no file to open.
    DebugIni ini;
    std::remove(path_.c_str());
    EXPECT_EQ(debug_ini_read(path_.c_str(), &ini), 0);
    EXPECT_EQ(ini.port, 0);
    ini = read("");
    EXPECT_EQ(ini.exists, 1);
    EXPECT_EQ(ini.pacing[0], '\0');
}

TEST_F(DebugIniFile, ReadsKeysLaterLinesWin) {
    // Each line tries one parsing rule: blanks around key and value are trimmed, a carriage return
    // before the newline is dropped, and an unknown key such as "[section]" is skipped without
    // ending the parse. The port is given twice, so 5001 must replace 5000.
    DebugIni ini = read("  port \t= 5000\n"
                        "target_fps= 50.5\r\n"
                        "# no comments: this line has no '=' and is ignored\n"
                        "pacing =  accurate \t\r\n"
                        "interlace_display = " + std::string(60, 'r') + "\n"
                        "[section] = ignored\n"
                        "port = 5001\n");
    EXPECT_EQ(ini.port, 5001);
    EXPECT_DOUBLE_EQ(ini.target_fps, 50.5);
    EXPECT_STREQ(ini.pacing, "accurate");
    // The 60 letters are cut to 31, which leaves room for the terminating null in a 32-byte field.
    // An overlong value is shortened, not rejected.
    EXPECT_EQ(std::string(ini.interlace_display), std::string(31, 'r'));
}

TEST_F(DebugIniFile, PortPrecedence) {
    DebugIni ini = read("port=5000\n");
    // The first argument is the port given as an option, with 0 meaning none. The order is option,
    // then debug.ini, then the built-in 4378.
    EXPECT_EQ(debug_settle_port(6000, &ini), 6000);
    EXPECT_EQ(debug_settle_port(0, &ini), 5000);
    ini = read("pacing=fiber\n");
    EXPECT_EQ(debug_settle_port(0, &ini), 4378);
}

// A port outside 16 bits is refused, not wrapped onto another one.
TEST_F(DebugIniFile, APortOutsideSixteenBitsIsRefused) {
    // The bad values aim at careless conversions: 65536 would wrap to 0 in 16 bits and 70000 to
    // 4464, while 4294971674 is 2^32 + 4378 and would come out of 32 bits as the default port.
    // Trailing text and an empty value are refused as well.
    const struct {
        const char *text;
        int port;
    } cases[] = {{"65535", 65535}, {"1", 1},   {"70000", -1},     {"65536", -1}, {"0", -1},
                 {"-1", -1},       {"4294971674", -1}, {"4378x", -1}, {"", -1}};
    for (const auto &c : cases) {
        CaptureStderr();
        const DebugIni ini = read(std::string("port = ") + c.text + "\n");
        const std::string said = GetCapturedStderr();
        EXPECT_EQ(ini.port, c.port) << c.text;
        // A refused port stays -1 through the settler and does not fall back to 4378. That keeps
        // "given but bad" apart from 0, "not given", so a caller can tell the two.
        EXPECT_EQ(debug_settle_port(0, &ini), c.port) << c.text;
        EXPECT_EQ(said.empty(), c.port > 0) << said;
    }
}

// A rate a frame pacer cannot mean (a frame longer than a second, or one of
// under 10 microseconds) is dropped with the rates allowed; a long
// comment line is no setting.
TEST_F(DebugIniFile, ATargetRateOutsideWhatThePacerKeepsIsDropped) {
    // The limits themselves, 1 and 100000, are accepted, and values just beyond them such as 0.999
    // and 100001 are not. "nan" and "inf" matter because a floating-point parser accepts them as
    // numbers, and nan fails every ordered comparison, so a check written as "reject if below or
    // above" would let it through.
    const struct {
        std::string text;
        double fps;
    } cases[] = {
        {"1", 1},         {"100000", 100000},   {"59.94", 59.94}, {"0.05", 0},  {"0.001", 0},
        {"0.999", 0},     {"100001", 0},    {"-60", 0},       {"nan", 0},   {"inf", 0},
        {"60x", 0},       {"1e-300", 0},    {"", 0},
    };
    for (const auto &c : cases) {
        // Adds the text of the case to any failure below, since these expectations carry no
        // message of their own.
        SCOPED_TRACE(c.text);
        CaptureStderr();
        const DebugIni ini = read("target_fps = " + c.text + "\n");
        const std::string said = GetCapturedStderr();
        EXPECT_DOUBLE_EQ(ini.target_fps, c.fps);
        // The whole concatenation belongs to the second branch: an accepted rate must print
        // nothing, and a dropped one must name the file, the text as written and the range.
        EXPECT_EQ(said, c.fps > 0 ? "" : "[settings] " + path_ + ": target_fps = " + c.text +
                                             ": rates run from 1 to 100000 frames per second\n");
    }
    CaptureStderr();
    // "# " plus 253 letters is 255 characters, so a reader taking lines in 255-character pieces
    // would find "port = 5000" at the start of the next piece and obey it. The target_fps line
    // after it shows that parsing resumes at the true next line.
    const DebugIni ini = read("# " + std::string(253, 'x') + "port = 5000\ntarget_fps = 50\n");
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(ini.port, 0);
    EXPECT_DOUBLE_EQ(ini.target_fps, 50);
}

TEST(DebugSettle, TargetFps) {
    // The line naming the rate in effect is printed only in debug mode, so the flag has to be on
    // for the capture below to see it.
    DebugMode debug(1);
    DebugIni ini = {};
    CaptureStderr();
    // With neither an option nor a debug.ini rate, the default is 60000/1001, about 59.9401.
    EXPECT_DOUBLE_EQ(debug_settle_target_fps(0, &ini), 60000.0 / 1001.0);
    EXPECT_EQ(GetCapturedStderr(), "[pacer] target frame rate: 59.9401 fps\n");
    ini.target_fps = 50;
    CaptureStderr();
    // A negative option counts as not given, so debug.ini's 50 is used; the 75 on the next line is
    // a usable option and beats it.
    EXPECT_DOUBLE_EQ(debug_settle_target_fps(-5, &ini), 50);
    EXPECT_DOUBLE_EQ(debug_settle_target_fps(75, &ini), 75);
    // The text is not checked here, but the capture still has to be closed: googletest allows one
    // stderr capture at a time.
    GetCapturedStderr();
}

struct ModeCase {
    const char *option;   // null: not given
    const char *ini_text;
    // The mode before the call. It survives when neither the option nor debug.ini supplies a
    // value, as in the row that starts at 1 with a null option and empty text.
    int start;
    int expected;
    const char *out;
};

TEST(DebugSettle, Interlace) {
    // Several words lead to the same mode: "full" and "expanded" give raw, "squash" gives tv. The
    // last row starts in raw and still ends in tv, so an unknown word resets the mode instead of
    // keeping the starting one.
    const ModeCase cases[] = {
        {"full", "", 0, 1, "[display] interlace_display=raw\n"},
        {"expanded", "tv", 0, 1, "[display] interlace_display=raw\n"},
        {"squash", "", 1, 0, "[display] interlace_display=tv\n"},
        {"", "raw", 0, 0, "[display] interlace_display=tv\n"},  // empty option: debug.ini not consulted
        {nullptr, "raw", 0, 1, "[display] interlace_display=raw\n"},
        {nullptr, "", 1, 1, "[display] interlace_display=raw\n"},
        {"wide", "", 1, 0,
         "interlace_display: 'wide' is not allowed (tv, raw, original, squash, full or expanded); using tv\n"
         "[display] interlace_display=tv\n"},
    };
    DebugMode debug(1);
    for (const ModeCase &c : cases) {
        DebugIni ini = {};
        snprintf(ini.interlace_display, sizeof ini.interlace_display, "%s", c.ini_text);
        int mode = c.start;
        CaptureStderr();
        debug_settle_interlace(c.option, &ini, &mode);
        EXPECT_EQ(GetCapturedStderr(), c.out) << (c.option ? c.option : "(none)");
        EXPECT_EQ(mode, c.expected);
    }
}

TEST(DebugSettle, Pacing) {
    // Unlike the interlace settler, an unknown word here keeps the mode it started with: "fast"
    // stays accurate from 1 and fiber from 0, and the message names whichever was kept. An empty
    // option again stops debug.ini from being consulted.
    const ModeCase cases[] = {
        {"accurate", "fiber", 0, 1, "[pacing] mode=accurate\n"},
        {"", "accurate", 0, 0, "[pacing] mode=fiber\n"},
        {nullptr, "accurate", 0, 1, "[pacing] mode=accurate\n"},
        {"fast", "", 1, 1,
         "pacing: 'fast' is not allowed (fiber or accurate); using accurate\n[pacing] mode=accurate\n"},
        {"fast", "", 0, 0, "pacing: 'fast' is not allowed (fiber or accurate); using fiber\n[pacing] mode=fiber\n"},
    };
    DebugMode debug(1);
    for (const ModeCase &c : cases) {
        DebugIni ini = {};
        snprintf(ini.pacing, sizeof ini.pacing, "%s", c.ini_text);
        int mode = c.start;
        CaptureStderr();
        debug_settle_pacing(c.option, &ini, &mode);
        EXPECT_EQ(GetCapturedStderr(), c.out);
        EXPECT_EQ(mode, c.expected);
    }
}

// Outside debug mode the settlers say only a value they cannot take; the
// value in effect is a line for developers.
TEST(DebugSettle, TheValuesInEffectNeedDebugMode) {
    DebugMode debug(0);
    DebugIni ini = {};
    // Both settlers work on this one variable, so the order of calls decides the last message.
    // "accurate" leaves it at 1, then "wide" resets it to 0, and only because of that does "fast"
    // report fiber.
    int mode = 0;
    CaptureStderr();
    EXPECT_DOUBLE_EQ(debug_settle_target_fps(0, &ini), 60000.0 / 1001.0);
    debug_settle_interlace("raw", &ini, &mode);
    EXPECT_EQ(mode, 1);
    debug_settle_pacing("accurate", &ini, &mode);
    EXPECT_EQ(GetCapturedStderr(), "");
    CaptureStderr();
    debug_settle_interlace("wide", &ini, &mode);
    debug_settle_pacing("fast", &ini, &mode);
    EXPECT_EQ(GetCapturedStderr(), "interlace_display: 'wide' is not allowed (tv, raw, original, squash, full or "
                                   "expanded); using tv\n"
                                   "pacing: 'fast' is not allowed (fiber or accurate); using fiber\n");
}

// Sets variables for one test and puts the previous environment back.
class Env : public ::testing::Test {
protected:
    // Records the present state before changing it, and a null value removes the variable. Tests
    // should change the environment through this method, because TearDown() can only restore what
    // was recorded here.
    void set(const char *name, const char *value) {
        const char *old = getenv(name);
        // The old value is copied into a string because the pointer from getenv may stop being
        // valid once the environment changes.
        saved_.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    void TearDown() override {
        // Goes backwards because a variable may have been set several times in one test. Setting A
        // to "1" and then to null records the original first and "1" second; undoing the newest
        // first makes the original the last one written.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }
    HostEnv read() {
        HostEnv env;
        host_env_read(&env);
        return env;
    }
    struct Saved {
        std::string name, value;
        // Tells a variable that was set to empty text from one that was not set. The distinction
        // matters, since some switches react to mere presence.
        bool had;
    };
    std::vector<Saved> saved_;
};

TEST_F(Env, SwitchValues) {
    struct Case {
        const char *name;
        const char *value;
        // A pointer to member lets one table check many fields of HostEnv, and lets the same
        // variable appear with two fields, as GENESIS_INTERNAL_SCALE does with its value and its
        // "set" flag.
        int HostEnv::*field;
        int expected;
    } cases[] = {
        {"GENESIS_OWNER_REVIEW", "1", &HostEnv::owner_review, 1},
        {"GENESIS_OWNER_REVIEW", "11", &HostEnv::owner_review, 0},
        {"GENESIS_OWNER_REVIEW", "1 ", &HostEnv::owner_review, 0},
        {"GENESIS_OWNER_REVIEW", "true", &HostEnv::owner_review, 0},
        {"GENESIS_AUDIO_BUFFER_TRACE", "00", &HostEnv::audio_buffer_trace, 1},
        {"GENESIS_AUDIO_BUFFER_TRACE", "0", &HostEnv::audio_buffer_trace, 0},
        {"GENESIS_AUDIO_SHADOW", "0x", &HostEnv::audio_shadow, 0},
        {"GENESIS_AUDIO_SHADOW", "yes", &HostEnv::audio_shadow, 1},
        {"GENESIS_AUDIO_SHADOW", "", &HostEnv::audio_shadow, 0},
        {"GENESIS_AUDIO_SHADOW", "0", &HostEnv::audio_shadow, 0},
        {"GENESIS_AUDIO_SHADOW", "0yes", &HostEnv::audio_shadow, 0},
        {"GENESIS_AUDIO_SHADOW", "1", &HostEnv::audio_shadow, 1},
        {"GENESIS_EVIDENCE_FRESH", "", &HostEnv::evidence_fresh, 0},
        {"GENESIS_EVIDENCE_FRESH", "1", &HostEnv::evidence_fresh, 1},
        {"GENESIS_WIDESCREEN", "yes", &HostEnv::widescreen_on, 1},
        {"GENESIS_WIDESCREEN", "ON", &HostEnv::widescreen_on, 1},
        {"GENESIS_WIDESCREEN", "True", &HostEnv::widescreen_on, 1},
        {"GENESIS_WIDESCREEN", "no", &HostEnv::widescreen_on, 0},
        {"GENESIS_WIDESCREEN", "", &HostEnv::widescreen_on, 0},
        {"GENESIS_WIDESCREEN_COLUMNS", "10", &HostEnv::widescreen_columns, 10},
        {"GENESIS_WIDESCREEN_COLUMNS", "-2", &HostEnv::widescreen_columns, 0},
        {"GENESIS_WIDESCREEN_COLUMNS", "13", &HostEnv::widescreen_columns, 0},
        {"GENESIS_WIDESCREEN_COLUMNS", "8 ", &HostEnv::widescreen_columns, 0},
        {"GENESIS_NO_LAUNCHER", "", &HostEnv::no_launcher, 1},
        {"QZ5_RUN_AS_ORIGINAL", "0", &HostEnv::run_as_original, 1},
        {"GENESIS_FM_LADDER", "off", &HostEnv::fm_ladder_free, 1},
        {"GENESIS_FM_LADDER", "OFF", &HostEnv::fm_ladder_free, 0},
        {"GENESIS_ENGINE_WORKERS", "0", &HostEnv::engine_workers_off, 1},
        {"GENESIS_ENGINE_WORKERS", "no", &HostEnv::engine_workers_off, 0},
        {"GENESIS_INTERNAL_SCALE", "4", &HostEnv::internal_scale, 4},
        {"GENESIS_INTERNAL_SCALE", "4x", &HostEnv::internal_scale, 0},
        {"GENESIS_INTERNAL_SCALE", "65", &HostEnv::internal_scale, 0},
        {"GENESIS_INTERNAL_SCALE", "65", &HostEnv::internal_scale_set, 1},
        {"ZERUVUZODUVIR_REWIND", "0ff", &HostEnv::rewind_off, 1},
        {"ZERUVUZODUVIR_REWIND", "1", &HostEnv::rewind_off, 0},
    };
    // The switches do not share one grammar. GENESIS_OWNER_REVIEW takes exactly "1",
    // GENESIS_AUDIO_SHADOW is off for anything starting with '0', GENESIS_NO_LAUNCHER is on even
    // when empty, and GENESIS_WIDESCREEN ignores case while GENESIS_FM_LADDER does not. Merging
    // their parsing would change some of these rows.
    for (const Case &c : cases) {
        set(c.name, c.value);
        HostEnv env = read();
        EXPECT_EQ(env.*c.field, c.expected) << c.name << "=" << c.value;
        set(c.name, nullptr);
    }
}

// A value a switch does not take: one line naming it, the values allowed and
// what is used instead, and the switch reads as unset. A value it takes says
// nothing.
TEST_F(Env, ABadValueIsSaidOnceAndReadsAsUnset) {
    struct Case {
        // The exact stderr text for the value, with "" meaning that it is accepted in silence.
        const char *name, *value, *line;
    } cases[] = {
        {"GENESIS_SCREEN", "bogus",
         "GENESIS_SCREEN: 'bogus' is not allowed (raw, crt, trinitron, composite or linear); using raw\n"},
        {"GENESIS_SCREEN", "crt", ""},
        {"GENESIS_WS_BARS", "purple", "GENESIS_WS_BARS: 'purple' is not allowed (black or backdrop); using black\n"},
        {"GENESIS_WS_BARS", "backdrop", ""},
        {"GENESIS_INTERNAL_SCALE", "65",
         "GENESIS_INTERNAL_SCALE: '65' is not allowed (a whole number from 1 to 64); using settings.ini's "
         "internal_scale\n"},
        {"GENESIS_WIDESCREEN", "maybe",
         "GENESIS_WIDESCREEN: 'maybe' is not allowed (on, off, yes, no, true, false, 1 or 0); using settings.ini's "
         "widescreen\n"},
        {"GENESIS_WIDESCREEN", "no", ""},
        {"GENESIS_WIDESCREEN_COLUMNS", "wide",
         "GENESIS_WIDESCREEN_COLUMNS: 'wide' is not allowed (a whole number from 1 to 12); using settings.ini's "
         "widescreen_cells\n"},
        // The canvas holds 12 columns a side: more was used as 12 without a word.
        {"GENESIS_WIDESCREEN_COLUMNS", "100",
         "GENESIS_WIDESCREEN_COLUMNS: '100' is not allowed (a whole number from 1 to 12); using settings.ini's "
         "widescreen_cells\n"},
        {"GENESIS_WIDESCREEN_COLUMNS", "12", ""},
        {"GENESIS_FM_LADDER", "OFF", "GENESIS_FM_LADDER: 'OFF' is not allowed (off or on); using on\n"},
        {"GENESIS_ENGINE_WORKERS", "none",
         "GENESIS_ENGINE_WORKERS: 'none' is not allowed (off, on, 0 or 1); using on\n"},
        {"GENESIS_OWNER_REVIEW", "true", "GENESIS_OWNER_REVIEW: 'true' is not allowed (1 or 0); using 0 (off)\n"},
        // The rewind ring takes a number at the nearer end of its range.
        {"ZERUVUZODUVIR_REWIND_DEPTH", "1000",
         "ZERUVUZODUVIR_REWIND_DEPTH: '1000' is not allowed (a whole number from 4 to 240); using 240\n"},
        {"ZERUVUZODUVIR_REWIND_INTERVAL", "0",
         "ZERUVUZODUVIR_REWIND_INTERVAL: '0' is not allowed (a whole number from 1 to 60); using 1\n"},
        // Text that is no number is no end of the range: settings.ini's value holds.
        {"ZERUVUZODUVIR_REWIND_DEPTH", "abc",
         "ZERUVUZODUVIR_REWIND_DEPTH: 'abc' is not allowed (a whole number from 4 to 240); using settings.ini's "
         "[rewind] depth\n"},
        {"ZERUVUZODUVIR_REWIND_INTERVAL", "6x",
         "ZERUVUZODUVIR_REWIND_INTERVAL: '6x' is not allowed (a whole number from 1 to 60); using settings.ini's "
         "[rewind] interval\n"},
    };
    for (const Case &c : cases) {
        set(c.name, c.value);
        CaptureStderr();
        const HostEnv env = read();
        EXPECT_EQ(GetCapturedStderr(), c.line) << c.name << "=" << c.value;
        set(c.name, nullptr);
        // The parsed value must agree with the message: a refused name gives model 0, raw, and the
        // accepted "crt" gives 1. The capture is needed because choosing a model other than raw
        // prints a line.
        if (strcmp(c.name, "GENESIS_SCREEN") == 0) {
            CaptureStderr();
            EXPECT_EQ(host_env_screen_model(&env), c.line[0] ? 0 : 1) << c.value;
            GetCapturedStderr();
        }
    }
    set("GENESIS_INTERNAL_SCALE", "65");
    set("GENESIS_WIDESCREEN", "maybe");
    set("GENESIS_WS_BARS", "purple");
    CaptureStderr();
    // Three bad values at once, to look at the fields and not the text: each must hold what an
    // unset variable gives, 0 for the numbers and null for the bar colour.
    const HostEnv env = read();
    GetCapturedStderr();
    EXPECT_EQ(env.internal_scale, 0);
    EXPECT_EQ(env.widescreen_on, 0);
    EXPECT_EQ(env.ws_bars, nullptr);
}

TEST_F(Env, YieldLogPath) {
    set("GENESIS_YIELD_LOG", "1");
    // "1" turns the log on without naming a path, other text such as "/tmp/y.log" is taken as the
    // path, and "0" turns it off.
    EXPECT_EQ(read().yield_log, 1);
    EXPECT_EQ(read().yield_log_path, nullptr);
    set("GENESIS_YIELD_LOG", "/tmp/y.log");
    EXPECT_STREQ(read().yield_log_path, "/tmp/y.log");
    set("GENESIS_YIELD_LOG", "0");
    EXPECT_EQ(read().yield_log, 0);
}

TEST_F(Env, DataDirectory) {
    char dir[kDataDirSize];
    set("GENESIS_USER_DIR", nullptr);
    // Returns 1 on success and 0 on refusal. An unset or empty variable is a success with an empty
    // directory, so callers must not read "" as failure.
    EXPECT_EQ(host_env_data_dir(dir), 1);
    EXPECT_STREQ(dir, "");
    set("GENESIS_USER_DIR", "");
    EXPECT_EQ(host_env_data_dir(dir), 1);
    EXPECT_STREQ(dir, "");
    set("GENESIS_USER_DIR", "C:games");
    EXPECT_EQ(host_env_data_dir(dir), 1);
    // A name with a drive letter is not put behind the current folder; it only gains the closing
    // slash.
    EXPECT_STREQ(dir, "C:games/");
    // The longest name allowed: 1 + 509 = 510 characters. The added slash makes 511 and the
    // terminating null fills 512 bytes.
    const std::string longest = "/" + std::string(509, 'd');
    set("GENESIS_USER_DIR", longest.c_str());
    EXPECT_EQ(host_env_data_dir(dir), 1);
    EXPECT_EQ(std::string(dir), longest + "/");

    // A relative name is taken in the current folder, as every relative name is.
    char here[4096];
    // An assertion that ends the test, since the comparisons below would otherwise read an
    // unfilled buffer. TearDown() still runs and restores the environment.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    set("GENESIS_USER_DIR", "relative/dir");
    EXPECT_EQ(host_env_data_dir(dir), 1);
    EXPECT_EQ(std::string(dir), std::string(here) + "/relative/dir/");
    const std::string too_long_here(510 - strlen(here), 'r');  // with the '/' in between, 511

    const struct {
        std::string value, err;
    } bad[] = {
        {too_long_here,
         "GENESIS_USER_DIR is 511 characters long with the current folder in front; at most 510 are allowed\n"},
        {longest + "d", "GENESIS_USER_DIR is 511 characters long; at most 510 are allowed\n"},
    };
    // One character over the limit is refused, not cut short, as a shortened path would name a
    // different folder. The limit applies to the finished path, so a relative name is counted
    // together with the current folder.
    for (const auto &c : bad) {
        set("GENESIS_USER_DIR", c.value.c_str());
        CaptureStderr();
        EXPECT_EQ(host_env_data_dir(dir), 0);
        EXPECT_EQ(GetCapturedStderr(), c.err);
    }
}

TEST_F(Env, WidescreenSettle) {
    AppConfig cfg = {};
    cfg.widescreen = 0;
    cfg.widescreen_cells = 0;
    // The fields that matter are overwritten next, so variables set in the shell that runs the
    // tests do not decide the result.
    HostEnv env = read();
    env.widescreen_on = 0;
    env.widescreen_columns = 0;
    // Put in by hand, because reading the environment would already have turned this word into
    // null. The settler must still cope with it and choose black bars.
    env.ws_bars = "purple";
    env.ws_bgdiag = 0;
    HostWidescreen ws;
    CaptureStderr();
    host_env_settle_widescreen(&cfg, &env, &ws);
    // Said once, when the switch is read (Env.ABadValueIsSaidOnceAndReadsAsUnset).
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(ws.on, 0);
    // With 0 from both the switch and the settings, the width falls back to 8 cells a side.
    EXPECT_EQ(ws.cells, 8);
    EXPECT_EQ(ws.bar_black, 1);

    cfg.widescreen = 1;
    cfg.widescreen_cells = 6;
    env.ws_bars = "backdrop";
    {
        DebugMode debug(1);
        CaptureStderr();
        host_env_settle_widescreen(&cfg, &env, &ws);
        // Looks for a part of the message only, so the text around it may change. The 6 cells come
        // from the settings because the switch is still 0.
        EXPECT_NE(GetCapturedStderr().find("requested ON (6 cells/side, backdrop bars)"), std::string::npos);
    }
    // Outside debug mode a settled widescreen says nothing.
    CaptureStderr();
    host_env_settle_widescreen(&cfg, &env, &ws);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(ws.on, 1);
    env.widescreen_columns = 11;
    CaptureStderr();
    host_env_settle_widescreen(&cfg, &env, &ws);
    GetCapturedStderr();
    // The switch's 11 wins over the 6 in the settings.
    EXPECT_EQ(ws.cells, 11);
    // Beyond the 12 columns a side the canvas has, from either source: 12
    // (1000 made the window too large; 2^31 - 1 overflowed its size).
    for (int cells : {13, 1000, 0x7FFFFFFF}) {
        // Zero in the switch hands the choice to the settings, so the first half of the loop tests
        // the limit on that source and the second half tests it on the switch.
        env.widescreen_columns = 0;
        cfg.widescreen_cells = cells;
        CaptureStderr();
        host_env_settle_widescreen(&cfg, &env, &ws);
        GetCapturedStderr();
        EXPECT_EQ(ws.cells, 12) << cells;
        env.widescreen_columns = cells;
        CaptureStderr();
        host_env_settle_widescreen(&cfg, &env, &ws);
        GetCapturedStderr();
        EXPECT_EQ(ws.cells, 12) << cells;
    }
}

TEST_F(Env, ScreenModel) {
    HostEnv env = read();
    const struct {
        const char *value;
        int kind;
    } cases[] = {{nullptr, 0}, {"", 0}, {"raw", 0}, {"crt", 1}, {"trinitron", 2},
                 {"composite", 3}, {"linear", 4}, {"trinitorn", 0}, {"CRT", 0}};
    for (const auto &c : cases) {
        // Set directly, without reading the environment, so a bad name reaches the chooser itself.
        // The misspelt "trinitorn" and the upper-case "CRT" must fall back to 0 without a message,
        // as the complaint belongs to the reading step.
        env.screen = c.value;
        CaptureStderr();
        EXPECT_EQ(host_env_screen_model(&env), c.kind);
        std::string out = GetCapturedStderr();
        EXPECT_EQ(out.empty(), c.kind == 0) << out;
    }
}

TEST_F(Env, RewindAndInternalScale) {
    AppConfig cfg = {};
    cfg.rewind_enabled = 1;
    cfg.rewind_depth = 1000;
    cfg.rewind_interval = 0;
    cfg.internal_scale = 3;
    set("ZERUVUZODUVIR_REWIND", nullptr);
    set("ZERUVUZODUVIR_REWIND_DEPTH", nullptr);
    set("ZERUVUZODUVIR_REWIND_INTERVAL", "");
    HostRewind rw;
    HostEnv env = read();
    // An unset depth and an empty interval both leave the settings in charge, and those are
    // limited too: 1000 comes down to 240 and 0 goes up to 1.
    host_env_settle_rewind(&cfg, &env, &rw);
    EXPECT_EQ(rw.enabled, 1);
    EXPECT_EQ(rw.depth, 240);
    EXPECT_EQ(rw.interval, 1);
    set("ZERUVUZODUVIR_REWIND_DEPTH", "2");
    set("ZERUVUZODUVIR_REWIND_INTERVAL", "30");
    set("ZERUVUZODUVIR_REWIND", "0");
    // The structure holds what was found at the last read, so it has to be read again after the
    // variables change.
    env = read();
    host_env_settle_rewind(&cfg, &env, &rw);
    EXPECT_EQ(rw.enabled, 0);
    EXPECT_EQ(rw.depth, 4);
    EXPECT_EQ(rw.interval, 30);

    // What is no number leaves settings.ini's values (here their defaults, 60
    // and 6); a number outside is used at the nearer end.
    cfg.rewind_depth = 60;
    cfg.rewind_interval = 6;
    // "4x" must not pass as 4, and a lone space is no number, so both leave 60 and 6.
    // "99999999999999999999" does not fit in 64 bits, yet it is still a number and has to land on
    // the upper end, 240, not wrap or count as bad text.
    const struct {
        const char *depth, *interval;
        int want_depth, want_interval;
    } texts[] = {
        {"abc", "abc", 60, 6}, {"4x", " ", 60, 6}, {"-5", "-5", 4, 1},
        {"99999999999999999999", "61", 240, 60}, {"100", "12", 100, 12},
    };
    set("ZERUVUZODUVIR_REWIND", nullptr);
    for (const auto &t : texts) {
        set("ZERUVUZODUVIR_REWIND_DEPTH", t.depth);
        set("ZERUVUZODUVIR_REWIND_INTERVAL", t.interval);
        CaptureStderr();
        env = read();
        GetCapturedStderr();
        host_env_settle_rewind(&cfg, &env, &rw);
        EXPECT_EQ(rw.depth, t.want_depth) << t.depth;
        EXPECT_EQ(rw.interval, t.want_interval) << t.interval;
    }

    int scale = 0, hd = 0;
    env.internal_scale = 0;
    env.internal_scale_set = 0;
    host_env_internal_scale(&cfg, &env, &scale, &hd);
    EXPECT_EQ(scale, 3);
    // A usable scale in the settings is enough to turn this flag on, with no switch given.
    EXPECT_EQ(hd, 1);
    cfg.internal_scale = 99;
    // Neither source offers a usable scale now, so the result is 1, but the flag stays on because
    // the switch was given at all.
    env.internal_scale_set = 1;  // set but not a valid number
    host_env_internal_scale(&cfg, &env, &scale, &hd);
    EXPECT_EQ(scale, 1);
    EXPECT_EQ(hd, 1);
    env.internal_scale_set = 0;
    host_env_internal_scale(&cfg, &env, &scale, &hd);
    // The same 99 in the settings with no switch turns the flag off, which shows that the "set"
    // field alone made the difference in the call before.
    EXPECT_EQ(hd, 0);
}

}  // namespace
