// Extraction: members equal zipfile's and unzip's, every failure with its
// message, nothing outside the staging directory.
#include <gtest/gtest.h>
#include <zlib.h>

#include "mods_fixtures.h"
#include "temp_dir.h"

using tarvex::mods::extract_zip;
using tarvex::mods::parse_zip;
using tarvex::mods::zip_entry_data;
using tarvex::mods::ZipEntry;

namespace fs = std::filesystem;

namespace {

// Extracts fixture archives into a staging folder in a temporary directory and compares the result
// with a listing, with the unzip tool, or with an expected error. entries_of() parses the archive
// first, and extract_error() passes the entries on to extract_zip and turns the outcome into one
// string. Damaged archives therefore have to get through parsing, so that the error comes from
// extraction. The last test decodes one member in memory and extracts nothing to disk.
std::vector<ZipEntry> entries_of(const std::vector<uint8_t> &archive) {
    std::vector<ZipEntry> entries;
    std::string error;
    // EXPECT, not ASSERT: the fatal form returns void and does not compile in a function that
    // returns a value.
    EXPECT_TRUE(parse_zip(archive, entries, &error)) << error;
    return entries;
}

std::string extract_error(const std::vector<uint8_t> &archive, const std::string &staging) {
    std::string error;
    return extract_zip(archive, entries_of(archive), staging, &error) ? "ok" : error;
}

TEST(ZipExtract, MembersMatchZipfileListing) {
    TempDir dir;
    const std::string staging = dir / "staging";
    ASSERT_EQ(extract_error(fixture_bytes("mixed.zip"), staging), "ok");
    for (const ZipEntry &e : fixture_listing("mixed")) {
        SCOPED_TRACE(e.name);
        fs::path target = fs::path(staging) / e.name;
        if (e.is_directory) {
            EXPECT_TRUE(fs::is_directory(target));
            continue;
        }
        std::vector<uint8_t> bytes = read_bytes(target.string());
        EXPECT_EQ(bytes.size(), e.uncompressed_size);
        // Size and CRC come from the listing, not from the parser under test; 0 is zlib's starting
        // value for a CRC.
        EXPECT_EQ(crc32(0, bytes.data(), uInt(bytes.size())), e.crc32);
    }
    EXPECT_TRUE(fs::is_regular_file(fs::path(staging) / "deep/er/still/file.txt")) << "parents made";
    EXPECT_EQ(fs::file_size(fs::path(staging) / "empty.txt"), 0u);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"staging"}) << "nothing beside the staging directory";
}

TEST(ZipExtract, TreeEqualsUnzip) {
    if (!fixture_exists("infozip_r.zip") || std::system("command -v unzip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Info-ZIP zip/unzip not installed";
    TempDir dir;
    ASSERT_EQ(extract_error(fixture_bytes("infozip_r.zip"), dir / "ours"), "ok");
    std::string unzip = "unzip -q " + fixture_path("infozip_r.zip") + " -d " + (dir / "theirs");
    ASSERT_EQ(std::system(unzip.c_str()), 0);
    // diff -r exits with 0 only when both trees have the same names and contents.
    EXPECT_EQ(std::system(("diff -r " + (dir / "ours") + " " + (dir / "theirs")).c_str()), 0);
}

TEST(ZipExtract, DamagedMembersGiveTheirMessages) {
    const std::vector<uint8_t> good = fixture_bytes("mixed.zip");
    // Central entries 0 (readme.txt, stored), 1 (data/level1.txt, deflated).
    const size_t c0 = find_signature(good, kCentral, 0), c1 = find_signature(good, kCentral, 1);
    const size_t l0 = find_signature(good, kLocal, 0);
    const uint32_t deflated_size = fixture_listing("mixed")[1].compressed_size;
    // Each case overwrites one header field in a fresh copy: wide writes 4 bytes at the offset,
    // otherwise 2. A local header at size - 29 has 29 bytes left, one short of its 30-byte fixed
    // part. level1.txt decodes to 70,000 bytes, so 69,999 and 70,001 miss by one on either side.
    // The ratio case declares one byte more than 1,032 times the compressed size.
    struct Case {
        const char *what;
        size_t at;
        uint32_t value;
        bool wide;
        std::string message;
    } cases[] = {
        {"central CRC", c0 + 16, 0x12345678, true, "ZIP entry checksum failed: readme.txt"},
        {"local signature", l0, 0x04034b51, true, "ZIP local entry is invalid"},
        {"local header past the end", c0 + 42, uint32_t(good.size() - 29), true, "ZIP local entry is invalid"},
        {"local name past the end", l0 + 26, 0xFFFF, false, "ZIP entry payload is invalid"},
        {"stored sizes differ", c0 + 20, 999, true, "stored ZIP entry has inconsistent size"},
        {"stored size past the end", c0 + 20, 0x7FFFFFFF, true, "ZIP entry payload is invalid"},
        {"decodes to one byte more", c1 + 24, 69999, true, "cannot inflate ZIP entry: data/level1.txt"},
        {"decodes to one byte fewer", c1 + 24, 70001, true, "cannot inflate ZIP entry: data/level1.txt"},
        {"ratio cap", c1 + 24, deflated_size * 1032 + 1, true, "cannot inflate ZIP entry: data/level1.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.wide ? put32(bad, c.at, c.value) : put16(bad, c.at, uint16_t(c.value));
        TempDir dir;
        EXPECT_EQ(extract_error(bad, dir / "staging"), c.message);
    }
}

TEST(ZipExtract, FileSystemFailuresGiveTheirMessages) {
    const std::vector<uint8_t> archive = fixture_bytes("mixed.zip");
    TempDir dir;
    write_file(dir / "file", "x");
    EXPECT_EQ(extract_error(archive, dir / "file/staging").rfind("cannot create staging directory: ", 0), 0u);
    // A directory occupies the name of a file member, so that file cannot be created.
    fs::create_directories(dir / "s1/readme.txt");
    EXPECT_EQ(extract_error(archive, dir / "s1"), "cannot extract archive entry: readme.txt");
    fs::create_directories(dir / "s2");
    write_file(dir / "s2/data", "a file where a folder goes");
    EXPECT_EQ(extract_error(archive, dir / "s2").rfind("cannot create archive parent directory: ", 0), 0u);
    fs::create_directories(dir / "s3");
    write_file(dir / "s3/folder", "a file where a folder goes");
    std::vector<uint8_t> dirs_first = fixture_bytes("mixed.zip");
    // Passing the directory entries alone keeps file members out, so the error has to be the one
    // for a directory.
    std::vector<ZipEntry> only_folder;
    for (const ZipEntry &e : entries_of(archive))
        if (e.is_directory) only_folder.push_back(e);
    std::string error;
    EXPECT_FALSE(extract_zip(archive, only_folder, dir / "s3", &error));
    EXPECT_EQ(error.rfind("cannot create archive directory: ", 0), 0u) << error;
}

TEST(ZipExtract, OverlappingMembersDecodeInMemoryWithinTheirDeclaredSize) {
    const std::vector<uint8_t> bomb = fixture_bytes("bomb_200.zip");
    std::vector<ZipEntry> entries = entries_of(bomb);
    ASSERT_EQ(entries.size(), 200u);
    std::vector<uint8_t> scratch;
    const uint8_t *bytes = nullptr;
    std::string error;
    // Decodes just the last of the 200 members; scratch then holds 1 << 20 = 1,048,576 bytes, one
    // member's output and not the sum of the overlapping ones.
    ASSERT_TRUE(zip_entry_data(bomb, entries[199], scratch, bytes, &error)) << error;
    EXPECT_EQ(scratch.size(), 1u << 20);
}

}  // namespace
