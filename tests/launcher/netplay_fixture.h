// The netplay screens' headless fixture: a Genesis-like model whose launch
// description carries the scripted FakeNetplay table, and an injected clock.
#pragma once

#include <memory>

#include "fake_netplay.h"
#include "moderation.h"
#include "netplay_screens.h"
#include "test_files.h"
#include "ui_harness.h"

namespace {

inline double s_now = 100.0;
double fake_clock() { return s_now; }

// A Genesis-like launch description with the fake netplay table.
std::unique_ptr<LauncherModel> netplay_model(FakeNetplay &fake) {
    static TarvexLauncherCConfig cfg;
    cfg = fake_netplay_config(&fake.table);
    auto m = genesis_model(&cfg);
    np_service_reset();
    tarvex_moderation::g_count = 0;
    return m;
}

struct NetplayUi : ::testing::Test {
    // Hosting and joining save the network settings file in the working
    // directory.
    InTempDir cwd{"netplay_ui"};
    FakeNetplay fake;
    std::unique_ptr<LauncherModel> model;
    LauncherModel *m = nullptr;
    void SetUp() override {
        g_np_clock = fake_clock;
        model = netplay_model(fake);
        m = model.get();
        copy_str(m->settings.netplay_name, sizeof m->settings.netplay_name, "Ann");
    }
    void TearDown() override { g_np_clock = [] { return ImGui::GetTime(); }; }
};

}  // namespace
