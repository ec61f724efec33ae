// Dear ImGui without a window or GL: a context with a built font atlas and a
// fake texture id, frames driven by hand (mouse, characters, time), and the
// draw lists read back after Render.
#pragma once

#include <imgui.h>

#include <cstdint>

class HeadlessImGui {
public:
    explicit HeadlessImGui(float width = 1280, float height = 800) {
        context_ = ImGui::CreateContext();
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        unsigned char *pixels;
        int w, h;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID((ImTextureID)(intptr_t)1);
    }
    ~HeadlessImGui() { ImGui::DestroyContext(context_); }
    HeadlessImGui(const HeadlessImGui &) = delete;
    HeadlessImGui &operator=(const HeadlessImGui &) = delete;

    // dt 0 is allowed on the first frame only (ImGui's rule).
    void begin(float dt = 1.0f / 60.0f) {
        ImGui::GetIO().DeltaTime = dt > 0 || ImGui::GetFrameCount() == 0 ? dt : 1.0f / 60.0f;
        ImGui::NewFrame();
    }
    void end() { ImGui::Render(); }

    void mouse(ImVec2 pos, bool down) {
        ImGui::GetIO().MousePos = pos;
        ImGui::GetIO().MouseDown[0] = down;
    }

private:
    ImGuiContext *context_;
};
