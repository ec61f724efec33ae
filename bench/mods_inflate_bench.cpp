// Our DEFLATE decoder beside zlib's inflate on the same raw streams (16 MiB
// each, zlib level 6): text-like data, long runs, incompressible bytes.
// Throughput counts decoded bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "zip_archive.h"

namespace {

constexpr size_t kSize = 16u << 20;

std::vector<uint8_t> make_data(int kind) {
    std::vector<uint8_t> out;
    out.reserve(kSize);
    std::mt19937 rng(11);
    if (kind == 0) {
        static const char *words[] = {"sprite ", "plane ", "window ", "scroll\n", "palette ", "vblank ", "dma ",
                                      "fifo ",   "z80 ",   "ym2612 ", "psg ",     "0x1f ",    "pad ",    "start "};
        while (out.size() < kSize) {
            const char *w = words[rng() % 14];
            out.insert(out.end(), w, w + std::strlen(w));
            if (rng() % 7 == 0) out.push_back(uint8_t('0' + rng() % 10));
        }
    } else if (kind == 1) {
        while (out.size() < kSize) out.insert(out.end(), 1000 + rng() % 30000, uint8_t(rng()));
    } else {
        while (out.size() < kSize) out.push_back(uint8_t(rng()));
    }
    out.resize(kSize);
    return out;
}

struct Stream {
    std::vector<uint8_t> original, compressed;
};

const Stream &stream(int kind) {
    static Stream streams[3];
    Stream &s = streams[kind];
    if (s.original.empty()) {
        s.original = make_data(kind);
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        s.compressed.resize(deflateBound(&z, kSize));
        z.next_in = s.original.data();
        z.avail_in = kSize;
        z.next_out = s.compressed.data();
        z.avail_out = uInt(s.compressed.size());
        deflate(&z, Z_FINISH);
        s.compressed.resize(z.total_out);
        deflateEnd(&z);
    }
    return s;
}

void BM_ours(benchmark::State &state) {
    const Stream &s = stream(int(state.range(0)));
    std::vector<uint8_t> out;
    if (!tarvex::mods::inflate_deflate(s.compressed.data(), s.compressed.size(), kSize, out) || out != s.original)
        state.SkipWithError("decode differs");
    for (auto _ : state) {
        bool ok = tarvex::mods::inflate_deflate(s.compressed.data(), s.compressed.size(), kSize, out);
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void BM_zlib(benchmark::State &state) {
    const Stream &s = stream(int(state.range(0)));
    std::vector<uint8_t> out(kSize);
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef *>(s.compressed.data());
        z.avail_in = uInt(s.compressed.size());
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (rc != Z_STREAM_END) state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// 0 text-like, 1 long runs, 2 incompressible.
BENCHMARK(BM_ours)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_zlib)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
