// The netplay screens in the real launcher frame under Xvfb, driven by
// LVK_SCRIPT with the scripted FakeNetplay table: screenshots of the mode
// chooser, a lobby list and a lobby room, a LAN loopback session as host and
// as guest (real UDP binds on local ports), and the Genesis launcher's refusal.
#include <gtest/gtest.h>

#include <stb_image.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fake_netplay.h"
#include "launcher_ui.h"
#include "netplay_screens.h"
#include "window_test_env.h"


namespace {

// Runs the launcher window from a script string and judges it by its screenshots, its stderr lines
// and the calls logged by the fake backend. Each test builds a model here, optionally gives it a
// game, and passes it to run(), which redirects stderr to a file for the length of the session.
// The on_pump hooks play the remote side, changing room members and the pending start while the
// window loop is running. The config is one static object refilled by each call, so a model should
// not be used after a later call.
std::unique_ptr<LauncherModel> model_with(const TarvexLauncherCNetplayCallbacks *table) {
    static TarvexLauncherCConfig cfg;  // the model may keep pointers into it
    cfg = fake_netplay_config(table);
    TarvexLauncherCSettings settings{};
    snprintf(settings.netplay_name, sizeof settings.netplay_name, "Ann");
    auto m = std::make_unique<LauncherModel>();
    launcher_model_init(m.get(), &settings, &cfg, "");
    np_service_reset();
    return m;
}

// A game file the Genesis model (which states no identity) accepts.
void give_game(LauncherModel *m) {
    m->has_rom = true;
    copy_str(m->rom_path, sizeof m->rom_path, "/games/game.bin");
    copy_str(m->rom_size_text, sizeof m->rom_size_text, "1.00 MB (8 Mbit)");
}

// Runs the launcher window with a script; returns what it printed on stderr.
std::string run(LauncherModel *m, const std::string &script, const std::string &dir) {
    m->result_action = 0;  // a model that already quit once would end the run at once
    // Both variables have to be set before the platform opens and the script runs. They are
    // removed afterwards so that later tests in this process do not inherit them.
    setenv("LVK_SCRIPT", script.c_str(), 1);
    setenv("LVK_FORCE_USABLE_BOUNDS", "1920x1080", 1);
    const std::string log = dir + "/stderr.txt";
    // Text already buffered must go to the real stderr before descriptor 2 is redirected, or it
    // would land in the log.
    fflush(stderr);
    const int saved = dup(2);
    FILE *f = fopen(log.c_str(), "w");
    dup2(fileno(f), 2);
    LauncherPlatform p;
    // If the window cannot open, the run is skipped and the log lacks the expected lines, so the
    // caller's checks on them fail.
    if (launcher_platform_open(&p, "netplay", 1280, 800)) {
        const LauncherTheme theme = launcher_theme_for_game("genesis");
        launcher_backend_run(&p, m, &theme);
        launcher_platform_close(&p);
    }
    // Flushed while descriptor 2 still points at the log, so the last lines are in the file before
    // it is read back.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(f);
    unsetenv("LVK_SCRIPT");
    unsetenv("LVK_FORCE_USABLE_BOUNDS");
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The added newline pins the end of the line, so "slot=1" does not match "slot=10". The start is
// not pinned.
bool has_line(const std::string &out, const std::string &line) { return out.find(line + "\n") != std::string::npos; }

void expect_picture(const std::string &png) {
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load(png.c_str(), &w, &h, &n, 3);
    // A fatal assertion leaves only this helper, so the calling test goes on to its next picture.
    ASSERT_NE(px, nullptr) << png;
    EXPECT_GT(w, 0);
    stbi_image_free(px);
}

TEST(NetplayWindow, ScreenshotsOfTheChooserTheListAndTheRoom) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("np_shots");
    FakeNetplay fake;
    NetplayLobbyInfo row{};
    snprintf(row.lobby_id, sizeof row.lobby_id, "lan:192.168.1.9:7777");
    snprintf(row.name, sizeof row.name, "Friday \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA night");  // a flag in the name
    snprintf(row.country, sizeof row.country, "DE");
    row.players = 1;
    row.max_players = 2;
    row.latency_ms = 23;
    fake.lobbies = {row};
    auto m = model_with(&fake.table);
    m->netplay_list_mode = 1;
    run(m.get(),
        "view:netplay_mode;wait:3;shot:" + dir + "/mode.png;view:netplay;wait:3;shot:" + dir + "/list.png;quit", dir);
    expect_picture(dir + "/mode.png");
    expect_picture(dir + "/list.png");

    // The second run has no view step: being in a room must by itself bring the launcher to page
    // 7, which is checked at the end.
    fake.in_room = true;
    fake.spectator_seats = 2;
    fake.spectator_first = 8;
    fake.seat(0, "Ann", 0, true, true);
    fake.seat(1, "Bob", 42);
    fake.seat(8, "Watcher", 60);
    // Relies on the watcher being the member seated last. Seat 8 matches spectator_first.
    fake.members.back().is_spectator = 1;
    NetplayChatMessage hello{};
    snprintf(hello.sender, sizeof hello.sender, "Bob");
    snprintf(hello.text, sizeof hello.text, "gl hf \xF0\x9F\x98\x80");
    hello.serial = 1;
    fake.lobby_chat = {hello};
    give_game(m.get());
    run(m.get(), "wait:4;shot:" + dir + "/room.png;quit", dir);
    expect_picture(dir + "/room.png");
    EXPECT_EQ(m->page, 7);
}

TEST(NetplayWindow, LoopbackHostStartsWhenThePeerHasJoined) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("np_host");
    FakeNetplay fake;
    fake.on_pump = [](FakeNetplay &f) {
        // The peer stays away for the first pumps, so the host is alone at the start, and the
        // member count stops the seats from being added again.
        if (!f.in_room || f.members.size() >= 2 || f.pumps < 10) return;
        f.seat(0, "Ann", 0, true, true);
        f.seat(1, "Peer", 15);  // the peer joins and answers within 15 ms
    };
    // The table holds plain C function pointers, so the lambda captures nothing and reaches the
    // fake through ud.
    fake.table.start_match = [](void *ud, const void *) {
        FakeNetplay &f = FakeNetplay::of(ud);
        f.log("start_match");
        f.pending = 1;
        f.start.enabled = 1;
        f.start.local_slot = 0;
        f.start.input_delay = f.delay;
        return 0;
    };
    auto m = model_with(&fake.table);
    give_game(m.get());
    const std::string out =
        run(m.get(), "netplay:host=127.0.0.1:7777;netplay:wait-rtt=10;netplay:play;wait:600;quit", dir);
    EXPECT_TRUE(fake.called("create_lobby:Native LAN check|127.0.0.1:7777||1|4"));
    EXPECT_TRUE(has_line(out, "[dbg] netplay-host seated=1 auto=1")) << out;
    EXPECT_TRUE(has_line(out, "[dbg] netplay-room peers=1 rtt_ms=15 auto=1 delay=6 backend_delay=6")) << out;
    EXPECT_TRUE(has_line(out, "[dbg] netplay-launch delay=4 slot=0 enabled=1")) << out;
    EXPECT_TRUE(has_line(out, "[dbg] netplay-start rtt_ms=15 auto=1 delay=4 backend_delay=4 rollback=1")) << out;
    EXPECT_EQ(m->result_action, 1);
}

TEST(NetplayWindow, LoopbackGuestLaunchesWhenTheStartArrives) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("np_guest");
    FakeNetplay fake;
    fake.host = false;
    fake.on_pump = [](FakeNetplay &f) {
        if (!f.in_room) return;
        if (f.members.empty()) {
            f.seat(0, "Host", 20, false, true);
            f.seat(1, "Ann", 0, true);
        }
        // Testing for equality raises the start on one pump only. Slot 1 and delay 5 then reappear
        // in the launch line.
        if (f.pumps == 30) {
            f.pending = 1;
            f.start.enabled = 1;
            f.start.local_slot = 1;
            f.start.input_delay = 5;
        }
    };
    auto m = model_with(&fake.table);
    give_game(m.get());
    // A join without its bind part is refused, and a refusal ends the script.
    std::string out = run(m.get(), "netplay:join=127.0.0.1:7777;wait:600;quit", dir);
    EXPECT_TRUE(has_line(out, "[dbg] netplay command refused: join=127.0.0.1:7777")) << out;
    EXPECT_FALSE(fake.called("join_lobby"));
    // The same model and fake serve both runs, so the earlier check that no join was logged has to
    // come before this one.
    out = run(m.get(), "netplay:join=127.0.0.1:7777,127.0.0.1:7778;netplay:wait-start;quit", dir);
    EXPECT_TRUE(fake.called("join_lobby:lan:127.0.0.1:7777||127.0.0.1:7778"));
    EXPECT_TRUE(has_line(out, "[dbg] netplay-launch delay=5 slot=1 enabled=1")) << out;
    EXPECT_EQ(m->result_action, 1);
}

TEST(NetplayWindow, TheGenesisLauncherRefusesNetplaySteps) {
    NEED_DISPLAY();
    const std::string dir = tmp_dir("np_genesis");
    // Without a callback table the model has no netplay, so even a well-formed step is refused.
    auto m = model_with(nullptr);
    const std::string out = run(m.get(), "netplay:play;quit", dir);
    EXPECT_TRUE(has_line(out, "[dbg] netplay command refused: play")) << out;
    EXPECT_FALSE(m->has_netplay);
}

}  // namespace
