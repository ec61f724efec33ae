// Screenshots of the game picture as PNG files.
#pragma once

#include <cstdint>

// The host frame buffer's active picture, handed over by the host (the state
// files library does not link the video code).
struct RunnerFrameView {
    const uint32_t *pixels;
    int width;
    int height;
    int stride;
};
typedef int (*RunnerFrameSource)(RunnerFrameView *out);
void runner_set_frame_source(RunnerFrameSource source);
// 1 written, 0 failed; a relative path lands in the data directory, else
// beside the executable.
int runner_write_screenshot_file(const char *path);
// The same for `name` in the folder open as `dir`, never through a link;
// `shown` names the file in messages.
int runner_write_screenshot_file_at(int dir, const char *name, const char *shown);
