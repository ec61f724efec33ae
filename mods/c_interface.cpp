// The runtime's creation, destruction, current-runtime pointer and the
// error and identity accessors.
#include <cstring>
#include <new>
#include <stdexcept>

#include "mod_records.h"

namespace TarvexMod {

namespace {
thread_local Runtime *active_runtime = nullptr;
}  // namespace

Runtime *current_runtime() { return active_runtime; }

void set_current_runtime(Runtime *runtime) { active_runtime = runtime; }

Runtime &state() {
    if (!active_runtime) throw std::logic_error("no active mod context");
    return *active_runtime;
}

}  // namespace TarvexMod

using TarvexMod::Runtime;

extern "C" tmod_runtime *tmod_create(void) {
    return reinterpret_cast<tmod_runtime *>(new (std::nothrow) Runtime());
}

extern "C" void tmod_destroy(tmod_runtime *rt) {
    delete reinterpret_cast<Runtime *>(rt);
}

extern "C" const char *tmod_error(const tmod_runtime *rt) {
    if (!rt) return "Null mod context";
    return reinterpret_cast<const Runtime *>(rt)->error.c_str();
}

extern "C" const char *internal_mod_runtime_last_error_c(void) {
    return TarvexMod::state().error.c_str();
}

extern "C" void internal_mod_runtime_identity_c(uint8_t *out) {
    const Runtime &runtime = TarvexMod::state();
    if (out) std::memcpy(out, runtime.identity, sizeof runtime.identity);
}
