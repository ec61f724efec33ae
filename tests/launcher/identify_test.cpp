// Game-file identification: payload rules, hashes against Python's zlib and
// hashlib, verdicts and the exact sentences, known dumps, requirement phrases.
#include <gtest/gtest.h>

#include <cstring>

#include "core_fixture.h"
#include "identity_hash.h"

namespace {

const char kEmptySha1[] = "da39a3ee5e6b4b0d3255bfef95601890afd80709";  // SHA-1 of no bytes (FIPS 180-4)
// The 1 MiB test ROM (synthetic_bytes(1 MiB, 0x5EED)), hashed once with
// Python's zlib.crc32 / hashlib: the game's stated identity in these tests.
const char kRomCrc32[] = "50F41655";
const char kRomSha1[] = "c7b031a3c0ce5cbf427e51ceb19d7a41697230c7";
const char kRomSha256[] = "5adb5b1f31c6e014beaf05269d85490689d7eb138504218f25656d9f6f5eeb6d";
// A well-formed digest of 40 hex digits that differs from the test ROM's, so a mismatch comes from
// the value and not from the length.
const char kOtherSha1[] = "0123456789abcdef0123456789abcdef01234567";
// Opening of the note for an unrecognized file. It ends in ": " because the requirement sentence
// follows it directly.
const char kUnknownTail[] = "This build plays only the image it was built for, and this file is not it: ";

// Tests change cfg_ first and then call pick(), which builds the model from it. By default the
// game states the CRC-32 and SHA-1 of the file at rom_path_, so an untouched fixture verifies.
class Identify : public CoreTest {
protected:
    // The base fixture is set up before the ROM is written and cfg_ is filled, so that nothing it
    // does can undo the expectations.
    void SetUp() override {
        CoreTest::SetUp();
        rom_ = synthetic_bytes(1 << 20, 0x5EED);
        rom_path_ = put("game.bin", rom_);
        rom_hashes_ = {kRomCrc32, kRomSha1, kRomSha256};
        // SHA-256 is not among the expectations; its value serves only to check what the model
        // reports.
        expect(rom_hashes_.crc32, rom_hashes_.sha1);
    }
    // The game's stated identity (CRC-32 and one SHA-1), as the Genesis host gives it.
    void expect(const std::string &crc, const std::string &sha1) {
        // cfg_ receives bare pointers, so the digest is first copied into a member. A caller may
        // pass a temporary string, as with kOtherSha1, which is gone once this call returns.
        sha1_text_ = sha1;
        sha1_list_[0] = sha1_text_.c_str();
        cfg_.expected_crc32 = (uint32_t)strtoul(crc.c_str(), nullptr, 16);
        // A separate flag is needed because 0 is a real CRC-32, namely that of an empty payload.
        cfg_.has_expected_crc32 = 1;
        cfg_.expected_sha1 = sha1_list_;
        cfg_.expected_sha1_count = 1;
    }
    // The CRC value itself may stay, since the cleared flag takes it out of use.
    void no_expectations() {
        cfg_.has_expected_crc32 = 0;
        cfg_.expected_sha1 = nullptr;
        cfg_.expected_sha1_count = 0;
    }
    // Goes through init() on each call so that changes made to cfg_ since the last pick take
    // effect. Callers finish checking one model before they pick again.
    LauncherModel &pick(const std::string &path) {
        LauncherModel &m = init();
        launcher_model_set_rom(&m, path.c_str());
        return m;
    }
    // Reads sha1_text_, so the phrase follows the latest expect(), including the letter case given
    // there.
    std::string need_sha1() const { return "the ROM it was built from (SHA-1 " + sha1_text_ + ")"; }

    std::vector<uint8_t> rom_;
    std::string rom_path_, sha1_text_;
    PyHashes rom_hashes_;
    // cfg_.expected_sha1 points at this array, which therefore has to be a member and not a local
    // of expect().
    const char *sha1_list_[1] = {nullptr};
};

TEST_F(Identify, ExpectedRomVerifies) {
    LauncherModel &m = pick(rom_path_);
    EXPECT_EQ(m.rom_verdict, kVerdictVerified);
    EXPECT_STREQ(m.rom_note, "");
    EXPECT_EQ(m.rom_crc32, rom_hashes_.crc32);
    EXPECT_EQ(m.rom_sha1, rom_hashes_.sha1);
    EXPECT_EQ(m.rom_sha256, rom_hashes_.sha256);
    EXPECT_TRUE(m.rom_crc_match);
    EXPECT_TRUE(m.rom_sha1_match);
    // 1 << 20 bytes are 1048576, shown as 1.00 MB; times 8 bits that is 8 Mbit.
    EXPECT_STREQ(m.rom_size_text, "1.00 MB (8 Mbit)");
}

TEST_F(Identify, CopierHeaderIsSkipped) {
    std::vector<uint8_t> with_header = rom_;
    // The file grows to 1048576 + 512 = 1049088 bytes, which is 512 past a whole number of KiB.
    // Equal hashes below prove that the 0xAA bytes were left out.
    with_header.insert(with_header.begin(), 512, 0xAA);
    LauncherModel &m = pick(put("headered.smd", with_header));
    EXPECT_EQ(m.rom_verdict, kVerdictVerified);
    EXPECT_EQ(m.rom_sha1, rom_hashes_.sha1);
}

TEST_F(Identify, VerdictsAndSentences) {
    const std::string unknown = std::string(kUnknownTail) + "Test Game needs " + need_sha1() + ".";
    const std::string zip_text =
        "This is a ZIP archive, not a ROM. Extract it first, then select the ROM file that was inside.";
    // The pairs around each signature fix its shortest form: ZIP needs four bytes, so "PK" and 3
    // alone are an unknown file, while gzip is recognized from three. An archive is named as such
    // even though the game states hashes that it fails to match.
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        int verdict;
        std::string note;
    } cases[] = {
        {"512 bytes: an empty payload", std::vector<uint8_t>(512, 7), kVerdictNotRecognized, unknown},
        {"ZIP local header", {'P', 'K', 3, 4, 20, 0, 0, 0}, kVerdictArchive, zip_text},
        {"ZIP end record", {'P', 'K', 5, 6, 0}, kVerdictArchive, zip_text},
        {"3-byte PK is no ZIP", {'P', 'K', 3}, kVerdictNotRecognized, unknown},
        {"3-byte gzip", {0x1F, 0x8B, 8}, kVerdictArchive,
         "This is a gzip archive, not a ROM. Extract it first, then select the ROM file that was inside."},
        {"7-Zip", {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0}, kVerdictArchive,
         "This is a 7-Zip archive, not a ROM. Extract it first, then select the ROM file that was inside."},
        {"RAR", {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0}, kVerdictArchive,
         "This is a RAR archive, not a ROM. Extract it first, then select the ROM file that was inside."},
        {"another ROM", synthetic_bytes(1 << 20, 99), kVerdictNotRecognized, unknown},
    };
    // The file name is the same for every case, so only the bytes can decide the verdict.
    for (const Case &c : cases) {
        LauncherModel &m = pick(put("case.bin", c.bytes));
        EXPECT_EQ(m.rom_verdict, c.verdict) << c.name;
        EXPECT_EQ(std::string(m.rom_note), c.note) << c.name;
    }
    // A file of exactly 512 bytes is all header: 512 - 512 leaves no payload. The hashes are taken
    // over the payload, hence the CRC-32 and SHA-1 of no bytes.
    LauncherModel &m = pick(put("case.bin", std::vector<uint8_t>(512, 7)));
    EXPECT_STREQ(m.rom_crc32, "00000000");
    EXPECT_STREQ(m.rom_sha1, kEmptySha1);
}

TEST_F(Identify, CrcMatchedButSha1NotIsUnknown) {
    // The CRC-32 stays right and only the SHA-1 is wrong: one matching hash must not outweigh a
    // stated hash that differs.
    expect(rom_hashes_.crc32, kOtherSha1);
    LauncherModel &m = pick(rom_path_);
    EXPECT_TRUE(m.rom_crc_match);
    EXPECT_FALSE(m.rom_sha1_match);
    EXPECT_EQ(m.rom_verdict, kVerdictNotRecognized);
    char need[640];
    // Both hashes are configured here, yet the phrase names the SHA-1 alone.
    lm_rom_requirement(&m, need);
    EXPECT_EQ(std::string(need), std::string("the ROM it was built from (SHA-1 ") + kOtherSha1 + ")");
}

TEST_F(Identify, UpperCaseExpectationsMatch) {
    std::string upper = rom_hashes_.sha1;
    // toupper() is undefined for negative values, which a plain char may hold, hence the cast.
    for (char &ch : upper) ch = (char)toupper((unsigned char)ch);
    expect(rom_hashes_.crc32, upper);
    EXPECT_EQ(pick(rom_path_).rom_verdict, kVerdictVerified);
}

TEST_F(Identify, NoExpectationsNotVerified) {
    no_expectations();
    LauncherModel &m = pick(rom_path_);
    EXPECT_EQ(m.rom_verdict, kVerdictNotVerified);
    EXPECT_STREQ(m.rom_note, "");
    // The archive check does not depend on expectations: this third ZIP signature is reported
    // where a plain ROM would be "not verified".
    EXPECT_EQ(pick(put("a.zip", {'P', 'K', 7, 8, 1})).rom_verdict, kVerdictArchive);
}

TEST_F(Identify, KnownDumps) {
    no_expectations();
    // The rows below store the c_str() pointers of these strings, so both must outlive every pick
    // in this test.
    const std::string sha1 = rom_hashes_.sha1, crc = rom_hashes_.crc32;
    // Unsupported first, supported second: the supported row wins.
    TarvexLauncherCRomDump rows[3] = {
        {"Europe", nullptr, sha1.c_str(), nullptr, 0, "Its music is slower."},
        {"USA", nullptr, sha1.c_str(), crc.c_str(), 1, nullptr},
        {"Nameless", nullptr, nullptr, nullptr, 1, nullptr},  // names no hash: never matches
    };
    cfg_.rom_dumps = rows;
    cfg_.rom_dump_count = 3;
    // The first two rows share the SHA-1, so both match; being supported counts for more than
    // coming first.
    LauncherModel &m = pick(rom_path_);
    EXPECT_EQ(m.rom_verdict, kVerdictVerified);
    EXPECT_STREQ(m.rom_identified_as, "USA");

    // Only the unsupported row matches: wrong dump, with its note and the hint.
    rows[1].crc32 = "00000000";
    cfg_.rom_hint = "See the manual.";
    // The USA row still has the right SHA-1 but now a wrong CRC-32. A row has to agree on each
    // hash it names, so only Europe is left.
    LauncherModel &w = pick(rom_path_);
    EXPECT_EQ(w.rom_verdict, kVerdictWrongDump);
    EXPECT_STREQ(w.rom_identified_as, "Europe");
    // The note is built in a fixed order: the dump found, the supported rows joined by "or", the
    // matched row's own remark, then the game's hint. Nameless has no hash to show and appears by
    // name only.
    EXPECT_EQ(std::string(w.rom_note), "This is Europe. Test Game needs USA (SHA-1 " + sha1 +
                                           ") or Nameless. Its music is slower. See the manual.");

    // Matching no row while rows are supported: unknown dump.
    LauncherModel &u = pick(put("other.bin", synthetic_bytes(4096, 5)));
    EXPECT_EQ(u.rom_verdict, kVerdictNotRecognized);

    // Unsupported rows only, no expectations: not verified, no text.
    rows[1].supported = 0;
    rows[2].supported = 0;
    // Europe still matches by SHA-1 and the hint is still set, but with no supported row to ask
    // for instead there is no wrong dump.
    LauncherModel &n = pick(rom_path_);
    EXPECT_EQ(n.rom_verdict, kVerdictNotVerified);
    EXPECT_STREQ(n.rom_note, "");
}

TEST_F(Identify, DescribeCallbackNamesTheFile) {
    // A lambda without captures converts to the plain function pointer; state has to travel
    // through describe_user, which here receives the size.
    cfg_.describe_fn = [](void *user, const uint8_t *, size_t size, char *out, int cap) {
        *(size_t *)user = size;
        snprintf(out, (size_t)cap, "It is a prototype.");
        return 1;
    };
    size_t seen = 0;
    cfg_.describe_user = &seen;
    LauncherModel &m = pick(put("proto.bin", synthetic_bytes(4096, 6)));
    EXPECT_EQ(m.rom_verdict, kVerdictNotRecognized);
    // With a description at hand, the note opens with a different sentence from kUnknownTail.
    EXPECT_EQ(std::string(m.rom_note),
              "This file matches no known dump. It is a prototype. Test Game needs " + need_sha1() + ".");
    // 4096 is a multiple of 1024, so no header is cut and the callback sees the full size.
    EXPECT_EQ(seen, 4096u);
}

// A game that says the file is no image of its console at all: that verdict,
// its reason and what the game needs, without the hint for another image.
TEST_F(Identify, DescribeCallbackSaysNoImageAtAll) {
    cfg_.describe_fn = [](void *, const uint8_t *, size_t, char *out, int cap) {
        // This text has no final period, yet the note shows one. In the test above the text brings
        // its own, and it is not doubled.
        snprintf(out, (size_t)cap, "Six bytes are no cartridge");
        return 2;
    };
    // Set only to prove that the note leaves it out under this verdict.
    cfg_.rom_hint = "Build the game for another image.";
    LauncherModel &m = pick(put("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'}));
    EXPECT_EQ(m.rom_verdict, kVerdictNotAnImage);
    EXPECT_EQ(std::string(m.rom_note), "Six bytes are no cartridge. Test Game needs " + need_sha1() + ".");
    char headline[64];
    launcher_model_rom_headline(&m, headline);
    EXPECT_STREQ(headline, "Not a ROM");
}

TEST_F(Identify, RequirementPhrases) {
    no_expectations();
    char need[640];
    // The comma expression fills the buffer first and then yields it for the comparison. With
    // nothing stated the phrase is empty.
    EXPECT_STREQ((lm_rom_requirement(&init(), need), need), "");
    cfg_.has_expected_crc32 = 1;
    cfg_.expected_crc32 = 0xABCDEF01;
    EXPECT_STREQ((lm_rom_requirement(&init(), need), need), "the ROM it was built from (CRC32 ABCDEF01)");
    uint8_t digest[32];
    for (int i = 0; i < 32; ++i) digest[i] = (uint8_t)(i * 8);
    // Expected SHA-256 values are raw 32-byte digests, unlike the SHA-1 texts. The CRC-32 from
    // above remains set, and the phrase now prefers the SHA-256.
    cfg_.expected_sha256 = digest;
    cfg_.expected_sha256_count = 1;
    EXPECT_STREQ((lm_rom_requirement(&init(), need), need),
                 "the ROM it was built from (SHA-256 "
                 "0008101820283038404850586068707880889098a0a8b0b8c0c8d0d8e0e8f0f8)");
    // The first row names all three hashes and the phrase shows only its SHA-256; its empty name
    // becomes "the supported ROM". Rows also displace the expectations still set above.
    TarvexLauncherCRomDump rows[2] = {{"", "AB", "CD", "EF", 1, nullptr}, {"Japan", nullptr, nullptr, "1234ABCD", 1, nullptr}};
    cfg_.rom_dumps = rows;
    cfg_.rom_dump_count = 2;
    EXPECT_STREQ((lm_rom_requirement(&init(), need), need),
                 "the supported ROM (SHA-256 AB) or Japan (CRC32 1234ABCD)");
}

// Hashes of pseudo-random files of awkward lengths equal Python's.
TEST_F(Identify, HashesEqualPython) {
    no_expectations();
    // 55 bytes plus the 0x80 mark and the 8-byte length just fill a 64-byte block; 56 need a
    // second one. No size is 512 past a KiB, so no file loses a header.
    const size_t sizes[] = {1, 16, 17, 55, 56, 63, 64, 65, 1000, 4096 + 7, 70000};
    std::vector<std::string> paths;
    for (size_t size : sizes) {
        char name[32];
        snprintf(name, sizeof name, "r%zu.bin", size);
        paths.push_back(put(name, synthetic_bytes(size, (uint32_t)size)));
    }
    std::vector<PyHashes> expected = python_hashes_of(paths);
    // The list of sizes is not empty, so back() is valid.
    SKIP_WITHOUT_PYTHON(expected.back());
    for (size_t i = 0; i < paths.size(); ++i) {
        LauncherModel &m = pick(paths[i]);
        EXPECT_EQ(m.rom_crc32, expected[i].crc32) << sizes[i];
        EXPECT_EQ(m.rom_sha1, expected[i].sha1) << sizes[i];
        EXPECT_EQ(m.rom_sha256, expected[i].sha256) << sizes[i];
    }
}

TEST_F(Identify, InesHeaderAndTheThreeDsWhole) {
    no_expectations();
    std::vector<uint8_t> nes = synthetic_bytes(40960 + 16, 8);
    // Marks the first 16 bytes as an iNES header; the 40960 bytes behind them are the payload.
    nes[0] = 0x4E, nes[1] = 0x45, nes[2] = 0x53, nes[3] = 0x1A;
    std::string path = put("game.nes", nes);
    std::vector<uint8_t> cart = synthetic_bytes(1024 + 512, 9);  // 512 past a KiB, kept whole on 3DS
    std::string cart_path = put("game.3ds", cart);
    // hashlib.sha1 of the bytes after the 16-byte header, and of the whole cartridge.
    EXPECT_STREQ(pick(path).rom_sha1, "634b7fe77c9f499e73f7c3f0f143f4653e468af6");
    // The cartridge has 1536 bytes, and 1536 % 1024 = 512 would count as a copier header on other
    // consoles. The name has to be set before pick() for the whole file to be hashed.
    cfg_.console_name = "NINTENDO 3DS";
    EXPECT_STREQ(pick(cart_path).rom_sha1, "518f62766b5643ef316677459a5717089ee0c8f2");
}

TEST(LmAppendf, StopsWithLessThanTwoBytes) {
    char b[8] = "abc";
    lm_appendf(b, sizeof b, "%s", "defghij");
    EXPECT_STREQ(b, "abcdefg");
    // Seven characters and the terminator fill all 8 bytes, so one byte is left and nothing is
    // added.
    lm_appendf(b, sizeof b, "x");
    EXPECT_STREQ(b, "abcdefg");
    char c[5] = "abc";
    // Three of 5 bytes are used, which leaves room for one digit and the terminator: "42" is cut
    // to "4".
    lm_appendf(c, sizeof c, "%d", 42);
    EXPECT_STREQ(c, "abc4");
}

TEST(Sha1Block, OneBlockOfTheStandardExample) {
    // "abc" padded to one block; digest a9993e36 4706816a ba3e2571 7850c26c 9cd0d89d (FIPS 180-4 example).
    uint8_t block[64] = {'a', 'b', 'c', 0x80};
    // The message length in bits, 3 * 8 = 24, ends the block as a big-endian 64-bit number.
    block[63] = 24;
    uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    sha1_block(state, block);
    EXPECT_EQ(state[0], 0xa9993e36u);
    EXPECT_EQ(state[4], 0x9cd0d89du);
    uint8_t out[20];
    // The same message without manual padding. The digest is written high byte first, so out[0] is
    // the top byte of state[0] and out[19] the low byte of state[4].
    tarvexui_sha1_compute("abc", 3, out);
    EXPECT_EQ(out[0], 0xa9);
    EXPECT_EQ(out[19], 0x9d);
}

}  // namespace
