// The command server's request path on arbitrary bytes: the input arrives in
// chunks (each led by its length byte) on a connected socket, and every
// complete line goes through the dispatcher over fake file services.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../host/automation/command_server.h"
#include "fuzz_file.h"

namespace {

int fake_file_action(int, const char *, const char *, const char **) { return 1; }
const char *fake_base(void) { return fuzz_scratch_dir(); }

int s_peer = -1;

void connect_client(void) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair) != 0) abort();
    review_client = pair[0];
    review_length = 0;
    if (s_peer >= 0) close(s_peer);
    s_peer = pair[1];
}

void drain(void) {
    char buf[16384];
    while (read(s_peer, buf, sizeof buf) > 0) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        ready = true;
        static const ReviewFileOps ops = {fake_file_action, fake_file_action, fake_file_action, fake_base};
        review_set_file_ops(&ops);
        // Only tested for presence while a client is connected.
        review_listen = open("/dev/null", O_RDONLY);
    }
    review_init(1);
    if (review_client >= 0) close(review_client);
    connect_client();
    for (size_t pos = 0; pos < size;) {
        const size_t length = (size_t)data[pos] + 1;
        const size_t take = length < size - pos - 1 ? length : size - pos - 1;
        if (take > 0 && write(s_peer, data + pos + 1, take) < 0) break;
        pos += 1 + take;
        review_service();
        review_service();
        if (review_client < 0) connect_client();
        drain();
        review_frame_done(review_frame + 1);
    }
    return 0;
}
