// Scripted input: run state, the parser and loading (see input_script.h).
// Running the directives is input_script_run.cpp.
#include "input_script.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "user_file.h"

// Turns a text script into ScriptOp records in s_ops and holds the state for running them.
// input_script_load resets everything, reads one line at a time and passes it to parse_line, which
// strips the comment and hands lines that start with a digit to parse_timeline and the rest to
// parse_keyword. Both append through add_op, and a line they reject goes through refuse, which
// records the reason in s_script_error and returns 0. The first refusal ends the load and drops
// what was parsed. Lines must be parsed in file order, because PLAYER changes the player that
// later lines apply to.
int s_active = 0;
uint8_t s_held_mask[kGenMaxPlayers] = {};
// Marked by PLAYER, HOLD, PRESS and timeline lines. RELEASE does not mark its player.
uint8_t s_players_used[kGenMaxPlayers] = {};

ScriptOp s_ops[kScriptMaxOps];
int s_op_count;
int s_pc;
uint64_t s_wait_until_frame;
uint64_t s_press_until[kGenMaxPlayers][kScriptButtons];
// Zero-based player for HOLD, PRESS and RELEASE, kept from line to line. Timeline lines ignore it:
// without a "P2:" prefix they mean player 1.
int s_parse_player;
int s_exit_pending;
int s_exit_code;
// input_script_reset leaves this alone, so the reason can still be read after a failed load. Only
// the next load clears it.
ScriptError s_script_error;

namespace {

enum { kKeywordMax = 63, kArgMax = 259 };

struct ButtonName {
    const char *name;
    uint8_t bit;
};
constexpr ButtonName kButtons[] = {{"UP", 1},  {"DOWN", 2}, {"LEFT", 4}, {"RIGHT", 8},
                                   {"B", 16},  {"C", 32},   {"A", 64},   {"START", 128}};

// Counting '\r' as blank lets files with CRLF line ends parse, since parse_line trims trailing
// blanks.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Returns 0 in every case, so a parser can record the reason and fail in one return statement.
__attribute__((format(printf, 2, 3))) int refuse(int line_number, const char *format, ...) {
    s_script_error.line = line_number;
    va_list args;
    va_start(args, format);
    vsnprintf(s_script_error.reason, sizeof s_script_error.reason, format, args);
    va_end(args);
    return 0;
}

int too_many(int line_number) {
    return refuse(line_number, "too many directives (more than %d)", (int)kScriptMaxOps);
}

// Returns null when the table is full, so a caller must test the result or make sure of the room
// beforehand.
ScriptOp *add_op(int32_t kind, int line_number) {
    if (s_op_count >= kScriptMaxOps) return nullptr;
    ScriptOp *op = &s_ops[s_op_count++];
    *op = ScriptOp{};
    op->kind = kind;
    op->line = line_number;
    return op;
}

enum NumberResult { kNumberOk, kNumberBad, kNumberAbove };

// The whole text as an unsigned number no larger than max: base 16 takes an
// optional "0x"; base 0 reads "0x" or "$" as hex, else decimal (a leading
// zero is not octal: "010" is ten). No sign, no blanks, nothing after the
// digits.
NumberResult parse_number(const char *text, int base, uint32_t max, uint32_t *value) {
    if ((base == 0 || base == 16) && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text += 2;
        base = 16;
    } else if (base == 0 && text[0] == '$') {
        text += 1;
        base = 16;
    } else if (base == 0) {
        base = 10;
    }
    // Also refuses a prefix with nothing after it, such as "0x" or "$".
    if (!*text) return kNumberBad;
    uint64_t v = 0;
    for (; *text; ++text) {
        const unsigned char c = (unsigned char)*text;
        // A character that is no digit becomes base itself, so the one test below refuses it along
        // with digits too large for the base, such as 'a' in decimal.
        const int d = isdigit(c) ? c - '0' : isxdigit(c) ? tolower(c) - 'a' + 10 : base;
        if (d >= base) return kNumberBad;
        v = v * (uint64_t)base + (uint64_t)d;
        // With max 255, "FFFF" runs 15, 255, 4095 cut to 256, then 4111 cut to 256. The loop goes
        // on to the end so that a bad character later in the text still gives kNumberBad.
        if (v > max) v = (uint64_t)max + 1;  // stays above max however long the text
    }
    if (v > max) return kNumberAbove;
    *value = (uint32_t)v;
    return kNumberOk;
}

// One number argument, or 0 with the reason naming the field.
int read_number(const char *text, int base, uint32_t max, const char *field, uint32_t *value, int line_number) {
    // The limit is printed in the base of the field: 255 shows as FF for a base 16 field and as
    // 255 otherwise.
    switch (parse_number(text, base, max, value)) {
    case kNumberOk:
        return 1;
    case kNumberBad:
        return refuse(line_number, base == 16 ? "%s is not hexadecimal" : "%s is not a number", field);
    default:
        return refuse(line_number, base == 16 ? "%s is above %X" : "%s is above %u", field, max);
    }
}

// The next blank-separated word; returns the text after it, or null when no
// word is left.
const char *next_word(const char *p, const char **word, size_t *length) {
    while (is_blank(*p)) ++p;
    if (!*p) return nullptr;
    *word = p;
    while (*p && !is_blank(*p)) ++p;
    *length = (size_t)(p - *word);
    // The word is not terminated in place, so callers must use its length.
    return p;
}

// One button name of the given length (any case) to its bit.
bool button_bit(const char *name, size_t length, uint8_t *bits) {
    // The lengths must be equal, so a prefix such as "STA" matches nothing, and neither does an
    // empty name.
    for (const ButtonName &b : kButtons)
        if (strlen(b.name) == length && strncasecmp(name, b.name, length) == 0) {
            *bits = b.bit;
            return true;
        }
    return false;
}

// "120 P2:A+START" becomes a wait with arg1 120, then a buttons op with player 1 and mask 64 + 128
// = 192. Both are added only after the whole line has parsed, so a refused line leaves no half
// pair.
int parse_timeline(const char *line, int line_number) {
    const char *p = line;
    uint64_t frame = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        frame = frame * 10 + (uint64_t)(*p - '0');
        // Tested after each digit, so the 64-bit sum cannot wrap however long the number is.
        if (frame > 0xFFFFFFFFull) return refuse(line_number, "frame number is above %u", 0xFFFFFFFFu);
    }
    while (is_blank(*p)) ++p;
    int player = 0;
    // A prefix outside P1 to P6 is not taken here and is refused later as an unknown button.
    if ((p[0] == 'P' || p[0] == 'p') && p[1] >= '1' && p[1] <= '6' && p[2] == ':') {
        player = p[1] - '1';
        p += 3;
    }
    if (!*p || is_blank(*p)) return refuse(line_number, "buttons missing after the frame number");
    uint8_t mask = 0;
    // A lone "-" leaves the mask at 0, meaning no buttons. The exact compare works because
    // parse_line has already cut trailing blanks.
    if (strcmp(p, "-") != 0) {
        // Every name between the '+' joints, the empty ones of "A++B" too.
        for (const char *name = p;; ++name) {
            // Blanks around '+' are not skipped: in "A + B" the first name is "A " with its blank,
            // which is refused.
            const char *joint = strchr(name, '+');
            const size_t length = joint ? (size_t)(joint - name) : strlen(name);
            uint8_t bit = 0;
            if (!button_bit(name, length, &bit)) return refuse(line_number, "unknown button");
            mask |= bit;
            if (!joint) break;
            name = joint;
        }
    }
    // Two free slots are required up front, which is why the add_op results below are used without
    // a null test.
    if (s_op_count > kScriptMaxOps - 2) return too_many(line_number);
    add_op(kScriptTimelineWait, line_number)->arg1 = (uint32_t)frame;
    ScriptOp *buttons = add_op(kScriptTimelineButtons, line_number);
    buttons->arg1 = (uint32_t)player;
    buttons->buttons = mask;
    s_players_used[player] = 1;
    return 1;
}

// value_max is 0 in the rows whose directives take no memory value.
struct Keyword {
    const char *name;
    int32_t kind;
    int min_args;
    int max_args;
    uint32_t value_max;  // memory directives: the widest value
};

constexpr Keyword kKeywords[] = {
    {"WAIT", kScriptWait, 1, 1, 0},
    {"HOLD", kScriptHold, 1, 1, 0},
    {"RELEASE", kScriptRelease, 0, 1, 0},
    {"PRESS", kScriptPress, 2, 2, 0},
    {"ASSERT_RAM8", kScriptAssertRam8, 2, 2, 0xFF},
    {"WAIT_RAM8", kScriptWaitRam8, 2, 2, 0xFF},
    {"ASSERT_RAM16", kScriptAssertRam16, 2, 2, 0xFFFF},
    {"WAIT_RAM16", kScriptWaitRam16, 2, 2, 0xFFFF},
    {"WRITE_RAM8", kScriptWriteRam8, 2, 2, 0xFF},
    {"WRITE_RAM16", kScriptWriteRam16, 2, 2, 0xFFFF},
    {"WRITE_RAM32", kScriptWriteRam32, 2, 2, 0xFFFFFFFF},
    {"WRITE_CPU_A7", kScriptWriteCpuA7, 1, 2, 0},
    {"RESTART_GAME", kScriptRestartGame, 1, 2, 0},
    {"SCREENSHOT", kScriptScreenshot, 0, 1, 0},
    {"SAVE_STATE", kScriptSaveState, 1, 1, 0},
    {"LOAD_STATE", kScriptLoadState, 1, 1, 0},
    {"DUMP_RAM", kScriptDumpRam, 1, 1, 0},
    {"DUMP_VRAM", kScriptDumpVram, 1, 1, 0},
    {"EXIT", kScriptExit, 0, 1, 0},
};

constexpr uint32_t kAddressMax = 0xFFFFFF;  // the 68000's 24-bit bus
constexpr uint32_t kExitCodeMax = 255;      // what a process status can carry

// The directive is built in a local op and copied to the table last, so a refused line adds
// nothing.
int parse_keyword(const char *line, int line_number) {
    char keyword[kKeywordMax + 1], args[2][kArgMax + 1];
    const char *word = line;
    size_t length = 0;
    const char *p = next_word(line, &word, &length);
    if (length > kKeywordMax) return refuse(line_number, "unknown keyword");
    snprintf(keyword, sizeof keyword, "%.*s", (int)length, word);
    int argc = 0;
    while (argc < 2 && p && (p = next_word(p, &word, &length)) != nullptr) {
        // Refused, not cut, because a shortened path would name another file.
        if (length > kArgMax) return refuse(line_number, "argument longer than %d characters", (int)kArgMax);
        snprintf(args[argc++], kArgMax + 1, "%.*s", (int)length, word);
    }
    // A word left over means the line says something other than what would
    // be done ("SAVE_STATE my file.bin" would save "my").
    const bool more = p && next_word(p, &word, &length) != nullptr;

    // Handled ahead of the table because it changes parser state and adds no op.
    if (strcasecmp(keyword, "PLAYER") == 0) {
        // The argc test must stay first: args[0] is unset when the line has no argument.
        if (argc != 1 || more || args[0][1] != '\0' || args[0][0] < '1' || args[0][0] > '6')
            return refuse(line_number, "PLAYER takes one number from 1 to 6");
        s_parse_player = args[0][0] - '1';
        s_players_used[s_parse_player] = 1;
        return 1;
    }
    const Keyword *k = nullptr;
    for (const Keyword &candidate : kKeywords)
        if (strcasecmp(keyword, candidate.name) == 0) k = &candidate;
    if (!k) return refuse(line_number, "unknown keyword");
    if (argc < k->min_args) return refuse(line_number, "missing argument");
    if (argc > k->max_args || more) {
        if (k->kind == kScriptWriteCpuA7 || k->kind == kScriptRestartGame)
            return refuse(line_number, "%s takes one address", k->name);
        return refuse(line_number, "words left over after the directive");
    }

    ScriptOp op{};
    op.kind = k->kind;
    op.line = line_number;
    switch (k->kind) {
    case kScriptWait:
        // Base 0 accepts both forms: "WAIT 16" and "WAIT 0x10" store the same count.
        if (!read_number(args[0], 0, UINT32_MAX, "frame count", &op.arg1, line_number)) return 0;
        break;
    case kScriptHold:
    case kScriptPress:
        op.arg1 = (uint32_t)s_parse_player;
        if (!parse_button(args[0], &op.buttons)) return refuse(line_number, "unknown button");
        if (k->kind == kScriptPress && !read_number(args[1], 0, UINT32_MAX, "frame count", &op.arg2, line_number))
            return 0;
        s_players_used[s_parse_player] = 1;
        break;
    case kScriptRelease:
        op.arg1 = (uint32_t)s_parse_player;
        // Without a name, RELEASE covers all eight buttons.
        op.buttons = 0xFF;
        if (argc >= 1 && !parse_button(args[0], &op.buttons)) return refuse(line_number, "unknown button");
        break;
    case kScriptWriteCpuA7:
    case kScriptRestartGame:
        if (argc != 1) return refuse(line_number, "%s takes one address", k->name);
        // Always hexadecimal, even without a prefix: "10" is address 16.
        if (!read_number(args[0], 16, kAddressMax, "address", &op.arg1, line_number)) return 0;
        if (op.arg1 == 0 && k->kind == kScriptRestartGame) return refuse(line_number, "address is zero");
        break;
    case kScriptScreenshot:
        snprintf(op.path, sizeof op.path, "%s", argc >= 1 ? args[0] : "screenshot.png");
        break;
    case kScriptSaveState:
    case kScriptLoadState:
    case kScriptDumpRam:
    case kScriptDumpVram:
        snprintf(op.path, sizeof op.path, "%s", args[0]);
        break;
    case kScriptExit:
        // op starts zeroed, so a bare EXIT carries code 0.
        if (argc >= 1 && !read_number(args[0], 0, kExitCodeMax, "exit code", &op.arg1, line_number)) return 0;
        break;
    // A new table row without its own case lands here, and needs min_args 2 because both arguments
    // are read. "WRITE_RAM8 FF0010 1F" stores 0xFF0010 and 0x1F, while a value of 100 is refused
    // as above FF.
    default:  // the memory directives: address and value in base 16
        if (!read_number(args[0], 16, kAddressMax, "address", &op.arg1, line_number) ||
            !read_number(args[1], 16, k->value_max, "value", &op.arg2, line_number))
            return 0;
        break;
    }
    ScriptOp *slot = add_op(op.kind, line_number);
    if (!slot) return too_many(line_number);
    *slot = op;
    return 1;
}

// One line without its end into line[0..kScriptLineMax]: 1 a line, 0 the end
// of the file, -1 a line too long, -2 a NUL byte, -3 a read error.
int read_line(FILE *f, char *line) {
    size_t n = 0;
    int c;
    while ((c = getc(f)) != EOF && c != '\n') {
        if (c == '\0') return -2;
        // Tested before the store, which keeps the last byte free for the terminator. This return
        // and the NUL one leave the line unterminated.
        if (n == kScriptLineMax) return -1;
        line[n++] = (char)c;
    }
    line[n] = '\0';
    if (c == EOF && ferror(f)) return -3;
    // A last line without a newline still counts; only an end of file with nothing read ends the
    // script.
    return c == EOF && n == 0 ? 0 : 1;
}

// Nothing but a terminator is ever stored in the last byte, so the blank skip in the error report
// stops inside the buffer even after an unfinished line.
char s_line[kScriptLineMax + 1];
char s_path[4096];

}  // namespace

int parse_button(const char *name, uint8_t *bits) { return button_bit(name, strlen(name), bits) ? 1 : 0; }

// value is written only on success.
int parse_u24_hex(const char *text, int zero_allowed, uint32_t *value) {
    uint32_t v = 0;
    if (parse_number(text, 16, kAddressMax, &v) != kNumberOk || (v == 0 && !zero_allowed)) return 0;
    *value = v;
    return 1;
}

// Edits the text in place, and the load's error message prints the result. Blank and comment-only
// lines return 1 and add no op.
int parse_line(char *text, int line_number) {
    // Only the first '#' is looked at, so "SAVE_STATE a#1 # note" is refused even though its
    // second '#' would start a comment.
    char *hash = strchr(text, '#');
    // A '#' against a word is part of it ("state#1.bin"): cutting the word
    // there would save to another file than the line names.
    const bool in_word = hash && hash > text && !is_blank(hash[-1]);
    if (hash && !in_word) *hash = '\0';
    size_t n = strlen(text);
    while (n > 0 && is_blank(text[n - 1])) text[--n] = '\0';
    // Refused only after the trim, so the reported line has no trailing blanks.
    if (in_word) return refuse(line_number, "'#' inside a word (a comment starts at the line's start or after a blank)");
    const char *line = text;
    while (is_blank(*line)) ++line;
    if (!*line) return 1;
    if (*line >= '0' && *line <= '9') return parse_timeline(line, line_number);
    return parse_keyword(line, line_number);
}

const char *input_script_path(void) { return s_path; }

// Old records stay in s_ops, but a count of 0 puts them out of use and add_op clears each slot
// before reuse.
void input_script_reset(void) {
    s_active = 0;
    s_path[0] = '\0';
    s_op_count = 0;
    s_pc = 0;
    s_wait_until_frame = 0;
    memset(s_held_mask, 0, sizeof s_held_mask);
    memset(s_press_until, 0, sizeof s_press_until);
    memset(s_players_used, 0, sizeof s_players_used);
    s_parse_player = 0;
    s_exit_pending = 0;
    s_exit_code = 0;
}

// path must not be the pointer from input_script_path, because the reset empties that buffer
// before the file is opened.
int input_script_load(const char *path) {
    input_script_reset();
    s_script_error = ScriptError{};
    int why = 0;
    FILE *f = user_file_open(path, kScriptFileMax, &why);
    if (!f) {
        fprintf(stderr, "input_script: %s: cannot open: %s\n", path, user_file_reason(why));
        return 0;
    }
    int line_number = 0, got;
    bool ok = true;
    while (ok && (got = read_line(f, s_line)) != 0) {
        ++line_number;
        if (got == -1) refuse(line_number, "line longer than %d characters", (int)kScriptLineMax);
        if (got == -2) refuse(line_number, "NUL byte in the line");
        if (got == -3) refuse(line_number, "cannot read: %s", strerror(errno));
        // parse_line runs only on a complete line; the negative results have already recorded
        // their reason.
        ok = got == 1 && parse_line(s_line, line_number);
    }
    fclose(f);
    if (!ok) {
        // The line as parse_line left it: no comment, no blanks around it.
        const char *text = s_line;
        while (is_blank(*text)) ++text;
        fprintf(stderr, "input_script: %s:%d: %s%s%.200s\n", path, s_script_error.line, s_script_error.reason,
                got == 1 ? ": " : "", got == 1 ? text : "");
        // Drops the directives accepted before the bad line, so a script never runs in part.
        input_script_reset();
        return 0;
    }
    // Set only after the whole file has parsed. A file with no directives still loads and becomes
    // active with a count of 0.
    s_active = 1;
    snprintf(s_path, sizeof s_path, "%s", path);
    fprintf(stderr, "input_script: loaded %d directives from %s\n", s_op_count, path);
    return 1;
}
