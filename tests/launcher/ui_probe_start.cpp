// Linked only into the test copy of the executable: with LVK_UI_PROBE_FILE
// set, the launcher reports each frame's widgets there, so a test outside
// the process can aim the X server's pointer at them.
#include <cstdlib>

#include "ui_probe.h"

namespace {

const bool s_probe_started = [] {
    const char *path = getenv("LVK_UI_PROBE_FILE");
    if (path && *path) ui_probe_install();
    return true;
}();

}  // namespace
