// Bindings-file paths and whole-file INI reading and writing.
#pragma once

#include <cstddef>

// The launch description's keybinds path (for the Genesis game its
// settings.ini); may be null or empty. Set once by the window start.
extern const char *g_launcher_keybinds_path;

// The whole file plus a terminating NUL, or null (length 0) when it cannot be
// read; errno then tells a missing file (ENOENT) from an unreadable one. The
// caller frees the text with free().
char *ini_read_whole(const char *path, size_t *length);

// Replaces the file's contents with the bytes given. The bytes go to a
// temporary beside the file that is renamed over it, so a failed write never
// leaves a cut-off file; the file's permissions are kept and a symbolic link
// keeps pointing at the rewritten file. 1 on success, else 0 with the file as
// it was.
int ini_write_whole(const char *path, const char *data, size_t length);
