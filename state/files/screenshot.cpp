#include "screenshot.h"

#include <cstdio>

#include "png_writer.h"
#include "runner_paths.h"

static RunnerFrameSource s_frame_source;

void runner_set_frame_source(RunnerFrameSource source) { s_frame_source = source; }

int runner_write_screenshot_file(const char *path) {
    char buffer[kRunnerPathSize];
    const char *resolved = runner_resolve_path(path, buffer);
    if (!resolved) {
        fprintf(stderr, "[SCREENSHOT] path too long: %s\n", path ? path : "");
        return 0;
    }
    RunnerFrameView view{};
    int ok = s_frame_source && s_frame_source(&view) &&
             png_write_argb(resolved, view.pixels, view.width, view.height, view.stride) == 0;
    fprintf(stderr, ok ? "[SCREENSHOT] wrote %s\n" : "[SCREENSHOT] failed to write %s\n", resolved);
    return ok ? 1 : 0;
}
