// Scripted input: a text file of directives ("--input-script") that plays the
// pads frame by frame, waits for and asserts memory, writes memory and A7,
// and asks for state saves and loads, dumps, screenshots, a game restart and
// the end of the run. The file is parsed whole at start-up; after every frame
// the frame loop calls input_script_after_frame. The script's end (EXIT, a
// file directive that failed, an assertion that failed) ends the run through
// the host's one shut-down, as every other end does. Main thread only.
//
// Frame counts are frames completed since the run started (1 after the first
// frame). The buttons held reach the frame's input through s_held_mask
// (pad_input_links.h).
#pragma once

#include <cstdint>

#include "pad_input_links.h"

enum ScriptKind : int32_t {
    kScriptWait = 0,
    kScriptTimelineWait,
    kScriptTimelineButtons,
    kScriptHold,
    kScriptRelease,
    kScriptPress,
    kScriptAssertRam8,
    kScriptWaitRam8,
    kScriptAssertRam16,
    kScriptWaitRam16,
    kScriptWriteRam8,
    kScriptWriteRam16,
    kScriptWriteRam32,
    kScriptWriteCpuA7,
    kScriptRestartGame,
    kScriptScreenshot,
    kScriptSaveState,
    kScriptLoadState,
    kScriptDumpRam,
    kScriptDumpVram,
    kScriptExit,
};

enum {
    kScriptMaxOps = 32768,
    kScriptPathSize = 260,
    kScriptLineMax = 65536,  // characters of one line, its end not counted
    kScriptButtons = 8,
};

// Far more than a script of the most directives with comments needs; a
// larger file is not read.
inline constexpr uint64_t kScriptFileMax = 16u << 20;

struct ScriptOp {
    int32_t kind;      // ScriptKind
    uint32_t arg1;     // frames, player, address or exit code
    uint32_t arg2;     // value or frames
    uint8_t buttons;   // Genesis pad bits 1..128
    int32_t line;      // source line, from 1
    char path[kScriptPathSize];
};

extern ScriptOp s_ops[kScriptMaxOps];
extern int s_op_count;
extern int s_pc;
extern uint64_t s_wait_until_frame;
extern uint64_t s_press_until[kGenMaxPlayers][kScriptButtons];  // 0 none
extern int s_parse_player;  // 0..5
extern int s_exit_pending;
extern int s_exit_code;

// Why the last parse_line or input_script_load refused: the line (0 when the
// file could not be opened) and the reason.
struct ScriptError {
    int line;
    char reason[128];
};
extern ScriptError s_script_error;

// Button name (any case) to its pad bit; 0 for an unknown name.
int parse_button(const char *name, uint8_t *bits);
// Whole text hexadecimal ("0x" optional), below $1000000, nonzero unless
// zero_allowed. 1 and the value, else 0.
int parse_u24_hex(const char *text, int zero_allowed, uint32_t *value);
// One line (modified in place: comment cut, trailing blanks gone). 1 when
// accepted (empty and comment lines included); 0 with s_script_error set.
// Numbers are read whole and in range; nothing is cut to fit. A comment
// starts at a '#' at the line's start or after a blank; a '#' against a word
// ("state#1.bin") is refused.
int parse_line(char *text, int line_number);

// Clears every piece of run state; no script is active afterwards.
void input_script_reset(void);
// Reset, then parse the whole file. 1 when the script became active; 0 after
// printing the path, line and reason (the file could not be read, a line is
// refused or longer than kScriptLineMax): nothing of it is used.
int input_script_load(const char *path);

// The path of the loaded script ("" when none), for messages.
const char *input_script_path(void);

// Runs the due directives at frame count F, each in the script's order: a
// state save or load, dump, screenshot or game restart is carried out where
// it stands, so it sees what the directives before it did. A file directive
// that fails ends the script there with its line and code 2 (what follows in
// the script counts on it), a failed assertion with its crash report and 3.
void input_script_tick(uint64_t frame_count);
// After a frame: expire presses, run the due directives and, when the script
// ended, hand its code to host_end_run_by_script.
void input_script_after_frame(uint32_t frame_count);
// Writes the 64 KiB of work RAM / VRAM to the path (resolved as the host
// resolves user paths). 1 on success.
int input_script_dump_ram(const char *path);
int input_script_dump_vram(const char *path);
