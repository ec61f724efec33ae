// The game host's entry: start-up, the frame loop, shut-down.
#include "host_runtime.h"
#include "resident_libraries.h"

int main(int argc, char **argv) {
    const int early = host_startup(argc, argv);
    if (early >= 0) return early;
    host_frame_loop();
    return host_shutdown();
}
