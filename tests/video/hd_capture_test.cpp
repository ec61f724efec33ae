// HD frame capture: slot protocol, withdraw rules, interning caches, and the
// captured spans composed back into the picture the CPU renderer drew.
#include <gtest/gtest.h>

#include <vector>

#include "hd_compose.h"
#include "hd_scenes.h"

namespace {

using HdCaptureTest = HdSceneFixture;

// Every scene's captured frame, composed on the processor, equals the frame
// buffer the scanline renderer filled.
TEST_F(HdCaptureTest, ComposedCaptureEqualsCpuFrameForEveryScene) {
    for (HdScene scene : {HdScene::Planes, HdScene::ShadowHighlight, HdScene::H32, HdScene::Pillarbox,
                          HdScene::Interlace}) {
        SCOPED_TRACE(hd_scene_name(scene));
        SetUp();
        build(scene);
        const int height = render_frame();
        const HdFrame *f = gvdp_hd_acquire();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(hd_frame_acceptable(f));
        EXPECT_EQ((int)f->width, s_screen_width);
        EXPECT_EQ((int)f->height, height);
        // The scene is drawn from spans of all three layers (and operators).
        uint32_t sprite_spans = 0, operators = 0;
        for (uint32_t y = 0; y < f->height; ++y) sprite_spans += f->rows[y].w[kHdRowCountS];
        for (uint32_t k = 0; k < f->height * kHdColumns; ++k) operators += f->operators[k] != 0;
        EXPECT_GT(f->total_spans, f->height * 40);
        EXPECT_GT(sprite_spans, 20u);
        if (scene == HdScene::ShadowHighlight) {
            EXPECT_GT(operators, 5u);
        }
        std::vector<uint32_t> ref((size_t)f->width * f->height);
        hd_compose_reference(f, ref.data(), f->width);
        int mismatches = 0;
        for (uint32_t y = 0; y < f->height; ++y)
            for (uint32_t x = 0; x < f->width; ++x)
                if (ref[y * f->width + x] != s_framebuf[y * s_frame_stride + x] && mismatches++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " ref " << std::hex << ref[y * f->width + x]
                                  << " cpu " << s_framebuf[y * s_frame_stride + x];
        EXPECT_EQ(mismatches, 0);
        gvdp_hd_release(f);
        TearDown();
    }
}

TEST_F(HdCaptureTest, InterlacedFramePublishesOnlyAfterAllRows) {
    build(HdScene::Interlace);
    for (int line = 0; line < 223; ++line)
        genesis_compose_line(vdp, line, genesis_indexed_sink_adapter, &s_direct_pixels, &s_custom_producer);
    EXPECT_EQ(gvdp_hd_acquire(), nullptr);
    genesis_compose_line(vdp, 223, genesis_indexed_sink_adapter, &s_direct_pixels, &s_custom_producer);
    const HdFrame *f = gvdp_hd_acquire();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->height, 448u);
    EXPECT_EQ(f->lines_completed, 448u);
    gvdp_hd_release(f);
}

TEST_F(HdCaptureTest, RowLengthChangeMidFrameWithdrawsThisAndThePublishedFrame) {
    build(HdScene::Planes);
    render_frame();
    const HdFrame *first = gvdp_hd_acquire();
    ASSERT_NE(first, nullptr);
    gvdp_hd_release(first);
    for (int line = 0; line < 224; ++line) {
        if (line == 100) reg(12, 0x00);  // H32 from here
        sprite_parse(vdp, line);
        genesis_compose_line(vdp, line, genesis_indexed_sink_adapter, &s_direct_pixels, &s_custom_producer);
        if (line == 100) {
            EXPECT_EQ(s_published.load(), -1);
        }
    }
    EXPECT_EQ(gvdp_hd_acquire(), nullptr);
}

TEST_F(HdCaptureTest, SpanLimitCountsMergedSpansOnce) {
    build(HdScene::Planes);
    gvdp_hd_begin_row(vdp, 0, 512, 0, 512, 0, 0, 1, 0);
    // Adjacent pieces of one pattern row merge into one span.
    gvdp_hd_emit(0, 0, 3, 0x12345678, 0, 0, 16, 1, 0xFF);
    gvdp_hd_emit(0, 3, 5, 0x12345678, 3, 0, 16, 1, 0xFF);
    EXPECT_EQ(g_gvdp_hd_capture_active, 1);
    for (int i = 1; i < (int)kHdLineSpans; ++i) gvdp_hd_emit(0, i % 500, 1, 0x11111111u * (i % 3), 0, 0, 0, 0, 0xFF);
    EXPECT_EQ(g_gvdp_hd_capture_active, 1) << "584 spans fit";
    gvdp_hd_emit(0, 501, 1, 0x22222222, 0, 0, 0, 0, 0xFF);
    EXPECT_EQ(g_gvdp_hd_capture_active, 0) << "the 585th withdraws";
    EXPECT_EQ(s_published.load(), -1);
}

TEST_F(HdCaptureTest, PalettesAreListedOncePerFrameAndTheOverflowFails) {
    build(HdScene::Planes);
    render_frame();
    const HdFrame *f = gvdp_hd_acquire();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->new_palettes, 1u) << "one palette on all lines";
    for (uint32_t y = 1; y < f->height; ++y) EXPECT_EQ(f->rows[y].w[kHdRowPalette], f->rows[0].w[kHdRowPalette]);
    gvdp_hd_release(f);

    // 1,025 distinct palettes in one frame: the 1,025th fails and withdraws
    // (the frame published before is withdrawn with it).
    uint32_t palette[256] = {};
    gvdp_hd_begin_row(vdp, 0, 320, 0, 320, 0, 0, 0, 0);
    gvdp_hd_end_row();
    for (int k = 0; k < 1024; ++k) {
        palette[0] = (uint32_t)k + 1000;
        gvdp_hd_palette(0, palette);
    }
    EXPECT_NE(s_published.load(), -1) << "1,024 fit";
    palette[0] = 7;
    gvdp_hd_palette(0, palette);
    EXPECT_EQ(s_published.load(), -1);
}

TEST_F(HdCaptureTest, PatternKeepsItsSlotAndIsNewInConsecutiveFrames) {
    build(HdScene::Planes);
    render_frame();
    const HdFrame *a = gvdp_hd_acquire();
    ASSERT_NE(a, nullptr);
    const uint32_t slot = a->spans[a->rows[0].w[kHdRowFirstA]].pattern;
    const uint32_t word = a->patterns[slot];
    const uint64_t serial = a->serial;
    const std::vector<uint32_t> first_list(a->new_pattern_list, a->new_pattern_list + a->new_patterns);
    gvdp_hd_release(a);
    render_frame();
    const HdFrame *b = gvdp_hd_acquire();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->serial, serial + 1);
    EXPECT_EQ(b->patterns[slot], word);
    const std::vector<uint32_t> second_list(b->new_pattern_list, b->new_pattern_list + b->new_patterns);
    EXPECT_EQ(first_list, second_list);
    gvdp_hd_release(b);
}

TEST_F(HdCaptureTest, BorrowedSlotIsKeptAndAllThreeBusyPausesTheCapture) {
    build(HdScene::Planes);
    std::vector<const HdFrame *> held;
    for (int k = 0; k < 3; ++k) {
        render_frame();
        const HdFrame *f = gvdp_hd_acquire();
        ASSERT_NE(f, nullptr) << "frame " << k;
        for (const HdFrame *h : held) EXPECT_NE(h, f) << "a borrowed slot is never rebuilt";
        held.push_back(f);
    }
    // All three borrowed: nothing is captured and nothing is published.
    render_frame();
    EXPECT_EQ(s_published.load(), -1);
    EXPECT_EQ(gvdp_hd_acquire(), nullptr);
    for (const HdFrame *f : held) gvdp_hd_release(f);
    render_frame();
    const HdFrame *f = gvdp_hd_acquire();
    EXPECT_NE(f, nullptr);
    gvdp_hd_release(f);
}

TEST_F(HdCaptureTest, ResetForgetsPublishedAndBuildingFrames) {
    build(HdScene::Planes);
    render_frame();
    genesis_compose_line(vdp, 0, genesis_indexed_sink_adapter, &s_direct_pixels, &s_custom_producer);
    gvdp_hd_reset();
    EXPECT_EQ(gvdp_hd_acquire(), nullptr);
    for (uint32_t i = 0; i < kHdSlots; ++i) EXPECT_EQ(s_frames[i].state.load(), 0);
}

TEST_F(HdCaptureTest, SideBlankingAndHostSpritesWithdraw) {
    build(HdScene::Planes);
    // A host sprite hook that draws one pixel.
    s_host_sprites = [](void *, const uint8_t *, HostSpriteRow *rec) {
        if (rec->row == 50) {
            rec->idx[rec->origin + 10] = 5;
            rec->op[rec->origin + 10] = 1;
        }
    };
    render_frame();
    EXPECT_EQ(gvdp_hd_acquire(), nullptr);
    s_host_sprites = [](void *, const uint8_t *, HostSpriteRow *) {};
    render_frame();
    const HdFrame *f = gvdp_hd_acquire();
    EXPECT_NE(f, nullptr) << "a hook that changes nothing keeps the capture";
    gvdp_hd_release(f);
    s_host_sprites = nullptr;
}

// ---- interning caches --------------------------------------------------------

struct SmallCache {
    HdCacheEntry entries[4] = {};
    uint32_t table[8] = {};
    uint32_t items[4] = {};
    HdInternCache c = {entries, table, items, 4, 8, 1, 0, 0};
    uint32_t put(uint64_t key, uint64_t serial, uint32_t *fresh) {
        const uint32_t item = (uint32_t)key;
        return cache_intern(&c, key, &item, fresh, serial);
    }
};

TEST(HdInternCache, HitsMissesEvictionAndTombstones) {
    SmallCache s;
    uint32_t fresh;
    for (uint64_t k = 1; k <= 4; ++k) {
        EXPECT_EQ(s.put(k, 1, &fresh), k - 1);
        EXPECT_EQ(fresh, 1u);
    }
    EXPECT_EQ(s.put(2, 1, &fresh), 1u);
    EXPECT_EQ(fresh, 0u) << "seen already in this frame";
    EXPECT_EQ(s.put(5, 1, &fresh), kHdNoSlot) << "all four in use by the current frame";
    // Next frame: the item seen again is new for it and keeps its slot.
    EXPECT_EQ(s.put(3, 2, &fresh), 2u);
    EXPECT_EQ(fresh, 1u);
    // A miss evicts the first entry the clock hand reaches that the frame
    // does not use (entry 0, key 1); its probe slot becomes a tombstone.
    EXPECT_EQ(s.put(9, 2, &fresh), 0u);
    EXPECT_EQ(fresh, 1u);
    EXPECT_EQ(s.c.tombstones, 1u);
    EXPECT_EQ(s.put(3, 2, &fresh), 2u) << "the frame's own entries stay";
    EXPECT_EQ(fresh, 0u);
    // The evicted key comes back in another entry, reusing the tombstone or an empty slot.
    EXPECT_NE(s.put(1, 2, &fresh), 0u);
    EXPECT_EQ(fresh, 1u);
}

TEST(HdInternCache, RehashClearsTombstonesAndKeepsLiveEntries) {
    SmallCache s;
    uint32_t fresh;
    for (uint64_t serial = 1; serial <= 6; ++serial) s.put(100 + serial, serial, &fresh);
    ASSERT_GE(s.c.tombstones, 2u);
    cache_rehash(&s.c);
    EXPECT_EQ(s.c.tombstones, 0u);
    int live = 0;
    for (uint32_t t : s.table) {
        EXPECT_NE(t, 0xFFFFFFFFu);
        live += t != 0;
    }
    EXPECT_EQ(live, 4);
    // Every live entry is still found where it is.
    for (uint32_t e = 0; e < 4; ++e) {
        const uint32_t slot = s.put(s.entries[e].key, 7, &fresh);
        EXPECT_EQ(slot, e);
    }
}

TEST(HdInternCache, FullTableWithoutEmptySlotFails) {
    HdCacheEntry entries[2] = {};
    uint32_t table[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t items[2] = {};
    HdInternCache c = {entries, table, items, 2, 2, 1, 0, 2};
    uint32_t fresh, item = 7;
    // Tombstones only: the first is the insertion point.
    EXPECT_NE(cache_intern(&c, 7, &item, &fresh, 1), kHdNoSlot);
    EXPECT_EQ(c.tombstones, 1u);
    HdInternCache empty = {entries, table, items, 2, 0, 1, 0, 0};
    EXPECT_EQ(cache_intern(&empty, 7, &item, &fresh, 1), kHdNoSlot);
}

}  // namespace
