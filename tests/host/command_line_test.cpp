/*
 * Checks how a command line becomes run options, when the launcher is considered, and how a ROM
 * image is found if none is named. Most parser tests go through run(), which sets defaults,
 * parses, cross-checks and captures stderr, so that the exit code, the exact message and the
 * resulting options can be compared together. The image tests put fake_run in place of the real
 * picker commands: it plays back s_fake and logs into s_commands_run, which the tests share and
 * must reset before use. The last test runs the real commands with PATH pointing to a directory of
 * its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "command_line.h"
#include "file_picker.h"
#include "launcher_entry.h"
#include "settings.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The text fields in o point into s_arg_store and not into this struct, so a Parsed can be copied
// and outlive the call that made it.
struct Parsed {
    int rc;
    std::string err;
    RunOptions o;
};

// Arguments live as long as the test program, like argv does.
std::deque<std::string> s_arg_store;

// Parses and cross-checks like start-up does; argv[0] is added.
Parsed run(std::vector<std::string> args) {
    // The program name becomes part of args, so args.size() is already the argc that main would
    // get.
    args.insert(args.begin(), "genesis");
    std::vector<char *> argv;
    // emplace_back returns the stored string, and a deque does not move its elements when it grows
    // at the end. The pointers in argv thus stay valid; in a vector, a short string's characters
    // could move along with the string.
    for (const std::string &a : args) argv.push_back(s_arg_store.emplace_back(a).data());
    // Ends the array as argv[argc] does in a real program. It goes into argv only, so args.size()
    // does not count it.
    argv.push_back(nullptr);
    Parsed p;
    // Options that are not given keep these defaults, which is what the tests compare with when
    // they expect 0 or null.
    run_options_defaults(&p.o);
    CaptureStderr();
    p.rc = cmdline_parse((int)args.size(), argv.data(), &p.o);
    // Runs only after a clean parse, as it judges combinations of values that the parser has
    // accepted. A parse error is thus not followed by a second message.
    if (p.rc == 0) p.rc = cmdline_cross_check(&p.o);
    p.err = GetCapturedStderr();
    // Closes the stream that the options opened. The copy in p.o still holds the old pointer, so
    // tests must not use it.
    if (p.o.present_hash_file) fclose(p.o.present_hash_file);
    return p;
}

// Runs in the child process of a death test. The exit with 3 is reached only if the parser
// returns, so an exit code of 0 proves that help itself ended the program.
void help_then_exit() {
    RunOptions o;
    run_options_defaults(&o);
    char *argv[] = {s_arg_store.emplace_back("genesis").data(), s_arg_store.emplace_back("-h").data(), nullptr};
    cmdline_parse_or_exit(2, argv, &o);
    exit(3);
}

// --help and -h list every option of the command line and end the program
// with 0, whatever follows; nothing starts. The options are the command
// line's as documented, written out here by hand.
TEST(CommandLine, HelpListsEveryOptionAndEndsTheProgram) {
    const char *const kDocumented[] = {
        "--capture-frame N", "--capture-present-hashes FILE", "--capture-out DIR", "--measure-size WxH",
        "--capture-size WxH", "--capture-from N", "--capture-to N", "--capture-every N", "--capture-wav FILE",
        "--exit-at-frame N", "--load-state FILE", "--max-frames N", "--runtime-uncapped", "--measure-runtime N",
        "--benchmark N", "--framelog FILE", "--turbo", "--launcher", "--replay-diagnostic FILE", "--no-launcher",
        "--port N", "--target-fps X", "--snd-dump-frame N", "--snd-dump-vint N", "--psg-vol-div N",
        "--script-start N", "--script-right N", "--mem-write-log SPEC", "--wav FILE", "--pacing MODE",
        "--pacing=MODE", "--interlace-display MODE", "--interlace-display=MODE", "--hash-frames N",
        "--hash-on-mode", "--input-script FILE", "--exec-coverage-out FILE", "--yield-log", "--fresh-evidence",
        "--audio-backend=NAME", "--widescreen", "--help", "-h",
    };
    for (const char *asked : {"--help", "-h"}) {
        // Help is asked for alone, between an image and an unknown option, and before an option
        // that lacks its value. The empty stderr below shows that what follows help is neither
        // warned about nor refused.
        for (const std::vector<std::string> &args :
             {std::vector<std::string>{asked}, {"image.bin", asked, "--frobnicate"}, {asked, "--benchmark"}}) {
            std::vector<char *> argv{s_arg_store.emplace_back("genesis").data()};
            for (const std::string &a : args) argv.push_back(s_arg_store.emplace_back(a).data());
            RunOptions o;
            run_options_defaults(&o);
            ::testing::internal::CaptureStdout();
            CaptureStderr();
            EXPECT_EQ(cmdline_parse((int)argv.size(), argv.data(), &o), kCmdlineHelp) << asked;
            const std::string out = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(GetCapturedStderr(), "") << asked;
            EXPECT_EQ(out.rfind("Usage: genesis [options] [rom.bin]\n", 0), 0u) << out;
            std::vector<std::string> listed;
            // An option's line starts with a newline and two spaces, and its name runs to the next
            // pair of spaces, so the single space in "--port N" stays inside the name. The offset
            // of 3 skips the newline and the two spaces.
            for (size_t at = out.find("\n  "); at != std::string::npos; at = out.find("\n  ", at + 1)) {
                const size_t start = at + 3, end = out.find("  ", start);
                listed.push_back(out.substr(start, end - start));
            }
            for (const char *option : kDocumented)
                EXPECT_NE(std::find(listed.begin(), listed.end(), option), listed.end()) << option;
            // Each documented option was found above and the documented ones are all different, so
            // equal counts also rule out an extra or repeated entry in the help text.
            EXPECT_EQ(listed.size(), sizeof kDocumented / sizeof kDocumented[0]) << out;
        }
    }
    // The program ends there, with 0, before any image is looked for.
    EXPECT_EXIT(help_then_exit(), ::testing::ExitedWithCode(0), "");
}

TEST(CommandLine, OptionErrors) {
    // Messages shared by several cases stand here once. They are compared whole below, so a
    // changed range or wording in the parser has to be changed here too.
    const char *kFrames = "--capture-frame needs increasing positive frame numbers\n";
    const char *kMeasure = "--measure-runtime requires a frame count from 1 to 1000000\n";
    const char *kCombine = "--capture-* cannot combine with --benchmark/--measure-runtime\n";
    const char *kPort = "--port requires a number from 1 to 65535\n";
    const char *kFps = "--target-fps requires a rate from 1 to 100000 frames per second\n";
    const char *kMeasureSize = "--measure-size requires WxH, each side a number from 64 to 16384\n";
    const char *kCaptureSize = "--capture-size requires WxH, each side a number from 64 to 16384\n";
    const struct {
        // Options that exclude each other appear in both orders in some cases, such as
        // --max-frames before --measure-runtime and --turbo after it, because the outcome must not
        // depend on which comes first. The number 4294967296 is 2 to the 32nd, one more than an
        // unsigned 32-bit frame number holds.
        std::vector<std::string> args;
        int rc;
        const char *message;
    } cases[] = {
        {{"--capture-frame", "5", "--capture-frame", "5"}, 2, kFrames},
        {{"--capture-frame", "5", "--capture-frame", "4"}, 2, kFrames},
        {{"--capture-frame", "0"}, 2, kFrames},
        {{"--capture-frame", "-1"}, 2, kFrames},
        {{"--capture-frame", "12x"}, 2, kFrames},
        {{"--capture-frame", "4294967296"}, 2, kFrames},
        // A size is exactly WxH, both sides in 64..16384, and a refusal says so.
        {{"--measure-size", "640x480x"}, 2, kMeasureSize},
        {{"--measure-size", "63x480"}, 2, kMeasureSize},
        {{"--measure-size", "640"}, 2, kMeasureSize},
        {{"--measure-size", "640x480junk"}, 2, kMeasureSize},
        {{"--capture-size", "640x16385"}, 2, kCaptureSize},
        {{"--capture-size", "x480"}, 2, kCaptureSize},
        {{"--capture-size", "640x480junk"}, 2, kCaptureSize},
        {{"--capture-size", "640x"}, 2, kCaptureSize},
        {{"--capture-size", "+640x480"}, 2, kCaptureSize},
        {{"--capture-size", " 640x480"}, 2, kCaptureSize},
        {{"--capture-size", "640x-480"}, 2, kCaptureSize},
        {{"--capture-size", "640X480"}, 2, kCaptureSize},
        {{"--measure-runtime"}, 2, "--measure-runtime requires a positive frame count\n"},
        {{"--measure-runtime", "-5"}, 2, kMeasure},
        {{"--measure-runtime", "+5"}, 2, kMeasure},
        {{"--measure-runtime", ""}, 2, kMeasure},
        {{"--measure-runtime", "1000001"}, 2, kMeasure},
        {{"--measure-runtime", "99999999999999999999999"}, 2, kMeasure},
        {{"--benchmark"}, 2, "--benchmark requires a frame count from 1 to 2147483647\n"},
        {{"--benchmark", "0"}, 2, "--benchmark requires a frame count from 1 to 2147483647\n"},
        {{"--benchmark", "-3"}, 2, "--benchmark requires a frame count from 1 to 2147483647\n"},
        {{"--widescreen"}, 2,
         "--widescreen is no longer an option: widescreen is set on the launcher's Settings page or in settings.ini "
         "([video] widescreen = 1)\n"},
        {{"--measure-runtime", "10", "--turbo"}, 2,
         "--measure-runtime cannot combine with --benchmark, --turbo or --max-frames\n"},
        {{"--max-frames", "3", "--measure-runtime", "10"}, 2,
         "--measure-runtime cannot combine with --benchmark, --turbo or --max-frames\n"},
        {{"--measure-runtime", "10", "--capture-wav", "a.wav"}, 2, kCombine},
        {{"--benchmark", "10", "--capture-size", "640x480"}, 2, kCombine},
        {{"--runtime-uncapped"}, 2, "--runtime-uncapped requires --measure-runtime\n"},
        {{"--capture-out", "frames"}, 2, "capture mode needs --exit-at-frame, --capture-to or --max-frames\n"},
        // An empty output directory would have put the frames into "/".
        {{"--capture-out", "", "--max-frames", "5"}, 2, "--capture-out requires a directory\n"},
        // A frame limit that is not a count is not "no limit".
        {{"--max-frames", "-1"}, 2, "--max-frames requires a frame count from 0 to 2147483647\n"},
        {{"--max-frames", "abc"}, 2, "--max-frames requires a frame count from 0 to 2147483647\n"},
        {{"--max-frames", ""}, 2, "--max-frames requires a frame count from 0 to 2147483647\n"},
        // A port outside 16 bits would listen on another one.
        {{"--port", "70000"}, 2, kPort},
        {{"--port", "65536"}, 2, kPort},
        {{"--port", "-1"}, 2, kPort},
        {{"--port", "0"}, 2, kPort},
        {{"--port", "abc"}, 2, kPort},
        {{"--port", "4378x"}, 2, kPort},
        {{"--port", "99999999999999999999"}, 2, kPort},
        {{"--port", ""}, 2, kPort},
        // A rate a frame pacer cannot keep: one frame would hold a quit
        // for seconds, or the wait would be shorter than its sleeps.
        {{"--target-fps", "0.05"}, 2, kFps},
        {{"--target-fps", "0.001"}, 2, kFps},
        {{"--target-fps", "0"}, 2, kFps},
        {{"--target-fps", "-60"}, 2, kFps},
        {{"--target-fps", "100000.01"}, 2, kFps},
        {{"--target-fps", "nan"}, 2, kFps},
        {{"--target-fps", "60fps"}, 2, kFps},
        {{"--target-fps", ""}, 2, kFps},
        // Capture frames with nothing to capture them into.
        {{"--capture-frame", "5", "--max-frames", "9"}, 2,
         "--capture-frame needs a capture output (--capture-out or --capture-present-hashes)\n"},
    };
    for (const auto &c : cases) {
        Parsed p = run(c.args);
        std::string joined;
        // Rebuilds the command line for the failure text, since all cases share the two
        // expectations below.
        for (const std::string &a : c.args) joined += a + " ";
        EXPECT_EQ(p.rc, c.rc) << joined;
        // Equality and not a search: a second line on stderr fails the case as well.
        EXPECT_EQ(p.err, c.message) << joined;
    }
}

TEST(CommandLine, SixtyFourCaptureFramesAtMost) {
    std::vector<std::string> args;
    for (int i = 1; i <= 64; i++) {
        args.push_back("--capture-frame");
        // The frames are 10, 20 and so on up to 640, since the numbers have to increase from one
        // option to the next.
        args.push_back(std::to_string(i * 10));
    }
    // A capture run needs an output and an end. Without these two options the cross-check would
    // refuse the list for another reason than its length.
    args.insert(args.end(), {"--capture-out", ::testing::TempDir(), "--max-frames", "700"});
    Parsed ok = run(args);
    EXPECT_EQ(ok.rc, 0) << ok.err;
    EXPECT_EQ(ok.o.capture_frame_count, 64);
    // The last of the 64 slots holds 64 * 10 = 640.
    EXPECT_EQ(ok.o.capture_frames[63], 640u);
    // 9999 is greater than 640 and so keeps the order; what is wrong with it is that it is the
    // 65th frame.
    args.insert(args.end(), {"--capture-frame", "9999"});
    EXPECT_EQ(run(args).rc, 2);
}

TEST(CommandLine, PresentHashFileThatCannotOpen) {
    // The folder does not exist, so the file cannot be created. The message has to begin with the
    // path; the system's reason after it is left open.
    std::string bad = ::testing::TempDir() + "no_such_dir/hashes.txt";
    Parsed p = run({"--capture-present-hashes", bad, "--max-frames", "2"});
    EXPECT_EQ(p.rc, 2);
    EXPECT_EQ(p.err.rfind(bad + ": ", 0), 0u) << p.err;
}

// A mistyped command line made the ROM the present-hash file's value and
// emptied it while the options were still being read.
TEST(CommandLine, NoOutputFileIsTouchedBeforeEveryOptionChecksOut) {
    // The process id keeps test programs that run at the same time from using each other's files.
    const std::string rom = ::testing::TempDir() + "rom_" + std::to_string(getpid()) + ".bin";
    const std::string bytes(4096, 'R');
    std::ofstream(rom, std::ios::binary) << bytes;
    // A missing file gives -1 and an emptied one 0, so either kind of damage differs from the 4096
    // bytes written.
    auto size = [&] {
        struct stat st;
        return stat(rom.c_str(), &st) == 0 ? (long)st.st_size : -1L;
    };
    // The image became the option's value; the run lacks a frame limit.
    Parsed p = run({"--no-launcher", "--capture-present-hashes", rom});
    EXPECT_EQ(p.rc, 2);
    EXPECT_EQ(size(), (long)bytes.size());
    // Named both as the ROM and as an output: refused with a message.
    for (const char *option : {"--capture-present-hashes", "--framelog", "--wav", "--capture-wav"}) {
        p = run({rom, option, rom, "--max-frames", "3"});
        EXPECT_EQ(p.rc, 2) << option;
        // Only a part of the message is compared, as the text before it varies with the option and
        // the path.
        EXPECT_NE(p.err.find("refusing to overwrite it"), std::string::npos) << option << p.err;
        EXPECT_EQ(size(), (long)bytes.size()) << option;
    }
    // A later option error leaves an existing output file alone as well.
    const std::string hashes = ::testing::TempDir() + "hashes_" + std::to_string(getpid()) + ".txt";
    std::ofstream(hashes) << "kept\n";
    // The bad frame number comes after the output file. A parser that opened the file as soon as
    // it met the option would have emptied it by the time it found the error.
    p = run({rom, "--capture-present-hashes", hashes, "--max-frames", "3", "--capture-frame", "0"});
    EXPECT_EQ(p.rc, 2);
    std::ifstream in(hashes);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "kept");
    std::remove(hashes.c_str());
    std::remove(rom.c_str());
}

TEST(CommandLine, CaptureRunsAndTheFrameLimit) {
    // Neither of the nested folders exists yet, so the run has to create the whole chain and not
    // just the last part.
    std::string dir = ::testing::TempDir() + "cap_" + std::to_string(getpid()) + "/a/b";
    Parsed p = run({"--capture-out", dir, "--capture-to", "99", "--capture-every", "0", "rom.bin"});
    ASSERT_EQ(p.rc, 0) << p.err;
    EXPECT_EQ(p.o.capture_mode, 1);
    // Frames count from 0 and --capture-to names the last one kept, so 99 means 100 frames.
    EXPECT_EQ(p.o.frame_limit, 100u);
    // A step of 0 is accepted and becomes 1, which keeps every frame.
    EXPECT_EQ(p.o.capture_every, 1u);
    EXPECT_EQ(p.o.turbo, 1);
    EXPECT_EQ(p.o.no_launcher, 1);
    struct stat st;
    EXPECT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    rmdir(dir.c_str());
    // Cutting 2 characters from the path drops "/b" and cutting 4 drops "/a/b". The innermost
    // folder has to go first because rmdir removes only empty ones.
    rmdir(dir.substr(0, dir.size() - 2).c_str());
    rmdir(dir.substr(0, dir.size() - 4).c_str());

    // Exit-at-frame wins over max frames, which wins over capture-to.
    p = run({"--capture-size", "640x480", "--capture-to", "9", "--max-frames", "50", "--exit-at-frame", "7"});
    ASSERT_EQ(p.rc, 0) << p.err;
    EXPECT_EQ(p.o.capture_w, 640);
    EXPECT_EQ(p.o.capture_h, 480);
    // --capture-to 9 alone would give 10 and --max-frames 50; the exit frame is taken as it
    // stands.
    EXPECT_EQ(p.o.frame_limit, 7u);
    // The ends of a size's range are taken.
    p = run({"--capture-size", "64x16384", "--max-frames", "5"});
    ASSERT_EQ(p.rc, 0) << p.err;
    EXPECT_EQ(p.o.capture_w, 64);
    EXPECT_EQ(p.o.capture_h, 16384);
    p = run({"--capture-wav", "a.wav", "--capture-to", "9", "--max-frames", "50"});
    // 50 and not the 10 that --capture-to 9 would give.
    EXPECT_EQ(p.o.frame_limit, 50u);

    // The capture window alone is not a capture run.
    p = run({"--capture-from", "10", "--capture-to", "20"});
    ASSERT_EQ(p.rc, 0);
    EXPECT_EQ(p.o.capture_mode, 0);
    EXPECT_EQ(p.o.frame_limit, 0u);
    // The window's start is still stored although no capture runs.
    EXPECT_EQ(p.o.capture_from, 10u);
}

TEST(CommandLine, MeasurementAndBenchmarkRuns) {
    Parsed p = run({"--measure-runtime", "300", "--runtime-uncapped", "--measure-size", "800x600"});
    ASSERT_EQ(p.rc, 0) << p.err;
    // The measured frame count becomes the frame limit, and this is also why --max-frames cannot
    // be given along with it.
    EXPECT_EQ(p.o.frame_limit, 300u);
    EXPECT_EQ(p.o.no_launcher, 1);
    EXPECT_EQ(p.o.measure_w, 800);
    p = run({"--benchmark", "50"});
    ASSERT_EQ(p.rc, 0);
    // A benchmark switches turbo on by itself, which the measuring run above is not checked for.
    EXPECT_EQ(p.o.turbo, 1);
    EXPECT_EQ(p.o.no_launcher, 1);
    EXPECT_EQ(p.o.frame_limit, 50u);
    EXPECT_EQ(p.o.benchmark_count, 50);
}

TEST(CommandLine, ValuesAndUnknownOptions) {
    Parsed p = run({"game.bin", "--frobnicate", "--pacing=", "--interlace-display", "full",
                    "--psg-vol-div", "100", "--audio-backend=sdl", "--widescreen=fit", "-", "--frobnicate2"});
    ASSERT_EQ(p.rc, 0);
    // "--pacing=" gives an empty text and not a null pointer, and no message is expected for it
    // below. Null would mean that the option was not given.
    ASSERT_NE(p.o.pacing_text, nullptr);
    EXPECT_STREQ(p.o.pacing_text, "");
    EXPECT_STREQ(p.o.interlace_text, "full");
    // The refused divisor is stored as 0 and not as the 8 named in the message, so 0 stands for
    // "use the default".
    EXPECT_EQ(p.o.psg_vol_div, 0);
    // Without --port the field stays 0. The option itself refuses 0, so the two cannot be
    // confused.
    EXPECT_EQ(p.o.port, 0);
    // The lines come in the order of the arguments. A lone "-" counts as an unknown option and not
    // as an image, and "--widescreen=fit" is unknown although the bare "--widescreen" is an error
    // that stops the run.
    EXPECT_EQ(p.err,
              "ignoring unknown option --frobnicate (--help lists the options)\n"
              "--psg-vol-div: '100' is not allowed (a whole number from 1 to 64); using 8\n"
              "--audio-backend is no longer an option (there is one sound output); ignoring it\n"
              "ignoring unknown option --widescreen=fit (--help lists the options)\n"
              "ignoring unknown option - (--help lists the options)\n"
              "ignoring unknown option --frobnicate2 (--help lists the options)\n");
    // A mistyped option is still ignored, but said, so its value taken as
    // the ROM path is no riddle.
    p = run({"--max-frame", "30"});
    ASSERT_EQ(p.rc, 0);
    // With --max-frame unknown, nothing consumes "30", so it is left over as a plain argument and
    // becomes the image's path.
    EXPECT_STREQ(p.o.rom_path, "30");
    EXPECT_EQ(p.o.max_frames, 0);
    EXPECT_EQ(p.err, "ignoring unknown option --max-frame (--help lists the options)\n");

    // A value option consumes the next argument whatever it looks like.
    p = run({"--wav", "--turbo", "--psg-vol-div", "16", "--pacing", "accurate"});
    // "--turbo" was taken as the file name of --wav, so turbo itself was never switched on.
    EXPECT_EQ(p.o.turbo, 0);
    EXPECT_EQ(p.o.psg_vol_div, 16);
    EXPECT_STREQ(p.o.pacing_text, "accurate");
    EXPECT_EQ(p.err, "");  // a divisor it takes is not said
    p = run({"--port", "65535"});
    EXPECT_EQ(p.o.port, 65535);
    EXPECT_EQ(p.rc, 0);
}

// Every number and mode the command line takes is held to its option's
// range, whole: a value outside is said in one line naming the option as
// typed and the values taken. A value that decides what the run does stops
// it (exit 2); a preference is said and its default used. The ranges are the
// fields' own: frame indices are unsigned 32-bit, counts signed 32-bit.
TEST(CommandLine, EachValueIsHeldToItsOptionsRange) {
    const struct {
        std::vector<std::string> args;
        int rc;
        std::string err;
        // Null where the run stops and no value takes effect. A refused preference leaves an empty
        // text or 0 behind and not the default's name, so that is what these checks look for.
        bool (*holds)(const RunOptions &);  // the value in effect
    } cases[] = {
        {{"--capture-from", "-1"}, 2, "--capture-from requires a frame number from 0 to 4294967295\n", nullptr},
        {{"--capture-from", "4294967296"}, 2, "--capture-from requires a frame number from 0 to 4294967295\n",
         nullptr},
        {{"--capture-from", "4294967295"}, 0, "", [](const RunOptions &o) { return o.capture_from == 4294967295u; }},
        {{"--capture-to", "xyz"}, 2, "--capture-to requires a frame number from 0 to 4294967295\n", nullptr},
        {{"--capture-to", "0"}, 0, "", [](const RunOptions &o) { return o.capture_to == 0 && o.capture_to_given; }},
        {{"--capture-every", "-1"}, 2, "--capture-every requires a frame count from 0 to 4294967295\n", nullptr},
        {{"--exit-at-frame", "1e3"}, 2, "--exit-at-frame requires a frame number from 0 to 4294967295\n", nullptr},
        {{"--script-start", "abc"}, 2, "--script-start requires a frame number from 0 to 2147483647\n", nullptr},
        {{"--script-start", "12x"}, 2, "--script-start requires a frame number from 0 to 2147483647\n", nullptr},
        {{"--script-start", "2147483647"}, 0, "",
         [](const RunOptions &o) { return o.script_start_frame == 2147483647; }},
        {{"--script-right", "-5"}, 2, "--script-right requires a frame number from 0 to 2147483647\n", nullptr},
        {{"--script-right", " 7"}, 2, "--script-right requires a frame number from 0 to 2147483647\n", nullptr},
        {{"--hash-frames", "-1"}, 2, "--hash-frames requires a frame count from 0 to 2147483647\n", nullptr},
        {{"--snd-dump-frame", "x"}, 2, "--snd-dump-frame requires a frame number from 0 to 2147483647\n", nullptr},
        {{"--snd-dump-vint", "-2"}, 2, "--snd-dump-vint requires a whole number from 0 to 2147483647\n", nullptr},
        // Beyond 32 bits a count is not the largest count, nor 5abc five.
        {{"--max-frames", "99999999999"}, 2, "--max-frames requires a frame count from 0 to 2147483647\n", nullptr},
        {{"--benchmark", "5abc"}, 2, "--benchmark requires a frame count from 1 to 2147483647\n", nullptr},
        {{"--measure-runtime", "10x"}, 2, "--measure-runtime requires a frame count from 1 to 1000000\n", nullptr},
        // A window that ends before it starts would keep nothing.
        {{"--capture-from", "10", "--capture-to", "5"}, 2,
         "--capture-to 5 is before --capture-from 10: no frame would be kept\n", nullptr},
        {{"--capture-from", "5", "--capture-to", "5"}, 0, "",
         [](const RunOptions &o) { return o.capture_from == 5 && o.capture_to == 5; }},
        // Preferences: said, and the default used.
        {{"--psg-vol-div", "5abc"}, 0, "--psg-vol-div: '5abc' is not allowed (a whole number from 1 to 64); using 8\n",
         [](const RunOptions &o) { return o.psg_vol_div == 0; }},
        {{"--pacing", "bogus"}, 0, "--pacing: 'bogus' is not allowed (fiber or accurate); using fiber\n",
         [](const RunOptions &o) { return o.pacing_text && !o.pacing_text[0]; }},
        {{"--pacing=fast"}, 0, "--pacing: 'fast' is not allowed (fiber or accurate); using fiber\n",
         [](const RunOptions &o) { return o.pacing_text && !o.pacing_text[0]; }},
        {{"--interlace-display=bogus"}, 0,
         "--interlace-display: 'bogus' is not allowed (tv, raw, original, squash, full or expanded); using tv\n",
         [](const RunOptions &o) { return o.interlace_text && !o.interlace_text[0]; }},
        {{"--interlace-display", "expanded"}, 0, "",
         [](const RunOptions &o) { return o.interlace_text && std::string(o.interlace_text) == "expanded"; }},
        {{"--pacing=accurate"}, 0, "",
         [](const RunOptions &o) { return o.pacing_text && std::string(o.pacing_text) == "accurate"; }},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.args;
        // The image goes into the copy only. c.args[0] below is thus still the option, and the
        // failure text names it.
        args.insert(args.begin(), "game.bin");
        Parsed p = run(args);
        EXPECT_EQ(p.rc, c.rc) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(p.err, c.err) << c.args[0] << " " << c.args.back();
        if (c.holds) {
            EXPECT_TRUE(c.holds(p.o)) << c.args[0] << " " << c.args.back();
        }
    }
}

// --help says each option's values as the parser holds them.
TEST(CommandLine, HelpSaysEachOptionsValues) {
    ::testing::internal::CaptureStdout();
    cmdline_print_help(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The strings end in a newline, so the values have to be the last thing said on the option's
    // line.
    for (const char *said : {"; N: a frame number from 0 to 4294967295\n", "; N: a number from 1 to 65535\n",
                             "; MODE fiber or accurate\n", "; N: a whole number from 1 to 64\n",
                             "; WxH: each side a number from 64 to 16384\n"})
        EXPECT_NE(out.find(said), std::string::npos) << said << "\n" << out;
}

// --help gives the replay check's exit codes the README's table gives, each
// with the same first words.
TEST(CommandLine, HelpGivesTheReplayChecksCodesAsTheReadme) {
    std::ifstream in(GENESIS_README);
    ASSERT_TRUE(in) << GENESIS_README;
    std::string line;
    std::vector<std::string> readme;  // the table's codes
    bool table = false;
    while (std::getline(in, line)) {
        // Reading starts at the table's heading and stops at the first empty line after it, so
        // numbers elsewhere in the README do not count.
        if (line == "| code | the check's last line |") table = true;
        if (!table) continue;
        if (line.empty()) break;
        int code = -1;
        // Rows without a number in the first column, such as the heading, do not match the pattern
        // and are skipped.
        if (std::sscanf(line.c_str(), "| %d |", &code) == 1) readme.push_back(std::to_string(code));
    }
    // Compares the order as well as the set. An empty list means that the heading was not found as
    // it is written above.
    ASSERT_EQ(readme, (std::vector<std::string>{"0", "1", "2", "3"}));
    ::testing::internal::CaptureStdout();
    cmdline_print_help(stdout);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const size_t at = out.find("--replay-diagnostic FILE");
    ASSERT_NE(at, std::string::npos) << out;
    // Cuts out this option's entry alone, up to the next line that starts another option, so that
    // a cause mentioned under a different option does not count.
    const std::string said = out.substr(at, out.find("\n  -", at) - at);
    // The causes, as both say them.
    for (const char *cause : {"0: every frame matched", "1: the replay is another ROM's, or its checkpoints are out "
                              "of order", "2: a frame diverged, or the replay cannot be played", "3: incomplete"})
        EXPECT_NE(said.find(cause), std::string::npos) << cause << "\n" << said;
    // The loop above may have run into the end of the file. The error flags have to be cleared
    // before the stream can be rewound and read again from the start.
    in.clear();
    in.seekg(0);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char *cause : {"| 1 | the replay is another ROM's, or its checkpoints are out of order",
                              "| 2 | the first divergence", "why the replay cannot be played"})
        EXPECT_NE(text.find(cause), std::string::npos) << cause;
}

// A second image, most often the value of a mistyped option, stops the run
// before either is opened; a value that only looks like a name does not.
TEST(CommandLine, TwoImagesAreAnError) {
    // In the first case the unknown option leaves its "100" behind, which then counts as a second
    // image; both messages are expected, the warning first. In the last two cases the names belong
    // to options that take a value, so one image remains.
    const struct {
        std::vector<std::string> args;
        int rc;
        const char *rom;
        std::string err;
    } cases[] = {
        {{"image.bin", "--max-frame", "100"}, 2, "image.bin",
         "ignoring unknown option --max-frame (--help lists the options)\n"
         "two ROM images named, 'image.bin' and '100': name one (the second "
         "may be the value of a mistyped option)\n"},
        {{"a.bin", "b.bin"}, 2, "a.bin",
         "two ROM images named, 'a.bin' and 'b.bin': name one (the second may be the value of a mistyped option)\n"},
        {{"--max-frames", "100", "image.bin"}, 0, "image.bin", ""},
        {{"image.bin", "--load-state", "slot.bin", "--input-script", "keys.txt"}, 0, "image.bin", ""},
    };
    for (const auto &c : cases) {
        Parsed p = run(c.args);
        EXPECT_EQ(p.rc, c.rc) << c.args[0] << " " << c.args[1];
        // The first image stays stored even when the run is refused.
        EXPECT_STREQ(p.o.rom_path, c.rom) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(p.err, c.err) << c.args[0] << " " << c.args[1];
    }
}

// A value option written last (a command line built from an empty variable)
// is an error naming it, not an option left out.
TEST(CommandLine, AValueOptionWrittenLastIsAnError) {
    const char *kOptions[] = {"--input-script", "--load-state", "--max-frames", "--port", "--replay-diagnostic",
                              "--capture-out",  "--wav",        "--pacing",     "--capture-frame", "--exec-coverage-out"};
    for (const char *option : kOptions) {
        // The option stands last on purpose; anywhere else it would consume the argument after it.
        // The image and --turbo before it show that the error does not depend on an empty command
        // line.
        Parsed p = run({"game.bin", "--turbo", option});
        EXPECT_EQ(p.rc, 2) << option;
        EXPECT_EQ(p.err, std::string(option) + " requires a value\n") << option;
    }
}

// Ignores the exit code on purpose: the decision is made from the options as they stand, also
// after a parse that failed.
int considered(const std::vector<std::string> &args, int env_no_launcher) {
    Parsed p = run(args);
    return launcher_considered(&p.o, env_no_launcher);
}

TEST(CommandLine, LauncherConsidered) {
    EXPECT_EQ(considered({}, 0), 1);
    // --port without a value fails to parse and leaves the port at 0, so nothing speaks against
    // the launcher. With 5000 it is among the blockers below.
    EXPECT_EQ(considered({"--port"}, 0), 1);
    EXPECT_EQ(considered({"--launcher"}, 0), 1);
    // The second argument is enough by itself to rule the launcher out, with no option given.
    EXPECT_EQ(considered({}, 1), 0);
    // Each list is tried alone, so every one of these options has to rule the launcher out without
    // help from another.
    const std::vector<std::vector<std::string>> blockers = {
        {"rom.bin"},           {"--input-script", "s"}, {"--hash-on-mode"},       {"--wav", "w"},
        {"--mem-write-log", "x"}, {"--target-fps", "50"}, {"--snd-dump-frame", "3"}, {"--script-start", "1"},
        {"--script-right", "1"}, {"--max-frames", "5"},  {"--snd-dump-vint", "2"},  {"--hash-frames", "1"},
        {"--no-launcher"},     {"--turbo"},            {"--port", "5000"},       {"--replay-diagnostic", "r"},
        {"--benchmark", "4"},
    };
    for (const auto &args : blockers) EXPECT_EQ(considered(args, 0), 0) << args[0];
}

TEST(CommandLineDeath, ParseOrExitUsesTheExitCode) {
    auto go = [](std::vector<std::string> args) {
        args.insert(args.begin(), "genesis");
        std::vector<char *> argv;
        // The pointers lead into the lambda's own args, which is enough here because the process
        // ends before the lambda returns.
        for (std::string &a : args) argv.push_back(a.data());
        RunOptions o;
        run_options_defaults(&o);
        cmdline_parse_or_exit((int)argv.size(), argv.data(), &o);
        // Reached only when the parser returns. The code 77 is thus the sign of an accepted
        // command line in the last case below.
        exit(77);
    };
    // The last argument is a pattern searched for in the child's stderr, so the start of the
    // message is enough.
    EXPECT_EXIT(go({"--measure-size", "1x1"}), ::testing::ExitedWithCode(2), "--measure-size requires WxH");
    EXPECT_EXIT(go({"--runtime-uncapped"}), ::testing::ExitedWithCode(2), "requires --measure-runtime");
    EXPECT_EXIT(go({"rom.bin"}), ::testing::ExitedWithCode(77), "");
}

// A scripted desktop: one entry per picker command, in order.
struct FakePicker {
    int opened;  // the pipe opened and a line came
    const char *line;
    int status;
};
std::vector<FakePicker> s_fake;
std::vector<std::string> s_commands_run;

// Follows the contract of the real runner: 1 when a line was read and 0 otherwise, with the exit
// status handed out separately.
int fake_run(const char *command, char *line, size_t cap, int *exit_status) {
    // Taken before the command is logged, so the first command gets entry 0, the second entry 1,
    // and so on.
    size_t i = s_commands_run.size();
    s_commands_run.push_back(command);
    // Past the end of the script the status is left untouched. An empty s_fake thus acts like a
    // desktop on which no command reports anything.
    if (i >= s_fake.size()) return 0;
    *exit_status = s_fake[i].status;  // the pipe's runner gives it without a line too
    if (!s_fake[i].opened) return 0;
    snprintf(line, cap, "%s", s_fake[i].line);
    return 1;
}

TEST(FilePicker, FirstCountingCommandWins) {
    // The first answer has a path but exit status 1, the second has status 0 but only a line end.
    // The third has both and wins, so the fourth must not be asked.
    s_fake = {{1, "/home/me/a.bin\n", 1}, {1, "\r\n", 0}, {1, "/home/me/my rom.md\r\n", 0}, {1, "/x\n", 0}};
    s_commands_run.clear();
    char out[kPickedPathSize];
    ASSERT_EQ(file_picker_pick(out, fake_run), 1);
    // The carriage return and newline are gone, while the space inside the name stays.
    EXPECT_STREQ(out, "/home/me/my rom.md");
    // Three commands ran, one for each answer up to the winning one. The checks below also fix the
    // order in which the programs are tried.
    ASSERT_EQ(s_commands_run.size(), 3u);
    EXPECT_EQ(s_commands_run[0].find("command -v zenity"), 0u);
    EXPECT_EQ(s_commands_run[1].find("command -v kdialog"), 0u);
    EXPECT_EQ(s_commands_run[2].find("command -v qarma"), 0u);

    // None of these counts: two commands gave no line, one gave an empty line, and the last gave a
    // path but ended with 127.
    s_fake = {{0, "", 0}, {0, "", 0}, {1, "", 0}, {1, "/y\n", 127}};
    s_commands_run.clear();
    EXPECT_EQ(file_picker_pick(out, fake_run), 0);
    EXPECT_EQ(s_commands_run.size(), 4u);
    // With nothing chosen the buffer is emptied, so the path from the first half of the test does
    // not linger in it.
    EXPECT_STREQ(out, "");
}

TEST(FilePicker, PopenRunnerReadsFirstLineAndStatus) {
    char line[kPickedPathSize];
    int status = -9;
    ASSERT_EQ(file_picker_run_popen("printf '/a b/c.bin\\nsecond\\n'; exit 3", line, sizeof line, &status), 1);
    // The runner keeps the newline and drops the second line. Taking the line end off is left to
    // file_picker_pick.
    EXPECT_STREQ(line, "/a b/c.bin\n");
    // The plain exit code, and not the encoded status that pclose returns.
    EXPECT_EQ(status, 3);
    // The command succeeds but prints nothing, and the result depends on the line and not on the
    // status.
    EXPECT_EQ(file_picker_run_popen("true", line, sizeof line, &status), 0);
}

// Runs the search for an image with a path cache of its own and scripted pickers. Each test sets
// o_, g_app_config, the cache file or s_fake and then calls resolve(), which also keeps the
// messages in err_.
class ResolveRom : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = ::testing::TempDir() + "resolve_" + std::to_string(getpid());
        cfg_path_ = base + ".cfg";
        rom_path_ = base + ".bin";
        // A file left by an earlier run with the same process id would otherwise act as a cached
        // path or as an image that opens.
        std::remove(cfg_path_.c_str());
        std::remove(rom_path_.c_str());
        // g_app_config is global and some tests set skip_launcher in it, so every test has to
        // start from the defaults.
        app_config_set_defaults();
        run_options_defaults(&o_);
        s_fake.clear();
        s_commands_run.clear();
        // The launcher window cannot open here: the run reports so.
        launcher_entry_set_window_run([](const char *, TarvexLauncherCSettings *, const TarvexLauncherCConfig *,
                                         const char *, const char *) { return 2; });
    }
    void TearDown() override {
        std::remove(cfg_path_.c_str());
        std::remove(rom_path_.c_str());
        // Takes the function set in SetUp out again, so that tests outside this fixture do not run
        // with it.
        launcher_entry_set_window_run(nullptr);
    }
    int resolve() {
        CaptureStderr();
        // In these tests -1 means that a path was found and start-up goes on; 1 is the result when
        // no image could be named.
        int rc = host_resolve_rom_path(&o_, &g_app_config, 0, "Title", "settings.ini", cfg_path_.c_str(), fake_run);
        err_ = GetCapturedStderr();
        return rc;
    }
    std::string cfg_path_, rom_path_, err_;
    RunOptions o_;
};

TEST_F(ResolveRom, GivenPathIsKept) {
    o_.rom_path = "given.bin";
    EXPECT_EQ(resolve(), -1);
    EXPECT_STREQ(o_.rom_path, "given.bin");
    EXPECT_TRUE(s_commands_run.empty());
}

TEST_F(ResolveRom, SkipLauncherUsesCachedPathThatOpens) {
    // The cached path counts only if it can be opened, so the image has to exist. Its content does
    // not matter here.
    std::ofstream(rom_path_) << "rom";
    std::ofstream(cfg_path_) << rom_path_ << "\n";
    g_app_config.skip_launcher = 1;
    EXPECT_EQ(resolve(), -1);
    // The cache file holds the path with a newline after it, and the path taken from it has none.
    EXPECT_EQ(std::string(o_.rom_path), rom_path_);
    EXPECT_TRUE(s_commands_run.empty());
}

TEST_F(ResolveRom, StaleCachedPathFallsThroughToPickers) {
    std::ofstream(cfg_path_) << rom_path_ << "\n";  // the ROM file does not exist
    g_app_config.skip_launcher = 1;
    s_fake = {{1, "/picked/rom.bin\n", 0}};
    EXPECT_EQ(resolve(), -1);
    EXPECT_STREQ(o_.rom_path, "/picked/rom.bin");
    // The first command gave a usable path, so the other pickers were not asked.
    EXPECT_EQ(s_commands_run.size(), 1u);
}

TEST_F(ResolveRom, NoPickerPrintsUsage) {
    // s_fake is empty, so all four commands fail without a status. That is treated like a desktop
    // with no picker, hence the advice to install one.
    EXPECT_EQ(resolve(), 1);
    EXPECT_EQ(err_, "Usage: scripts/run <rom.bin>  (or install zenity/kdialog for a file picker)\n");
    EXPECT_EQ(s_commands_run.size(), 4u);
}

// A picker that ran and was cancelled (or could not show) chose nothing:
// the user is told so and how to name an image, not to install a picker.
TEST_F(ResolveRom, APickerThatChoseNothingSaysHowToNameAnImage) {
    const char *kChoseNothing = "No ROM image was chosen; name one on the command line: scripts/run <rom.bin>\n";
    const char *kUsage = "Usage: scripts/run <rom.bin>  (or install zenity/kdialog for a file picker)\n";
    const struct {
        const char *name;
        // A status of 127 is how a shell reports a command it did not find. One entry that differs
        // from it is enough to show that a picker is installed, even if the other three are
        // missing.
        std::vector<FakePicker> desktop;
        const char *message;
    } cases[] = {
        {"zenity cancelled", {{0, "", 1}, {0, "", 127}, {0, "", 127}, {0, "", 127}}, kChoseNothing},
        {"kdialog closed with an empty line", {{0, "", 127}, {1, "\n", 0}, {0, "", 127}, {0, "", 127}},
         kChoseNothing},
        {"none installed", {{0, "", 127}, {0, "", 127}, {0, "", 127}, {0, "", 127}}, kUsage},
    };
    for (const auto &c : cases) {
        s_fake = c.desktop;
        // Each case needs an empty log, because fake_run takes the log's length as the index into
        // s_fake.
        s_commands_run.clear();
        EXPECT_EQ(resolve(), 1) << c.name;
        EXPECT_EQ(err_, c.message) << c.name;
        // o_ is shared by all cases, so a path left behind by one would count as given in the
        // next.
        EXPECT_EQ(o_.rom_path, nullptr) << c.name;
    }
}

// The real commands through the pipe: a missing program ends its command
// with 127, one that is there and cancelled with its own status.
TEST(FilePicker, TheCommandsTellAMissingPickerFromACancelledOne) {
    const std::string bin = ::testing::TempDir() + "pickers_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    const char *old_path = getenv("PATH");
    // Copied, because the pointer from getenv may no longer be valid once setenv has changed the
    // variable.
    const std::string saved = old_path ? old_path : "";
    // The directory is still empty, so none of the picker programs can be found, whatever the
    // machine has installed.
    setenv("PATH", bin.c_str(), 1);
    for (const char *command : kFilePickerCommands) {
        char line[kPickedPathSize];
        // No exit code is negative, so 127 below must have been written by the runner.
        int status = -9;
        EXPECT_EQ(file_picker_run_popen(command, line, sizeof line, &status), 0) << command;
        EXPECT_EQ(status, 127) << command;
    }
    const std::string zenity = bin + "/zenity";
    // A zenity that starts and ends with 1 at once, as a cancelled dialog would. The other
    // programs are still missing.
    std::ofstream(zenity) << "#!/bin/sh\nexit 1\n";
    // Without the execute permission the shell would not run the script as a picker.
    ASSERT_EQ(chmod(zenity.c_str(), 0700), 0);
    RunOptions o;
    run_options_defaults(&o);
    // Keeps the launcher out of the way, so that the search goes on to the pickers.
    o.no_launcher = 1;
    CaptureStderr();
    // No runner is passed, so the commands go through the real pipe and not through fake_run.
    const int rc = host_resolve_rom_path(&o, &g_app_config, 1, "Title", "settings.ini", "rom.cfg", nullptr);
    const std::string err = GetCapturedStderr();
    // PATH is put back and the files are removed before the expectations.
    setenv("PATH", saved.c_str(), 1);
    std::remove(zenity.c_str());
    rmdir(bin.c_str());
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(err, "No ROM image was chosen; name one on the command line: scripts/run <rom.bin>\n");
}

}  // namespace
