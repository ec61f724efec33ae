// The launcher's picture loader: pixels of hand-made PNG, TGA and JPEG files
// of each kind, and every shape of fuzz/picture_seeds.py loaded or refused
// as its name says.
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "picture_readers.h"
#include "pictures.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Rgba = std::vector<uint8_t>;

class Pictures : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lm_pictures_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The file's pixels through the loader; empty when it was refused.
    Rgba load(const Bytes &bytes, int *w = nullptr, int *h = nullptr) {
        const std::string path = (dir_ / "picture").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
        int pw = 0, ph = 0;
        uint8_t *pixels = lvk_image_load_rgba(path.c_str(), &pw, &ph);
        if (!pixels) return {};
        Rgba out(pixels, pixels + (size_t)pw * ph * 4);
        lvk_image_free(pixels);
        if (w) *w = pw;
        if (h) *h = ph;
        return out;
    }
    fs::path dir_;
};

void be32(Bytes &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back((uint8_t)(v >> s));
}

void png_chunk(Bytes &out, const char *kind, const Bytes &body) {
    be32(out, (uint32_t)body.size());
    Bytes crc_part(kind, kind + 4);
    crc_part.insert(crc_part.end(), body.begin(), body.end());
    out.insert(out.end(), crc_part.begin(), crc_part.end());
    be32(out, (uint32_t)crc32(0, crc_part.data(), (uInt)crc_part.size()));
}

// A PNG of the given filtered scanlines (each row: filter byte 0 and the
// packed samples), with optional PLTE and tRNS bodies.
Bytes png_file(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, uint8_t interlace, const Bytes &rows,
               const Bytes &plte = {}, const Bytes &trns = {}) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr.insert(ihdr.end(), {depth, colour, 0, 0, interlace});
    png_chunk(out, "IHDR", ihdr);
    if (!plte.empty()) png_chunk(out, "PLTE", plte);
    if (!trns.empty()) png_chunk(out, "tRNS", trns);
    uLongf size = compressBound((uLong)rows.size());
    Bytes z(size);
    compress(z.data(), &size, rows.data(), (uLong)rows.size());
    z.resize(size);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", {});
    return out;
}

Bytes tga_head(uint8_t type, int w, int h, uint8_t bits, uint8_t descriptor, uint8_t map_type = 0,
               uint16_t map_first = 0, uint16_t map_count = 0, uint8_t map_bits = 0) {
    return {0,
            map_type,
            type,
            (uint8_t)map_first,
            (uint8_t)(map_first >> 8),
            (uint8_t)map_count,
            (uint8_t)(map_count >> 8),
            map_bits,
            0,
            0,
            0,
            0,
            (uint8_t)w,
            (uint8_t)(w >> 8),
            (uint8_t)h,
            (uint8_t)(h >> 8),
            bits,
            descriptor};
}

Bytes cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// PNG: each colour type and depth to RGBA, the samples worked out by hand
// from the format's rules (low depths packed from the high bit, 16-bit
// samples big-endian and cut to their high byte, tRNS making alpha).
TEST_F(Pictures, PngOfEveryKindGivesItsPixels) {
    const struct {
        const char *name;
        Bytes file;
        int w, h;
        Rgba want;
    } kCases[] = {
        {"grey 1-bit: 1 0 1 is white black white", png_file(3, 1, 1, 0, 0, {0, 0xA0}), 3, 1,
         {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
        {"grey 4-bit 0x5 is 0x55", png_file(2, 1, 4, 0, 0, {0, 0x5F}), 2, 1,
         {0x55, 0x55, 0x55, 255, 255, 255, 255, 255}},
        {"grey 16-bit keeps the high byte", png_file(1, 1, 16, 0, 0, {0, 0x12, 0xFF}), 1, 1, {0x12, 0x12, 0x12, 255}},
        {"RGB 16-bit", png_file(1, 1, 16, 2, 0, {0, 0xAB, 0x01, 0xCD, 0x02, 0xEF, 0x03}), 1, 1,
         {0xAB, 0xCD, 0xEF, 255}},
        {"RGBA 8-bit", png_file(1, 1, 8, 6, 0, {0, 1, 2, 3, 4}), 1, 1, {1, 2, 3, 4}},
        {"grey and alpha 16-bit", png_file(1, 1, 16, 4, 0, {0, 0x40, 0, 0x80, 0}), 1, 1, {0x40, 0x40, 0x40, 0x80}},
        {"palette 2-bit with tRNS: entries 1 and 2",
         png_file(2, 1, 2, 3, 0, {0, 0x60}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {255, 99}), 2, 1,
         {40, 50, 60, 99, 70, 80, 90, 255}},
        {"grey 8-bit with tRNS: the listed grey is clear",
         png_file(2, 1, 8, 0, 0, {0, 7, 8}, {}, {0, 7}), 2, 1, {7, 7, 7, 0, 8, 8, 8, 255}},
        // Adam7 on 2 x 2: pass 1 holds (0,0), pass 6 (1,0), pass 7 row 1.
        {"interlaced RGB 2 x 2", png_file(2, 2, 8, 2, 1, {0, 1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 4, 4, 4}), 2, 2,
         {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        EXPECT_EQ(load(c.file, &w, &h), c.want);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

// TGA: each type to RGBA, by Truevision's layout (BGR(A) order, 15/16-bit
// colours -RRRRRGG GGGBBBBB little-endian, rows bottom first unless
// descriptor bit 5 is set, run packets 1ccccccc and raw packets 0ccccccc).
TEST_F(Pictures, TgaOfEveryTypeGivesItsPixels) {
    const struct {
        const char *name;
        Bytes file;
        Rgba want;  // 2 x 2, top row first
    } kCases[] = {
        {"32-bit, top row first",
         cat(tga_head(2, 2, 2, 32, 0x28), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}),
         {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}},
        {"24-bit, bottom row first", cat(tga_head(2, 2, 2, 24, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         {9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255}},
        // 0x7C00 red, 0x03E0 green, 0x001F blue, 0x4210 is 16 of 31 in each.
        {"16-bit colour", cat(tga_head(2, 2, 2, 16, 0x20), {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x10, 0x42}),
         {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 131, 131, 131, 255}},
        {"grey and alpha", cat(tga_head(3, 2, 2, 16, 0x20), {10, 1, 20, 2, 30, 3, 40, 4}),
         {10, 10, 10, 1, 20, 20, 20, 2, 30, 30, 30, 3, 40, 40, 40, 4}},
        // Map entries 5 and 6 (first index 5); index 9 is outside: entry 0.
        {"colour-mapped from index 5",
         cat(tga_head(1, 2, 2, 8, 0x20, 1, 5, 2, 24), {1, 2, 3, 4, 5, 6, 5, 6, 9, 5}),
         {3, 2, 1, 255, 6, 5, 4, 255, 3, 2, 1, 255, 3, 2, 1, 255}},
        // A run of 3 crosses from the first row into the second; a raw packet of 1 ends it.
        {"run-length grey across rows", cat(tga_head(11, 2, 2, 8, 0x20), {0x82, 50, 0x00, 60}),
         {50, 50, 50, 255, 50, 50, 50, 255, 50, 50, 50, 255, 60, 60, 60, 255}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.file), c.want);
    }
    // Cut short: one byte missing from the raw pixels, the last run's pixel.
    EXPECT_TRUE(load(cat(tga_head(2, 2, 2, 24, 0), Bytes(11, 0))).empty());
    EXPECT_TRUE(load(cat(tga_head(10, 2, 2, 24, 0), {0x83, 1, 2})).empty());
}

// JPEG: libjpeg-turbo's encoder makes the files (a flat colour comes back
// within a step or two at quality 100); CMYK is read as Adobe's inverted ink.
TEST_F(Pictures, JpegBaselineProgressiveGreyAndCmykGiveTheirColour) {
    const struct {
        const char *name;
        int format, channels, subsampling, flags;
        Bytes pixel;
        Rgba want;
    } kCases[] = {
        {"baseline 4:2:0", TJPF_RGB, 3, TJSAMP_420, 0, {200, 100, 50}, {200, 100, 50, 255}},
        {"progressive", TJPF_RGB, 3, TJSAMP_444, TJFLAG_PROGRESSIVE, {20, 140, 240}, {20, 140, 240, 255}},
        {"grey", TJPF_GRAY, 1, TJSAMP_GRAY, 0, {77}, {77, 77, 77, 255}},
        // Inverted ink 200, 100, 255 with black 128: 200 x 128 / 255 = 100.
        {"CMYK", TJPF_CMYK, 4, TJSAMP_444, 0, {200, 100, 255, 128}, {100, 50, 128, 255}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        constexpr int kW = 24, kH = 16;
        Bytes src;
        for (int i = 0; i < kW * kH; ++i) src.insert(src.end(), c.pixel.begin(), c.pixel.end());
        tjhandle tj = tjInitCompress();
        unsigned char *jpeg = nullptr;
        unsigned long size = 0;
        ASSERT_EQ(tjCompress2(tj, src.data(), kW, 0, kH, c.format, &jpeg, &size, c.subsampling, 100, c.flags), 0);
        const Bytes file(jpeg, jpeg + size);
        tjFree(jpeg);
        tjDestroy(tj);
        int w = 0, h = 0;
        const Rgba got = load(file, &w, &h);
        ASSERT_EQ(got.size(), (size_t)kW * kH * 4);
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        for (size_t i : {(size_t)0, got.size() / 2, got.size() - 4})
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[i + k], c.want[k], 2) << "byte " << i + k;
    }
}

// A JPEG cut in half still shows what decoded, grey past where it stops,
// and the loader says it is cut; the whole file is neither.
TEST_F(Pictures, AJpegCutShortIsSaidToBe) {
    constexpr int kW = 64, kH = 64;
    Bytes src((size_t)kW * kH * 3);
    for (size_t i = 0; i < src.size(); ++i) src[i] = (uint8_t)(i * 7);
    tjhandle tj = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(tj, src.data(), kW, 0, kH, TJPF_RGB, &jpeg, &size, TJSAMP_444, 90, 0), 0);
    const Bytes whole(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    for (const size_t keep : {whole.size(), whole.size() / 2}) {
        const std::string path = (dir_ / "cover.jpg").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(whole.data()), (std::streamsize)keep);
        FILE *f = fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        int w = 0, h = 0;
        bool cut = true;
        uint8_t *pixels = lvk_image_load_rgba_file(f, &w, &h, &cut);
        fclose(f);
        ASSERT_NE(pixels, nullptr) << keep;
        EXPECT_EQ(cut, keep != whole.size()) << keep;
        // Past where the data stops, libjpeg's missing coefficients are
        // zero: mid-grey, 128 in each channel.
        const uint8_t *last = pixels + ((size_t)(kH - 1) * kW) * 4;
        const bool grey = last[0] == 128 && last[1] == 128 && last[2] == 128;
        lvk_image_free(pixels);
        EXPECT_EQ(grey, keep != whole.size()) << keep;
    }
}

// A few bytes claiming a huge picture are refused from the header alone:
// the readers' probes give the size, the loader's caps refuse it.
TEST_F(Pictures, HugeClaimsAreRefusedFromTheHeader) {
    Bytes png = png_file(100000, 100000, 8, 2, 0, {0});
    int w = 0, h = 0;
    ASSERT_TRUE(lvk_png_probe(png.data(), png.size(), &w, &h));
    EXPECT_EQ(w, 100000);
    EXPECT_TRUE(load(png).empty());
    Bytes tga = cat(tga_head(11, 4096, 4096, 8, 0x20), {0xFF, 0});
    ASSERT_TRUE(lvk_tga_probe(tga.data(), tga.size(), &w, &h));
    EXPECT_EQ(w, 4096);
    EXPECT_TRUE(load(tga).empty());  // 4 bytes cannot hold 16 million pixels
}

// Compressed data far beyond what a picture's rows need is refused before
// libpng inflates it (it inflates everything after the last row before
// handing that row back): 16 x 16 RGBA rows are 16 x 65 = 1,040 bytes, and
// 4 MiB of stored zeros behind them is past the bound of 64 KiB plus 16 rows
// of 65 + 16 bytes (66,832); 32 KiB behind them is within it and loads.
TEST_F(Pictures, CompressedDataFarBeyondTheRowsIsRefused) {
    Bytes rows;
    for (int y = 0; y < 16; ++y) {
        rows.push_back(0);
        for (int x = 0; x < 16; ++x) rows.insert(rows.end(), {10, 20, 30, 255});
    }
    for (const size_t extra : {(size_t)32 << 10, (size_t)4 << 20}) {
        Bytes stream = rows;
        stream.resize(rows.size() + extra, 0);
        // Stored blocks: the compressed bytes are as many as the zeros.
        uLongf size = compressBound((uLong)stream.size());
        Bytes z(size);
        ASSERT_EQ(compress2(z.data(), &size, stream.data(), (uLong)stream.size(), 0), Z_OK);
        z.resize(size);
        ASSERT_GT(z.size(), extra);
        Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        Bytes ihdr;
        be32(ihdr, 16);
        be32(ihdr, 16);
        ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
        png_chunk(png, "IHDR", ihdr);
        png_chunk(png, "IDAT", z);
        png_chunk(png, "IEND", {});
        const Rgba got = load(png);
        if (extra < 66832) {
            ASSERT_EQ(got.size(), 16u * 16 * 4) << extra;
            EXPECT_EQ((Bytes{got[0], got[1], got[2], got[3]}), (Bytes{10, 20, 30, 255}));
        } else {
            EXPECT_TRUE(got.empty()) << extra;
        }
    }
}

// Every shape the seed script makes (truncated, huge, bad tables, bad CRCs,
// interlaced, 16-bit, palette, progressive, CMYK, the input the fuzzer
// found): loaded or refused as its name says; under the sanitizers, none
// reads or writes outside a buffer.
TEST_F(Pictures, EverySeedShapeLoadsOrIsRefusedAsNamed) {
    int seen = 0;
    for (const auto &entry : fs::directory_iterator(GENESIS_PICTURE_SEEDS)) {
        const std::string name = entry.path().filename().string();
        std::ifstream f(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const Rgba got = load(bytes);
        if (name.rfind("ok-", 0) == 0) {
            EXPECT_FALSE(got.empty()) << name;
            ++seen;
        } else if (name.rfind("refused-", 0) == 0) {
            EXPECT_TRUE(got.empty()) << name;
            ++seen;
        } else if (name.rfind("any-", 0) == 0) {
            ++seen;
        }
    }
    // The named shapes fuzz/picture_seeds.py makes; the fuzzer's own finds
    // beside them are checked only for what the sanitizers see.
    EXPECT_GE(seen, 96);
}

}  // namespace
