// GPU renderer under Xvfb with Mesa: captured scenes drawn at scale 1 and 2
// with the raw and crt models equal the CPU frame buffer (the capture PNG
// decoded by Python's zlib), redraw cache, uploads, validation failures,
// target sizes, and SDL's own drawing after a GPU render.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../host/run/resident_libraries.h"
#include "color_model.h"
#include "machine_services.h"
#include "hd_compose.h"
#include "hd_gpu.h"
#include "hd_scenes.h"

namespace {

struct GpuFixture : HdSceneFixture {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *frame_texture = nullptr;
    HdGpu *gpu = nullptr;
    std::string dir;

    void SetUp() override {
        HdSceneFixture::SetUp();
        if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("hd", 0, 0, 640, 480, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        ASSERT_NE(renderer, nullptr) << SDL_GetError();
        frame_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 512, 480);
        ASSERT_NE(frame_texture, nullptr);
        gpu = genesis_hd_gpu_create(renderer, frame_texture);
        ASSERT_NE(gpu, nullptr);
        char tmpl[] = "/tmp/hd_gpu_XXXXXX";
        dir = mkdtemp(tmpl);
        unsetenv("GENESIS_HD_VERIFY_AT");
        unsetenv("GENESIS_HD_CAPTURE");
        color_lut_build(0);
    }
    void TearDown() override {
        if (gpu) genesis_hd_gpu_destroy(gpu);
        if (frame_texture) SDL_DestroyTexture(frame_texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        unsetenv("GENESIS_HD_VERIFY_AT");
        unsetenv("GENESIS_HD_CAPTURE");
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
        HdSceneFixture::TearDown();
    }

    HdGpuStats stats() {
        HdGpuStats s;
        genesis_hd_gpu_stats(gpu, &s);
        return s;
    }

    // The target read back through SDL.
    std::vector<uint32_t> read_target(SDL_Texture *t, int *w, int *h) {
        SDL_QueryTexture(t, nullptr, nullptr, w, h);
        std::vector<uint32_t> px((size_t)*w * *h);
        SDL_Texture *old = SDL_GetRenderTarget(renderer);
        SDL_SetRenderTarget(renderer, t);
        EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), *w * 4), 0);
        SDL_SetRenderTarget(renderer, old);
        return px;
    }

    // PNG files decoded by Python's zlib in one run (CRCs, header 0x78 0x01
    // and Adler-32 checked there); each into width, height and RGB bytes.
    struct Decoded {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
    };
    std::vector<Decoded> decode_pngs(const std::vector<std::string> &pngs) {
        const std::string script = dir + "/decode.py";
        std::ofstream(script) << R"(import sys, zlib, struct
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, idat, size = 8, b'', None
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        crc, = struct.unpack('>I', data[pos + 8 + n:pos + 12 + n])
        assert zlib.crc32(kind + body) == crc, kind
        if kind == b'IHDR': size = struct.unpack('>IIBBBBB', body)
        if kind == b'IDAT': idat += body
        pos += 12 + n
    w, h, depth, colour, _, _, interlace = size
    assert (depth, colour, interlace) == (8, 2, 0)
    assert idat[:2] == b'\x78\x01'
    raw = zlib.decompress(idat)
    assert len(raw) == h * (1 + 3 * w)
    out = bytearray()
    for y in range(h):
        row = raw[y * (1 + 3 * w):(y + 1) * (1 + 3 * w)]
        assert row[0] == 0
        out += row[1:]
    open(path + '.raw', 'wb').write(struct.pack('<II', w, h) + bytes(out))
)";
        std::string cmd = std::string(PYTHON3) + " " + script;
        for (const std::string &p : pngs) cmd += " " + p;
        std::vector<Decoded> out(pngs.size());
        if (std::system(cmd.c_str()) != 0) return {};
        for (size_t i = 0; i < pngs.size(); ++i) {
            std::ifstream in(pngs[i] + ".raw", std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            if (bytes.size() < 8) return {};
            out[i].w = (int)(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
            out[i].h = (int)(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
            out[i].rgb.assign(bytes.begin() + 8, bytes.end());
        }
        return out;
    }
};

using HdGpuTest = GpuFixture;

TEST_F(HdGpuTest, ScenesMatchTheCpuFrameAtScalesOneAndTwoWithRawAndCrt) {
    struct Expected {
        std::string what, png;
        int w, h;
        uint32_t scale;
        std::vector<uint32_t> pixels;  // the CPU frame after the colour table
    };
    std::vector<Expected> cases;
    for (HdScene scene : {HdScene::Planes, HdScene::ShadowHighlight, HdScene::H32, HdScene::Pillarbox,
                          HdScene::Interlace})
        for (uint32_t scale : {1u, 2u})
            for (int model : {0, 1}) {
                const std::string what = std::string(hd_scene_name(scene)) + " scale " + std::to_string(scale) +
                                         " model " + std::to_string(model);
                SCOPED_TRACE(what);
                HdSceneFixture::TearDown();
                HdSceneFixture::SetUp();
                build(scene);
                render_frame();
                color_lut_build(model);
                const HdFrame *f = gvdp_hd_acquire();
                ASSERT_NE(f, nullptr);
                const std::string png = dir + "/capture" + std::to_string(cases.size()) + ".png";
                setenv("GENESIS_HD_VERIFY_AT", std::to_string(stats().frames + 1).c_str(), 1);
                setenv("GENESIS_HD_CAPTURE", png.c_str(), 1);
                testing::internal::CaptureStderr();
                SDL_Texture *t = genesis_hd_gpu_render(gpu, f, scale, &s_color_lut);
                const std::string err = testing::internal::GetCapturedStderr();
                gvdp_hd_release(f);
                ASSERT_NE(t, nullptr) << err;
                EXPECT_NE(err.find("[HD_VERIFY] frame="), std::string::npos) << err;
                EXPECT_NE(err.find(" mismatches=0 "), std::string::npos) << err;
                Expected e{what, png, s_screen_width, s_screen_height, scale, {}};
                for (int y = 0; y < e.h; ++y)
                    for (int x = 0; x < e.w; ++x) {
                        // The raw model maps nothing.
                        const uint32_t cpu = s_framebuf[y * s_frame_stride + x];
                        e.pixels.push_back((model ? s_color_lut.colors[color_lut_index(cpu)] : cpu) & 0xFFFFFF);
                    }
                cases.push_back(std::move(e));
            }
    color_lut_build(0);
    std::vector<std::string> pngs;
    for (const Expected &e : cases) pngs.push_back(e.png);
    const std::vector<Decoded> decoded = decode_pngs(pngs);
    ASSERT_EQ(decoded.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Expected &e = cases[i];
        const Decoded &d = decoded[i];
        SCOPED_TRACE(e.what);
        ASSERT_EQ(d.w, e.w * (int)e.scale);
        ASSERT_EQ(d.h, e.h * (int)e.scale);
        // Each scale x scale block is its CPU pixel.
        int bad = 0;
        for (int y = 0; y < d.h; ++y)
            for (int x = 0; x < d.w; ++x) {
                const uint32_t want = e.pixels[(size_t)(y / e.scale) * e.w + x / e.scale];
                const uint8_t *p = &d.rgb[((size_t)y * d.w + x) * 3];
                const uint32_t got = (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
                if (got != want && bad++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << std::hex << " want " << want << " got " << got;
            }
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(HdGpuTest, SameFrameDrawsOnceAndUnchangedContentUploadsNoRows) {
    build(HdScene::Planes);
    render_frame();
    const HdFrame *f = gvdp_hd_acquire();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(genesis_hd_gpu_render(gpu, f, 2, nullptr), nullptr);
    ASSERT_NE(genesis_hd_gpu_render(gpu, f, 2, nullptr), nullptr);
    EXPECT_EQ(stats().frames, 1u) << "the same captured frame twice draws once";
    // A colour model switched on redraws it; the same table again does not.
    color_lut_build(1);
    ASSERT_NE(genesis_hd_gpu_render(gpu, f, 2, &s_color_lut), nullptr);
    EXPECT_EQ(stats().frames, 2u);
    ASSERT_NE(genesis_hd_gpu_render(gpu, f, 2, &s_color_lut), nullptr);
    EXPECT_EQ(stats().frames, 2u);
    color_lut_build(3);
    ASSERT_NE(genesis_hd_gpu_render(gpu, f, 2, &s_color_lut), nullptr);
    EXPECT_EQ(stats().frames, 3u) << "a changed table redraws";
    color_lut_build(0);
    ASSERT_NE(genesis_hd_gpu_render(gpu, f, 2, &s_color_lut), nullptr);
    EXPECT_EQ(stats().frames, 4u);
    gvdp_hd_release(f);

    // The next frame with the same content: drawn, nothing uploaded.
    render_frame();
    f = gvdp_hd_acquire();
    ASSERT_NE(f, nullptr);
    const HdGpuStats before = stats();
    ASSERT_NE(genesis_hd_gpu_render(gpu, f, 2, nullptr), nullptr);
    const HdGpuStats after = stats();
    EXPECT_EQ(after.frames, before.frames + 1);
    EXPECT_EQ(after.job_bytes, before.job_bytes);
    EXPECT_EQ(after.source_bytes, before.source_bytes);
    gvdp_hd_release(f);
}

TEST_F(HdGpuTest, InvalidFrameFallsBackForThatFrameOnly) {
    build(HdScene::Planes);
    render_frame();
    const HdFrame *f = gvdp_hd_acquire();
    ASSERT_NE(f, nullptr);
    std::unique_ptr<HdFrame> bad(new HdFrame(*f));
    gvdp_hd_release(f);
    bad->serial += 100;
    bad->spans[3].attr = (bad->spans[3].attr & ~0xFFu) | 241;
    EXPECT_EQ(genesis_hd_gpu_render(gpu, bad.get(), 1, nullptr), nullptr);
    EXPECT_EQ(stats().disabled, 0);
    for (uint32_t scale : {0u, 65u}) EXPECT_EQ(genesis_hd_gpu_render(gpu, bad.get(), scale, nullptr), nullptr);
    bad->spans[3].attr = (bad->spans[3].attr & ~0xFFu) | 240;
    EXPECT_NE(genesis_hd_gpu_render(gpu, bad.get(), 1, nullptr), nullptr);
}

TEST_F(HdGpuTest, VerifyNeedsWholeDecimalText) {
    build(HdScene::Planes);
    render_frame();
    const HdFrame *f = gvdp_hd_acquire();
    ASSERT_NE(f, nullptr);
    setenv("GENESIS_HD_VERIFY_AT", "1x", 1);
    testing::internal::CaptureStderr();
    EXPECT_NE(genesis_hd_gpu_render(gpu, f, 1, nullptr), nullptr);
    EXPECT_NE(genesis_hd_gpu_render(gpu, f, 1, nullptr), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("[HD_VERIFY]"), std::string::npos);
    // Read every frame, said once.
    const std::string line = "GENESIS_HD_VERIFY_AT: '1x' is not allowed (a whole number, 0 or more); using no check\n";
    const size_t at = err.find(line);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find("GENESIS_HD_VERIFY_AT", at + 1), std::string::npos) << err;
    gvdp_hd_release(f);
    EXPECT_EQ(hd_decimal_env("1"), 1);
    EXPECT_EQ(hd_decimal_env("1x"), -1);
    EXPECT_EQ(hd_decimal_env(""), -1);
    EXPECT_EQ(hd_decimal_env("-1"), -1);
}

TEST_F(HdGpuTest, SdlDrawingAfterAGpuRenderReadsBackCorrectly) {
    build(HdScene::ShadowHighlight);
    render_frame();
    const HdFrame *f = gvdp_hd_acquire();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(genesis_hd_gpu_render(gpu, f, 2, nullptr), nullptr);
    gvdp_hd_release(f);

    SDL_Texture *target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 64, 32);
    SDL_Texture *source = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 4, 4);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(source, nullptr);
    uint32_t src_px[16];
    for (int i = 0; i < 16; ++i) src_px[i] = 0xFF000000u | (uint32_t)(i * 16) << 16 | 0x00A0u | (uint32_t)i;
    SDL_UpdateTexture(source, nullptr, src_px, 16);
    SDL_SetRenderTarget(renderer, target);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 0x12, 0x34, 0x56, 255);
    const SDL_Rect fill = {2, 3, 10, 5};
    SDL_RenderFillRect(renderer, &fill);
    const SDL_Rect dst = {40, 8, 4, 4};
    SDL_RenderCopy(renderer, source, nullptr, &dst);
    int w, h;
    std::vector<uint32_t> px = read_target(target, &w, &h);
    EXPECT_EQ(px[4 * 64 + 5], 0xFF123456u);
    EXPECT_EQ(px[0], 0xFF000000u);
    EXPECT_EQ(px[2 * 64 + 5], 0xFF000000u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(px[(8 + y) * 64 + 40 + x], src_px[y * 4 + x]);
    SDL_DestroyTexture(source);
    SDL_DestroyTexture(target);
}

TEST_F(HdGpuTest, RendererMadeAgainAfterAResetDraws) {
    build(HdScene::H32);
    render_frame();
    const HdFrame *f = gvdp_hd_acquire();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(genesis_hd_gpu_render(gpu, f, 2, nullptr), nullptr);
    // What the presenter does on a render-targets reset.
    genesis_hd_gpu_destroy(gpu);
    gpu = genesis_hd_gpu_create(renderer, frame_texture);
    ASSERT_NE(gpu, nullptr);
    setenv("GENESIS_HD_VERIFY_AT", "1", 1);
    g_machine_dev_notes = 1;  // the target's line is debug mode's
    testing::internal::CaptureStderr();
    SDL_Texture *t = genesis_hd_gpu_render(gpu, f, 2, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    g_machine_dev_notes = 0;
    gvdp_hd_release(f);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(err.find(" mismatches=0 "), std::string::npos) << err;
    EXPECT_NE(err.find("admitted=full"), std::string::npos) << err;
}

TEST_F(HdGpuTest, AnotherCurrentContextDisablesTheRenderer) {
    build(HdScene::Planes);
    render_frame();
    const HdFrame *f = gvdp_hd_acquire();
    ASSERT_NE(f, nullptr);
    SDL_GLContext own = SDL_GL_GetCurrentContext();
    SDL_GLContext other = SDL_GL_CreateContext(window);
    ASSERT_NE(other, nullptr) << SDL_GetError();
    testing::internal::CaptureStderr();
    EXPECT_EQ(genesis_hd_gpu_render(gpu, f, 1, nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[HD_GPU] context changed; native fallback"),
              std::string::npos);
    SDL_GL_MakeCurrent(window, own);
    SDL_GL_DeleteContext(other);
    SDL_GL_MakeCurrent(window, own);
    EXPECT_EQ(stats().disabled, 1);
    EXPECT_EQ(genesis_hd_gpu_render(gpu, f, 1, nullptr), nullptr) << "disabled for the rest of the run";
    gvdp_hd_release(f);
}

TEST(HdGpuTargetSize, ScaleSixtyFourOnAFullFrame) {
    struct Case {
        uint32_t max_texture, w, h;
    } cases[] = {{16384, 10240, 7168}, {32768, 10240, 7168}, {1024, 640, 448}};
    for (const Case &c : cases) {
        uint32_t w, h;
        hd_gpu_target_size(320 * 64, 224 * 64, c.max_texture, &w, &h);
        EXPECT_EQ(w, c.w) << c.max_texture;
        EXPECT_EQ(h, c.h) << c.max_texture;
    }
    uint32_t w, h;
    hd_gpu_target_size(640, 448, 16384, &w, &h);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 448u);
    EXPECT_EQ(10240ull * 7168 * 4, 293601280ull);
}

}  // namespace
