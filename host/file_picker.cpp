#include "file_picker.h"

#include <cstdio>
#include <cstring>
#include <sys/wait.h>

// Each ends with 127 (kPickerNotInstalled, the shell's "not found") when its
// program is not there, and with the program's own status when it ran.
const char *const kFilePickerCommands[kFilePickerCount] = {
    "command -v zenity >/dev/null 2>&1 || exit 127; zenity --file-selection --title='Select Genesis/Mega Drive ROM' "
    "--file-filter='Genesis ROMs | *.bin *.md *.gen *.smd *.BIN *.MD *.GEN *.SMD' --file-filter='All files | *' "
    "2>/dev/null",
    "command -v kdialog >/dev/null 2>&1 || exit 127; kdialog --getopenfilename \"${HOME:-/}\" "
    "'*.bin *.md *.gen *.smd|Genesis/Mega Drive ROMs' 2>/dev/null",
    "command -v qarma >/dev/null 2>&1 || exit 127; qarma --file-selection --title='Select Genesis/Mega Drive ROM' "
    "2>/dev/null",
    "command -v osascript >/dev/null 2>&1 || exit 127; osascript -e 'POSIX path of (choose file with prompt \"Select "
    "Genesis ROM\")' 2>/dev/null",
};

int file_picker_run_popen(const char *command, char *line, size_t cap, int *exit_status) {
    FILE *p = popen(command, "r");
    if (!p) return 0;
    bool got = fgets(line, (int)cap, p) != nullptr;
    // Drain the rest so the picker never blocks on a full pipe.
    char rest[256];
    while (fgets(rest, sizeof rest, p)) {
    }
    int status = pclose(p);
    *exit_status = (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return got ? 1 : 0;
}

int file_picker_take_line(char *line) {
    size_t n = strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
    return n > 0 ? 1 : 0;
}

int file_picker_pick(char *out, PickerRunFn run, int *ran) {
    if (!run) run = file_picker_run_popen;
    if (ran) *ran = 0;
    for (const char *command : kFilePickerCommands) {
        char line[kPickedPathSize] = {0};
        int status = -1;
        const int got = run(command, line, sizeof line, &status);
        if (ran && status != -1 && status != kPickerNotInstalled) *ran = 1;
        if (!got) continue;
        line[sizeof line - 1] = '\0';
        if (!file_picker_take_line(line) || status != 0) continue;
        memcpy(out, line, sizeof line);
        return 1;
    }
    out[0] = '\0';
    return 0;
}
