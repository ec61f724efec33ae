// The game host's entry: start-up, the frame loop, shut-down. The program is
// the one unit that links the launcher's netplay and save-data screens: it
// puts their tables in the frame before anything can open the launcher.
#include "host_runtime.h"
#include "netplay.h"
#include "resident_libraries.h"
#include "save_data.h"

int main(int argc, char **argv) {
    launcher_netplay_install();
    launcher_save_data_install();
    const int early = host_startup(argc, argv);
    if (early >= 0) return early;
    host_frame_loop();
    return host_shutdown();
}
