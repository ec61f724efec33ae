/*
 * Reads developer settings from a small key=value file and settles each against the command line.
 * debug_ini_read fills a DebugIni in which zero or an empty string means absent; the debug_settle_
 * functions then pick the option first, the file's value second, and last a default or the
 * caller's present mode. Nothing here sets s_debug_enabled, so it must be settled before those
 * functions run if their report lines are to appear.
 */
#include "debug_ini.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bad_value.h"
#include "ini_files.h"
#include "user_file.h"

int g_pacing_mode = 0;
int s_debug_enabled = 0;

namespace {

// Line ends are left out on purpose: only the value's tail can hold them, and its trim tests for
// them itself.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Cuts at 31 characters plus the terminator. The longest accepted word has 8, so a cut value still
// matches none and is reported in its shortened form.
void copy_text(char *dst, const char *src) {
    snprintf(dst, kDebugIniTextSize, "%s", src);
}

// A TCP port is 16 bits: anything else (a wrapped 2^32 + n too) would listen
// somewhere else. Refused as "--port" refuses it: -1.
int read_port(const char *path, const char *text) {
    // The loop stops once v passes 65535, so v cannot overflow. For 4294967297 it stops at 429496
    // with digits left over, and the end-of-text test refuses it.
    unsigned long v = 0;
    const char *p = text;
    for (; *p >= '0' && *p <= '9' && v <= 65535; ++p) v = v * 10 + (unsigned long)(*p - '0');
    if (p != text && *p == '\0' && v >= 1 && v <= 65535) return (int)v;
    fprintf(stderr, "[settings] %s: port = %s: ports run from 1 to 65535\n", path, text);
    return -1;
}

// A refused rate becomes 0, which debug_settle_target_fps treats as absent.
double read_target_fps(const char *path, const char *text) {
    double fps = 0;
    if (debug_parse_target_fps(text, &fps)) return fps;
    fprintf(stderr, "[settings] %s: target_fps = %s: rates run from %g to %g frames per second\n", path, text,
            kTargetFpsMin, kTargetFpsMax);
    return 0;
}

}  // namespace

bool debug_parse_target_fps(const char *text, double *fps) {
    // strtod would skip leading blanks, so they are refused beforehand.
    if (!text || !*text || is_blank(*text)) return false;
    char *end = nullptr;
    const double v = strtod(text, &end);
    // The comparisons are false for NaN as well.
    if (*end != '\0' || !(v >= kTargetFpsMin && v <= kTargetFpsMax)) return false;
    *fps = v;
    return true;
}

const char kPacingWords[] = "fiber or accurate";
const char kInterlaceWords[] = "tv, raw, original, squash, full or expanded";

int debug_pacing_word(const char *text) {
    if (!text) return -1;
    if (!strcmp(text, "fiber")) return 0;
    return !strcmp(text, "accurate") ? 1 : -1;
}

int debug_interlace_word(const char *text) {
    if (!text) return -1;
    if (!strcmp(text, "tv") || !strcmp(text, "original") || !strcmp(text, "squash")) return 0;
    if (!strcmp(text, "raw") || !strcmp(text, "full") || !strcmp(text, "expanded")) return 1;
    return -1;
}

int debug_ini_read(const char *path, DebugIni *ini) {
    memset(ini, 0, sizeof *ini);
    // A handful of lines; far more is not this file.
    char *text = nullptr;
    size_t length = 0;
    // A null path counts as a missing file, which is the one failure that prints nothing.
    const int why = path ? user_file_read(path, 1u << 20, &text, &length) : ENOENT;
    if (why != 0) {
        if (why != ENOENT) fprintf(stderr, "[settings] cannot read %s: %s\n", path, user_file_reason(why));
        return 0;
    }
    ini->exists = 1;
    // Whole lines, split as settings.ini is: a long comment is never read
    // for a setting in its tail.
    std::vector<std::string> lines = ini_split_lines(text, length);
    // The lines are strings of their own, so the buffer can go before they are cut up in place.
    free(text);
    for (std::string &whole : lines) {
        char *line = whole.data();
        // Only the first '=' splits, so a value may contain more. Lines without one, such as
        // section headings, are skipped.
        char *eq = strchr(line, '=');
        if (!eq) continue;
        *eq = '\0';
        char *key = line;
        while (is_blank(*key)) key++;
        size_t kn = strlen(key);
        while (kn > 0 && is_blank(key[kn - 1])) key[--kn] = '\0';
        char *value = eq + 1;
        while (is_blank(*value)) value++;
        size_t vn = strlen(value);
        while (vn > 0 && (is_blank(value[vn - 1]) || value[vn - 1] == '\r' || value[vn - 1] == '\n')) value[--vn] = '\0';

        // Keys match by exact case and unknown ones are ignored. A repeated key overwrites the
        // earlier one, even when the later port or rate is refused.
        if (strcmp(key, "port") == 0)
            ini->port = read_port(path, value);
        else if (strcmp(key, "target_fps") == 0)
            ini->target_fps = read_target_fps(path, value);
        else if (strcmp(key, "pacing") == 0)
            copy_text(ini->pacing, value);
        else if (strcmp(key, "interlace_display") == 0)
            copy_text(ini->interlace_display, value);
    }
    return 1;
}

void debug_settle_interlace(const char *option_text, const DebugIni *ini, int *mode) {
    const char *text = option_text;
    // An option given as empty text is not null, so it still shuts out the file's value and leaves
    // *mode as it was.
    if (!text && ini && ini->interlace_display[0]) text = ini->interlace_display;
    if (text && text[0]) {
        const int word = debug_interlace_word(text);
        // An unknown word falls back to tv whatever *mode held, unlike pacing, which keeps its
        // mode.
        if (word < 0) bad_value_say("interlace_display", text, kInterlaceWords, "tv");
        *mode = word < 0 ? 0 : word;
    }
    if (s_debug_enabled) fprintf(stderr, "[display] interlace_display=%s\n", *mode == 1 ? "raw" : "tv");
}

double debug_settle_target_fps(double option_fps, const DebugIni *ini) {
    double fps = kDefaultTargetFps;
    if (option_fps > 0)
        fps = option_fps;
    else if (ini && ini->target_fps > 0)
        fps = ini->target_fps;
    if (s_debug_enabled) fprintf(stderr, "[pacer] target frame rate: %.4f fps\n", fps);
    return fps;
}

int debug_settle_port(int option_port, const DebugIni *ini) {
    if (option_port != 0) return option_port;
    // A refused port is -1, not 0, so it is returned to the caller instead of turning into the
    // default.
    if (ini && ini->port != 0) return ini->port;
    return kDefaultCommandPort;
}

void debug_settle_pacing(const char *option_text, const DebugIni *ini, int *mode) {
    const char *text = option_text;
    if (!text && ini && ini->pacing[0]) text = ini->pacing;
    if (text && text[0]) {
        const int word = debug_pacing_word(text);
        if (word >= 0)
            *mode = word;
        else
            bad_value_say("pacing", text, kPacingWords, *mode == 1 ? "accurate" : "fiber");
    }
    if (s_debug_enabled) fprintf(stderr, "[pacing] mode=%s\n", *mode == 1 ? "accurate" : "fiber");
}
