// Feedback replays of the showcase program: recorded by the real executable
// and played back by it in a clean data directory, recorded in-process with
// state saves, loads and a rewind restore between frames and played back by a
// child process, tampered copies refused with their reasons, and the snapshot
// self-test of a running executable; a recording that stops says so once in
// the save box and plays back to where it stopped.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "evidence.h"
#include "feedback_replay.h"
#include "genesis_sim.h"
#include "host_runtime.h"
#include "host_run_util.h"
#include "identity_hash.h"
#include "load_hold.h"
#include "replay_c.h"
#include "save_states_screen.h"
#include "runner_paths.h"
#include "settings.h"
#include "snapshot.h"
#include "sram_persist.h"
#include "rewind_history.h"
#include "slot_files.h"
#include "states_screen.h"

namespace {

constexpr int kFrames = 60;
const char *const kSidecars[] = {"", ".sav", ".config.ini", ".mods.txt"};

std::string replay_in(const TempDir &dir) { return dir / "logs/QZ5-feedback.replay"; }

// A slot file of the showcase machine at frame 5, before the program writes
// its save RAM (made once per process).
const std::string &early_state() {
    static const std::string bytes = [] {
        TempDir dir;
        boot_showcase();
        GenesisSimHooks hooks{};
        GenesisSimInput in{};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(genesis_sim_step(&in, nullptr, &hooks), 1);
        EXPECT_EQ(runner_save_state_file((dir / "start.bin").c_str()), 1);
        return read_file(dir / "start.bin");
    }();
    return bytes;
}

// Records kFrames frames started with "--load-state" from that state.
RunResult record(const TempDir &dir, const char *exe = kExe) {
    write_file(dir / "start.bin", early_state());
    return run({kRom, "--load-state", dir / "start.bin", "--max-frames", std::to_string(kFrames)},
               {{"GENESIS_USER_DIR", dir.path.string()}}, exe);
}

void copy_replay(const std::string &replay, const TempDir &to) {
    for (const char *side : kSidecars) fs::copy_file(replay + side, to / (std::string("r.replay") + side));
}

RunResult play(const TempDir &dir, const std::map<std::string, std::string> &env = {}, const char *exe = kExe) {
    std::map<std::string, std::string> vars = env;
    vars["GENESIS_USER_DIR"] = dir.path.string();
    return run({kRom, "--replay-diagnostic", dir / "r.replay"}, vars, exe);
}

size_t count_of(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One recording shared by the cases of this program.
const TempDir &recording() {
    static TempDir dir;
    static const bool recorded = [] {
        RunResult r = record(dir);
        EXPECT_EQ(r.code, 0) << r.err;
        return true;
    }();
    (void)recorded;
    return dir;
}

TEST(HostReplay, RecordedRunPlaysBackInACleanDirectory) {
    const TempDir &rec = recording();
    const std::string text = read_file(replay_in(rec));
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_GE(lines.size(), 6u) << text;
    EXPECT_EQ(lines[0], "GENESISREPLAY 1");
    EXPECT_EQ(lines[1].rfind("BUILD ", 0), 0u);
    EXPECT_EQ(lines[2], "ROM " + [] {
        char crc[16];
        const std::string rom = read_file(kRom);
        std::snprintf(crc, sizeof crc, "%08x", genesis_crc32(reinterpret_cast<const uint8_t *>(rom.data()), rom.size()));
        return std::string(crc);
    }() + " 1048576");
    EXPECT_EQ(lines[3], "SRAM 0");
    EXPECT_EQ(lines[4].rfind("S 0 512 ", 0), 0u) << "start-up save RAM first";
    // The state loaded before recording started is the first event.
    EXPECT_EQ(lines[5], "L");
    EXPECT_EQ(lines[6].rfind("S 512 ", 0), 0u);
    EXPECT_EQ(lines[7], "K 1") << "the cold machine";
    EXPECT_GE(count_of(text, "\nK "), 2u);
    EXPECT_EQ(count_of(text, "\nP\n"), 1u) << "the program writes its save RAM once";
    EXPECT_EQ(count_of(text, "\nI "), (size_t)kFrames);
    EXPECT_EQ(lines.back(), "E " + std::to_string(kFrames));
    // The built-in enhancements as recorded: diagnostics on by default.
    EXPECT_EQ(read_file(replay_in(rec) + ".mods.txt"), "F\tplaytest-diagnostics\treplay\t1\n");
    EXPECT_NE(read_file(replay_in(rec) + ".config.ini").find("[mods.diagnostics]\nenabled = 0\n"), std::string::npos);

    TempDir clean;
    copy_replay(replay_in(rec), clean);
    RunResult r = play(clean);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[feedback-replay] all 60 recorded executions matched\n"), std::string::npos) << r.err;
    // A check run prints no progress into a pipe.
    EXPECT_EQ(r.err.find("[feedback-replay] frame "), std::string::npos) << r.err;
    // Nor the lines for developers (debug.ini asks for them).
    for (const char *dev : {"[INTERP] ", "[VBLA] ", "[Z80-SYNC] ", "[session] ", "[VIDEO] ", "[rewind] snapshot size",
                            "[evidence] build ", "[fiber] restarted game fiber"})
        EXPECT_EQ(r.err.find(dev), std::string::npos) << dev << "\n" << r.err;
    // In debug mode: why the loop ended, and that a check run is not paced to
    // the display.
    write_file(clean / "debug.ini", "");
    r = play(clean);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[session] diagnostic replay completed\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[VIDEO] renderer name="), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" vsync=0\n"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(clean / "logs")) << "playback records nothing";
    EXPECT_FALSE(fs::exists(clean / "host_showcase.srm")) << "playback never writes save RAM";
}

// On a terminal a check run prints "frame N of M" at most once a second.
TEST(HostReplay, ProgressLineAtMostOnceASecond) {
    struct Case {
        uint64_t now_ms;
        uint32_t frame, total;
        const char *line;  // null: nothing due yet
    };
    const Case cases[] = {
        {999, 50, 43423, nullptr},
        {1000, 60, 43423, "[feedback-replay] frame 60 of 43423\n"},
        {1999, 120, 43423, nullptr},
        {2400, 144, 43423, "[feedback-replay] frame 144 of 43423\n"},
        {3399, 204, 43423, nullptr},
        {3400, 204, 0, "[feedback-replay] frame 204\n"},  // a replay without its end line
    };
    uint64_t due = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now_ms);
        char line[96] = "";
        const int shown = host_replay_progress_line(line, sizeof line, c.frame, c.total, c.now_ms, &due);
        EXPECT_EQ(shown, c.line ? 1 : 0);
        if (c.line) { EXPECT_STREQ(line, c.line); }
    }
}

TEST(HostReplay, TwoRecordingsOfTheSameRunAreByteIdentical) {
    const TempDir &first = recording();
    TempDir second;
    RunResult r = record(second);
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char *side : kSidecars)
        EXPECT_EQ(read_file(replay_in(first) + side), read_file(replay_in(second) + side)) << "sidecar '" << side << "'";
}

// The loaded state's bytes go to a file of the data directory first; a link
// planted under that name is replaced, never written through.
TEST(HostReplay, AttachedStateIsNeverWrittenThroughALink) {
    TempDir clean, elsewhere;
    copy_replay(replay_in(recording()), clean);
    write_file(elsewhere / "victim", "victim");
    fs::create_symlink(elsewhere / "victim", clean / "replay-loaded-state.bin");
    RunResult r = play(clean);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("all 60 recorded executions matched"), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(elsewhere / "victim") == "victim") << "the link's target was written";
    EXPECT_FALSE(fs::exists(fs::symlink_status(clean / "replay-loaded-state.bin")));
}

// The check's line for the recorded load names what was loaded, the replay's
// state, not the file it passed through on its way in, which is gone.
TEST(HostReplay, TheLoadedStateIsNamedAsTheReplaysOwn) {
    TempDir dir;
    copy_replay(replay_in(recording()), dir);
    RunResult r = play(dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("[LOAD] loaded the state recorded in " + (dir / "r.replay") + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("replay-loaded-state.bin"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "replay-loaded-state.bin")));
}

TEST(HostReplay, RecordingOffLeavesNoLogs) {
    TempDir dir;
    RunResult r = run({kRom, "--max-frames", "3"}, {{"GENESIS_USER_DIR", dir.path.string()}, {"GENESIS_REPLAY_RECORD", "0"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir / "logs"));
    write_file(dir / "settings.ini", "[mods.diagnostics]\nenabled = 0\n");
    r = run({kRom, "--max-frames", "3"}, {{"GENESIS_USER_DIR", dir.path.string()}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir / "logs"));
}

// ---------------------------------------------------------------- tampering

std::string replace_line(const std::string &text, const std::string &prefix, const std::string &with) {
    std::string out;
    bool done = false;
    for (const std::string &l : lines_of(text)) {
        if (!done && l.rfind(prefix, 0) == 0) {
            done = true;
            if (!with.empty()) out += with + "\n";
            continue;
        }
        out += l + "\n";
    }
    EXPECT_TRUE(done) << prefix;
    return out;
}

// The "H" line after the fifth frame with its work-RAM hash changed.
std::string changed_ram_hash(const std::string &text, std::string *expected_message) {
    for (const std::string &l : lines_of(text)) {
        if (l.rfind("H 5 ", 0) != 0) continue;
        unsigned n, h[4];
        EXPECT_EQ(std::sscanf(l.c_str(), "H %u %x %x %x %x", &n, &h[0], &h[1], &h[2], &h[3]), 5);
        char line[80], message[160];
        std::snprintf(line, sizeof line, "H 5 %08x %08x %08x %08x", h[0], h[1] ^ 1, h[2], h[3]);
        std::snprintf(message, sizeof message,
                      "[feedback-replay] FIRST DIVERGENCE execution=4 work RAM actual=%08x expected=%08x\n", h[1],
                      h[1] ^ 1);
        *expected_message = message;
        return replace_line(text, "H 5 ", line);
    }
    ADD_FAILURE() << "no H 5 line";
    return text;
}

// The line number (from 1) of the first line of `text` that starts with `prefix`.
std::string line_number(const std::string &text, const std::string &prefix) {
    const std::vector<std::string> lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return std::to_string(i + 1);
    ADD_FAILURE() << prefix;
    return "?";
}

// A good recording's four files with one change a row: each cause says
// itself in one line naming the file (and the line) at fault, with the
// README's exit code.
TEST(HostReplay, TamperedCopiesAreRefusedWithTheirReason) {
    const TempDir &rec = recording();
    const std::string text = read_file(replay_in(rec));
    const std::string sav = read_file(replay_in(rec) + ".sav");
    std::string divergence;
    const std::string ram_changed = changed_ram_hash(text, &divergence);
    std::string first_i;
    for (const std::string &l : lines_of(text))
        if (l.rfind("I 0 ", 0) == 0) first_i = l;
    const std::string build = lines_of(text)[1].substr(6, 8);
    const std::string rom_crc = lines_of(text)[2].substr(4, 8);
    const std::string kNoFile =
        "there is no such file; a check needs the replay and its .sav, .config.ini and .mods.txt beside it";
    const std::string last = std::to_string(lines_of(text).size());
    struct Case {
        const char *name;
        std::string text, sav, mods;
        std::string reason;  // after "[feedback-replay] <path><file>: "
        int code;
        std::string also = "";
        const char *file = "";            // the file named: the text, or the one beside it
        const char *missing = nullptr;    // the file taken away
    } cases[] = {
        {"no replay", text, sav, "(none)\n", kNoFile, 2, "", "", ""},
        {"no .sav", text, sav, "(none)\n", kNoFile, 2, "", ".sav", ".sav"},
        {"no .config.ini", text, sav, "(none)\n", kNoFile, 2, "", ".config.ini", ".config.ini"},
        {"no .mods.txt", text, sav, "(none)\n", kNoFile, 2, "", ".mods.txt", ".mods.txt"},
        {"text after the version", replace_line(text, "GENESISREPLAY", "GENESISREPLAY 1 x"), sav, "(none)\n",
         "damaged: line 1 is not \"GENESISREPLAY 1\"", 2},
        {"another build", replace_line(text, "BUILD ", "BUILD 00000001 other"), sav, "(none)\n",
         "another build's replay: recorded by build 00000001 (other), this program is build " + build +
             "; play it with the program that recorded it",
         2},
        {"a damaged BUILD line", replace_line(text, "BUILD ", "BUILT"), sav, "(none)\n",
         "damaged: line 2 is not a BUILD line", 2},
        {"another ROM", replace_line(text, "ROM ", "ROM 12345678 1048576"), sav, "(none)\n",
         "another ROM's replay: recorded with a ROM of CRC-32 12345678 and 1048576 bytes, this one has " + rom_crc +
             " and 1048576 bytes",
         1},
        {"a ROM line without its size", replace_line(text, "ROM ", "ROM 12345678"), sav, "(none)\n",
         "damaged: line 3 is not a ROM line", 2},
        {"SRAM 2", replace_line(text, "SRAM ", "SRAM 2"), sav, "(none)\n", "damaged: line 4 is not an SRAM line", 2},
        {"keys 1 and 3 without 2", replace_line(text, "K 2", ""), sav, "(none)\n", "invalid checkpoint history", 1},
        {"restore of key 0", replace_line(text, "K 1", "K 1\nR 0"), sav, "(none)\n", "invalid checkpoint history", 1},
        {"pad word 0x1000", replace_line(text, "I 0 ", "I 0 1000" + first_i.substr(5)), sav, "(none)\n",
         "damaged: line " + line_number(text, "I 0 ") + " holds invalid controller bits", 2},
        {"a frame's end line cut in the middle", replace_line(text, "H 30 ", "H 30 12ab"), sav, "(none)\n",
         "damaged: line " + line_number(text, "H 30 ") + " is not the frame's end line (H 30 <hash x4>)", 2},
        {"a line of no event in the middle", replace_line(text, "K 2", "K 2\n#"), sav, "(none)\n",
         "damaged: line " + std::to_string(std::stoi(line_number(text, "K 2")) + 1) + " is not a replay event", 2},
        {"work RAM hash changed", ram_changed, sav, "(none)\n", "checkpoint mismatch", 2, divergence},
        {"no end line", replace_line(text, "E ", ""), sav, "(none)\n",
         "incomplete: the recording ends at execution 60; 60 executions matched", 3},
        {"a byte after the end line", text + "x", sav, "(none)\n",
         "damaged: line " + last + " is the end line, and more follows it", 2},
        {"flipped start-up save RAM byte", text, std::string(1, (char)(sav[0] ^ 1)) + sav.substr(1), "(none)\n",
         "invalid startup SRAM attachment", 2},
        {"flipped state attachment byte", text, sav.substr(0, 600) + (char)(sav[600] ^ 1) + sav.substr(601),
         "(none)\n", "damaged: the " + std::to_string(sav.size() - 512) + " bytes at 512 do not match line 7 of the replay",
         2, "", ".sav"},
        {"sixth field in the mods text", text, sav, "O\ta\tb\tc\td\te\n",
         "damaged: line 1 is not an F or O line of tab-separated fields", 2, "", ".mods.txt"},
        {"an enhancement this program does not have", text, sav, "F\tnone-such\tfeature\t1\n",
         "line 1 names an enhancement this program does not have", 2, "", ".mods.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir clean;
        copy_replay(replay_in(rec), clean);
        const std::string path = clean / "r.replay";
        write_file(path, c.text);
        write_file(path + ".sav", c.sav);
        write_file(path + ".mods.txt", c.mods);
        if (c.missing) fs::remove(path + c.missing);
        std::vector<std::string> before;
        for (const char *side : kSidecars) before.push_back(read_file(path + side));
        RunResult r = play(clean);
        EXPECT_EQ(r.code, c.code) << r.err;
        const std::string named = "[feedback-replay] " + path + c.file + ": ";
        EXPECT_EQ(count_of(r.err, named + c.reason + "\n"), 1u) << r.err;
        // One line says why, and nothing else blames the replay.
        EXPECT_EQ(count_of(r.err, "[feedback-replay] "), c.also.empty() ? 1u : 2u) << r.err;
        if (!c.also.empty()) { EXPECT_NE(r.err.find(c.also), std::string::npos) << r.err; }
        EXPECT_EQ(r.err.find("recorded executions matched"), std::string::npos);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(read_file(path + kSidecars[i]), before[i]) << "file changed";
        if (c.missing) { EXPECT_FALSE(fs::exists(path + c.missing)); }
    }
}

// A recording cut at any byte (a kill, a full disk, a copy taken while it was
// written) is incomplete, never a divergence nor damage: the check says how
// far it matched, as many frames as whole "H" lines stand before the cut, and
// exits with 3. Cut in the header, inside the first frames' host events (a
// state load with its attachment, a checkpoint), inside each of the last
// three lines at every byte, and with the state attachment's file cut short.
TEST(HostReplay, ARecordingCutAnywhereIsIncompleteNeverDiverged) {
    const TempDir &rec = recording();
    const std::string text = read_file(replay_in(rec));
    const std::string sav = read_file(replay_in(rec) + ".sav");
    std::vector<size_t> starts;  // of each line
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) starts.push_back(at);
    const size_t n = starts.size();
    ASSERT_EQ(text.compare(starts[5], 2, "L\n"), 0) << "the state load, its attachment, the first checkpoint";
    ASSERT_EQ(text.compare(starts[7], 4, "K 1\n"), 0);
    ASSERT_EQ(text.compare(starts[n - 1], 2, "E "), 0);
    ASSERT_GT(sav.size(), 520u);
    struct Span {
        const char *where;
        size_t from, to;  // text lengths kept, `to` not included
        size_t sav_kept;  // bytes of the ".sav" kept: the check stops at the state load when cut
    } const spans[] = {
        {"in the header", 0, 3, sav.size()},
        {"in the header's last line", starts[3] + 1, starts[3] + 4, sav.size()},
        {"in the state load and the first checkpoint", starts[5], starts[8], sav.size()},
        {"in the last three lines", starts[n - 3], text.size(), sav.size()},
        {"the state attachment's first byte", text.size(), text.size() + 1, 512},
        {"the state attachment's last byte", text.size(), text.size() + 1, sav.size() - 1},
    };
    struct Cut {
        std::string where;
        size_t checked;  // the text before the cut
        std::unique_ptr<TempDir> dir;
        pid_t pid;
        int out, err;
    };
    std::vector<Cut> cuts;
    for (const Span &s : spans)
        for (size_t kept = s.from; kept < s.to; ++kept) {
            Cut c{std::string(s.where) + ", " + std::to_string(kept) + " bytes kept",
                  s.sav_kept < sav.size() ? starts[5] : kept, std::make_unique<TempDir>(), -1, -1, -1};
            copy_replay(replay_in(rec), *c.dir);
            write_file(*c.dir / "r.replay", text.substr(0, kept));
            write_file(*c.dir / "r.replay.sav", sav.substr(0, s.sav_kept));
            cuts.push_back(std::move(c));
        }
    // A few checks at a time, each in its own data directory.
    constexpr size_t kAtOnce = 6;
    for (size_t first = 0; first < cuts.size(); first += kAtOnce) {
        const size_t last = std::min(cuts.size(), first + kAtOnce);
        for (size_t i = first; i < last; ++i) {
            Cut &c = cuts[i];
            c.pid = spawn({kRom, "--replay-diagnostic", *c.dir / "r.replay"},
                          {{"GENESIS_USER_DIR", c.dir->path.string()}}, &c.out, &c.err);
        }
        for (size_t i = first; i < last; ++i) {
            Cut &c = cuts[i];
            SCOPED_TRACE(c.where);
            const RunResult r = finish_run(c.pid, c.out, c.err);
            // Whole frame-end lines before the cut.
            size_t frames = 0;
            for (size_t at = text.find("\nH "); at != std::string::npos && text.find('\n', at + 1) < c.checked;
                 at = text.find("\nH ", at + 1))
                ++frames;
            const std::string counted = std::to_string(frames);
            EXPECT_EQ(r.code, 3) << r.err;
            EXPECT_EQ(count_of(r.err, "[feedback-replay] " + (*c.dir / "r.replay") +
                                          ": incomplete: the recording ends at execution " + counted + "; " +
                                          counted + " executions matched\n"),
                      1u)
                << r.err;
            EXPECT_EQ(r.err.find("DIVERGENCE"), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("invalid"), std::string::npos) << r.err;
        }
    }
}

// A check that ends before its replay does (its window closed, a frame
// limit) says how far it got, with the code of an incomplete check, and its
// window's title says it is a check.
TEST(HostReplay, ACheckStoppedBeforeTheEndSaysHowFarItGot) {
    TempDir clean;
    copy_replay(replay_in(recording()), clean);
    RunResult r = run({kRom, "--replay-diagnostic", clean / "r.replay", "--max-frames", "25"},
                      {{"GENESIS_USER_DIR", clean.path.string()}});
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_EQ(count_of(r.err, "[feedback-replay] " + (clean / "r.replay") +
                                  ": stopped before the end: 25 of 60 executions matched\n"),
              1u)
        << r.err;
    char title[128];
    host_replay_check_title(title, sizeof title, "Showcase", 25, 60);
    EXPECT_STREQ(title, "Replay check: frame 25 of 60 \xC2\xB7 Showcase");
    host_replay_check_title(title, sizeof title, "Showcase", 204, 0);
    EXPECT_STREQ(title, "Replay check: frame 204 \xC2\xB7 Showcase");
}

// ---------------------------------------------------------------- other executables

#ifdef GENESIS_SHOWCASE_TRANSLATED_EXE
TEST(HostReplay, TranslatedRecordingPlaysBackInTheInterpreter) {
    TempDir rec;
    RunResult r = record(rec, GENESIS_SHOWCASE_TRANSLATED_EXE);
    ASSERT_EQ(r.code, 0) << r.err;
    TempDir clean;
    copy_replay(replay_in(rec), clean);
    r = play(clean, {}, GENESIS_SHOWCASE_TRANSLATED_EXE);
    EXPECT_EQ(r.code, 0) << r.err;
    RunResult interp = play(clean, {{"GENESIS_FORCE_INTERP", "1"}}, GENESIS_SHOWCASE_TRANSLATED_EXE);
    std::cerr << "forced interpreter: exit " << interp.code << "\n";
    for (const std::string &l : lines_of(interp.err))
        if (l.find("[feedback-replay]") != std::string::npos) std::cerr << l << "\n";
    EXPECT_EQ(interp.code, 0) << interp.err;
    EXPECT_NE(interp.err.find("[feedback-replay] all 60 recorded executions matched"), std::string::npos);
    // Another executable's fingerprint: the check says so before anything reads the replay.
    RunResult other = play(clean);
    EXPECT_EQ(other.code, 2) << other.err;
    EXPECT_NE(other.err.find(": another build's replay: recorded by build "), std::string::npos) << other.err;
    EXPECT_EQ(other.err.find("invalid startup SRAM attachment"), std::string::npos) << other.err;
}
#endif

TEST(HostReplay, SelfTestOfTheRunningExecutablePasses) {
    TempDir dir;
    RunResult r = run({kRom, "--max-frames", "61"},
                      {{"GENESIS_USER_DIR", dir.path.string()}, {"GENESIS_RB_SELFTEST", "60"}});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("rb_probe: selftest at tick 60\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[rb_selftest] PASS (0 failure(s))\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rb_probe: summary passes=0 divergences=0 asymmetric=0"), std::string::npos) << r.err;
}

// ---------------------------------------------------------------- events between frames

constexpr int kEventFrames = 90;

uint32_t rom_crc() {
    const std::string rom = read_file(kRom);
    return genesis_crc32(reinterpret_cast<const uint8_t *>(rom.data()), rom.size());
}

void step_with_pads(int frame) {
    GenesisSimInput in{};
    in.pads[0] = static_cast<uint16_t>((frame * 37) & 0xFF);
    in.pads[1] = static_cast<uint16_t>((frame * 11) & 0xFFF);
    in.six_button[1] = 1;
    in.connected = 3;
    GenesisSimHooks hooks{};
    ASSERT_EQ(genesis_sim_step(&in, nullptr, &hooks), 1);
}

const RunnerSramHooks kReplayLines = {genesis_replay_line, nullptr};

// Steps the program as the host does, with a state save, a state load and a
// rewind restore between frames, then plays the replay back in a child.
TEST(HostReplay, EventsBetweenFramesPlayBackInAChildProcess) {
    TempDir dir;
    const std::string folder = dir.path.string() + "/";
    boot_showcase();
    runner_paths_set(folder.c_str(), folder.c_str());
    runner_sram_set_hooks(&kReplayLines);
    runner_sram_init_and_load((dir / "showcase.bin").c_str());
    g_app_config.diagnostics_enabled = 1;
    host_attach_replay_settings();
    ASSERT_EQ(genesis_replay_mods(nullptr, nullptr), 1);
    ASSERT_EQ(genesis_replay_init(folder.c_str(), nullptr, rom_crc(), 0x100000, g_sram.boot_image, 512, 0, nullptr), 1);
    std::vector<uint8_t> cold(genesis_rb_bound());
    ASSERT_NE(genesis_rb_save(cold.data(), cold.size()), 0u);
    rewind_history_init(1, 8, 2);
    for (int f = 0; f < kEventFrames; ++f) {
        runner_sram_complete();
        if (f == 20) { ASSERT_EQ(runner_save_state_file("mid.bin"), 1); }
        if (f == 45) { ASSERT_EQ(runner_load_state_file("mid.bin"), 1); }
        if (f == 70) {
            ASSERT_EQ(states_screen_open_rewind(), 1);
            g_states_screen.selected = 3;
            ASSERT_EQ(states_screen_accept(), 1);
        }
        step_with_pads(f);
        runner_sram_tick(static_cast<uint32_t>(f + 1));
        rewind_history_note_frame(s_framebuf, s_frame_stride, 320, 224);
    }
    runner_sram_shutdown(0);
    rewind_history_shutdown();
    ASSERT_EQ(g_feedback_replay.failed, 0);
    genesis_replay_shutdown();
    const std::string replay = replay_in(dir);
    const std::string text = read_file(replay);
    EXPECT_EQ(count_of(text, "\nL\n"), 1u);
    EXPECT_EQ(count_of(text, "\nR "), 1u);
    EXPECT_GE(count_of(text, "\nP\n"), 1u);

    TempDir clean;
    copy_replay(replay, clean);
    RunResult r = run({"--gtest_filter=HostReplay.ChildPlaysBack"},
                      {{"HOST_REPLAY_CHILD", clean.path.string()}}, "/proc/self/exe");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("[feedback-replay] all 90 recorded executions matched"), std::string::npos) << r.err;
}

TEST(HostReplay, ChildPlaysBack) {
    const char *dir = std::getenv("HOST_REPLAY_CHILD");
    if (!dir) GTEST_SKIP() << "run by EventsBetweenFramesPlayBackInAChildProcess";
    const std::string folder = std::string(dir) + "/";
    const std::string replay = folder + "r.replay";
    boot_showcase();
    runner_paths_set(folder.c_str(), folder.c_str());
    ASSERT_EQ(genesis_replay_mods(nullptr, replay.c_str()), 1);
    runner_sram_set_replay_playback(replay.c_str(), genesis_build_exe_fingerprint());
    runner_sram_init_and_load((folder + "showcase.bin").c_str());
    ASSERT_EQ(genesis_replay_init(folder.c_str(), replay.c_str(), rom_crc(), 0x100000, nullptr, 512, 0, nullptr), 1);
    int frames = 0;
    GenesisSimHooks hooks{};
    GenesisSimInput in{};
    while (frames < 1000 && genesis_sim_step(&in, nullptr, &hooks) == 1) ++frames;
    genesis_replay_shutdown();
    const char *want = std::getenv("HOST_REPLAY_CHILD_FRAMES");
    EXPECT_EQ(frames, want ? std::atoi(want) : kEventFrames);
    EXPECT_EQ(g_feedback_replay.failed, 0);
    EXPECT_EQ(g_feedback_replay.finished, 1);
}

// ---------------------------------------------------------------- a recording that stops

// The text of one row of the save box as a player reads it: each 8-pixel
// cell from x 12 matched against the font's glyphs, blanks at the end dropped.
std::string box_row(const std::vector<uint32_t> &px, int y, uint32_t colour) {
    std::string text;
    for (int x = 12; x + 8 <= kLoadHoldW; x += 8) {
        uint8_t cell[8] = {};
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 8; ++b)
                if (px[(size_t)(y + r) * kLoadHoldW + x + b] == colour) cell[r] |= (uint8_t)(1u << b);
        char found = '?';
        for (int c = 32; c < 127; ++c)
            if (std::memcmp(font8_glyph((unsigned char)c), cell, 8) == 0) {
                found = (char)c;
                break;
            }
        text += found;
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

enum StopCase { kStopAtFrameStart, kStopInsideFrame, kStopByWriteFailure };
constexpr int kStopFrame = 30;

// What stops the recording before frame kStopFrame.
void stop_recording_by(int how) {
    GenesisFeedbackReplay &r = g_feedback_replay;
    const uint64_t room = kReplayTextLimit - 16;  // the end line's room stays free
    if (how == kStopAtFrameStart) r.text_bytes = room - 8;       // no "I" line fits
    if (how == kStopInsideFrame) r.text_bytes = room - 64 + 1;   // the "I" line fits, its "H" does not
    if (how == kStopByWriteFailure) {
        // Every write past the text already on disk fails (EFBIG); the
        // writer flushes at least every 100 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        signal(SIGXFSZ, SIG_IGN);
        const rlimit none = {0, RLIM_INFINITY};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
    }
}

// Records in this process until the recording stops (a write failure shows
// some frames later, when the writer flushes), reads the save box after each
// frame and says what it showed; run by ARecordingThatStops....
TEST(HostReplay, StoppingChildRecords) {
    const char *dir = std::getenv("HOST_REPLAY_STOP_DIR");
    if (!dir) GTEST_SKIP() << "run by ARecordingThatStopsSaysSoOnceAndPlaysBackUpToThere";
    const int how = std::atoi(std::getenv("HOST_REPLAY_STOP_CASE"));
    const std::string folder = std::string(dir) + "/";
    boot_showcase();
    runner_paths_set(folder.c_str(), folder.c_str());
    runner_sram_set_hooks(&kReplayLines);
    runner_sram_init_and_load((folder + "showcase.bin").c_str());
    g_app_config.diagnostics_enabled = 1;
    host_attach_replay_settings();
    ASSERT_EQ(genesis_replay_mods(nullptr, nullptr), 1);
    ASSERT_EQ(genesis_replay_init(folder.c_str(), nullptr, rom_crc(), 0x100000, g_sram.boot_image, 512, 0, nullptr), 1);
    std::vector<uint32_t> px(kLoadHoldW * kLoadHoldH);
    int notices = 0, f = 0;
    for (; f < kStopFrame + 400 && (g_feedback_replay.active || f <= kStopFrame + 5); ++f) {
        runner_sram_complete();
        if (f == kStopFrame) stop_recording_by(how);
        if (f > kStopFrame && how == kStopByWriteFailure) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        step_with_pads(f);
        runner_sram_tick(static_cast<uint32_t>(f + 1));
        if (!g_feedback_replay.active) genesis_replay_stop("stopped again");
        if (s_slot_notice.until_ms == 0) continue;
        ++notices;
        slot_notice_image(px.data(), s_slot_notice);
        std::printf("box: %s|%s\n", box_row(px, 8, 0xFFF2F1EA).c_str(), box_row(px, 22, 0xFFF6C66B).c_str());
        s_slot_notice = SlotNotice{};
    }
    runner_sram_shutdown(0);
    genesis_replay_shutdown();
    std::printf("notices: %d, executions %u\n", notices, g_feedback_replay.executions);
}

TEST(HostReplay, ARecordingThatStopsSaysSoOnceAndPlaysBackUpToThere) {
    struct Case {
        const char *name;
        int how;
        const char *reason, *box;
        const char *playback;  // what the check of the stopped recording prints
        int frames_played;     // by the check (the frame a stop cut short runs, unchecked)
    } cases[] = {
        {"text limit at a frame's start", kStopAtFrameStart, "64 MiB input history limit reached",
         "box: SESSION RECORDING STOPPED:|HISTORY LIMIT REACHED", "all 30 recorded executions matched", kStopFrame},
        {"text limit inside a frame", kStopInsideFrame, ": input history limit reached",
         "box: SESSION RECORDING STOPPED:|HISTORY LIMIT REACHED", "all 30 recorded executions matched",
         kStopFrame + 1},
        // The file ends where the writer failed: every frame up to there is
        // checked, and the check says the report is cut short.
        {"failed write", kStopByWriteFailure, "replay file write failed",
         "box: SESSION RECORDING STOPPED:|CANNOT WRITE ITS FILE", ": incomplete: the recording ends at execution ",
         -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir rec;
        RunResult r = run({"--gtest_filter=HostReplay.StoppingChildRecords"},
                          {{"HOST_REPLAY_STOP_DIR", rec.path.string()}, {"HOST_REPLAY_STOP_CASE", std::to_string(c.how)}},
                          "/proc/self/exe");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(count_of(r.out, "box: "), 1u) << r.out;
        EXPECT_NE(r.out.find(std::string(c.box) + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(count_of(r.err, "[feedback-replay] " + replay_in(rec) + ": "), 1u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;

        TempDir clean;
        copy_replay(replay_in(rec), clean);
        std::map<std::string, std::string> env = {{"HOST_REPLAY_CHILD", clean.path.string()}};
        if (c.frames_played >= 0) env["HOST_REPLAY_CHILD_FRAMES"] = std::to_string(c.frames_played);
        RunResult p = run({"--gtest_filter=HostReplay.ChildPlaysBack"}, env, "/proc/self/exe");
        EXPECT_NE(p.err.find(c.playback), std::string::npos) << p.err;
        EXPECT_EQ(p.err.find("FIRST DIVERGENCE"), std::string::npos) << p.err;
        if (c.frames_played >= 0) { EXPECT_EQ(p.code, 0) << p.out << p.err; }
    }
}

}  // namespace
