// Sprites: per-line limits, pixel budget, masking, collisions, the table cache.
#include "vdp_fixture.h"

namespace {

struct Sprites : VdpFixture {
    void SetUp() override {
        VdpFixture::SetUp();
        standard_mode();
        // A 4-cell-wide sprite uses four tiles in a row: 1-4 colour 1, 5-8 colour 2.
        for (int t = 1; t <= 4; ++t) solid_tile(t, 1);
        for (int t = 5; t <= 8; ++t) solid_tile(t, 2);
        vram_fill_words(0xA800, 0, 80 * 4);
    }
    // Chain entries 0..n-1 in order.
    void chain(int n, int y, int size, uint16_t tile, int x0, int dx) {
        for (int i = 0; i < n; ++i) sprite(0xA800, i, y, size, i + 1 < n ? i + 1 : 0, tile, x0 + i * dx);
    }
    int opaque(const std::vector<uint8_t> &row) {
        int n = 0;
        for (uint8_t v : row) n += v != 0;
        return n;
    }
};

TEST_F(Sprites, PerLineLimitH40AndH32) {
    struct Case { int h40; int limit; };
    for (const Case c : {Case{1, 20}, Case{0, 16}}) {
        reg(12, c.h40 ? 0x81 : 0x00);
        vram_fill_words(0xA800, 0, 80 * 4);
        // 22 one-cell sprites side by side on lines 0-7.
        chain(22, 0, 0, 0x0001, 0, 8);
        vdp->sprite_overflow = 0;
        sprite_parse(vdp, 3);
        EXPECT_EQ(s_obj_count[1], c.limit);
        EXPECT_EQ(vdp->sprite_overflow, 1);
        const auto out = render(3);
        EXPECT_EQ(opaque(out), c.limit * 8);
    }
}

TEST_F(Sprites, LinkWalkStopsAtLinkZeroOrOutOfRange) {
    sprite(0xA800, 0, 0, 0, 5, 0x0001, 0);
    sprite(0xA800, 5, 0, 0, 90, 0x0001, 16);  // link beyond 80 ends the list
    sprite(0xA800, 6, 0, 0, 0, 0x0001, 32);
    sprite_parse(vdp, 0);
    ASSERT_EQ(s_obj_count[0], 2);
    EXPECT_EQ(s_obj[0][0].index, 0);
    EXPECT_EQ(s_obj[0][1].index, 5);
    EXPECT_EQ(vdp->sprite_overflow, 0);
}

TEST_F(Sprites, MaskingNeedsAnEarlierSpriteOrACarriedState) {
    // The previous row reached the budget and the width: a first sprite at x
    // word 0 hides the whole row.
    sprite(0xA800, 0, 20, 0x00, 1, 0x0001, -128);
    sprite(0xA800, 1, 20, 0x00, 0, 0x0005, 100);
    s_spr_mask_armed = 1;
    EXPECT_EQ(opaque(render_with_sprites(20)), 0);
    // Without the carried state the same list shows its second sprite.
    s_spr_mask_armed = 0;
    auto row = render_with_sprites(20);
    EXPECT_EQ(opaque(row), 8);
    EXPECT_EQ(row[100], 2);
    // A mask after a visible sprite hides the sprites after it.
    vram_fill_words(0xA800, 0, 80 * 4);
    sprite(0xA800, 0, 20, 0x00, 1, 0x0001, 10);
    sprite(0xA800, 1, 20, 0x00, 2, 0x0001, -128);
    sprite(0xA800, 2, 20, 0x00, 0, 0x0005, 100);
    row = render_with_sprites(20);
    EXPECT_EQ(opaque(row), 8);
    EXPECT_EQ(row[100], 0);
}

TEST_F(Sprites, TenWideSpritesThenMaskHidesTheNextRow) {
    // Line 0: ten 4-cell sprites, one line band only (1 cell tall, y 0).
    // Line 8: a mask at x word 0 first, then a sprite.
    for (int i = 0; i < 10; ++i) sprite(0xA800, i, 0, 0x0C, i + 1, 0x0001, i * 32);
    sprite(0xA800, 10, 8, 0x00, 11, 0x0001, -128);
    sprite(0xA800, 11, 8, 0x00, 0, 0x0005, 50);
    auto r7 = render_with_sprites(7);
    EXPECT_EQ(opaque(r7), 320);
    EXPECT_EQ(s_spr_mask_armed, 1);
    EXPECT_EQ(opaque(render_with_sprites(8)), 0);
    EXPECT_EQ(s_spr_mask_armed, 0);
}

TEST_F(Sprites, CellsBeyondTheBudgetAreDropped) {
    // Nine 4-cell sprites (288 px), a 2-cell one off the left edge (still
    // counted), then a 4-cell one: 336 px, so its two right cells come off.
    for (int i = 0; i < 9; ++i) sprite(0xA800, i, 0, 0x0C, i + 1, 0x0001, i * 32);
    sprite(0xA800, 9, 0, 0x04, 10, 0x0001, -100);
    sprite(0xA800, 10, 0, 0x0C, 0, 0x0005, 288);
    const auto row = render_with_sprites(0);
    EXPECT_EQ(hex_row(row, 286, 290), "01010202");
    EXPECT_EQ(hex_row(row, 302, 306), "02020000");
    EXPECT_EQ(vdp->sprite_overflow, 1);
    EXPECT_EQ(s_spr_mask_armed, 1);  // budget and row width both reached
    // Lines with no sprite carry nothing on, neither pixels nor the mask.
    for (int line : {100, 101}) {
        EXPECT_EQ(opaque(render_with_sprites(line)), 0) << line;
        EXPECT_EQ(s_spr_mask_armed, 0) << line;
        s_spr_mask_armed = 1;
    }
}

TEST_F(Sprites, CollisionOnlyForOpaqueOverlap) {
    // Tile 9: left half opaque, right half transparent.
    command(1, 9 * 32);
    for (int r = 0; r < 8; ++r) {
        gvdp_write_data(vdp, 0x3333);
        gvdp_write_data(vdp, 0x0000);
    }
    sprite(0xA800, 0, 0, 0, 1, 0x0009, 10);
    sprite(0xA800, 1, 0, 0, 0, 0x0005, 14);  // overlaps the transparent half only
    auto row = render_with_sprites(0);
    EXPECT_EQ(vdp->sprite_collision, 0);
    EXPECT_EQ(row[13], 3);
    EXPECT_EQ(row[14], 2);
    sprite(0xA800, 1, 0, 0, 0, 0x0005, 12);
    row = render_with_sprites(0);
    EXPECT_EQ(vdp->sprite_collision, 1);
    EXPECT_EQ(row[12], 3);  // the earlier sprite shows
    EXPECT_EQ(row[17], 2);
    gvdp_read_status(vdp);
    EXPECT_EQ(vdp->sprite_collision, 0);
}

TEST_F(Sprites, MovedTableKeepsCachedPositionsButNewTiles) {
    sprite(0xA800, 0, 0, 0, 0, 0x0001, 0);
    // A copy at $A400 whose y, size and link would say "line 50", x 64, tile 2.
    sprite(0xA400, 0, 50, 0, 0, 0x0005, 64);
    reg(5, 0x52);  // $A400, entries not rewritten since
    auto row = render_with_sprites(0);  // cached y = line 0
    EXPECT_EQ(row[64], 2);  // tile and x come from the new table
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(opaque(render_with_sprites(50)), 0);
}

TEST_F(Sprites, TableChangeBetweenLinesShowsAtOnce) {
    // One cell of colour 1 at x 16 on lines 0-7.
    sprite(0xA800, 0, 0, 0, 0, 0x0001, 16);
    EXPECT_EQ(hex_row(render_with_sprites(2), 14, 18), "00000101");
    // Moved down to line 40 through the data port before the next line.
    sprite(0xA800, 0, 40, 0, 0, 0x0001, 16);
    EXPECT_EQ(opaque(render_with_sprites(3)), 0);
    EXPECT_EQ(hex_row(render_with_sprites(40), 14, 18), "00000101");
    // Power-on clears the table record: nothing is left on line 40.
    std::memset(vdp->sat_cache, 0, sizeof vdp->sat_cache);
    gvdp_power_on(vdp);
    EXPECT_EQ(opaque(render_with_sprites(40)), 0);
}

TEST_F(Sprites, EightySpritesFlippedMultiCell) {
    // A 2x2-cell sprite whose four cells are tiles 4..7 (column-major), each
    // a solid colour 4..7; flipped both ways the order reverses.
    for (int t = 4; t < 8; ++t) solid_tile(t, t);
    sprite(0xA800, 0, 0, 0x05, 0, 0x0004, 0);
    auto row = render_with_sprites(0);
    EXPECT_EQ(hex_row(row, 6, 10), "04040606");
    row = render_with_sprites(8);
    EXPECT_EQ(hex_row(row, 6, 10), "05050707");
    sprite(0xA800, 0, 0, 0x05, 0, 0x1804, 0);
    row = render_with_sprites(0);
    EXPECT_EQ(hex_row(row, 6, 10), "07070505");

    // All 80 entries chained, four to a band of lines: every line has at most 4.
    vram_fill_words(0xA800, 0, 80 * 4);
    for (int i = 0; i < 80; ++i) sprite(0xA800, i, (i / 4) * 8, 0, i + 1 < 80 ? i + 1 : 0, 0x0001, (i % 4) * 40);
    for (int line = 0; line < 160; line += 8) {
        sprite_parse(vdp, line);
        EXPECT_EQ(s_obj_count[line & 1], 4) << line;
    }
    EXPECT_EQ(vdp->sprite_overflow, 0);
}

TEST_F(Sprites, InterlaceListComesFromVram) {
    reg(12, 0x87);
    // 64-byte tile 1: solid colour 1.
    vram_fill_words(64, 0x1111, 32);
    // y field in double-resolution lines + 256: row 20, 1 cell = 16 rows.
    vram(0xA800, {(uint16_t)(20 + 256), 0x0000, 0x0001, 128 + 40});
    EXPECT_EQ(opaque(render(19)), 0);
    EXPECT_EQ(opaque(render(20)), 8);
    EXPECT_EQ(opaque(render(35)), 8);
    EXPECT_EQ(opaque(render(36)), 0);
}

TEST_F(Sprites, FourCellRowKeepsPixelOrderOperatorsAndCollisions) {
    // Row 0 of tiles 10-13, one 4-cell-wide sprite row; tile 14 for a
    // one-cell sprite listed before it, across pixels 12-19 of that row.
    vram(10 * 32, {0x1234, 0x5600});
    vram(11 * 32, {0x789A, 0xBCDE});
    vram(12 * 32, {0x0000, 0x0000});
    vram(13 * 32, {0xEF0E, 0xF001});
    vram(14 * 32, {0x1234, 0x5600});
    struct Case {
        uint8_t mode4;   // register 12
        uint16_t tile;   // first sprite's tile word: palette 3 always
        const char *flags, *idx;  // the 32 layer pixels from x 16; idx "--" where no colour shows
    };
    const Case cases[] = {
        // Plain order, no operators: colours 14/15 are colours; the earlier
        // sprite keeps pixels 12-17.
        {0x81, 0x600A, "0303030303030000030303030303030303030000000000000303000303000003",
         "313233343536----3738393A010203040506------------3E3F--3E3F----31"},
        // Flipped, high, shadow/highlight: 14 highlights, 15 shadows.
        {0x89, 0xE80A, "0700000D15000D15000000000303030303030707070707070000070707070707",
         "31----------------------0102030405063C3B3A393837----363534333231"},
    };
    for (const Case &c : cases) {
        reg(12, c.mode4);
        sprite(0xA800, 0, 0, 0x00, 1, 0x000E, 28);
        sprite(0xA800, 1, 0, 0x0C, 0, c.tile, 16);
        vdp->sprite_collision = 0;
        sprite_parse(vdp, 0);
        sprite_render_line(vdp, 0, 320, 0);
        std::string flags, idx;
        for (int k = 16; k < 48; ++k) {
            flags += hex_row({s_spr_flags[k]}, 0, 1);
            idx += (s_spr_flags[k] & kSprColour) ? hex_row({s_spr_idx[k]}, 0, 1) : "--";
        }
        EXPECT_EQ(flags, c.flags) << c.tile;
        EXPECT_EQ(idx, c.idx) << c.tile;
        EXPECT_EQ(vdp->sprite_collision, 1) << c.tile;
    }
}

}  // namespace
