// Launcher core: identifying a picked game file (CRC-32, SHA-256 and SHA-1 of
// the whole payload) at the Genesis image size and at the host's 8 MiB limit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "launcher_model.h"

namespace {

void BM_IdentifyRom(benchmark::State &state) {
    const size_t size = (size_t)state.range(0);
    std::vector<uint8_t> data(size);
    uint32_t x = 1;
    for (uint8_t &b : data) b = (uint8_t)((x = x * 1664525u + 1013904223u) >> 24);
    auto model = std::make_unique<LauncherModel>();
    TarvexLauncherCConfig config{};
    config.console_name = "SEGA GENESIS";
    config.has_expected_crc32 = 1;
    launcher_model_init(model.get(), nullptr, &config, "");
    for (auto _ : state) {
        lm_identify_rom(model.get(), data.data(), data.size());
        benchmark::DoNotOptimize(model->rom_verdict);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
}
BENCHMARK(BM_IdentifyRom)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
