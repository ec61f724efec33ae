// Ports, registers, DMA, status word and HV counter.
#include <algorithm>
#include <random>

#include "vdp_fixture.h"

namespace {

using Ports = VdpFixture;

uint16_t vram_word(const GenesisVdp *v, uint16_t a) { return (uint16_t)(v->vram[a] << 8 | v->vram[a + 1]); }

TEST_F(Ports, OddVramWriteSwapsBytesAndReadIgnoresOddBit) {
    vram(0x1001, {0x1234});
    EXPECT_EQ(vdp->vram[0x1000], 0x34);
    EXPECT_EQ(vdp->vram[0x1001], 0x12);
    command(0, 0x1001);
    EXPECT_EQ(gvdp_read_data(vdp), 0x3412);
    EXPECT_EQ(vdp->addr, 0x1003);
}

TEST_F(Ports, FillOfLengthOne) {
    reg(1, 0x54);  // DMA enable
    reg(19, 1);
    reg(20, 0);
    reg(23, 0x80);
    command(0x21, 0x1000);
    EXPECT_EQ(vdp->fill_pending, 1);
    gvdp_write_data(vdp, 0xAB12);
    EXPECT_EQ(vram_word(vdp, 0x1000), 0xAB12);
    EXPECT_EQ(vdp->vram[0x1003], 0xAB);
    EXPECT_EQ(vdp->vram[0x1002], 0x00);
    EXPECT_EQ(vdp->addr, 0x1004);
    EXPECT_EQ(vdp->fill_pending, 0);
}

TEST_F(Ports, RegisterWordAfterFirstCommandWordIsSecondWord) {
    gvdp_write_ctrl(vdp, 0x4000);  // VRAM write, address 0 (first word)
    gvdp_write_ctrl(vdp, 0x8F04);  // would be "register 15 = 4"
    EXPECT_EQ(vdp->regs[15], 2);
    EXPECT_EQ(vdp->ctrl_pending, 0);
    EXPECT_EQ(vdp->addr, 0x0000);  // bits 0-1 of $8F04 are 0
    EXPECT_EQ(vdp->code, 0x01);    // bits 4-7 of $8F04 are 0 -> CD5..CD2 = 0
}

TEST_F(Ports, CramAndVsramMasksAndRanges) {
    cram(64 + 5, 0xFFFF);  // address wraps to entry 5
    EXPECT_EQ(vdp->cram[5], 0x0EEE);
    EXPECT_EQ(s_cram_argb[5], 0xFFFFFFFFu);
    EXPECT_EQ(s_cram_argb[5 + 64], 0xFF828282u);
    EXPECT_EQ(s_cram_argb[5 + 128], 0xFFFFFFFFu);
    cram(6, 0x000E);  // red level 7
    EXPECT_EQ(s_cram_argb[6], 0xFFFF0000u);
    EXPECT_EQ(s_cram_argb[kIndexBlack], 0xFF000000u);

    vsram(39, 0xFFFF);
    EXPECT_EQ(vdp->vsram[39], 0x03FF);
    const GenesisVdp before = *vdp;
    vsram(40, 0x1234);  // address 80: dropped
    EXPECT_EQ(0, std::memcmp(before.vsram, vdp->vsram, sizeof before.vsram));
    command(4, 80);
    EXPECT_EQ(gvdp_read_data(vdp), 0);
    command(4, 78);
    EXPECT_EQ(gvdp_read_data(vdp), 0x03FF);
}

TEST_F(Ports, CramReadMixesFifoBits) {
    cram(1, 0xF357);  // stored as $0246; the fifo keeps the word as written
    gvdp_write_data(vdp, 0x0000);
    gvdp_write_data(vdp, 0x0000);
    gvdp_write_data(vdp, 0x0000);
    // fifo_pos now names the oldest word: $F357.
    command(8, 2);
    EXPECT_EQ(gvdp_read_data(vdp), 0x0246 | (0xF357 & 0xF111));
}

TEST_F(Ports, StatusWordFlags) {
    standard_mode();
    vdp->vint_pending = 1;
    vdp->sprite_overflow = 1;
    vdp->sprite_collision = 1;
    g_clock.cpu_master = 38 * 3420;  // display line 0, start of line: not blanking
    uint16_t s = gvdp_read_status(vdp);
    EXPECT_EQ(s, 0x3600 | 0x80 | 0x40 | 0x20);
    s = gvdp_read_status(vdp);
    EXPECT_EQ(s, 0x3600 | 0x80);
    g_clock.cpu_master = 38 * 3420 + 228;  // H40 horizontal blanking starts
    EXPECT_EQ(gvdp_read_status(vdp) & 0x04, 0x04);
    g_clock.cpu_master = 38 * 3420 + 872;
    EXPECT_EQ(gvdp_read_status(vdp) & 0x04, 0);
    g_clock.access_cost = 1;  // access time 7 clocks later
    g_clock.cpu_master = 38 * 3420 + 221;
    EXPECT_EQ(gvdp_read_status(vdp) & 0x04, 0x04);
    reg(1, 0x04);  // display off: vertical blanking on every line
    EXPECT_EQ(gvdp_read_status(vdp) & 0x08, 0x08);
    EXPECT_EQ(gvdp_peek_status(vdp) & 0x08, 0);
}

TEST_F(Ports, HvCounterJumps) {
    struct Case { int h40; uint64_t clock; uint16_t hv; };
    const uint64_t line0 = 38 * 3420;  // frame-clock line 38 shows display line 0
    const Case cases[] = {
        {0, line0 + 0, 0x0085},         {0, line0 + 14 * 20, 0x0093}, {0, line0 + 15 * 20, 0x00E9},
        {0, line0 + 3419, 0x0084},      {1, line0 + 0, 0x00A5},       {1, line0 + 271, 0x00B5},
        {1, line0 + 272, 0x00B6},       {1, line0 + 279, 0x00B6},     {1, line0 + 280, 0x00E4},
        {1, line0 + 651, 0x00F7},       {1, line0 + 652, 0x00F8},     {1, line0 + 3419, 0x00A4},
    };
    for (const Case &c : cases) {
        reg(12, c.h40 ? 0x81 : 0x00);
        g_clock.cpu_master = c.clock;
        EXPECT_EQ(gvdp_read_hv_counter(vdp), c.hv) << "clock " << c.clock << " h40 " << c.h40;
    }
    reg(12, 0x00);
    g_clock.cpu_master = 10 * 3420;  // display line 234
    EXPECT_EQ(gvdp_read_hv_counter(vdp) >> 8, 234);
    g_clock.cpu_master = 11 * 3420;  // display line 235 reads as -27 = 229
    EXPECT_EQ(gvdp_read_hv_counter(vdp) >> 8, 229);
    g_clock.cpu_master = 37 * 3420;  // display line 261
    EXPECT_EQ(gvdp_read_hv_counter(vdp) >> 8, 255);
}

// DMA source: a word per address, the low 16 bits of the address halved.
uint16_t test_source(void *, uint32_t address) { return (uint16_t)(address >> 1); }

struct DmaCase {
    const char *name;
    uint64_t start;     // g_clock.cpu_master
    int display;        // register 1 bit 6
    int length;
    int code;           // 1 VRAM, 3 CRAM
    int cost;           // g_clock.access_cost
    uint64_t expected;  // g_clock.cpu_master after
};

TEST_F(Ports, DmaDurations) {
    const DmaCase cases[] = {
        // Blanking window: 102 words a line; 100 words take 100*3420/102.
        {"vram-blank", 0, 1, 100, 1, 4, 0 + 3352},
        // Active lines at 9 words: 9 + 9 + 2 -> two lines and 2*3420/9; three
        // segments, so the access cost (28 clocks) comes off.
        {"vram-active", 126540, 1, 20, 1, 4, 126540 + 2 * 3420 + 760 - 28},
        // Exactly two lines' worth ends at the second line end.
        {"vram-active-exact", 126540, 1, 18, 1, 4, 126540 + 2 * 3420 - 28},
        // Display off: 102 words a line on active lines too.
        {"vram-off", 126540, 0, 102, 1, 0, 126540 + 3420},
        // CRAM on an active line: 18 words a line.
        {"cram-active", 126540 + 1710, 1, 9, 3, 0, 126540 + 1710 + 1710},
        // Started mid-line: the first segment is the rest of the line (1710
        // clocks move 4 words); 1 more word at 3420/9 = 380.
        {"vram-mid-line", 126540 + 1710, 1, 5, 1, 2, 126540 + 3420 + 380 - 14},
    };
    for (const DmaCase &c : cases) {
        SetUp();
        vdp->dma_read = test_source;
        reg(12, 0x81);
        reg(1, c.display ? 0x54 : 0x14);
        reg(19, c.length & 0xFF);
        reg(20, c.length >> 8);
        reg(21, 0);
        reg(22, 0);
        reg(23, 0);
        g_clock.cpu_master = c.start;
        g_clock.access_cost = c.cost;
        command(0x20 | c.code, 0);
        EXPECT_EQ(g_clock.cpu_master, c.expected) << c.name;
        EXPECT_EQ(vdp->dma_busy, 0) << c.name;
    }
}

TEST_F(Ports, DmaSourceWrapsInside128KiBlock) {
    vdp->dma_read = test_source;
    reg(1, 0x54);
    reg(19, 3);
    reg(20, 0);
    // Source $01FFFC: words from $01FFFC, $01FFFE, then back to $000000.
    reg(21, 0xFE);
    reg(22, 0xFF);
    reg(23, 0x00);
    command(0x21, 0x2000);
    EXPECT_EQ(vram_word(vdp, 0x2000), 0xFFFE);
    EXPECT_EQ(vram_word(vdp, 0x2002), 0xFFFF);
    EXPECT_EQ(vram_word(vdp, 0x2004), 0x0000);
    EXPECT_EQ(vdp->addr, 0x2006);
}

TEST_F(Ports, DmaWithoutReaderDoesNothing) {
    reg(1, 0x54);
    reg(19, 4);
    g_clock.cpu_master = 1000;
    command(0x21, 0x0000);
    EXPECT_EQ(g_clock.cpu_master, 1000u);
    EXPECT_EQ(vdp->dma_busy, 0);
    EXPECT_EQ(vdp->addr, 0x0000);
}

TEST_F(Ports, CopyAndFillBusyTime) {
    reg(12, 0x81);
    vram(0x3000, {0x1122, 0x3344});
    reg(1, 0x54);
    reg(19, 4);
    reg(20, 0);
    reg(21, 0x00);
    reg(22, 0x30);
    reg(23, 0xC0);
    reg(15, 1);
    const uint64_t t = g_clock.cpu_master;
    command(0x30, 0x4000);
    EXPECT_EQ(g_clock.cpu_master, t);
    EXPECT_EQ(vram_word(vdp, 0x4000), 0x1122);
    EXPECT_EQ(vram_word(vdp, 0x4002), 0x3344);
    EXPECT_EQ(vdp->addr, 0x4004);

    // Fill during the blanking window with the display off: start + 32, then
    // 204 bytes a line; 102 bytes take half a line.
    reg(1, 0x14);
    reg(15, 2);
    reg(19, 102);
    reg(23, 0x80);
    g_clock.cpu_master = 3420;
    command(0x21, 0x5000);
    gvdp_write_data(vdp, 0x7700);
    EXPECT_EQ(fill_busy_until, 3420u + 32 + 1710);
    EXPECT_EQ(g_clock.cpu_master, 3420u);  // the 68000 is not stalled
    EXPECT_EQ(gvdp_read_status(vdp) & 0x02, 0x02);
    g_clock.cpu_master = fill_busy_until;
    EXPECT_EQ(gvdp_read_status(vdp) & 0x02, 0);
}

TEST_F(Ports, SatCacheFollowsWritesInsideTheTable) {
    reg(12, 0x81);
    reg(5, 0x54);  // $A800
    vram(0xA808, {0x1234});
    EXPECT_EQ(vdp->sat_cache[8], 0x12);
    EXPECT_EQ(vdp->sat_cache[9], 0x34);
    vram(0xAC08, {0x5678});  // outside the 1,024-byte table
    EXPECT_EQ(vdp->sat_cache[8], 0x12);
}

TEST_F(Ports, OutputHeight) {
    struct Case { int r1, r12, h; };
    for (const Case c : {Case{0x44, 0x81, 224}, Case{0x4C, 0x81, 240}, Case{0x44, 0x87, 448},
                         Case{0x4C, 0x87, 480}, Case{0x44, 0x83, 224}}) {
        vdp->regs[1] = (uint8_t)c.r1;
        vdp->regs[12] = (uint8_t)c.r12;
        EXPECT_EQ(gvdp_output_height(vdp), c.h);
    }
}

// Frame of line-start work: which display lines fire the H interrupt.
std::vector<int> run_frame_lines(GenesisVdp *vdp) {
    std::vector<int> fired;
    const int V = gvdp_active_lines(vdp);
    for (int k = 0; k < 262; ++k) {
        const int L = (V + k) % 262;
        if (gvdp_line_start(vdp, L)) fired.push_back(L);
    }
    std::sort(fired.begin(), fired.end());
    return fired;
}

TEST_F(Ports, HintCounterWithRegister10AtZeroAnd255) {
    standard_mode();
    reg(10, 0);
    run_frame_lines(vdp);
    std::vector<int> all;
    for (int L = 0; L <= 224; ++L) all.push_back(L);
    EXPECT_EQ(run_frame_lines(vdp), all);  // every active line, and line V (old counter 0)

    reg(10, 255);
    run_frame_lines(vdp);
    EXPECT_TRUE(run_frame_lines(vdp).empty());
    EXPECT_EQ(vdp->hint_counter, 255 - 224);

    reg(10, 3);
    run_frame_lines(vdp);
    const std::vector<int> every4 = run_frame_lines(vdp);
    ASSERT_FALSE(every4.empty());
    EXPECT_EQ(every4.front(), 3);
    EXPECT_EQ(every4[1], 7);
}

TEST_F(Ports, LineStartBlankingFlagsAndSnapshot) {
    standard_mode();
    vsram(0, 0x55);
    EXPECT_EQ(gvdp_line_start(vdp, 224), 1);  // old counter 0
    EXPECT_EQ(vdp->in_vblank, 1);
    EXPECT_EQ(vdp->vint_pending, 1);
    gvdp_line_start(vdp, 261);
    EXPECT_EQ(vdp->in_vblank, 0);
    EXPECT_EQ(s_vsram_line_valid, 1);
    EXPECT_EQ(s_vsram_line[0], 0x55);
    EXPECT_EQ(vdp->vsram_line, 261);
    // A line's recorded display toggle expires on any other line.
    vdp->toggle_line = 5;
    gvdp_line_start(vdp, 5);
    EXPECT_EQ(vdp->toggle_line, 5);
    gvdp_line_start(vdp, 6);
    EXPECT_EQ(vdp->toggle_line, -1);
}

TEST_F(Ports, MidLineDisplayToggleRecordsSpan) {
    standard_mode();
    // Frame-clock line 38 shows display line 0; h = 940 gives x = 26 in H40.
    g_clock.cpu_master = 38 * 3420 + 940;
    reg(1, 0x04);
    EXPECT_EQ(vdp->toggle_line, 0);
    EXPECT_EQ(vdp->toggle_x0, 26);
    EXPECT_EQ(vdp->toggle_x1, 320);
    EXPECT_EQ(vdp->toggle_kind, 1);
    EXPECT_EQ(vdp->regs[1], 0x04);

    g_clock.cpu_master = 39 * 3420 + 940;
    reg(1, 0x44);
    EXPECT_EQ(vdp->toggle_line, 1);
    EXPECT_EQ(vdp->toggle_x0, 0);
    EXPECT_EQ(vdp->toggle_x1, 26);
    EXPECT_EQ(vdp->toggle_kind, 0);

    g_clock.cpu_master = 40 * 3420 + 3400;  // beyond the active part
    reg(1, 0x04);
    EXPECT_EQ(vdp->toggle_kind, 1);
    EXPECT_EQ(vdp->toggle_x0, 320);
    EXPECT_EQ(vdp->toggle_x1, 320);

    vdp->toggle_line = -1;
    g_clock.cpu_master = 41 * 3420 + 500;  // h <= 860 records nothing
    reg(1, 0x44);
    EXPECT_EQ(vdp->toggle_line, -1);
}

// Any sequence of port accesses and any register values stay inside the record.
TEST_F(Ports, RandomPortTrafficStaysInBounds) {
    std::mt19937 rng(12345);
    vdp->dma_read = [](void *, uint32_t a) -> uint16_t { return (uint16_t)(a * 2654435761u >> 7); };
    for (int i = 0; i < 20000; ++i) {
        const uint32_t r = rng();
        g_clock.cpu_master += r & 0x3FF;
        g_clock.access_cost = (int32_t)((r >> 10) & 7);
        switch ((r >> 13) & 7) {
        case 0: gvdp_write_ctrl(vdp, (uint16_t)(0x8000 | ((r >> 16) & 0x1FFF))); break;
        case 1:
        case 2: gvdp_write_ctrl(vdp, (uint16_t)(r >> 16)); break;
        case 3:
        case 4: gvdp_write_data(vdp, (uint16_t)(r >> 16)); break;
        case 5: gvdp_read_data(vdp); break;
        case 6: gvdp_read_status(vdp); gvdp_read_hv_counter(vdp); break;
        default: gvdp_peek_data(vdp); gvdp_peek_status(vdp); break;
        }
        if ((i & 4095) == 7) {
            // Stored images may carry anything in these fields.
            vdp->fifo_pos = rng();
            vdp->toggle_line = (int16_t)(rng() % 300);
            vdp->toggle_x0 = (int16_t)rng();
            vdp->toggle_x1 = (int16_t)rng();
            vdp->toggle_kind = (uint8_t)rng();
        }
        if ((i & 1023) == 0) {
            // A guard band after the widest row: a write past it shows in any
            // build, not only under AddressSanitizer.
            constexpr size_t kGuard = 64;
            std::vector<uint8_t> out(kMaxRowWidth + kGuard, 0xA5);
            for (int L = 0; L < 262; ++L) gvdp_line_start(vdp, L);
            ASSERT_LE(gvdp_output_height(vdp), 480);
            for (int row = 0; row < gvdp_output_height(vdp); ++row) gvdp_render_scanline_body(vdp, row, out.data());
            for (size_t k = kMaxRowWidth; k < out.size(); ++k) ASSERT_EQ(out[k], 0xA5) << "row overrun at " << k;
        }
        ASSERT_LE(vdp->code, 0x3F);
    }
}

}  // namespace
