// Stand-in launcher screens until the screens themselves land: one page
// with the title, the game file's verdict and identification text, Browse
// and PLAY. Every other screen service answers neutrally. Replace this whole
// file with the screens.
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "launcher_screens.h"
#include "launcher_pickers.h"
#include "imgui_compat.h"
#include "native_pickers.h"

LauncherTexture g_boxart, g_fixed_controller, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark;
LauncherTexture g_cart[5];
int s_automap_i = -1;
ModBindingCapture s_mod_binding_capture;
std::vector<EmojiSprite> g_emoji_sprites;
bool g_emoji_atlas_dirty;

namespace {

ImVec4 col(const LvkColor &c) { return ImVec4(c.r, c.g, c.b, c.a); }

// PLAY sits at a fixed place from the bottom-right corner.
constexpr float kPlayW = 200, kPlayH = 56, kMargin = 24;

}  // namespace

void draw_ui(LauncherModel *model, const LauncherTheme *theme, float width, float height) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    ImGui::Begin("##launcher", nullptr, flags);
    if (theme) ImGui::PushStyleColor(ImGuiCol_Text, col(theme->accent));
    ImGui::TextUnformatted(model->title ? model->title : "");
    if (theme) ImGui::PopStyleColor();
    ImGui::Separator();
    char headline[64];
    launcher_model_rom_headline(model, headline);
    ImGui::TextUnformatted(headline);
    if (model->has_rom) ImGui::TextWrapped("%s", model->rom_path);
    if (model->rom_note[0]) ImGui::TextWrapped("%s", model->rom_note);
    if (ImGui::Button("Browse...")) {
        char path[kLmPathSize];
        if (launcher_try_pick_file("Select game file", model->file_patterns, model->file_pattern_count,
                                   model->file_filter_label, path, sizeof path) == 1)
            launcher_model_set_rom(model, path);
    }
    if (model->status_text[0]) ImGui::TextWrapped("%s", model->status_text);

    const bool can = launcher_model_can_launch(model) && model->launch_pending == 0;
    ImGui::SetCursorPos(ImVec2(width - kPlayW - kMargin, height - kPlayH - kMargin));
    if (!can) ImGui::BeginDisabled();
    if (ImGui::Button(model->launch_pending ? "Launching..." : "PLAY", ImVec2(kPlayW, kPlayH)))
        model->launch_pending = 1;
    if (!can) ImGui::EndDisabled();
    ImGui::End();
}

bool launch_play_now(LauncherModel *model) {
    if (!launcher_model_prepare_rom_patch(model)) {
        snprintf(model->status_text, sizeof model->status_text, "%s", model->rom_patch_error);
        return false;
    }
    model->result_action = 1;
    return true;
}

const char *asset(const char *name) {
    static char out[4096];
    char fixed[2048];
    snprintf(fixed, sizeof fixed, "%s", name ? name : "");
    for (char *p = fixed; *p; ++p)
        if (*p == '\\') *p = '/';
    const bool absolute = fixed[0] == '/' || (fixed[0] && fixed[1] == ':' && fixed[2] == '/');
    char dir[2048];
    if (s_assets_directory[0]) {
        snprintf(dir, sizeof dir, "%s", s_assets_directory);
    } else {
        char exe[1024];
        lm_running_exe_dir(exe, sizeof exe);
        snprintf(dir, sizeof dir, "%s/assets", exe);
    }
    if (!fixed[0])
        snprintf(out, sizeof out, "%s", dir);
    else if (absolute || strncmp(fixed, "assets/", 7) != 0)
        snprintf(out, sizeof out, "%s", fixed);
    else
        snprintf(out, sizeof out, "%s/%s", dir, fixed + 7);
    return out;
}

void merge_font_if_present(const char *path, float size, float density, const ImWchar *ranges) {
    if (!path || !*path) return;
    FILE *f = fopen(path, "rb");
    if (!f) return;
    fclose(f);
    ImFontConfig cfg;
    cfg.MergeMode = true;
    cfg.OversampleH = cfg.OversampleV = 2;
    cfg.PixelSnapH = true;
    cfg.GlyphMaxAdvanceX = FLT_MAX;
    ImGui::GetIO().Fonts->AddFontFromFileTTF(path, lvk::font_raster_size(size, density > 0 ? density : 1.0f), &cfg,
                                             ranges);
}

// The column scene of the ps2 theme draws nothing yet.
void draw_ps2_startup_background(ImDrawList *, ImVec2, ImVec2, float) {}

bool cover_applies(const LauncherModel *model) {
    return model && model->profile && model->profile->id && strcmp(model->profile->id, "psx") == 0;
}
void cover_show(LauncherModel *) {}
void ArtworkGallery::clear() {}

bool try_capture(LauncherModel *, const SDL_Event *) { return false; }
int selected_capture_pad_instance(const LauncherModel *) { return 0; }

LauncherModPreparation::~LauncherModPreparation() {
    if (commit_with_progress) cancel_requested = true;
    if (worker.joinable()) worker.join();
}
int LauncherModPreparation::prepare_if_changed(const TarvexLauncherCModProvider *, bool, const char *) { return 0; }
void LauncherModPreparation::copy_error(const char *text) {
    snprintf(prep_error, sizeof prep_error, "%s", text && *text ? text : "The mod operation failed.");
}
void launcher_commit_worker(LauncherModCommitJob *job) {
    const int ok = job->commit ? job->commit(job->user) : 1;
    job->result_ok = ok != 0;
    job->done = true;
}
int mod_commit_launch(LauncherModel *) { return 1; }
void draw_setup_wizard_modal(LauncherModel *, const LauncherTheme *) {}

int np_debug_lan_command(LauncherModel *, const char *) { return -1; }

namespace card_manager_ui {
State g_state;
void draw(LauncherModel *) {}
void shutdown() { g_state = State{}; }
void continue_guard() {
    if (g_state.pending_guard.action == 4) g_state.exit_ready = true;
}
}  // namespace card_manager_ui
