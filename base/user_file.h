// Files the user names or edits: settings, key bindings, scripts, state,
// replay and save-RAM files, dumps.
//
// Reading never blocks and never runs away: the file is opened without
// waiting (a FIFO with no writer would hold the caller forever), must be a
// regular file (a directory, FIFO, socket or device such as /dev/zero is
// refused) and may hold at most the caller's cap of bytes. The plain readers
// follow a symbolic link to such a file; the unlinked one refuses a link.
// Rewriting puts the new bytes in a synced temporary beside the file and
// renames it over the file, so a failed write leaves the old file whole.
//
// Results are 0 on success, else the reason: an errno value (ENOENT for a
// missing file) or one of the codes below; user_file_reason gives its text.
// Any thread; no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum : int {
    kUserFileNotRegular = -1,  // a directory, FIFO, socket or device
    kUserFileTooLarge = -2,    // more bytes than the caller's cap
    kUserFileIsLink = -3,      // a symbolic link where none may be
    kUserPathRefused = -4,     // not a path user_path_open_folder takes
};

// Text for a result, for messages of the form "cannot read <path>: <reason>".
const char *user_file_reason(int result);
// What a failed write did, for "<tag> <words> <path>: <reason>": "failed while
// writing" when the device gave out as the bytes went (the old file stays),
// else "failed to open" (nothing was written: a link, a missing folder).
const char *user_file_write_failure(int result);

// A binary input stream at the file's start, or null with *result set (when
// `result` is not null). The size is checked when the file is opened, and the
// stream yields no byte past the first `cap`, even of a file that grows while
// read. Seeking works as on the file (its end is where the file ends now).
// The stream has no descriptor (fileno gives -1): a caller wanting the size
// seeks to the end, one wanting the bytes in memory uses the readers below.
FILE *user_file_open(const char *path, uint64_t cap, int *result);
// The same, saying why on standard error ("<tag> cannot read <path>:
// <reason>") unless the file is just missing.
FILE *user_file_open_noted(const char *tag, const char *path, uint64_t cap, int *result);

// The whole file in *data with a NUL after its *length bytes (the caller
// frees it with free()); null and 0 on failure.
int user_file_read(const char *path, uint64_t cap, char **data, size_t *length);
// The same for a file whose name a folder of received or untrusted files
// holds: a symbolic link as its last part is refused, not followed (checked
// on the opened file, so a link swapped in after a look is refused too).
int user_file_read_unlinked(const char *path, uint64_t cap, char **data, size_t *length);
// At most the first `head` bytes of such a file (user_file_read, or
// user_file_read_unlinked when `unlinked`), for a reader whose bound spans
// several files; *more is set when the file held more than that.
int user_file_read_head(const char *path, bool unlinked, uint64_t cap, uint64_t head, char **data, size_t *length,
                        bool *more);

// Every output the program writes under a name it is given or chooses
// (logs, traces, dumps, pictures, recordings, the cached ROM path) takes one
// of the two writers below, or a folder form further down: none goes
// through a symbolic link. A link as the last part is refused
// (kUserFileIsLink) and it and what it points at stay as they were. Only
// the files a user keeps and edits (settings, bindings, save RAM) are
// rewritten through their link, by user_file_replace.

// A stream written as it goes under a name the program chooses, in a folder
// that may hold anything a user was sent: never opened through a symbolic
// link, without waiting (a FIFO would hold the writer), and only over a
// regular file. Emptied first unless `append`. Null with *result set (when
// `result` is not null).
FILE *user_file_create(const char *path, bool append, int *result);
// The same, saying why on standard error ("<tag> cannot write <path>:
// <reason>").
FILE *user_file_create_noted(const char *tag, const char *path, bool append, int *result);

// Replaces the file's contents, as user_file_replace does, but refuses a
// symbolic link as the last part (kUserFileIsLink) instead of following it.
int user_file_replace_unlinked(const char *path, const void *data, size_t length);

// Replaces the file's contents. A symbolic link keeps pointing at the
// rewritten file (a link to a file not there yet gets that file), the file
// keeps its permissions, and a file its owner made read-only (EACCES, also
// for root) or that is not a regular file is left alone.
int user_file_replace(const char *path, const void *data, size_t length);

// Paths from outside (a tool's request) name a file under a folder the
// program chose. One rule says what such a path is, and the same code checks
// and opens it: relative; parts separated by '/' alone (a '\' anywhere, a
// drive letter or a ".." part is refused, empty and "." parts name the folder
// they are in); every folder part opened from the one before with O_NOFOLLOW,
// the base itself as it is named. Returns the descriptor of the file's
// folder (the caller closes it) with *name pointing at the last part inside
// `path`, or -1 with *result: kUserPathRefused, kUserFileIsLink (a link in
// the way, or the file itself one), or an errno value.
int user_path_open_folder(const char *base, const char *path, const char **name, int *result);
// The readers and the writer above for `name` in the folder open as `dir`,
// never through a link: a link there is refused (kUserFileIsLink), also one
// swapped in after a look. The writer's temporary is made in that folder and
// renamed over `name` there.
FILE *user_file_open_at(int dir, const char *name, uint64_t cap, int *result);
int user_file_read_at(int dir, const char *name, uint64_t cap, char **data, size_t *length);
int user_file_replace_at(int dir, const char *name, const void *data, size_t length);
