// Launcher screens of other consoles: one frame of the column background at
// 1280 x 800 into a fresh draw list, and the shader row over a folder of 200
// presets (scanned again on every frame, as the row does), both headless.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "headless_imgui.h"
#include "launcher_pickers.h"
#include "settings_pages.h"
#include "ui_harness.h"

namespace {

namespace fs = std::filesystem;

void BM_ColumnSceneFrame(benchmark::State &state) {
    HeadlessImGui imgui;
    float t = 0.0f;
    for (auto _ : state) {
        imgui.begin();
        draw_ps2_startup_background(ImGui::GetBackgroundDrawList(), ImVec2(0, 0), ImVec2(1280, 800), t);
        imgui.end();
        t += 1.0f / 60.0f;
    }
}
BENCHMARK(BM_ColumnSceneFrame)->Unit(benchmark::kMicrosecond);

void BM_ShaderRow200Presets(benchmark::State &state) {
    const fs::path root = fs::temp_directory_path() / ("shader_bench_" + std::to_string(getpid()));
    for (int i = 0; i < 200; ++i) {
        const std::string n = std::to_string(i);
        const fs::path p = root / "assets" / "shaders" / ("set" + std::to_string(i % 10)) / ("p" + n + ".glsl");
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "void main() {}\n";
    }
    snprintf(s_assets_directory, sizeof s_assets_directory, "%s", root.c_str());
    HeadlessUi ui;
    ui_probe_uninstall();
    auto m = genesis_model();
    m->has_shader = true;
    copy_str(m->settings.shader_path, sizeof m->settings.shader_path, "assets/shaders/set9/p199.glsl");
    const auto draw = in_window(ui, [&] { draw_shader_row(m.get(), ui.theme); });
    for (auto _ : state) ui.frame(m.get(), draw);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_ShaderRow200Presets)->Unit(benchmark::kMicrosecond);

}  // namespace
