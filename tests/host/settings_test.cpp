/*
 * Checks how the settings text file becomes the values in g_app_config and g_input_map, and how
 * those are written back into it. The fixture starts each test with no file and both globals at
 * their defaults; a test writes text through load(), looks at the globals and at what went to
 * stderr, and after a save reads the bytes back with file_text(). A load lays the file over what
 * the globals already hold, so tests that need a clean start between cases reset them first. Other
 * tests carry the same values into the launcher's block, a replay's header and the video
 * callbacks; the last one reads a ROM path file and uses no fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "launcher_entry.h"
#include "launcher_fields.h"
#include "settings.h"
#include "special_files.h"

namespace {

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side from sharing one file. Within a
        // process the name is the same for each test, so a leftover is removed before use.
        path_ = ::testing::TempDir() + "settings_" + std::to_string(getpid()) + ".ini";
        std::remove(path_.c_str());
        // Both are globals that outlive a test, so without this the values of one test would be
        // the starting point of the next.
        app_config_set_defaults();
        input_map_set_defaults();
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // Replaces the whole file but not the globals: a key missing from text keeps the value it had.
    // The stream is a temporary, closed at the end of its statement, so the text is on disk before
    // the load opens the file. Binary mode keeps "\r\n" and byte-order marks as given.
    void load(const std::string &text) {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        app_config_load(path_.c_str());
    }
    // Binary again, so a comparison sees the exact bytes. A file that cannot be opened gives an
    // empty string.
    std::string file_text() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string path_;
};

// Written out by hand, so a changed default shows up as a failure. The values go by position in
// the order of AppConfig's fields: a field inserted or moved shifts the ones after it, and this
// list has to follow.
const AppConfig kDefaults = {2, 0, 0, 1, 0, 1, 8, 0, 1, 0, 0, 0, 0, 100, 48000, 0, 0, 1, 60, 6, 1};

// A byte compare is enough while AppConfig holds nothing but int32_t fields, which leave no
// padding between them; with a field of another size, padding bytes could make equal settings look
// different.
bool same_config(const AppConfig &a, const AppConfig &b) { return memcmp(&a, &b, sizeof a) == 0; }

TEST_F(Settings, MissingOrEmptyFileGivesDefaults) {
    app_config_load(path_.c_str());
    EXPECT_TRUE(same_config(g_app_config, kDefaults));
    load("");
    EXPECT_TRUE(same_config(g_app_config, kDefaults));

    const PlayerInputMap &p1 = g_input_map[0], &p2 = g_input_map[1];
    EXPECT_EQ(p1.device, 3);
    EXPECT_EQ(p1.deadzone, 25);
    // Buttons are indexed Up, Down, Left, Right, A, B, C, Start, X, Y, Z, Mode, so 7 is Start and
    // 11 is Mode.
    EXPECT_EQ(p1.keys[0], 82);    // Up arrow
    EXPECT_EQ(p1.keys[11], 42);   // Backspace for Mode
    EXPECT_EQ(p1.pad_binds[4].kind, 1);
    EXPECT_EQ(p1.pad_binds[4].index, 1);  // A on the controller's B
    EXPECT_EQ(p2.device, 0);
    EXPECT_EQ(p2.keys[7], 229);   // Right Shift for Start
    // Players three to six start with the gamepad alone: no key codes, and the shared default pad
    // bindings.
    for (int n = 2; n < kGenMaxPlayers; n++) {
        EXPECT_EQ(g_input_map[n].device, 2);
        EXPECT_EQ(g_input_map[n].deadzone, 25);
        for (int b = 0; b < kGenButtonCount; b++) {
            EXPECT_EQ(g_input_map[n].keys[b], 0);
            EXPECT_EQ(memcmp(&g_input_map[n].pad_binds[b], &kGenDefaultPad[b], sizeof(PadBinding)), 0);
        }
    }
}

// The pointer to member lets one table check different fields; g_app_config.*c.field picks the one
// a row names.
struct RuleCase {
    const char *text;
    int32_t AppConfig::*field;
    int32_t expected;
};

TEST_F(Settings, LoadRules) {
    // A number outside the allowed ones falls back to the default: fullscreen 7 gives 0,
    // internal_scale 65 gives 1. Volume and depth are the exceptions here and keep the number
    // read, 250 and INT32_MAX. 4294967297 is 2^32 + 1 and would wrap to 1, a valid fullscreen; the
    // 0 shows that it saturated first and was then turned down.
    const RuleCase cases[] = {
        {"[video]\nfullscreen = 7\n", &AppConfig::fullscreen, 0},
        {"[video]\nfullscreen = -3\n", &AppConfig::fullscreen, 0},
        {"[video]\ninternal_scale = 0\n", &AppConfig::internal_scale, 1},
        {"[video]\ninternal_scale = 65\n", &AppConfig::internal_scale, 1},
        {"[video]\ninternal_scale = 64\n", &AppConfig::internal_scale, 64},
        {"[video]\nwidescreen_fill = -1\n", &AppConfig::widescreen_fill, 0},
        {"[video]\nwidescreen_fill = 2\n", &AppConfig::widescreen_fill, 2},
        {"[video]\nwidescreen_adaptive = 0\n", &AppConfig::widescreen_adaptive, 0},
        {"[video]\nwidescreen_adaptive = -9\n", &AppConfig::widescreen_adaptive, 1},
        {"[video]\npresentation_rate = 60\n", &AppConfig::presentation_rate, 0},
        {"[video]\npresentation_rate = -1\n", &AppConfig::presentation_rate, -1},
        {"[video]\npresentation_rate = 144\n", &AppConfig::presentation_rate, 144},
        {"[audio]\nfrequency = 22050\n", &AppConfig::frequency, 48000},
        {"[audio]\nfrequency = 32040\n", &AppConfig::frequency, 32040},
        {"[audio]\nbypass_filter = 2\n", &AppConfig::bypass_filter, 0},
        {"[audio]\nvolume = 250\n", &AppConfig::volume, 250},
        {"[mods.widescreen]\nenabled = 2\n", &AppConfig::custom_widescreen, 0},
        {"[mods.widescreen]\nenabled = 1\n", &AppConfig::custom_widescreen, 1},
        {"[rewind]\nenabled = 2\n", &AppConfig::rewind_enabled, 1},
        {"[rewind]\nenabled = 0\n", &AppConfig::rewind_enabled, 0},
        {"[mods.widescreen]\naspect = adaptive\n", &AppConfig::custom_aspect, 0},
        {"[mods.widescreen]\naspect = 21:9\n", &AppConfig::custom_aspect, 2},
        {"[mods.widescreen]\naspect = 4:3\n", &AppConfig::custom_aspect, 0},
        {"[gameplay]\nrun_as_original = 5\n", &AppConfig::run_as_original, 0},
        {"[mods.diagnostics]\nenabled = 0\n", &AppConfig::diagnostics_enabled, 0},
        {"[launcher]\nskip_launcher = -4\n", &AppConfig::skip_launcher, 0},
        // A number is the whole value, a sign allowed, a note after it
        // (blanks, then ';' or '#'); anything else is no number and keeps
        // the value, as the environment's switches read it.
        {"[video]\nwindow_scale =   +3\n", &AppConfig::window_scale, 3},
        {"[video]\nwindow_scale = 3   ; mine\n", &AppConfig::window_scale, 3},
        {"[video]\nwindow_scale = 3# mine\n", &AppConfig::window_scale, 3},
        {"[video]\nwindow_scale =   +3x\n", &AppConfig::window_scale, 2},
        {"[video]\nwindow_scale = 3 x\n", &AppConfig::window_scale, 2},
        {"[video]\nwindow_scale = 0x3\n", &AppConfig::window_scale, 2},
        // No number at all keeps the value (here the default).
        {"[video]\nwindow_scale = abc\n", &AppConfig::window_scale, 2},
        {"[audio]\nvolume =\n", &AppConfig::volume, 100},
        {"[rewind]\ndepth = x60\n", &AppConfig::rewind_depth, 60},
        // A number beyond 32 bits saturates instead of wrapping.
        {"[video]\nfullscreen = 4294967297\n", &AppConfig::fullscreen, 0},
        {"[rewind]\ndepth = 99999999999\n", &AppConfig::rewind_depth, INT32_MAX},
        // Keys are scoped to their section and compared exactly.
        {"[audio]\nwindow_scale = 5\n", &AppConfig::window_scale, 2},
        {"[Video]\nwindow_scale = 5\n", &AppConfig::window_scale, 2},
        {"window_scale = 5\n", &AppConfig::window_scale, 2},
        {"[video]\nWindow_scale = 5\n", &AppConfig::window_scale, 2},
        {"[video]\nwindow_scale\n", &AppConfig::window_scale, 2},
        {"[video]\n# window_scale = 5\n; window_scale = 5\n", &AppConfig::window_scale, 2},
        {"[video] trailing\n  window_scale=5\r\n", &AppConfig::window_scale, 5},
        // A header without ']' is ignored and the section stays.
        {"[video]\n[audio\nwindow_scale = 5\n", &AppConfig::window_scale, 5},
        // An unknown section ends the previous one.
        {"[video]\n[extras]\nwindow_scale = 5\n", &AppConfig::window_scale, 2},
    };
    for (const RuleCase &c : cases) {
        // Without the reset a value kept from the row before could pass for the default this row
        // expects.
        app_config_set_defaults();
        load(c.text);
        EXPECT_EQ(g_app_config.*c.field, c.expected) << c.text;
    }
}

TEST_F(Settings, LoadOverlaysOnlyKeysFound) {
    // Neither 33 nor 7 is a default (100 and 2), so finding them after the load shows that a load
    // does not reset the keys it does not find.
    g_app_config.volume = 33;
    g_app_config.window_scale = 7;
    load("[audio]\nfrequency = 44100\n");
    EXPECT_EQ(g_app_config.volume, 33);
    EXPECT_EQ(g_app_config.window_scale, 7);
    EXPECT_EQ(g_app_config.frequency, 44100);
}

TEST_F(Settings, PlayerSections) {
    // Names are matched exactly, so "Key.Up", "key.up" and "key.Bogus" change nothing and Up keeps
    // its default. There are six player sections: [input.p7] is unknown, yet it still ends
    // [input.p6], so its 98 reaches no player and player 6's Z stays 99.
    load("[input.p2]\n"
         "device=3 ; both\n"
         "pad_type = 1\n"
         "deadzone = 140\n"
         "key.Start = 44\n"
         "Key.Up = 1\n"
         "key.up = 1\n"
         "key.Bogus = 1\n"
         "key.B = space\n"
         "pad.Mode = axis:5:-\n"
         "pad.A = none\n"
         "[input.p6]\n"
         "key.Z = 99\n"
         "[input.p7]\n"
         "key.Z = 98\n");
    const PlayerInputMap &p2 = g_input_map[1];
    EXPECT_EQ(p2.device, 3);
    EXPECT_EQ(p2.pad_type, 1);
    EXPECT_EQ(p2.deadzone, 25);  // 140 is not a percentage
    EXPECT_EQ(p2.keys[7], 44);
    EXPECT_EQ(p2.keys[0], kGenDefaultKeyP2[0]);
    EXPECT_EQ(p2.keys[4], kGenDefaultKeyP2[4]);  // "space" is not a number
    // "axis:5:-" splits into kind 2 for an axis, index 5 and sign -1; "none" below gives kind 0.
    EXPECT_EQ(p2.pad_binds[11].kind, 2);
    EXPECT_EQ(p2.pad_binds[11].index, 5);
    EXPECT_EQ(p2.pad_binds[11].sign, -1);
    EXPECT_EQ(p2.pad_binds[4].kind, 0);
    EXPECT_EQ(g_input_map[5].keys[10], 99);
    // Player 1 has no section in this text, so a default here shows that the codes for other
    // players did not spill over.
    EXPECT_EQ(g_input_map[0].keys[10], kGenDefaultKeyP1[10]);
}

TEST_F(Settings, ParsePadTexts) {
    struct Case {
        const char *text;
        PadBinding expected;
    } cases[] = {
        {"button:7", {1, 7, 0}},   {"axis:2:-", {2, 2, -1}}, {"axis:2", {2, 2, 1}},
        {"axis:3:+", {2, 3, 1}},   {"none", {0, 0, 0}},      {"Button:1", {0, 0, 0}},
        {"", {0, 0, 0}},           {"stick:1", {0, 0, 0}},
    };
    for (const Case &c : cases) {
        // Starts at 9, which no row expects, so a field the parser leaves unwritten is caught.
        // Text it cannot read has to come out as {0, 0, 0}, the same binding as "none", and an
        // axis without a sign counts as positive.
        PadBinding b = {9, 9, 9};
        gen_parse_pad(c.text, &b);
        EXPECT_EQ(b.kind, c.expected.kind) << c.text;
        EXPECT_EQ(b.index, c.expected.index) << c.text;
        EXPECT_EQ(b.sign, c.expected.sign) << c.text;
    }
}

// Lines of any length are read whole, a byte-order mark is no part of the
// first line, and whatever the reader took from a file, the rewritten file
// gives back (and a value changed later is the one read).
struct WholeLineCase {
    const char *name;
    std::string text;
    int32_t volume, depth;
};

TEST_F(Settings, LinesAreReadWholeAndAsTheRewriteReadsThem) {
    // One '#' and 510 x make 511 characters before "depth = 200". A reader that took lines in
    // pieces of 511 characters would see that tail as a line of its own and set the depth to 200
    // instead of 30.
    const std::string long_comment = "#" + std::string(510, 'x') + "depth = 200\n";
    // The runs of 600 blanks and 700 tabs put the '=' or the number beyond 512 bytes, where a
    // fixed buffer would cut the line. volume and depth are the values expected after the load,
    // with 100 and 60 standing for "not in this text".
    const WholeLineCase cases[] = {
        {"a long comment's tail is no setting", "[rewind]\n" + long_comment + "depth = 30\n", 100, 30},
        {"a long comment after the value", "[rewind]\ndepth = 30\n" + long_comment, 100, 30},
        {"a key padded past 512 bytes", "[audio]\nvolume" + std::string(600, ' ') + "= 7\n", 7, 60},
        {"a value after a long run of blanks", "[audio]\nvolume =" + std::string(700, '\t') + "9\n", 9, 60},
        {"a byte-order mark before the first section", "\xEF\xBB\xBF[audio]\nvolume = 7\n", 7, 60},
        {"two byte-order marks (a file converted twice)", "\xEF\xBB\xBF\xEF\xBB\xBF[audio]\nvolume = 7\n", 7, 60},
        {"a byte-order mark and CRLF lines", "\xEF\xBB\xBF[rewind]\r\ndepth = 45\r\n[audio]\r\nvolume = 3\r\n", 3, 45},
    };
    for (const WholeLineCase &c : cases) {
        SCOPED_TRACE(c.name);
        app_config_set_defaults();
        input_map_set_defaults();
        load(c.text);
        EXPECT_EQ(g_app_config.volume, c.volume);
        EXPECT_EQ(g_app_config.rewind_depth, c.depth);

        // The rewrite sets the lines the reader took; one section each.
        g_app_config.rewind_depth = 77;
        ASSERT_EQ(app_config_save(path_.c_str()), 1);
        const std::string saved = file_text();
        for (const char *header : {"[audio]", "[rewind]"}) {
            size_t count = 0;
            // If the writer missed a header that the reader accepts, such as one behind a
            // byte-order mark, it would add the section a second time and the count would be 2.
            for (size_t at = saved.find(header); at != std::string::npos; at = saved.find(header, at + 1)) count++;
            EXPECT_EQ(count, 1u) << header;
        }
        // Back to the defaults, so that the values checked next can only have come from the
        // rewritten file.
        app_config_set_defaults();
        app_config_load(path_.c_str());
        EXPECT_EQ(g_app_config.volume, c.volume);
        EXPECT_EQ(g_app_config.rewind_depth, 77);
        // Nothing of the user's comment is lost.
        if (c.text.find(long_comment) != std::string::npos) {
            EXPECT_NE(saved.find(long_comment), std::string::npos);
        }
    }
}

// A value a key does not take: one line naming it, the values allowed and
// the one used, which is the default (or the nearer end, for the values the
// window, the mixer and the rewind ring take so).
TEST_F(Settings, AValueNotTakenIsSaidInOneLineAndTheDefaultUsed) {
    struct Case {
        const char *text;
        int32_t AppConfig::*field;
        // What the field holds after the load, which is not always the number the line names:
        // volume = 250 leaves 250 in the field while the line says 100, and depth = 2 leaves 2
        // while the line says 4.
        int32_t used;
        const char *line;
    } cases[] = {
        {"[video]\nfullscreen = 7\n", &AppConfig::fullscreen, 0,
         "settings.ini [video] fullscreen: '7' is not allowed (a whole number from 0 to 2); using 0\n"},
        {"[video]\nlinear_filter = 5\n", &AppConfig::linear_filter, 0,
         "settings.ini [video] linear_filter: '5' is not allowed (0 or 1); using 0\n"},
        {"[video]\nwidescreen_cells = 30\n", &AppConfig::widescreen_cells, 8,
         "settings.ini [video] widescreen_cells: '30' is not allowed (a whole number from 1 to 12); using 8\n"},
        {"[video]\npresentation_rate = 60\n", &AppConfig::presentation_rate, 0,
         "settings.ini [video] presentation_rate: '60' is not allowed (0, -1, 120 or 144); using 0\n"},
        {"[audio]\nfrequency = 22050\n", &AppConfig::frequency, 48000,
         "settings.ini [audio] frequency: '22050' is not allowed (32000, 32040, 44100 or 48000); using 48000\n"},
        {"[mods.widescreen]\naspect = 4:3\n", &AppConfig::custom_aspect, 0,
         "settings.ini [mods.widescreen] aspect: '4:3' is not allowed (fit, adaptive, 16:9, 21:9 or 32:9); "
         "using fit\n"},
        {"[launcher]\nskip_launcher = yes\n", &AppConfig::skip_launcher, 0,
         "settings.ini [launcher] skip_launcher: 'yes' is not allowed (0 or 1); using 0\n"},
        // Said where the window opens (the next test).
        {"[video]\nwindow_scale = 0\n", &AppConfig::window_scale, 0, ""},
        {"[audio]\nvolume = 250\n", &AppConfig::volume, 250,
         "settings.ini [audio] volume: '250' is not allowed (a whole number from 0 to 100); using 100\n"},
        {"[rewind]\ndepth = 2\n", &AppConfig::rewind_depth, 2,
         "settings.ini [rewind] depth: '2' is not allowed (a whole number from 4 to 240); using 4\n"},
        {"[video]\nfullscreen = 2\n", &AppConfig::fullscreen, 2, ""},
    };
    for (const auto &c : cases) {
        app_config_set_defaults();
        // The capture begins after the reset and spans only the load, so the comparison is with
        // everything the load printed; an empty line means it must print nothing.
        testing::internal::CaptureStderr();
        load(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.text;
        EXPECT_EQ(g_app_config.*c.field, c.used) << c.text;
    }
    // A player's keys too.
    testing::internal::CaptureStderr();
    // Four bad values give four lines in the order of the file. 900 is a number out of range and
    // 26x is no number, but both get the same wording and leave the default code. For a pad
    // binding the line names no value, only that the old one stays.
    load("[input.p1]\ndevice = 9\nkey.Up = 900\nkey.Down = 26x\npad.A = trigger\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "settings.ini [input.p1] device: '9' is not allowed (a whole number from 0 to 3); using 3\n"
              "settings.ini [input.p1] key.Up: '900' is not allowed (a whole number from 0 to 511); using 82\n"
              "settings.ini [input.p1] key.Down: '26x' is not allowed (a whole number from 0 to 511); using 81\n"
              "settings.ini [input.p1] pad.A: 'trigger' is not allowed (none, button:N or axis:N:+ or axis:N:-); "
              "using what it was\n");
    EXPECT_EQ(g_input_map[0].device, 3);
    EXPECT_EQ(g_input_map[0].keys[0], 82);
    EXPECT_EQ(g_input_map[0].keys[1], 81);
}

// The window's scale is lowered again for a screen too small for it: a value
// not taken gets its line where the window opens, naming the scale it opens
// at, once; a later line the key takes leaves nothing to say.
TEST_F(Settings, AWindowScaleNotTakenIsSaidWithTheScaleTheWindowOpensAt) {
    // kept is what the load leaves in the field, opens the scale handed in as the one in effect,
    // and the line has to name opens. So 20 stays 20 in the field while the line says 3. In the
    // last row the valid 4 clears the complaint about 30, and opening at 3 is then no reason for a
    // line.
    const struct {
        const char *text;
        int32_t kept;
        int32_t opens;
        const char *line;
    } cases[] = {
        {"[video]\nwindow_scale = 0\n", 0, 1,
         "settings.ini [video] window_scale: '0' is not allowed (a whole number from 1 to 8); using 1\n"},
        {"[video]\nwindow_scale = 20\n", 20, 3,
         "settings.ini [video] window_scale: '20' is not allowed (a whole number from 1 to 8); using 3\n"},
        {"[video]\nwindow_scale = big\n", 2, 2,
         "settings.ini [video] window_scale: 'big' is not allowed (a whole number from 1 to 8); using 2\n"},
        {"[video]\nwindow_scale = 30\nwindow_scale = 4\n", 4, 3, ""},
    };
    for (const auto &c : cases) {
        app_config_set_defaults();
        testing::internal::CaptureStderr();
        load(c.text);
        // Nothing may be said during the load, because the scale the window gets is not known yet.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.text;
        EXPECT_EQ(g_app_config.window_scale, c.kept) << c.text;
        testing::internal::CaptureStderr();
        // The setting is picked by the address of its field, so the call needs g_app_config
        // itself, not a copy. The second call must add nothing, as the first has used up the
        // pending line.
        app_config_say_in_effect(&g_app_config.window_scale, c.opens);
        app_config_say_in_effect(&g_app_config.window_scale, c.opens);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.text;
    }
}

// The line of a value not taken stays as the user wrote it when the host
// saves, until that setting is changed.
TEST_F(Settings, ASaveKeepsTheLineOfAValueNotTakenUntilItIsChanged) {
    testing::internal::CaptureStderr();
    load("[video]\nfullscreen = 7\nlinear_filter = 1\n[input.p1]\nkey.Up = 900\n");
    // Ends the capture and drops the complaints about 7 and 900; their wording is checked in
    // another test.
    testing::internal::GetCapturedStderr();
    // Only this setting changes before the first save, so only its line may be rewritten.
    // fullscreen holds 0 in memory while its line still says 7, and that difference alone must not
    // count as a change.
    g_app_config.linear_filter = 0;
    ASSERT_TRUE(app_config_save(path_.c_str()));
    std::string text = file_text();
    EXPECT_NE(text.find("fullscreen = 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("linear_filter = 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("key.Up = 900\n"), std::string::npos) << text;
    // Now the setting itself moves from 0 to 1, so the line with 7 has to give way to the new
    // value and must not stay beside it.
    g_app_config.fullscreen = 1;
    ASSERT_TRUE(app_config_save(path_.c_str()));
    text = file_text();
    EXPECT_NE(text.find("fullscreen = 1\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("fullscreen = 7"), std::string::npos) << text;
}

// A line stays as the user wrote it while it gives the value in effect: a
// word the reader takes for that value ("adaptive" for fit), an edit made by
// hand while the game ran. A value changed and changed back is written each
// time.
TEST_F(Settings, ASaveWritesOnlyTheValuesThatChanged) {
    // "adaptive" is a second word for fit, volume_note is a key the reader does not know, and
    // volume is missing. The save therefore has to add a volume line and leave the other lines
    // alone, the note behind the 3 included.
    load("[mods.widescreen]\naspect = adaptive\n[video]\nwindow_scale = 3 ; big\nvolume_note = 1\n");
    g_app_config.volume = 50;
    ASSERT_TRUE(app_config_save(path_.c_str()));
    std::string text = file_text();
    EXPECT_NE(text.find("\naspect = adaptive\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nwindow_scale = 3 ; big\nvolume_note = 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nvolume = 50\n"), std::string::npos) << text;

    // By hand, while the game runs; the game then saves a change of its own.
    const std::string edited = text.replace(text.find("window_scale = 3 ; big"), 22, "window_scale = 4");
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << edited;
    // The game still holds window scale 3 while the file says 4. Since the game did not change its
    // own 3, the save must leave the 4. 100 is also the volume of the load, so a writer that
    // compared with the loaded values alone would see no change and leave 50 in the file.
    g_app_config.volume = 100;
    ASSERT_TRUE(app_config_save(path_.c_str()));
    text = file_text();
    EXPECT_NE(text.find("\nwindow_scale = 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nvolume = 100\n"), std::string::npos) << text;
    // Back to 50 once more: each save has to compare with what the last one left, or this change
    // would be lost.
    g_app_config.volume = 50;
    ASSERT_TRUE(app_config_save(path_.c_str()));
    EXPECT_NE(file_text().find("\nvolume = 50\n"), std::string::npos) << file_text();
    // A real change of aspect replaces the user's word with the one the writer uses for index 2.
    g_app_config.custom_aspect = 2;
    ASSERT_TRUE(app_config_save(path_.c_str()));
    EXPECT_NE(file_text().find("\naspect = 21:9\n"), std::string::npos) << file_text();
}

// A settings file as users have it (the game's own lines, hand edits, notes,
// a key of an older build) comes back byte for byte from a load and a save,
// and from a hand-over to the launcher and back that changes nothing; a
// change made in the launcher rewrites only its own line.
TEST_F(Settings, AUsersFileRoundTripsByteForByte) {
    std::string players;
    for (int p = 1; p <= 6; p++) {
        players += "[input.p" + std::to_string(p) + "]\n";
        players += p == 1 ? "device = 3        ; 0 none, 1 keyboard, 2 gamepad, 3 both\n"
                          : p == 2 ? "device = 0        ; 0 none, 1 keyboard, 2 gamepad, 3 both\n"
                                   : "device = 2        ; 0 none, 1 keyboard, 2 gamepad, 3 both\n";
        players += "pad_type = 0      ; 0 = 3-button, 1 = 6-button\ndeadzone = 25\n";
        // Player 1's A and X swapped by hand, player 2's Up moved to T.
        const char *keys = p == 1 ? "82 81 80 79 4 27 6 40 29 22 7 42"
                           : p == 2 ? "23 14 13 15 17 16 54 229 24 18 19 56"
                                    : "0 0 0 0 0 0 0 0 0 0 0 0";
        // Codes and button names are paired by position, so each list needs twelve numbers in the
        // order Up to Mode.
        std::istringstream codes(keys);
        for (const char *b : {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"}) {
            std::string code;
            codes >> code;
            players += std::string("key.") + b + " = " + code + "\n";
        }
        players += "pad.Up = button:11\npad.Down = button:12\npad.Left = button:13\npad.Right = button:14\n"
                   "pad.A = button:1\npad.B = button:0\npad.C = button:2\npad.Start = button:6\npad.X = button:3\n"
                   "pad.Y = button:9\npad.Z = button:10\npad.Mode = button:4\n\n";
    }
    // Departs from what the writer itself would produce in several ways that must survive:
    // "volume=70" without blanks, a note behind a value, a comment between sections, the unknown
    // key vsync, "adaptive" for fit, and a depth of 500, which is above the allowed 240.
    const std::string users =
        "# segagenesistarvex launcher settings. Edited by the launcher;\n"
        "# hand-editable. SDL scancodes are numeric (see SDL_scancode.h).\n"
        "\n"
        "[video]\nwindow_scale = 3   ; the big monitor\nfullscreen = 0\nlinear_filter = 1\ninternal_scale = 1\n"
        "integer_scale = 0\nwidescreen = 1\nwidescreen_cells = 6\nwidescreen_adaptive = 1\nwidescreen_fill = 0\n"
        "presentation_rate = 0\nvsync = 1\n\n"
        "[audio]\nvolume=70\nfrequency = 44100\nbypass_filter = 0\n\n"
        "# kept by hand\n[launcher]\nskip_launcher = 0\n\n"
        "[rewind]\nenabled = 1\ndepth = 500\ninterval = 6\n\n"
        "[mods.widescreen]\nenabled = 1\naspect = adaptive\n\n"
        "[gameplay]\nrun_as_original = 0\n\n"
        "[mods.diagnostics]\nenabled = 1\n\n" +
        players;
    load(users);
    ASSERT_EQ(g_app_config.window_scale, 3);
    ASSERT_EQ(g_input_map[1].keys[0], 23);
    // Nothing was changed since the load, so the save has to give back each byte, the out-of-range
    // depth included.
    ASSERT_TRUE(app_config_save(path_.c_str()));
    EXPECT_EQ(file_text(), users);

    TarvexLauncherCSettings block{};
    app_config_to_block(&block);
    // A copy of the block as it was handed out. app_config_from_block is given both and answers 0
    // when nothing differs, so the format of the block does not by itself count as an edit.
    const TarvexLauncherCSettings given = block;
    EXPECT_EQ(app_config_from_block(block, given, 2), 0);
    app_config_reload(path_.c_str());
    ASSERT_TRUE(app_config_save(path_.c_str()));
    EXPECT_EQ(file_text(), users);

    // Two differences against given, the volume and player 2's dead zone (index 1), and the answer
    // below is 2.
    block.volume = 40;
    block.player_deadzone[1] = 30;
    EXPECT_EQ(app_config_from_block(block, given, 2), 2);
    ASSERT_TRUE(app_config_save(path_.c_str()));
    std::string expected = users;
    // The rewritten line takes the writer's own form with blanks around '=', so "volume=70"
    // becomes "volume = 40" and not "volume=40".
    expected.replace(expected.find("volume=70"), 9, "volume = 40");
    // All six player sections hold "deadzone = 25", so the search has to start at player 2's
    // header to replace the right one.
    const size_t p2 = expected.find("[input.p2]");
    expected.replace(expected.find("deadzone = 25", p2), 13, "deadzone = 30");
    EXPECT_EQ(file_text(), expected);
}

// A value that is no number is named in one short line, however long it is.
TEST_F(Settings, ANonNumberIsNamedCutShort) {
    // Taken before the load, as a value that is no number has to leave the setting where it was.
    const int32_t volume = g_app_config.volume;
    testing::internal::CaptureStderr();
    load("[audio]\nvolume = " + std::string(5000, 'x') + "\n");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_app_config.volume, volume);
    // Of the 5000 characters only the first 64 are shown, followed by "..."; the bound of 200
    // covers the whole output, so the long text cannot turn up elsewhere either.
    EXPECT_NE(err.find("settings.ini [audio] volume: '" + std::string(64, 'x') + "...' is not allowed"),
              std::string::npos)
        << err;
    EXPECT_LT(err.size(), 200u);
}

TEST_F(Settings, SaveThenLoadKeepsEveryField) {
    // All 21 values differ from their defaults, so a field that is not written or not read comes
    // back as its default and fails the comparison. Each is also a value the reader accepts, or
    // the load would replace it.
    const AppConfig saved = {5, 2, 1, 64, 1, 0, 12, 2, 0, 1, 3, -1, 1, 0, 32040, 1, 1, 0, 240, 60, 0};
    g_app_config = saved;
    for (int n = 0; n < kGenMaxPlayers; n++) {
        PlayerInputMap &p = g_input_map[n];
        p.device = n % 4;
        p.pad_type = n & 1;
        p.deadzone = 10 + n;
        for (int b = 0; b < kGenButtonCount; b++) {
            // Gives each player and button a code of its own: player 1's Up is 4 and player 6's
            // Mode is 4 + 60 + 11 = 75. Two entries swapped on the way through the file would
            // therefore show.
            p.keys[b] = 4 + n * 12 + b;
            // Runs through the three kinds of binding. Index and sign are 0 where the kind has no
            // use for them, since that is how they read back and the check compares whole bytes.
            // Player 2's Down (n = 1, b = 1) gets kind 2 and sign -1, written as "axis:1:-".
            int kind = (n + b) % 3;
            p.pad_binds[b] = {kind, kind ? b : 0, kind == 2 ? (b & 1 ? -1 : 1) : 0};
        }
    }
    PlayerInputMap map[kGenMaxPlayers];
    memcpy(map, g_input_map, sizeof map);
    ASSERT_EQ(app_config_save(path_.c_str()), 1);

    // Both globals go back to their defaults first; otherwise the check would pass even if the
    // load read nothing.
    app_config_set_defaults();
    input_map_set_defaults();
    app_config_load(path_.c_str());
    EXPECT_TRUE(same_config(g_app_config, saved));
    EXPECT_EQ(memcmp(map, g_input_map, sizeof map), 0);
}

// Every setting on its own: set to a value it takes other than its default,
// saved into a fresh file, it is the one line that differs from the
// defaults' file, under its own section and key, and it reads back into its
// own field with every other field at its default. The keys and sections
// are the file's as documented, written out here by hand; the players'
// entries follow for each of the six sections.
TEST_F(Settings, EverySettingIsOneLineOfItsSectionAndReadsBack) {
    struct One {
        const char *section, *key;
        int32_t AppConfig::*field;
        int32_t value;
        // The text expected after " = ", kept apart from value because an aspect is stored as an
        // index and written as a word: 3 becomes "32:9".
        const char *text;
    };
    const One kEvery[] = {
        {"video", "window_scale", &AppConfig::window_scale, 8, "8"},
        {"video", "fullscreen", &AppConfig::fullscreen, 2, "2"},
        {"video", "linear_filter", &AppConfig::linear_filter, 1, "1"},
        {"video", "internal_scale", &AppConfig::internal_scale, 64, "64"},
        {"video", "integer_scale", &AppConfig::integer_scale, 1, "1"},
        {"video", "widescreen", &AppConfig::widescreen, 0, "0"},
        {"video", "widescreen_cells", &AppConfig::widescreen_cells, 12, "12"},
        {"video", "widescreen_fill", &AppConfig::widescreen_fill, 2, "2"},
        {"video", "widescreen_adaptive", &AppConfig::widescreen_adaptive, 0, "0"},
        {"mods.widescreen", "enabled", &AppConfig::custom_widescreen, 1, "1"},
        {"mods.widescreen", "aspect", &AppConfig::custom_aspect, 3, "32:9"},
        {"video", "presentation_rate", &AppConfig::presentation_rate, -1, "-1"},
        {"gameplay", "run_as_original", &AppConfig::run_as_original, 1, "1"},
        {"audio", "volume", &AppConfig::volume, 0, "0"},
        {"audio", "frequency", &AppConfig::frequency, 32040, "32040"},
        {"audio", "bypass_filter", &AppConfig::bypass_filter, 1, "1"},
        {"launcher", "skip_launcher", &AppConfig::skip_launcher, 1, "1"},
        {"rewind", "enabled", &AppConfig::rewind_enabled, 0, "0"},
        {"rewind", "depth", &AppConfig::rewind_depth, 240, "240"},
        {"rewind", "interval", &AppConfig::rewind_interval, 1, "1"},
        {"mods.diagnostics", "enabled", &AppConfig::diagnostics_enabled, 0, "0"},
    };
    // A field added to AppConfig without a row here stops the build. Only the number is compared,
    // so a row that names the same field twice would still pass, and the test relies on the fields
    // being int32_t.
    static_assert(sizeof kEvery / sizeof kEvery[0] == sizeof(AppConfig) / sizeof(int32_t), "one row a field");

    auto lines_of = [](const std::string &text) {
        std::vector<std::string> out;
        std::stringstream in(text);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    };
    // The one line that differs, with the section it stands in.
    auto changed_line = [&](const std::string &before, const std::string &after, std::string *section) {
        // Compares the two texts line by line at the same position, which works only while both
        // have the same number of lines. The loop stops at the shorter one because EXPECT_EQ does
        // not end the function. A header sets current until the next one, and so names the section
        // of the line that differs.
        const std::vector<std::string> a = lines_of(before), b = lines_of(after);
        EXPECT_EQ(a.size(), b.size());
        std::string found, current;
        int differ = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); i++) {
            if (!b[i].empty() && b[i][0] == '[') current = b[i];
            if (a[i] == b[i]) continue;
            differ++;
            found = b[i];
            *section = current;
        }
        // found holds only the last difference, so the result means something only when there is
        // exactly one.
        EXPECT_EQ(differ, 1);
        return found;
    };
    // The defaults' file is the base for each comparison below, and the copy of the players beside
    // it is what the second loop starts from.
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    const std::string defaults = file_text();
    PlayerInputMap default_players[kGenMaxPlayers];
    memcpy(default_players, g_input_map, sizeof default_players);

    for (const One &one : kEvery) {
        SCOPED_TRACE(std::string(one.section) + " " + one.key);
        // A save keeps the lines already in a file, so the file has to be gone for the text to
        // take its default shape and be comparable line by line.
        std::remove(path_.c_str());
        app_config_set_defaults();
        g_app_config.*one.field = one.value;
        // The state to come back: one field set, the others at their defaults. It is copied before
        // the globals are reset, and comparing the whole struct also catches a value that was read
        // into a wrong field.
        const AppConfig written = g_app_config;
        ASSERT_EQ(app_config_save(path_.c_str()), 1);
        std::string section;
        EXPECT_EQ(changed_line(defaults, file_text(), &section), std::string(one.key) + " = " + one.text);
        EXPECT_EQ(section, std::string("[") + one.section + "]");
        app_config_set_defaults();
        app_config_load(path_.c_str());
        EXPECT_TRUE(same_config(g_app_config, written));
    }

    // A player's numbers and bindings, for each of the six sections.
    struct PlayerOne {
        std::string key;
        std::function<void(PlayerInputMap &)> set;
        std::string text;
    };
    // Each value differs from the default of all six players: device starts as 3, 0 or 2 but never
    // 1, pad_type as 0, deadzone as 25. The notes the writer puts behind device and pad_type
    // belong to the expected text.
    std::vector<PlayerOne> player_entries = {
        {"device", [](PlayerInputMap &p) { p.device = 1; }, "1        ; 0 none, 1 keyboard, 2 gamepad, 3 both"},
        {"pad_type", [](PlayerInputMap &p) { p.pad_type = 1; }, "1      ; 0 = 3-button, 1 = 6-button"},
        {"deadzone", [](PlayerInputMap &p) { p.deadzone = 100; }, "100"},
    };
    const char *kButtons[] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
    // 511 is the highest key code the reader takes. The lambda copies b because it is called only
    // after this loop has ended.
    for (int b = 0; b < kGenButtonCount; b++)
        player_entries.push_back({std::string("key.") + kButtons[b], [b](PlayerInputMap &p) { p.keys[b] = 511; },
                                  "511"});
    // The default bindings are buttons, so an axis with a negative sign changes kind, index and
    // sign together and still has to fit on one line.
    for (int b = 0; b < kGenButtonCount; b++)
        player_entries.push_back({std::string("pad.") + kButtons[b],
                                  [b](PlayerInputMap &p) { p.pad_binds[b] = PadBinding{2, 7, -1}; }, "axis:7:-"});
    // Three numbers, twelve keys and twelve bindings make 27 entries for each player, each saved
    // into a new file.
    for (int n = 0; n < kGenMaxPlayers; n++)
        for (const PlayerOne &one : player_entries) {
            SCOPED_TRACE("player " + std::to_string(n + 1) + " " + one.key);
            std::remove(path_.c_str());
            app_config_set_defaults();
            // Undoes the entry of the round before, so that again a single line differs.
            memcpy(g_input_map, default_players, sizeof default_players);
            one.set(g_input_map[n]);
            PlayerInputMap written[kGenMaxPlayers];
            memcpy(written, g_input_map, sizeof written);
            ASSERT_EQ(app_config_save(path_.c_str()), 1);
            std::string section;
            EXPECT_EQ(changed_line(defaults, file_text(), &section), one.key + " = " + one.text);
            EXPECT_EQ(section, "[input.p" + std::to_string(n + 1) + "]");
            input_map_set_defaults();
            app_config_load(path_.c_str());
            EXPECT_EQ(memcmp(g_input_map, written, sizeof written), 0);
        }
}

// A feedback replay's header holds the settings that change what a run
// plays or sounds like, some at the value every replay plays with; its bytes
// are those replays recorded before hold.
TEST_F(Settings, TheReplaysHeaderHoldsItsSettingsAsBefore) {
    // Four of these do not reach the text as they are: fullscreen 2 is written as 0, skip_launcher
    // 0 as 1, and the 1 of rewind and of diagnostics as 0. Others, such as internal_scale 64,
    // frequency 32040 and depth 240, do not appear at all, while volume 40 is written as it
    // stands.
    g_app_config = {5, 2, 1, 64, 1, 0, 12, 2, 0, 1, 3, -1, 1, 40, 32040, 1, 0, 1, 240, 60, 1};
    char text[1024];
    app_config_replay_text(text, sizeof text);
    EXPECT_STREQ(text,
                 "[video]\nwindow_scale = 5\nfullscreen = 0\nlinear_filter = 1\nwidescreen = 0\nwidescreen_cells = "
                 "12\npresentation_rate = -1\n[audio]\nvolume = 40\nbypass_filter = 1\n[launcher]\nskip_launcher = "
                 "1\n[rewind]\nenabled = 0\n[mods.widescreen]\nenabled = 1\naspect = 32:9\n[mods.diagnostics]\n"
                 "enabled = 0\n");
    g_app_config.custom_aspect = 7;  // no aspect: fit
    app_config_replay_text(text, sizeof text);
    EXPECT_NE(strstr(text, "aspect = fit\n"), nullptr) << text;
}

TEST_F(Settings, SavedShape) {
    g_app_config.custom_aspect = 9;  // out of range writes "fit"
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    std::string text = file_text();
    const std::string head =
        "# segagenesistarvex launcher settings. Edited by the launcher;\n"
        "# hand-editable. SDL scancodes are numeric (see SDL_scancode.h).\n"
        "\n";
    ASSERT_EQ(head.size(), 129u);
    const std::string body =
        "[video]\nwindow_scale = 2\nfullscreen = 0\nlinear_filter = 0\ninternal_scale = 1\ninteger_scale = 0\n"
        "widescreen = 1\nwidescreen_cells = 8\nwidescreen_adaptive = 1\nwidescreen_fill = 0\n"
        "presentation_rate = 0\n\n"
        "[audio]\nvolume = 100\nfrequency = 48000\nbypass_filter = 0\n\n"
        "[launcher]\nskip_launcher = 0\n\n"
        "[rewind]\nenabled = 1\ndepth = 60\ninterval = 6\n\n"
        "[mods.widescreen]\nenabled = 0\naspect = fit\n\n"
        "[gameplay]\nrun_as_original = 0\n\n"
        "[mods.diagnostics]\nenabled = 1\n\n"
        "[input.p1]\n"
        "device = 3        ; 0 none, 1 keyboard, 2 gamepad, 3 both\n"
        "pad_type = 0      ; 0 = 3-button, 1 = 6-button\n"
        "deadzone = 25\n"
        "key.Up = 82\nkey.Down = 81\nkey.Left = 80\nkey.Right = 79\nkey.A = 29\nkey.B = 27\nkey.C = 6\n"
        "key.Start = 40\nkey.X = 4\nkey.Y = 22\nkey.Z = 7\nkey.Mode = 42\n"
        "pad.Up = button:11\npad.Down = button:12\npad.Left = button:13\npad.Right = button:14\n"
        "pad.A = button:1\npad.B = button:0\npad.C = button:2\npad.Start = button:6\npad.X = button:3\n"
        "pad.Y = button:9\npad.Z = button:10\npad.Mode = button:4\n\n"
        "[input.p2]\n";
    // Compares the start of the file up to and including player 2's header. The sections behind it
    // are covered only by the checks below: player 6's first line, the end of the text and the
    // number of lines.
    EXPECT_EQ(text.substr(0, head.size() + body.size()), head + body);
    // Six player sections of 28 lines and a blank each, and nothing after.
    EXPECT_NE(text.find("[input.p6]\ndevice = 2 "), std::string::npos);
    const std::string tail = "\npad.Mode = button:4\n\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Each term is one block with its blank line: 3 for the head, 12 for video (header, ten keys,
    // blank), then audio, launcher, rewind, widescreen, gameplay and diagnostics, and 29 for each
    // player. That makes 38 + 174 = 212 lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 12 + 5 + 3 + 5 + 4 + 3 + 3 + 6 * 29);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(Settings, SaveReportsFailure) {
    // The directory does not exist, so no file can be made there, and the answer has to be 0.
    EXPECT_EQ(app_config_save((::testing::TempDir() + "no_such_dir/settings.ini").c_str()), 0);
    // /dev/full refuses data with "no space left" and is found on Linux; where it is missing or
    // not writable the check is left out.
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(app_config_save("/dev/full"), 0);
    }
}

TEST_F(Settings, AFailedSaveKeepsTheOldFileAndSaysSo) {
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    const std::string before = file_text();
    // The old file has to be larger than the limit set below, so that a new one of about the same
    // size runs into it partway through the writing.
    ASSERT_GT(before.size(), 2048u);  // six players' sections
    // One change near the start of the file and one in the last player's section, so that even a
    // partly written new text would differ from the old one.
    g_app_config.volume = 7;
    g_input_map[5].keys[0] = 99;
    testing::internal::CaptureStderr();
    int saved;
    {
        // The inner block ends the limit's life before the file is read back and before later
        // tests write theirs.
        FileSizeLimit limit(2048);
        saved = app_config_save(path_.c_str());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[settings] could not write " + path_ + " (File too large); the file is as it was\n");
    EXPECT_EQ(saved, 0);
    // Equal bytes show that the failed attempt left neither a shortened file nor a mix of old and
    // new lines.
    EXPECT_EQ(file_text(), before);
}

// A save is refused, with the reason, when the file it would leave is one the
// reader refuses (hand-kept lines plus the host's own sections over 4 MiB);
// the file stays as it was and is still read.
TEST_F(Settings, ASaveTheReaderWouldRefuseIsNotWritten) {
    struct Case {
        const char *label;
        size_t kept;  // bytes of hand-kept comment lines
        bool written;
    } const cases[] = {
        {"far under the cap", 64u << 10, true},
        {"the sections take it over", (4u << 20) - 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::string kept = "[audio]\nvolume = 55\n";
        while (kept.size() + 100 <= c.kept) kept += "# " + std::string(97, 'k') + "\n";
        // Fills up to exactly c.kept with one last comment line. The loop leaves less than 100
        // bytes, and at least one must remain for the newline: after the 20 bytes of the setting
        // and the full lines it is 16 in the first case and 84 in the second.
        kept += std::string(c.kept - kept.size() - 1, '#') + "\n";
        ASSERT_EQ(kept.size(), c.kept);
        // Even the larger text, 4194304 - 100 = 4194204 bytes, is within the cap and is read, as
        // the 55 shows. It is the sections added by the save, well over 100 bytes, that would take
        // the new text past it.
        load(kept);
        ASSERT_EQ(g_app_config.volume, 55);
        g_app_config.volume = 7;
        testing::internal::CaptureStderr();
        const int saved = app_config_save(path_.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(saved, c.written ? 1 : 0) << err;
        if (c.written) {
            EXPECT_EQ(err, "");
            EXPECT_NE(file_text().find("volume = 7\n"), std::string::npos);
        } else {
            EXPECT_NE(err.find("[settings] could not write " + path_ + " (the new text is "), std::string::npos) << err;
            EXPECT_NE(err.find("over the 4194304 a settings file may hold); the file is as it was\n"),
                      std::string::npos)
                << err;
            EXPECT_EQ(file_text(), kept);
            // Memory still holds the 7 that was not saved, so it is reset to make sure the 55
            // comes from the file.
            app_config_set_defaults();
            app_config_load(path_.c_str());
            EXPECT_EQ(g_app_config.volume, 55);
        }
    }
}

TEST_F(Settings, AReadOnlyFileAndALinkToNothingAreTheUsersChoice) {
    // Read-only by its owner: not rewritten, whoever runs the game.
    ASSERT_EQ(app_config_save(path_.c_str()), 1);
    const std::string before = file_text();
    // Mode bits do not hold back root, so when the tests run as root the refusal has to come from
    // the save looking at the mode itself.
    ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
    g_app_config.volume = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(app_config_save(path_.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[settings] could not write " + path_ + " (Permission denied); the file is as it was\n");
    EXPECT_EQ(file_text(), before);
    // Removing the file needs write permission on the directory, not on the file, so this works in
    // spite of the 0444.
    ASSERT_EQ(std::remove(path_.c_str()), 0);

    // A link to a settings file not made yet stays a link; the file is made
    // where it points and read through it.
    const std::string target = path_ + ".kept_elsewhere";
    ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
    // The volume in memory is still the 7 from the refused save above, and it is the value looked
    // for at the end.
    EXPECT_EQ(app_config_save(path_.c_str()), 1);
    struct stat st;
    // lstat looks at the link and not at what it points to. A save that moved a new file over the
    // path would have left a regular file here.
    ASSERT_EQ(lstat(path_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    app_config_set_defaults();
    // Loaded by the target's own name, which shows that the file was made there.
    app_config_load(target.c_str());
    EXPECT_EQ(g_app_config.volume, 7);
    // TearDown removes only path_, so the file behind the link has to be removed here.
    std::remove(target.c_str());
}

TEST_F(Settings, WhatIsNotASettingsFileIsRefusedWithoutWaiting) {
    for (const SpecialFileCase &c : kSpecialFileCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(make_special_file(c.kind, path_, kSettingsFileMax));
        // Opening a FIFO that has no writer would normally block, so the load runs under
        // run_bounded. The lambda's 0 stands for "the settings are still the defaults", and what
        // was printed comes back in run.err.
        const BoundedRun run = run_bounded([&] {
            app_config_load(path_.c_str());
            return same_config(g_app_config, kDefaults) ? 0 : 1;
        });
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, "[settings] cannot read " + path_ + ": " + c.reason + "\n");
        if (c.kind == kSpecialFifo || c.kind == kSpecialDirectory) {
            const BoundedRun save = run_bounded([&] { return app_config_save(path_.c_str()); });
            // This 0 is the failure answer of app_config_save itself, not a sign of success as in
            // the load above.
            EXPECT_EQ(save.code, 0);
            EXPECT_EQ(save.err, "[settings] could not write " + path_ + " (" + c.reason + "); the file is as it was\n");
            struct stat st;
            ASSERT_EQ(lstat(path_.c_str(), &st), 0);
            // The FIFO or the directory must still be there; a save that replaced it with a
            // regular file would fail here.
            EXPECT_EQ(S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode), true);
        }
        // std::remove also takes an empty directory on POSIX systems, so one call clears each kind
        // before the next case is made.
        ASSERT_EQ(std::remove(path_.c_str()), 0);
    }
}

TEST_F(Settings, AspectIndex) {
    // -1 stands for no such aspect, and null is taken the same way. Words are compared with their
    // case, so "FIT" is unknown, while "fit" and "adaptive" share index 0.
    EXPECT_EQ(app_config_aspect_index(nullptr), -1);
    EXPECT_EQ(app_config_aspect_index("adaptive"), 0);
    EXPECT_EQ(app_config_aspect_index("fit"), 0);
    EXPECT_EQ(app_config_aspect_index("32:9"), 3);
    EXPECT_EQ(app_config_aspect_index("4:3"), -1);
    EXPECT_EQ(app_config_aspect_index("FIT"), -1);
}

// The callbacks below capture nothing, so they leave their arguments in these variables. -7 is
// neither of the two rates expected later, so a call that never comes is noticed.
std::string s_mode;
int s_rate = -7;
std::string s_order;

TEST_F(Settings, ApplyVideoCallsTheTwoSlots) {
    VideoExtensionCallbacks cb = {};
    cb.set_widescreen = [](const char *mode) {
        s_mode = mode;
        s_order += "w";
    };
    cb.set_presentation_rate = [](int on) {
        s_rate = on;
        s_order += "r";
    };
    // A null table is accepted and nothing is called.
    app_config_apply_video(nullptr);
    g_app_config.custom_widescreen = 0;
    g_app_config.presentation_rate = -1;
    app_config_apply_video(&cb);
    // With custom_widescreen at 0 the mode is "off" whatever the aspect says. The rate of -1
    // arrives as a plain 1, and "rw" shows that the rate is set before the mode. s_order is not
    // cleared, so the order is checked after this first call only.
    EXPECT_EQ(s_mode, "off");
    EXPECT_EQ(s_rate, 1);
    EXPECT_EQ(s_order, "rw");
    g_app_config.custom_widescreen = 1;
    // An index outside the known aspects falls back to "fit".
    g_app_config.custom_aspect = 7;
    g_app_config.presentation_rate = 0;
    app_config_apply_video(&cb);
    EXPECT_EQ(s_mode, "fit");
    EXPECT_EQ(s_rate, 0);
    g_app_config.custom_aspect = 2;
    // An empty slot is skipped and the other one is still called, as the new mode shows.
    cb.set_presentation_rate = nullptr;
    app_config_apply_video(&cb);
    EXPECT_EQ(s_mode, "21:9");
}

TEST(LauncherServices, RomCfgRead) {
    std::string path = ::testing::TempDir() + "romcfg_" + std::to_string(getpid()) + ".cfg";
    char buf[kRomCfgPathSize];
    std::remove(path.c_str());
    // buf has no contents yet, so the empty string checked next shows that the reader writes it
    // even when there is no file.
    EXPECT_EQ(rom_cfg_read(path.c_str(), buf), 0);
    EXPECT_STREQ(buf, "");
    // Only the first line counts. Blanks and tabs at both ends and the '\r' are cut off, while the
    // blank inside "my game.bin" stays.
    std::ofstream(path) << " \t/roms/my game.bin \t\r\nsecond line\n";
    EXPECT_EQ(rom_cfg_read(path.c_str(), buf), 1);
    EXPECT_STREQ(buf, "/roms/my game.bin");
    // A line of blanks is empty once trimmed and gives 0, the same answer as a missing file.
    std::ofstream(path, std::ios::trunc) << "   \n";
    EXPECT_EQ(rom_cfg_read(path.c_str(), buf), 0);
    std::remove(path.c_str());
}

}  // namespace
