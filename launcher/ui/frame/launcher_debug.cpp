// The scripted launcher driver: LVK_SCRIPT holds commands separated by
// semicolons; the frame loop runs at most one per frame after presenting.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher_binds_upkeep.h"
#include "launcher_prep_job.h"
#include "launcher_ui.h"
#include "stb_glue.h"
#include "user_file.h"

// Splits a script from the environment into commands and plays them against the running launcher,
// one per step. launcher_debug_init must run first: it cuts the text up in place and resets the
// position. After that, each launcher_debug_step_impl call lets go of a held key, counts down a
// pending wait or hands the current command to run, whose result moves on, repeats the command or
// ends the run. Input commands become SDL events in the normal queue, while most others write
// straight into the LauncherModel.
LauncherNetplayHandler g_netplay_handler;

namespace {

// Commands past this count are dropped when the script is split.
constexpr int kMaxCommands = 64;
// Owns the script text; the s_cmds entries point into it, so they hold until the next
// launcher_debug_init.
char s_script[2048];
const char *s_cmds[kMaxCommands];
int s_cmd_count, s_cmd_index;
bool s_active;
// Steps still to pass before the next command runs.
int s_wait_frames;
char s_text[256];
// Goes into the which field of scripted pad events, in place of the id of a real device.
constexpr SDL_JoystickID kScriptPadInstance = 42;
// A scripted key stays down until the next step, so the frame in between
// sees it held as a user's press is (ImGui reads keys as held, not as events).
SDL_Keycode s_held_key = SDLK_UNKNOWN;

// SDL copies the event into its queue, so a local one is enough. Key code and scan code are both
// filled, so a reader of either finds the key.
void push_key(const LauncherPlatform *platform, SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = platform && platform->window ? SDL_GetWindowID(platform->window) : 0;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    SDL_PushEvent(&e);
}

void release_held_key(const LauncherPlatform *platform) {
    if (s_held_key == SDLK_UNKNOWN) return;
    push_key(platform, s_held_key, false);
    s_held_key = SDLK_UNKNOWN;
}

// Writes *arg only on a match. It then points into cmd just past the prefix, and is an empty
// string when nothing follows.
bool starts(const char *cmd, const char *prefix, const char **arg) {
    const size_t n = strlen(prefix);
    if (strncmp(cmd, prefix, n) != 0) return false;
    *arg = cmd + n;
    return true;
}

// Text without a leading number gives 0, so a bare "player:" picks player 0.
int num(const char *text) { return (int)strtol(text, nullptr, 10); }

// Two comma-separated integers; false unless both are read.
bool two_ints(const char *text, int *a, int *b) { return sscanf(text, "%d,%d", a, b) == 2; }

Uint32 window_id(const LauncherPlatform *platform) {
    return platform && platform->window ? SDL_GetWindowID(platform->window) : 0;
}

void shot(const LauncherPlatform *platform, const char *path) {
    const int w = platform ? platform->drawable_width : 0, h = platform ? platform->drawable_height : 0;
    // Without a platform or a drawable area there is nothing to read, and no file is written.
    if (w < 1 || h < 1) return;
    std::vector<uint8_t> rgba((size_t)w * h * 4), rgb((size_t)w * h * 3);
    // Keeps rows free of padding, which the row offsets below rely on. The setting stays in the GL
    // context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < h; ++y) {
        // GL returns the bottom row first and the image wants the top row first. With h = 480,
        // output row 0 comes from source row 479.
        const uint8_t *src = &rgba[(size_t)(h - 1 - y) * w * 4];
        uint8_t *dst = &rgb[(size_t)y * w * 3];
        for (int x = 0; x < w; ++x) memcpy(dst + x * 3, src + x * 4, 3);
    }
    // A failed write is only logged; the script goes on to its next command.
    if (const int why = lvk_png_write_rgb(path, w, h, rgb.data()); why != 0)
        fprintf(stderr, "[dbg] shot: cannot write %s: %s\n", path, user_file_reason(why));
    else
        fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, w, h);
}

// Takes "x,y" or "x,y,button", the button being 1 when left out. The pointer moves first, so the
// press lands at the new position.
void click(const LauncherPlatform *platform, const char *arg) {
    double x = 0, y = 0;
    int button = 1;
    const int got = sscanf(arg, "%lf,%lf,%d", &x, &y, &button);
    if (got < 2 || button < 1 || button > 5) return;
    // A point no window can hold is a malformed command, not a click.
    constexpr double kLimit = 1 << 20;
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // It also keeps the casts to int below in range.
    if (!(x > -kLimit && x < kLimit && y > -kLimit && y < kLimit)) return;
    const int ix = (int)x, iy = (int)y;
    if (platform && platform->window) SDL_WarpMouseInWindow(platform->window, ix, iy);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window_id(platform);
    e.motion.x = ix;
    e.motion.y = iy;
    SDL_PushEvent(&e);
    // Press and release are queued in the same step, unlike a scripted key, which stays down until
    // a later one.
    for (int down = 1; down >= 0; --down) {
        SDL_Event b{};
        b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        b.button.windowID = window_id(platform);
        b.button.button = (Uint8)button;
        b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        b.button.clicks = 1;
        b.button.x = ix;
        b.button.y = iy;
        SDL_PushEvent(&b);
    }
}

// The caller has already checked index against the button count. Every capture flag is written, so
// none keeps its value from an earlier capture.
void start_capture(LauncherModel *m, int index, bool pad) {
    m->capture_active = true;
    m->capture_button = index;
    m->capture_slot = 0;
    m->capture_pad = pad;
    m->capture_accept_mouse = true;
    m->capture_accept_mouse2 = false;
    m->capture_assist = false;
    m->capture_other = false;
}

// Takes "id:value", split at the first colon, so the value may itself contain colons.
void set_mod_option(LauncherModel *m, const char *arg) {
    const char *colon = strchr(arg, ':');
    // 95 characters and the terminator just fill id.
    if (!colon || colon - arg > 95) return;
    const TarvexLauncherCModProvider *p = m->mod_provider;
    if (!p || !p->feature_at || !p->set_option) return;
    TarvexLauncherCModFeature feature;
    memset(&feature, 0, sizeof feature);
    // The feature is the one at mod_feature_index, which a "mod-select:" step sets, so that step
    // belongs before this one.
    if (!p->feature_at(p->user_data, m->mod_feature_index, &feature, 0)) return;
    char id[96];
    snprintf(id, sizeof id, "%.*s", (int)(colon - arg), arg);
    using SetOptionFn = int (*)(void *, const char *, const char *, const char *, const char *);
    if (!reinterpret_cast<SetOptionFn>(p->set_option)(p->user_data, feature.package_id, feature.id, id, colon + 1))
        fprintf(stderr, "Launcher script: mod option rejected: %s\n", id);
}

void set_view(LauncherModel *m, const char *name) {
    struct View {
        const char *name;
        int page;
    };
    // The script's words differ from the page names: "netplay" opens the lobby list and "lobby"
    // the room. A name not listed here changes nothing.
    static const View kViews[] = {
        {"dashboard", kPageDashboard}, {"settings", kPageSettings}, {"controller", kPageControllerConfig},
        {"mods", kPageMods}, {"assist_tools", kPageAssistTools}, {"credits", kPageCredits},
        {"netplay_mode", kPageNetplayMode}, {"netplay", kPageLobbyList}, {"lobby", kPageLobbyRoom}};
    for (const View &v : kViews)
        if (strcmp(name, v.name) == 0) {
            if (v.page == kPageLobbyList) m->lobby_requested = false;
            launcher_model_set_view(m, v.page);
            return;
        }
}

// Runs one command; returns 1 to quit, 0 to go on, -1 to keep the command.
int run(LauncherPlatform *platform, LauncherModel *m, const char *cmd) {
    const char *a;
    if (starts(cmd, "size:", &a)) {
        int w = 0, h = 0;
        if (sscanf(a, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && platform && platform->window) {
            SDL_SetWindowSize(platform->window, w, h);
            launcher_platform_refresh_metrics(platform);
        }
    } else if (starts(cmd, "click:", &a)) {
        click(platform, a);
    } else if (starts(cmd, "key:", &a)) {
        const SDL_Keycode key = strcmp(a, "escape") == 0 ? SDLK_ESCAPE : SDL_GetKeyFromName(a);
        if (key == SDLK_UNKNOWN)
            fprintf(stderr, "[dbg] unknown key: %s\n", a);
        else
            synth_key(platform, key);
    } else if (starts(cmd, "text:", &a)) {
        snprintf(s_text, sizeof s_text, "%s", a);
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = window_id(platform);
        // One SDL text event holds 31 bytes and a terminator, so longer input needs several
        // "text:" steps.
        snprintf(e.text.text, sizeof e.text.text, "%.31s", s_text);
        SDL_PushEvent(&e);
    } else if (starts(cmd, "wait:", &a)) {
        // With "wait:3" the next three steps only count down and the fourth runs the following
        // command. Zero or less does not wait.
        s_wait_frames = num(a);
    } else if (starts(cmd, "shot:", &a)) {
        shot(platform, a);
    } else if (strcmp(cmd, "quit") == 0) {
        return 1;
    } else if (!m) {
        // The commands below need the model, so the current one is kept and tried again at the
        // next step until there is one.
        return -1;
    } else if (starts(cmd, "view:", &a)) {
        set_view(m, a);
    } else if (starts(cmd, "netplay:", &a)) {
        // The handler answers 0 to be called again with the same command next step, a positive
        // number when done, and a negative one to end the run. Having no handler counts as
        // negative.
        const int r = g_netplay_handler ? g_netplay_handler(m, a) : -1;
        if (r == 0) return -1;
        if (r < 0) {
            fprintf(stderr, "[dbg] netplay command refused: %s\n", a);
            return 1;
        }
    } else if (starts(cmd, "mod-select:", &a)) {
        m->mod_feature_index = num(a);
    } else if (starts(cmd, "mod-option:", &a)) {
        set_mod_option(m, a);
    } else if (starts(cmd, "resource-import:", &a)) {
        // Content import needs the mod provider's import slot, which no
        // provider of this build offers.
        const char *colon = strchr(a, ':');
        if (colon && colon - a <= 95 && m->mod_provider && m->mod_provider->feature_at && !m->prep_busy &&
            !m->patched_rom_path[0] && !m->has_rom)
            snprintf(m->mod_note, sizeof m->mod_note, "%s", "Select your game image before importing content.");
    } else if (strcmp(cmd, "wait-ready") == 0) {
        // Holds the script here, one try per step, until the preparation job is no longer busy.
        if (m->prep_busy) return -1;
    } else if (starts(cmd, "player:", &a)) {
        const int n = num(a);
        // Clamped to 0..7: "player:9" gives 7 and "player:-1" gives 0.
        m->config_player = n < 0 ? 0 : n > 7 ? 7 : n;
    } else if (starts(cmd, "tab:", &a)) {
        const int n = num(a);
        m->player_tab = n < 0 ? 0 : n > 7 ? 7 : n;
    } else if (starts(cmd, "start:", &a)) {
        // No start entries are listed without discs.
        m->start_entry = -1;
    } else if (starts(cmd, "disc:", &a)) {
        launcher_model_select_disc(m, num(a));
    } else if (starts(cmd, "cardtab:", &a)) {
        const int n = num(a);
        m->save_card_tab = n < 0 ? 0 : n > 1 ? 1 : n;
    } else if (starts(cmd, "capbtn:", &a) || starts(cmd, "cappad:", &a)) {
        // The two commands first differ at their fourth letter, "capbtn:" against "cappad:".
        const bool pad = cmd[3] == 'p';
        int buttons = m->profile ? m->profile->button_count : 12;
        if (buttons > 24) buttons = 24;
        // An index in range starts a new capture. One out of range, such as "cappad:-1", only
        // turns a capture already running over to the pad.
        const int n = num(a);
        if (n >= 0 && n < buttons)
            start_capture(m, n, pad);
        else if (pad && m->capture_active)
            m->capture_pad = true;
    } else if (starts(cmd, "padbutton:", &a)) {
        const int n = num(a);
        if (n >= 0 && n <= 31)
            for (int down = 1; down >= 0; --down) {
                SDL_Event e{};
                e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
                e.cbutton.which = kScriptPadInstance;
                e.cbutton.button = (Uint8)n;
                e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
                SDL_PushEvent(&e);
            }
    } else if (starts(cmd, "padaxis:", &a)) {
        int axis = 0, value = 0;
        // The value range is that of Sint16, so the cast below loses nothing.
        if (two_ints(a, &axis, &value) && axis >= 0 && axis <= 5 && value >= -32768 && value <= 32767) {
            SDL_Event e{};
            e.type = SDL_CONTROLLERAXISMOTION;
            e.caxis.which = kScriptPadInstance;
            e.caxis.axis = (Uint8)axis;
            e.caxis.value = (Sint16)value;
            SDL_PushEvent(&e);
        }
    } else if (starts(cmd, "caphk:", &a)) {
        const int n = num(a);
        if (n >= 0 && n <= 20) {
            // Ends a running button capture, so that the two kinds are not active together.
            m->capture_active = false;
            m->capture_accept_mouse2 = false;
            m->capture_other = true;
            m->hotkey_capture_active = true;
            m->hotkey_capture_index = n;
        }
    } else if (starts(cmd, "capassist:", &a)) {
        int i = 0, p = 0;
        if (two_ints(a, &i, &p) && i >= 0 && i < m->assist_key_count) {
            // A set mask bit marks an entry that takes pad input only. The mask has 32 bits and
            // the index wraps to keep the shift valid, so entry 33 tests bit 1.
            const bool key_ok = !m->assist_pad_only && !(m->assist_pad_only_mask & (1u << (i & 31)));
            if (p != 0 || key_ok) {
                m->capture_active = true;
                m->capture_button = i;
                m->capture_slot = 0;
                m->capture_pad = p != 0;
                m->capture_assist = true;
                m->capture_accept_mouse = true;
            }
        }
    } else {
        fprintf(stderr, "[dbg] unknown command: %s\n", cmd);
    }
    return 0;
}

}  // namespace

void launcher_debug_init() {
    // The state is cleared before the variable is read, so a later call without a script switches
    // the driver off.
    s_active = false;
    s_held_key = SDLK_UNKNOWN;
    s_cmd_count = s_cmd_index = s_wait_frames = 0;
    const char *v = SDL_getenv("LVK_SCRIPT");
    if (!v || !*v) return;
    // Works on a copy because strtok_r writes terminators into the text. Anything past 2047 bytes
    // is cut.
    snprintf(s_script, sizeof s_script, "%s", v);
    char *save = nullptr;
    for (char *piece = strtok_r(s_script, ";", &save); piece && s_cmd_count < kMaxCommands;
         piece = strtok_r(nullptr, ";", &save)) {
        while (*piece == ' ' || *piece == '\t') ++piece;
        // Pieces of blanks alone are dropped. Only leading blanks are stripped; trailing ones stay
        // part of the argument.
        if (*piece) s_cmds[s_cmd_count++] = piece;
    }
    s_active = s_cmd_count > 0;
    if (s_active) fprintf(stderr, "[dbg] script: %d commands\n", s_cmd_count);
}

// Returns 1 when the run should end, else 0.
int launcher_debug_step_impl(LauncherPlatform *platform, LauncherModel *model) {
    if (!s_active || (model && model->result_action != kActionNone)) return 0;
    // Comes before the wait check, so in "key:a;wait:10" the key goes up at the first waiting
    // step, not after the tenth.
    release_held_key(platform);
    if (s_wait_frames > 0) {
        --s_wait_frames;
        return 0;
    }
    // Running off the end ends the run just as "quit" does.
    if (s_cmd_index >= s_cmd_count) return 1;
    const int r = run(platform, model, s_cmds[s_cmd_index]);
    // The index stays put, so the same command runs again at the next step.
    if (r < 0) return 0;
    ++s_cmd_index;
    return r;
}

// Lets go of the previous key first, so at most one is down. The release of this one comes with
// the next running step or the next call here.
void synth_key(LauncherPlatform *platform, SDL_Keycode key) {
    release_held_key(platform);
    push_key(platform, key, true);
    s_held_key = key;
}

// Stays 1 after the last command has run.
int launcher_debug_active() { return s_active ? 1 : 0; }
const char *launcher_debug_peek() { return s_active && s_cmd_index < s_cmd_count ? s_cmds[s_cmd_index] : nullptr; }
// Passes over the current command without running it; a pending wait and a held key are left as
// they are.
void launcher_debug_skip() {
    if (s_cmd_index < s_cmd_count) ++s_cmd_index;
}
int launcher_debug_command_count() { return s_cmd_count; }
// Reads by position, whether or not the command has already run.
const char *launcher_debug_command(int index) { return index >= 0 && index < s_cmd_count ? s_cmds[index] : nullptr; }
