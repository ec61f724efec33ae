// GPU renderer: redraws a captured HD frame at up to 64 times the native
// resolution inside SDL's "opengl" renderer, into an SDL render-target
// texture the presenter copies to the window instead of the CPU image.
//
// Main thread only, with SDL's OpenGL context current. Every OpenGL state the
// renderer touches is saved before and restored after its work, so SDL's own
// drawing goes on unaffected. Any failure answers no texture (the presenter
// shows the CPU image); frames failing the checks do not disable the
// renderer, context changes and upload, draw or restore failures do.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "color_model.h"
#include "hd_capture.h"

struct HdGpu;

// The renderer on `renderer`, whose frame texture must be bindable; null when
// anything it needs is missing (see the printed reason, if any).
HdGpu *genesis_hd_gpu_create(SDL_Renderer *renderer, SDL_Texture *frame_texture);
// The frame drawn at `scale` (1..64), its palettes mapped through `table`
// when one is given with a model other than raw; the target texture, or null.
SDL_Texture *genesis_hd_gpu_render(HdGpu *gpu, const HdFrame *frame, uint32_t scale, const ColorLut *table);
// Releases everything; writes "GENESIS_HD_TIMINGS" and the summary line.
void genesis_hd_gpu_destroy(HdGpu *gpu);

// Target size for a request: both sides halved (rounding up) until neither
// exceeds `max_texture` and the ARGB bytes fit 512 MiB.
void hd_gpu_target_size(uint32_t request_w, uint32_t request_h, uint32_t max_texture, uint32_t *w, uint32_t *h);

// Counters for tests and benchmarks.
struct HdGpuStats {
    uint64_t frames;
    uint64_t upload_bytes;
    uint64_t source_bytes;
    uint64_t job_bytes;
    uint32_t target_w, target_h;
    int disabled;
};
void genesis_hd_gpu_stats(const HdGpu *gpu, HdGpuStats *out);

// GENESIS_HD_VERIFY_AT's frame: whole decimal text only ("1x" is not a
// number); -1 otherwise, a bad text said once.
long long hd_decimal_env(const char *text);
