// The launcher's frame loop over Dear ImGui's SDL2 and OpenGL 3 backends:
// set-up, one frame per iteration (events, metrics and fonts, pads, the
// screens or the commit progress, present, the scripted driver, swap) until
// the user, a script, the smoke limit or a closed window ends the run.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bad_value.h"
#include "controller_screens.h"
#include "dashboard.h"
#include "imgui_compat.h"
#include "keyboard_walk.h"
#include "launcher_binds_upkeep.h"
#include "launcher_families.h"
#include "launcher_frame.h"
#include "launcher_prep_job.h"
#include "moderation.h"
#include "mods_setup.h"
#include "pictures.h"
#include "user_file.h"

LauncherModPreparation *g_launch_commit;
LauncherTexture g_boxart, g_fixed_controller, g_pad, g_pad_analog, g_pad_digital, g_brand, g_wordmark;
LauncherTexture g_cart[5];
LauncherTexture g_verdict_ok, g_verdict_warn, g_verdict_bad, g_verdict_none, g_memcard;

namespace {

bool s_pad_nav_armed;
void (*s_frame_probe)();

const char *const kCartFiles[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                   "cart_green.tga"};

LauncherTexture load_asset(const char *name) { return launcher_texture_load(asset(name)); }

LauncherTexture load_img(const char *name) {
    char path[512];
    snprintf(path, sizeof path, "assets/img/%s", name);
    return load_asset(path);
}

// A pad picture that is neither PNG nor a 32-bit TGA gets its background keyed out.
LauncherTexture load_pad_picture(const char *name) {
    char rel[512];
    snprintf(rel, sizeof rel, "assets/img/%s", name);
    const char *path = asset(rel);
    unsigned char head[18] = {};
    size_t got = 0;
    if (FILE *f = user_file_open(path, kLvkMaxImageFileBytes, nullptr)) {
        got = fread(head, 1, sizeof head, f);
        fclose(f);
    }
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool plain = got == sizeof head && (memcmp(head, kPng, 8) == 0 || head[16] == 32);
    return load_impl(path, plain ? -1 : 24);
}

void load_images(const LauncherModel *m) {
    const SystemProfile *p = m->profile;
    g_boxart = load_asset(m->boxart_image && *m->boxart_image ? m->boxart_image : "assets/img/boxart.tga");
    if (m->fixed_controller && m->fixed_controller->image && *m->fixed_controller->image)
        g_fixed_controller = load_asset(m->fixed_controller->image);
    g_pad = load_pad_picture(p && p->pad_image && *p->pad_image ? p->pad_image : "pad.tga");
    if (p && p->pad_image_analog && *p->pad_image_analog) g_pad_analog = load_img(p->pad_image_analog);
    if (p && p->pad_image_digital && *p->pad_image_digital) g_pad_digital = load_img(p->pad_image_digital);
    g_brand = load_asset("assets/img/brand_game.tga");
    if (!g_brand.id) {
        const char *brand = !p || !p->brand_image ? "brand_mark.tga" : p->brand_image;
        if (*brand) g_brand = load_img(brand);
    }
    if (p && p->wordmark_image && *p->wordmark_image) g_wordmark = load_img(p->wordmark_image);
    if (launcher_model_pak_ports(m) >= 1)
        for (int i = 0; i < 5; ++i) g_cart[i] = load_img(kCartFiles[i]);
    g_verdict_ok = load_img("verdict_ok.tga");
    g_verdict_warn = load_img("verdict_warn.tga");
    g_verdict_bad = load_img("verdict_bad.tga");
    g_verdict_none = load_img("verdict_none.tga");
    g_memcard = load_img("memcard.tga");
}

void free_images() {
    for (LauncherTexture *t : {&g_boxart, &g_fixed_controller, &g_pad, &g_pad_analog, &g_pad_digital, &g_brand,
                               &g_wordmark, &g_verdict_ok, &g_verdict_warn, &g_verdict_bad, &g_verdict_none, &g_memcard})
        launcher_texture_free(t);
    for (LauncherTexture &t : g_cart) launcher_texture_free(&t);
}

// Mouse coordinates of an event in logical units.
void scale_event(SDL_Event *e, float ratio) {
    if (ratio == 1.0f) return;
    if (e->type == SDL_MOUSEMOTION) {
        e->motion.x = (Sint32)(e->motion.x / ratio);
        e->motion.y = (Sint32)(e->motion.y / ratio);
        e->motion.xrel = (Sint32)(e->motion.xrel / ratio);
        e->motion.yrel = (Sint32)(e->motion.yrel / ratio);
    } else if (e->type == SDL_MOUSEBUTTONDOWN || e->type == SDL_MOUSEBUTTONUP) {
        e->button.x = (Sint32)(e->button.x / ratio);
        e->button.y = (Sint32)(e->button.y / ratio);
    }
}

// A mod key capture consumes keys, buttons and the wheel; true when consumed.
bool route_mod_capture(const SDL_Event &e) {
    ModBindingCapture &c = g_mod_binding_capture;
    if (c.owner == 0) return false;
    switch (e.type) {
    case SDL_KEYDOWN:
        if (e.key.repeat) return false;
        if (e.key.keysym.sym == SDLK_ESCAPE) {
            c = ModBindingCapture{};
        } else if (e.key.keysym.scancode >= 1 && e.key.keysym.scancode <= 511) {
            snprintf(c.text, sizeof c.text, "key:%d", (int)e.key.keysym.scancode);
        }
        return true;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button >= 1 && e.button.button <= 5) snprintf(c.text, sizeof c.text, "mouse:%d", e.button.button);
        return true;
    case SDL_MOUSEWHEEL: {
        int y = e.wheel.y;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        if (c.allow_wheel && y != 0) snprintf(c.text, sizeof c.text, "%s", y > 0 ? "wheel:up" : "wheel:down");
        return true;
    }
    case SDL_KEYUP:
    case SDL_MOUSEBUTTONUP: return true;
    default: return false;
    }
}

void route_event(SDL_Event *e, LauncherPlatform *platform, LauncherModel *model, bool committing) {
    scale_event(e, platform->window_ratio);
    if (committing) {
        if (e->type == SDL_QUIT) g_launch_commit->close_requested = true;
        ImGui_ImplSDL2_ProcessEvent(e);
        return;
    }
    if (e->type == SDL_QUIT) platform->closed = true;
    // A capture takes a key's release too, but ImGui must still see it: the
    // Enter or Space that opened the capture would otherwise stay held for
    // it, and the next press of that key would do nothing.
    const bool taken = e->type != SDL_QUIT && (route_mod_capture(*e) || try_capture(model, e));
    if (taken && e->type != SDL_KEYUP) return;
    if (e->type == SDL_CONTROLLERBUTTONDOWN || e->type == SDL_JOYBUTTONDOWN) s_pad_nav_armed = true;
    ImGui_ImplSDL2_ProcessEvent(e);
}

bool prep_busy(const LauncherModel *m) { return m->prep_busy; }

void error_path(LauncherModel *model, LauncherModPreparation *job) {
    copy_str(model->mod_note, sizeof model->mod_note, job->prep_error[0] ? job->prep_error : job->error);
    model->launch_pending = 0;
    launcher_model_set_view(model, kPageMods);
}

// Exit check at the top of an iteration; true ends the loop.
bool exit_check(LauncherPlatform *platform, LauncherModel *model) {
    LauncherModPreparation *job = g_launch_commit;
    if (job->running) {
        if (!job->done) return false;
        job->thread.join();
        job->running = false;
        if (job->close_requested || platform->closed) {
            platform->closed = true;
            return true;
        }
        if (job->cancel) {
            job->copy_error("Preparation canceled.");
            error_path(model, job);
        } else if (!job->succeeded) {
            error_path(model, job);
        } else {
            model->mod_note[0] = '\0';
            if (job->launch_after_commit) {
                model->result_action = kActionPlay;
                return true;
            }
        }
        return platform->closed || model->result_action != kActionNone;
    }
    if (prep_busy(model)) return false;
    return model->result_action != kActionNone || platform->closed;
}

void draw_commit_progress(LauncherPlatform *platform, const LauncherTheme *theme) {
    LauncherModPreparation *job = g_launch_commit;
    if ((job->close_requested || platform->closed) && job->commit_with_progress) job->cancel = true;
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    draw_crt_background(vp->Pos, vp->Size);
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg,
                          ImVec4(theme->background.r, theme->background.g, theme->background.b, theme->background.a));
    ImGui::Begin("Preparing game##launch_commit", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted("Preparing your game...");
    float fraction;
    char text[1024];
    {
        std::lock_guard<std::mutex> lock(job->mutex);
        fraction = job->fraction;
        snprintf(text, sizeof text, "%s", job->progress_text);
    }
    if (fraction < 0)
        lvk::progress_bar_indeterminate(-(float)ImGui::GetTime(), ImVec2(-1, 12));
    else
        ImGui::ProgressBar(fraction, ImVec2(-1, 12), "");
    if (text[0]) ImGui::TextWrapped("%s", text);
    ImGui::TextUnformatted(job->close_requested ? "Closing when preparation finishes."
                                                    : "Checking and preparing your selected content. Please wait.");
    if (job->commit_with_progress && !job->cancel) {
        if (ImGui::Button("Cancel")) job->cancel = true;
    } else if (job->cancel) {
        ImGui::TextUnformatted("Canceling preparation...");
    }
    ImGui::End();
    ImGui::PopStyleColor();
}

}  // namespace

void launcher_backend_set_frame_probe(void (*probe)()) { s_frame_probe = probe; }

bool sdl_has_global_mouse() {
    static const char *const kWhitelist[] = {"windows", "cocoa", "x11", "DIVE", "VMAN"};
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    for (const char *name : kWhitelist)
        if (strncmp(driver, name, strlen(name)) == 0) return true;
    return false;
}

namespace {

// What one run of the loop keeps between frames.
struct BackendRun {
    std::string fonts[4];
    bool nav_visible = false;
    long smoke_limit = 0;
    long smoke_count = 0;
    float built_scale = 0.0f;
    bool first_swap_done = false;
};

void open_imgui(LauncherPlatform *platform, const LauncherTheme *theme, BackendRun *run) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    g_mod_binding_capture = ModBindingCapture{};
    s_pad_nav_armed = false;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    const char *nav_always = getenv("LVK_NAV_ALWAYS");
    run->nav_visible = nav_always && nav_always[0] == '1';

    g_th = theme;
    ImGui_ImplSDL2_InitForOpenGL(platform->window, platform->gl_context);
    ImGui_ImplOpenGL3_Init(lvk::kGlslVersion);
    launcher_boot_timing_mark("tui:imgui_gl_ready");
}

// Textures, the flag sheet, font paths, the scripted driver and the
// moderation list; fonts are built in the loop once the scale is known.
void load_assets(LauncherModel *model, BackendRun *run) {
    if (cover_applies(model)) cover_show(model);
    load_images(model);
    // Flags drawn another way are nothing a player can mend.
    if (!tarvex_emoji_flags_load(asset("assets/img/flags.png")) && launcher_boot_timing_on())
        fputs("[tui] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n", stderr);
    launcher_boot_timing_mark("tui:textures_loaded");

    const char *const kFontNames[4] = {"assets/fonts/LatoLatin-Regular.ttf", "assets/fonts/NotoSansJP-Subset.ttf",
                                       "assets/fonts/NotoSansSymbols2-Regular.ttf",
                                       "assets/fonts/OpenMoji-black-glyf.ttf"};
    for (int i = 0; i < 4; ++i) run->fonts[i] = asset(kFontNames[i]);
    launcher_debug_init();
    const LauncherNetplayScreens *np = launcher_netplay_screens();
    g_netplay_handler = np ? np->lan_command : nullptr;
    tarvex_moderation_load(asset(""));

    run->smoke_limit = (long)bad_value_env_number("LVK_SMOKE_FRAMES", 0, INT32_MAX, 0, "no limit");
}

// Past the smoke limit the run closes, after a running commit or the
// preparation has finished; true ends the loop now.
bool smoke_limit_reached(LauncherPlatform *platform, LauncherModel *model, BackendRun *run) {
    if (run->smoke_limit <= 0 || ++run->smoke_count <= run->smoke_limit) return false;
    LauncherModPreparation *job = g_launch_commit;
    if (job->running) {
        job->close_requested = true;
    } else if (prep_busy(model)) {
        platform->closed = true;
    } else {
        platform->closed = true;
        return true;
    }
    return false;
}

// Waits up to 16 ms for the first event, then drains the queue.
void pump_events(LauncherPlatform *platform, LauncherModel *model, bool committing) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 16)) {
        route_event(&e, platform, model, committing);
        while (SDL_PollEvent(&e)) route_event(&e, platform, model, committing);
    }
}

// Closing with unsaved memory cards asks first.
void guard_unsaved_cards(LauncherPlatform *platform, bool committing) {
    const LauncherSaveDataScreens *sd = launcher_save_data_screens();
    if (!committing && platform->closed && sd && sd->hold_close()) platform->closed = false;
}

void refresh_metrics_and_fonts(LauncherPlatform *platform, const LauncherTheme *theme, BackendRun *run) {
    launcher_platform_refresh_metrics(platform);
    if (platform->ui_scale != run->built_scale || g_emoji_atlas_dirty) {
        const std::string *fonts = run->fonts;
        apply_scale(*theme, platform->ui_scale, fonts[0].c_str(), fonts[1].c_str(), fonts[2].c_str(),
                    fonts[3].c_str());
        run->built_scale = platform->ui_scale;
        if (!run->first_swap_done) launcher_boot_timing_mark("tui:fonts_built");
    }
}

// Pads steer ImGui only after a pad button was pressed, and never while a
// binding is being captured.
void set_pad_navigation(const LauncherModel *model, bool committing) {
    ImGuiIO &io = ImGui::GetIO();
    const bool nav_pad = !committing && !model->capture_active && !model->camera_capture_active &&
                         !model->hotkey_capture_active && s_automap_i < 0 && s_pad_nav_armed;
    if (nav_pad)
        io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    else
        io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
}

// A Play request is armed for one frame so the call to action is drawn as
// "Launching..." before the Play flow runs; a flow that fails goes back to idle.
void advance_launch_pending(LauncherModel *model) {
    if (model->launch_pending == 1) {
        model->launch_pending = 2;
    } else if (model->launch_pending == 2 && model->result_action == kActionNone) {
        model->launch_pending = 3;
        if (!launch_play_now(model)) model->launch_pending = 0;
    }
}

// A scaled window shows the logical size, and the pointer is read in
// logical units.
void scale_display(LauncherPlatform *platform) {
    if (platform->window_ratio == 1.0f || platform->width <= 0) return;
    ImGuiIO &io = ImGui::GetIO();
    const bool minimised = (SDL_GetWindowFlags(platform->window) & SDL_WINDOW_MINIMIZED) != 0;
    if (!minimised) {
        io.DisplaySize = ImVec2((float)platform->width, (float)platform->height);
        io.DisplayFramebufferScale = ImVec2(platform->ui_scale, platform->ui_scale);
        // The 1.86 backend reads the pointer when the window is focused or
        // hovered; the scaled position follows the same rule.
        if (sdl_has_global_mouse() && (SDL_GetKeyboardFocus() == platform->window ||
                                       SDL_GetMouseFocus() == platform->window)) {
            int gx = 0, gy = 0, wx = 0, wy = 0;
            SDL_GetGlobalMouseState(&gx, &gy);
            SDL_GetWindowPosition(platform->window, &wx, &wy);
            lvk::set_mouse_pos((gx - wx) / platform->window_ratio, (gy - wy) / platform->window_ratio);
        }
    } else {
        io.DisplaySize = ImVec2(0, 0);
    }
}

void begin_imgui_frame(LauncherPlatform *platform, const BackendRun *run) {
    ImGui_ImplSDL2_NewFrame();
    scale_display(platform);
    lvk::keys_before_new_frame();
    ImGui::NewFrame();
    lvk::keys_after_new_frame();
    if (run->nav_visible) lvk::nav_cursor_always_visible();
}

// The fixed controller's device test stops whenever its panel is not shown
// (the home page with its own seat selected).
void update_fixed_controller(LauncherModel *model) {
    const TarvexLauncherCFixedController *fc = model->fixed_controller;
    if (!fc || !fc->test_device) return;
    if (model->page == kPageDashboard && launcher_model_controller_port(model, model->player_tab) == fc->player) return;
    TarvexFixedTestState state{};
    fc->test_device(fc->user_data, 2, fc->device_index ? *fc->device_index : 0, &state);
}

void draw_screens(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme, bool committing) {
    if (!committing) {
        if (prep_busy(model))
            draw_setup_wizard_modal(model, theme);
        else
            draw_ui(model, theme, (float)platform->width, (float)platform->height);
        if (const LauncherSaveDataScreens *sd = launcher_save_data_screens()) sd->draw_card_manager(model);
    } else {
        draw_commit_progress(platform, theme);
    }
    if (s_frame_probe) s_frame_probe();
    ImGui::Render();
}

// While nothing else is going on, the mod choices are prepared ahead of Play
// whenever the game file or the choices changed.
void prepare_mods_when_idle(LauncherPlatform *platform, LauncherModel *model, bool committing) {
    if (!committing && model->result_action == kActionNone && !platform->closed && model->has_rom && !prep_busy(model) &&
        model->page != kPageLobbyList && !(model->page >= kPageLobbyRoom && model->page <= kPageNetplaySignIn) &&
        !ImGui::IsAnyItemActive() &&
        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
        LauncherModPreparation *job = g_launch_commit;
        const int r = job->prepare_if_changed(model->mod_provider, model->game_running, mod_game_image_path(model));
        if (r == 3) {
            copy_str(model->mod_note, sizeof model->mod_note, job->prep_error[0] ? job->prep_error : job->error);
            launcher_model_set_view(model, kPageMods);
        } else if (r == 1) {
            model->mod_note[0] = '\0';
        }
    }
}

void start_pending_commit(LauncherPlatform *platform) {
    LauncherModPreparation *job = g_launch_commit;
    if (job->start_pending) {
        if (platform->closed) job->close_requested = true;
        job->start_pending = false;
        job->start();
    }
}

void render_draw_data(LauncherPlatform *platform, const LauncherTheme *theme) {
    glViewport(0, 0, platform->drawable_width, platform->drawable_height);
    glClearColor(theme->background.r, theme->background.g, theme->background.b, theme->background.a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// The scripted driver's next step; it sees the model only while the screens
// are up, and otherwise can only ask to close.
void step_debug_driver(LauncherPlatform *platform, LauncherModel *model, bool committing) {
    if (!committing && !prep_busy(model)) {
        if (launcher_debug_step_impl(platform, model)) {
            model->result_action = kActionQuit;
        } else if (launcher_debug_active() && model->result_action == kActionPlay) {
            const char *next = launcher_debug_peek();
            if (next && strcmp(next, "netplay:wait-start") == 0) launcher_debug_skip();
        }
    } else if (!committing) {
        if (launcher_debug_step_impl(platform, nullptr)) platform->closed = true;
    } else {
        if (launcher_debug_step_impl(platform, nullptr)) g_launch_commit->close_requested = true;
    }
}

// The setup wizard asks for its preparation thread through the shared job.
void start_requested_prep(LauncherModel *model) {
    if (prep_busy(model)) {
        pthread_mutex_lock(&g_prep_lock);
        bool start = g_prep_job.owner == model && g_prep_job.start_requested;
        if (start) g_prep_job.start_requested = 0;
        pthread_mutex_unlock(&g_prep_lock);
        if (start && !prep_spawn_thread(model)) copy_str(model->status_text, 256, model->prep_error);
    }
}

// No card-file dialog here: a card picker request is taken out of the
// manager and answered with a notice. The card manager may end the run once
// its guard is through.
void after_swap(LauncherPlatform *platform, bool committing, BackendRun *run) {
    if (const LauncherSaveDataScreens *sd = launcher_save_data_screens()) {
        if (!committing) sd->refuse_card_pick("No writable card service is available on this platform.");
        if (sd->card_manager_exit_ready()) platform->closed = true;
    }
    if (!run->first_swap_done) {
        run->first_swap_done = true;
        launcher_boot_timing_mark("tui:first_swap");
    }
}

void run_frame(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme, BackendRun *run) {
    const bool committing = g_launch_commit->running;
    pump_events(platform, model, committing);
    guard_unsaved_cards(platform, committing);
    refresh_metrics_and_fonts(platform, theme, run);
    if (!committing) {
        g_pad_count = launcher_input_poll(model->has_motion);
        launcher_pad_upkeep(model);
    }
    ImGui_ImplOpenGL3_NewFrame();
    set_pad_navigation(model, committing);
    advance_launch_pending(model);
    begin_imgui_frame(platform, run);
    update_fixed_controller(model);
    draw_screens(platform, model, theme, committing);
    prepare_mods_when_idle(platform, model, committing);
    start_pending_commit(platform);
    render_draw_data(platform, theme);
    step_debug_driver(platform, model, committing);
    start_requested_prep(model);
    SDL_GL_SwapWindow(platform->window);
    after_swap(platform, committing, run);
}

void close_imgui() {
    launcher_boot_timing_mark("tui:action_requested");
    if (const LauncherSaveDataScreens *sd = launcher_save_data_screens()) sd->shutdown_card_manager();
    launcher_input_shutdown();
    launcher_boot_timing_mark("tui:input_closed");
    g_artwork.clear();
    free_images();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    launcher_boot_timing_mark("tui:backend_closed");
}

// A closed window resumes a running game with the mod choices committed, else
// quits; a preparation still busy ends the run with no action.
void settle_result(LauncherPlatform *platform, LauncherModel *model) {
    if (platform->closed && model->result_action == kActionNone) {
        if (model->game_running) {
            // The running game resumes even when the commit failed.
            if (!mod_commit_launch(model)) fprintf(stderr, "[launcher] mod commit failed: %s\n", model->mod_note);
            model->result_action = kActionPlay;
        } else {
            model->result_action = prep_busy(model) ? kActionNone : kActionQuit;
        }
    } else if (prep_busy(model)) {
        model->result_action = kActionNone;
    }
    if (model->result_action == kActionPlay || model->result_action == kActionRestart)
        launcher_binds_prepare_psx_launch(model, g_pad_count);
}

}  // namespace

unsigned launcher_backend_run(LauncherPlatform *platform, LauncherModel *model, const LauncherTheme *theme) {
    launcher_boot_timing_mark("tui:backend_run:begin");
    BackendRun run;
    open_imgui(platform, theme, &run);
    load_assets(model, &run);
    auto job = std::make_unique<LauncherModPreparation>();
    g_launch_commit = job.get();

    for (;;) {
        if (exit_check(platform, model)) break;
        if (smoke_limit_reached(platform, model, &run)) break;
        run_frame(platform, model, theme, &run);
    }

    close_imgui();
    settle_result(platform, model);
    g_launch_commit = nullptr;
    job.reset();
    g_th = nullptr;
    return (unsigned)model->result_action;
}
