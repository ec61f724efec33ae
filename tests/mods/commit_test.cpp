// Commit: the state file against tomllib, the active-mods identity against an
// independent hashlib script, the walk limits, link refusals and crash safety.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

#include "mods_runtime_fixture.h"

using namespace TarvexMod;
namespace fs = std::filesystem;

namespace {

std::string python() { return PYTHON3; }

// Escapes the double quote, the backslash and the tab, the characters the awkward path in the
// state-file test needs. Other control characters pass through unchanged, so text holding a
// newline would not make valid JSON.
std::string json_text(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        // For a quote or backslash only the prefix is added here, and the character itself follows
        // at the end of the loop. A tab needs a different second character, so it skips that
        // append.
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\t') {
            out += "\\t";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// tomllib's reading of `toml` compared with the JSON `expected`: "same" or
// tomllib's reading as JSON.
std::string tomllib_compare(TempDir &dir, const std::string &toml, const std::string &expected) {
    write_file(dir / "expected.json", expected);
    // Both paths go in as arguments inside single quotes, so spaces, double quotes and backslashes
    // survive the shell, but a path must not hold a single quote. Parsed values are compared, so
    // key order and whitespace in the state file do not count. Callers take an empty result to
    // mean that no tomllib was available.
    return command_line_output(python() + " -c \"import tomllib,json,sys; a=tomllib.load(open(sys.argv[1],'rb')); "
                                          "b=json.load(open(sys.argv[2])); print('same' if a==b else json.dumps(a))\" '" +
                               toml + "' '" + (dir / "expected.json") + "'");
}

// Each call overwrites set.json, so one scratch directory can serve several calls one after the
// other, as the choice-order test does.
std::string reference_identity(TempDir &dir, const std::string &set_json) {
    write_file(dir / "set.json", set_json);
    return command_line_output(python() + " " + MODS_SOURCE_DIR + "/identity_reference.py '" + (dir / "set.json") + "'");
}

// The state-file test sets "scale" and "art" and leaves "smooth", "extra" and "off" untouched.
// That shows which untouched entries the state file leaves out (an option or resource without a
// choice) and which it still writes (a feature, as disabled).
const std::string kLookBody =
    feature("look") +
    "[[option]]\nfeature = \"look\"\nid = \"scale\"\nlabel = \"Scale\"\ntype = \"integer\"\nmin = 1\nmax = 4\ndefault = 2\n"
    "[[option]]\nfeature = \"look\"\nid = \"smooth\"\nlabel = \"Smooth\"\n"
    "[[resource]]\nfeature = \"look\"\nid = \"art\"\nlabel = \"Art\"\nformat = \"folder\"\n"
    "[[resource]]\nfeature = \"look\"\nid = \"extra\"\nlabel = \"Extra\"\nrequired = false\n" +
    feature("off");

TEST(ModCommit, StateFileReadsBackWithTomllibAndOurReader) {
    CommitRoot m;
    m.package("aa", "1.0", kLookBody);
    m.package("bb", "2.0", feature("quiet"));
    const std::string art = m.dir / "art \"q\" \\ \tx";  // every quoted escape
    fs::create_directories(art);
    // Choices for a package that is not installed. The commit has to carry them over, so "gone"
    // and its feature turn up again in the expected JSON.
    m.state("[[package]]\nid = \"gone\"\nversion = \"9\"\n[[feature]]\npackage_id = \"gone\"\nid = \"old\"\nenabled = true\n");
    ASSERT_EQ(m.initialize(), 1) << m.error();
    ASSERT_EQ(tmod_enable(m.rt, "aa", "look", 1), 1);
    ASSERT_EQ(tmod_option_set(m.rt, "aa", "look", "scale", "3"), 1);
    ASSERT_EQ(tmod_resource_set(m.rt, "aa", "look", "art", art.c_str()), 1);
    ASSERT_EQ(m.commit(), 1) << m.error();
    EXPECT_FALSE(fs::exists(m.root + "/state.toml.tmp"));
    // "off" and "quiet" were never chosen and are still written with enabled false. "look" lists
    // only the value that was set, and the unselected "extra" gets no resource entry.
    const std::string expected =
        R"({"format_version": 1, "package": [{"id": "aa", "version": "1.0"}, {"id": "bb", "version": "2.0"},
            {"id": "gone", "version": "9"}],
          "feature": [{"package_id": "aa", "id": "look", "enabled": true, "values": {"scale": "3"}},
                      {"package_id": "aa", "id": "off", "enabled": false},
                      {"package_id": "bb", "id": "quiet", "enabled": false},
                      {"package_id": "gone", "id": "old", "enabled": true}],
          "resource": [{"package_id": "aa", "feature_id": "look", "id": "art", "path": )" +
        json_text(art) + "}]}";
    TempDir scratch;
    const std::string state = m.root + "/state.toml";
    std::string verdict = tomllib_compare(scratch, state, expected);
    // The skip comes before the second half, so without tomllib the read-back and the byte
    // comparison below do not run either.
    if (verdict.empty()) GTEST_SKIP() << "python3 with tomllib not available";
    EXPECT_EQ(verdict, "same");
    // Initialisation reads every choice back: a second commit writes the same bytes.
    const std::string first = read_file(state);
    ASSERT_EQ(m.initialize(), 1) << m.error();
    // The first commit wrote an enabled line for every feature, including "off", which no call had
    // touched. After reading the file back, each of them therefore counts as an explicit choice.
    for (const auto &f : m.runtime().selections["aa"].features) EXPECT_TRUE(f.second.explicit_) << f.first;
    ASSERT_EQ(m.commit(), 1) << m.error();
    EXPECT_EQ(read_file(state), first);
}

TEST(ModCommit, QuoteTomlEscapes) {
    // Tab, newline, carriage return, quote and backslash get a backslash form, while the byte 0x01
    // comes out as it went in.
    EXPECT_EQ(quote_toml("a\tb\nc\rd\"e\\f\x01"), "\"a\\tb\\nc\\rd\\\"e\\\\f\x01\"");
    std::vector<uint8_t> bytes;
    identity_text(bytes, "abc");
    // The text is preceded by its length as eight bytes, lowest byte first, and has no terminator.
    // The length keeps neighbouring texts apart: "ab" then "c" gives other bytes than "a" then
    // "bc".
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'}));
}

// Active: aa (look: default scale, smooth set, a selected file, "extra"
// unselected); bb has every feature off and contributes nothing.
struct IdentityCase : CommitRoot {
    // The base class is constructed before this member, so its directory already exists when the
    // path is built. The file itself is written in the constructor.
    std::string art = dir / "art.bin";
    IdentityCase() {
        package("aa", "1.0",
                feature("look") +
                    "[[option]]\nfeature = \"look\"\nid = \"scale\"\nlabel = \"Scale\"\ntype = \"integer\"\nmin = 1\nmax = 4\ndefault = 2\n"
                    "[[option]]\nfeature = \"look\"\nid = \"smooth\"\nlabel = \"Smooth\"\n"
                    "[[resource]]\nfeature = \"look\"\nid = \"art\"\nlabel = \"Art\"\n"
                    "[[resource]]\nfeature = \"look\"\nid = \"extra\"\nlabel = \"Extra\"\nrequired = false\n" +
                    feature("off") + feature("also"));
        package("bb", "1.0", feature("quiet"));
        // Files at two depths make the identity depend on a recursive walk and on the order in
        // which the entries are hashed.
        fs::create_directories(package_dir("aa", "1.0") + "/data/deep");
        // The length is passed because the data starts with a zero byte; built from the bare
        // literal, the string would end there and the file would be empty.
        write_file(package_dir("aa", "1.0") + "/data/deep/b.bin", std::string("\0\1\2", 3));
        write_file(package_dir("aa", "1.0") + "/data/A.txt", "upper case sorts first");
        write_file(art, "artwork");
    }
    // Makes four choices that do not depend on each other, forwards or backwards. "scale" is left
    // alone on purpose, so the identity has to take its default. An ASSERT inside a step returns
    // from that lambda only, so the remaining steps still run after a failure.
    void choose(bool reverse) {
        std::vector<std::function<void()>> steps = {
            [&] { ASSERT_EQ(tmod_enable(rt, "aa", "look", 1), 1); },
            [&] { ASSERT_EQ(tmod_enable(rt, "aa", "also", 1), 1); },
            [&] { ASSERT_EQ(tmod_option_set(rt, "aa", "look", "smooth", "true"), 1); },
            [&] { ASSERT_EQ(tmod_resource_set(rt, "aa", "look", "art", art.c_str()), 1); },
        };
        if (reverse) std::reverse(steps.begin(), steps.end());
        for (auto &s : steps) s();
    }
    // Describes the active set as the script should see it: "scale" with its default "2", the
    // unselected "extra" as null, and neither the disabled "off" nor package bb. The paths are
    // pasted in without escaping, so they must not contain quotes or backslashes.
    std::string reference(TempDir &scratch) {
        return reference_identity(scratch, R"({"game_id": ")" + kGame + R"(", "rom_sha256": ")" + kAbcSha +
                                               R"(", "packages": [{"id": "aa", "version": "1.0", "root": ")" +
                                               package_dir("aa", "1.0") +
                                               R"(", "features": [{"id": "look", "options": [["scale", "2"], ["smooth", "true"]],
                                                 "resources": [["art", ")" + art + R"("], ["extra", null]]},
                                                {"id": "also"}]}]})");
    }
};

TEST(ModCommit, IdentityEqualsHashlibAndIgnoresChoiceOrder) {
    IdentityCase a, b;
    ASSERT_EQ(a.initialize(), 1) << a.error();
    a.choose(false);
    ASSERT_EQ(a.commit(), 1) << a.error();
    TempDir scratch;
    const std::string expected = a.reference(scratch);
    if (expected.empty()) GTEST_SKIP() << "python3 not available";
    EXPECT_EQ(a.identity_hex(), expected);
    // Same choices made in the other order, in another mods root with identical files.
    ASSERT_EQ(b.initialize(), 1) << b.error();
    b.choose(true);
    ASSERT_EQ(b.commit(), 1) << b.error();
    // The reference is computed again from b's own paths, so b is checked against the script and
    // not just against a.
    EXPECT_EQ(b.identity_hex(), b.reference(scratch));
    EXPECT_EQ(b.identity_hex(), a.identity_hex()) << "paths are not part of the identity, contents are";
}

TEST(ModCommit, EveryDefiningChangeChangesTheIdentity) {
    IdentityCase m;
    ASSERT_EQ(m.initialize(), 1) << m.error();
    m.choose(false);
    ASSERT_EQ(m.commit(), 1) << m.error();
    const std::string base = m.identity_hex();
    const std::string data = m.package_dir("aa", "1.0") + "/data/deep/b.bin";
    // Every change has an undo that must restore the committed state exactly, because the rows run
    // in turn on the same root. The lambdas refer to m and data by reference, so both have to
    // outlive the table. The two file edits keep the file size, so only the contents can tell them
    // apart. Undoing the option erases the stored choice, which brings back the default of 2
    // instead of an explicit value.
    struct Change {
        const char *what;
        std::function<void()> change, undo;
    } changes[] = {
        {"a byte of a package file", [&] { write_file(data, std::string("\0\1\3", 3)); },
         [&] { write_file(data, std::string("\0\1\2", 3)); }},
        {"a byte of the resource file", [&] { write_file(m.art, "artworK"); }, [&] { write_file(m.art, "artwork"); }},
        {"an option value", [&] { tmod_option_set(m.rt, "aa", "look", "scale", "3"); },
         [&] { m.runtime().selections["aa"].features["look"].values.erase("scale"); }},
        {"the enabled set", [&] { tmod_enable(m.rt, "aa", "also", 0); }, [&] { tmod_enable(m.rt, "aa", "also", 1); }},
    };
    // Starting with the base identity, the set makes each change differ from the base and also
    // from every earlier change.
    std::set<std::string> seen = {base};
    for (const Change &c : changes) {
        c.change();
        ASSERT_EQ(m.commit(), 1) << c.what << ": " << m.error();
        EXPECT_TRUE(seen.insert(m.identity_hex()).second) << c.what;
        c.undo();
        ASSERT_EQ(m.commit(), 1) << c.what << ": " << m.error();
        // Returning to the base value shows that the identity is worked out afresh at each commit
        // and keeps nothing from the one before.
        EXPECT_EQ(m.identity_hex(), base) << c.what;
    }
}

TEST(ModCommit, NoActivePackageHashesTheLeadingItemsOfGameAndRom) {
    TempDir scratch;
    // Python supplies the hash of the second ROM, so an empty result also tells that the reference
    // script cannot be run.
    const std::string abd_sha =
        command_line_output(python() + " -c \"import hashlib; print(hashlib.sha256(b'abd').hexdigest())\"");
    if (abd_sha.empty()) GTEST_SKIP() << "python3 not available";
    std::vector<std::string> ours;
    std::string sets;
    for (const char *game : {"genesis-game", "other-game"})
        for (const auto &[rom, sha] : {std::pair<std::string, std::string>{"abc", kAbcSha}, {"abd", abd_sha}}) {
            // A new root for each of the four combinations, so no state file or choice carries
            // over from the one before.
            ModsRoot m;
            write_file(m.dir / "rom", rom);
            m.package("aa", "1.0", feature("f"));  // installed, not enabled
            ASSERT_EQ(tmod_initialize(m.rt, m.root.c_str(), game, sha.c_str()), 1) << m.error();
            ASSERT_EQ(tmod_commit(m.rt, (m.dir / "rom").c_str()), 1) << m.error();
            EXPECT_TRUE(fs::exists(m.root + "/state.toml"));
            uint8_t id[32];
            tmod_identity(m.rt, id);
            std::string hex;
            // Appends two digits per byte, high half first: 0x3f adds '3' and then 'f'.
            for (uint8_t b : id) hex += {"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
            ours.push_back(hex);
            // The number is taken after the push, so the files are set1.json to set4.json and
            // their order on the command line matches the order of the identities in ours.
            const std::string set = scratch / ("set" + std::to_string(ours.size()) + ".json");
            write_file(set, std::string(R"({"game_id": ")") + game + R"(", "rom_sha256": ")" + sha +
                                R"(", "packages": []})");
            sets += " '" + set + "'";
        }
    // A single run of the script handles all four files. It has to print one line per file in
    // argument order, since the expected text is joined that way.
    const std::string all = command_all_output(python() + " " + MODS_SOURCE_DIR + "/identity_reference.py" + sets);
    std::string expected;
    for (const std::string &hex : ours) expected += hex + "\n";
    EXPECT_EQ(all, expected);
    // Two games times two ROMs must give four different identities, so both values take part even
    // when no package is active.
    EXPECT_EQ(std::set<std::string>(ours.begin(), ours.end()).size(), 4u);
}

TEST(ModCommit, RefusalsTable) {
    CommitRoot m;
    // The feature is on by default and its plugin "nobody" leads to the one finding that the last
    // row of the table runs into.
    m.package("aa", "1.0", feature("f", "default_enabled = true\n") + "[[plugin]]\nfeature = \"f\"\nid = \"nobody\"\n");
    write_file(m.dir / "other.rom", "abd");
    // Committing before initialisation is refused with the same message as an empty ROM path.
    EXPECT_EQ(m.commit(), 0);
    EXPECT_EQ(m.error(), "A verified original ROM is required before activating mods.");
    ASSERT_EQ(m.initialize(), 1) << m.error();
    // Each row gets one check further than the row before: no path, a file that cannot be opened,
    // one that cannot be read, one with the wrong hash, and last the right ROM with an unresolved
    // finding.
    struct Case {
        std::string rom, message;
    } cases[] = {
        {"", "A verified original ROM is required before activating mods."},
        {m.dir / "missing.rom", "Cannot read original image or resource"},
        {m.dir.path(), "Original image or resource read failed"},  // a directory opens but does not read
        {m.dir / "other.rom", "The selected ROM does not match this mod catalog target."},
        {m.rom, "Resolve the highlighted mod conflicts before Play."},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tmod_commit(m.rt, c.rom.c_str()), 0) << c.rom;
        EXPECT_EQ(m.error(), c.message) << c.rom;
    }
    EXPECT_EQ(tmod_diagnostic_count(m.rt), 1u) << "the finding that refused the commit";
    // After all the refusals the runtime must not count as committed, and no state file may have
    // appeared.
    EXPECT_FALSE(m.runtime().committed);
    EXPECT_FALSE(fs::exists(m.root + "/state.toml"));
    EXPECT_EQ(tmod_commit(nullptr, m.rom.c_str()), 0);
}

// Package directory and resource limits: each row is the tree to add below
// the package, and whether the commit accepts it.
TEST(ModCommit, ContentWalkLimits) {
    const std::string content = "Active mod contents are linked, unsupported, unreadable or exceed package limits";
    // Creates the given number of directories with one file at the bottom, so the file sits one
    // level deeper than the count: 15 directories put it on level 16, the deepest accepted.
    auto nested = [](const std::string &base, int levels) {
        std::string at = base;
        for (int i = 0; i < levels; ++i) at += "/d";
        fs::create_directories(at);
        write_file(at + "/f", "x");
    };
    struct Case {
        const char *what;
        // Receives the package directory and adds to what is already there. The package's own
        // manifest counts as an entry too, so 4,095 new files make 4,096.
        std::function<void(const std::string &)> make;
        bool accepted;
    } cases[] = {
        {"4,096 entries", [](const std::string &d) { for (int i = 0; i < 4095; ++i) write_file(d + "/" + std::to_string(i), ""); }, true},
        {"4,097 entries", [](const std::string &d) { for (int i = 0; i < 4096; ++i) write_file(d + "/" + std::to_string(i), ""); }, false},
        {"a file 16 levels down", [&](const std::string &d) { nested(d, 15); }, true},
        {"a file 17 levels down", [&](const std::string &d) { nested(d, 16); }, false},
        {"a link inside", [](const std::string &d) { fs::create_symlink("manifest.toml", d + "/alias"); }, false},
        {"a fifo", [](const std::string &d) { ASSERT_EQ(mkfifo((d + "/pipe").c_str(), 0600), 0); }, false},
    };
    for (const Case &c : cases) {
        CommitRoot m;
        m.package("aa", "1.0", feature("f", "default_enabled = true\n"));
        // The tree is built before initialisation, which still has to succeed. The limits are
        // applied at commit, when the contents of active packages are read.
        c.make(m.package_dir("aa", "1.0"));
        ASSERT_EQ(m.initialize(), 1) << c.what << ": " << m.error();
        EXPECT_EQ(m.commit(), c.accepted ? 1 : 0) << c.what;
        if (!c.accepted) {
            EXPECT_EQ(m.error(), content) << c.what;
        }
    }
    // A selected folder that is the file-system root.
    CommitRoot m;
    m.package("aa", "1.0", feature("f", "default_enabled = true\n") +
                               "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\nformat = \"folder\"\n");
    // The folder is selected through the state file, and initialisation accepts it. The refusal
    // comes at commit, with the same message as for a bad package tree.
    m.state("[[resource]]\npackage_id = \"aa\"\nfeature_id = \"f\"\nid = \"r\"\npath = \"/\"\n");
    ASSERT_EQ(m.initialize(), 1) << m.error();
    EXPECT_EQ(m.commit(), 0);
    EXPECT_EQ(m.error(), content);
}

TEST(ModCommit, LinkedStatePathsAreRefused) {
    for (const char *name : {"state.toml", "state.toml.tmp"}) {
        CommitRoot m;
        ASSERT_EQ(m.initialize(), 1) << m.error();
        write_file(m.dir / "elsewhere", "keep");
        // The link is made after initialisation, so it is the commit that must notice it. The
        // target has to keep its text, which shows that nothing was written through the link.
        fs::create_symlink(m.dir / "elsewhere", m.root + "/" + name);
        EXPECT_EQ(m.commit(), 0) << name;
        EXPECT_EQ(m.error(), "Mod state paths cannot be links") << name;
        EXPECT_EQ(read_file(m.dir / "elsewhere"), "keep") << name;
    }
}

void remove_tmp_before_rename(const char *step) {
    // The hook gets only the step name, so it finds the mods root through the current runtime. It
    // runs just before the rename, and taking the source file away makes that rename fail.
    if (std::string(step) == "rename") fs::remove(fs::path(current_runtime()->mods_root) / "state.toml.tmp");
}

TEST(ModCommit, FailingRenameKeepsTheOldFileAndCommittedFlag) {
    CommitRoot m;
    m.package("aa", "1.0", feature("f"));
    ASSERT_EQ(m.initialize(), 1) << m.error();
    // The first round fails with no state file present, the second after a good commit. That
    // covers both values the committed flag can have beforehand.
    for (bool first : {true, false}) {
        if (!first) {
            ASSERT_EQ(m.commit(), 1) << m.error();
        }
        // "absent" stands in for a missing file, so one comparison covers both rounds.
        const std::string before = fs::exists(m.root + "/state.toml") ? read_file(m.root + "/state.toml") : "absent";
        // The feature is switched the other way in each round, so a file that was wrongly
        // published would differ from the old one.
        tmod_enable(m.rt, "aa", "f", first ? 1 : 0);
        g_commit_step_hook = &remove_tmp_before_rename;
        EXPECT_EQ(m.commit(), 0);
        // The hook is global and has to be cleared before the next commit, which would otherwise
        // fail as well.
        g_commit_step_hook = nullptr;
        EXPECT_EQ(m.error().rfind("cannot publish mod state: ", 0), 0u) << m.error();
        EXPECT_EQ(fs::exists(m.root + "/state.toml") ? read_file(m.root + "/state.toml") : "absent", before);
        // A failed commit leaves the flag as it was: false in the first round, true in the second.
        EXPECT_EQ(m.runtime().committed, !first);
    }
}

// Crash safety: a child commits while it is killed; "state.toml" is always
// exactly one of the two complete files.
struct CrashCase : CommitRoot {
    // The two complete texts that "state.toml" may hold, with feature f enabled and disabled.
    std::string on, off;
    CrashCase() {
        package("aa", "1.0", feature("f") + feature("g"));
        // EXPECT is used because the ASSERT macros contain a return statement that a constructor
        // cannot compile.
        EXPECT_EQ(initialize(), 1) << error();
        tmod_enable(rt, "aa", "f", 0);
        EXPECT_EQ(commit(), 1);
        off = read_file(root + "/state.toml");
        tmod_enable(rt, "aa", "f", 1);
        EXPECT_EQ(commit(), 1);
        // Construction ends with f enabled on disk, which the tomllib check in the step test
        // relies on.
        on = read_file(root + "/state.toml");
    }
    // Runs in a forked child and ends only when the parent kills it. Its runtime is a copy, so the
    // parent's choices stay as they were, but both processes use the same files.
    [[noreturn]] void child_loop() {
        for (int i = 0;; ++i) {
            tmod_enable(rt, "aa", "f", i & 1);
            tmod_commit(rt, rom.c_str());
        }
    }
    void expect_whole(const std::string &when) {
        // An empty, cut-off or mixed file equals neither text and fails here.
        const std::string now = read_file(root + "/state.toml");
        EXPECT_TRUE(now == on || now == off) << when << ":\n" << now;
    }
};

int g_exit_at = 0;
// Counts down on every hook call: with g_exit_at at 3, two steps pass and the third ends the
// process. _exit skips exit handlers and does not flush stdio buffers copied from the parent.
// Status 0 tells this ending apart from the child's fallback of 1.
void exit_at_step(const char *) {
    if (--g_exit_at == 0) _exit(0);
}

TEST(ModCommitCrash, EndingAtEveryStepLeavesOldOrNew) {
    CrashCase m;
    TempDir scratch;
    std::string verdict = tomllib_compare(scratch, m.root + "/state.toml", R"({"format_version": 1,
        "package": [{"id": "aa", "version": "1.0"}],
        "feature": [{"package_id": "aa", "id": "f", "enabled": true}, {"package_id": "aa", "id": "g", "enabled": false}]})");
    // Without Python only this comparison is left out; the steps below need no outside tool and
    // still run.
    if (!verdict.empty()) {
        EXPECT_EQ(verdict, "same");
    }
    // Steps of one commit: open, 4 blocks, close, rename, renamed.
    for (int at = 1; at <= 8; ++at)
        for (int enable : {0, 1}) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // The counter and the hook are set in the child only, so the parent's own commits
                // further down run without them.
                g_exit_at = at;
                g_commit_step_hook = &exit_at_step;
                tmod_enable(m.rt, "aa", "f", enable);
                tmod_commit(m.rt, m.rom.c_str());
                _exit(1);  // every step number above ends the child inside the commit
            }
            int status = 0;
            waitpid(pid, &status, 0);
            // Status 1 would mean that the commit returned before reaching this step number, so
            // this also checks that a commit has at least eight steps.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "step " << at;
            m.expect_whole("step " + std::to_string(at));
        }
    // A leftover temporary file is ignored by initialisation and replaced by the next commit.
    write_file(m.root + "/state.toml.tmp", "[[feature]]\npackage_id = \"aa\"\nid = \"g\"\nenabled = true\n");
    const std::string kept = read_file(m.root + "/state.toml");
    ASSERT_EQ(m.initialize(), 1) << m.error();
    EXPECT_EQ(m.runtime().selections["aa"].features["g"].enabled, false);
    ASSERT_EQ(m.commit(), 1) << m.error();
    // Initialisation took its choices from the file the last child left, and nothing has changed
    // since, so the commit must reproduce the same bytes.
    EXPECT_EQ(read_file(m.root + "/state.toml"), kept);
    EXPECT_FALSE(fs::exists(m.root + "/state.toml.tmp"));
}

TEST(ModCommitCrash, KilledAtRandomMomentsLeavesOldOrNew) {
    CrashCase m;
    // The fixed seed repeats the same delays on every run, though where a kill lands still depends
    // on scheduling.
    std::mt19937 rng(26);
    for (int round = 0; round < 60; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) m.child_loop();
        usleep(std::uniform_int_distribution<int>(200, 3000)(rng));
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting makes sure the child is gone before the file is read, and leaves no zombie
        // process behind.
        waitpid(pid, &status, 0);
        m.expect_whole("round " + std::to_string(round));
        // Our reader must accept whatever the kill left, possibly with a temporary file beside it.
        // The next child inherits this freshly read state through fork.
        ASSERT_EQ(m.initialize(), 1) << "our reader, round " << round << ": " << m.error();
    }
}

}  // namespace
