// The automation command server of owner-review runs: a local tool holds the
// game before its first frame, lets it run or step, reads work RAM, saves and
// loads states, takes screenshots and ends the run, one newline-delimited
// JSON request per line over a loopback TCP connection.
//
// Everything runs on the main thread inside the frame loop with non-blocking
// sockets: review_service at the top of each pass, review_frame_done after
// each stepped frame. One client at a time; the listener binds 127.0.0.1 only.
// File requests accept only relative paths that stay inside the data
// directory (the executable directory when none is set), with '/' alone
// separating their parts, and never reach a file through a link.
#pragma once

#include <cstddef>
#include <cstdint>

// active (owner review), pause (game held), steps remaining, frames to report.
struct ReviewState {
    uint32_t active;
    uint32_t pause;
    uint32_t steps_remaining;
    uint32_t frames_to_report;
};

enum {
    kReviewRecvSize = 8192,
    kReviewLineMax = kReviewRecvSize - 1,
    kReviewReadRamMax = 4096,
};

extern ReviewState review;
extern int32_t review_step_id;  // request id of the pending step, -1 none
extern uint32_t review_frame;   // frame count after the last stepped pass
extern int review_listen;       // -1 none
extern int review_client;       // -1 none
extern char review_recv[kReviewRecvSize];
extern int review_length;       // bytes held, at most kReviewLineMax

// The file services a request can reach; the host installs the state-file
// and screenshot writers (tests and fuzzing install fakes). Each acts on
// `name` in the folder open as `dir` (a checked folder of the data
// directory, closed after the call), `shown` names the file in messages, and
// returns 1 on success; on failure it may set *why to a few words of the
// reason (no quotes or backslashes), which the reply's error then names.
// `base_dir` is where relative paths land (with its separator).
typedef int (*ReviewFileAction)(int dir, const char *name, const char *shown, const char **why);
struct ReviewFileOps {
    ReviewFileAction save_state;
    ReviewFileAction load_state;
    ReviewFileAction screenshot;
    const char *(*base_dir)(void);
};
void review_set_file_ops(const ReviewFileOps *ops);
// The "fiber_stack" request's figure: the deepest the game fiber's stack was
// used, in bytes. The host installs it; without it the request is refused.
void review_set_stack_probe(size_t (*probe)(void));

// Start of the run: active and paused both 1 in owner-review mode, else 0.
void review_init(int owner_review);
// Opens the listener on 127.0.0.1:port (only while review is active). 1 when
// listening; on failure prints why and leaves the server off.
int review_open(int port);
// 1 while review is active and holds the game.
int review_is_paused(void);

struct ReviewDispatch {
    int quit;
    int release_input;
};
// Handles the zero-terminated request line at the start of review_recv and
// sends its reply (nothing when there is no client).
ReviewDispatch review_dispatch(void);
// The state reply of a completed step.
void review_reply(int32_t id, uint32_t frames_run);
// The error reply with `text` as its message.
void review_reply_error(int32_t id, const char *text);

// One service pass: accept, receive, dispatch every complete line. Returns 1
// when a request asked to quit. Releases player 1's remote keys when asked.
int review_service(void);
// After a pass that stepped the machine: frame count and step accounting.
void review_frame_done(uint32_t frame_count);
// Shut-down: closes the client and the listener.
void review_close(void);
