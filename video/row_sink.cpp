// Row sinks and the host frame buffer.
#include "row_sink.h"

#include <cstring>

#include "hd_capture.h"
#include "vdp.h"
#include "vdp_render.h"
#include "identity_hash.h"

namespace {
alignas(64) uint32_t s_native_storage[kFrameBufWidth * kFrameBufHeight];
alignas(64) uint8_t s_line_indexed[kMaxRowWidth];
alignas(64) uint32_t s_line_argb[kMaxRowWidth];

// What each frame-buffer line was last converted from: the indexed row, under
// s_cram_argb at one serial, to one place. A line drawn again from the same
// bytes and colours (a still picture, a static part of one) already stands in
// the buffer and is not converted again. Only the sinks below write the frame
// buffer; the ARGB sink forgets the line it writes.
struct LineMemo {
    uint64_t serial;  // 0: nothing remembered
    const uint32_t *dst;
    int32_t count;
    alignas(16) uint8_t indexed[kMaxRowWidth];
};
LineMemo s_line_memo[kFrameBufHeight];

// True when the line already holds this row; otherwise remembers it.
bool line_unchanged(uint32_t line, const uint8_t *row, int32_t count, const uint32_t *dst) {
    LineMemo &m = s_line_memo[line];
    if (m.serial == g_cram_argb_serial && m.dst == dst && m.count == count && !std::memcmp(m.indexed, row, (size_t)count))
        return true;
    m.serial = g_cram_argb_serial;
    m.dst = dst;
    m.count = count;
    std::memcpy(m.indexed, row, (size_t)count);
    return false;
}
}  // namespace

uint32_t *s_framebuf = s_native_storage;
int s_frame_stride = kFrameBufWidth;
int s_screen_width = 320;
int s_screen_height = 224;

DirectPixelSink s_direct_pixels = {nullptr, own_scanline_sink, own_indexed_sink, own_indexed_accepts};
CustomRowProducer s_custom_producer = {own_custom_row_enabled, own_custom_row};

void genesis_indexed_sink_adapter(void *table, uint32_t line, const uint32_t *row, int32_t count) {
    const auto *t = static_cast<const DirectPixelSink *>(table);
    if (!t || !t->argb_row) return;
    t->argb_row(t->user, line, row, count);
}

int32_t own_indexed_accepts(void *, uint32_t line, int32_t count) {
    if (line >= (uint32_t)kFrameBufHeight || count <= 0) return 0;
    return count <= s_frame_stride ? 1 : 0;
}

void own_indexed_sink(void *, uint32_t line, const uint8_t *row, int32_t count, const uint32_t *palette) {
    // The accepts test normally limits line and count; a caller that skips it
    // still cannot write outside the buffer.
    if (line >= (uint32_t)kFrameBufHeight || count < 0 || count > s_frame_stride) return;
    uint32_t *dst = s_framebuf + (size_t)line * (size_t)s_frame_stride;
    if (palette != s_cram_argb || count > kMaxRowWidth) {
        s_line_memo[line].serial = 0;
        gvdp_indexed_to_argb(row, dst, count, palette);
    } else if (!line_unchanged(line, row, count, dst)) {
        gvdp_indexed_to_argb(row, dst, count, palette);
    }
    if (g_gvdp_hd_enabled) gvdp_hd_palette((int)line, palette);
    s_screen_width = count;
}

void own_scanline_sink(void *, uint32_t line, const uint32_t *row, int32_t count) {
    if (line >= (uint32_t)kFrameBufHeight) return;
    if (count < 1 || count > s_frame_stride) {
        s_screen_width = 0;
        return;
    }
    std::memcpy(s_framebuf + (size_t)line * (size_t)s_frame_stride, row, (size_t)count * 4);
    s_line_memo[line].serial = 0;
    s_screen_width = count;
}

void framebuf_forget_lines() {
    for (LineMemo &m : s_line_memo) m.serial = 0;
}

int32_t own_custom_row_enabled(void *) { return 0; }

void own_custom_row(void *, GenesisMachine *, uint32_t, int32_t, NativeRowFetch, NativeRowJob *, void *) {}

uint64_t framebuf_active_hash() {
    uint64_t h = kFnv64OffsetBasis;
    const int w = s_screen_width < 0 ? 0 : (s_screen_width > s_frame_stride ? s_frame_stride : s_screen_width);
    const int rows = s_screen_height < 0 ? 0 : (s_screen_height > kFrameBufHeight ? kFrameBufHeight : s_screen_height);
    for (int y = 0; y < rows; ++y) {
        const auto *p = reinterpret_cast<const uint8_t *>(s_framebuf + (size_t)y * (size_t)s_frame_stride);
        for (size_t i = 0; i < (size_t)w * 4; ++i) {
            h ^= p[i];
            h *= kFnv64Prime;
        }
    }
    return h;
}

void genesis_compose_line(GenesisVdp *vdp, int line, GenesisRowSink sink, void *sink_ctx,
                          const CustomRowProducer *producer) {
    const int first = gvdp_interlace2(vdp) ? line * 2 : line;
    const int rows = gvdp_interlace2(vdp) ? 2 : 1;
    // Only the rows drawn here without the renderer need the geometry; the
    // renderer works it out itself.
    auto sprites_only = [vdp](int r) {
        if (!gvdp_display_on(vdp)) return;
        const RowGeometry g = gvdp_row_geometry(vdp);
        sprite_render_line(vdp, r, g.width, (g.width - g.native) / 2);
    };
    const bool adapter = sink == genesis_indexed_sink_adapter && sink_ctx;
    const auto *table = adapter ? static_cast<const DirectPixelSink *>(sink_ctx) : nullptr;
    void *user = table ? table->user : sink_ctx;

    for (int r = first; r < first + rows; ++r) {
        if (!sink) {
            sprites_only(r);
            continue;
        }
        NativeRowJob job = {vdp, r, s_line_indexed, nullptr, 0, 0, s_line_argb, 0};
        const int32_t custom = (producer && producer->enabled) ? producer->enabled(user) : 0;
        if (custom) {
            // No producer here asks for layers; the sprites still run for the flags.
            sprites_only(r);
            if (producer->row)
                producer->row(user, reinterpret_cast<GenesisMachine *>(vdp), (uint32_t)r,
                              gvdp_row_geometry(vdp).width, native_row_fetch, &job, nullptr);
            continue;
        }
        native_row_prepare(&job);
        if (table && table->indexed_row) {
            const int32_t ok = table->indexed_accepts ? table->indexed_accepts(table->user, (uint32_t)r, job.width) : 1;
            if (ok) {
                table->indexed_row(table->user, (uint32_t)r, job.indexed, job.width, s_cram_argb);
                continue;
            }
        }
        sink(sink_ctx, (uint32_t)r, native_row_fetch(&job), job.width);
    }
}
