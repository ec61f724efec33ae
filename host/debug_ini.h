// debug.ini, the developer's file next to settings.ini, and the settling of
// the four values it can supply against the command line.
#pragma once

// 0 "fiber" (default), 1 "accurate"; read by the wait-for-vertical-blank
// replacement.
extern int g_pacing_mode;
// On when owner review is on or debug.ini exists.
extern int s_debug_enabled;

enum {
    kDebugIniTextSize = 32,
    kDefaultCommandPort = 4378,
};

constexpr double kDefaultTargetFps = 60000.0 / 1001.0;
// Rates a frame pacer can mean: below one frame a second a frame is a still,
// not motion (and a wait of seconds); above 100000 (10 us a frame, far less
// than any frame takes to run) every target is the same as none. Outside
// this the command line refuses the rate and debug.ini's value is dropped.
constexpr double kTargetFpsMin = 1.0;
constexpr double kTargetFpsMax = 100000.0;

// The whole text is a rate from kTargetFpsMin to kTargetFpsMax: *fps is set.
bool debug_parse_target_fps(const char *text, double *fps);

// The two modes' words, as the command line and debug.ini both take them:
// the mode (0 or 1), or -1 for any other text. The texts list the words as
// a bad value's line says them.
int debug_pacing_word(const char *text);     // "fiber" 0, "accurate" 1
int debug_interlace_word(const char *text);  // "tv", "original", "squash" 0; "raw", "full", "expanded" 1
extern const char kPacingWords[];
extern const char kInterlaceWords[];

struct DebugIni {
    int exists;        // the file was there (turns the debug switch on)
    int port;          // 0 when absent, -1 when not a port from 1 to 65535
    double target_fps; // 0 when absent or outside the rates above
    char pacing[kDebugIniTextSize];            // empty when absent
    char interlace_display[kDebugIniTextSize]; // empty when absent
};

// Reads path into ini (cleared first). Returns ini->exists.
int debug_ini_read(const char *path, DebugIni *ini);

// Each settler takes the command line's value (null text: option not given;
// 0: option not given or zero); a value it cannot take is said, the value in
// effect only in debug mode.
// Interlace display: *mode becomes 0 tv or 1 raw, or is kept.
void debug_settle_interlace(const char *option_text, const DebugIni *ini, int *mode);
// Frame-rate target in frames per second.
double debug_settle_target_fps(double option_fps, const DebugIni *ini);
// Command-server port.
int debug_settle_port(int option_port, const DebugIni *ini);
// Pacing: *mode becomes 0 fiber or 1 accurate, or is kept.
void debug_settle_pacing(const char *option_text, const DebugIni *ini, int *mode);
