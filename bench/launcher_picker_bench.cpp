// Launcher screens: one frame of the built-in file browser over a folder of
// 5,000 entries (re-listed, filtered and sorted every frame, as the browser
// does), and the listing alone. Headless ImGui, no GL.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "headless_imgui.h"
#include "launcher_pickers.h"

namespace fs = std::filesystem;

namespace {

// 500 folders, 4,000 game files under the five Genesis patterns, 500 others;
// removed when the program ends.
struct BigFolder {
    std::string dir = "/tmp/launcher_picker_bench_" + std::to_string(getpid());
    BigFolder();
    ~BigFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const std::string &big_folder() {
    static BigFolder folder;
    return folder.dir;
}

BigFolder::BigFolder() {
    fs::create_directories(dir);
    const char *ext[] = {".bin", ".MD", ".gen", ".smd", ".68k"};
    for (int i = 0; i < 5000; ++i) {
        char name[64];
        if (i < 500) {
            snprintf(name, sizeof name, "/Folder %04d", i);
            fs::create_directory(dir + name);
            continue;
        }
        snprintf(name, sizeof name, "/Game %04d%s", (i * 7919) % 5000, i < 4500 ? ext[i % 5] : ".txt");
        if (FILE *f = fopen((dir + name).c_str(), "wb")) fclose(f);
    }
}

PickRequest genesis_request() {
    PickRequest r;
    r.patterns = {"*.bin", "*.md", "*.gen", "*.smd", "*.68k"};
    r.filter_label = "Genesis ROM";
    r.default_path = big_folder();
    return r;
}

void BM_BrowserFrame5000(benchmark::State &state) {
    HeadlessImGui ui;
    const LauncherTheme theme = launcher_theme_for_game("genesis");
    open_builtin_picker(nullptr, genesis_request());
    for (auto _ : state) {
        ui.begin();
        ImGui::SetNextWindowSize(ImVec2(760, 700));
        ImGui::Begin("host");
        draw_builtin_rom_picker_contents(nullptr, theme, false);
        ImGui::End();
        ui.end();
    }
    builtin_picker_finish(nullptr);
}
BENCHMARK(BM_BrowserFrame5000)->Unit(benchmark::kMillisecond);

void BM_Listing5000(benchmark::State &state) {
    open_builtin_picker(nullptr, genesis_request());
    std::vector<PickerEntry> entries;
    for (auto _ : state) {
        builtin_picker_list(big_folder().c_str(), kPickOpen, entries);
        benchmark::DoNotOptimize(entries.data());
    }
    state.counters["entries"] = (double)entries.size();
    builtin_picker_finish(nullptr);
}
BENCHMARK(BM_Listing5000)->Unit(benchmark::kMillisecond);

}  // namespace
