// The enhancement packages as the launcher and the replay see them: listing,
// switching, choosing and committing through the provider's slots.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "settings.h"
#include "special_files.h"
#include "video_mods.h"

namespace {

// Empty callbacks in the three signatures the table's slots take. The tests need the slots filled
// and never look at whether a callback ran.
void noop() {}
void noop_text(const char *) {}
void noop_int(int) {}

struct ModsTest : ::testing::Test {
    // The process id keeps test processes running side by side out of each other's files. Tests of
    // one process share this directory in turn, so TearDown has to empty it. The closing slash
    // lets file names be appended directly.
    std::string dir = ::testing::TempDir() + "video_mods_" + std::to_string(getpid()) + "/";
    std::string settings = dir + "settings.ini";
    void SetUp() override {
        std::filesystem::create_directories(dir);
        // The settings and the input map are globals that outlive a test, and several tests here
        // leave changed values in them, so each test starts again from the defaults.
        app_config_set_defaults();
        input_map_set_defaults();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    TarvexLauncherCModProvider *plain() { return app_config_video_mods(nullptr, settings.c_str()); }
    TarvexLauncherCModProvider *full() {
        // The table is static so that its address stays valid after full() returns, while the test
        // goes on calling through the provider.
        static VideoExtensionCallbacks table = {};
        table.set_widescreen = noop_text;
        table.unused_slots[0] = table.unused_slots[1] = noop;
        table.set_presentation_rate = noop_int;
        table.interpolation_slots[0] = table.interpolation_slots[1] = noop;
        return app_config_video_mods(&table, settings.c_str());
    }
};

std::string package_id(TarvexLauncherCModProvider *p, int index) {
    TarvexLauncherCModPackage pkg;
    // The record is filled with a non-zero byte first, so an id that package_at leaves unwritten
    // cannot pass for an empty string.
    memset(&pkg, 0x5A, sizeof pkg);
    if (!p->package_at(p->user_data, index, &pkg)) return "<none>";
    return pkg.id;
}

TEST_F(ModsTest, TheProviderFillsItsSlotsInOrder) {
    TarvexLauncherCModProvider *p = plain();
    EXPECT_EQ(p->user_data, nullptr);
    EXPECT_STREQ(p->package_extension, ".genmod");
    EXPECT_STREQ(p->package_type_label, "ZeruvuzOduvir mod package");
    // Positions 3 to 11 (package options, versions, install, removal) stay empty.
    const void *const *slots = reinterpret_cast<const void *const *>(p);
    // Reading the struct as an array of pointers checks positions instead of member names, so a
    // reordering of the struct that moves a filled slot into this range fails here.
    for (int i = 3; i <= 11; ++i) EXPECT_EQ(slots[i], nullptr) << i;
    EXPECT_EQ(p->clear_for_match, nullptr);
    EXPECT_STREQ(p->last_error(nullptr), "");

    // Without a video table: two packages, one feature each.
    EXPECT_EQ(p->package_count(nullptr), 2);
    EXPECT_EQ(p->feature_count(nullptr), 2);
    EXPECT_EQ(package_id(p, 0), "playtest-diagnostics");
    EXPECT_EQ(package_id(p, 1), "audio-output");
    EXPECT_EQ(package_id(p, 2), "<none>");
    EXPECT_EQ(package_id(p, -1), "<none>");
    // Index 0 is valid in these two calls, so the 0 they return comes from the null record alone.
    EXPECT_EQ(p->package_at(nullptr, 0, nullptr), 0);
    EXPECT_EQ(p->feature_at(nullptr, 0, nullptr, 0), 0);

    // A table with the widescreen and interpolation slots lists all four.
    p = full();
    // The added packages are not appended at the end: custom-widescreen comes first and
    // high-refresh third, which moves audio-output from index 1 to index 3. An index therefore
    // holds only for one listing, while the id stays the same.
    EXPECT_EQ(p->package_count(nullptr), 4);
    EXPECT_EQ(package_id(p, 0), "custom-widescreen");
    EXPECT_EQ(package_id(p, 1), "playtest-diagnostics");
    EXPECT_EQ(package_id(p, 2), "high-refresh");
    EXPECT_EQ(package_id(p, 3), "audio-output");
    EXPECT_EQ(package_id(p, 4), "<none>");
}

TEST_F(ModsTest, RecordsCarryTheirTexts) {
    TarvexLauncherCModProvider *p = full();
    // One switch is on and the other off, so that the table below sees both kinds of status text.
    // Both are flipped further down to get the opposite texts.
    g_app_config.diagnostics_enabled = 1;
    g_app_config.custom_widescreen = 0;
    TarvexLauncherCModPackage pkg;
    ASSERT_EQ(p->package_at(nullptr, 0, &pkg), 1);
    EXPECT_STREQ(pkg.version, "1");
    EXPECT_STREQ(pkg.name, "Widescreen");
    EXPECT_STRNE(pkg.author, "");
    EXPECT_STRNE(pkg.license, "");
    EXPECT_EQ(pkg.enabled, 0);
    EXPECT_EQ(pkg.option_count, 1);
    // Index 2 is high-refresh. Its package record carries version "1", although the feature record
    // of the same package has an empty package_version in the table below.
    ASSERT_EQ(p->package_at(nullptr, 2, &pkg), 1);
    EXPECT_STREQ(pkg.version, "1");
    EXPECT_STREQ(pkg.author, "");
    EXPECT_STREQ(pkg.license, "");

    struct FeatureCase {
        int index;
        const char *id, *package_version, *name, *group, *status;
        int enabled, options;
    };
    // Only widescreen and replay report a status and a package version; the other two leave both
    // texts empty. The enabled column follows the two switches set above, and so do the status
    // texts.
    const FeatureCase cases[] = {
        {0, "widescreen", "1", "Widescreen", "Presentation", "Disabled (native renderer)", 0, 1},
        {1, "replay", "1", "Replayable feedback", "Diagnostics", "Recording on next launch", 1, 0},
        {2, "interpolation", "", "High refresh rate", "Presentation", "", 0, 1},
        {3, "unfiltered", "", "Unfiltered audio", "Audio", "", 0, 0},
    };
    TarvexLauncherCModFeature f;
    for (const FeatureCase &c : cases) {
        // The same record is reused for each row, so a failed call has to end the test here, or
        // the checks below would read the previous feature's texts.
        ASSERT_EQ(p->feature_at(nullptr, c.index, &f, 0), 1);
        EXPECT_STREQ(f.id, c.id);
        EXPECT_STREQ(f.package_version, c.package_version) << c.id;
        EXPECT_STREQ(f.name, c.name);
        EXPECT_STREQ(f.group, c.group);
        EXPECT_STREQ(f.status, c.status) << c.id;
        EXPECT_EQ(f.enabled, c.enabled) << c.id;
        EXPECT_EQ(f.option_count, c.options) << c.id;
        EXPECT_EQ(f.channel, 0);
        EXPECT_EQ(f.quick, 0);
    }
    // The settings are changed directly, with no new provider and no commit, and the next
    // feature_at must already show the new status. The text is thus worked out from the settings
    // at the time of the call.
    g_app_config.diagnostics_enabled = 0;
    g_app_config.custom_widescreen = 1;
    ASSERT_EQ(p->feature_at(nullptr, 1, &f, 0), 1);
    EXPECT_STREQ(f.status, "Disabled");
    ASSERT_EQ(p->feature_at(nullptr, 0, &f, 0), 1);
    EXPECT_STREQ(f.status, "Enabled (experimental)");

    TarvexLauncherCModChoice choice;
    const char *rate_values[] = {"off", "120", "144", "display"};
    const char *rate_labels[] = {"Off (original rate)", "120 Hz", "144 Hz", "Display refresh rate"};
    const char *aspect_values[] = {"fit", "16:9", "21:9", "32:9"};
    const char *aspect_labels[] = {"Adaptive (fit window)", "16:9", "21:9", "32:9 (experimental)"};
    // Both options have four choices, so one loop covers them. The index fixes the order in the
    // list: index 3, for example, gives "display" for the rate and "32:9" for the aspect, and the
    // value differs from the label in both.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(p->choice_at(nullptr, "high-refresh", "interpolation", "rate", i, &choice), 1);
        EXPECT_STREQ(choice.value, rate_values[i]);
        EXPECT_STREQ(choice.label, rate_labels[i]);
        ASSERT_EQ(p->choice_at(nullptr, "custom-widescreen", "widescreen", "aspect", i, &choice), 1);
        EXPECT_STREQ(choice.value, aspect_values[i]);
        EXPECT_STREQ(choice.label, aspect_labels[i]);
    }
}

// Each call of the provider that must fail, and what stays unchanged.
TEST_F(ModsTest, RefusedCallsChangeNothing) {
    TarvexLauncherCModProvider *p = plain();
    // These values would visibly change if a refused call took effect: the rate would go from 144
    // to 120, and the aspect from 2 to 0 through "fit". They are set before the copy is taken, so
    // the copy contains them.
    g_app_config.presentation_rate = 144;
    g_app_config.custom_aspect = 2;
    const AppConfig before = g_app_config;
    TarvexLauncherCModOption option;
    TarvexLauncherCModChoice choice;
    struct Case {
        const char *what;
        int result;
    };
    // The calls run while this array is being initialised, in the order written, so all of them
    // are over before the first result is checked. The rows without a package fail because plain()
    // passes no callback table; the others fail on a bad id, index, value or record.
    const Case cases[] = {
        {"enable interpolation without its package", p->set_feature_enabled(nullptr, "high-refresh", "interpolation", 1)},
        {"set rate without its package", p->set_option(nullptr, "high-refresh", "interpolation", "rate", "120")},
        {"rate option without its package", p->option_at(nullptr, "high-refresh", "interpolation", 0, &option)},
        {"rate choice without its package", p->choice_at(nullptr, "high-refresh", "interpolation", "rate", 0, &choice)},
        {"aspect 4:3", p->set_option(nullptr, "custom-widescreen", "widescreen", "aspect", "4:3")},
        {"aspect without value", p->set_option(nullptr, "custom-widescreen", "widescreen", "aspect", nullptr)},
        {"aspect without option", p->set_option(nullptr, "custom-widescreen", "widescreen", nullptr, "fit")},
        {"unknown option", p->set_option(nullptr, "custom-widescreen", "widescreen", "zoom", "fit")},
        {"feature of another package", p->set_feature_enabled(nullptr, "audio-output", "replay", 1)},
        {"unknown package", p->set_feature_enabled(nullptr, "rumble", "unfiltered", 1)},
        {"null ids", p->set_feature_enabled(nullptr, nullptr, nullptr, 1)},
        {"option index 1", p->option_at(nullptr, "custom-widescreen", "widescreen", 1, &option)},
        {"option of a feature without options", p->option_at(nullptr, "audio-output", "unfiltered", 0, &option)},
        {"option into no record", p->option_at(nullptr, "custom-widescreen", "widescreen", 0, nullptr)},
        {"choice index 4", p->choice_at(nullptr, "custom-widescreen", "widescreen", "aspect", 4, &choice)},
        {"choice index -1", p->choice_at(nullptr, "custom-widescreen", "widescreen", "aspect", -1, &choice)},
        {"choice of no option", p->choice_at(nullptr, "custom-widescreen", "widescreen", nullptr, 0, &choice)},
        {"choice into no record", p->choice_at(nullptr, "custom-widescreen", "widescreen", "aspect", 0, nullptr)},
    };
    for (const Case &c : cases) EXPECT_EQ(c.result, 0) << c.what;
    // The whole struct is compared, so a change to any setting counts, not just to the two set
    // above. The comparison covers all the calls together and does not tell which one made a
    // change.
    EXPECT_EQ(memcmp(&before, &g_app_config, sizeof before), 0);
}

TEST_F(ModsTest, SwitchesAndChoicesGoStraightIntoTheSettings) {
    TarvexLauncherCModProvider *p = full();
    struct Case {
        const char *what;
        int32_t rate_before;
        int on;
        int32_t rate_after;
    };
    // Switching on keeps a rate that is already set, including -1 for the display's own rate, and
    // picks 120 only when it finds 0. Switching off stores 0, so the earlier rate is lost: 144
    // switched off and on again comes back as 120.
    const Case rates[] = {{"on keeps 144", 144, 1, 144}, {"on from 0 gives 120", 0, 1, 120},
                          {"on keeps display", -1, 1, -1}, {"off gives 0", 144, 0, 0}};
    for (const Case &c : rates) {
        g_app_config.presentation_rate = c.rate_before;
        EXPECT_EQ(p->set_feature_enabled(nullptr, "high-refresh", "interpolation", c.on), 1) << c.what;
        EXPECT_EQ(g_app_config.presentation_rate, c.rate_after) << c.what;
    }
    struct Set {
        const char *option, *value;
        // A pointer to member lets one loop check two different settings: each row names the field
        // its option must change.
        int32_t AppConfig::*field;
        int32_t stored;
        const char *reported;
    };
    // "adaptive" is accepted as a second spelling of "fit": both store 0, and option_at reports
    // "fit" for either. The final "fit" row follows 32:9, so it has to bring a stored 3 back to 0.
    const Set sets[] = {
        {"rate", "off", &AppConfig::presentation_rate, 0, "off"},
        {"rate", "120", &AppConfig::presentation_rate, 120, "120"},
        {"rate", "144", &AppConfig::presentation_rate, 144, "144"},
        {"rate", "display", &AppConfig::presentation_rate, -1, "display"},
        {"aspect", "adaptive", &AppConfig::custom_aspect, 0, "fit"},
        {"aspect", "16:9", &AppConfig::custom_aspect, 1, "16:9"},
        {"aspect", "21:9", &AppConfig::custom_aspect, 2, "21:9"},
        {"aspect", "32:9", &AppConfig::custom_aspect, 3, "32:9"},
        {"aspect", "fit", &AppConfig::custom_aspect, 0, "fit"},
    };
    TarvexLauncherCModOption option;
    for (const Set &s : sets) {
        const bool rate = strcmp(s.option, "rate") == 0;
        const char *pkg = rate ? "high-refresh" : "custom-widescreen";
        const char *feature = rate ? "interpolation" : "widescreen";
        ASSERT_EQ(p->set_option(nullptr, pkg, feature, s.option, s.value), 1) << s.value;
        EXPECT_EQ(g_app_config.*s.field, s.stored) << s.value;
        // Reading the option back checks the opposite conversion, from the stored number to the
        // text. Index 0 is enough, since each of these features has a single option.
        ASSERT_EQ(p->option_at(nullptr, pkg, feature, 0, &option), 1);
        EXPECT_STREQ(option.id, s.option);
        EXPECT_STREQ(option.value, s.reported);
        EXPECT_STREQ(option.default_value, rate ? "off" : "fit");
        EXPECT_EQ(option.type, 1);
        EXPECT_EQ(option.step, 1);
        EXPECT_EQ(option.choice_count, 4);
        EXPECT_EQ(option.read_only, 0);
    }
    // The launcher passes its records, whose first field is the id.
    TarvexLauncherCModFeature record{};
    // The feature argument may be a plain string or the address of a record. Both work because the
    // id's characters start at the record's first byte, so the id must stay the first field. The
    // option id that comes back is then passed on to set_option, as a caller would do.
    strcpy(record.id, "widescreen");
    EXPECT_EQ(p->option_at(nullptr, "custom-widescreen", &record, 0, &option), 1);
    EXPECT_STREQ(option.id, "aspect");
    EXPECT_EQ(p->set_option(nullptr, "custom-widescreen", &record, option.id, "16:9"), 1);
    EXPECT_EQ(g_app_config.custom_aspect, 1);
    EXPECT_EQ(p->set_feature_enabled(nullptr, "audio-output", "unfiltered", 1), 1);
    EXPECT_EQ(g_app_config.bypass_filter, 1);
    EXPECT_EQ(p->set_feature_enabled(nullptr, "audio-output", "unfiltered", 0), 1);
    EXPECT_EQ(g_app_config.bypass_filter, 0);
    // Any non-zero value means on, and the setting is stored as 1: the 7 passed here must not
    // reach it.
    EXPECT_EQ(p->set_feature_enabled(nullptr, "playtest-diagnostics", "replay", 7), 1);
    EXPECT_EQ(g_app_config.diagnostics_enabled, 1);
    EXPECT_EQ(p->set_feature_enabled(nullptr, "custom-widescreen", "widescreen", 1), 1);
    EXPECT_EQ(g_app_config.custom_widescreen, 1);
    // The widescreen feature answers by id even when it is not listed.
    p = plain();
    // This differs from high-refresh, whose calls are refused when there is no callback table:
    // here both the switch and the option still work.
    EXPECT_EQ(p->set_feature_enabled(nullptr, "custom-widescreen", "widescreen", 0), 1);
    EXPECT_EQ(g_app_config.custom_widescreen, 0);
    EXPECT_EQ(p->option_at(nullptr, "custom-widescreen", "widescreen", 0, &option), 1);
}

TEST_F(ModsTest, CommitKeepsTheLaunchersBindingsAndTheChoicesMadeHere) {
    TarvexLauncherCModProvider *p = plain();
    // Both choices are made in memory before the file is written, so the file below holds other
    // values for the same two settings when commit runs.
    p->set_feature_enabled(nullptr, "audio-output", "unfiltered", 1);
    p->set_option(nullptr, "custom-widescreen", "widescreen", "aspect", "21:9");
    {
        // What the launcher wrote meanwhile: a binding and older enhancement values.
        std::ofstream f(settings);
        // Each line tests one direction of the merge. The filter (0 against 1) and the aspect
        // (16:9 against 21:9) must come from memory, while the Start key exists only in the file
        // and must come from there. The inner braces close the stream, so the text is on disk
        // before commit reads it.
        f << "[audio]\nbypass_filter = 0\n[mods.widescreen]\naspect = 16:9\n[input.p1]\nkey.Start = 44\n";
    }
    ASSERT_EQ(p->commit(nullptr), 1);
    EXPECT_STREQ(p->last_error(nullptr), "");
    // Commit updates memory as well as the file: the binding that was only in the file is now in
    // the input map, and the two choices are still in place.
    EXPECT_EQ(g_input_map[0].keys[7], 44);
    EXPECT_EQ(g_app_config.bypass_filter, 1);
    EXPECT_EQ(g_app_config.custom_aspect, 2);
    // Memory is wiped before loading, so the three values checked next can only come from the file
    // that commit wrote.
    app_config_set_defaults();
    input_map_set_defaults();
    app_config_load(settings.c_str());
    EXPECT_EQ(g_input_map[0].keys[7], 44);
    EXPECT_EQ(g_app_config.bypass_filter, 1);
    EXPECT_EQ(g_app_config.custom_aspect, 2);

    // The "missing" folder is never created, so the file cannot be saved. Commit then returns 0
    // and last_error, empty after the successful commit above, holds the sentence to show.
    p = app_config_video_mods(nullptr, (dir + "missing/settings.ini").c_str());
    EXPECT_EQ(p->commit(nullptr), 0);
    EXPECT_STREQ(p->last_error(nullptr), "Unable to save widescreen settings.ini");
}

std::string failed_message(TarvexLauncherCModProvider *p, int index, std::string *package = nullptr) {
    LauncherFailedPackage out;
    memset(&out, 0x5A, sizeof out);
    if (!p->failed_package_at(nullptr, index, &out)) return "<none>";
    // The terminator is looked for within the field before the message is used as a string, since
    // the filler bytes contain none. This is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_NE(memchr(out.message, 0, sizeof out.message), nullptr);
    if (package) *package = out.package;
    return out.message;
}

// Walks the text character by character, taking each length from the lead byte: 0xC3 >> 5 is 6, so
// 2 bytes; 0xE2 >> 4 is 14, so 3. A continuation byte in lead position, such as 0xA9, matches no
// pattern and gives 0, which fails. Empty text passes.
bool whole_utf8(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // This catches a character cut off at the end of the text, and it must come before the
        // inner loop, which reads up to len - 1 bytes past i.
        if (len == 0 || i + len > text.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// A FIFO (or a link to a device) where settings.ini should be does not hold
// the provider: it is refused as the settings reader refuses it.
TEST_F(ModsTest, TheRefusedSectionScanDoesNotWaitOnWhatIsNotAFile) {
    for (const SpecialFileCase &c : kSpecialFileCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(make_special_file(c.kind, settings, kSettingsFileMax));
        // Opening a FIFO for reading normally blocks until a writer appears. The provider is
        // created inside the bounded call too, so a wait is caught whether it happens there or in
        // the count.
        const BoundedRun run = run_bounded([&] { return plain()->failed_package_count(nullptr); });
        EXPECT_EQ(run.code, 0);
        std::filesystem::remove(settings);
    }
}

// The refused section's name may be long: the sentence keeps its end, fits
// its field and cuts the name only between characters.
TEST_F(ModsTest, ARefusedSectionsMessageKeepsItsEndAndWholeCharacters) {
    const std::string long_ascii(300, 'n');
    std::string long_utf8;
    // The 40 rounds give 200 bytes. Characters of 2 and 3 bytes alternate, so only two of every
    // five byte positions are character boundaries, and a cut made by byte count alone would
    // probably split one.
    for (int i = 0; i < 40; ++i) long_utf8 += "\xC3\xA9\xE2\x82\xAC";  // é€, 5 bytes
    {
        std::ofstream f(settings);
        // The "#" and the 254 letters make 255 characters, exactly what fgets takes into a
        // 256-byte buffer. A reader that handled each piece as a new line would see the last
        // bracket at the start of one and count a fourth section; the count of 3 below rules that
        // out.
        f << "[mods.turbo]\n[mods." << long_ascii << "]\n[mods." << long_utf8 << "]\n"
          << "#" << std::string(254, 'c') << "[mods.inside_a_comment_piece]\n";
    }
    TarvexLauncherCModProvider *p = plain();
    ASSERT_EQ(p->failed_package_count(nullptr), 3);
    EXPECT_EQ(failed_message(p, 0),
              "This game has no built-in package \"turbo\"; the [mods.turbo] section of settings.ini is ignored.");
    const std::string end = "] section of settings.ini is ignored.";
    // The index is the section's place in the file; "turbo" was 0, so the two long names are 1 and
    // 2.
    const std::pair<int, std::string> named[] = {{1, long_ascii}, {2, long_utf8}};
    for (const auto &[index, name] : named) {
        SCOPED_TRACE(index);
        std::string package;
        const std::string message = failed_message(p, index, &package);
        // The package field keeps the whole name, even the one of 300 bytes; only the message
        // shortens it.
        EXPECT_EQ(package, name);
        EXPECT_LE(message.size(), sizeof LauncherFailedPackage::message - 1);
        // The subtraction below is unsigned. With a message shorter than the ending it would wrap
        // round and substr would throw, so the test stops here first.
        ASSERT_GE(message.size(), end.size());
        EXPECT_EQ(message.substr(message.size() - end.size()), end);
        EXPECT_EQ(message.rfind("This game has no built-in package \"", 0), 0u);
        // The bytes are an ellipsis. It must stand right before the closing quote, which shows
        // that the name was shortened there and that the sentence goes on after it.
        EXPECT_NE(message.find("\xE2\x80\xA6\"; the [mods."), std::string::npos);
        EXPECT_TRUE(whole_utf8(message)) << message;
    }
}

}  // namespace
