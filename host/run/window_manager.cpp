// Whether a window manager looks after the game's window. Fullscreen on X11
// is a request to it; without one the request goes unanswered while SDL
// draws for the screen's size, so the host has to move and size the window
// itself. libX11 is taken from the process (SDL has loaded it) when needed.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include "host_runtime.h"

namespace {

struct XCalls {
    Atom (*intern_atom)(Display *, const char *, Bool);
    int (*get_property)(Display *, Window, Atom, long, long, Bool, Atom, Atom *, int *, unsigned long *,
                        unsigned long *, unsigned char **);
    int (*free)(void *);
};

// Loaded once; null members when libX11 is not there.
const XCalls &x_calls(void) {
    static XCalls calls{};
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        if (void *lib = SDL_LoadObject("libX11.so.6")) {
            calls.intern_atom = reinterpret_cast<decltype(calls.intern_atom)>(SDL_LoadFunction(lib, "XInternAtom"));
            calls.get_property =
                reinterpret_cast<decltype(calls.get_property)>(SDL_LoadFunction(lib, "XGetWindowProperty"));
            calls.free = reinterpret_cast<decltype(calls.free)>(SDL_LoadFunction(lib, "XFree"));
        }
    }
    return calls;
}

}  // namespace

int host_window_manager_present(SDL_Window *window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Other video drivers (Wayland, a console) always have someone to place
    // windows, or no windows at all.
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 1;
    const XCalls &x = x_calls();
    if (!x.intern_atom || !x.get_property || !x.free) return 1;
    Display *d = info.info.x11.display;
    // A window manager of the desktop standard names its check window on the
    // root window; nothing there means nobody manages windows.
    const Atom check = x.intern_atom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *value = nullptr;
    const int status = x.get_property(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format,
                                      &count, &after, &value);
    const int present = status == Success && value && count == 1;
    if (value) x.free(value);
    return present;
}
