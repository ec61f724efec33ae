// Row sinks and the host frame buffer: where finished rows land.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "machine_records.h"

// A row sink as the host hands it to the frame step: (context, line, ARGB row, count).
typedef void (*GenesisRowSink)(void *ctx, uint32_t line, const uint32_t *row, int32_t count);

struct DirectPixelSink {
    void *user;
    void (*argb_row)(void *user, uint32_t line, const uint32_t *row, int32_t count);
    void (*indexed_row)(void *user, uint32_t line, const uint8_t *row, int32_t count, const uint32_t *palette);
    int32_t (*indexed_accepts)(void *user, uint32_t line, int32_t count);
};
static_assert(sizeof(DirectPixelSink) == 32);
static_assert(offsetof(DirectPixelSink, argb_row) == 8);
static_assert(offsetof(DirectPixelSink, indexed_row) == 16);
static_assert(offsetof(DirectPixelSink, indexed_accepts) == 24);

struct NativeRowJob;
typedef const uint32_t *(*NativeRowFetch)(NativeRowJob *job);

struct CustomRowProducer {
    // 0: no custom rows; bit 0: the producer supplies the row; bit 1: it
    // also wants the widescreen composition.
    int32_t (*enabled)(void *user);
    void (*row)(void *user, GenesisMachine *machine, uint32_t line, int32_t width, NativeRowFetch fetch,
                NativeRowJob *fetch_ctx, void *raster);
};
static_assert(sizeof(CustomRowProducer) == 16);

inline constexpr int kFrameBufWidth = 512;
inline constexpr int kFrameBufHeight = 480;

extern uint32_t *s_framebuf;
extern int s_frame_stride;
extern int s_screen_width;
extern int s_screen_height;
extern DirectPixelSink s_direct_pixels;
extern CustomRowProducer s_custom_producer;

void genesis_indexed_sink_adapter(void *table, uint32_t line, const uint32_t *row, int32_t count);
int32_t own_indexed_accepts(void *user, uint32_t line, int32_t count);
void own_indexed_sink(void *user, uint32_t line, const uint8_t *row, int32_t count, const uint32_t *palette);
void own_scanline_sink(void *user, uint32_t line, const uint32_t *row, int32_t count);
// The indexed sink leaves a line alone when it gets the row and the colours it
// last converted there: only these sinks write s_framebuf. Whoever writes it
// otherwise calls this first.
void framebuf_forget_lines();
int32_t own_custom_row_enabled(void *user);
void own_custom_row(void *user, GenesisMachine *machine, uint32_t line, int32_t width, NativeRowFetch fetch,
                    NativeRowJob *fetch_ctx, void *raster);

// FNV-1a 64 over the active area, rows at the stride, pixels in memory order.
uint64_t framebuf_active_hash();

// Frame scheduler's composition of visible raster line `line`: one row, or
// two in interlace mode 2, to the sink; without a sink only the sprites are
// drawn, so the overflow and collision flags still follow the picture.
void genesis_compose_line(GenesisVdp *vdp, int line, GenesisRowSink sink, void *sink_ctx,
                          const CustomRowProducer *producer);

// One frame-hash line: "frame,width,height,<picture sha256>,<ram sha256>\n".
void qz5_write_frame_hash(FILE *stream, unsigned frame_number, const uint32_t *pixels, unsigned stride,
                          unsigned width, unsigned height);
