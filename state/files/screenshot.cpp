/*
 * Writes the current picture to a PNG file and turns the outcome into a terminal line and a 1 or
 * 0. The host's frame source must be set first; a write asks it for the picture, and without one
 * the call ends as ENODATA.
 */
#include "screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png_writer.h"
#include "runner_paths.h"
#include "user_file.h"

static RunnerFrameSource s_frame_source;

void runner_set_frame_source(RunnerFrameSource source) { s_frame_source = source; }

// An unset source counts as no picture, the same as a source that returns 0.
static bool frame_now(RunnerFrameView *view) { return s_frame_source && s_frame_source(view); }

static int report(int why, const char *shown) {
    if (why == 0)
        fprintf(stderr, "[SCREENSHOT] wrote %s\n", shown);
    else
        fprintf(stderr, "[SCREENSHOT] failed to write %s: %s\n", shown,
                why == ENODATA ? "no picture yet" : user_file_reason(why));
    return why == 0 ? 1 : 0;
}

int runner_write_named_screenshot(const char *path) {
    RunnerFrameView view{};
    return report(frame_now(&view) ? png_write_argb(path, view.pixels, view.width, view.height, view.stride) : ENODATA,
                  path ? path : "");
}

int runner_write_screenshot_file(const char *path) {
    char buffer[kRunnerPathSize];
    // An absolute path comes back as the caller's own pointer, leaving buffer unused; a relative
    // one lives in buffer until the write is done.
    const char *resolved = runner_resolve_path(path, buffer);
    if (!resolved) {
        fprintf(stderr, "[SCREENSHOT] path too long: %s\n", path ? path : "");
        return 0;
    }
    return runner_write_named_screenshot(resolved);
}

int runner_write_screenshot_file_at(int dir, const char *name, const char *shown, int *why) {
    RunnerFrameView view{};
    const int result =
        frame_now(&view) ? png_write_argb_at(dir, name, view.pixels, view.width, view.height, view.stride) : ENODATA;
    if (why) *why = result;
    return report(result, shown);
}
