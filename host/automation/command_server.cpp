// The automation command server (see command_server.h). Requests are read by
// searching the line for each quoted key, not by a JSON parser, so keys may
// come in any order and unknown keys are ignored.
#include "command_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hex_digits.h"
#include "machine_records.h"
#include "pad_input_links.h"
#include "user_file.h"

ReviewState review;
int32_t review_step_id = -1;
uint32_t review_frame;
int review_listen = -1;
int review_client = -1;
char review_recv[kReviewRecvSize];
int review_length;

// Player 1's buttons held on a tool's behalf; requests can only release them.
int s_tcp_input_active = 0;
uint8_t s_tcp_input_keys = 0;

namespace {

ReviewFileOps s_file_ops;
size_t (*s_stack_probe)(void);

constexpr const char *kErrNotOwnerReview = "owner review requires GENESIS_OWNER_REVIEW=1";
constexpr const char *kErrMissingCmd = "missing cmd";
constexpr const char *kErrMissingPath = "missing path";
constexpr const char *kErrFileAction = "file action failed";
constexpr const char *kErrStepPending = "owner review step already pending";
constexpr const char *kErrAction = "owner review action must be pause/play/step; step frames must be 1-8 offline";
constexpr const char *kErrInput = "only input release is available in owner review";
constexpr const char *kErrReadRam = "addr and size1-4096 required";
constexpr const char *kErrNoStackProbe = "the game fiber's stack is not measured in this run";
constexpr const char *kErrUnknown = "command unavailable in trace-free owner review";

enum { kCmdMax = 31, kAddrMax = 31, kShortTextMax = 15, kPathMax = 511 };

// A pending step still runs to its end, but its reply belonged to the
// connection that asked: the next client never sees it.
void drop_client(void) {
    if (review_client >= 0) close(review_client);
    review_client = -1;
    review_length = 0;
    review_step_id = -1;
}

// The socket must take the whole text at once: a client that cannot is
// dropped, so the frame loop never waits and never leaves half a line.
bool send_whole(const char *data, size_t length) {
    const ssize_t n = send(review_client, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    return n >= 0 && (size_t)n == length;
}

void send_reply(const char *text) {
    if (review_client < 0) return;
    if (!send_whole(text, strlen(text)) || !send_whole("\n", 1)) drop_client();
}

// Where the key's value starts: after the quoted key and any blanks, tabs
// and colons. Null when the key is absent.
const char *field_value(const char *line, const char *key) {
    char quoted[16];
    snprintf(quoted, sizeof quoted, "\"%s\"", key);
    const char *p = strstr(line, quoted);
    if (!p) return nullptr;
    p += strlen(quoted);
    while (*p == ' ' || *p == '\t' || *p == ':') ++p;
    return p;
}

enum FieldResult { kFieldAbsent = -1, kFieldBad = 0, kFieldOk = 1 };

// A quoted text up to the next quote (no escapes). Longer than `max`: cut to
// `max` when `cut`, else refused.
FieldResult field_text(const char *line, const char *key, char *out, size_t max, bool cut) {
    out[0] = '\0';
    const char *p = field_value(line, key);
    if (!p) return kFieldAbsent;
    if (*p != '"') return kFieldBad;
    const char *start = p + 1;
    const char *end = strchr(start, '"');
    if (!end) return kFieldBad;
    size_t n = (size_t)(end - start);
    if (n > max) {
        if (!cut) return kFieldBad;
        n = max;
    }
    memcpy(out, start, n);
    out[n] = '\0';
    return kFieldOk;
}

// A decimal integer, saturated to the int32 range.
FieldResult field_int(const char *line, const char *key, int32_t *out) {
    const char *p = field_value(line, key);
    if (!p) return kFieldAbsent;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (*p < '0' || *p > '9') return kFieldBad;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    if (value > INT32_MAX) value = negative ? (int64_t)INT32_MAX + 1 : INT32_MAX;
    *out = (int32_t)(negative ? -value : value);
    return kFieldOk;
}

// "frames": one digit 1..8, then only blanks, tabs or line ends before the
// end of the text, ',' or '}'.
FieldResult field_frames(const char *line, uint32_t *frames) {
    const char *p = field_value(line, "frames");
    if (!p) return kFieldAbsent;
    if (*p < '1' || *p > '8') return kFieldBad;
    *frames = (uint32_t)(*p - '0');
    ++p;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    return (*p == '\0' || *p == ',' || *p == '}') ? kFieldOk : kFieldBad;
}

// Hexadecimal text, "0x" optional, every character a digit; only the low 16
// bits are kept (the work-RAM offset).
bool parse_ram_offset(const char *text, uint32_t *offset) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
    if (!*text) return false;
    uint32_t value = 0;
    for (; *text; ++text) {
        const int d = hex_digit(*text);
        if (d < 0) return false;
        value = ((value << 4) | (uint32_t)d) & 0xFFFF;
    }
    *offset = value;
    return true;
}

void send_state(int32_t id, uint32_t frames_run, bool paused) {
    char text[192];
    snprintf(text, sizeof text,
             "{\"id\":%d,\"ok\":true,\"owner_review\":true,\"paused\":%s,\"frames_run\":%u,\"current_frame\":%u}", id,
             paused ? "true" : "false", frames_run, review_frame);
    send_reply(text);
}

void send_ok(int32_t id) {
    char text[64];
    snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true}", id);
    send_reply(text);
}

void send_frame(int32_t id) {
    char text[96];
    snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"frame\":%u}", id, review_frame);
    send_reply(text);
}

// The "fiber_stack" request: the deepest the game fiber's stack was used.
void send_fiber_stack(int32_t id) {
    char text[128];
    if (!s_stack_probe) {
        review_reply_error(id, kErrNoStackProbe);
        return;
    }
    snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"frame\":%u,\"stack_high_water\":%zu}", id, review_frame,
             s_stack_probe());
    send_reply(text);
}

// The "owner_review" request: pause, play or step the game.
void pace_command(const char *line, int32_t id) {
    if (review.steps_remaining != 0) {
        review_reply_error(id, kErrStepPending);
        return;
    }
    char action[kShortTextMax + 1];
    uint32_t frames = 1;
    const FieldResult has_frames = field_frames(line, &frames);
    if (field_text(line, "action", action, kShortTextMax, true) != kFieldOk || has_frames == kFieldBad) {
        review_reply_error(id, kErrAction);
        return;
    }
    if (strcmp(action, "pause") == 0) {
        review.pause = 1;
        send_state(id, 0, true);
    } else if (strcmp(action, "play") == 0) {
        review.pause = 0;
        send_state(id, 0, false);
    } else if (strcmp(action, "step") == 0) {
        review.pause = 1;
        review.steps_remaining = frames;
        review.frames_to_report = frames;
        review_step_id = id;
    } else {
        review_reply_error(id, kErrAction);
    }
}

// A request's path as the terminal may show it: control bytes (C0, DEL and
// the C1 range in its UTF-8 form) come out as "\xNN", so a request
// can neither move the cursor nor recolour the log. Every other byte is kept.
void escape_for_terminal(const char *in, char *out, size_t room) {
    size_t n = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(in); *p && n + 9 <= room; ++p) {
        const bool c1 = p[0] == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F;
        if (*p < 0x20 || *p == 0x7F || c1) {
            n += (size_t)snprintf(out + n, room - n, "\\x%02X", *p);
            if (c1) n += (size_t)snprintf(out + n, room - n, "\\x%02X", *++p);
        } else {
            out[n++] = (char)*p;
        }
    }
    out[n] = '\0';
}

// The path is checked and opened in one walk from the data directory (one
// rule for what a path is, base/user_file.h), and the action works on the
// last part from that folder's descriptor: what was checked is what is
// written or read, and never through a link.
void file_command(const char *line, int32_t id, ReviewFileAction action) {
    char path[kPathMax + 1];
    if (field_text(line, "path", path, kPathMax, false) != kFieldOk || !path[0]) {
        review_reply_error(id, kErrMissingPath);
        return;
    }
    const char *base = s_file_ops.base_dir ? s_file_ops.base_dir() : nullptr;
    const char *name = nullptr;
    int why = 0;
    const int folder = user_path_open_folder(base, path, &name, &why);
    char escaped[4 * kPathMax + 1];
    escape_for_terminal(path, escaped, sizeof escaped);
    if (folder < 0) {
        // The reply says why in words without quotes or backslashes.
        const char *words = why == kUserFileIsLink    ? "the path is a link"
                            : why == kUserPathRefused ? "not a plain relative path in the data directory"
                                                      : "its folder cannot be opened";
        if (why == kUserPathRefused)
            fprintf(stderr, "[owner_review] refused path outside the data directory: %s\n", escaped);
        else if (why == kUserFileIsLink)
            fprintf(stderr, "[owner_review] refused %s: a link is never followed\n", escaped);
        else
            fprintf(stderr, "[owner_review] cannot open the folder of %s: %s\n", escaped, user_file_reason(why));
        char text[128];
        snprintf(text, sizeof text, "%s: %s", kErrFileAction, words);
        review_reply_error(id, text);
        return;
    }
    char shown[kPathMax + sizeof escaped + 2];
    snprintf(shown, sizeof shown, "%s%s", base, escaped);
    const char *reason = nullptr;
    const bool ok = action && action(folder, name, shown, &reason);
    close(folder);
    if (ok) {
        send_ok(id);
    } else if (reason && reason[0]) {
        char text[128];
        snprintf(text, sizeof text, "%s: %s", kErrFileAction, reason);
        review_reply_error(id, text);
    } else {
        review_reply_error(id, kErrFileAction);
    }
}

void read_ram_command(const char *line, int32_t id) {
    char addr[kAddrMax + 1];
    int32_t size = 16;
    uint32_t offset = 0;
    const FieldResult has_size = field_int(line, "size", &size);
    if (field_text(line, "addr", addr, kAddrMax, false) != kFieldOk || !parse_ram_offset(addr, &offset) ||
        has_size == kFieldBad || size < 1 || size > kReviewReadRamMax) {
        review_reply_error(id, kErrReadRam);
        return;
    }
    static char text[128 + 2 * kReviewReadRamMax];
    int n = snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%04X\",\"size\":%d,\"hex\":\"", id, offset,
                     size);
    static const char kHex[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < size; ++i) {
        const uint8_t b = g_ram[(offset + (uint32_t)i) & 0xFFFF];
        text[n++] = kHex[b >> 4];
        text[n++] = kHex[b & 15];
    }
    memcpy(text + n, "\"}", 3);
    send_reply(text);
}

}  // namespace

void review_set_file_ops(const ReviewFileOps *ops) { s_file_ops = ops ? *ops : ReviewFileOps{}; }

void review_set_stack_probe(size_t (*probe)(void)) { s_stack_probe = probe; }

void review_init(int owner_review) {
    review = ReviewState{};
    review.active = owner_review ? 1 : 0;
    review.pause = review.active;
    review_step_id = -1;
    review_frame = 0;
}

int review_open(int port) {
    if (!review.active) return 0;
    if (port < 1 || port > 65535) {
        fprintf(stderr, "[owner_review] cannot listen on port %d: ports run from 1 to 65535\n", port);
        return 0;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The game stays held before frame 0 without a listener: say why.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(fd, (const sockaddr *)&address, sizeof address) != 0 || listen(fd, 1) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
        fprintf(stderr, "[owner_review] cannot listen on 127.0.0.1:%d: %s\n", port, strerror(errno));
        if (fd >= 0) close(fd);
        return 0;
    }
    review_listen = fd;
    fprintf(stderr, "[owner_review] Listening on 127.0.0.1:%d; paused before frame 0\n", port);
    return 1;
}

int review_is_paused(void) { return review.active && review.pause != 0 ? 1 : 0; }

void review_reply(int32_t id, uint32_t frames_run) { send_state(id, frames_run, review.pause != 0); }

void review_reply_error(int32_t id, const char *text) {
    char reply[256];
    snprintf(reply, sizeof reply, "{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, text);
    send_reply(reply);
}

ReviewDispatch review_dispatch(void) {
    ReviewDispatch result{};
    const char *line = review_recv;
    int32_t id = 0;
    if (field_int(line, "id", &id) != kFieldOk) id = 0;
    if (!review.active) {
        review_reply_error(id, kErrNotOwnerReview);
        return result;
    }
    char cmd[kCmdMax + 1];
    if (field_text(line, "cmd", cmd, kCmdMax, false) != kFieldOk) {
        review_reply_error(id, kErrMissingCmd);
        return result;
    }
    if (strcmp(cmd, "owner_review") == 0) {
        pace_command(line, id);
    } else if (strcmp(cmd, "set_input") == 0) {
        char keys[kShortTextMax + 1];
        if (field_text(line, "keys", keys, kShortTextMax, true) == kFieldOk &&
            (strcmp(keys, "off") == 0 || strcmp(keys, "release") == 0)) {
            result.release_input = 1;
            send_state(id, 0, review.pause != 0);
        } else {
            review_reply_error(id, kErrInput);
        }
    } else if (strcmp(cmd, "load_state") == 0) {
        file_command(line, id, s_file_ops.load_state);
    } else if (strcmp(cmd, "save_state") == 0) {
        file_command(line, id, s_file_ops.save_state);
    } else if (strcmp(cmd, "screenshot") == 0) {
        file_command(line, id, s_file_ops.screenshot);
    } else if (strcmp(cmd, "read_ram") == 0) {
        read_ram_command(line, id);
    } else if (strcmp(cmd, "ping") == 0) {
        send_frame(id);
    } else if (strcmp(cmd, "fiber_stack") == 0) {
        send_fiber_stack(id);
    } else if (strcmp(cmd, "quit") == 0) {
        send_frame(id);
        result.quit = 1;
    } else {
        review_reply_error(id, kErrUnknown);
    }
    return result;
}

int review_service(void) {
    if (review_listen < 0) return 0;
    if (review_client < 0) {
        const int fd = accept4(review_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return 0;
        review_client = fd;
        review_length = 0;
    }
    if (review_length >= kReviewLineMax) {
        review_reply_error(0, "request too long");
        drop_client();
        return 0;
    }
    const ssize_t n = recv(review_client, review_recv + review_length, (size_t)(kReviewLineMax - review_length), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        drop_client();
        return 0;
    }
    if (n > 0) review_length += (int)n;
    review_recv[review_length] = '\0';

    ReviewDispatch all{};
    while (review_client >= 0) {
        char *newline = static_cast<char *>(memchr(review_recv, '\n', (size_t)review_length));
        if (!newline) break;
        *newline = '\0';
        const ReviewDispatch one = review_dispatch();
        all.quit |= one.quit;
        all.release_input |= one.release_input;
        if (review_client < 0) break;  // dropped while replying
        const int used = (int)(newline - review_recv) + 1;
        memmove(review_recv, review_recv + used, (size_t)(review_length - used));
        review_length -= used;
        review_recv[review_length] = '\0';
    }
    if (all.quit) return 1;
    if (all.release_input) {
        s_tcp_input_keys = 0;
        s_tcp_input_active = 0;
    }
    return 0;
}

void review_frame_done(uint32_t frame_count) {
    if (!review.active) return;
    review_frame = frame_count;
    if (!review.pause || review.steps_remaining == 0) return;
    if (--review.steps_remaining != 0) return;
    const uint32_t frames = review.frames_to_report;
    review.frames_to_report = 0;
    if (frames != 0 && review_step_id >= 0) {
        review_reply(review_step_id, frames);
        review_step_id = -1;
    }
}

void review_close(void) {
    drop_client();
    if (review_listen >= 0) close(review_listen);
    review_listen = -1;
}
