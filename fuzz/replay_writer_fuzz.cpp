// The replay writer through its C interface: the input's first bytes become
// the earlier replay found at the path (which the rotation reads), the rest a
// sequence of calls with sizes that wrap records and headers around a small
// ring. Every file stays inside one scratch folder per process.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz_file.h"
#include "replay_c.h"

namespace {

struct Input {
    const uint8_t *at;
    const uint8_t *end;
    uint8_t byte() { return at < end ? *at++ : 0; }
    uint32_t u16() { return uint32_t(byte()) | uint32_t(byte()) << 8; }
    std::string text(size_t n) {
        n = std::min<size_t>(n, size_t(end - at));
        std::string s(reinterpret_cast<const char *>(at), n);
        at += n;
        return s;
    }
};

const std::string &folder() {
    static const std::string path = fuzz_scratch_path("replays");
    static const bool made = std::filesystem::create_directory(path);
    (void)made;
    return path;
}

void write(const std::string &path, const std::string &bytes) {
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Input in{data, data + size};
    const std::string p = folder() + "/r";
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(folder(), ec)) std::filesystem::remove(e.path(), ec);

    // The earlier replays the rotation meets.
    uint8_t present = in.byte();
    if (present & 1) write(p, in.text(in.byte()));
    if (present & 2) write(p + ".previous-1", in.text(in.byte()));
    if (present & 4) write(p + ".previous-2", in.text(in.byte()));

    unsigned format = in.byte() % 3;
    uint64_t capacity = 137 + in.u16() % 4000;
    tarvex_replay *r = tarvex_replay_create_profile(format, capacity);
    if (!r) return 0;
    std::vector<uint8_t> bytes(8192, 0x5a);
    for (int op = 0; op < 64 && in.at < in.end; ++op) {
        switch (in.byte() % 9) {
        case 0: {
            std::string header = in.text(in.byte());
            const std::string side = p + ".mods.txt";
            tarvex_replay_sidecar text{"inline", side.c_str()};
            tarvex_replay_begin_with_sidecars(r, p.c_str(), header.c_str(), nullptr, 0, &text, in.byte() & 1);
            break;
        }
        case 1: tarvex_replay_line(r, in.text(in.u16() % 600).c_str()); break;
        case 2: tarvex_replay_snapshot(r, bytes.data(), in.u16() % 4200); break;
        case 3: tarvex_replay_snapshot_raw(r, bytes.data(), in.u16() % 4200); break;
        case 4: {
            tarvex_replay_part parts[13];
            uint64_t count = in.byte() % 14;
            for (uint64_t i = 0; i < count; ++i) parts[i] = {bytes.data() + i, in.u16() % 700, (in.byte() & 1) != 0};
            tarvex_replay_frame_parts(r, op, parts, count);
            break;
        }
        case 5: tarvex_replay_end(r); break;
        case 6: tarvex_replay_remove(r, (p + ".sav").c_str()); break;
        case 7: {
            const tarvex_replay_frame_hashes h = {in.byte(), in.byte(), 0, 0};
            tarvex_replay_hashes(r, op, h);
            break;
        }
        default: usleep(in.byte() % 4 * 1000); break;  // let the writer catch up
        }
        tarvex_replay_error(r);
    }
    tarvex_replay_destroy(r);
    return 0;
}
