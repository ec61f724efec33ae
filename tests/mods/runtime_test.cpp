// The tmod_ C interface: null runtimes, the current-runtime rule, catalog
// scan, initialisation with the state file, and selection.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "mods_runtime_fixture.h"

using namespace TarvexMod;
namespace fs = std::filesystem;

namespace {

// Exercises the mod runtime through its C entry points and checks both the returned 0 or 1 and the
// fields of the Runtime behind the handle. The usual path is to build a mods tree with ModsRoot,
// optionally write a state file, initialise, then call the enable, option or resource setters and
// read back selections and diagnostics. Tree and state must exist before initialisation, because
// the scan and the state read happen there. Failures are told apart by the error text kept on each
// runtime.
TEST(ModRuntime, NullRuntimeEverywhere) {
    EXPECT_STREQ(tmod_error(nullptr), "Null mod context");
    tmod_destroy(nullptr);
    tmod_feature_info feature{};
    tmod_diagnostic_info diagnostic{};
    EXPECT_EQ(tmod_initialize(nullptr, "m", "g", kRomSha.c_str()), 0);
    EXPECT_EQ(tmod_enable(nullptr, "p", "f", 1), 0);
    EXPECT_EQ(tmod_option_set(nullptr, "p", "f", "o", "v"), 0);
    EXPECT_EQ(tmod_resource_set(nullptr, "p", "f", "r", "x"), 0);
    EXPECT_EQ(tmod_feature_count(nullptr), 0u);
    EXPECT_EQ(tmod_feature_at(nullptr, 0, &feature), 0);
    EXPECT_EQ(tmod_diagnostic_count(nullptr), 0u);
    EXPECT_EQ(tmod_diagnostic_at(nullptr, 0, &diagnostic), 0);
    EXPECT_EQ(current_runtime(), nullptr);
    tmod_runtime *rt = tmod_create();
    ASSERT_NE(rt, nullptr);
    EXPECT_STREQ(tmod_error(rt), "");
    tmod_destroy(rt);
}

// run_wrapped makes its runtime current while the callback runs and puts the previous one back on
// return or exception. An exception becomes a return of 0 with its text stored on the runtime that
// was wrapped, so a nested failure on b must not touch a.
TEST(ModRuntime, CurrentRuntimeIsRestoredAfterNestingAndExceptions) {
    tmod_runtime *a = tmod_create(), *b = tmod_create();
    Runtime *ra = reinterpret_cast<Runtime *>(a), *rb = reinterpret_cast<Runtime *>(b);
    EXPECT_THROW(state(), std::logic_error);
    try {
        internal_mod_enable("p", "f", 1);
        FAIL() << "no exception outside a wrapped call";
    } catch (const std::logic_error &e) {
        EXPECT_STREQ(e.what(), "no active mod context");
    }
    // Starts at -1 so that the 0 checked later must come from the nested call.
    int inner_result = -1;
    EXPECT_EQ(run_wrapped(a, [&] {
                  EXPECT_EQ(current_runtime(), ra);
                  // An int is not a std::exception, so this needs a catch-all. The explicit return
                  // type is required, since a lambda that only throws would deduce void.
                  inner_result = run_wrapped(b, []() -> int { throw 42; });
                  EXPECT_EQ(current_runtime(), ra) << "restored after a non-standard exception";
                  EXPECT_EQ(run_wrapped(b, []() -> int { throw std::runtime_error("disk on fire"); }), 0);
                  EXPECT_EQ(current_runtime(), ra);
                  return 1;
              }),
              1);
    EXPECT_EQ(inner_result, 0);
    EXPECT_EQ(rb->error, "disk on fire");
    EXPECT_EQ(run_wrapped(b, []() -> int { throw 42; }), 0);
    EXPECT_EQ(rb->error, "Mod core operation failed");
    EXPECT_EQ(ra->error, "");
    EXPECT_EQ(current_runtime(), nullptr);
    tmod_destroy(a);
    tmod_destroy(b);
}

TEST(ModRuntime, IdentityIsZeroUntilCommitted) {
    ModsRoot m;
    uint8_t id[32];
    // Filled with a nonzero byte so that the zeros checked below must have been written by the
    // call.
    std::memset(id, 0xEE, sizeof id);
    ASSERT_EQ(run_wrapped(m.rt, [&] {
                  internal_mod_runtime_identity_c(id);
                  internal_mod_runtime_identity_c(nullptr);
                  return 1;
              }),
              1);
    for (uint8_t b : id) EXPECT_EQ(b, 0);
}

TEST(ModRuntime, InitialisationRefusesBadTargetsBeforeScanning) {
    ModsRoot m;
    // Right length and valid hex digits, but upper case, so the letter case is what gets it
    // refused.
    EXPECT_EQ(tmod_initialize(m.rt, m.root.c_str(), kGame.c_str(), std::string(64, 'A').c_str()), 0);
    EXPECT_EQ(m.error(), "Invalid mod target identity");
    EXPECT_FALSE(fs::exists(m.root)) << "nothing scanned";
    EXPECT_EQ(tmod_initialize(m.rt, m.root.c_str(), "", kRomSha.c_str()), 0);
    EXPECT_EQ(tmod_initialize(m.rt, m.root.c_str(), nullptr, kRomSha.c_str()), 0);
    EXPECT_EQ(m.error(), "Invalid mod target identity");
    EXPECT_FALSE(m.runtime().initialized);
    ASSERT_EQ(m.initialize(), 1) << m.error();
    EXPECT_TRUE(m.runtime().initialized);
    EXPECT_TRUE(m.runtime().selections.empty()) << "no state file";
    EXPECT_EQ(m.error(), "");
    EXPECT_TRUE(fs::is_directory(m.root + "/packages"));
}

// The working directory belongs to the whole process, so the result is kept in ok and the old
// directory restored before any check can fail. An early exit in between would leave later tests
// running in this test's folder.
TEST(ModRuntime, NullModsRootMeansModsInTheWorkingDirectory) {
    ModsRoot m;
    fs::path before = fs::current_path();
    fs::current_path(m.dir.path());
    int ok = tmod_initialize(m.rt, nullptr, kGame.c_str(), kRomSha.c_str());
    fs::current_path(before);
    EXPECT_EQ(ok, 1) << m.error();
    EXPECT_EQ(m.runtime().mods_root, fs::path("mods"));
    EXPECT_TRUE(fs::is_directory(m.dir / "mods/packages"));
}

// The catalog maps a package id to its versions, and the versions sort as strings. "1.10" comes
// before "1.9" because '1' is less than '9' at the third character, so 1.9 counts as the greatest
// although 10 is the larger number.
TEST(CatalogScan, FilesVersionsAndIgnoresStrayEntries) {
    ModsRoot m;
    m.package("alpha", "1.10", feature("f"));
    m.package("alpha", "1.9", feature("f"));
    m.package("beta", "2.0", feature("g"));
    write_file(m.root + "/packages/stray.txt", "x");
    write_file(m.root + "/packages/alpha/notes.txt", "x");
    fs::create_directories(m.root + "/packages/alpha/2.0");  // no manifest
    // A directory under the manifest's name is passed over like a missing manifest, without an
    // error.
    fs::create_directories(m.root + "/packages/beta/3.0/manifest.toml");  // a directory of that name
    ASSERT_EQ(m.initialize(), 1) << m.error();
    const auto &catalog = m.runtime().catalog;
    ASSERT_EQ(catalog.size(), 2u);
    std::vector<std::string> versions;
    for (auto &v : catalog.at("alpha")) versions.push_back(v.first);
    EXPECT_EQ(versions, (std::vector<std::string>{"1.10", "1.9"}));
    EXPECT_EQ(catalog.at("alpha").at("1.9").root, fs::path(m.root) / "packages/alpha/1.9");
    EXPECT_EQ(selected_package(m.runtime(), "alpha")->version, "1.9") << "greatest in byte order";
}

// Stray files and versions fill no catalog, so a scan is bounded by what it
// looks at: 1,024 manifests read and 4,096 entries in all, with one line,
// and the packages read before the bound are the catalog.
TEST(CatalogScan, AScanReadsAtMost1024ManifestsAndLooksAt4096Entries) {
    // Each case goes past one bound alone: 1,025 versions is one manifest over 1,024 but well
    // under 4,096 entries, and 4,100 stray files hold no manifest at all.
    const struct {
        const char *what;
        int versions, strays;
        size_t kept;
        const char *line;
    } cases[] = {
        {"1,025 versions", 1025, 0, 1024, "read its first 1024 manifests"},
        {"4,100 stray files", 0, 4100, 0, "looked at its first 4096 entries"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ModsRoot m;
        for (int i = 0; i < c.versions; ++i) m.package("alpha", "1." + std::to_string(i), feature("f"));
        fs::create_directories(m.root + "/packages");
        for (int i = 0; i < c.strays; ++i) write_file(m.root + "/packages/stray" + std::to_string(i), "");
        // Capturing starts right before the scan and the whole output is compared, so a second
        // line would fail the test. Passing a bound is no failure: initialisation still returns 1.
        testing::internal::CaptureStderr();
        ASSERT_EQ(m.initialize(), 1) << m.error();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[mods] " + m.root + "/packages: " + c.line + "; the rest are not in the catalog\n");
        const auto &catalog = m.runtime().catalog;
        // at() throws for an id that was never filed, hence the count() test for the stray case.
        EXPECT_EQ(catalog.count("alpha") ? catalog.at("alpha").size() : 0u, c.kept);
    }
}

TEST(CatalogScan, RefusalsWithTheirMessages) {
    struct Case {
        const char *what;
        std::function<void(ModsRoot &)> setup;
        std::string message;  // a "*" suffix matches a prefix
    } cases[] = {
        {"package dir named differently", [](ModsRoot &m) { m.package("alpha", "1.0", feature("f"), "alpha2"); },
         "package directory does not match manifest: *"},
        {"copied version folder", [](ModsRoot &m) { m.package("alpha", "1.0", feature("f"), "", "1.0-copy"); },
         "package directory does not match manifest: *"},
        {"package link", [](ModsRoot &m) {
             fs::create_directories(m.root + "/packages");
             fs::create_directory_symlink(m.dir.path(), m.root + "/packages/alpha");
         }, "package directories cannot be links"},
        {"link to a plain file", [](ModsRoot &m) {
             fs::create_directories(m.root + "/packages");
             write_file(m.dir / "plain", "x");
             // A plain file here would be ignored as a stray entry. Its link is refused, so the
             // link test has to run before the directory test.
             fs::create_symlink(m.dir / "plain", m.root + "/packages/plain");
         }, "package directories cannot be links"},
        {"version link", [](ModsRoot &m) {
             fs::create_directories(m.root + "/packages/alpha");
             fs::create_directory_symlink(m.dir.path(), m.root + "/packages/alpha/1.0");
         }, "package versions cannot be links"},
        {"manifest link", [](ModsRoot &m) {
             fs::create_directories(m.root + "/packages/alpha/1.0");
             // The linked text is a valid manifest for this very folder, which leaves the link as
             // the sole reason to refuse.
             write_file(m.dir / "elsewhere.toml", manifest("alpha", "1.0", feature("f")));
             fs::create_symlink(m.dir / "elsewhere.toml", m.root + "/packages/alpha/1.0/manifest.toml");
         }, "manifest cannot be a link"},
        {"catalog link", [](ModsRoot &m) {
             fs::create_directories(m.root);
             fs::create_directories(m.dir / "outside");
             fs::create_directory_symlink(m.dir / "outside", m.root + "/packages");
         }, "package catalog must be inside the mods directory"},
        {"bad manifest", [](ModsRoot &m) { m.package("alpha", "1.0", "[[feature]]\nid = \"F\"\nname = \"x\"\n"); },
         "manifest has an invalid or duplicate feature"},
        {"mods root is a file", [](ModsRoot &m) { write_file(m.root, "x"); }, "cannot create mods root: *"},
        {"packages is a file", [](ModsRoot &m) {
             fs::create_directories(m.root);
             write_file(m.root + "/packages", "x");
         }, "cannot create mods directory: *"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ModsRoot m;
        c.setup(m);
        EXPECT_EQ(m.initialize(), 0);
        // rfind with position 0 can only match at the start, which makes it a prefix test. For
        // "cannot create mods root: *" the star is dropped and the first 25 characters are
        // compared; what follows them is not checked.
        if (c.message.back() == '*')
            EXPECT_EQ(m.error().rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << m.error();
        else
            EXPECT_EQ(m.error(), c.message);
        EXPECT_FALSE(m.runtime().initialized);
    }
}

// inside() resolves links and .. steps before comparing and wants a strict descendant, so the base
// itself does not count. The base has to exist, while the tail of the other path need not.
TEST(CatalogScan, PathTests) {
    TempDir dir;
    fs::create_directories(dir / "base/sub");
    EXPECT_TRUE(inside(dir / "base", dir / "base/sub"));
    EXPECT_TRUE(inside(dir / "base", dir / "base/not/yet"));
    EXPECT_FALSE(inside(dir / "base", dir / "base"));
    EXPECT_FALSE(inside(dir / "base", dir / "base/sub/../.."));
    EXPECT_FALSE(inside(dir / "missing", dir / "missing/x"));
    // up points at the parent of base, so base/up/other resolves to other beside base.
    fs::create_directory_symlink(dir.path(), dir / "base/up");
    EXPECT_FALSE(inside(dir / "base", dir / "base/up/other")) << "links are resolved";
    EXPECT_TRUE(is_link(dir / "base/up"));
    EXPECT_FALSE(is_link(dir / "base/sub"));
    EXPECT_FALSE(is_link(dir / "nothing"));
}

// The sections hold the reader's hard cases: text after a quoted value, an unquoted number, a #
// inside quotes, resources without feature_id, a version ahead of its id, and a single-bracket
// header in the middle of a feature. Notes have to stay outside the literal, since anything inside
// is parsed.
const char kState[] = R"(format_version = 1

[[package]]
id = "alpha"
version = "1.0"

[[feature]]
package_id = "alpha"
id = "f"
enabled = true

[feature.values]
speed = "3"  # a comment
bare = 5

[[resource]]
package_id = "alpha"
feature_id = "f"
id = "disc"
path = "/games/disc # one.bin" # kept up to the quote

[[resource]]
package_id = "alpha"
id = "bios"
path = "/bios"

[[resource]]
package_id = "alpha"
id = "nobody"
path = "/x"

[[package]]
version = "9.9"
id = "gone"

[[feature]]
package_id = "gone"
id = "old"
enabled = false
[other.table]
enabled = true
)";

// The manifest declares disc under f and bios under g. The state gives bios no feature_id, so the
// reader can place it only through the feature that declares it; that is why packages have to be
// scanned before the state is read.
TEST(StateFile, ReaderRulesAndEdgeCases) {
    ModsRoot m;
    m.package("alpha", "1.0",
              feature("f", "[[resource]]\nfeature = \"f\"\nid = \"disc\"\nlabel = \"Disc\"\nrequired = false\n") +
                  feature("g", "[[resource]]\nfeature = \"g\"\nid = \"bios\"\nlabel = \"BIOS\"\nrequired = false\n"));
    m.state(kState);
    ASSERT_EQ(m.initialize(), 1) << m.error();
    const auto &s = m.runtime().selections;
    ASSERT_EQ(s.size(), 2u);
    const FeatureSelection &f = s.at("alpha").features.at("f");
    EXPECT_TRUE(f.explicit_);
    EXPECT_TRUE(f.enabled);
    EXPECT_EQ(f.values, (std::map<std::string, std::string>{{"speed", "3"}})) << "the bare number is skipped";
    EXPECT_EQ(f.resources.at("disc"), "/games/disc # one.bin");
    EXPECT_EQ(s.at("alpha").features.at("g").resources.at("bios"), "/bios") << "filed under the declaring feature";
    EXPECT_EQ(s.at("alpha").features.size(), 2u) << "an undeclared resource without feature has no effect";
    EXPECT_EQ(s.at("gone").version, "") << "version before id has no effect";
    const FeatureSelection &old = s.at("gone").features.at("old");
    EXPECT_TRUE(old.explicit_);
    // The text sets enabled to false and then, under [other.table], to true; both lines reach
    // gone/old and the last one wins.
    EXPECT_TRUE(old.enabled) << "a single-bracket header does not end the section";
}

TEST(StateFile, UnreadableStateFileFails) {
    ModsRoot m;
    // A directory takes the place of the file, so the path exists but cannot be read. An absent
    // state file is no error; an unreadable one is.
    fs::create_directories(m.root + "/state.toml");
    EXPECT_EQ(m.initialize(), 0);
    EXPECT_EQ(m.error(), "cannot read mod state");
}

// Calls the reader directly on an empty Runtime, so no package or file is involved. After C++
// escaping the id reads ab\qc: the parse stops at the unknown escape \q, keeps ab and drops the c.
TEST(StateFile, PartialIdsStayAfterBadEscapes) {
    Runtime runtime;
    read_state_text(runtime, "[[feature]]\npackage_id = \"ab\\qc\"\nid = \"f\"\nenabled = true\n");
    // The package id kept "ab" from the failed parse; no entry was created
    // for it by that line, but the feature line created one.
    ASSERT_EQ(runtime.selections.count("ab"), 1u);
    EXPECT_TRUE(runtime.selections.at("ab").features.at("f").enabled);
}

TEST(Selection, ListsEnablesAndSetsWithExactMessages) {
    ModsRoot m;
    m.package("alpha", "1.0",
              feature("f", "default_enabled = true\n") + feature("g", "requires = \"beta/h\"\n") +
                  "[[option]]\nfeature = \"g\"\nid = \"fast\"\nlabel = \"Fast mode\"\n"
                  "[[resource]]\nfeature = \"g\"\nid = \"disc\"\nlabel = \"Disc\"\nrequired = false\n");
    m.package("beta", "1.0", feature("h"));
    ASSERT_EQ(m.initialize(), 1) << m.error();
    // Features are listed package by package in id order: alpha/f is 0, alpha/g is 1 and beta/h is
    // 2, so index 3 is the first one out of range.
    ASSERT_EQ(tmod_feature_count(m.rt), 3u);
    tmod_feature_info info{};
    EXPECT_EQ(tmod_feature_at(m.rt, 3, &info), 0);
    EXPECT_EQ(tmod_feature_at(m.rt, 0, nullptr), 0);
    ASSERT_EQ(tmod_feature_at(m.rt, 0, &info), 1);
    EXPECT_STREQ(info.package_id, "alpha");
    EXPECT_STREQ(info.feature_id, "f");
    EXPECT_STREQ(info.name, "Feature f");
    EXPECT_STREQ(info.description, "About f");
    EXPECT_EQ(info.enabled, 1) << "default_enabled";
    EXPECT_FALSE(m.runtime().selections.at("alpha").features.at("f").explicit_);
    ASSERT_EQ(tmod_feature_at(m.rt, 2, &info), 1);
    EXPECT_STREQ(info.package_id, "beta");
    EXPECT_EQ(info.enabled, 0);

    // Enabling a feature whose requirement is off succeeds and reports it.
    EXPECT_EQ(tmod_diagnostic_count(m.rt), 0u);
    ASSERT_EQ(tmod_enable(m.rt, "alpha", "g", 2), 1);
    EXPECT_TRUE(m.runtime().selections.at("alpha").features.at("g").enabled);
    ASSERT_EQ(tmod_diagnostic_count(m.rt), 1u);
    tmod_diagnostic_info d{};
    ASSERT_EQ(tmod_diagnostic_at(m.rt, 0, &d), 1);
    EXPECT_STREQ(d.subject, "requires:beta/h");
    EXPECT_STREQ(d.message, "Required feature is not enabled.");
    EXPECT_STREQ(d.other_package_id, "");
    EXPECT_EQ(tmod_diagnostic_at(m.rt, 1, &d), 0);
    EXPECT_FALSE(m.runtime().selections.at("beta").features.at("h").enabled);

    EXPECT_EQ(tmod_enable(m.rt, "ALPHA", "g", 1), 0);
    EXPECT_EQ(m.error(), "Unknown package feature.");
    EXPECT_EQ(tmod_enable(m.rt, "alpha", nullptr, 1), 0);
    EXPECT_EQ(m.error(), "Unknown package feature.") << "a null id leaves the text";
    // fast exists, but under g; options are looked up within the named feature.
    EXPECT_EQ(tmod_option_set(m.rt, "alpha", "f", "fast", "true"), 0);
    EXPECT_EQ(m.error(), "Unknown feature option.");
    EXPECT_EQ(tmod_option_set(m.rt, "alpha", "g", "fast", "yes"), 0);
    EXPECT_EQ(m.error(), "Fast mode must be true or false");
    EXPECT_EQ(tmod_resource_set(m.rt, "alpha", "g", "bios", "/x"), 0);
    EXPECT_EQ(m.error(), "Unknown feature resource");

    // An option on a disabled feature is kept.
    ASSERT_EQ(tmod_enable(m.rt, "alpha", "g", 0), 1);
    ASSERT_EQ(tmod_option_set(m.rt, "alpha", "g", "fast", "true"), 1);
    EXPECT_EQ(m.error(), "");
    EXPECT_EQ(m.runtime().selections.at("alpha").features.at("g").values.at("fast"), "true");

    // A resource selection does not re-validate.
    ASSERT_EQ(tmod_enable(m.rt, "alpha", "g", 1), 1);
    ASSERT_EQ(tmod_enable(m.rt, "beta", "h", 1), 1);
    ASSERT_EQ(tmod_diagnostic_count(m.rt), 0u);
    // The missing path is accepted, and the count stays at 0 because it still comes from the last
    // validation.
    ASSERT_EQ(tmod_resource_set(m.rt, "alpha", "g", "disc", (m.dir / "no-such-file").c_str()), 1);
    EXPECT_EQ(tmod_diagnostic_count(m.rt), 0u);
    // h is already on; the call is repeated for the validation it runs, which now finds the
    // missing disc. Being optional does not excuse a selected path that is not there.
    ASSERT_EQ(tmod_enable(m.rt, "beta", "h", 1), 1);
    ASSERT_EQ(tmod_diagnostic_count(m.rt), 1u);
    ASSERT_EQ(tmod_diagnostic_at(m.rt, 0, &d), 1);
    EXPECT_STREQ(d.message, "File not found");
    ASSERT_EQ(tmod_resource_set(m.rt, "alpha", "g", "disc", ""), 1);
    ASSERT_EQ(tmod_enable(m.rt, "beta", "h", 1), 1);
    EXPECT_EQ(tmod_diagnostic_count(m.rt), 0u) << "an empty path is no selection";
}

// The enable call changes the selection in memory, not the state file, so a second initialisation
// reads enabled = true again. Registered plugins outlive it, while frame callbacks are cleared and
// have to be added anew.
TEST(Selection, ReinitialisationDropsUncommittedChoices) {
    ModsRoot m;
    m.package("alpha", "1.0", feature("f"));
    m.state("[[feature]]\npackage_id = \"alpha\"\nid = \"f\"\nenabled = true\n");
    ASSERT_EQ(m.initialize(), 1);
    ASSERT_EQ(tmod_enable(m.rt, "alpha", "f", 0), 1);
    EXPECT_FALSE(m.runtime().selections.at("alpha").features.at("f").enabled);
    m.runtime().registered_plugins["kept"] = {+[] {}, ""};
    m.runtime().frame_callbacks.push_back(+[] {});
    ASSERT_EQ(m.initialize(), 1);
    EXPECT_TRUE(m.runtime().selections.at("alpha").features.at("f").enabled);
    EXPECT_EQ(m.runtime().registered_plugins.count("kept"), 1u);
    EXPECT_TRUE(m.runtime().frame_callbacks.empty());
}

// A global, because the reset callbacks are plain function pointers and cannot capture a local
// counter.
int s_resets = 0;

TEST(Selection, InitialisationRunsResetCallbacks) {
    ModsRoot m;
    s_resets = 0;
    // Steps of 1 and 10 let the sum show which callbacks ran: 11 means both ran once and the null
    // between them was skipped. Had the null ended the loop, the sum would be 1.
    m.runtime().reset_callbacks = {+[] { ++s_resets; }, nullptr, +[] { s_resets += 10; }};
    ASSERT_EQ(m.initialize(), 1);
    EXPECT_EQ(s_resets, 11);
    EXPECT_EQ(m.runtime().reset_callbacks.size(), 3u);
}

}  // namespace
