// The frame loop: each pass handles events, steps the console one frame,
// flushes its audio, keeps save RAM, presents and waits for the pacer.
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "audio_mixer.h"
#include "audio_output.h"
#include "command_server.h"
#include "crash_report.h"
#include "feedback_replay.h"
#include "genesis_sim.h"
#include "hd_capture.h"
#include "hd_gpu.h"
#include "host_runtime.h"
#include "digest.h"
#include "input_script.h"
#include "load_hold.h"
#include "pad_input.h"
#include "pad_input_links.h"
#include "rb_probe.h"
#include "row_sink.h"
#include "runtime_ui.h"
#include "settings.h"
#include "sram_persist.h"
#include "rewind_history.h"
#include "save_states_screen.h"
#include "slot_files.h"
#include "states_screen.h"

int s_hd_scale = 1;
int s_hd_requested = 0;

namespace {
HdGpu *s_hd_gpu;
}  // namespace

void host_hd_gpu_destroy(void) {
    if (s_hd_gpu) genesis_hd_gpu_destroy(s_hd_gpu);
    s_hd_gpu = nullptr;
    g_host.hd_unavailable = 0;
}

namespace {

uint64_t sdl_ticks_ms(void) { return SDL_GetTicks64(); }
int sdl_window_has_focus(void) {
    return g_host.window && (SDL_GetWindowFlags(g_host.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

}  // namespace

HostHoldOps g_hold_ops = {sdl_ticks_ms, sdl_window_has_focus, runner_save_state_file, runner_load_state_file};

void load_hold_attach(void) {
    runner_set_load_starting([] {
        if (!s_load_hold.fired) load_hold_cancel();
    });
}

// Screen asked for in this pass: 0 none, 1 rewind browser, 2 slot grid.
int s_screen_request;
// The pad chords held at the end of the previous pass.
int s_prev_chords;

namespace {

enum { kTestKeyMax = 64 };
constexpr uint64_t kReplayProgressMs = 1000;  // at most one progress line a second
constexpr uint32_t kStackLineFrames = 3600;     // a minute of play at 60 frames a second

struct TestKey {
    uint32_t frame;
    char name[16];
};

TestKey s_test_keys[kTestKeyMax];
int s_test_key_count;
int s_test_keys_read;
int s_playback_on = -1;

alignas(64) uint32_t s_present_buf[kFrameBufWidth * kFrameBufHeight];

uint32_t us_since(uint64_t start, uint64_t freq) {
    const uint64_t now = SDL_GetPerformanceCounter();
    return freq ? (uint32_t)((now - start) * 1000000 / freq) : 0;
}

void read_test_keys(void) {
    s_test_keys_read = 1;
    const char *text = g_host.env.test_keys;
    if (!text) return;
    while (*text && s_test_key_count < kTestKeyMax) {
        TestKey k{};
        if (sscanf(text, "%u:%15[a-z0-9]", &k.frame, k.name) == 2) s_test_keys[s_test_key_count++] = k;
        const char *comma = strchr(text, ',');
        if (!comma) break;
        text = comma + 1;
    }
}

void push_key(SDL_Scancode code, Uint16 mod, bool down, bool repeat) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    e.key.keysym.mod = mod;
    e.key.windowID = g_host.window ? SDL_GetWindowID(g_host.window) : 0;
    SDL_PushEvent(&e);
}

void inject_test_keys(uint32_t index) {
    if (!s_test_keys_read) read_test_keys();
    for (int i = 0; i < s_test_key_count; ++i) {
        const TestKey &k = s_test_keys[i];
        if (k.frame != index) continue;
        SDL_Scancode code = SDL_SCANCODE_UNKNOWN;
        Uint16 mod = KMOD_NONE;
        const char *n = k.name;
        if (!strncmp(n, "esc", 3) && (!strcmp(n, "esc") || !strcmp(n, "escdown") || !strcmp(n, "escrepeat") ||
                                      !strcmp(n, "escup")))
            code = SDL_SCANCODE_ESCAPE;
        else if (!strcmp(n, "return")) code = SDL_SCANCODE_RETURN;
        else if (!strcmp(n, "up")) code = SDL_SCANCODE_UP;
        else if (!strcmp(n, "down")) code = SDL_SCANCODE_DOWN;
        else if (!strcmp(n, "left")) code = SDL_SCANCODE_LEFT;
        else if (!strcmp(n, "right")) code = SDL_SCANCODE_RIGHT;
        else if (!strcmp(n, "f11")) code = SDL_SCANCODE_F11;
        else if (!strcmp(n, "ctrlf")) {
            code = SDL_SCANCODE_F;
            mod = KMOD_LCTRL;
        } else if (!strcmp(n, "altreturn")) {
            code = SDL_SCANCODE_RETURN;
            mod = KMOD_LALT;
        }
        else if (!strcmp(n, "tab")) code = SDL_SCANCODE_TAB;
        if (code == SDL_SCANCODE_UNKNOWN) continue;
        if (strcmp(n, "escup") != 0) push_key(code, mod, true, !strcmp(n, "escrepeat"));
        if (strcmp(n, "escdown") != 0 && strcmp(n, "escrepeat") != 0) push_key(code, mod, false, false);
    }
}

void user_quit(void) {
    if (g_host.window) SDL_HideWindow(g_host.window);
    audio_close();
    g_host.quit_by_user = 1;
    g_host.running = 0;
}

void save_slot(int slot) {
    load_hold_cancel();
    char name[32];
    snprintf(name, sizeof name, "native_save_%d.bin", slot);
    SaveRefusal why = SaveRefusal::none;
    if (g_hold_ops.save_state(name, &why)) {
        slot_files_note_saved(slot);
        slot_notice_say(g_hold_ops.ticks_ms(), kSavedNoticeFormat, slot, "");
    } else {
        slot_notice_say(g_hold_ops.ticks_ms(), kSaveFailedNoticeFormat, slot, save_refusal_words(why));
    }
}

bool window_focused(void) { return s_load_hold_focused && g_hold_ops.window_has_focus(); }

bool shift_down(void) {
    int count = 0;
    const uint8_t *keys = g_input_keyboard_state ? g_input_keyboard_state(&count) : nullptr;
    return keys && count > SDL_SCANCODE_RSHIFT && (keys[SDL_SCANCODE_LSHIFT] || keys[SDL_SCANCODE_RSHIFT]);
}

void start_hold(uint32_t source, int slot, SDL_Keycode key) {
    if (s_load_hold.source != 0 || s_gameplay_blocked || !window_focused()) return;
    s_load_hold = LoadHold{g_hold_ops.ticks_ms(), source, (uint32_t)slot, 0};
    s_load_key = key;
    s_slot_notice = SlotNotice{};
}

void handle_key(const SDL_KeyboardEvent &key) {
    const SDL_Keycode sym = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    if ((sym == SDLK_F7 || sym == SDLK_F8) && !key.repeat && !(mod & (KMOD_SHIFT | KMOD_CTRL))) {
        s_screen_request = sym == SDLK_F7 ? 2 : 1;
    } else if (sym >= SDLK_F1 && sym <= SDLK_F9) {
        const int slot = (int)(sym - SDLK_F1) + 1;
        if (mod & KMOD_SHIFT) save_slot(slot);
        else if (!key.repeat) start_hold(2, slot, sym);
    } else if (sym == SDLK_F12) {
        chip_trace_dump();
        fputs("[SND] trace is not part of this build\n", stderr);
    }
}

// Escape over the running game: the menu opens and the game is asked to
// pause.
void open_menu(void) {
    load_hold_cancel();
    s_slot_notice = SlotNotice{};
    menu_pause_request = 1;
    tarvex_runtime_ui_open(s_runtime_ui.menu);
}

void handle_menu_event(const SDL_Event &e) {
    tarvex_runtime_ui *menu = s_runtime_ui.menu;
    if (e.type == SDL_KEYDOWN) {
        int key = 0;
        switch (e.key.keysym.sym) {
        case SDLK_UP: key = kUiKeyUp; break;
        case SDLK_DOWN: key = kUiKeyDown; break;
        case SDLK_LEFT: key = kUiKeyLeft; break;
        case SDLK_RIGHT: key = kUiKeyRight; break;
        case SDLK_RETURN:
        case SDLK_SPACE: key = kUiKeyAccept; break;
        case SDLK_ESCAPE: key = kUiKeyBack; break;
        default: break;
        }
        if (key) tarvex_runtime_ui_key(menu, key, e.key.repeat);
    } else if (e.type == SDL_CONTROLLERBUTTONDOWN) {
        // Player 1's Start, when bound to a controller button, resumes.
        const PlayerInputMap &p1 = g_input_map[0];
        const PadBinding &start = p1.pad_binds[7];
        if ((p1.device & 2) && start.kind == 1 && start.index == e.cbutton.button) {
            menu_pause_request = 0;
            tarvex_runtime_ui_close(menu);
        }
    } else if (e.type == SDL_QUIT) {
        user_quit();
    }
}

}  // namespace

void host_handle_events(void) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
            host_hd_gpu_destroy();
            load_hold_destroy_texture();
        }
        load_hold_event(&e, g_host.window);
        if (e.type == SDL_KEYDOWN && host_is_fullscreen_key(e.key.keysym.sym, e.key.keysym.mod)) {
            host_fullscreen_by_key(g_host.window, g_host.renderer);
            continue;
        }
        if (tarvex_runtime_ui_is_open(s_runtime_ui.menu)) {
            s_pending_load = 0;
            handle_menu_event(e);
            continue;
        }
        switch (e.type) {
        case SDL_QUIT:
            user_quit();
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_ESCAPE) {
                if (!e.key.repeat && s_runtime_ui.menu) open_menu();
            } else {
                handle_key(e.key);
            }
            break;
        default:
            break;
        }
    }
}

// Pad quick save and load, and the press-and-hold load.
void host_tick_load_hold(void) {
    if (s_pending_save) {
        s_pending_save = 0;
        gamepad_consume_quickload();
        if (!s_gameplay_blocked) save_slot(1);
    } else if (gamepad_consume_quickload() && !s_gameplay_blocked) {
        start_hold(1, 1, 0);
    }
    if (s_load_hold.source == 0) return;
    bool held;
    if (s_load_hold.source == 1) {
        SDL_GameController *pad = s_pad[0];
        if (!pad || !SDL_GameControllerGetAttached(pad) || g_input_map[0].pad_type == 1 ||
            SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_BACK)) {
            load_hold_cancel();
            return;
        }
        held = SDL_GameControllerGetButton(pad, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) != 0;
    } else {
        held = !shift_down();
    }
    const uint64_t now = g_hold_ops.ticks_ms();
    if (!held || s_gameplay_blocked || !window_focused() || now < s_load_hold.start_ms) {
        load_hold_cancel();
        return;
    }
    if (!s_load_hold.fired && now - s_load_hold.start_ms >= kLoadHoldMs) {
        s_load_hold.fired = 1;
        char name[32];
        snprintf(name, sizeof name, "native_save_%u.bin", s_load_hold.slot);
        LoadRefusal why = LoadRefusal::none;
        if (g_hold_ops.load_state(name, &why))
            slot_notice_say(now, kLoadedNoticeFormat, (int)s_load_hold.slot, "");
        else
            slot_notice_say(now, kLoadNoticeFormat, (int)s_load_hold.slot, load_refusal_words(why, false));
    }
}

int host_take_screen_request(void) {
    const int chords = gamepad_overlay_mask();
    auto chord = [chords](int bits) { return (chords & bits) == bits && (s_prev_chords & bits) != bits; };
    int request = s_screen_request;
    s_screen_request = 0;
    if (chord(kOverlayBack | kOverlayRightStick)) request = 1;
    else if (chord(kOverlayBack | kOverlayRightShoulder)) request = 2;
    s_prev_chords = chords;
    return request;
}

namespace {

// Pad chords and the keys' screen requests; true when a screen ran (the
// pass then ends without a frame).
bool run_requested_screen(void) {
    const int request = host_take_screen_request();
    bool opened = false;
    if (request == 1) opened = states_screen_open_rewind() != 0;
    else if (request == 2 && g_states_screen.mode == StatesMode::closed) {
        states_screen_open_slots();
        opened = true;
    }
    if (!opened) return false;
    save_states_screen_run(g_host.renderer, g_host.texture, &g_host.running, g_host.fast_forward);
    if (!g_host.running) {
        user_quit();
        return true;
    }
    s_prev_chords = gamepad_overlay_mask();
    return true;
}

bool fast_forward_held(void) {
    if (s_gameplay_blocked) return false;
    const uint8_t *keys = SDL_GetKeyboardState(nullptr);
    if (keys && keys[SDL_SCANCODE_TAB]) return true;
    return s_pad[0] && g_input_map[0].pad_type != 1 &&
           SDL_GameControllerGetButton(s_pad[0], SDL_CONTROLLER_BUTTON_BACK);
}

void set_playback(int on) {
    if (on == s_playback_on) return;
    s_playback_on = on;
    audio_set_playback_enabled(on);
}

// A pass while the command server holds the game: no frame, no sound; only
// closing the window and the fullscreen keys are taken, and requests are
// served every 5 ms.
void held_pass(void) {
    set_playback(0);
    load_hold_cancel();
    s_load_key = 0;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        load_hold_event(&e, g_host.window);
        s_pending_load = 0;
        if (e.type == SDL_KEYDOWN && host_is_fullscreen_key(e.key.keysym.sym, e.key.keysym.mod))
            host_fullscreen_by_key(g_host.window, g_host.renderer);
        if (e.type == SDL_QUIT) {
            user_quit();
            return;
        }
    }
    SDL_Delay(5);
}

// Rows of a 256-pixel frame spread over 320 pixels, filled from the right
// end so the row can be widened in place.
void menu_widen_256_to_320(uint32_t *pixels, int stride, int height) {
    for (int y = 0; y < height; ++y) {
        uint32_t *row = pixels + (size_t)y * stride;
        for (int x = 319; x >= 0; --x) row[x] = row[x * 256 / 320];
    }
}

// The published HD frame drawn by the GPU renderer, when it has the
// presented size; false leaves the CPU image to the caller.
bool present_hd(int W, int H) {
    HostRun &h = g_host;
    if (!s_hd_gpu && !h.hd_unavailable) {
        s_hd_gpu = genesis_hd_gpu_create(h.renderer, h.texture);
        if (!s_hd_gpu) {
            fputs("The GPU renderer cannot run here: the picture is drawn at the game's own resolution\n", stderr);
            h.hd_unavailable = 1;
        }
    }
    if (!s_hd_gpu) return false;
    const HdFrame *frame = gvdp_hd_acquire();
    if (!frame) return false;
    SDL_Texture *texture = nullptr;
    if ((int)frame->width == W && (int)frame->height == H)
        texture = genesis_hd_gpu_render(s_hd_gpu, frame, (uint32_t)s_hd_scale, s_color_lut_on ? &s_color_lut : nullptr);
    gvdp_hd_release(frame);
    if (!texture) return false;
    SDL_SetTextureScaleMode(texture, s_frame_texture_filtered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_Rect whole = {0, 0, 0, 0};
    SDL_QueryTexture(texture, nullptr, nullptr, &whole.w, &whole.h);
    present_frame(h.renderer, texture, &whole);
    return true;
}

// The window's title says it is a check and how far it got; a terminal
// gets the line too.
void replay_progress(uint32_t frame, uint64_t *due_ms, bool on_terminal) {
    char line[96];
    const uint32_t total = g_feedback_replay.recorded;
    if (!host_replay_progress_line(line, sizeof line, frame, total, SDL_GetTicks64(), due_ms)) return;
    if (on_terminal) fputs(line, stderr);
    if (g_host.window) {
        char game[kWindowTitleSize], title[kWindowTitleSize + 64];
        game_window_title(game);
        host_replay_check_title(title, sizeof title, game, frame, total);
        SDL_SetWindowTitle(g_host.window, title);
    }
}

}  // namespace

void host_replay_check_title(char *out, size_t size, const char *game, uint32_t frame, uint32_t total) {
    if (total) snprintf(out, size, "Replay check: frame %u of %u \xC2\xB7 %s", frame, total, game);
    else snprintf(out, size, "Replay check: frame %u \xC2\xB7 %s", frame, game);
}

int host_replay_progress_line(char *out, size_t size, uint32_t frame, uint32_t total, uint64_t now_ms,
                              uint64_t *due_ms) {
    if (now_ms < *due_ms) return 0;
    *due_ms = now_ms + kReplayProgressMs;
    if (total) snprintf(out, size, "[feedback-replay] frame %u of %u\n", frame, total);
    else snprintf(out, size, "[feedback-replay] frame %u\n", frame);
    return 1;
}

const uint32_t *host_compose_present(int *width) {
    int W = s_screen_width;
    const int H = s_screen_height, S = s_frame_stride;
    const uint32_t *buffer = s_framebuf;
    const bool menu_open = tarvex_runtime_ui_is_open(s_runtime_ui.menu);
    if (s_color_lut_on) {
        if (H <= kFrameBufHeight && W <= S) {
            for (int y = 0; y < H; ++y)
                present_color_row(&s_color_lut, s_framebuf + (size_t)y * S, s_present_buf + (size_t)y * S, W);
        } else {
            color_lut_map_frame(s_framebuf, s_present_buf, S, kFrameBufHeight, S);
        }
        buffer = s_present_buf;
    } else if (menu_open) {
        memcpy(s_present_buf, s_framebuf, sizeof s_present_buf);
        buffer = s_present_buf;
    }
    if (menu_open) {
        if (W == 256) {
            menu_widen_256_to_320(s_present_buf, S, H);
            W = 320;
        }
        tarvex_runtime_ui_render_argb8888(s_runtime_ui.menu, s_present_buf, W, H, S * 4);
    }
    *width = W;
    return buffer;
}

namespace {

void present(void) {
    HostRun &h = g_host;
    const int H = s_screen_height, S = s_frame_stride;
    int W = 0;
    const uint32_t *buffer = host_compose_present(&W);
    const bool menu_open = tarvex_runtime_ui_is_open(s_runtime_ui.menu);
    update_render_logical_size(h.renderer);
    SDL_SetRenderDrawColor(h.renderer, 0, 0, 0, 255);
    SDL_RenderClear(h.renderer);
    const SDL_Rect src = {0, 0, W, H};
    if (!(s_hd_requested && !menu_open && present_hd(W, H))) {
        SDL_UpdateTexture(h.texture, s_frame_texture_filtered ? nullptr : &src, buffer, S * 4);
        present_frame(h.renderer, h.texture, &src);
    }
    if (h.want_vsync != h.applied_vsync && SDL_RenderSetVSync(h.renderer, h.want_vsync) == 0)
        h.applied_vsync = h.want_vsync;
}

// What the loop keeps from pass to pass.
struct FrameLoop {
    uint64_t freq;
    GenesisSimInput input;
    bool check;                // a replay check tells a watching user how far it got:
    bool progress_on_terminal;  // in its window's title, and on a terminal
    uint64_t progress_due;
};

// How a step leaves the pass: on to the next step, the pass over without a
// frame, or the run over.
enum PassStep { kGoOn, kPassOver, kRunOver };

bool run_over(const HostRun &h) {
    if (!h.running || h.restart_requested) return true;
    return h.opt.frame_limit != 0 && h.opt.frame_limit - 1 < h.frame_index;
}

// The pass's clock and phase times start; finished background save-RAM
// writes are collected.
uint64_t begin_pass(HostRun &h) {
    const uint64_t pass_start = SDL_GetPerformanceCounter();
    memset(h.phase_us, 0, sizeof h.phase_us);
    runner_sram_complete();
    return pass_start;
}

// A held game takes no frame.
PassStep serve_command_server(HostRun &h) {
    if (s_debug_enabled && review_service()) {
        h.running = 0;
        return kRunOver;
    }
    if (review_is_paused() && review.steps_remaining == 0) {
        held_pass();
        return kPassOver;
    }
    return kGoOn;
}

// A save-state screen that ran takes the pass.
PassStep take_events(const HostRun &h, uint32_t index) {
    inject_test_keys(index);
    host_handle_events();
    if (!h.running) return kRunOver;
    if (run_requested_screen()) return h.running ? kPassOver : kRunOver;
    return kGoOn;
}

// The menu's block on gameplay, the hold-to-load, fast forward, sound and
// vsync; true when the frame's sound is muted.
bool choose_speed(HostRun &h) {
    s_gameplay_blocked = tarvex_runtime_ui_is_open(s_runtime_ui.menu) ? 1 : 0;
    host_tick_load_hold();
    h.fast_forward = (h.opt.turbo || fast_forward_held()) && !h.measure;
    // A replay check runs unpaced, so its sound would only be noise.
    const bool muted = h.fast_forward || h.replay_check;
    set_playback(muted || review_is_paused() ? 0 : 1);
    // A swap that waits for vsync would hold fast forward to the
    // display's rate; the present switches it off and back.
    h.want_vsync = h.display_vsync && !h.fast_forward;
    return muted;
}

// The sound buffers the previous frame filled are cleared, then the pads read.
void collect_input(HostRun &h, FrameLoop &loop, uint32_t index, uint64_t pass_start) {
    h.phase_us[kPhaseInput] = us_since(pass_start, loop.freq);
    memset(s_fm_accum, 0, (size_t)(h.fm_last_count < kFmAccumFrames ? h.fm_last_count : kFmAccumFrames) * 4);
    memset(s_psg_accum, 0, (size_t)(h.psg_last_count < kPsgAccumSamples ? h.psg_last_count : kPsgAccumSamples) * 2);
    s_fm_count = 0;
    s_psg_count = 0;
    s_current_frame_for_input = index;
    collect_sim_input(&loop.input);
}

// One console frame; false when the step was refused.
bool step_machine(HostRun &h, FrameLoop &loop) {
    GenesisSimAudio audio = {s_fm_accum, kFmAccumFrames, &s_fm_count, s_psg_accum, kPsgAccumSamples, &s_psg_count};
    GenesisSimHooks hooks = {live_pre_raster, genesis_indexed_sink_adapter, &s_direct_pixels, live_post_drain,
                             nullptr, &s_custom_producer, prepare_host_view};
    const uint64_t sim_start = SDL_GetPerformanceCounter();
    const int probed = rb_probe_armed();
    if (probed) rb_probe_pre_tick();
    const int32_t stepped = genesis_sim_step(&loop.input, &audio, &hooks);
    if (probed && stepped) rb_probe_post_tick();
    h.phase_us[kPhaseSimulation] = us_since(sim_start, loop.freq);
    h.fm_last_count = s_fm_count;
    h.psg_last_count = s_psg_count;
    return stepped != 0;
}

// The frame's geometry; a refused step ends the run.
bool publish_frame(HostRun &h, FrameLoop &loop, uint32_t index, bool stepped) {
    const uint64_t layout_start = SDL_GetPerformanceCounter();
    host_publish_frame_geometry();
    if (!stepped) {
        if (s_debug_enabled)
            fputs(g_feedback_replay.finished ? "[session] diagnostic replay completed\n"
                                             : "[session] tick stopped by the post-drain hook (reverse-debug quit)\n",
                  stderr);
        h.running = 0;
        return false;
    }
    const uint32_t frame_count = index + 1;
    h.frames_done = frame_count;
    if (h.env.rb_digest_every) {
        rb_digest digest;
        genesis_rb_digest(&digest);
    }
    h.phase_us[kPhaseLayout] = us_since(layout_start, loop.freq);
    if (loop.check) replay_progress(frame_count, &loop.progress_due, loop.progress_on_terminal);
    return true;
}

// Per-frame logs and the WAV capture window.
void write_frame_logs(HostRun &h, uint32_t index, uint64_t freq) {
    const uint64_t post_start = SDL_GetPerformanceCounter();
    capture_frame_log(index);
    if (h.opt.snd_dump_frame != 0 && (uint32_t)h.opt.snd_dump_frame == index) {
        chip_trace_dump();
        fputs("[SND] trace is not part of this build\n", stderr);
        fputs("[SND] z80 dump is not part of this build\n", stderr);
        fprintf(stderr, "[CHIP-TRACE] auto-dumped chip_ring at frame %u\n", index);
    }
    capture_wav_window(index);
    h.phase_us[kPhasePost] = us_since(post_start, freq);
}

// A muted frame still reaches a WAV capture.
void flush_audio(HostRun &h, uint32_t index, bool muted, uint64_t freq) {
    const uint64_t audio_start = SDL_GetPerformanceCounter();
    if (s_psg_count > 0) {
        if (muted) {
            if (s_wav_file) audio_flush(index, 0, s_fm_count, s_psg_count);
        } else if (s_dev || s_wav_file) {
            audio_flush(index, 1, s_fm_count, s_psg_count);
        }
    }
    if (s_debug_enabled && !h.fast_forward && index > 0 && index % 300 == 0) {
        const uint32_t queued = s_dev ? SDL_GetQueuedAudioSize(s_dev) : 0;
        fprintf(stderr, "[AUDIO-Q] frame=%u  queued=%u bytes (%.1f frames worth)  psg_count=%zu  fm_count=%zu\n",
                index, queued, s_psg_count ? (double)queued / (4.0 * (double)s_psg_count) : 0.0,
                (size_t)s_psg_count, (size_t)s_fm_count);
    }
    h.phase_us[kPhaseAudio] = us_since(audio_start, freq);
}

void keep_save_ram(HostRun &h, uint32_t frame_count, uint64_t freq) {
    const uint64_t persist_start = SDL_GetPerformanceCounter();
    runner_sram_tick(frame_count);
    h.phase_us[kPhasePersistence] = us_since(persist_start, freq);
}

// Draws the frame, then waits for the pacer's deadline unless the run is
// unpaced or fast forwarding; returns when the present phase began.
uint64_t present_and_pace(HostRun &h, uint64_t freq) {
    const uint64_t present_start = SDL_GetPerformanceCounter();
    present();
    if (!host_unpaced(h) && !h.fast_forward) {
        const uint64_t pacer_start = SDL_GetPerformanceCounter();
        const uint64_t deadline = pavrin_frame_pacer_deadline(&h.pacer, pacer_start);
        if (SDL_GetPerformanceCounter() < deadline) genesis_host_wait_until(deadline, freq);
        h.phase_us[kPhasePacer] = us_since(pacer_start, freq);
    } else {
        h.pacer.started = 0;
    }
    return present_start;
}

// The hold-to-load ring, a capture when asked, then the swap; false when the
// capture ended the run.
bool show_frame(HostRun &h, uint32_t index, uint64_t present_start, uint64_t freq) {
    draw_load_hold(h.renderer);
    if (h.capture) {
        capture_pass_outputs(index, capture_pass_selected(index));
        if (!h.running) return false;
    }
    SDL_RenderPresent(h.renderer);
    h.phase_us[kPhasePresent] = us_since(present_start, freq);
    return true;
}

// With the menu closed the save-states screen's live thumbnail follows the
// game; fast forward leaves no timing record.
void note_presented(HostRun &h, uint32_t index, uint64_t pass_start, uint64_t freq) {
    if (!tarvex_runtime_ui_is_open(s_runtime_ui.menu))
        rewind_history_note_frame(s_framebuf, s_frame_stride, s_screen_width, s_screen_height);
    if (!h.fast_forward) capture_timing_record(index, us_since(pass_start, freq));
    h.presents++;
}

// Debug mode's line of the game fiber's deepest stack use, each minute of
// play whatever the pacing: an hour's figure should be the minute's.
void note_game_stack(uint32_t frame_count) {
    if (s_debug_enabled && frame_count % kStackLineFrames == 0)
        fprintf(stderr, "[fiber] frame=%u game stack high-water=%zu bytes\n", frame_count, host_game_stack_high_water());
}

// The command server counts the frame, which answers a pending step.
void finish_frame(HostRun &h, uint32_t frame_count) {
    review_frame_done(frame_count);
    h.frame_index = frame_count;
}

// One pass of the loop; false ends the run.
bool run_pass(HostRun &h, FrameLoop &loop) {
    const uint32_t index = h.frame_index;
    const uint64_t pass_start = begin_pass(h);
    PassStep step = serve_command_server(h);
    if (step == kGoOn) step = take_events(h, index);
    if (step != kGoOn) return step == kPassOver;
    const bool muted = choose_speed(h);
    collect_input(h, loop, index, pass_start);
    const bool stepped = step_machine(h, loop);
    if (!publish_frame(h, loop, index, stepped)) return false;
    const uint32_t frame_count = index + 1;
    write_frame_logs(h, index, loop.freq);
    flush_audio(h, index, muted, loop.freq);
    if (s_active) input_script_after_frame(frame_count);  // a script's end ends the run after this frame
    capture_frame_hashes(frame_count);
    note_game_stack(frame_count);
    if (h.benchmark) {  // benchmark passes neither keep save RAM nor present
        finish_frame(h, frame_count);
        return true;
    }
    keep_save_ram(h, frame_count, loop.freq);
    const uint64_t present_start = present_and_pace(h, loop.freq);
    if (!show_frame(h, index, present_start, loop.freq)) return false;
    note_presented(h, index, pass_start, loop.freq);
    finish_frame(h, frame_count);
    return true;
}

}  // namespace

void host_frame_loop(void) {
    HostRun &h = g_host;
    FrameLoop loop{h.counter_frequency, {}, h.replay_check != 0, h.replay_check && isatty(fileno(stderr)), 0};
    // The title says it is a check from the start.
    if (loop.check) replay_progress(0, &loop.progress_due, false);
    loop.progress_due = SDL_GetTicks64() + kReplayProgressMs;
    while (!run_over(h) && run_pass(h, loop)) {
    }
}
