#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "identity_hash.h"
#include "rom_check.h"
#include "roms/hello_identity.h"

namespace {

std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RomCheck : public ::testing::Test {
protected:
    void SetUp() override {
        hello_ = read_file(std::string(TEST_ROM_DIR) + "/hello.bin");
        ASSERT_EQ(hello_.size(), 1048576u);
        path_ = ::testing::TempDir() + "rom_check_" + std::to_string(getpid()) + ".bin";
    }
    void TearDown() override { std::remove(path_.c_str()); }

    void write(const std::vector<uint8_t> &bytes) {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    }

    // Runs the check and returns {exit code, standard error}.
    std::pair<int, std::string> check() {
        std::vector<uint8_t> image;
        ::testing::internal::CaptureStderr();
        int rc = rom_load_verified(path_.c_str(), identity_, &image);
        std::string err = ::testing::internal::GetCapturedStderr();
        if (rc == 0) EXPECT_EQ(image.size(), 1048576u);
        else EXPECT_TRUE(image.empty());
        return {rc, err};
    }

    RomIdentity identity_ = {rom_identity_hello::kTitle, rom_identity_hello::kSize, rom_identity_hello::kCrc32,
                             rom_identity_hello::kSha1};
    // What every refusal of another image adds: the image this build plays
    // and how to build the game for another.
    const std::string built_for_ = std::string("This build plays only the image it was built for (HELLO TEST ROM, SHA-1 ") +
                                   rom_identity_hello::kSha1 + "); scripts/run <image> builds the game for another.\n";
    std::vector<uint8_t> hello_;
    std::string path_;
};

TEST_F(RomCheck, AcceptsTheBuiltImage) {
    write(hello_);
    auto [rc, err] = check();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(err, std::string("ROM verified: HELLO TEST ROM (SHA-1 ") + rom_identity_hello::kSha1 + ")\n");
}

TEST_F(RomCheck, CopierHeaderOfFiveHundredTwelveBytesIsDropped) {
    std::vector<uint8_t> headered(512, 0xAA);
    headered.insert(headered.end(), hello_.begin(), hello_.end());
    write(headered);
    EXPECT_EQ(check().first, 0);
    // Only exactly 512 bytes more than the image count as a header.
    std::vector<uint8_t> odd(511, 0);
    memcpy(odd.data() + 0x100, "SEGA", 4);  // still a header at $100: refused for its size
    odd.insert(odd.end(), hello_.begin(), hello_.end());
    write(odd);
    auto [rc, err] = check();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("The ROM image is 1049087 bytes long"), std::string::npos) << err;
}

TEST_F(RomCheck, RefusesWithThePartMessages) {
    struct Case {
        const char *name;
        size_t size;        // bytes written (copied from the image, zero beyond it)
        long flip_at;       // byte to change, -1 for none
        std::string expect;
    };
    char crc_msg[256];
    std::vector<uint8_t> changed = hello_;
    changed[0x300] ^= 0x01;
    snprintf(crc_msg, sizeof crc_msg,
             "The ROM image's CRC-32 is %08X; the one this build plays has %08X.\n",
             genesis_crc32(changed.data(), changed.size()), rom_identity_hello::kCrc32);
    const Case cases[] = {
        {"empty", 0, -1, "The ROM image is 0 bytes long: not a Genesis image (those hold at most 8388608 bytes)\n"},
        {"8 MiB + 1", 8 * 1048576 + 1, -1,
         "The ROM image is 8388609 bytes long: not a Genesis image (those hold at most 8388608 bytes)\n"},
        {"exactly 8 MiB", 8 * 1048576, -1,
         "The ROM image is 8388608 bytes long; the one this build plays is 1048576 bytes.\n" + built_for_},
        {"one byte changed", 1048576, 0x300, crc_msg + built_for_},
        // No Genesis image at all: said so, without the other-image lines.
        {"six bytes", 6, -1,
         "The ROM image is 6 bytes long: not a Genesis image (its cartridge header alone fills $100-$1FF)\n"},
        {"511 bytes", 511, -1,
         "The ROM image is 511 bytes long: not a Genesis image (its cartridge header alone fills $100-$1FF)\n"},
        {"512 bytes, header whole", 512, -1,
         "The ROM image is 512 bytes long; the one this build plays is 1048576 bytes.\n" + built_for_},
        {"no SEGA at $100", 1048576, 0x100,
         "The ROM image has no \"SEGA\" at $100: not a Genesis image (its cartridge header starts there)\n"},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes(c.size, 0);
        std::copy(hello_.begin(), hello_.begin() + std::min(c.size, hello_.size()), bytes.begin());
        if (c.flip_at >= 0) bytes[c.flip_at] ^= 0x01;
        write(bytes);
        auto [rc, err] = check();
        EXPECT_EQ(rc, 1) << c.name;
        EXPECT_EQ(err, c.expect) << c.name;
    }
}

// A build made for a file of another size (a 4-byte file put in the image's
// place) says the size it expects, not the size of an image.
TEST_F(RomCheck, TheSizeMismatchSaysTheSizeExpected) {
    write(hello_);
    identity_.size = 4;
    auto [rc, err] = check();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(err, "The ROM image is 1048576 bytes long; the one this build plays is 4 bytes.\n" + built_for_);
}

// The variant that reads into the caller's buffer takes the same files and
// says the same things; the buffer ends up holding the image without a header.
TEST_F(RomCheck, ReadingIntoABufferAcceptsAndRefusesAlike) {
    std::vector<uint8_t> headered(512, 0xAA);
    headered.insert(headered.end(), hello_.begin(), hello_.end());
    std::vector<uint8_t> changed = hello_;
    changed[0x300] ^= 0x01;
    const std::vector<uint8_t> files[] = {hello_, headered, changed,
                                          std::vector<uint8_t>(hello_.begin(), hello_.end() - 2)};
    for (const std::vector<uint8_t> &file : files) {
        write(file);
        auto [rc, err] = check();
        std::vector<uint8_t> dest(1048576, 0);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(rom_load_verified_into(path_.c_str(), identity_, dest.data()), rc) << file.size();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), err) << file.size();
        if (rc == 0) { EXPECT_TRUE(dest == hello_) << file.size(); }
    }
}

TEST_F(RomCheck, ByteSwappedImageIsRefused) {
    std::vector<uint8_t> swapped = hello_;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    write(swapped);
    EXPECT_EQ(check().first, 1);
}

TEST_F(RomCheck, SameCrcDifferentSha1IsRefusedBySha1) {
    write(hello_);
    RomIdentity id = identity_;
    id.sha1 = "0000000000000000000000000000000000000000";
    identity_ = id;
    auto [rc, err] = check();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("The ROM image's SHA-1 is "), std::string::npos) << err;
}

// A FIFO hung the read; a directory was reported as a size of LONG_MAX bytes.
TEST_F(RomCheck, OnlyARegularFileIsRead) {
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    auto [fifo_rc, fifo_err] = check();
    EXPECT_EQ(fifo_rc, 1);
    EXPECT_EQ(fifo_err, "ROM is not a regular file: " + path_ + "\n");
    std::remove(path_.c_str());
    ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
    auto [dir_rc, dir_err] = check();
    EXPECT_EQ(dir_rc, 1);
    EXPECT_EQ(dir_err, "ROM is not a regular file: " + path_ + "\n");
    rmdir(path_.c_str());
}

// The image is named: a mistyped option's value may have been taken for it.
TEST_F(RomCheck, MissingFileReportsFopen) {
    auto [rc, err] = check();
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(err, "Cannot open the ROM image '" + path_ + "': No such file or directory\n");
}

}  // namespace
