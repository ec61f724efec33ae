#include "screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png_writer.h"
#include "runner_paths.h"

static RunnerFrameSource s_frame_source;

void runner_set_frame_source(RunnerFrameSource source) { s_frame_source = source; }

static bool frame_now(RunnerFrameView *view) { return s_frame_source && s_frame_source(view); }

static int report(bool ok, const char *shown) {
    if (ok)
        fprintf(stderr, "[SCREENSHOT] wrote %s\n", shown);
    else
        fprintf(stderr, "[SCREENSHOT] failed to write %s: %s\n", shown, strerror(errno));
    return ok ? 1 : 0;
}

int runner_write_screenshot_file(const char *path) {
    char buffer[kRunnerPathSize];
    const char *resolved = runner_resolve_path(path, buffer);
    if (!resolved) {
        fprintf(stderr, "[SCREENSHOT] path too long: %s\n", path ? path : "");
        return 0;
    }
    RunnerFrameView view{};
    errno = ENODATA;  // no picture yet
    return report(frame_now(&view) && png_write_argb(resolved, view.pixels, view.width, view.height, view.stride) == 0,
                  resolved);
}

int runner_write_screenshot_file_at(int dir, const char *name, const char *shown) {
    RunnerFrameView view{};
    errno = ENODATA;
    return report(
        frame_now(&view) && png_write_argb_at(dir, name, view.pixels, view.width, view.height, view.stride) == 0,
        shown);
}
