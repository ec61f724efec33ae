// Launcher frames without a window or GL: a Dear ImGui context with a built
// font atlas and a fake texture id, the launcher's theme and style, input
// through io (mouse, keys, characters, a fixed frame time) and the UI probe
// recording what each frame drew. Screens are reached by label through the
// probe: click("PLAY"), read its rectangle, enabled state and colour.
#pragma once

#include <SDL.h>
#include <imgui.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "imgui_compat.h"
#include "keyboard_walk.h"
#include "launcher_screens.h"
#include "ui_probe.h"

// A theme colour as the probe reports it (ImGui's packing, red in the low byte).
inline uint32_t probe_packed(const LvkColor &c) {
    auto b = [](float v) { return (uint32_t)(v * 255.0f + 0.5f); };
    return b(c.r) | b(c.g) << 8 | b(c.b) << 16 | b(c.a) << 24;
}

class HeadlessUi {
public:
    explicit HeadlessUi(float width = 1280, float height = 800, const char *platform = "genesis")
        : width(width), height(height), theme(launcher_theme_for_game(platform)) {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        ImFontConfig font;
        font.SizePixels = theme.font_size;
        io.Fonts->AddFontDefault(&font);
        unsigned char *pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID((ImTextureID)(intptr_t)1);
        // The SDL backend's key map: ImGui keys are SDL scancodes.
        const int keys[][2] = {{ImGuiKey_Tab, SDL_SCANCODE_TAB},       {ImGuiKey_LeftArrow, SDL_SCANCODE_LEFT},
                               {ImGuiKey_RightArrow, SDL_SCANCODE_RIGHT}, {ImGuiKey_UpArrow, SDL_SCANCODE_UP},
                               {ImGuiKey_DownArrow, SDL_SCANCODE_DOWN},  {ImGuiKey_PageUp, SDL_SCANCODE_PAGEUP},
                               {ImGuiKey_PageDown, SDL_SCANCODE_PAGEDOWN}, {ImGuiKey_Home, SDL_SCANCODE_HOME},
                               {ImGuiKey_End, SDL_SCANCODE_END},         {ImGuiKey_Insert, SDL_SCANCODE_INSERT},
                               {ImGuiKey_Delete, SDL_SCANCODE_DELETE},   {ImGuiKey_Backspace, SDL_SCANCODE_BACKSPACE},
                               {ImGuiKey_Space, SDL_SCANCODE_SPACE},     {ImGuiKey_Enter, SDL_SCANCODE_RETURN},
                               {ImGuiKey_Escape, SDL_SCANCODE_ESCAPE},   {ImGuiKey_KeyPadEnter, SDL_SCANCODE_KP_ENTER},
                               {ImGuiKey_A, SDL_SCANCODE_A},             {ImGuiKey_C, SDL_SCANCODE_C},
                               {ImGuiKey_V, SDL_SCANCODE_V},             {ImGuiKey_X, SDL_SCANCODE_X},
                               {ImGuiKey_Y, SDL_SCANCODE_Y},             {ImGuiKey_Z, SDL_SCANCODE_Z}};
        for (const auto &k : keys) io.KeyMap[k[0]] = k[1];
        launcher_apply_style(theme);
        g_th = &theme;
        ui_probe_install();
    }
    ~HeadlessUi() {
        ui_probe_uninstall();
        g_th = nullptr;
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
        if (previous_) ui_probe_install();
    }
    HeadlessUi(const HeadlessUi &) = delete;
    HeadlessUi &operator=(const HeadlessUi &) = delete;

    // One frame drawing `draw` (the whole launcher frame by default).
    void frame(LauncherModel *model, const std::function<void()> &draw = nullptr) {
        ImGui::SetCurrentContext(context_);
        g_th = &theme;
        ImGuiIO &io = ImGui::GetIO();
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = mouse_down;
        for (float &n : io.NavInputs) n = 0.0f;
        lvk::keys_before_new_frame();
        ImGui::NewFrame();
        lvk::keys_after_new_frame();
        if (draw)
            draw();
        else
            draw_ui(model, &theme, width, height);
        ImGui::Render();
        ui_probe_end_frame();
    }
    void frames(LauncherModel *model, int n, const std::function<void()> &draw = nullptr) {
        for (int i = 0; i < n; ++i) frame(model, draw);
    }

    // Moves to the item's centre, presses and releases the left button.
    bool click(LauncherModel *model, const std::string &label, const char *kind = nullptr) {
        const ProbeItem *item = ui_probe_find(label, kind);
        if (!item) return false;
        const ImVec2 at = item->centre();
        mouse = at;
        frame(model);
        mouse_down = true;
        frame(model);
        mouse_down = false;
        frame(model);
        return true;
    }

    void press(LauncherModel *model, int scancode) {
        ImGuiIO &io = ImGui::GetIO();
        io.KeysDown[scancode] = true;
        frame(model);
        io.KeysDown[scancode] = false;
        frame(model);
    }

    void type(LauncherModel *model, const char *text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frame(model);
    }

    float width, height;
    LauncherTheme theme;
    ImVec2 mouse{-100, -100};
    bool mouse_down = false;

private:
    ImGuiContext *previous_ = nullptr, *context_ = nullptr;
};

// Draws `body` inside one plain window covering the display.
inline std::function<void()> in_window(const HeadlessUi &ui, std::function<void()> body) {
    return [&ui, body] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(ui.width, ui.height));
        ImGui::Begin("test", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    };
}

// Press and release on the item's centre while `draw` is drawn.
inline bool click_in(HeadlessUi &ui, LauncherModel *m, const std::string &label, const std::function<void()> &draw,
                     const char *kind = "button") {
    const ProbeItem *item = ui_probe_find(label, kind);
    if (!item) return false;
    ui.mouse = item->centre();
    ui.frame(m, draw);
    ui.mouse_down = true;
    ui.frame(m, draw);
    ui.mouse_down = false;
    ui.frame(m, draw);
    return true;
}

// A Genesis model as the host describes the game, with no game file chosen.
inline std::unique_ptr<LauncherModel> genesis_model(TarvexLauncherCConfig *config = nullptr) {
    static const char *const kPatterns[5] = {"*.bin", "*.md", "*.gen", "*.smd", "*.68k"};
    static TarvexLauncherCConfig s_config;
    if (!config) {
        s_config = TarvexLauncherCConfig{};
        s_config.title = "Test Game";
        s_config.region = "NTSC-U (USA)";
        s_config.console_name = "SEGA GENESIS";
        s_config.platform_id = "genesis";
        s_config.media_noun = "ROM";
        s_config.max_players = 2;
        s_config.has_pad_modes = 1;
        s_config.pad_mode_per_player = 1;
        s_config.has_rewind = 1;
        s_config.keeps_setup_paths = 1;
        s_config.file_patterns = kPatterns;
        s_config.file_pattern_count = 5;
        s_config.file_filter_label = "Sega Genesis ROM (.bin/.md/.gen/.smd/.68k)";
        config = &s_config;
    }
    TarvexLauncherCSettings settings{};
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, config, "");
    if (model->has_rom) launcher_model_set_rom(model.get(), nullptr);  // a remembered file elsewhere
    return model;
}
