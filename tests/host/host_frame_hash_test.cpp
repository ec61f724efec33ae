// The frame-hash file of the executable against the same machine stepped
// headless in this process. Built twice: against the interpreted executable
// and, linked with the translated routines, against the translated one.
#include "frame_scheduler.h"
#include "genesis_sim.h"
#include "host_run_util.h"
#include "row_sink.h"

namespace {

TEST(FrameHashes, LinesEqualTheHeadlessMachine) {
    // Default settings: the widened canvas is on in the executable's run.
    TempDir dir;
    const int frames = 40;
    RunResult r = run({kRom, "--max-frames", std::to_string(frames)},
                      {{"GENESIS_USER_DIR", dir.path.string()}, {"QZ5_VIDEO_HASHES", dir / "hashes.txt"}});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string from_exe = read_file(dir / "hashes.txt");

    boot_showcase();
    char *text = nullptr;
    size_t size = 0;
    FILE *mem = open_memstream(&text, &size);
    GenesisSimHooks hooks{};
    hooks.row_sink = genesis_indexed_sink_adapter;
    hooks.row_sink_ctx = &s_direct_pixels;
    for (int i = 0; i < frames; ++i) {
        GenesisSimInput in{};
        ASSERT_EQ(genesis_sim_step(&in, nullptr, &hooks), 1);
        qz5_write_frame_hash(mem, (unsigned)i + 1, s_framebuf, (unsigned)s_frame_stride, (unsigned)qz5_frame_width,
                             (unsigned)qz5_frame_height);
    }
    fclose(mem);
    const std::string headless(text, size);
    free(text);
    const auto a = lines_of(from_exe), b = lines_of(headless);
    ASSERT_EQ(a.size(), (size_t)frames);
    ASSERT_EQ(b.size(), (size_t)frames);
    for (int i = 0; i < frames; ++i) EXPECT_EQ(a[i], b[i]) << "frame " << i + 1;
    // The picture moves, so equal lines mean something.
    EXPECT_NE(a[20].substr(0, a[20].rfind(',')).substr(a[20].find(',')),
              a[21].substr(0, a[21].rfind(',')).substr(a[21].find(',')));
}

}  // namespace
