// Feedback replays: every ordinary run records the frames' inputs and display
// policy, the machine's four replay hashes after each frame and the host
// events between frames (checkpoints and their restores, state-file loads,
// save-RAM writes) through the replay writer; "--replay-diagnostic" plays such
// a replay back and checks the hashes frame by frame.
//
// Main thread only. Stopping (recording or playback) prints
// "[feedback-replay] <replay path>: <reason>" once; a recording that stops
// never stops the game, also tells the host's stop hook once, and ends its
// file with the frames it completed (unless its writer failed), so that part
// plays back; a playback that stops ends the run at the next frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct GenesisSimInput;
struct TarvexLauncherCModProvider;
struct tarvex_replay;

// Display policy, in line order: renderer output width and height (0 without
// a renderer), widescreen enhancement on, its aspect (0 fit, 1 16:9, 2 21:9,
// 3 32:9), user widescreen on, user widescreen cells, pacing mode.
inline constexpr int kReplayPolicyValues = 7;
// apply 0: fill `policy` from the host; apply 1: set the host from it (the
// output size is only recorded and checked).
typedef void (*ReplayViewFn)(int32_t policy[kReplayPolicyValues], int apply);

inline constexpr uint64_t kReplayTextLimit = 67108864;         // replay text
inline constexpr uint64_t kReplayAttachLimit = 33554432;       // all attachments
inline constexpr uint64_t kReplayAttachmentMax = 8388608;      // one attachment
inline constexpr uint64_t kReplayCacheLimit = 268435456;       // playback checkpoints
inline constexpr size_t kReplayHashScratch = 8388608;          // replay-hash budget
inline constexpr size_t kReplayModsTextSize = 16384;           // with its zero
inline constexpr size_t kReplayConfigTextSize = 1024;          // with its zero
inline constexpr uint64_t kReplayKeyLimit = 1000000;

// Run state, also read by the host at its end (failed, finished).
struct GenesisFeedbackReplay {
    int32_t initialised;
    int32_t active;    // recording runs
    int32_t playing;   // playback mode
    int32_t pending;   // a frame is in progress: "I" done, "H" not yet
    int32_t failed;    // stopped, message printed
    int32_t finished;  // playback reached its "E" line
    int32_t incomplete;   // playback: the text ends before its "E" line, or the check was stopped
    int32_t code;         // playback: the check's exit code once it has stopped (replay_text.h)
    uint32_t line;        // playback: lines of the text read so far
    uint32_t executions;  // frames completed
    uint32_t recorded;    // playback: the count of the "E" line, else of the whole "H" lines
    uint64_t text_bytes;
    uint64_t attach_bytes;
    FILE *stream;       // playback: the replay text
    FILE *attachments;  // playback: the ".sav" file
    tarvex_replay *writer;
    ReplayViewFn view;
    char path[1280];
    char folder[1024];
};
extern GenesisFeedbackReplay g_feedback_replay;

// Before anything of a check run reads the replay: the four files a
// recording leaves (the text, its ".sav", ".config.ini" and ".mods.txt") are
// there and readable, and the header is this build's for this ROM. 0 when
// so; else the check's exit code, having said on one line which file or
// line is at fault and why.
int genesis_replay_check_files(const char *replay_path, uint32_t rom_crc32, size_t rom_size);
// The exit code of a check run that has ended (replay_text.h).
int genesis_replay_check_code(void);

// With no replay path: captures the effective enhancement text for the
// recording. With one: enters playback mode and restores the enhancement
// choices of "<replay>.mods.txt". 1 on success; a text it cannot follow
// gets one line naming the file, the line and why.
int genesis_replay_mods(const TarvexLauncherCModProvider *provider, const char *replay_path);
// The enhancement text recorded by genesis_replay_mods ("(none)\n" when no
// feature is on).
const char *genesis_replay_mods_text(void);

// Starts recording into "<folder>/logs/QZ5-feedback.replay" (always 1;
// recording may be off or stopped) or, with a replay path, opens and checks
// the replay for playback (0 when it is unusable). Attaches the replay to
// the machine's frames (below).
int genesis_replay_init(const char *folder, const char *replay_path, uint32_t rom_crc32, size_t rom_size,
                        const uint8_t *sram, uint32_t sram_length, int sram_loaded_at_boot, ReplayViewFn view);
// What recording reads of the host's settings: whether diagnostics are on,
// and the settings text of the replay's header. The host attaches it before
// init; without it nothing is recorded.
struct ReplaySettingsSource {
    int (*diagnostics_enabled)(void);
    void (*text)(char *out, size_t room);
};
void genesis_replay_set_settings_source(const ReplaySettingsSource *source);
// Hands the machine the frame hooks below; init does it, and so does
// anyone who sets `g_feedback_replay` up by hand.
void genesis_replay_attach(void);
// Frame start, from the frame step: records the input, or in playback
// replaces it. 0 ends the run without running the frame.
int32_t genesis_replay_begin(GenesisSimInput *input);
// Frame end, from the frame step: writes or checks the "H" line.
void genesis_replay_end_frame(void);
// After a successful state-file load: records "L" and the file's bytes.
void genesis_replay_file_loaded(const char *path);
// The same for `name` in the folder open as `dir`, never through a link.
void genesis_replay_file_loaded_at(int dir, const char *name);
// A check run ended before the end of its replay (its window closed): says
// so once, with how far it got, and marks the check incomplete. Nothing
// when playback has already stopped or finished.
void genesis_replay_check_stopped(void);
// End of the run: "E" when all went well; shuts the writer down.
void genesis_replay_shutdown(void);

// For the snapshot blob's checkpoint keys and the save-RAM writer.
// Queues one line while recording; 0 when not queued.
int genesis_replay_line(const char *text);
// Stops recording or playback with `reason` (printed once); `words` as for
// the stop hook (null: a general text).
void genesis_replay_stop(const char *reason, const char *words = nullptr);
// Told once when a recording stops or cannot start, never in playback:
// the reason as printed and, for the screen, at most 28 characters in
// capitals. The host installs it; null removes it.
typedef void (*ReplayStopFn)(const char *reason, const char *words);
void genesis_replay_set_stop_hook(ReplayStopFn hook);
