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
// 1 written, 0 failed, said on the terminal either way; never through a
// link (a link there is refused). A relative path lands in the data
// directory, else beside the executable.
int runner_write_screenshot_file(const char *path);
// The same for the path as a user gave it when starting the program: a
// relative one is taken from the current folder.
int runner_write_named_screenshot(const char *path);
// The same for `name` in the folder open as `dir`; `shown` names the file in
// messages, and *why (when not null) gets the reason: 0, ENODATA before the
// first picture, else as user_file.h says.
int runner_write_screenshot_file_at(int dir, const char *name, const char *shown, int *why = nullptr);
