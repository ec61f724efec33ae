// The effective enhancement text of a feedback replay: captured from a mod
// provider, and put back into one from the ".mods.txt" sidecar.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "feedback_replay.h"
#include "special_files.h"
#include "tarvex_mod_provider_c.h"
#include "temp_dir.h"

namespace {

struct FakeFeature {
    std::string package, id;
    int enabled;
    std::vector<std::pair<std::string, std::string>> options;  // id, value
};

struct Fake {
    std::vector<FakeFeature> features;
    std::vector<std::string> calls;
};

FakeFeature *find(Fake *f, const char *package, const char *id) {
    for (auto &x : f->features)
        if (x.package == package && x.id == id) return &x;
    return nullptr;
}

TarvexLauncherCModProvider provider_of(Fake &fake) {
    TarvexLauncherCModProvider p{};
    p.user_data = &fake;
    p.feature_count = [](void *u) { return (int)static_cast<Fake *>(u)->features.size(); };
    p.feature_at = [](void *u, int i, TarvexLauncherCModFeature *out, int) {
        auto &x = static_cast<Fake *>(u)->features.at(i);
        std::snprintf(out->id, sizeof out->id, "%s", x.id.c_str());
        std::snprintf(out->package_id, sizeof out->package_id, "%s", x.package.c_str());
        out->enabled = x.enabled;
        out->option_count = (int)x.options.size();
        return 1;
    };
    p.option_at = [](void *u, const char *package, const void *feature, int i, TarvexLauncherCModOption *out) {
        FakeFeature *x = find(static_cast<Fake *>(u), package, static_cast<const char *>(feature));
        if (!x || i >= (int)x->options.size()) return 0;
        std::snprintf(out->id, sizeof out->id, "%s", x->options[i].first.c_str());
        std::snprintf(out->value, sizeof out->value, "%s", x->options[i].second.c_str());
        return 1;
    };
    p.set_feature_enabled = [](void *u, const char *package, const char *feature, int on) {
        auto *fake = static_cast<Fake *>(u);
        FakeFeature *x = find(fake, package, feature);
        if (!x) return 0;
        x->enabled = on;
        fake->calls.push_back(std::string(on ? "on " : "off ") + feature);
        return 1;
    };
    p.set_option = [](void *u, const char *package, const void *feature, const void *option, const char *value) {
        auto *fake = static_cast<Fake *>(u);
        FakeFeature *x = find(fake, package, static_cast<const char *>(feature));
        if (!x) return 0;
        for (auto &o : x->options)
            if (o.first == static_cast<const char *>(option)) {
                o.second = value;
                fake->calls.push_back(std::string("set ") + value);
                return 1;
            }
        return 0;
    };
    return p;
}

Fake two_features() {
    return Fake{{{"custom-widescreen", "widescreen", 1, {{"aspect", "21:9"}}},
                 {"playtest-diagnostics", "replay", 0, {}},
                 {"audio-output", "unfiltered", 1, {}}},
                {}};
}

TEST(ReplayMods, CapturedTextListsEnabledFeaturesWithTheirOptions) {
    Fake fake = two_features();
    TarvexLauncherCModProvider p = provider_of(fake);
    ASSERT_EQ(genesis_replay_mods(&p, nullptr), 1);
    EXPECT_STREQ(genesis_replay_mods_text(),
                 "O\tcustom-widescreen\twidescreen\taspect\t21:9\n"
                 "F\tcustom-widescreen\twidescreen\t1\n"
                 "F\taudio-output\tunfiltered\t1\n");
}

TEST(ReplayMods, NoEnabledFeatureOrNoListingIsNone) {
    Fake fake = two_features();
    for (auto &f : fake.features) f.enabled = 0;
    TarvexLauncherCModProvider p = provider_of(fake);
    ASSERT_EQ(genesis_replay_mods(&p, nullptr), 1);
    EXPECT_STREQ(genesis_replay_mods_text(), "(none)\n");
    TarvexLauncherCModProvider bare{};
    ASSERT_EQ(genesis_replay_mods(&bare, nullptr), 1);
    EXPECT_STREQ(genesis_replay_mods_text(), "(none)\n");
}

TEST(ReplayMods, CaptureRefusesForbiddenCharactersAndEmptyValues) {
    struct Case {
        const char *name;
        FakeFeature feature;
    } cases[] = {
        {"tab in a feature id", {"pkg", "a\tb", 1, {}}},
        {"line feed in a package id", {"p\nkg", "f", 1, {}}},
        {"empty option value", {"pkg", "f", 1, {{"opt", ""}}}},
        {"carriage return in a value", {"pkg", "f", 1, {{"opt", "x\ry"}}}},
    };
    for (const Case &c : cases) {
        Fake fake{{c.feature}, {}};
        TarvexLauncherCModProvider p = provider_of(fake);
        EXPECT_EQ(genesis_replay_mods(&p, nullptr), 0) << c.name;
    }
}

// Plays a sidecar of `text` (none when null) into `fake`; the result.
int play_sidecar(const char *text, Fake *fake) {
    TempDir dir;
    const std::string replay = dir / "r.replay";
    if (text) write_file(replay + ".mods.txt", text);
    TarvexLauncherCModProvider p = provider_of(*fake);
    return genesis_replay_mods(&p, replay.c_str());
}

TEST(ReplayMods, PlaybackSwitchesEverythingOffThenAppliesTheLines) {
    Fake fake = two_features();
    ASSERT_EQ(play_sidecar("O\tcustom-widescreen\twidescreen\taspect\t32:9\r\nF\tcustom-widescreen\twidescreen\t1\n", &fake),
              1);
    const std::vector<std::string> expected = {"off widescreen", "off replay", "off unfiltered", "set 32:9",
                                               "on widescreen"};
    EXPECT_EQ(fake.calls, expected);
}

TEST(ReplayMods, PlaybackRefusals) {
    struct Case {
        const char *name;
        const char *text;  // null: no sidecar
    } cases[] = {
        {"missing sidecar", nullptr},
        {"a sixth field", "O\ta\tb\tc\td\te\n"},
        {"feature line not switched on", "F\tcustom-widescreen\twidescreen\t0\n"},
        {"unknown kind", "X\tcustom-widescreen\twidescreen\t1\n"},
        {"resource line without a resource slot", "P\tpkg\tf\tres\tvalue\n"},
        {"refused option", "O\tcustom-widescreen\twidescreen\tnope\t1\n"},
    };
    for (const Case &c : cases) {
        Fake fake = two_features();
        EXPECT_EQ(play_sidecar(c.text, &fake), 0) << c.name;
    }
    Fake fake = two_features();
    EXPECT_EQ(play_sidecar("(none)\n", &fake), 1);
    for (auto &f : fake.features) EXPECT_EQ(f.enabled, 0) << f.id;
}

TEST(ReplayFiles, WhatIsNotAReplayFileIsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string replay = dir / "r.replay";
    const struct {
        std::string path;
        uint64_t cap;
    } files[] = {{replay, kReplayTextLimit}, {replay + ".sav", kReplayAttachLimit},
                 {replay + ".config.ini", kReplayConfigTextSize}, {replay + ".mods.txt", kReplayModsTextSize}};
    for (const auto &file : files) {
        for (const SpecialFileCase &c : kSpecialFileCases) {
            SCOPED_TRACE(file.path + ", " + c.name);
            write_file(replay, "GENESISREPLAY 1\n");
            write_file(replay + ".sav", "");
            write_file(replay + ".config.ini", "");
            write_file(replay + ".mods.txt", "(none)\n");
            ASSERT_EQ(std::remove(file.path.c_str()), 0);
            ASSERT_TRUE(make_special_file(c.kind, file.path, file.cap));
            const BoundedRun run = run_bounded([&] {
                Fake fake = two_features();
                const TarvexLauncherCModProvider p = provider_of(fake);
                if (file.path == replay + ".mods.txt") return genesis_replay_mods(&p, replay.c_str()) == 0 ? 0 : 1;
                if (file.path == replay + ".config.ini") return genesis_replay_check_files(replay.c_str(), 0, 0) ? 0 : 1;
                const char *folder = dir.path().c_str();
                return genesis_replay_init(folder, replay.c_str(), 0, 0, nullptr, 0, 0, nullptr) == 0 ? 0 : 1;
            });
            EXPECT_EQ(run.code, 0);
            EXPECT_NE(run.err.find("[feedback-replay] " + file.path + ": cannot be read: " + c.reason + "\n"),
                      std::string::npos)
                << run.err;
            std::filesystem::remove_all(file.path);
        }
    }
}

}  // namespace
