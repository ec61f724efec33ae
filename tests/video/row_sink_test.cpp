// Row sinks, the host frame buffer, its active-area hash and frame-hash lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "row_sink.h"
#include "tmod_sha256.h"
#include "vdp_fixture.h"

namespace {

// Feeds rows to the sinks, directly or through genesis_compose_line, and checks what lands in the
// global frame buffer, the recorded screen width and the active-area hash. Pixels sit at line *
// 512 + x, so a picture narrower than 512 leaves a tail in each line. The buffer and screen size
// are globals that outlive a test, so SetUp resets them first. The frame-hash tests at the end
// stand apart: they pass their own pixels to the writer and compare its text line with digests
// computed here.
struct Sinks : ::testing::Test {
    void SetUp() override {
        std::memset(s_framebuf, 0, sizeof(uint32_t) * kFrameBufWidth * kFrameBufHeight);
        framebuf_forget_lines();
        s_screen_width = 320;
        s_screen_height = 224;
    }
};

// Gives the 64-bit FNV-1a hash of n zero bytes; the multiplication wraps modulo 2^64, as the hash
// requires.
uint64_t fnv_zero_bytes(size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; ++i) h *= 0x100000001b3ull;  // xor with 0 is a no-op
    return h;
}

TEST_F(Sinks, RowsOutsideTheBufferAreRefusedAndDropped) {
    std::vector<uint32_t> row(513, 0xFF123456u);
    std::vector<uint8_t> idx(513, 7);
    EXPECT_EQ(own_indexed_accepts(nullptr, 480, 320), 0);
    EXPECT_EQ(own_indexed_accepts(nullptr, 0, 513), 0);
    EXPECT_EQ(own_indexed_accepts(nullptr, 0, 0), 0);
    EXPECT_EQ(own_indexed_accepts(nullptr, 479, 512), 1);

    genesis_indexed_sink_adapter(&s_direct_pixels, 480, row.data(), 320);
    EXPECT_EQ(s_screen_width, 320);  // line 480 ignored: nothing changes
    // Unlike a bad line number, a bad width on a valid line does take effect: the screen width
    // drops to 0, though no pixel is stored.
    genesis_indexed_sink_adapter(&s_direct_pixels, 3, row.data(), 513);
    EXPECT_EQ(s_screen_width, 0);
    EXPECT_EQ(s_framebuf[3 * 512], 0u);
    genesis_indexed_sink_adapter(&s_direct_pixels, 3, row.data(), 0);
    EXPECT_EQ(s_screen_width, 0);
    genesis_indexed_sink_adapter(nullptr, 3, row.data(), 10);  // no table: nothing
}

TEST_F(Sinks, ShortRowLeavesTheRestOfTheLine) {
    for (int i = 0; i < 512; ++i) s_framebuf[10 * 512 + i] = 0xAA;
    std::vector<uint8_t> idx(256, 1);
    uint32_t palette[256] = {};
    palette[1] = 0xFF00FF00u;
    own_indexed_sink(nullptr, 10, idx.data(), 256, palette);
    EXPECT_EQ(s_framebuf[10 * 512 + 255], 0xFF00FF00u);
    EXPECT_EQ(s_framebuf[10 * 512 + 256], 0xAAu);
    EXPECT_EQ(s_screen_width, 256);
}

TEST_F(Sinks, EveryIndexTakesItsOwnPaletteEntryAtAnyWidth) {
    // Distinct entries, so a lookup from the wrong quarter shows.
    uint32_t palette[256];
    // The low byte alone makes entries differ; entry 1, for example, is 0xFF0010FE.
    for (int v = 0; v < 256; ++v) palette[v] = 0xFF000000u | (uint32_t)v << 12 | (uint32_t)(255 - v);
    // Runs inside one quarter, every index in order, then quarters mixed pixel by pixel.
    std::vector<uint8_t> idx(512);
    // The last part steps by 67, more than a quarter of 64 entries, so neighbours always fall in
    // different quarters: 192, 3, 70, 137 and so on.
    for (int i = 0; i < 512; ++i) idx[i] = (uint8_t)(i < 64 ? i / 2 : i < 320 ? i - 64 : (i * 67) & 255);
    for (int count : {0, 1, 7, 15, 16, 17, 63, 320, 333, 512}) {
        // Refilled for each count, because pixels left by a shorter pass would equal the expected
        // ones and hide a missing write.
        for (int i = 0; i < 512; ++i) s_framebuf[20 * 512 + i] = 0xAA;
        own_indexed_sink(nullptr, 20, idx.data(), count, palette);
        for (int i = 0; i < 512; ++i) {
            const uint32_t want = i < count ? palette[idx[i]] : 0xAAu;
            ASSERT_EQ(s_framebuf[20 * 512 + i], want) << "count " << count << " pixel " << i;
        }
    }
}

TEST_F(Sinks, ActiveAreaHash) {
    // 286720 is 320 * 224 pixels of 4 bytes.
    EXPECT_EQ(framebuf_active_hash(), fnv_zero_bytes(286720));
    s_framebuf[5 * 512 + 320] = 0xFFFFFFFFu;  // beyond the active width
    s_framebuf[224 * 512] = 0xFFFFFFFFu;      // below the active height
    EXPECT_EQ(framebuf_active_hash(), fnv_zero_bytes(286720));
    s_framebuf[0] = 0x01u;  // first byte in memory is blue
    uint64_t h = 0xcbf29ce484222325ull;
    h ^= 1;
    h *= 0x100000001b3ull;
    // Starts at 1 because byte 0, the only nonzero one, was mixed in above.
    for (size_t i = 1; i < 286720; ++i) h *= 0x100000001b3ull;
    EXPECT_EQ(framebuf_active_hash(), h);
    EXPECT_EQ(s_custom_producer.enabled(nullptr), 0);
}

// A powered-on VDP whose rows are backdrop (colour 3) only: display off.
GenesisVdp *backdrop_only_vdp() {
    GenesisVdp *vdp = &g_machine.vdp;
    std::memset(&g_machine, 0, sizeof g_machine);
    gvdp_power_on(vdp);
    // Set after power-on, which loads register values of its own. Bit 6 of register 1 is the
    // display enable, clear here; 0x81 in register 12 selects the 320-pixel mode.
    vdp->regs[1] = 0x04;
    vdp->regs[7] = 3;
    vdp->regs[12] = 0x81;
    return vdp;
}

TEST_F(Sinks, ComposeLineThroughTheIndexedPath) {
    GenesisVdp *vdp = backdrop_only_vdp();
    // Entry 3 is the backdrop colour chosen in register 7, and 0x000E is full red, hence
    // 0xFFFF0000 across the row.
    colour_cb(nullptr, 3, 0x000E);
    genesis_compose_line(vdp, 9, genesis_indexed_sink_adapter, &s_direct_pixels, &s_custom_producer);
    EXPECT_EQ(s_framebuf[9 * 512 + 0], 0xFFFF0000u);
    EXPECT_EQ(s_framebuf[9 * 512 + 319], 0xFFFF0000u);
    EXPECT_EQ(s_framebuf[9 * 512 + 320], 0u);
    EXPECT_EQ(s_screen_width, 320);

    // A table without an indexed sink takes the ARGB path.
    DirectPixelSink argb_only = s_direct_pixels;
    argb_only.indexed_row = nullptr;
    genesis_compose_line(vdp, 10, genesis_indexed_sink_adapter, &argb_only, nullptr);
    EXPECT_EQ(s_framebuf[10 * 512 + 100], 0xFFFF0000u);
}

// A line drawn again from the same indexed row still follows a colour change
// and whatever the ARGB path wrote over it.
TEST_F(Sinks, ALineDrawnAgainFollowsTheColoursAndTheArgbPath) {
    GenesisVdp *vdp = backdrop_only_vdp();
    auto draw = [&] { genesis_compose_line(vdp, 9, genesis_indexed_sink_adapter, &s_direct_pixels, &s_custom_producer); };
    colour_cb(nullptr, 3, 0x000E);
    draw();
    draw();
    EXPECT_EQ(s_framebuf[9 * 512 + 200], 0xFFFF0000u) << "red twice";
    colour_cb(nullptr, 3, 0x0E00);
    draw();
    EXPECT_EQ(s_framebuf[9 * 512 + 200], 0xFF0000FFu) << "blue after the CRAM write";
    const std::vector<uint32_t> green(320, 0xFF00FF00u);
    own_scanline_sink(nullptr, 9, green.data(), 320);
    draw();
    EXPECT_EQ(s_framebuf[9 * 512 + 200], 0xFF0000FFu) << "blue again over the ARGB row";
}

std::string frame_line(unsigned frame, const uint32_t *px, unsigned stride, unsigned w, unsigned h) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    qz5_write_frame_hash(f, frame, px, stride, w, h);
    // The stream must be closed before buf and len are read, since only a flush or close brings
    // them up to date. The buffer then belongs to the caller, who frees it after copying.
    std::fclose(f);
    std::string s(buf, len);
    std::free(buf);
    return s;
}

std::string hex(const uint8_t d[32]) {
    static const char *k = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) {
        s += k[d[i] >> 4];
        s += k[d[i] & 15];
    }
    return s;
}

TEST(FrameHash, PixelConversionAndRamOrder) {
    std::memset(g_ram, 0, kRamSize);
    g_ram[0] = 0x12;
    g_ram[1] = 0x34;
    static uint8_t swapped[kRamSize];
    // The RAM digest is taken with the bytes of each pair exchanged, so 12 34 is hashed as 34 12.
    swapped[0] = 0x34;
    swapped[1] = 0x12;
    uint8_t ram_digest[32];
    tmod_sha256_compute(swapped, kRamSize, ram_digest);

    // White, red, mid-grey: FFFF, F800, 8410, low byte first.
    const uint32_t px[3] = {0xFFFFFFFFu, 0xFFFF0000u, 0xFF808080u};
    const uint8_t bytes[6] = {0xFF, 0xFF, 0x00, 0xF8, 0x10, 0x84};
    uint8_t pic[32];
    tmod_sha256_compute(bytes, sizeof bytes, pic);
    EXPECT_EQ(frame_line(1, px, 3, 3, 1), "1,3,1," + hex(pic) + "," + hex(ram_digest) + "\n");

    // 320 pixels in a 512 stride: 640 bytes a row; the stride tail is unseen.
    static uint32_t big[512 * 2];
    for (auto &p : big) p = 0xFFFFFFFFu;
    std::vector<uint8_t> ff(640 * 2, 0xFF);
    tmod_sha256_compute(ff.data(), ff.size(), pic);
    const std::string line = frame_line(7, big, 512, 320, 2);
    // The prefix "7,320,2," is 8 characters long, followed by 64 hex digits of picture digest.
    EXPECT_EQ(line.substr(0, 8 + 64), "7,320,2," + hex(pic));
    EXPECT_EQ(line.size(), std::string("7,320,2,").size() + 64 + 1 + 64 + 1);

    // With no rows the picture digest is that of an empty message.
    tmod_sha256_compute(nullptr, 0, pic);
    EXPECT_EQ(frame_line(2, big, 512, 320, 0).substr(0, 8 + 64), "2,320,0," + hex(pic));
}

TEST(FrameHashDeath, WidthBeyondTheStrideEndsTheRun) {
    static uint32_t px[1024];
    // EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test program; both
    // the exit code and the stderr text must match.
    EXPECT_EXIT(frame_line(1, px, 513, 513, 1), ::testing::ExitedWithCode(2), "Unsupported comparison width 513");
}

}  // namespace
