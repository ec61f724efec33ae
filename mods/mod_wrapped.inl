// The wrapped calling convention of the tmod_ functions.
#pragma once

#include <exception>

namespace TarvexMod {

// Copying the text may itself run out of memory; nothing may leave the C side.
inline void set_error_quietly(Runtime &runtime, const char *text) noexcept {
    try {
        runtime.error = text;
    } catch (...) {
        runtime.error.clear();
    }
}

template <class Inner> int run_wrapped(tmod_runtime *rt, Inner &&inner) {
    if (!rt) return 0;
    Runtime *runtime = reinterpret_cast<Runtime *>(rt);
    struct Restore {
        Runtime *saved;
        ~Restore() { set_current_runtime(saved); }
    } restore{current_runtime()};
    set_current_runtime(runtime);
    try {
        return inner();
    } catch (const std::exception &e) {
        set_error_quietly(*runtime, e.what());
    } catch (...) {
        set_error_quietly(*runtime, "Mod core operation failed");
    }
    return 0;
}

}  // namespace TarvexMod
