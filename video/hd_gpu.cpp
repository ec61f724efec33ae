// GPU renderer: five integer textures (rows, spans, pattern rows, palettes,
// operator words) and one fragment shader composing every output pixel with
// the VDP's priority and shadow/highlight rules.
#include "hd_gpu.h"

#include <SDL_opengl.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bad_value.h"
#include "hd_compose.h"
#include "machine_services.h"
#include "png_writer.h"
#include "user_file.h"

// Entry points: name and type (1.1 functions typed from their declarations).
#define HD_GL_REQUIRED(X)                                                      \
    X(glGetString, decltype(&::glGetString))                                   \
    X(glGetIntegerv, decltype(&::glGetIntegerv))                               \
    X(glGetBooleanv, decltype(&::glGetBooleanv))                               \
    X(glIsEnabled, decltype(&::glIsEnabled))                                   \
    X(glGetError, decltype(&::glGetError))                                     \
    X(glEnable, decltype(&::glEnable))                                         \
    X(glDisable, decltype(&::glDisable))                                       \
    X(glViewport, decltype(&::glViewport))                                     \
    X(glScissor, decltype(&::glScissor))                                       \
    X(glColorMask, decltype(&::glColorMask))                                   \
    X(glPixelStorei, decltype(&::glPixelStorei))                               \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                 \
    X(glGenTextures, decltype(&::glGenTextures))                               \
    X(glDeleteTextures, decltype(&::glDeleteTextures))                         \
    X(glBindTexture, decltype(&::glBindTexture))                               \
    X(glTexParameteri, decltype(&::glTexParameteri))                           \
    X(glTexImage2D, decltype(&::glTexImage2D))                                 \
    X(glTexSubImage2D, decltype(&::glTexSubImage2D))                           \
    X(glCreateShader, PFNGLCREATESHADERPROC)                                   \
    X(glShaderSource, PFNGLSHADERSOURCEPROC)                                   \
    X(glCompileShader, PFNGLCOMPILESHADERPROC)                                 \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC)                                     \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                           \
    X(glDeleteShader, PFNGLDELETESHADERPROC)                                   \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                                 \
    X(glAttachShader, PFNGLATTACHSHADERPROC)                                   \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC)                                     \
    X(glBindFragDataLocation, PFNGLBINDFRAGDATALOCATIONPROC)                   \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                                   \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                         \
    X(glUseProgram, PFNGLUSEPROGRAMPROC)                                       \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                                 \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                       \
    X(glUniform1i, PFNGLUNIFORM1IPROC)                                         \
    X(glUniform2i, PFNGLUNIFORM2IPROC)                                         \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                             \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                       \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                             \
    X(glBindBuffer, PFNGLBINDBUFFERPROC)                                       \
    X(glDrawArrays, decltype(&::glDrawArrays))

#define HD_GL_TIMING(X)                                                        \
    X(glGenQueries, PFNGLGENQUERIESPROC)                                       \
    X(glDeleteQueries, PFNGLDELETEQUERIESPROC)                                 \
    X(glQueryCounter, PFNGLQUERYCOUNTERPROC)                                   \
    X(glGetQueryObjectiv, PFNGLGETQUERYOBJECTIVPROC)                           \
    X(glGetQueryObjectui64v, PFNGLGETQUERYOBJECTUI64VPROC)

namespace {

enum { kRowsTex, kSpansTex, kPatternsTex, kPalettesTex, kOperatorsTex, kTextures };
constexpr const char *kUniforms[kTextures] = {"rows_tex", "spans_tex", "patterns_tex", "palettes_tex",
                                              "operators_tex"};
constexpr uint32_t kRing = 8;
constexpr uint32_t kTimingRecords = 4096;
constexpr uint64_t kTargetBytesLimit = 536870912ull;  // 512 MiB
constexpr uint64_t kTextureWordsLimit = 16777216ull;

struct GlApi {
#define HD_GL_FIELD(name, type) type name;
    HD_GL_REQUIRED(HD_GL_FIELD)
    HD_GL_TIMING(HD_GL_FIELD)
#undef HD_GL_FIELD
};

struct GpuTexture {
    GLuint name;
    std::vector<uint32_t> staging;
    uint32_t width, height, components;
};

struct TimingRecord {
    uint64_t serial, upload_ns, draw_ns, upload_bytes, ticks;
    uint32_t scale, width, height;
};

struct RingEntry {
    int pending;
    uint64_t serial, bytes, ticks;
    uint32_t scale, width, height;
};

// Saved OpenGL state around the renderer's work.
struct SavedState {
    GLint program, active, vao, unpack_buffer;
    GLint viewport[4], scissor[4];
    GLboolean color_mask[4];
    GLboolean enabled[8];
    GLint unpack[6];
    GLint bound[kTextures];
};

constexpr GLenum kCaps[8] = {GL_BLEND,      GL_SCISSOR_TEST, GL_DEPTH_TEST,  GL_STENCIL_TEST,
                             GL_CULL_FACE,  GL_DITHER,       GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD};
constexpr GLenum kUnpack[6] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS,
                               GL_UNPACK_SKIP_ROWS, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST};

const char *kVertexShader = R"(#version 130
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The same rules as hd_compose.cpp, which the verification compares with.
const char *kFragmentShader = R"(#version 130
uniform usampler2D rows_tex;
uniform usampler2D spans_tex;
uniform usampler2D patterns_tex;
uniform usampler2D palettes_tex;
uniform usampler2D operators_tex;
uniform ivec2 native_size;
uniform ivec2 output_size;
out vec4 result;

uvec4 element(usampler2D t, int id) { return texelFetch(t, ivec2(id & 1023, id >> 10), 0); }

// (hit, opaque, colour, priority)
ivec4 sample_span(uvec4 s, int x, bool sprite) {
    int k = x - int(s.x);
    if (k < 0 || k >= int(s.z & 255u)) return ivec4(0);
    if (sprite && ((s.w >> uint(16 + k)) & 1u) == 0u) return ivec4(0);
    int q = int((s.z >> 8u) & 255u) + k;
    if (((s.z >> 16u) & 1u) != 0u) q ^= 7;
    if (q > 7) return ivec4(0);
    uint word = element(patterns_tex, int(s.y)).r;
    int pixel = int((word >> uint(28 - 4 * q)) & 15u);
    int priority = int((s.w >> 8u) & 1u);
    if (pixel == 0) return ivec4(1, 0, 0, priority);
    return ivec4(1, 1, int(s.w & 255u) + pixel, priority);
}

int last_at_or_before(int first, int count, int x) {
    int lo = 0, hi = count;
    for (int n = 0; n < 20 && lo < hi; ++n) {
        int mid = (lo + hi) >> 1;
        if (int(element(spans_tex, first + mid).x) <= x) lo = mid + 1; else hi = mid;
    }
    return lo == 0 ? -1 : first + lo - 1;
}

void main() {
    ivec2 frag = ivec2(gl_FragCoord.xy);
    int x = frag.x * native_size.x / output_size.x;
    int y = frag.y * native_size.y / output_size.y;
    uvec4 r0 = element(rows_tex, y * 5), r1 = element(rows_tex, y * 5 + 1), r2 = element(rows_tex, y * 5 + 2);
    uvec4 r3 = element(rows_tex, y * 5 + 3), r4 = element(rows_tex, y * 5 + 4);
    int c = int(r1.x);
    if (x >= int(r0.y) && x < int(r0.y + r0.z)) {
        c = int(r0.w);
        if (r4.y != 0u) {
            ivec4 a = ivec4(0), b = ivec4(0), s = ivec4(0);
            int at = last_at_or_before(int(r2.z), int(r2.w), x);
            if (at >= 0) a = sample_span(element(spans_tex, at), x, false);
            at = last_at_or_before(int(r3.x), int(r3.y), x);
            if (at >= 0) b = sample_span(element(spans_tex, at), x, false);
            at = last_at_or_before(int(r3.z), int(r3.w), x);
            for (int n = 0; at >= int(r3.z) && n < 15; ++n, --at) {
                uvec4 sp = element(spans_tex, at);
                if (x - int(sp.x) > 7) break;
                s = sample_span(sp, x, true);
                if (s.y != 0) break;
            }
            if (s.y == 0) s = ivec4(0);
            bool a_top = a.y != 0 && a.w != 0, b_top = b.y != 0 && b.w != 0;
            if (s.y != 0 && s.w != 0) c = s.z;
            else if (a_top) c = a.z;
            else if (b_top) c = b.z;
            else if (s.y != 0) c = s.z;
            else if (a.y != 0) c = a.z;
            else if (b.y != 0) c = b.z;
            if (r1.y != 0u && c < 64) {
                uint op = element(operators_tex, int(r4.x) + (x >> 3)).r;
                int bit = x & 7;
                bool dark = ((op >> uint(bit)) & 1u) != 0u, light = ((op >> uint(8 + bit)) & 1u) != 0u;
                bool high = (s.y != 0 && s.w != 0) || ((op >> uint(16 + bit)) & 1u) != 0u;
                bool normal = (a.x != 0 && a.w != 0) || (b.x != 0 && b.w != 0);
                bool wins = (s.y != 0 || dark || light) && (high || (!a_top && !b_top));
                int level = normal ? 1 : 0;
                if (wins) {
                    if (dark) level = 0;
                    else if (light) level = normal ? 2 : 1;
                    else level = (high || normal || (s.z & 15) == 14) ? 1 : 0;
                }
                if (level == 0) c += 64;
                if (level == 2) c += 128;
            }
            if (r1.z != 0u && c < 193 && ((uint(x) - r1.w) & r2.x) == 0u) c = (c & 63) + 64;
        }
    }
    uint argb = texelFetch(palettes_tex, ivec2(c, int(r2.y)), 0).r;
    result = vec4(float((argb >> 16u) & 255u), float((argb >> 8u) & 255u), float(argb & 255u),
                  float(argb >> 24u)) / 255.0;
}
)";

}  // namespace

struct HdGpu {
    SDL_Renderer *renderer;
    SDL_GLContext context;
    SDL_Texture *target;
    GlApi gl;
    GLuint program;
    GLuint vao;
    GpuTexture tex[kTextures];
    std::vector<uint8_t> pattern_held;  // per pattern slot
    std::vector<uint8_t> palette_held;  // per palette slot
    uint32_t max_texture;
    uint32_t request_w, request_h, alloc_w, alloc_h, target_scale;
    uint64_t target_bytes;
    int disabled;
    // Redraw cache.
    int last_valid;
    uint64_t last_serial;
    int last_applied;
    ColorLut last_table;
    // Timer queries.
    int timestamps;
    GLuint queries[kRing * 3];
    uint32_t ring_counter;
    RingEntry ring[kRing];
    // Counters.
    uint64_t frames, upload_bytes, source_bytes, job_bytes, gpu_samples, gpu_upload_ns, gpu_draw_ns, cpu_ticks;
    uint64_t call_bytes;  // uploaded by the current call
    std::vector<TimingRecord> records;
    int keep_records;
    std::string records_path;  // GENESIS_HD_TIMINGS as read at creation
    SavedState saved;
};

namespace {

GLuint compile_shader(HdGpu *g, GLenum kind, const char *source) {
    const GlApi &gl = g->gl;
    const GLuint s = gl.glCreateShader(kind);
    gl.glShaderSource(s, 1, &source, nullptr);
    gl.glCompileShader(s);
    GLint ok = 0;
    gl.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2049] = {};
        gl.glGetShaderInfoLog(s, 2048, nullptr, log);
        fprintf(stderr, "[HD_GPU] shader failed: %s\n", log);
        gl.glDeleteShader(s);
        return 0;
    }
    return s;
}

// Rows of `width` texels needed for `elements`: 1, else a power of two from 2.
uint32_t texture_rows(uint32_t elements, uint32_t width) {
    if (elements <= width) return 1;
    uint32_t h = 2;
    while ((uint64_t)h * width < elements) h <<= 1;
    return h;
}

bool texture_storage(HdGpu *g, int which, uint32_t elements, uint32_t components, uint32_t width) {
    GpuTexture &t = g->tex[which];
    if (width == 0) width = 1024;
    const uint32_t height = texture_rows(elements, width);
    if ((uint64_t)width * height * components > kTextureWordsLimit || width > g->max_texture ||
        height > g->max_texture)
        return false;
    if (t.width == width && t.components == components && t.height >= height && !t.staging.empty()) return true;
    t.staging.assign((size_t)width * height * components, 0);
    t.width = width;
    t.height = height;
    t.components = components;
    const GlApi &gl = g->gl;
    gl.glActiveTexture(GL_TEXTURE0 + which);
    gl.glBindTexture(GL_TEXTURE_2D, t.name);
    gl.glTexImage2D(GL_TEXTURE_2D, 0, components == 4 ? GL_RGBA32UI : GL_R32UI, (GLsizei)width, (GLsizei)height, 0,
                    components == 4 ? GL_RGBA_INTEGER : GL_RED_INTEGER, GL_UNSIGNED_INT, t.staging.data());
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const uint64_t bytes = (uint64_t)t.staging.size() * 4;
    g->upload_bytes += bytes;
    g->call_bytes += bytes;
    (which == kPatternsTex || which == kPalettesTex ? g->source_bytes : g->job_bytes) += bytes;
    return true;
}

// Whole texture rows [first, first + count) from the staging copy.
void upload_range(HdGpu *g, int which, uint32_t first, uint32_t count) {
    GpuTexture &t = g->tex[which];
    const GlApi &gl = g->gl;
    gl.glActiveTexture(GL_TEXTURE0 + which);
    gl.glBindTexture(GL_TEXTURE_2D, t.name);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, (GLint)first, (GLsizei)t.width, (GLsizei)count,
                       t.components == 4 ? GL_RGBA_INTEGER : GL_RED_INTEGER, GL_UNSIGNED_INT,
                       t.staging.data() + (size_t)first * t.width * t.components);
    const uint64_t bytes = (uint64_t)count * t.width * t.components * 4;
    g->upload_bytes += bytes;
    g->call_bytes += bytes;
    (which == kPatternsTex || which == kPalettesTex ? g->source_bytes : g->job_bytes) += bytes;
}

// Uploads the runs of consecutive rows flagged in `dirty`.
void upload_dirty(HdGpu *g, int which, const std::vector<uint8_t> &dirty) {
    for (uint32_t r = 0; r < dirty.size();) {
        if (!dirty[r]) {
            ++r;
            continue;
        }
        uint32_t e = r;
        while (e < dirty.size() && dirty[e]) ++e;
        upload_range(g, which, r, e - r);
        r = e;
    }
}

bool upload_jobs(HdGpu *g, int which, const uint32_t *data, uint32_t words, uint32_t components) {
    if (!texture_storage(g, which, (words + components - 1) / components, components, 0)) return false;
    GpuTexture &t = g->tex[which];
    const uint32_t row_words = t.width * components;
    uint32_t run = 0, run_len = 0;
    for (uint32_t r = 0; (uint64_t)r * row_words < words; ++r) {
        const uint32_t n = words - r * row_words < row_words ? words - r * row_words : row_words;
        uint32_t *dst = t.staging.data() + (size_t)r * row_words;
        const bool changed = std::memcmp(dst, data + (size_t)r * row_words, (size_t)n * 4) != 0;
        if (changed) {
            std::memcpy(dst, data + (size_t)r * row_words, (size_t)n * 4);
            if (run_len == 0) run = r;
            ++run_len;
        } else if (run_len) {
            upload_range(g, which, run, run_len);
            run_len = 0;
        }
    }
    if (run_len) upload_range(g, which, run, run_len);
    return true;
}

bool upload_sources(HdGpu *g, const HdFrame *f, const ColorLut *table) {
    if (!texture_storage(g, kPatternsTex, kHdPatterns, 1, 1024) ||
        !texture_storage(g, kPalettesTex, kHdPalettes * kHdPaletteWords, 1, 256))
        return false;
    GpuTexture &pt = g->tex[kPatternsTex];
    std::vector<uint8_t> dirty(pt.height, 0);
    for (uint32_t i = 0; i < f->new_patterns; ++i) {
        const uint32_t slot = f->new_pattern_list[i];
        if (slot > kHdPatterns - 1) return false;
        if (!g->pattern_held[slot] || pt.staging[slot] != f->patterns[slot]) {
            pt.staging[slot] = f->patterns[slot];
            g->pattern_held[slot] = 1;
            dirty[slot >> 10] = 1;
        }
    }
    GpuTexture &lt = g->tex[kPalettesTex];
    std::vector<uint8_t> pdirty(lt.height, 0);
    uint32_t mapped[kHdPaletteWords];
    for (uint32_t i = 0; i < f->new_palettes; ++i) {
        const uint32_t slot = f->new_palette_list[i];
        if (slot > kHdPalettes - 1) return false;
        const uint32_t *src = f->palettes + (size_t)slot * kHdPaletteWords;
        if (table) {
            present_color_row(table, src, mapped, kHdPaletteWords);
            src = mapped;
        }
        uint32_t *dst = lt.staging.data() + (size_t)slot * kHdPaletteWords;
        if (!g->palette_held[slot] || std::memcmp(dst, src, sizeof mapped) != 0) {
            std::memcpy(dst, src, sizeof mapped);
            g->palette_held[slot] = 1;
            pdirty[slot] = 1;
        }
    }
    upload_dirty(g, kPatternsTex, dirty);
    upload_dirty(g, kPalettesTex, pdirty);
    return true;
}

void state_begin(HdGpu *g) {
    const GlApi &gl = g->gl;
    SavedState &s = g->saved;
    while (gl.glGetError() != GL_NO_ERROR) {
    }  // errors left by others are not ours
    gl.glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    gl.glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active);
    gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
    gl.glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &s.unpack_buffer);
    gl.glGetIntegerv(GL_VIEWPORT, s.viewport);
    gl.glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
    gl.glGetBooleanv(GL_COLOR_WRITEMASK, s.color_mask);
    for (int i = 0; i < 8; ++i) {
        s.enabled[i] = gl.glIsEnabled(kCaps[i]);
        gl.glDisable(kCaps[i]);
    }
    for (int i = 0; i < 6; ++i) gl.glGetIntegerv(kUnpack[i], &s.unpack[i]);
    for (int i = 0; i < kTextures; ++i) {
        gl.glActiveTexture(GL_TEXTURE0 + i);
        gl.glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.bound[i]);
    }
    gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 1; i < 6; ++i) gl.glPixelStorei(kUnpack[i], 0);
    gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void state_end(HdGpu *g) {
    const GlApi &gl = g->gl;
    const SavedState &s = g->saved;
    for (int i = 0; i < kTextures; ++i) {
        gl.glActiveTexture(GL_TEXTURE0 + i);
        gl.glBindTexture(GL_TEXTURE_2D, (GLuint)s.bound[i]);
    }
    gl.glActiveTexture((GLenum)s.active);
    for (int i = 0; i < 6; ++i) gl.glPixelStorei(kUnpack[i], s.unpack[i]);
    gl.glBindBuffer(GL_PIXEL_UNPACK_BUFFER, (GLuint)s.unpack_buffer);
    for (int i = 0; i < 8; ++i) (s.enabled[i] ? gl.glEnable : gl.glDisable)(kCaps[i]);
    gl.glColorMask(s.color_mask[0], s.color_mask[1], s.color_mask[2], s.color_mask[3]);
    gl.glScissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
    gl.glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    gl.glBindVertexArray((GLuint)s.vao);
    gl.glUseProgram((GLuint)s.program);
}

void collect_query(HdGpu *g, uint32_t pos) {
    RingEntry &e = g->ring[pos];
    if (!e.pending) return;
    const GlApi &gl = g->gl;
    GLint available = 0;
    gl.glGetQueryObjectiv(g->queries[pos * 3 + 2], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) return;
    GLuint64 t[3];
    for (int i = 0; i < 3; ++i) gl.glGetQueryObjectui64v(g->queries[pos * 3 + i], GL_QUERY_RESULT, &t[i]);
    e.pending = 0;
    if (t[0] > t[1] || t[1] > t[2]) return;
    g->gpu_upload_ns += t[1] - t[0];
    g->gpu_draw_ns += t[2] - t[1];
    ++g->gpu_samples;
    if (g->keep_records && g->records.size() < kTimingRecords)
        g->records.push_back({e.serial, t[1] - t[0], t[2] - t[1], e.bytes, e.ticks, e.scale, e.width, e.height});
}

bool make_target(HdGpu *g, uint32_t w, uint32_t h, uint32_t scale) {
    uint32_t aw, ah;
    hd_gpu_target_size(w, h, g->max_texture, &aw, &ah);
    SDL_Texture *t = nullptr;
    for (;;) {
        t = SDL_CreateTexture(g->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, (int)aw, (int)ah);
        if (t || (aw == 1 && ah == 1)) break;
        aw = (aw + 1) / 2;
        ah = (ah + 1) / 2;
    }
    if (!t) return false;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);
    if (g->target) SDL_DestroyTexture(g->target);
    g->target = t;
    g->request_w = w;
    g->request_h = h;
    g->alloc_w = aw;
    g->alloc_h = ah;
    g->target_scale = scale;
    g->target_bytes = (uint64_t)aw * ah * 4;
    g->last_valid = 0;
    // The renderer's sizes and counts are a developer's lines: debug mode's.
    if (g_machine_dev_notes)
        fprintf(stderr, "[HD_GPU] target requested=%ux%u allocated=%ux%u scale=%u bytes=%llu admitted=%s\n", w, h, aw,
                ah, scale, (unsigned long long)g->target_bytes, aw == w && ah == h ? "full" : "reduced");
    return true;
}

void verify(HdGpu *g, const HdFrame *f, const ColorLut *applied) {
    std::vector<uint32_t> ref((size_t)f->width * f->height);
    hd_compose_reference(f, ref.data(), f->width);
    std::vector<uint32_t> out((size_t)g->alloc_w * g->alloc_h);
    SDL_Texture *old = SDL_GetRenderTarget(g->renderer);
    const SDL_Rect all = {0, 0, (int)g->alloc_w, (int)g->alloc_h};
    bool ok = SDL_SetRenderTarget(g->renderer, g->target) == 0 &&
              SDL_RenderReadPixels(g->renderer, &all, SDL_PIXELFORMAT_ARGB8888, out.data(), (int)g->alloc_w * 4) == 0;
    SDL_SetRenderTarget(g->renderer, old);
    if (!ok) {
        fputs("[HD_VERIFY] failed to obtain qualification readback\n", stderr);
        return;
    }
    uint64_t mismatches = 0;
    uint32_t fx = 0, fy = 0, expected = 0, actual = 0;
    for (uint32_t y = 0; y < g->alloc_h; ++y)
        for (uint32_t x = 0; x < g->alloc_w; ++x) {
            const uint32_t nx = (uint32_t)((uint64_t)x * f->width / g->alloc_w);
            const uint32_t ny = (uint32_t)((uint64_t)y * f->height / g->alloc_h);
            uint32_t want = ref[(size_t)ny * f->width + nx];
            if (applied) want = applied->colors[color_lut_index(want)];
            const uint32_t got = out[(size_t)y * g->alloc_w + x];
            if (got != want && mismatches++ == 0) {
                fx = x;
                fy = y;
                expected = want;
                actual = got;
            }
        }
    fprintf(stderr,
            "[HD_VERIFY] frame=%llu serial=%llu output=%ux%u pixels=%llu mismatches=%llu first=%u,%u expected=%08x "
            "actual=%08x\n",
            (unsigned long long)g->frames, (unsigned long long)f->serial, g->alloc_w, g->alloc_h,
            (unsigned long long)g->alloc_w * g->alloc_h, (unsigned long long)mismatches, fx, fy, expected, actual);
    const char *capture = getenv("GENESIS_HD_CAPTURE");
    const int why = capture && *capture ? png_write_argb(capture, out.data(), (int)g->alloc_w, (int)g->alloc_h,
                                                         (int)g->alloc_w)
                                        : 0;
    if (why != 0) fprintf(stderr, "[HD_VERIFY] failed to write %s: %s\n", capture, user_file_reason(why));
}

// Disables the renderer after a failure past the uploads.
SDL_Texture *fail_after_uploads(HdGpu *g, SDL_Texture *old_target, uint64_t start) {
    state_end(g);
    SDL_SetRenderTarget(g->renderer, old_target);
    g->cpu_ticks += SDL_GetPerformanceCounter() - start;
    g->disabled = 1;
    return nullptr;
}

}  // namespace

long long hd_decimal_env(const char *text) {
    return bad_value_number("GENESIS_HD_VERIFY_AT", text, 0, INT64_MAX, -1, "no check");
}

void hd_gpu_target_size(uint32_t request_w, uint32_t request_h, uint32_t max_texture, uint32_t *w, uint32_t *h) {
    uint64_t aw = request_w, ah = request_h;
    while (aw > max_texture || ah > max_texture || aw * ah * 4 > kTargetBytesLimit) {
        if (aw <= 1 && ah <= 1) break;
        aw = (aw + 1) / 2;
        ah = (ah + 1) / 2;
    }
    *w = (uint32_t)aw;
    *h = (uint32_t)ah;
}

HdGpu *genesis_hd_gpu_create(SDL_Renderer *renderer, SDL_Texture *frame_texture) {
    if (!renderer || !frame_texture) return nullptr;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || strcmp(info.name, "opengl") != 0 ||
        !(info.flags & SDL_RENDERER_TARGETTEXTURE))
        return nullptr;
    if (SDL_GL_BindTexture(frame_texture, nullptr, nullptr) != 0) return nullptr;
    SDL_GL_UnbindTexture(frame_texture);

    GlApi gl{};
#define HD_GL_LOAD(name, type) gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));
    HD_GL_REQUIRED(HD_GL_LOAD)
    HD_GL_TIMING(HD_GL_LOAD)
#undef HD_GL_LOAD
#define HD_GL_CHECK(name, type) if (!gl.name) return nullptr;
    HD_GL_REQUIRED(HD_GL_CHECK)
#undef HD_GL_CHECK
    const char *version = reinterpret_cast<const char *>(gl.glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!version || sscanf(version, "%d.%d", &major, &minor) != 2 || major <= 2) return nullptr;
    GLint max_texture = 0, units = 0;
    gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
    gl.glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    if (max_texture < 1024 || units < 5) return nullptr;

    HdGpu *g = new HdGpu();
    g->renderer = renderer;
    g->context = SDL_GL_GetCurrentContext();
    g->gl = gl;
    g->max_texture = (uint32_t)max_texture;
    const GLuint vs = compile_shader(g, GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = vs ? compile_shader(g, GL_FRAGMENT_SHADER, kFragmentShader) : 0;
    if (!vs || !fs) {
        if (vs) gl.glDeleteShader(vs);
        delete g;
        return nullptr;
    }
    g->program = gl.glCreateProgram();
    gl.glAttachShader(g->program, vs);
    gl.glAttachShader(g->program, fs);
    gl.glBindFragDataLocation(g->program, 0, "result");
    gl.glLinkProgram(g->program);
    gl.glDeleteShader(vs);
    gl.glDeleteShader(fs);
    GLint linked = 0;
    gl.glGetProgramiv(g->program, GL_LINK_STATUS, &linked);
    if (!linked) {
        char log[2049] = {};
        gl.glGetProgramInfoLog(g->program, 2048, nullptr, log);
        fprintf(stderr, "[HD_GPU] link failed: %s\n", log);
        gl.glDeleteProgram(g->program);
        delete g;
        return nullptr;
    }
    GLint previous_vao = 0;
    gl.glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous_vao);
    gl.glGenVertexArrays(1, &g->vao);
    GLuint names[kTextures];
    gl.glGenTextures(kTextures, names);
    for (int i = 0; i < kTextures; ++i) g->tex[i].name = names[i];
    (void)previous_vao;

    const char *extensions = reinterpret_cast<const char *>(gl.glGetString(GL_EXTENSIONS));
    const bool timing_calls = gl.glGenQueries && gl.glDeleteQueries && gl.glQueryCounter && gl.glGetQueryObjectiv &&
                              gl.glGetQueryObjectui64v;
    g->timestamps = timing_calls && (major > 3 || (major == 3 && minor > 2) ||
                                     (extensions && strstr(extensions, "GL_ARB_timer_query")));
    if (g->timestamps) gl.glGenQueries(kRing * 3, g->queries);
    while (gl.glGetError() != GL_NO_ERROR) {
    }
    g->pattern_held.assign(kHdPatterns, 0);
    g->palette_held.assign(kHdPalettes, 0);
    // Read once: the records are kept for, and written to, this path.
    const char *timings = getenv("GENESIS_HD_TIMINGS");
    g->keep_records = timings && *timings;
    if (g->keep_records) g->records_path = timings;
    if (g_machine_dev_notes)
        fprintf(stderr, "[HD_GPU] backend=opengl version=%s max_texture=%u timestamps=%d\n", version, g->max_texture,
                g->timestamps);
    return g;
}

SDL_Texture *genesis_hd_gpu_render(HdGpu *g, const HdFrame *f, uint32_t scale, const ColorLut *table) {
    // Checks.
    if (!g || g->disabled || scale < 1 || scale > 64 || !hd_frame_acceptable(f)) return nullptr;
    if (SDL_GL_GetCurrentContext() != g->context) {
        g->disabled = 1;
        fputs("[HD_GPU] context changed; native fallback\n", stderr);
        return nullptr;
    }
    const uint64_t start = SDL_GetPerformanceCounter();
    // Target.
    const uint32_t rw = f->width * scale, rh = f->height * scale;
    if ((!g->target || rw != g->request_w || rh != g->request_h) && !make_target(g, rw, rh, scale)) return nullptr;
    // Redraw cache.
    const ColorLut *applied = table && !table->identity ? table : nullptr;
    if (g->last_valid && g->last_serial == f->serial && g->last_applied == (applied != nullptr) &&
        (!applied || color_lut_equal(applied, &g->last_table)))
        return g->target;
    // Render target.
    SDL_Texture *old_target = SDL_GetRenderTarget(g->renderer);
    if (SDL_SetRenderTarget(g->renderer, g->target) != 0) return nullptr;
    if (SDL_RenderFlush(g->renderer) != 0) {
        SDL_SetRenderTarget(g->renderer, old_target);
        return nullptr;
    }
    const GlApi &gl = g->gl;
    // Timing ring.
    const uint32_t pos = g->ring_counter++ % kRing;
    if (g->timestamps) collect_query(g, pos);
    const bool timed = g->timestamps && !g->ring[pos].pending;
    state_begin(g);
    if (timed) gl.glQueryCounter(g->queries[pos * 3], GL_TIMESTAMP);
    // Uploads.
    g->call_bytes = 0;
    if (!upload_jobs(g, kRowsTex, &f->rows[0].w[0], f->height * kHdRowWords, 4) ||
        !upload_jobs(g, kSpansTex, &f->spans[0].x, f->total_spans * 4, 4) ||
        !upload_jobs(g, kOperatorsTex, f->operators, f->height * kHdColumns, 1) || !upload_sources(g, f, applied))
        return fail_after_uploads(g, old_target, start);
    // Draw.
    gl.glUseProgram(g->program);
    gl.glBindVertexArray(g->vao);
    for (int i = 0; i < kTextures; ++i) {
        gl.glActiveTexture(GL_TEXTURE0 + i);
        gl.glBindTexture(GL_TEXTURE_2D, g->tex[i].name);
        gl.glUniform1i(gl.glGetUniformLocation(g->program, kUniforms[i]), i);
    }
    gl.glUniform2i(gl.glGetUniformLocation(g->program, "native_size"), (GLint)f->width, (GLint)f->height);
    gl.glUniform2i(gl.glGetUniformLocation(g->program, "output_size"), (GLint)g->alloc_w, (GLint)g->alloc_h);
    gl.glViewport(0, 0, (GLsizei)g->alloc_w, (GLsizei)g->alloc_h);
    if (timed) gl.glQueryCounter(g->queries[pos * 3 + 1], GL_TIMESTAMP);
    gl.glDrawArrays(GL_TRIANGLES, 0, 3);
    if (timed) gl.glQueryCounter(g->queries[pos * 3 + 2], GL_TIMESTAMP);
    const GLenum error = gl.glGetError();
    if (error != GL_NO_ERROR) {
        fprintf(stderr, "[HD_GPU] draw error=0x%x; native fallback\n", error);
        return fail_after_uploads(g, old_target, start);
    }
    // Restore.
    state_end(g);
    if (SDL_SetRenderTarget(g->renderer, old_target) != 0) {
        g->disabled = 1;
        return nullptr;
    }
    const uint64_t ticks = SDL_GetPerformanceCounter() - start;
    g->cpu_ticks += ticks;
    g->last_valid = 1;
    g->last_serial = f->serial;
    g->last_applied = applied != nullptr;
    if (applied) g->last_table = *applied;
    ++g->frames;
    if (timed) g->ring[pos] = {1, f->serial, g->call_bytes, ticks, scale, g->alloc_w, g->alloc_h};
    // Verification.
    const long long verify_at = hd_decimal_env(getenv("GENESIS_HD_VERIFY_AT"));
    if (verify_at >= 0 && (uint64_t)verify_at == g->frames) verify(g, f, applied);
    return g->target;
}

void genesis_hd_gpu_stats(const HdGpu *g, HdGpuStats *out) {
    *out = {};
    if (!g) return;
    *out = {g->frames, g->upload_bytes, g->source_bytes, g->job_bytes, g->alloc_w, g->alloc_h, g->disabled};
}

void genesis_hd_gpu_destroy(HdGpu *g) {
    if (!g) return;
    const GlApi &gl = g->gl;
    if (SDL_GL_GetCurrentContext() == g->context) {
        if (g->timestamps) {
            for (uint32_t i = 0; i < kRing; ++i) collect_query(g, i);
            gl.glDeleteQueries(kRing * 3, g->queries);
        }
        for (int i = 0; i < kTextures; ++i) gl.glDeleteTextures(1, &g->tex[i].name);
        gl.glDeleteVertexArrays(1, &g->vao);
        gl.glDeleteProgram(g->program);
    }
    if (g->keep_records && !g->records.empty()) {
        if (FILE *f = user_file_create_noted("GENESIS_HD_TIMINGS", g->records_path.c_str(), false, nullptr)) {
            fputs("frame,scale,width,height,gpu_upload_ns,gpu_draw_ns,upload_bytes,cpu_prepare_ticks\n", f);
            for (const TimingRecord &r : g->records)
                fprintf(f, "%llu,%u,%u,%u,%llu,%llu,%llu,%llu\n", (unsigned long long)r.serial, r.scale, r.width,
                        r.height, (unsigned long long)r.upload_ns, (unsigned long long)r.draw_ns,
                        (unsigned long long)r.upload_bytes, (unsigned long long)r.ticks);
            fclose(f);
        }
    }
    if (g_machine_dev_notes)
        fprintf(stderr,
                "[HD_GPU] frames=%llu upload_bytes=%llu source_bytes=%llu job_bytes=%llu gpu_samples=%llu "
                "gpu_upload_ns=%llu gpu_draw_ns=%llu cpu_ticks=%llu target=%ux%u bytes=%llu\n",
                (unsigned long long)g->frames, (unsigned long long)g->upload_bytes, (unsigned long long)g->source_bytes,
                (unsigned long long)g->job_bytes, (unsigned long long)g->gpu_samples,
                (unsigned long long)g->gpu_upload_ns, (unsigned long long)g->gpu_draw_ns,
                (unsigned long long)g->cpu_ticks, g->alloc_w, g->alloc_h, (unsigned long long)g->target_bytes);
    if (g->target) SDL_DestroyTexture(g->target);
    delete g;
}
