// Desktop file pickers tried when no ROM path is known. Only fixed command
// texts are run; nothing the user typed reaches a shell.
#pragma once

#include <cstddef>

enum {
    kPickedPathSize = 1024,
    kFilePickerCount = 4,
    kPickerNotInstalled = 127,  // a command's exit status when its program is not there
};

extern const char *const kFilePickerCommands[kFilePickerCount];

// Runs one command and reads the first line of its output into line (at most
// cap - 1 characters). Returns 1 when the pipe opened and a line was read;
// *exit_status is then the command's exit status (-1 when it did not exit).
using PickerRunFn = int (*)(const char *command, char *line, size_t cap, int *exit_status);

// The runner over popen.
int file_picker_run_popen(const char *command, char *line, size_t cap, int *exit_status);

// Strips trailing '\n' and '\r'; 1 when something is left.
int file_picker_take_line(char *line);

// Tries the commands in order; the first that prints a non-empty line and
// exits with status 0 fills out (kPickedPathSize bytes). 1 when one counted.
// A null run uses file_picker_run_popen. With ran, *ran tells whether any
// picker program was there and ran (then none counting means the user chose
// nothing), as against none being installed.
int file_picker_pick(char *out, PickerRunFn run, int *ran = nullptr);
