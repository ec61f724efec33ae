// Sanitizer builds only. A library that is unloaded before the process ends
// leaves LeakSanitizer's frames for its allocations without a module name
// ("<unknown module>"), which no suppression can match. Keeping every
// run-time-loaded library resident keeps those names, so the desktop
// libraries' own process-lifetime allocations are suppressed by name while a
// leak of ours still shows. Include from exactly one source file of a program.
#pragma once

// GCC names AddressSanitizer with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define RESIDENT_LIBRARIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RESIDENT_LIBRARIES 1
#endif
#endif

#ifdef RESIDENT_LIBRARIES
#include <dlfcn.h>

extern "C" int dlclose(void *handle) noexcept {
    (void)handle;
    return 0;
}
#endif
