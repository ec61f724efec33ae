// Launcher screens: one whole launcher frame of the Genesis dashboard
// (background, header, game panel, footer, NewFrame to Render), headless,
// without the UI probe, before and after a game file is chosen.
#include <benchmark/benchmark.h>

#include "ui_harness.h"

namespace {

void dashboard_frames(benchmark::State &state, bool with_game) {
    HeadlessUi ui;
    ui_probe_uninstall();
    auto model = genesis_model();
    if (with_game) {
        model->has_rom = true;
        copy_str(model->rom_path, sizeof model->rom_path, "/games/game.bin");
        copy_str(model->rom_size_text, sizeof model->rom_size_text, "1.00 MB (8 Mbit)");
        model->rom_verdict = kVerdictVerified;
    }
    ui.frames(model.get(), 3);  // auto-height children settle
    for (auto _ : state) ui.frame(model.get());
}

void BM_DashboardFrameNoGame(benchmark::State &state) { dashboard_frames(state, false); }
BENCHMARK(BM_DashboardFrameNoGame)->Unit(benchmark::kMicrosecond);

void BM_DashboardFrameVerified(benchmark::State &state) { dashboard_frames(state, true); }
BENCHMARK(BM_DashboardFrameVerified)->Unit(benchmark::kMicrosecond);

}  // namespace
