// Reading a feedback replay's text, for the readers of a replay (the
// playback and the save-RAM start-up of a check run): where its text ends,
// and the exit codes of a check run.
//
// A recording is written in whole lines, but one cut short by a kill, a full
// disk or a copy taken while it was written ends anywhere: without its end
// line, and perhaps inside a line. Such a text is incomplete, never damaged:
// a last line without its line end is where the text ends, whatever it
// holds. Any thread; no state.
#pragma once

#include <cstdio>
#include <cstring>

// Exit codes of a check run ("--replay-diagnostic"): every recorded frame
// matched; a frame diverged or the replay could not be played; the
// recording ends before its end line, or the check was stopped before it.
inline constexpr int kReplayCheckMatched = 0;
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
