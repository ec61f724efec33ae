// Reading a feedback replay's text, for the readers of a replay (the
// playback and the save-RAM start-up of a check run): where its text ends,
// its header, and the exit codes of a check run.
//
// A recording is written in whole lines, but one cut short by a kill, a full
// disk or a copy taken while it was written ends anywhere: without its end
// line, and perhaps inside a line. Such a text is incomplete, never damaged:
// a last line without its line end is where the text ends, whatever it
// holds. Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

// Exit codes of a check run ("--replay-diagnostic"), as the README's table
// and --help give them: every recorded frame matched; the replay is another
// ROM's, or its checkpoints are out of order; a frame diverged, or the
// replay cannot be played (a file missing or damaged, another build's); the
// recording ends before its end line, or the check was stopped before it.
inline constexpr int kReplayCheckMatched = 0;
inline constexpr int kReplayCheckOtherRom = 1;
inline constexpr int kReplayCheckFailed = 2;
inline constexpr int kReplayCheckIncomplete = 3;

// The next line into `out` (room at least 2 bytes): 1 a line (a whole one,
// or a line longer than the room, which no recording writes); 0 the text
// ends here (its end, or a last line cut short); -1 a read error.
inline int replay_text_line(FILE *f, char *out, int room) {
    if (!std::fgets(out, room, f)) return std::ferror(f) ? -1 : 0;
    const size_t n = std::strlen(out);
    if (n > 0 && out[n - 1] == '\n') return 1;
    const int next = std::fgetc(f);
    if (next == EOF) return std::ferror(f) ? -1 : 0;
    std::ungetc(next, f);
    return 1;
}

// The four header lines: "GENESISREPLAY 1", "BUILD <hex> <words>",
// "ROM <crc hex> <size>", "SRAM <0|1>".
inline constexpr int kReplayHeaderLines = 4;
struct ReplayHeader {
    unsigned build;
    unsigned rom_crc;
    size_t rom_size;
    unsigned sram_loaded;
    char build_text[160];  // the BUILD line after its fingerprint, as recorded
};
enum class ReplayHeaderRead { kSound, kCut, kUnreadable, kDamaged };

// Reads the header from where `f` stands. kDamaged sets *bad_line (1 to 4)
// to the first line that is not what it should be.
inline ReplayHeaderRead replay_header_read(FILE *f, ReplayHeader *out, int *bad_line) {
    char text[512];
    char extra = 0;
    *out = ReplayHeader{};
    for (int n = 1; n <= kReplayHeaderLines; ++n) {
        const int got = replay_text_line(f, text, sizeof text);
        if (got <= 0) return got == 0 ? ReplayHeaderRead::kCut : ReplayHeaderRead::kUnreadable;
        unsigned version = 0;
        int at = 0;
        bool sound = false;
        if (n == 1) {
            sound = std::sscanf(text, "GENESISREPLAY %u %c", &version, &extra) == 1 && version == 1;
        } else if (n == 2) {
            sound = std::sscanf(text, "BUILD %x%n", &out->build, &at) == 1;
            const char *words = sound ? text + at + std::strspn(text + at, " ") : "";
            std::snprintf(out->build_text, sizeof out->build_text, "%.*s", (int)std::strcspn(words, "\r\n"), words);
        } else if (n == 3) {
            sound = std::sscanf(text, "ROM %x %zu %c", &out->rom_crc, &out->rom_size, &extra) == 2;
        } else {
            sound = std::sscanf(text, "SRAM %u %c", &out->sram_loaded, &extra) == 1 && out->sram_loaded <= 1;
        }
        if (!sound) {
            *bad_line = n;
            return ReplayHeaderRead::kDamaged;
        }
    }
    return ReplayHeaderRead::kSound;
}

// What line `n` (1 to 4) of a header should be, for the message that says it is not.
inline const char *replay_header_line_name(int n) {
    static const char *const kNames[kReplayHeaderLines] = {"\"GENESISREPLAY 1\"", "a BUILD line",
                                                            "a ROM line", "an SRAM line"};
    return n >= 1 && n <= kReplayHeaderLines ? kNames[n - 1] : "a header line";
}
