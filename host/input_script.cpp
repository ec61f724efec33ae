// Scripted input: run state, the parser and loading (see input_script.h).
// Running the directives is input_script_run.cpp.
#include "input_script.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "user_file.h"

// Becomes 1 after a whole file has parsed; a failed load leaves it 0.
int s_active = 0;
uint8_t s_held_mask[kGenMaxPlayers] = {};
uint8_t s_players_used[kGenMaxPlayers] = {};

// Filled in file order. The first s_op_count entries are live; those beyond may still hold
// directives of an earlier script.
ScriptOp s_ops[kScriptMaxOps];
int s_op_count;
int s_pc;
uint64_t s_wait_until_frame;
uint64_t s_press_until[kGenMaxPlayers][kScriptButtons];
// Zero-based player that HOLD, PRESS and RELEASE lines apply to, kept until the next PLAYER line.
// Timeline lines neither read nor change it.
int s_parse_player;
char s_pending_screenshot[kScriptPathSize];
char s_pending_save_state[kScriptPathSize];
char s_pending_load_state[kScriptPathSize];
char s_pending_ram_dump[kScriptPathSize];
char s_pending_vram_dump[kScriptPathSize];
uint32_t s_pending_restart_game;
int s_exit_pending;
int s_exit_code;

namespace {

// Limits in characters without the closing zero; the buffers add one byte for it.
enum { kKeywordMax = 63, kArgMax = 259, kButtonSetMax = 127 };

struct ButtonName {
    const char *name;
    uint8_t bit;
};
// The values equal the low eight pad bits and so fit the uint8_t masks. X, Y, Z and Mode start at
// 256 and have no name here.
constexpr ButtonName kButtons[] = {{"UP", 1},  {"DOWN", 2}, {"LEFT", 4}, {"RIGHT", 8},
                                   {"B", 16},  {"C", 32},   {"A", 64},   {"START", 128}};

// Counting '\r' as blank lets files with CR LF line ends parse.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Returns 0, the parser's failure value, so a caller can report and fail in one statement.
int parse_error(int line_number, const char *line) {
    fprintf(stderr, "input_script: parse error at line %d: %s\n", line_number, line);
    return 0;
}

int too_many(void) {
    fprintf(stderr, "input_script: too many directives (>%d)\n", (int)kScriptMaxOps);
    return 0;
}

// Returns null when the list is full. The slot is cleared because it may hold an old directive.
ScriptOp *add_op(int32_t kind, int line_number) {
    if (s_op_count >= kScriptMaxOps) return nullptr;
    ScriptOp *op = &s_ops[s_op_count++];
    *op = ScriptOp{};
    op->kind = kind;
    op->line = line_number;
    return op;
}

// Numbers with a base prefix (auto) or in base 16; trailing text is not
// checked, and values beyond 32 bits stop at the largest.
uint32_t number_u32(const char *text, int base) {
    // With base 0, "0x10" is 16 but "010" is octal 8. Text that does not start with a number gives
    // 0.
    const unsigned long long v = strtoull(text, nullptr, base);
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)v;
}

int32_t number_i32(const char *text) {
    const long long v = strtoll(text, nullptr, 0);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// Copies the next blank-separated word (cut to max characters); returns the
// text after it, or null when no word is left.
const char *next_word(const char *p, char *out, size_t max) {
    while (is_blank(*p)) ++p;
    if (!*p) return nullptr;
    size_t n = 0;
    // Characters beyond max are dropped but still consumed, so the next call starts at the next
    // word. The buffer needs max + 1 bytes.
    for (; *p && !is_blank(*p); ++p)
        if (n < max) out[n++] = *p;
    out[n] = '\0';
    return p;
}

// Turns "120 P2:A+START" into two ops: a wait with frame 120, then buttons for player index 1 with
// mask 64 + 128 = 192.
int parse_timeline(const char *line, int line_number) {
    const char *p = line;
    uint64_t frame = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        frame = frame * 10 + (uint64_t)(*p - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the number is.
        if (frame > 0xFFFFFFFFull) return parse_error(line_number, line);
    }
    while (is_blank(*p)) ++p;
    if (!*p) return parse_error(line_number, line);
    // Without a prefix the line is for player 1, whatever PLAYER line came before it.
    int player = 0;
    if ((p[0] == 'P' || p[0] == 'p') && p[1] >= '1' && p[1] <= '6' && p[2] == ':') {
        player = p[1] - '1';
        p += 3;
        // The set must follow the colon directly: "P2: A" is an error.
        if (!*p || is_blank(*p)) return parse_error(line_number, line);
    }
    char set[kButtonSetMax + 1];
    snprintf(set, sizeof set, "%s", p);
    uint8_t mask = 0;
    // A lone "-" leaves the mask at 0 and still adds both ops.
    if (strcmp(set, "-") != 0) {
        char *save = nullptr;
        // strtok would skip empty names ("A++B"); walk the '+' joints by hand.
        for (char *name = set;; name = save + 1) {
            save = strchr(name, '+');
            if (save) *save = '\0';
            uint8_t bit = 0;
            if (!parse_button(name, &bit)) return parse_error(line_number, line);
            mask |= bit;
            if (!save) break;
        }
    }
    // Room for both ops is checked up front, so a wait is not stored without its buttons and the
    // add_op results below cannot be null.
    if (s_op_count > kScriptMaxOps - 2) return too_many();
    add_op(kScriptTimelineWait, line_number)->arg1 = (uint32_t)frame;
    ScriptOp *buttons = add_op(kScriptTimelineButtons, line_number);
    buttons->arg1 = (uint32_t)player;
    buttons->buttons = mask;
    s_players_used[player] = 1;
    return 1;
}

struct Keyword {
    const char *name;
    int32_t kind;
    // Fewer words than this is an error. Surplus words are ignored, except that WRITE_CPU_A7 and
    // RESTART_GAME check for exactly one.
    int min_args;
};

constexpr Keyword kKeywords[] = {
    {"WAIT", kScriptWait, 1},
    {"HOLD", kScriptHold, 1},
    {"RELEASE", kScriptRelease, 0},
    {"PRESS", kScriptPress, 2},
    {"ASSERT_RAM8", kScriptAssertRam8, 2},
    {"WAIT_RAM8", kScriptWaitRam8, 2},
    {"ASSERT_RAM16", kScriptAssertRam16, 2},
    {"WAIT_RAM16", kScriptWaitRam16, 2},
    {"WRITE_RAM8", kScriptWriteRam8, 2},
    {"WRITE_RAM16", kScriptWriteRam16, 2},
    {"WRITE_RAM32", kScriptWriteRam32, 2},
    {"WRITE_CPU_A7", kScriptWriteCpuA7, 1},
    {"RESTART_GAME", kScriptRestartGame, 1},
    {"SCREENSHOT", kScriptScreenshot, 0},
    {"SAVE_STATE", kScriptSaveState, 1},
    {"LOAD_STATE", kScriptLoadState, 1},
    {"DUMP_RAM", kScriptDumpRam, 1},
    {"DUMP_VRAM", kScriptDumpVram, 1},
    {"EXIT", kScriptExit, 0},
};

// Builds the op in a local and stores it at the end, so a line that fails to parse adds nothing to
// the list.
int parse_keyword(const char *line, int line_number) {
    char keyword[kKeywordMax + 1], args[2][kArgMax + 1];
    const char *p = next_word(line, keyword, kKeywordMax);
    int argc = 0;
    while (argc < 2 && p && (p = next_word(p, args[argc], kArgMax)) != nullptr) ++argc;

    if (strcasecmp(keyword, "PLAYER") == 0) {
        // PLAYER takes one digit, 1 to 6. It adds no op; it sets the player for later lines and
        // marks that player as used.
        if (argc != 1 || args[0][1] != '\0' || args[0][0] < '1' || args[0][0] > '6')
            return parse_error(line_number, line);
        s_parse_player = args[0][0] - '1';
        s_players_used[s_parse_player] = 1;
        return 1;
    }
    const Keyword *k = nullptr;
    for (const Keyword &candidate : kKeywords)
        if (strcasecmp(keyword, candidate.name) == 0) k = &candidate;
    if (!k || argc < k->min_args) return parse_error(line_number, line);

    ScriptOp op{};
    op.kind = k->kind;
    op.line = line_number;
    switch (k->kind) {
    case kScriptWait:
        op.arg1 = number_u32(args[0], 0);
        break;
    case kScriptHold:
    case kScriptPress:
        op.arg1 = (uint32_t)s_parse_player;
        if (!parse_button(args[0], &op.buttons)) return parse_error(line_number, line);
        if (k->kind == kScriptPress) op.arg2 = number_u32(args[1], 0);
        s_players_used[s_parse_player] = 1;
        break;
    case kScriptRelease:
        op.arg1 = (uint32_t)s_parse_player;
        // RELEASE without a name covers the eight buttons; a name narrows it to that one. Unlike
        // HOLD and PRESS, it does not mark the player as used.
        op.buttons = 0xFF;
        if (argc >= 1 && !parse_button(args[0], &op.buttons)) return parse_error(line_number, line);
        break;
    case kScriptWriteCpuA7:
    case kScriptRestartGame:
        // Address 0 is accepted for WRITE_CPU_A7 but not for RESTART_GAME.
        if (argc != 1 || !parse_u24_hex(args[0], k->kind == kScriptWriteCpuA7, &op.arg1))
            return parse_error(line_number, line);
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
        // A negative code keeps its bits in the unsigned field: -1 is stored as 0xFFFFFFFF.
        op.arg1 = argc >= 1 ? (uint32_t)number_i32(args[0]) : 0;
        break;
    default:  // the memory directives: address and value in base 16
        // No prefix is needed here: "10" means 16, whereas WAIT and PRESS read it as ten.
        op.arg1 = number_u32(args[0], 16);
        op.arg2 = number_u32(args[1], 16);
        break;
    }
    ScriptOp *slot = add_op(op.kind, line_number);
    if (!slot) return too_many();
    *slot = op;
    return 1;
}

}  // namespace

// Matches one name, ignoring case, so "HOLD A+B" fails; joined names are split in parse_timeline.
// On failure *bits is left alone.
int parse_button(const char *name, uint8_t *bits) {
    for (const ButtonName &b : kButtons)
        if (strcasecmp(name, b.name) == 0) {
            *bits = b.bit;
            return 1;
        }
    return 0;
}

int parse_u24_hex(const char *text, int zero_allowed, uint32_t *value) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    if (!*text) return 0;
    uint32_t v = 0;
    for (; *text; ++text) {
        if (!isxdigit((unsigned char)*text)) return 0;
        const uint32_t d = (uint32_t)(isdigit((unsigned char)*text) ? *text - '0' : (tolower(*text) - 'a' + 10));
        v = v << 4 | d;
        // Checked after each digit, so v is below 2^24 before a shift and the 32-bit value cannot
        // overflow. "FFFFFF" passes; "1000000" fails at its seventh digit.
        if (v >= 0x1000000) return 0;
    }
    if (v == 0 && !zero_allowed) return 0;
    *value = v;
    return 1;
}

// Edits text in place. A '#' cuts the line wherever it stands, even inside a path, and a line left
// empty counts as success. A leading digit selects the timeline form.
int parse_line(char *text, int line_number) {
    if (char *hash = strchr(text, '#')) *hash = '\0';
    size_t n = strlen(text);
    while (n > 0 && is_blank(text[n - 1])) text[--n] = '\0';
    const char *line = text;
    while (is_blank(*line)) ++line;
    if (!*line) return 1;
    if (*line >= '0' && *line <= '9') return parse_timeline(line, line_number);
    return parse_keyword(line, line_number);
}

// s_ops is not wiped: a count of 0 retires its entries, and add_op clears each slot before reuse.
void input_script_reset(void) {
    s_active = 0;
    s_op_count = 0;
    s_pc = 0;
    s_wait_until_frame = 0;
    memset(s_held_mask, 0, sizeof s_held_mask);
    memset(s_press_until, 0, sizeof s_press_until);
    memset(s_players_used, 0, sizeof s_players_used);
    s_parse_player = 0;
    s_pending_screenshot[0] = s_pending_save_state[0] = s_pending_load_state[0] = '\0';
    s_pending_ram_dump[0] = s_pending_vram_dump[0] = '\0';
    s_pending_restart_game = 0;
    s_exit_pending = 0;
    s_exit_code = 0;
}

int input_script_load(const char *path) {
    // Comes before the open, so a file that cannot be opened still ends the previous script.
    input_script_reset();
    int why = 0;
    FILE *f = user_file_open(path, kScriptFileMax, &why);
    if (!f) {
        fprintf(stderr, "input_script: cannot open '%s': %s\n", path, user_file_reason(why));
        return 0;
    }
    char line[kScriptLineBuffer];
    int line_number = 0;
    while (fgets(line, sizeof line, f)) {
        if (!parse_line(line, ++line_number)) {
            fclose(f);
            // Discards the ops already stored from earlier lines, so a script with a bad line does
            // not run in part.
            input_script_reset();
            return 0;
        }
    }
    fclose(f);
    s_active = 1;
    fprintf(stderr, "input_script: loaded %d directives from %s\n", s_op_count, path);
    return 1;
}
