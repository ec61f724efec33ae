// The archive reader against zipfile/Info-ZIP listings and the refusal table.
#include <gtest/gtest.h>

#include "mods_fixtures.h"

using tarvex::mods::parse_zip;
using tarvex::mods::safe_archive_name;
using tarvex::mods::ZipEntry;

namespace {

// Folds both outcomes into one string, "ok" for success and the error text otherwise, so the
// tables below can compare with a single EXPECT_EQ. The entries are dropped; tests that need them
// call parse_zip themselves.
std::string parse_error(const std::vector<uint8_t> &bytes) {
    std::vector<ZipEntry> entries;
    std::string error;
    return parse_zip(bytes, entries, &error) ? "ok" : error;
}

TEST(ZipReader, EntryListsEqualZipfileInfolist) {
    // Each name stands for two fixtures, the archive name.zip and the listing that fixture_listing
    // reads for it.
    for (const char *name : {"mixed", "backslash", "empty", "long_comment", "entries_4096", "safe_512", "infozip_r",
                             "infozip_store", "infozip_best", "infozip_nodirs"}) {
        SCOPED_TRACE(name);
        if (!fixture_exists(std::string(name) + ".zip")) {
            // GTEST_SKIP returns from the whole test, so the names after a missing archive are not
            // tried. The infozip ones therefore stand at the end of the list.
            GTEST_SKIP() << name << ".zip missing (Info-ZIP zip not installed)";
        }
        std::vector<ZipEntry> entries;
        std::string error;
        ASSERT_TRUE(parse_zip(fixture_bytes(std::string(name) + ".zip"), entries, &error)) << error;
        std::vector<ZipEntry> expected = fixture_listing(name);
        // Fatal on purpose: the loop below indexes both vectors by the size of the first.
        ASSERT_EQ(entries.size(), expected.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, expected[i].name);
            EXPECT_EQ(entries[i].method, expected[i].method);
            EXPECT_EQ(entries[i].crc32, expected[i].crc32);
            EXPECT_EQ(entries[i].compressed_size, expected[i].compressed_size);
            EXPECT_EQ(entries[i].uncompressed_size, expected[i].uncompressed_size);
            EXPECT_EQ(entries[i].local_header_offset, expected[i].local_header_offset);
            EXPECT_EQ(entries[i].is_directory, expected[i].is_directory);
        }
    }
}

TEST(ZipReader, RefusesUnsafeAndUnsupportedArchivesWithTheirMessage) {
    struct Case {
        const char *fixture;
        // A std::string and not a char pointer, because the message for the overlong name is put
        // together at run time from 513 letters. In the control character row the literal is split
        // after \x01, since the b that follows is a hex digit and would be read as part of the
        // escape.
        std::string message;
    } cases[] = {
        {"unsafe_parent.zip", "unsafe ZIP path: ../evil.txt"},
        {"unsafe_inner_parent.zip", "unsafe ZIP path: a/../../b"},
        {"unsafe_dot.zip", "unsafe ZIP path: a/./b"},
        {"unsafe_absolute.zip", "unsafe ZIP path: /etc/x"},
        {"unsafe_lead_backslash.zip", "unsafe ZIP path: /lead"},
        {"unsafe_drive.zip", "unsafe ZIP path: c:x"},
        {"unsafe_drive_upper.zip", "unsafe ZIP path: C:/x"},
        {"unsafe_device_nul.zip", "unsafe ZIP path: nul.txt"},
        {"unsafe_device_com1.zip", "unsafe ZIP path: dir/COM1.log"},
        {"unsafe_device_lpt9.zip", "unsafe ZIP path: LPT9"},
        {"unsafe_star.zip", "unsafe ZIP path: a*b"},
        {"unsafe_question.zip", "unsafe ZIP path: a?b"},
        {"unsafe_colon.zip", "unsafe ZIP path: a:b"},
        {"unsafe_pipe.zip", "unsafe ZIP path: a|b"},
        {"unsafe_lt.zip", "unsafe ZIP path: a<b"},
        {"unsafe_quote.zip", "unsafe ZIP path: a\"b"},
        {"unsafe_control.zip", "unsafe ZIP path: a\x01" "b"},
        {"unsafe_trailing_dot.zip", "unsafe ZIP path: dir./f"},
        {"unsafe_trailing_blank.zip", "unsafe ZIP path: f "},
        {"unsafe_too_long.zip", "unsafe ZIP path: " + std::string(513, 'x')},
        {"unsafe_only_slash.zip", "unsafe ZIP path: /"},
        {"unsafe_link_attr.zip", "unsafe ZIP path: link"},
        {"unsafe_reparse_attr.zip", "unsafe ZIP path: junction"},
        {"infozip_symlink.zip", "unsafe ZIP path: link.txt"},
        {"duplicate_case.zip", "duplicate ZIP path: README.TXT"},
        {"duplicate_dir.zip", "duplicate ZIP path: a"},
        {"entries_4097.zip", "ZIP central directory is invalid"},
        {"comment_too_far.zip", "ZIP end record is missing"},
        {"total_over.zip", "expanded archive exceeds the size limit"},
        {"bomb_300.zip", "expanded archive exceeds the size limit"},
        {"infozip_encrypted.zip", "encrypted ZIP entries are not supported"},
        {"infozip_bzip2.zip", "ZIP compression method is not supported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        // Passes over one row only, unlike the skip in the listing test, so the other rows are
        // still checked.
        if (!fixture_exists(c.fixture)) continue;  // Info-ZIP fixtures need zip
        EXPECT_EQ(parse_error(fixture_bytes(c.fixture)), c.message);
    }
}

TEST(ZipReader, SizeTotalsAtTheLimitAndOverlappingMembersUnderItPass) {
    std::vector<ZipEntry> entries;
    std::string error;
    ASSERT_TRUE(parse_zip(fixture_bytes("total_exact.zip"), entries, &error)) << error;
    // The two sizes add up to exactly 0x10000000 bytes, 256 MiB, and the archive is accepted, so
    // the limit itself is allowed. The first operand is widened to keep the sum in 64 bits.
    EXPECT_EQ(uint64_t(entries[0].uncompressed_size) + entries[1].uncompressed_size, 0x10000000u);
    // Emptied so that the count below belongs to the second archive alone, whether or not
    // parse_zip clears its output.
    entries.clear();
    ASSERT_TRUE(parse_zip(fixture_bytes("bomb_200.zip"), entries, &error)) << error;
    EXPECT_EQ(entries.size(), 200u);
}

TEST(ZipReader, DamagedDirectoriesGiveTheirMessages) {
    const std::vector<uint8_t> good = fixture_bytes("mixed.zip");
    // The two offsets anchor the patches below: fields of the end record are counted from end,
    // fields of the first directory entry from central.
    const size_t end = find_signature(good, kEnd);
    const size_t central = find_signature(good, kCentral);
    ASSERT_NE(end, SIZE_MAX);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        const char *message;
    };
    std::vector<Case> cases;
    // The end record is 22 bytes without a comment, so 21 bytes cannot hold one and the input is
    // refused by its length.
    cases.push_back({"21 bytes", std::vector<uint8_t>(good.end() - 21, good.end()), "not a ZIP archive"});
    // Keeps the signature and six more bytes of the end record. The input is long enough to be
    // searched, but no whole record is found.
    cases.push_back({"cut before the end record", std::vector<uint8_t>(good.begin(), good.begin() + end + 10),
                     "ZIP end record is missing"});
    // Every patched case starts from a new copy of the good archive, so each holds a single fault
    // and its message can have no other cause. wide chooses a four-byte field over a two-byte one.
    auto patched = [&](const char *what, size_t at, uint32_t value, bool wide, const char *message) {
        std::vector<uint8_t> b = good;
        wide ? put32(b, at, value) : put16(b, at, uint16_t(value));
        cases.push_back({what, b, message});
    };
    patched("directory offset past the end", end + 16, uint32_t(good.size()), true, "ZIP central directory is invalid");
    patched("directory size past the end", end + 12, uint32_t(good.size()), true, "ZIP central directory is invalid");
    // One more than the true signature 0x02014b50.
    patched("wrong central signature", central, 0x02014b51, true, "ZIP entry record is invalid");
    std::vector<uint8_t> short_header = good;  // an empty directory 40 bytes before the end
    // With size 0 the directory ends where it starts, inside the file, so the bounds check passes
    // and the entry count, still that of mixed.zip, leads on to the first header. Its fixed part
    // needs 46 bytes and only 40 are left.
    put32(short_header, end + 12, 0);
    put32(short_header, end + 16, uint32_t(good.size() - 40));
    cases.push_back({"header runs past the end", short_header, "ZIP entry record is invalid"});
    patched("encrypted flag", central + 8, 1, false, "encrypted ZIP entries are not supported");
    patched("method 12", central + 10, 12, false, "ZIP compression method is not supported");
    // A length of 65535 reaches past the end of the file. Name and comment overruns share one
    // message.
    patched("name runs past the end", central + 28, 0xFFFF, false, "ZIP entry name is truncated");
    patched("comment runs past the end", central + 32, 0xFFFF, false, "ZIP entry name is truncated");
    // Clears the entry count at 10, the directory size at 12 and its offset at 16, which makes a
    // valid archive with no entries.
    std::vector<uint8_t> empty_end(good.begin() + end, good.end());
    put16(empty_end, 10, 0);
    put32(empty_end, 12, 0);
    put32(empty_end, 16, 0);
    cases.push_back({"only an end record", empty_end, "ok"});
    for (const Case &c : cases) EXPECT_EQ(parse_error(c.bytes), c.message) << c.what;
}

TEST(ZipReader, NameRule) {
    // Near misses of the refused names: device numbers 0 and 10, longer words that begin like a
    // device, an empty part in the middle, and a single slash at the end.
    for (const char *safe : {"a", "a/b/c.txt", "com0", "com10.txt", "lpt0", "a//b", "dir/", "x.y.z", "\x7f", "\xc3\xa9t\xc3\xa9",
                             "conx", "nul_", ".hidden"})
        EXPECT_TRUE(safe_archive_name(safe)) << safe;
    // Device names count in any letter case and up to the first dot, so aux.tar.gz is refused like
    // aux. Two slashes at the end are refused although one is allowed.
    for (const char *unsafe : {"", "/", "\\a", "a/..", "./a", "..", "a/.", "C:", "z:/", "Con", "aux.tar.gz", "PRN",
                               "com1", "Lpt5.x", "a./b", "a /b", "a\tb", "a\\b", "a//", "dir//", "a>b"})
        EXPECT_FALSE(safe_archive_name(unsafe)) << unsafe;
    // The length limit is inclusive: 512 bytes pass and 513 do not.
    EXPECT_TRUE(safe_archive_name(std::string(512, 'n')));
    EXPECT_FALSE(safe_archive_name(std::string(513, 'n')));
}

}  // namespace
