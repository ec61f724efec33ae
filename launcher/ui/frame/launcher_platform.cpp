// The launcher window: an SDL window with an OpenGL 3.3 core context sized to
// fit the desktop, the UI scale from the display density, Xft.dpi or
// GDK_SCALE, and the window icon.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bad_value.h"
#include "launcher_ui.h"
#include "pictures.h"

namespace {

// 0 means not worked out yet, which cannot clash with a result because desktop_scale stores at
// least 1.
float s_desktop_scale = 0.0f;  // worked out once per process

// A decimal scale forced through LVK_FORCE_SCALE when 1 < v <= 4, else 0.
float forced_scale() {
    return (float)bad_value_decimal("LVK_FORCE_SCALE", getenv("LVK_FORCE_SCALE"), 1.0, 4.0, 0.0,
                                    "the desktop's scale");
}

// Tries Xft.dpi first and GDK_SCALE only if that gave nothing. libX11 is loaded at run time, so
// without it the function still falls through to GDK_SCALE or 1.
float desktop_scale_from_x11(const char **source) {
    *source = "default";
    float scale = 1.0f;
    void *lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (lib) {
        using OpenFn = void *(*)(const char *);
        using GetDefaultFn = char *(*)(void *, const char *, const char *);
        using CloseFn = int (*)(void *);
        auto open_display = reinterpret_cast<OpenFn>(dlsym(lib, "XOpenDisplay"));
        auto get_default = reinterpret_cast<GetDefaultFn>(dlsym(lib, "XGetDefault"));
        auto close_display = reinterpret_cast<CloseFn>(dlsym(lib, "XCloseDisplay"));
        if (open_display && get_default && close_display) {
            // A connection of its own to the default display, separate from SDL's, closed again
            // below.
            if (void *display = open_display(nullptr)) {
                const char *dpi = get_default(display, "Xft", "dpi");
                // Parsed before the display is closed, since the string belongs to Xlib.
                const float value = dpi ? strtof(dpi, nullptr) : 0.0f;
                if (value > 0.0f) {
                    // 96 dpi is scale 1, so 144 gives 1.5. A value of 72 gives 0.75, which still
                    // rules out GDK_SCALE and is raised to 1 by desktop_scale.
                    scale = value / 96.0f;
                    *source = "Xft.dpi";
                }
                close_display(display);
            }
        }
        dlclose(lib);
    }
    if (strcmp(*source, "default") == 0) {
        if (const char *gdk = getenv("GDK_SCALE")) {
            const int64_t v = bad_value_number("GDK_SCALE", gdk, 1, INT32_MAX, 0, "1");
            if (v >= 1) {
                scale = (float)v;
                *source = "GDK_SCALE";
            }
        }
    }
    return scale;
}

// Asks X11 only under SDL's x11 driver; other drivers give 1. Call it after SDL's video is
// initialised: without a driver the result is 1 too, and it is kept for the rest of the process.
float desktop_scale() {
    if (s_desktop_scale > 0.0f) return s_desktop_scale;
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *source;
    float scale = 1.0f;
    if (!driver) {
        source = "no video driver";
    } else if (strcmp(driver, "x11") != 0) {
        source = driver;
    } else {
        scale = desktop_scale_from_x11(&source);
    }
    if (scale < 1.0f) scale = 1.0f;
    if (scale > 4.0f) scale = 4.0f;
    if (launcher_boot_timing_on()) fprintf(stderr, "[launcher] desktop scale %.2f (%s)\n", scale, source);
    s_desktop_scale = scale;
    return scale;
}

bool usable_area(int display, SDL_Rect *out) {
    // The forced area wins even when the display index is negative, which is what SDL returns on
    // an error.
    if (forced_usable_bounds(out)) return true;
    if (display < 0) return false;
    return SDL_GetDisplayUsableBounds(display, out) == 0;
}

}  // namespace

// For example 1920x1080 gives a rectangle of that size at 0,0. When it returns false, out is left
// untouched.
bool forced_usable_bounds(SDL_Rect *out) {
    static const BadValuePair kSize = {"WxH, two whole numbers above 0", 'x', false, false, {1, 1},
                                       {INT32_MAX, INT32_MAX}};
    int64_t size[2] = {0, 0};
    if (bad_value_pair("LVK_FORCE_USABLE_BOUNDS", getenv("LVK_FORCE_USABLE_BOUNDS"), kSize, size,
                       "the desktop's usable area") != 1)
        return false;
    *out = SDL_Rect{0, 0, (int)size[0], (int)size[1]};
    return true;
}

// Centres the window together with its borders; w and h are the size inside them. In a 1920 x 1040
// area at 0,0, a 1280 x 720 window with a 30 pixel title bar goes to x 320, y 30 + 290 / 2 = 175.
void place_window(SDL_Window *window, const SDL_Rect *usable, int w, int h, int top, int left, int bottom, int right) {
    SDL_SetWindowSize(window, w, h);
    int x = usable->x + left + (usable->w - w - left - right) / 2;
    int y = usable->y + top + (usable->h - h - top - bottom) / 2;
    // A window larger than the area gets a negative offset; pinning it to the top left keeps the
    // title bar within the area.
    if (x < usable->x + left) x = usable->x + left;
    if (y < usable->y + top) y = usable->y + top;
    SDL_SetWindowPosition(window, x, y);
}

// Shrinks a wanted size to the usable area less 64 in each direction and never enlarges it beyond
// what was wanted in order to fill the area. 1280 x 880 in 1366 x 728 has room for 1302 x 664, so
// the factor is 664 / 880 and the result is 965 x 664.
void launcher_platform_fit(int want_w, int want_h, int usable_w, int usable_h, int *out_w, int *out_h) {
    *out_w = want_w;
    *out_h = want_h;
    const int room_w = usable_w - 64, room_h = usable_h - 64;
    // Without positive room, or when the size already fits, the wanted size stands.
    if (room_w <= 0 || room_h <= 0 || (want_w <= room_w && want_h <= room_h)) return;
    const double fw = (double)room_w / want_w, fh = (double)room_h / want_h;
    const double factor = fw < fh ? fw : fh;
    if (!(factor > 0.0 && factor < 1.0)) return;
    // The tiny bias keeps an exact product (664 of 880 x 664/880) from truncating one below.
    int w = (int)(want_w * factor + 1e-9), h = (int)(want_h * factor + 1e-9);
    // The minimum of 820 x 600 applies per side and only where there is room, so the aspect ratio
    // can change. 1280 x 880 in 1024 x 600 has room for 960 x 536: the width 779 rises to 820
    // while the height stays 536.
    if (w < 820 && room_w >= 820) w = 820;
    if (w > room_w) w = room_w;
    if (h < 600 && room_h >= 600)
        h = 600;
    else if (h > room_h)
        h = room_h;
    *out_w = w < 1 ? want_w : w;
    *out_h = h < 1 ? want_h : h;
}

// Creates the window at a first estimate, measures the real scale, then sizes and places it again.
// A width or height of 0 or less skips that sizing. If the window or context cannot be made, what
// was created is undone before returning false.
bool launcher_platform_open(LauncherPlatform *platform, const char *title, int width, int height) {
    memset(platform, 0, sizeof *platform);
    launcher_boot_timing_mark("tui:platform_open:begin");
    // SDL needs this before SDL_Init when the program does not start through SDL's own main.
    SDL_SetMainReady();
    // The hints come before SDL_Init because the controller drivers read them as they start. With
    // button labels off, buttons are reported by position, not by the letter printed on them.
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5", "1");
    SDL_SetHint("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1");
    SDL_SetHint("SDL_GAMECONTROLLER_USE_BUTTON_LABELS", "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0) {
        fprintf(stderr, "[launcher] SDL_Init failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_version linked;
    SDL_GetVersion(&linked);
    if (launcher_boot_timing_on())
        fprintf(stderr, "[launcher] SDL runtime %u.%u.%u (%s)\n", linked.major, linked.minor, linked.patch,
                SDL_GetRevision());
    // These attributes take effect only for windows and contexts created afterwards.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);

    const bool wanted = width > 0 && height > 0;
    int w = width, h = height;
    if (wanted) {
        SDL_Rect usable;
        // No window exists yet, so the first display is assumed; the second pass below uses the
        // window's actual display.
        if (usable_area(0, &usable)) launcher_platform_fit(width, height, usable.w, usable.h, &w, &h);
        // A forced scale replaces the fitted size and works from the wanted one: 1280 at 1.5 gives
        // 1920.
        if (const float v = forced_scale(); v > 0.0f) {
            w = (int)(width * v);
            h = (int)(height * v);
        }
    }
    // Both variables must be set. A hidden window is not raised either.
    const bool hidden = getenv("LVK_SCRIPT") && getenv("LVK_TEST_HIDDEN");
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    platform->window = SDL_CreateWindow(title ? title : "", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!platform->window) {
        fprintf(stderr, "[launcher] SDL_CreateWindow failed: %s\n", SDL_GetError());
        SDL_Quit();
        return false;
    }
    platform->gl_context = SDL_GL_CreateContext(platform->window);
    if (!platform->gl_context) {
        fprintf(stderr, "[launcher] SDL_GL_CreateContext failed: %s\n", SDL_GetError());
        SDL_DestroyWindow(platform->window);
        platform->window = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_GL_MakeCurrent(platform->window, platform->gl_context);
    SDL_GL_SetSwapInterval(1);
    if (!hidden) SDL_RaiseWindow(platform->window);
    // Must come before the sizing below, which reads window_ratio.
    launcher_platform_refresh_metrics(platform);

    if (wanted) {
        // Window units per logical unit: at ratio 2 a wanted width of 1280 becomes 2560. On a
        // display where SDL already scales window units, the ratio is normally 1.
        const float s = platform->window_ratio > 0.0f ? platform->window_ratio : 1.0f;
        const int tw = (int)(width * s), th = (int)(height * s);
        SDL_Rect usable;
        const bool have_area = usable_area(SDL_GetWindowDisplayIndex(platform->window), &usable) && usable.w > 0 &&
                               usable.h > 0;
        if (!have_area) {
            if (s != 1.0f) {
                SDL_SetWindowSize(platform->window, tw, th);
                SDL_SetWindowPosition(platform->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
                launcher_platform_refresh_metrics(platform);
            }
        } else {
            int top = 0, left = 0, bottom = 0, right = 0;
            SDL_GetWindowBordersSize(platform->window, &top, &left, &bottom, &right);
            // 16 logical units on each side: at 1.5 that is 24 per side, 48 in all.
            const int margin = 2 * (int)(s * 16);
            const int room_w = usable.w - left - right - margin, room_h = usable.h - top - bottom - margin;
            // No room is left after borders and margin, so the full size is kept and place_window
            // pins it to the corner.
            if (room_w <= 0 || room_h <= 0) {
                place_window(platform->window, &usable, tw, th, top, left, bottom, right);
            } else if (tw > room_w || th > room_h) {
                // Cut to the room before maximising, so the window has a fitting size to return to
                // when restored.
                place_window(platform->window, &usable, tw < room_w ? tw : room_w, th < room_h ? th : room_h, top,
                             left, bottom, right);
                SDL_MaximizeWindow(platform->window);
            } else {
                place_window(platform->window, &usable, tw, th, top, left, bottom, right);
            }
            // The window has changed size, so the logical size must be measured again.
            launcher_platform_refresh_metrics(platform);
        }
    }
    launcher_boot_timing_mark("tui:platform_open:window+gl_ready");
    return true;
}

// Works out the logical size the UI is laid out in and the factor from it to window units. It must
// run again after each change of window size.
void launcher_platform_refresh_metrics(LauncherPlatform *platform) {
    if (!platform->window) return;
    int ww = 0, wh = 0;
    SDL_GetWindowSize(platform->window, &ww, &wh);
    SDL_GL_GetDrawableSize(platform->window, &platform->drawable_width, &platform->drawable_height);
    // Drawable pixels per window unit, 1 when either width is not known.
    const float density = (ww < 1 || platform->drawable_width < 1) ? 1.0f : (float)platform->drawable_width / ww;
    // A real pixel density wins over the desktop scale, so the two are never multiplied together.
    // The 1.001 absorbs rounding in the division.
    float scale = density > 1.001f ? density : (desktop_scale() > density ? desktop_scale() : density);
    bool forced = false;
    if (const float v = forced_scale(); v > 0.0f) {
        scale = v;
        forced = true;
    }
    platform->ui_scale = scale;
    platform->window_ratio = 1.0f;
    platform->width = ww;
    platform->height = wh;
    // When window units are plain pixels the scale has to be divided out: 1920 at 1.5 gives width
    // 1280 and ratio 1.5. With 1280 units on 2560 pixels the window size is already logical,
    // unless a scale is forced.
    if (ww >= 1 && scale > 1.0f && (ww == platform->drawable_width || forced)) {
        platform->width = (int)(platform->drawable_width / scale);
        platform->height = (int)(platform->drawable_height / scale);
        if (platform->width > 0) platform->window_ratio = (float)ww / platform->width;
    }
}

// Does nothing, without a message, when the path is empty or the image cannot be loaded; the
// window keeps its present icon.
void launcher_platform_set_icon(const LauncherPlatform *platform, const char *image_path) {
    if (!platform || !platform->window || !image_path || !*image_path) return;
    int w = 0, h = 0;
    uint8_t *pixels = lvk_image_load_rgba(image_path, &w, &h);
    if (!pixels) return;
    if (w > 0 && h > 0) {
        // SDL masks apply to a whole 32-bit value, so they are swapped by byte order to match
        // bytes stored as R, G, B, A.
        const Uint32 r = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 0xFF000000u : 0x000000FFu;
        const Uint32 g = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 0x00FF0000u : 0x0000FF00u;
        const Uint32 b = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 0x0000FF00u : 0x00FF0000u;
        const Uint32 a = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 0x000000FFu : 0xFF000000u;
        // The surface borrows the pixels, so they are freed only after it. SDL keeps its own copy
        // of the icon, which lets both go here.
        if (SDL_Surface *s = SDL_CreateRGBSurfaceFrom(pixels, w, h, 32, w * 4, r, g, b, a)) {
            SDL_SetWindowIcon(platform->window, s);
            SDL_FreeSurface(s);
        }
    }
    lvk_image_free(pixels);
}

// The context goes before its window and both before SDL_Quit. Null members are skipped and
// cleared afterwards, but platform itself must not be null.
void launcher_platform_close(LauncherPlatform *platform) {
    if (platform->gl_context) SDL_GL_DeleteContext(platform->gl_context);
    if (platform->window) SDL_DestroyWindow(platform->window);
    platform->gl_context = nullptr;
    platform->window = nullptr;
    // Puts the OpenGL attributes back to SDL's defaults, so a window made later in the process
    // does not inherit the launcher's.
    SDL_GL_ResetAttributes();
    SDL_Quit();
}
