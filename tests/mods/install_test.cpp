// Package installation: Info-ZIP-made packages against unzip's tree, and every
// refusal with its message and nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "mods_runtime_fixture.h"
#include "special_files.h"

using namespace TarvexMod;
namespace fs = std::filesystem;

namespace {

// Checks package installation by running real archives through tmod_install and looking at the
// folders that result. InstallRoot builds a source tree, zips it with the command-line tool and
// turns an install into "ok" or its error text. Successful installs are compared with what unzip
// extracts, and refused ones with a listing of the mods root taken beforehand. The last test puts
// special files in the place of those the runtime reads. Tests that need zip or unzip are skipped
// when the tool is absent.
bool have_tool(const char *name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// Everything below the mods root except state.toml, as relative names.
std::vector<std::string> tree(const std::string &root) {
    std::vector<std::string> out;
    for (auto &e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
    // Directory iteration has no fixed order, so two listings can be compared only after sorting.
    // They hold names, not file contents.
    std::sort(out.begin(), out.end());
    return out;
}

struct InstallRoot : ModsRoot {
    // A package tree written under dir/src-NAME and zipped by Info-ZIP into dir/NAME.
    std::string zip_tree(const std::string &name, const std::string &manifest_text,
                         const std::function<void(const std::string &)> &more = {}, const char *flags = "-qr") {
        const std::string src = dir / ("src-" + name);
        fs::create_directories(src + "/data/deep");
        write_file(src + "/manifest.toml", manifest_text);
        // The data is 3507 bytes long, and the PAYLOAD marker gives a test a place to find and
        // damage.
        write_file(src + "/data/deep/tiles.bin", std::string(3000, '\x5a') + "PAYLOAD" + std::string(500, '\x01'));
        write_file(src + "/data/readme.txt", "Plane B scroll table\n");
        // Runs after the standard files exist and before zipping, so a caller can add, move or
        // remove any of them.
        if (more) more(src);
        const std::string archive = dir / name;
        // EXPECT is used because ASSERT returns from the function without a value and so does not
        // compile in one that returns a string.
        EXPECT_EQ(std::system(("cd '" + src + "' && zip " + flags + " '" + archive + "' .").c_str()), 0);
        return archive;
    }
    std::string install(const std::string &path) {
        return tmod_install(rt, path.c_str()) ? "ok" : error();
    }
};

TEST(ModInstall, PackageEqualsUnzipTreeAndIsSelected) {
    if (!have_tool("zip") || !have_tool("unzip")) GTEST_SKIP() << "Info-ZIP zip/unzip not installed";
    InstallRoot m;
    // A greater version is in place first, so that selecting 1.0 after the install cannot be the
    // result of picking the highest.
    m.package("aa", "2.0", feature("f"));
    ASSERT_EQ(m.initialize(), 1) << m.error();
    const std::string archive = m.zip_tree("aa-1.tmod", manifest("aa", "1.0", feature("f")));
    ASSERT_EQ(m.install(archive), "ok");
    ASSERT_EQ(std::system(("unzip -q '" + archive + "' -d '" + (m.dir / "reference") + "'").c_str()), 0);
    // diff exits with 0 only when both trees have the same names and contents.
    EXPECT_EQ(std::system(("diff -r '" + (m.dir / "reference") + "' '" + m.root + "/packages/aa/1.0'").c_str()), 0);
    EXPECT_EQ(m.runtime().selections["aa"].version, "1.0") << "the new version is selected, not the greatest";
    EXPECT_EQ(selected_package(m.runtime(), "aa")->version, "1.0");
    EXPECT_EQ(m.runtime().catalog["aa"].size(), 2u);
    // Installing it again is refused and leaves no staging directory.
    const auto before = tree(m.root);
    // The refusal must also leave the listing unchanged, so no half-finished folder may remain.
    EXPECT_EQ(m.install(archive), "aa 1.0 is already installed");
    EXPECT_EQ(tree(m.root), before);
}

TEST(ModInstall, RefusalsLeaveNothingBehind) {
    if (!have_tool("zip")) GTEST_SKIP() << "Info-ZIP zip not installed";
    InstallRoot m;
    ASSERT_EQ(m.initialize(), 1) << m.error();
    const std::string good = manifest("aa", "1.0", feature("f"));
    // Stored members, so a byte of a member's data can be damaged in place.
    std::string crc = m.zip_tree("crc.tmod", good, {}, "-qr0");
    std::string bytes = read_file(crc);
    // Changing P to p keeps the length, so the archive's offsets and sizes still hold and only the
    // member's checksum is wrong.
    bytes[bytes.find("PAYLOAD")] = 'p';
    write_file(crc, bytes);
    const std::string sparse = m.dir / "huge.tmod";
    // 0x10000001 is 268435457, one byte over 256 MiB. truncate extends the empty file with a hole,
    // so almost no disk space is used. The comma expression creates the file before its path is
    // used.
    ASSERT_EQ(truncate((write_file(sparse, ""), sparse).c_str(), 0x10000001), 0);
    write_file(m.dir / "junk.tmod", "not an archive at all, just text of some length to pass any minimum");
    // Python's zipfile stores the member name as given, including "../". The arguments are the
    // archive, the manifest text and the second member's name.
    const std::string python_zip = std::string(PYTHON3) +
                                   " -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                   "z.writestr('manifest.toml', sys.argv[2]); z.writestr(sys.argv[3], 'x'); z.close()\" ";
    const std::string escaping = m.dir / "escape.tmod";
    // The manifest is just "x" and could not be read either, so the expected message shows that
    // names are checked before the manifest's content.
    ASSERT_EQ(std::system((python_zip + "'" + escaping + "' 'x' '../evil.txt'").c_str()), 0);
    // An empty message means that the wording is not fixed, only that a new error must be set.
    struct Case {
        std::string what, path, message;
    } cases[] = {
        {"upper-case extension, never opened", m.dir / "missing.TMOD", "Tarvex mod archives must use the .tmod extension"},
        {"no extension", m.dir / "tmod", "Tarvex mod archives must use the .tmod extension"},
        {"missing file", m.dir / "missing.tmod", "cannot open " + (m.dir / "missing.tmod")},
        {"sparse 256 MiB + 1", sparse, "archive is too large"},
        {"not a ZIP", m.dir / "junk.tmod", "ZIP end record is missing"},
        {"member name escapes", escaping, "unsafe ZIP path: ../evil.txt"},
        {"manifest only in a subfolder",
         m.zip_tree("sub.tmod", "x", [](const std::string &src) {
             fs::create_directories(src + "/inner");
             fs::rename(src + "/manifest.toml", src + "/inner/manifest.toml");
         }),
         "archive has no root manifest.toml"},
        {"damaged member", crc, "ZIP entry checksum failed: data/deep/tiles.bin"},
        {"manifest fails its checks", m.zip_tree("bad.tmod", "format_version = 1\nid = \"aa\"\n"), ""},
        {"manifest names a bad id", m.zip_tree("badid.tmod", manifest("Upper", "1.0", "")), ""},
    };
    const auto before = tree(m.root);
    for (const Case &c : cases) {
        // A leftover text is planted before each case, so a refusal that sets no message of its
        // own is caught below.
        m.runtime().error = "previous";
        EXPECT_EQ(tmod_install(m.rt, c.path.c_str()), 0) << c.what;
        if (!c.message.empty()) {
            EXPECT_EQ(m.error(), c.message) << c.what;
        }
        EXPECT_NE(m.error(), "previous") << c.what;
        EXPECT_EQ(tree(m.root), before) << c.what << ": no staging or package directory left";
    }
}

// With no initialisation, a null path or a null runtime, the call returns 0. In the first two
// cases the earlier error text also stays as it was.
TEST(ModInstall, NeedsAnInitialisedRuntime) {
    InstallRoot m;
    m.runtime().error = "earlier";
    EXPECT_EQ(tmod_install(m.rt, (m.dir / "x.tmod").c_str()), 0);
    EXPECT_EQ(m.error(), "earlier");
    ASSERT_EQ(m.initialize(), 1);
    m.runtime().error = "earlier";
    EXPECT_EQ(tmod_install(m.rt, nullptr), 0);
    EXPECT_EQ(m.error(), "earlier");
    EXPECT_EQ(tmod_install(nullptr, "x.tmod"), 0);
}

TEST(ModInstall, AnExistingDestinationIsNeverReplaced) {
    if (!have_tool("zip")) GTEST_SKIP() << "Info-ZIP zip not installed";
    InstallRoot m;
    ASSERT_EQ(m.initialize(), 1);
    const std::string archive = m.zip_tree("aa.tmod", manifest("aa", "1.0", feature("f")));
    // An empty folder where the version goes: a plain rename would replace it.
    fs::create_directories(m.root + "/packages/aa/1.0");
    EXPECT_EQ(m.install(archive), "aa 1.0 is already installed");
    // The folder must still be empty: the refusal may not put files into it either.
    EXPECT_TRUE(fs::is_empty(m.root + "/packages/aa/1.0"));
    // A linked package folder is refused as an escape.
    fs::remove_all(m.root + "/packages/aa");
    fs::create_directories(m.dir / "outside");
    // Without the escape check, the package would be written through this link into a folder
    // outside the mods root.
    fs::create_directory_symlink(m.dir / "outside", m.root + "/packages/aa");
    EXPECT_EQ(m.install(archive), "package destination escapes the catalog");
    EXPECT_TRUE(fs::is_empty(m.dir / "outside"));
}

// The mods' readers of a user's files (an archive picked to install, a file
// hashed for the game's identity, the selections file): a FIFO in the file's
// place does not hold them, and a device, folder or file over the reader's
// cap is refused with a "[mods]" line naming it.
TEST(ModInstall, UserFileReadersRefuseWhatIsNoFile) {
    // Each row gives a reader's size cap, the path it will read and a function that says whether
    // the reader took the file.
    struct Reader {
        const char *what;
        // In bytes: 256u << 20 is 268435456 and 4u << 20 is 4194304.
        uint64_t cap;
        std::function<std::string(InstallRoot &)> where;
        std::function<bool(InstallRoot &, const std::string &)> accepts;
    } readers[] = {
        {"archive", 256u << 20, [](InstallRoot &m) { return std::string(m.dir / "picked.tmod"); },
         [](InstallRoot &m, const std::string &p) { return m.initialize() == 1 && tmod_install(m.rt, p.c_str()) == 1; }},
        {"file hashed", 256u << 20, [](InstallRoot &m) { return std::string(m.dir / "game.bin"); },
         [](InstallRoot &, const std::string &p) {
             std::string hex, error;
             return TarvexMod::sha256_file(p, hex, &error);
         }},
        {"selections file", 4u << 20, [](InstallRoot &m) { return m.root + "/state.toml"; },
         [](InstallRoot &m, const std::string &) { return m.initialize() == 1; }},
    };
    for (const Reader &r : readers) {
        for (const SpecialFileCase &c : kSpecialFileCases) {
            // A new root for each pair, so that no file or runtime state carries over from the
            // case before.
            InstallRoot m;
            const std::string path = r.where(m);
            // The selections file lies in the mods root, which need not exist before
            // initialisation.
            fs::create_directories(fs::path(path).parent_path());
            ASSERT_TRUE(make_special_file(c.kind, path, r.cap)) << c.name;
            // The lambda gives 1 when the file is accepted, so the code 0 expected below means a
            // refusal.
            const BoundedRun run = run_bounded([&] { return r.accepts(m, path) ? 1 : 0; });
            EXPECT_EQ(run.code, 0) << r.what << ", " << c.name << ": " << run.err;
            EXPECT_NE(run.err.find("[mods] cannot read " + path + ": " + c.reason), std::string::npos)
                << r.what << ", " << c.name << ": " << run.err;
        }
    }
}

}  // namespace
