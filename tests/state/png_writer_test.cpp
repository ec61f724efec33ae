#include <gtest/gtest.h>

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "png_writer.h"
#include "screenshot.h"
#include "runner_paths.h"
#include "temp_dir.h"
#include "user_file.h"

namespace {

uint32_t be32(const std::string &s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

struct Chunk {
    std::string type;
    std::string data;
};

// Splits a PNG file into chunks, checking the signature and every CRC.
std::vector<Chunk> parse_png(const std::string &file) {
    std::vector<Chunk> out;
    EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    size_t at = 8;
    while (at + 12 <= file.size()) {
        uint32_t len = be32(file, at);
        Chunk c{file.substr(at + 4, 4), file.substr(at + 8, len)};
        uLong crc = crc32(0, reinterpret_cast<const Bytef *>(file.data() + at + 4), len + 4);
        EXPECT_EQ(crc, be32(file, at + 8 + len)) << c.type;
        out.push_back(c);
        at += 12 + len;
    }
    EXPECT_EQ(at, file.size());
    return out;
}

// The raw image of a PNG of this writer, through zlib's own inflate (which
// also checks the Adler-32).
std::string inflate_idat(const std::string &zdata, size_t raw_size) {
    std::string raw(raw_size, '\0');
    uLongf got = raw_size;
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef *>(raw.data()), &got, reinterpret_cast<const Bytef *>(zdata.data()),
                         zdata.size()),
              Z_OK);
    EXPECT_EQ(got, raw_size);
    return raw;
}

}  // namespace

TEST(Png, FullScreenPictureHasTheExpectedLayout) {
    TempDir dir;
    const int w = 320, h = 224;
    std::vector<uint32_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    std::string path = dir / "full.png";
    ASSERT_EQ(png_write_argb(path.c_str(), px.data(), w, h, w), 0);
    std::string file = read_file(path);
    EXPECT_EQ(file.size(), 215347u);
    auto chunks = parse_png(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data, std::string("\0\0\x01\x40\0\0\0\xE0\x08\x02\0\0\0", 13));
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
    const std::string &z = chunks[1].data;
    ASSERT_EQ(z.size(), 215290u);
    EXPECT_EQ(z.substr(0, 2), "\x78\x01");
    // Stored blocks: three of 65,535 bytes and a final one of 18,659.
    const uint16_t lens[] = {65535, 65535, 65535, 18659};
    size_t at = 2;
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(uint8_t(z[at]), b == 3 ? 1 : 0);
        uint16_t len = uint16_t(uint8_t(z[at + 1]) | uint8_t(z[at + 2]) << 8);
        uint16_t nlen = uint16_t(uint8_t(z[at + 3]) | uint8_t(z[at + 4]) << 8);
        EXPECT_EQ(len, lens[b]);
        EXPECT_EQ(nlen, uint16_t(len ^ 0xFFFF));
        at += 5 + len;
    }
    EXPECT_EQ(at + 4, z.size());
    std::string raw = inflate_idat(z, 224 * 961);
    for (int y = 0; y < h; y += 37) {
        for (int x = 0; x < w; x += 53) {
            size_t o = size_t(y) * 961 + 1 + size_t(x) * 3;
            uint32_t p = px[size_t(y) * w + x];
            EXPECT_EQ(uint8_t(raw[o]), uint8_t(p >> 16));
            EXPECT_EQ(uint8_t(raw[o + 1]), uint8_t(p >> 8));
            EXPECT_EQ(uint8_t(raw[o + 2]), uint8_t(p));
        }
    }
}

TEST(Png, SmallPicturesDropAlphaAndHonourTheStride) {
    struct Case {
        const char *name;
        std::vector<uint32_t> pixels;
        int width, height, stride;
        std::string raw;
    };
    const Case cases[] = {
        {"one pixel", {0x80123456u}, 1, 1, 1, std::string("\0\x12\x34\x56", 4)},
        {"stride skips", {0x00010203u, 0xFF040506u, 0xDEADBEEFu, 0x00070809u, 0x000A0B0Cu, 0xDEADBEEFu}, 2, 2, 3,
         std::string("\0\x01\x02\x03\x04\x05\x06\0\x07\x08\x09\x0A\x0B\x0C", 14)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir / "s.png";
        ASSERT_EQ(png_write_argb(path.c_str(), c.pixels.data(), c.width, c.height, c.stride), 0);
        auto chunks = parse_png(read_file(path));
        ASSERT_EQ(chunks.size(), 3u);
        const std::string &z = chunks[1].data;
        ASSERT_EQ(z.size(), 2 + 5 + c.raw.size() + 4);
        EXPECT_EQ(uint8_t(z[2]), 1);  // one final stored block
        EXPECT_EQ(z.substr(7, c.raw.size()), c.raw);
        EXPECT_EQ(inflate_idat(z, c.raw.size()), c.raw);
    }
}

TEST(Png, FailureLeavesAnExistingFileIntact) {
    TempDir dir;
    std::string path = dir / "shot.png";
    write_file(path, "earlier picture");
    std::vector<uint32_t> px(320 * 224, 0xFF00FF00u);
    {
        FileSizeLimit limit(4096);
        EXPECT_EQ(png_write_argb(path.c_str(), px.data(), 320, 224, 320), EFBIG);
    }
    EXPECT_EQ(read_file(path), "earlier picture");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"shot.png"});
    EXPECT_EQ(png_write_argb((dir / "missing/x.png").c_str(), px.data(), 320, 224, 320), ENOENT);
    EXPECT_EQ(png_write_argb(path.c_str(), px.data(), 0, 224, 320), EINVAL);
    // A link under the name is refused, and it and its file stay.
    write_file(dir / "elsewhere.png", "kept");
    std::filesystem::create_symlink(dir / "elsewhere.png", dir / "link.png");
    EXPECT_EQ(png_write_argb((dir / "link.png").c_str(), px.data(), 320, 224, 320), kUserFileIsLink);
    EXPECT_EQ(read_file(dir / "elsewhere.png"), "kept");
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
}

TEST(Png, ChunkFunctionFramesWithCrc) {
    TempDir dir;
    std::string path = dir / "chunks.bin";
    FILE *f = fopen(path.c_str(), "wb");
    fwrite("\x89PNG\r\n\x1A\n", 1, 8, f);
    png_write_chunk(f, "tEXt", "k\0v", 3);
    png_write_chunk(f, "IEND", nullptr, 0);
    fclose(f);
    auto chunks = parse_png(read_file(path));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].data, std::string("k\0v", 3));
    EXPECT_EQ(read_file(path).substr(read_file(path).size() - 4), "\xAE\x42\x60\x82");  // the well-known IEND CRC
}

namespace {
std::vector<uint32_t> g_frame(512 * 480, 0xFF102030u);
int test_frame(RunnerFrameView *out) {
    *out = {g_frame.data(), 320, 224, 512};
    return 1;
}
}  // namespace

TEST(Screenshot, RelativeNamesLandInTheDataDirectoryElseBesideTheExecutable) {
    TempDir data, exe;
    runner_set_frame_source(test_frame);
    struct Case {
        std::string data_dir;
        std::string expect_in;
    };
    const Case cases[] = {{data.path() + "/", data.path()}, {"", exe.path()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data_dir);
        runner_paths_set(c.data_dir.c_str(), (exe.path() + "/").c_str());
        EXPECT_EQ(runner_write_screenshot_file("shot.png"), 1);
        auto chunks = parse_png(read_file(c.expect_in + "/shot.png"));
        ASSERT_EQ(chunks.size(), 3u);
    }
    std::string absolute = data / "abs.png";
    EXPECT_EQ(runner_write_screenshot_file(absolute.c_str()), 1);
    EXPECT_EQ(read_file(absolute).size(), 215347u);
    runner_set_frame_source(nullptr);
    EXPECT_EQ(runner_write_screenshot_file("none.png"), 0);
    runner_paths_set("", "");
}
