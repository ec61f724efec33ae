// Validation findings, plugin claims and the file hash against hashlib.
#include <gtest/gtest.h>

#include <cstdio>

#include "mods_runtime_fixture.h"

using namespace TarvexMod;
namespace fs = std::filesystem;

namespace {

// Checks what validation reports for a set of enabled features: unmet requirements, bad or
// unselected resources, unknown plugins, clashing claims and unsupported targets. Packages,
// registered plugins and a state file are set up first, since initialisation validates and stores
// the result in the runtime. findings() then copies that result out through the C interface so
// that it can be compared as a whole. The file hash is compared with Python's hashlib, and tests
// that need Python skip when it gives no answer.
void activate_a() {}
void activate_b() {}

// Runs Python through a shell and reads the one line it prints. popen starts the shell even if the
// interpreter is missing, so that case shows up as no output; either failure returns an empty
// string, which callers take as a reason to skip.
std::string hashlib_sha256(const std::string &path) {
    std::string command = std::string(PYTHON3) + " -c \"import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())\" '" +
                          path + "'";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    char line[128] = {};
    std::string out = fgets(line, sizeof line, pipe) ? line : "";
    pclose(pipe);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(Sha256File, EqualsHashlib) {
    TempDir dir;
    std::string hex, error;
    write_file(dir / "abc", "abc");
    ASSERT_TRUE(sha256_file(dir / "abc", hex, &error));
    EXPECT_EQ(hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");  // FIPS 180-2 example
    // 200,003 is 3,125 blocks of 64 bytes plus 3, so the data does not end on a SHA-256 block
    // boundary.
    std::string big(200003, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 251);
    write_file(dir / "big", big);
    ASSERT_TRUE(sha256_file(dir / "big", hex, &error));
    std::string expected = hashlib_sha256(dir / "big");
    if (expected.empty()) GTEST_SKIP() << "python3 not available";
    EXPECT_EQ(hex, expected);
    EXPECT_FALSE(sha256_file(dir / "missing", hex, &error));
    EXPECT_EQ(error, "Cannot read original image or resource");
    EXPECT_FALSE(sha256_file(dir.path(), hex, &error));
    EXPECT_EQ(error, "Original image or resource read failed");
}

struct Finding {
    // Brace initialisation in findings() and in the expected table relies on this order. The
    // strings are copies: the C struct holds char pointers, on which == would compare addresses.
    std::string package_id, feature_id, other_package_id, other_feature_id, subject, message;
    bool operator==(const Finding &) const = default;
};

std::vector<Finding> findings(ModsRoot &m) {
    std::vector<Finding> out;
    for (size_t i = 0; i < tmod_diagnostic_count(m.rt); ++i) {
        tmod_diagnostic_info d{};
        tmod_diagnostic_at(m.rt, i, &d);
        out.push_back({d.package_id, d.feature_id, d.other_package_id, d.other_feature_id, d.subject, d.message});
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Finding.
void PrintTo(const Finding &f, std::ostream *os) {
    *os << "{" << f.package_id << "," << f.feature_id << "," << f.other_package_id << "," << f.other_feature_id << ","
        << f.subject << "," << f.message << "}";
}

TEST(Validation, FindingsTable) {
    ModsRoot m;
    TempDir files;
    write_file(files / "twelve.bin", "twelve bytes");  // sha256 from hashlib below
    const std::string twelve_sha = hashlib_sha256(files / "twelve.bin");
    if (twelve_sha.empty()) GTEST_SKIP() << "python3 not available";
    std::string upper = twelve_sha;
    for (char &c : upper) c = char(toupper(c));
    auto res = [](const std::string &id, const std::string &extra) {
        return "[[resource]]\nfeature = \"r\"\nid = \"" + id + "\"\nlabel = \"" + id + "\"\n" + extra;
    };
    // Package "aa": resources of every kind on feature r, a requirement, plugins.
    m.package("aa", "1.0",
              feature("r", "default_enabled = true\nrequires = \"zz/on, zz/off, zz/none, nope/x\"\n") +
                  res("folder_missing", "format = \"folder\"\n") + res("file_missing", "") +
                  res("size_wrong", "size = 5\n") + res("hash_wrong", "sha256 = \"" + std::string(64, '0') + "\"\n") +
                  res("hash_case", "sha256 = \"" + twelve_sha + "\"\n") + res("need_folder", "format = \"directory\"\n") +
                  res("need_file", "") + res("optional", "required = false\n") + res("size_ok", "size = 12\n") +
                  res("folder_ok", "format = \"folder\"\n") +
                  feature("p", "default_enabled = true\n") + "[[plugin]]\nfeature = \"p\"\nid = \"shared\"\n" +
                  "[[plugin]]\nfeature = \"p\"\nid = \"unknown\"\n[[plugin]]\nfeature = \"p\"\nid = \"screen_b\"\n");
    // Package "bb": the same plugin id (mirrored conflict) and the same exclusive resource.
    m.package("bb", "1.0", feature("q", "default_enabled = true\n") + "[[plugin]]\nfeature = \"q\"\nid = \"shared\"\n" +
                               "[[plugin]]\nfeature = \"q\"\nid = \"screen_a\"\n");
    // Package "cc": another game only.
    fs::create_directories(m.root + "/packages/cc/1.0");
    // The ROM hash matches, so the game id alone rules the target out. As an unsupported feature,
    // t makes no claim on shared, which is why no conflict names cc.
    write_file(m.root + "/packages/cc/1.0/manifest.toml",
               "format_version = 1\nid = \"cc\"\nversion = \"1.0\"\nname = \"C\"\n[[target]]\ngame_id = \"other\"\n"
               "rom_sha256 = \"" + kRomSha + "\"\n" + feature("t", "default_enabled = true\n") +
                   "[[plugin]]\nfeature = \"t\"\nid = \"shared\"\n");
    m.package("zz", "1.0", feature("on", "default_enabled = true\n") + feature("off"));
    // Registered before initialisation, which validates against this table. screen_a and screen_b
    // have different ids but share the group screen, so they clash through the group, under
    // exclusive:screen, while shared has no group and clashes under its own id.
    m.runtime().registered_plugins["shared"] = {&activate_a, ""};
    m.runtime().registered_plugins["screen_a"] = {&activate_a, "screen"};
    m.runtime().registered_plugins["screen_b"] = {&activate_b, "screen"};
    m.runtime().registered_plugins["unset"] = {nullptr, ""};
    // twelve.bin has 12 bytes, so it fails size = 5 and passes size = 12. file_missing is given a
    // directory, and need_folder, need_file and optional get no path at all.
    m.state("[[resource]]\npackage_id = \"aa\"\nfeature_id = \"r\"\n"
            "id = \"size_wrong\"\npath = \"" + (files / "twelve.bin") + "\"\n"
            "[[resource]]\npackage_id = \"aa\"\nfeature_id = \"r\"\nid = \"hash_wrong\"\npath = \"" + (files / "twelve.bin") + "\"\n"
            "[[resource]]\npackage_id = \"aa\"\nfeature_id = \"r\"\nid = \"hash_case\"\npath = \"" + (files / "twelve.bin") + "\"\n"
            "[[resource]]\npackage_id = \"aa\"\nfeature_id = \"r\"\nid = \"folder_missing\"\npath = \"" + (files / "none") + "\"\n"
            "[[resource]]\npackage_id = \"aa\"\nfeature_id = \"r\"\nid = \"file_missing\"\npath = \"" + files.path() + "\"\n"
            "[[resource]]\npackage_id = \"aa\"\nfeature_id = \"r\"\nid = \"size_ok\"\npath = \"" + (files / "twelve.bin") + "\"\n"
            "[[resource]]\npackage_id = \"aa\"\nfeature_id = \"r\"\nid = \"folder_ok\"\npath = \"" + files.path() + "\"\n");
    ASSERT_EQ(m.initialize(), 1) << m.error();
    const std::string excl = "exclusive:screen", shared = "plugin:shared";
    const std::string conflict = "Two enabled features claim the same plugin or exclusive resource.";
    // Order matters in this comparison. A feature reports its requirements as listed, then its
    // resources in manifest order. A clash appears when the second claimant is met, as a pair of
    // findings with each side named first in turn. Items that pass leave no entry: zz/on,
    // hash_case, optional, size_ok and folder_ok.
    std::vector<Finding> expected = {
        {"aa", "r", "", "", "requires:zz/off", "Required feature is not enabled."},
        {"aa", "r", "", "", "requires:zz/none", "Required feature is not enabled."},
        {"aa", "r", "", "", "requires:nope/x", "Required feature is not enabled."},
        {"aa", "r", "", "", "resource:folder_missing", "Folder not found"},
        {"aa", "r", "", "", "resource:file_missing", "File not found"},
        {"aa", "r", "", "", "resource:size_wrong", "File size does not match"},
        {"aa", "r", "", "", "resource:hash_wrong", "Resource SHA-256 does not match"},
        {"aa", "r", "", "", "resource:need_folder", "Required: select a folder"},
        {"aa", "r", "", "", "resource:need_file", "Required: select a file"},
        {"aa", "p", "", "", "plugin:unknown", "The executable does not provide this trusted plugin."},
        {"bb", "q", "aa", "p", shared, conflict},
        {"aa", "p", "bb", "q", shared, conflict},
        {"bb", "q", "aa", "p", excl, conflict},
        {"aa", "p", "bb", "q", excl, conflict},
        {"cc", "t", "", "", "target:" + kGame, "This feature does not support the selected stock ROM."},
    };
    EXPECT_EQ(findings(m), expected);
    const ValidationResult &v = m.runtime().validation;
    EXPECT_FALSE(v.ok);
    ASSERT_EQ(v.plugins.size(), 2u) << "each claim resolved once, for the feature met first";
    EXPECT_EQ(v.plugins[0].plugin_id, "screen_b") << "exclusive: before plugin:";
    EXPECT_EQ(v.plugins[1].plugin_id, "shared");
    EXPECT_EQ(v.plugins[1].package_id, "aa");
    EXPECT_EQ(v.plugins[1].root, fs::path(m.root) / "packages/aa/1.0");
    // A hash that differs only in letter case does not match.
    m.runtime().catalog["aa"]["1.0"].resources[4].sha256 = upper;
    // Editing the catalog does not validate again, so the result is renewed by hand where the C
    // interface reads it.
    m.runtime().validation = validate(m.runtime());
    // Three requirements take 0 to 2 and four resources 3 to 6, so the new mismatch lands at 7,
    // ahead of need_folder.
    EXPECT_EQ(findings(m)[7].subject, "resource:hash_case");
}

TEST(Validation, ResolvedPluginsCarryOptionsAndResources) {
    ModsRoot m;
    m.package("aa", "1.0",
              feature("f", "default_enabled = true\n") + "[[plugin]]\nfeature = \"f\"\nid = \"pl\"\n" +
                  "[[option]]\nfeature = \"f\"\nid = \"set\"\nlabel = \"S\"\n" +
                  "[[option]]\nfeature = \"f\"\nid = \"unset\"\nlabel = \"U\"\ndefault = true\n" +
                  "[[resource]]\nfeature = \"f\"\nid = \"none\"\nlabel = \"N\"\nrequired = false\n");
    m.runtime().registered_plugins["pl"] = {&activate_a, ""};
    ASSERT_EQ(m.initialize(), 1);
    ASSERT_EQ(tmod_option_set(m.rt, "aa", "f", "set", "true"), 1);
    const ResolvedPlugin &p = m.runtime().validation.plugins.at(0);
    // set holds the chosen value and unset its default; the bare true in the manifest arrives as
    // the string "true".
    EXPECT_EQ(p.options, (std::map<std::string, std::string>{{"set", "true"}, {"unset", "true"}}));
    // An unselected optional resource is passed on as an empty path instead of being left out.
    EXPECT_EQ(p.resources, (std::map<std::string, std::string>{{"none", ""}}));
    EXPECT_EQ(p.activate, &activate_a);
    EXPECT_TRUE(m.runtime().validation.ok);
}

// 2.0 is not installed, so the greatest installed version is used, 1.5 over 1.0. selected_package
// reads the selection on each call, so the direct write below takes effect without initialising
// again. An unknown id gives null, which callers have to expect.
TEST(Validation, SelectedVersionFallsBackToTheGreatestInstalled) {
    ModsRoot m;
    m.package("aa", "1.0", feature("f"));
    m.package("aa", "1.5", feature("f"));
    m.state("[[package]]\nid = \"aa\"\nversion = \"2.0\"\n");
    ASSERT_EQ(m.initialize(), 1);
    EXPECT_EQ(selected_package(m.runtime(), "aa")->version, "1.5");
    m.runtime().selections["aa"].version = "1.0";
    EXPECT_EQ(selected_package(m.runtime(), "aa")->version, "1.0");
    EXPECT_EQ(selected_package(m.runtime(), "none"), nullptr);
}

}  // namespace
