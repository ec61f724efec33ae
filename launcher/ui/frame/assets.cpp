// Launcher asset paths and the optional merged fonts.
//  - Names are "assets/..." relative: inside the assets directory the game
//    named, else beside the executable. Other relative names sit beside the
//    assets directory; the empty name is that folder, with a trailing "/".
//  - 1.86 has no rasterizer density: a merged font is rasterised at size x
//    density (see imgui_compat.h).
#include <SDL.h>

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "imgui_compat.h"
#include "launcher_config_files.h"
#include "launcher_frame.h"
#include "user_file.h"

namespace {

std::string forward_slashes(const char *text) {
    std::string s = text ? text : "";
    for (char &c : s)
        if (c == '\\') c = '/';
    return s;
}

bool is_absolute(const std::string &s) {
    if (!s.empty() && s[0] == '/') return true;
    return s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':' &&
           s[2] == '/';
}

// The executable's folder as SDL reports it, once per process.
const std::string &exe_dir() {
    static const std::string s_dir = [] {
        char *base = SDL_GetBasePath();
        std::string dir = forward_slashes(base);
        SDL_free(base);
        return dir;
    }();
    return s_dir;
}

}  // namespace

const char *asset(const char *name) {
    static std::string s_out;
    const std::string fixed = forward_slashes(name);
    if (is_absolute(fixed)) {
        s_out = fixed;
        return s_out.c_str();
    }
    if (!s_assets_directory[0]) {
        std::string dir = exe_dir();
        if (!dir.empty() && dir.back() != '/') dir += '/';
        s_out = dir + fixed;
        return s_out.c_str();
    }
    char resolved[4096];
    if (!launcher_assets_dir_resolve(s_assets_directory, resolved)) {
        s_out = fixed;
        return s_out.c_str();
    }
    namespace fs = std::filesystem;
    static const char kPrefix[] = "assets/";
    if (fixed.compare(0, sizeof kPrefix - 1, kPrefix) == 0)
        s_out = (fs::path(resolved) / fixed.substr(sizeof kPrefix - 1)).string();
    else
        s_out = (fs::path(resolved).parent_path() / fixed).string();
    return s_out.c_str();
}

void *font_file_bytes(const char *path, int *size) {
    *size = 0;
    if (!path || !*path) return nullptr;
    char *data = nullptr;
    size_t length = 0;
    const int why = user_file_read(path, kFontFileMaxBytes, &data, &length);
    if (why != 0 || length == 0) {
        if (why != 0 && why != ENOENT)
            fprintf(stderr, "[launcher] cannot read %s: %s\n", path, user_file_reason(why));
        free(data);
        return nullptr;
    }
    void *owned = ImGui::MemAlloc(length);
    if (owned) memcpy(owned, data, length);
    free(data);
    if (owned) *size = (int)length;
    return owned;
}

void merge_font_if_present(const char *path, float size, float density, const ImWchar *ranges) {
    int bytes = 0;
    void *ttf = font_file_bytes(path, &bytes);
    if (!ttf) return;
    ImFontConfig cfg;
    cfg.MergeMode = true;
    cfg.FontDataOwnedByAtlas = true;
    cfg.PixelSnapH = true;
    cfg.OversampleH = cfg.OversampleV = 2;
    cfg.GlyphMaxAdvanceX = FLT_MAX;
    cfg.RasterizerMultiply = 1.0f;
    ImGui::GetIO().Fonts->AddFontFromMemoryTTF(ttf, bytes, lvk::font_raster_size(size, density > 0 ? density : 1.0f),
                                               &cfg, ranges);
}
