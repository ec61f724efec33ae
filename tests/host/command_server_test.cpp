// The automation command server of the real executable, driven over loopback
// as a local review tool would: every command, malformed lines, long lines,
// departing clients, file paths confined to the data directory, quit.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <memory>

#include "command_server.h"
#include "review_process.h"

namespace {

struct ReviewRun {
    TempDir dir;
    int port = free_loopback_port();
    std::unique_ptr<LiveProcess> proc;

    explicit ReviewRun(const std::vector<std::string> &extra_args = {},
                       const std::function<void(const TempDir &)> &prepare = {}) {
        if (prepare) prepare(dir);
        std::vector<std::string> args = {kRom, "--port", std::to_string(port)};
        // "@name" stands for a file of the data directory.
        for (const std::string &a : extra_args) args.push_back(a[0] == '@' ? dir / a.substr(1) : a);
        std::map<std::string, std::string> env = {{"GENESIS_OWNER_REVIEW", "1"},
                                                  {"GENESIS_USER_DIR", dir.path.string()}};
        proc = std::make_unique<LiveProcess>(args, env);
    }
    bool listening() {
        return proc->wait_for("[owner_review] Listening on 127.0.0.1:" + std::to_string(port) +
                              "; paused before frame 0\n");
    }
};

std::string state_reply(int id, bool paused, unsigned frames_run, unsigned frame) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"owner_review\":true,\"paused\":" +
           (paused ? "true" : "false") + ",\"frames_run\":" + std::to_string(frames_run) +
           ",\"current_frame\":" + std::to_string(frame) + "}";
}

std::string error_reply(int id, const std::string &text) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":false,\"error\":\"" + text + "\"}";
}

// The refusal of a file request, with or without the action's reason.
bool is_file_refusal(const std::string &reply, int id) {
    const std::string bare = error_reply(id, "file action failed");
    const std::string with_reason = bare.substr(0, bare.size() - 2) + ": ";
    return reply == bare || (reply.rfind(with_reason, 0) == 0 && reply.size() > with_reason.size() + 2 &&
                             reply.compare(reply.size() - 2, 2, "\"}") == 0);
}

std::string frame_reply(int id, unsigned frame) {
    return "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"frame\":" + std::to_string(frame) + "}";
}

const std::string kActionError = "owner review action must be pause/play/step; step frames must be 1-8 offline";

TEST(CommandServer, HoldsBeforeFrameZeroStepsAndAnswersEveryCommand) {
    // The script writes known bytes at the work-RAM wrap after the first frame.
    // The frame counter at $FF0000 is a long the game increments: its high
    // word stays as written.
    ReviewRun run({"--input-script", "@script.txt"}, [](const TempDir &dir) {
        write_file(dir / "script.txt", "WRITE_RAM16 FFFFFE ABCD\nWRITE_RAM16 FF0000 1234\nWRITE_RAM8 FF0001 56\n");
    });
    ReviewRun *r = &run;
    ASSERT_TRUE(r->listening()) << r->proc->stderr_text();
    ReviewClient c(r->port);

    EXPECT_EQ(c.ask(R"({"id":1,"cmd":"ping"})"), frame_reply(1, 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(c.ask(R"({"cmd":"ping","id":2})"), frame_reply(2, 0)) << "held before frame 0";

    // A step answers once, after its frames; a second one meanwhile is refused.
    c.send_text("{\"id\":3,\"cmd\":\"owner_review\",\"action\":\"step\",\"frames\":3}\n"
                "{\"id\":4,\"cmd\":\"owner_review\",\"action\":\"step\"}\n");
    EXPECT_EQ(c.line(), error_reply(4, "owner review step already pending"));
    EXPECT_EQ(c.line(), state_reply(3, true, 3, 3));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(c.ask(R"({"id":5,"cmd":"ping"})"), frame_reply(5, 3)) << "held again after the step";

    // Without "frames" a step is one frame; bad frame values are refused.
    EXPECT_EQ(c.ask(R"({"id":6,"cmd":"owner_review","action":"step"})"), state_reply(6, true, 1, 4));
    for (const char *frames : {"9", "0", "10", "\"3\"", "3x"})
        EXPECT_EQ(c.ask(std::string(R"({"id":7,"cmd":"owner_review","action":"step","frames":)") + frames + "}"),
                  error_reply(7, kActionError))
            << frames;
    EXPECT_EQ(c.ask(R"({"id":8,"cmd":"owner_review","action":"rewind"})"), error_reply(8, kActionError));
    EXPECT_EQ(c.ask(R"({"id":8,"cmd":"owner_review"})"), error_reply(8, kActionError));

    // read_ram wraps within the 64 KiB; the bytes the script wrote.
    EXPECT_EQ(c.ask(R"({"id":9,"cmd":"read_ram","addr":"FFFFFE","size":4})"),
              R"({"id":9,"ok":true,"addr":"0xFFFE","size":4,"hex":"ABCD1256"})");
    EXPECT_EQ(c.ask(R"({"id":10,"cmd":"read_ram","addr":"0x0001","size":1})"),
              R"({"id":10,"ok":true,"addr":"0x0001","size":1,"hex":"56"})");
    const std::string big = c.ask(R"({"id":11,"cmd":"read_ram","addr":"ff0000","size":4096})");
    EXPECT_EQ(big.size(), std::string(R"({"id":11,"ok":true,"addr":"0x0000","size":4096,"hex":""})").size() + 8192);
    const std::string ram_error = error_reply(12, "addr and size1-4096 required");
    for (const char *req : {R"({"id":12,"cmd":"read_ram","addr":"10","size":0})",
                            R"({"id":12,"cmd":"read_ram","addr":"10","size":4097})",
                            R"({"id":12,"cmd":"read_ram","size":4})", R"({"id":12,"cmd":"read_ram","addr":"zz"})",
                            R"({"id":12,"cmd":"read_ram","addr":10})",
                            R"({"id":12,"cmd":"read_ram","addr":"10","size":99999999999999999999})"})
        EXPECT_EQ(c.ask(req), ram_error) << req;

    // set_input answers with the pause state.
    EXPECT_EQ(c.ask(R"({"id":13,"cmd":"set_input","keys":"release"})"), state_reply(13, true, 0, 4));
    EXPECT_EQ(c.ask(R"({"id":14,"cmd":"set_input","keys":"off"})"), state_reply(14, true, 0, 4));
    EXPECT_EQ(c.ask(R"({"id":15,"cmd":"set_input","keys":"A+B"})"),
              error_reply(15, "only input release is available in owner review"));
    EXPECT_EQ(c.ask(R"({"id":16,"cmd":"trace"})"), error_reply(16, "command unavailable in trace-free owner review"));

    // Malformed lines change nothing.
    const char *missing_cmd[] = {R"({"id":17})", R"({"id":17,"cmd":ping})",
                                 R"({"id":17,"cmd":"abcdefghijklmnopqrstuvwxyz0123456"})", R"({"id":17,"cmd":"ping)"};
    for (const char *req : missing_cmd) EXPECT_EQ(c.ask(req), error_reply(17, "missing cmd")) << req;
    EXPECT_EQ(c.ask("bare words"), error_reply(0, "missing cmd"));
    EXPECT_EQ(c.ask("{"), error_reply(0, "missing cmd"));
    EXPECT_EQ(c.ask(R"({"id":18,"cmd":"save_state"})"), error_reply(18, "missing path"));
    EXPECT_EQ(c.ask(R"({"id":18,"cmd":"save_state","path":")" + std::string(512, 'a') + "\"}"),
              error_reply(18, "missing path"));

    // Play runs the game; pause holds it again; a request split over two
    // packets is answered when its newline arrives.
    EXPECT_EQ(c.ask(R"({"id":19,"cmd":"owner_review","action":"play"})"), state_reply(19, false, 0, 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c.send_text(R"({"id":20,"cmd":"owner_rev)");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.send_text("iew\",\"action\":\"pause\"}\n");
    const std::string paused = c.line();
    EXPECT_EQ(paused.rfind(R"({"id":20,"ok":true,"owner_review":true,"paused":true,"frames_run":0,)", 0), 0u) << paused;
    const std::string p1 = c.ask(R"({"id":21,"cmd":"ping"})");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(c.ask(R"({"id":21,"cmd":"ping"})"), p1) << "paused: no frames";
    const unsigned frame = (unsigned)std::stoul(p1.substr(p1.find("frame\":") + 7));
    EXPECT_GT(frame, 4u);

    EXPECT_EQ(c.ask(R"({"id":22,"cmd":"quit"})"), frame_reply(22, frame));
    EXPECT_EQ(r->proc->wait_exit(), 0) << r->proc->stderr_text();
}

// How deep the game fiber's stack has been used, asked between frames.
TEST(CommandServer, FiberStackAnswersTheDeepestUseSoFar) {
    ReviewRun r;
    ASSERT_TRUE(r.listening()) << r.proc->stderr_text();
    ReviewClient c(r.port);
    EXPECT_EQ(c.ask(R"({"id":1,"cmd":"fiber_stack"})"), R"({"id":1,"ok":true,"frame":0,"stack_high_water":0})")
        << "nothing ran before frame 0";
    EXPECT_EQ(c.ask(R"({"id":2,"cmd":"owner_review","action":"step","frames":2})"), state_reply(2, true, 2, 2));
    const std::string reply = c.ask(R"({"id":3,"cmd":"fiber_stack"})");
    size_t used = 0;
    int id = 0, frame = -1, end = 0;
    ASSERT_EQ(std::sscanf(reply.c_str(), R"({"id":%d,"ok":true,"frame":%d,"stack_high_water":%zu}%n)", &id, &frame,
                          &used, &end),
              3)
        << reply;
    EXPECT_EQ((size_t)end, reply.size()) << reply;
    EXPECT_EQ(id, 3);
    EXPECT_EQ(frame, 2);
    // The entry's frames at least; far less than the 32 MiB stack.
    EXPECT_GT(used, 256u) << reply;
    EXPECT_LT(used, 1048576u) << reply;
    EXPECT_EQ(c.ask(R"({"id":4,"cmd":"quit"})"), frame_reply(4, 2));
    EXPECT_EQ(r.proc->wait_exit(), 0);
}

TEST(CommandServer, ListensOnLoopbackOnlyAndQuitEndsWithZero) {
    ReviewRun r;
    ASSERT_TRUE(r.listening());
    // The kernel's table of TCP sockets: the listener (state 0A) is bound to
    // 127.0.0.1 (0100007F) and to no other address.
    char port_hex[8];
    snprintf(port_hex, sizeof port_hex, "%04X", r.port);
    int loopback = 0, other = 0;
    for (const std::string &line : lines_of(read_file("/proc/net/tcp"))) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state != "0A" || local.size() < 6 || local.substr(local.size() - 4) != port_hex) continue;
        (local == std::string("0100007F:") + port_hex ? loopback : other)++;
    }
    EXPECT_EQ(loopback, 1);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(read_file("/proc/net/tcp6").find(std::string(":") + port_hex + " 00000000000000000000000000000000:0000 0A"),
              std::string::npos);
    ReviewClient c(r.port);
    EXPECT_EQ(c.ask(R"({"id":1,"cmd":"quit"})"), frame_reply(1, 0));
    EXPECT_EQ(r.proc->wait_exit(), 0);
}

TEST(CommandServer, OverlongLineDropsTheClientAndTheNextIsServed) {
    ReviewRun r;
    ASSERT_TRUE(r.listening());
    {
        ReviewClient c(r.port);
        c.send_text(std::string(8192, 'x'));
        EXPECT_EQ(c.line(), error_reply(0, "request too long"));
        EXPECT_EQ(c.line(), "<eof>");
    }
    ReviewClient next(r.port);
    EXPECT_EQ(next.ask(R"({"id":2,"cmd":"ping"})"), frame_reply(2, 0));
    // A line of exactly 8,191 bytes with its newline still fits.
    std::string line = R"({"id":3,"cmd":"ping","pad":")";
    line += std::string(8190 - line.size() - 2, 'p') + "\"}";
    ASSERT_EQ(line.size() + 1, 8191u);
    EXPECT_EQ(next.ask(line), frame_reply(3, 0));
}

TEST(CommandServer, AClientGoneWithAStepPendingLeavesTheRunServing) {
    ReviewRun r;
    ASSERT_TRUE(r.listening());
    {
        ReviewClient c(r.port);
        c.send_text("{\"id\":1,\"cmd\":\"owner_review\",\"action\":\"step\",\"frames\":5}\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The new client only ever hears answers to its own requests.
    ReviewClient next(r.port);
    std::string reply;
    for (int i = 0; i < 200; ++i) {
        reply = next.ask(R"({"id":2,"cmd":"ping"})");
        ASSERT_EQ(reply.rfind(R"({"id":2,"ok":true,"frame":)", 0), 0u) << reply;
        if (reply == frame_reply(2, 5)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(reply, frame_reply(2, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(next.ask(R"({"id":3,"cmd":"ping"})"), frame_reply(3, 5)) << "held after the step";
    EXPECT_EQ(next.ask(R"({"id":4,"cmd":"owner_review","action":"step","frames":1})"), state_reply(4, true, 1, 6));
}

TEST(CommandServer, FilePathsStayInsideTheDataDirectory) {
    ReviewRun r;
    TempDir outside;
    fs::create_directory(r.dir.path / "sub");
    fs::create_directory_symlink(outside.path, r.dir.path / "escape");
    fs::create_symlink(outside.path / "target.state", r.dir.path / "link.state");
    ASSERT_TRUE(r.listening());
    ReviewClient c(r.port);
    EXPECT_EQ(c.ask(R"({"id":1,"cmd":"owner_review","action":"step","frames":2})"), state_reply(1, true, 2, 2));

    // Relative paths land in the data directory and load back.
    EXPECT_EQ(c.ask(R"({"id":2,"cmd":"save_state","path":"one.state"})"), R"({"id":2,"ok":true})");
    EXPECT_EQ(c.ask(R"({"id":3,"cmd":"save_state","path":"sub/two.state"})"), R"({"id":3,"ok":true})");
    EXPECT_EQ(c.ask(R"({"id":4,"cmd":"screenshot","path":"sub/shot.png"})"), R"({"id":4,"ok":true})");
    EXPECT_EQ(read_file(r.dir / "one.state").substr(0, 8), std::string("KVOWNS5\0", 8));
    EXPECT_EQ(read_file(r.dir / "sub/shot.png").substr(1, 3), "PNG");
    EXPECT_EQ(c.ask(R"({"id":5,"cmd":"load_state","path":"one.state"})"), R"({"id":5,"ok":true})");
    EXPECT_EQ(c.ask(R"({"id":6,"cmd":"load_state","path":"sub/two.state"})"), R"({"id":6,"ok":true})");
    EXPECT_EQ(c.ask(R"({"id":7,"cmd":"load_state","path":"absent.state"})"),
              error_reply(7, "file action failed: there is no such file"));

    // Everything else is refused with its reason and creates nothing.
    const std::string abs = outside / "abs.state";
    const std::string kNotPlain = "file action failed: not a plain relative path in the data directory";
    const std::string kLink = "file action failed: the path is a link";
    const std::pair<std::string, std::string> refused[] = {
        {abs, kNotPlain},
        {"../refused.state", kNotPlain},
        {"sub/../../refused.state", kNotPlain},
        {"escape/inner.state", kLink},
        {"link.state", kLink},
        {"missing_dir/x.state", "file action failed: its folder cannot be opened"}};
    for (const auto &[path, reply] : refused)
        for (const char *cmd : {"save_state", "screenshot", "load_state"}) {
            EXPECT_EQ(c.ask(std::string(R"({"id":8,"cmd":")") + cmd + R"(","path":")" + path + "\"}"),
                      error_reply(8, reply))
                << cmd << " " << path;
        }
    // A FIFO is refused with its reason as a link is.
    ASSERT_EQ(mkfifo((r.dir.path / "fifo.state").c_str(), 0600), 0);
    const std::pair<const char *, std::string> fifo[] = {
        {"save_state", "file action failed: the path is not a regular file"},
        {"screenshot", "file action failed: the path is not a regular file"},
        {"load_state", "file action failed: the file cannot be read"}};
    for (const auto &[cmd, reply] : fifo)
        EXPECT_EQ(c.ask(std::string(R"({"id":8,"cmd":")") + cmd + R"(","path":"fifo.state"})"), error_reply(8, reply))
            << cmd;
    EXPECT_TRUE(fs::is_empty(outside.path));
    EXPECT_FALSE(fs::exists(r.dir.path.parent_path() / "refused.state"));
    EXPECT_FALSE(fs::exists(r.dir.path / "missing_dir"));
    EXPECT_TRUE(r.proc->wait_for("[owner_review] refused path outside the data directory: " + abs + "\n"));
    EXPECT_TRUE(r.proc->wait_for("[owner_review] refused link.state: a link is never followed\n"));
    EXPECT_TRUE(
        r.proc->wait_for("[LOAD] " + r.dir.path.string() + "/absent.state: load failed: there is no such file\n"));
    EXPECT_TRUE(r.proc->wait_for("[owner_review] refused escape/inner.state: a link is never followed\n"));
    EXPECT_EQ(c.ask(R"({"id":9,"cmd":"quit"})"), frame_reply(9, 2));
    EXPECT_EQ(r.proc->wait_exit(), 0);
}

// Held before frame 0 the 68000 has not left reset: a state saved then could
// never be loaded, so the save is refused with its reason and the file there
// keeps its bytes. One frame later the same request saves a state that loads.
TEST(CommandServer, ASaveBeforeTheFirstFrameIsRefusedWithItsReason) {
    ReviewRun r({}, [](const TempDir &dir) { write_file(dir / "f0.bin", "the user's file"); });
    ASSERT_TRUE(r.listening());
    ReviewClient c(r.port);
    EXPECT_EQ(c.ask(R"({"id":1,"cmd":"save_state","path":"f0.bin"})"),
              error_reply(1, "file action failed: the game has not started"));
    EXPECT_EQ(c.ask(R"({"id":2,"cmd":"save_state","path":"new.bin"})"),
              error_reply(2, "file action failed: the game has not started"));
    EXPECT_EQ(read_file(r.dir / "f0.bin"), "the user's file");
    EXPECT_FALSE(fs::exists(r.dir / "new.bin"));
    EXPECT_EQ(c.ask(R"({"id":3,"cmd":"owner_review","action":"step","frames":1})"), state_reply(3, true, 1, 1));
    EXPECT_EQ(c.ask(R"({"id":4,"cmd":"save_state","path":"f0.bin"})"), R"({"id":4,"ok":true})");
    EXPECT_EQ(c.ask(R"({"id":5,"cmd":"load_state","path":"f0.bin"})"), R"({"id":5,"ok":true})");
    EXPECT_EQ(c.ask(R"({"id":6,"cmd":"quit"})"), frame_reply(6, 1));
    EXPECT_EQ(r.proc->wait_exit(), 0);
    EXPECT_NE(r.proc->stderr_text().find("[SAVE] " + r.dir.path.string() +
                                         "/f0.bin: not saved: the game has not started, no frame has run yet ("),
              std::string::npos)
        << r.proc->stderr_text();
}

// Request paths reach the terminal with their control bytes escaped, saved
// or refused; a picture under a name of the longest legal length is written.
TEST(CommandServer, PathsAreShownEscapedAndLongNamesWritten) {
    ReviewRun r;
    ASSERT_TRUE(r.listening());
    ReviewClient c(r.port);
    EXPECT_EQ(c.ask(R"({"id":1,"cmd":"owner_review","action":"step","frames":2})"), state_reply(1, true, 2, 2));
    const std::string saved = "a\x1b[2J\x07\xc2\x9b" "31m.state";
    EXPECT_EQ(c.ask(R"({"id":2,"cmd":"save_state","path":")" + saved + "\"}"), R"({"id":2,"ok":true})");
    EXPECT_TRUE(fs::exists(r.dir / saved));
    EXPECT_EQ(c.ask("{\"id\":3,\"cmd\":\"save_state\",\"path\":\"../\x1b]0;t\x7f.state\"}"),
              error_reply(3, "file action failed: not a plain relative path in the data directory"));
    const std::string longest = std::string(251, 's') + ".png";  // 255 bytes, the file system's limit
    EXPECT_EQ(c.ask(R"({"id":4,"cmd":"screenshot","path":")" + longest + "\"}"), R"({"id":4,"ok":true})");
    EXPECT_EQ(read_file(r.dir / longest).substr(1, 3), "PNG");
    EXPECT_EQ(c.ask(R"({"id":5,"cmd":"quit"})"), frame_reply(5, 2));
    EXPECT_EQ(r.proc->wait_exit(), 0);
    const std::string err = r.proc->stderr_text();
    EXPECT_NE(err.find("[SAVE] saved " + r.dir.path.string() + "/a\\x1B[2J\\x07\\xC2\\x9B31m.state\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[owner_review] refused path outside the data directory: ../\\x1B]0;t\\x7F.state\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[SCREENSHOT] wrote " + r.dir.path.string() + "/" + longest + "\n"), std::string::npos)
        << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
    EXPECT_EQ(err.find('\x07'), std::string::npos);
}

// The data directory of a held run, a saved state copied outside it, and
// links in the data directory to that outside file. Whatever a request
// makes of a link, the outside file keeps its bytes and never loads.
struct LinkedRun {
    ReviewRun run;
    TempDir outside;
    std::string outside_file = outside / "ext.bin";
    std::string state_bytes;
    std::unique_ptr<ReviewClient> client;
    int id = 10;

    void start() {
        fs::create_directory(run.dir.path / "sub");
        ASSERT_TRUE(run.listening()) << run.proc->stderr_text();
        client = std::make_unique<ReviewClient>(run.port);
        ASSERT_EQ(client->ask(R"({"id":1,"cmd":"owner_review","action":"step","frames":2})"),
                  state_reply(1, true, 2, 2));
        ASSERT_EQ(client->ask(R"({"id":2,"cmd":"save_state","path":"good.state"})"), R"({"id":2,"ok":true})");
        state_bytes = read_file(run.dir / "good.state");
    }
    // The outside file as it was, and `at` (in the data directory) a fresh
    // link to it.
    void arrange(const std::string &at) {
        write_file(outside_file, state_bytes);
        fs::remove(run.dir.path / at);
        fs::create_symlink(outside_file, run.dir.path / at);
    }
    bool outside_intact() const { return read_file(outside_file) == state_bytes; }
    // Sends `count` requests at once (the server answers them in one pass);
    // how many succeeded. Every other reply must be the refusal.
    int file_requests(const std::string &cmd, const std::string &path, int count) {
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += "{\"id\":" + std::to_string(id + i) + ",\"cmd\":\"" + cmd + "\",\"path\":\"" + path + "\"}\n";
        client->send_text(lines);
        int ok = 0;
        for (int i = 0; i < count; ++i, ++id) {
            const std::string reply = client->line();
            if (reply == "{\"id\":" + std::to_string(id) + ",\"ok\":true}") ++ok;
            else EXPECT_TRUE(is_file_refusal(reply, id)) << reply << " " << cmd << " " << path;
        }
        return ok;
    }
};

TEST(CommandServer, ALinkNamedWithABackslashIsNeitherWrittenNorRead) {
    LinkedRun r;
    ASSERT_NO_FATAL_FAILURE(r.start());
    // '\' separates no folders: a path holding one is refused, whatever the
    // file system would make of it.
    struct Case {
        const char *cmd;
        const char *path;
    };
    const Case cases[] = {{"screenshot", R"(sub\link.png)"}, {"save_state", R"(sub\link.png)"},
                          {"load_state", R"(sub\link.png)"}, {"screenshot", "sub/link.png"},
                          {"save_state", "sub/link.png"},    {"load_state", "sub/link.png"},
                          {"screenshot", R"(sub\new.png)"},  {"save_state", R"(.\new.state)"}};
    for (const Case &c : cases) {
        r.arrange("sub/link.png");
        EXPECT_EQ(r.file_requests(c.cmd, c.path, 1), 0) << c.cmd << " " << c.path;
        EXPECT_TRUE(r.outside_intact()) << c.cmd << " " << c.path;
        EXPECT_TRUE(fs::is_symlink(r.run.dir.path / "sub" / "link.png")) << c.cmd << " " << c.path;
    }
    for (const char *made : {R"(sub\link.png)", R"(sub\new.png)", "sub/new.png", R"(.\new.state)", "new.state"})
        EXPECT_FALSE(fs::exists(r.run.dir.path / made)) << made;
    EXPECT_EQ(r.run.proc->stderr_text().find("[LOAD] loaded"), std::string::npos) << r.run.proc->stderr_text();
    EXPECT_TRUE(r.run.proc->wait_for("[owner_review] refused path outside the data directory: sub\\link.png\n"));
}

// A thread swaps a link to the outside file and a plain file that is no
// state back and forth at the last part, while requests name it.
TEST(CommandServer, ALinkSwappedInAtTheLastPartIsNeitherWrittenNorRead) {
    LinkedRun r;
    ASSERT_NO_FATAL_FAILURE(r.start());
    const std::string name = r.run.dir / "sub/x", other = r.run.dir / "sub/other", next = r.run.dir / "sub/next";
    for (const char *cmd : {"screenshot", "save_state", "load_state"}) {
        fs::remove(name);  // the last round may have left the link here
        write_file(name, "not a state");
        r.arrange("sub/other");
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            for (unsigned i = 0; !stop && i < 100000000u; ++i) {
                renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
                // A write that replaced the link itself takes it away: a new one.
                if (i % 64 == 0 && !fs::is_symlink(name) && !fs::is_symlink(other)) {
                    symlink(r.outside_file.c_str(), next.c_str());
                    rename(next.c_str(), other.c_str());
                }
            }
        });
        int ok = 0;
        for (int batch = 0; batch < 8; ++batch) ok += r.file_requests(cmd, "sub/x", 50);
        stop = true;
        swapper.join();
        EXPECT_TRUE(r.outside_intact()) << cmd;
        if (std::string(cmd) == "load_state") { EXPECT_EQ(ok, 0) << "only the outside file is a state"; }
    }
    EXPECT_EQ(r.run.proc->stderr_text().find("[LOAD] loaded"), std::string::npos);
    EXPECT_EQ(r.client->ask(R"({"id":9,"cmd":"quit"})"), frame_reply(9, 2));
    EXPECT_EQ(r.run.proc->wait_exit(), 0);
}

// A folder of the data directory swapped for a link between the check and the
// write: the write still lands in the folder that was checked.
std::string s_swap_base, s_swap_outside;
const char *swap_base_dir() { return s_swap_base.c_str(); }
int swap_then_write(int dir, const char *name, const char *, const char **) {
    fs::rename(s_swap_base + "sub", s_swap_base + "sub.checked");
    fs::create_directory_symlink(s_swap_outside, s_swap_base + "sub");
    const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && write(fd, "state", 5) == 5;
    if (fd >= 0) close(fd);
    return ok ? 1 : 0;
}

TEST(CommandServer, AFolderSwappedForALinkAfterTheCheckIsNotWrittenThrough) {
    TempDir data, outside;
    fs::create_directory(data.path / "sub");
    s_swap_base = data.path.string() + "/";
    s_swap_outside = outside.path.string();
    const ReviewFileOps ops = {swap_then_write, nullptr, nullptr, swap_base_dir};
    review_init(1);
    review_set_file_ops(&ops);
    snprintf(review_recv, sizeof review_recv, "%s", R"({"id":1,"cmd":"save_state","path":"sub/x.state"})");
    review_dispatch();
    review_set_file_ops(nullptr);
    review_init(0);
    EXPECT_TRUE(fs::is_empty(outside.path));
    EXPECT_EQ(read_file(data.path / "sub.checked" / "x.state"), "state");
}

// Owner review on a port it cannot open ends the run at once, frame limit or
// not: the game would be held before frame 0 for ever.
TEST(CommandServer, APortInUseEndsTheRunWithCodeTwo) {
    const int port = free_loopback_port();
    const int blocker = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(blocker, (sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(blocker, 1), 0);
    TempDir dir;
    LiveProcess p({kRom, "--port", std::to_string(port), "--max-frames", "5"},
                  {{"GENESIS_OWNER_REVIEW", "1"}, {"GENESIS_USER_DIR", dir.path.string()}});
    EXPECT_EQ(p.wait_exit(), 2);
    EXPECT_NE(p.stderr_text().find("[owner_review] cannot listen on 127.0.0.1:" + std::to_string(port) +
                                   ": Address already in use\n"),
              std::string::npos)
        << p.stderr_text();
    EXPECT_EQ(p.stderr_text().find("Listening on"), std::string::npos);
    close(blocker);
}

// A port from debug.ini is not checked by the command line: the server
// itself refuses one that does not fit 16 bits instead of wrapping it.
TEST(CommandServer, APortOutsideSixteenBitsIsRefused) {
    review_init(1);
    for (int port : {70000, 65536, 0, -1}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(review_open(port), 0) << port;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[owner_review] cannot listen on port " + std::to_string(port) + ": ports run from 1 to 65535\n");
        EXPECT_EQ(review_listen, -1) << port;
        review_close();
    }
    review_init(0);
}

}  // namespace
