// Running a test ROM's frame runner (gen_run_<rom>) translated and
// forced-interpreted and comparing the two runs frame by frame: the frame-hash
// lines (picture and work RAM), the register lines and the sound lines. A
// difference names the first frame and the first differing register or memory
// range.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifndef GEN_RUNNER_DIR
#error GEN_RUNNER_DIR must name the directory of the frame runners
#endif

namespace gen_diff {

// What a run printed, sorted by how each line begins. Entry f of hashes, regs, audio and watch
// belongs to frame f + 1, as the runner writes at most one line of each kind a frame. A status of
// -1 means the command could not be started.
struct RunOutput {
    std::vector<std::string> hashes, regs, audio, messages;
    std::vector<uint32_t> watch;  // the runner's --watch values, one a frame
    std::string end;
    int status = -1;
};

// Runs gen_run_<rom> on <image>.bin (the ROM's own image when empty), with
// `env` (assignments ending in a blank) before the command.
inline RunOutput run_rom(const std::string &rom, int frames, const std::string &args, bool interp,
                         const std::string &dump = "", const std::string &env = "", const std::string &image = "")
{
    // The variable is set to empty for a translated run, so a value inherited from the caller's
    // environment cannot turn it into an interpreted one. The shell splits this text unquoted, and
    // dump follows args directly, so it must bring its own leading blank. Joining stderr to stdout
    // puts the runner's error text among the messages.
    std::string cmd = std::string(interp ? "GENESIS_FORCE_INTERP=1 " : "GENESIS_FORCE_INTERP= ") + env +
                      GEN_RUNNER_DIR + "/gen_run_" + rom + " " + TEST_ROM_DIR + "/" + (image.empty() ? rom : image) +
                      ".bin " + std::to_string(frames) + " " + args + dump + " 2>&1";
    RunOutput r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        // A frame-hash line is known by its leading digit; the other kinds start with a word.
        if (!s.empty() && s[0] >= '0' && s[0] <= '9') r.hashes.push_back(s);
        else if (s.rfind("regs ", 0) == 0) r.regs.push_back(s);
        else if (s.rfind("audio ", 0) == 0) r.audio.push_back(s);
        else if (s.rfind("watch ", 0) == 0) r.watch.push_back((uint32_t)std::strtoul(s.c_str() + s.rfind(' '), nullptr, 16));
        else if (s.rfind("end ", 0) == 0) r.end = s;
        else r.messages.push_back(s);
    }
    // This is a wait status, not an exit code: take it apart with the W macros, as aborted() does.
    r.status = pclose(p);
    return r;
}

// The command runs under a shell, so an abort shows in two ways: as the signal itself when the
// shell replaced itself with the runner, or as exit code 128 + SIGABRT when the shell waited for
// it.
inline bool aborted(int status)
{
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) ||
           (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGABRT);
}

// Searches only the lines that fit no other kind, so text in a hash, regs, audio, watch or end
// line is not found.
inline bool said(const RunOutput &r, const char *text)
{
    for (const std::string &m : r.messages)
        if (m.find(text) != std::string::npos) return true;
    return false;
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
inline std::vector<uint8_t> read_all(const char *path)
{
    std::vector<uint8_t> d;
    if (FILE *f = std::fopen(path, "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) d.insert(d.end(), buf, buf + n);
        std::fclose(f);
    }
    return d;
}

// Where byte `o` of a runner's dump lies, as the runner writes it.
inline std::string dump_place(size_t o, unsigned width)
{
    static const char *const kRegs[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7",
                                        "A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"};
    char s[96];
    // Sixteen registers of 4 bytes: offset 37 is in entry 9, A1.
    if (o < 64) return kRegs[o / 4];
    if (o < 68) return "SR";
    if (o < 72) return "PC";
    if (o < 76) return "USP";
    // From here each block's size is taken off once it is passed, so o counts from the start of
    // the next one. Sizes and order must match write_dump in the runner.
    o -= 76;
    if (o < 0x10000) {
        std::snprintf(s, sizeof s, "work RAM $%06zX", 0xFF0000 + o);
        return s;
    }
    o -= 0x10000;
    if (o < 0x10000) {
        std::snprintf(s, sizeof s, "VRAM $%04zX", o);
        return s;
    }
    o -= 0x10000;
    if (o < 128) {
        std::snprintf(s, sizeof s, "CRAM entry %zu", o / 2);
        return s;
    }
    o -= 128;
    if (o < 80) {
        std::snprintf(s, sizeof s, "VSRAM entry %zu", o / 2);
        return s;
    }
    o -= 80;
    if (o < 24) {
        std::snprintf(s, sizeof s, "VDP register %zu", o);
        return s;
    }
    o -= 24;
    std::snprintf(s, sizeof s, "picture line %zu pixel %zu", o / 4 / width, o / 4 % width);
    return s;
}

// Runs both modes again to `frame` with dumps and names the first differing
// range of registers or memory.
inline std::string first_difference(const std::string &rom, const std::string &args, int frame, unsigned width)
{
    // mkstemp creates both files under unique names, so parallel tests do not share dumps; the
    // runner then reopens them by path.
    char pt[] = "/tmp/gen_diff_t_XXXXXX", pi[] = "/tmp/gen_diff_i_XXXXXX";
    int ft = mkstemp(pt), fi = mkstemp(pi);
    if (ft < 0 || fi < 0) return "(no dump files)";
    close(ft);
    close(fi);
    const std::string tail = " --dump " + std::to_string(frame) + " ";
    run_rom(rom, frame, args, false, tail + pt);
    run_rom(rom, frame, args, true, tail + pi);
    const std::vector<uint8_t> t = read_all(pt), i = read_all(pi);
    std::remove(pt);
    std::remove(pi);
    const size_t n = t.size() < i.size() ? t.size() : i.size();
    size_t a = 0;
    while (a < n && t[a] == i[a]) ++a;
    if (a == n) return t.size() == i.size() ? "(the dumps agree)" : "(dumps of different sizes)";
    size_t b = a;  // the differing run, bridging gaps under 16 bytes
    // The end moves on with each difference found less than 16 bytes after the last. Differences
    // at 100, 110 and 126 give the range 100 to 110, counted as 11 bytes including the equal ones
    // between.
    for (size_t k = a; k < n && k < b + 16; ++k)
        if (t[k] != i[k]) b = k;
    char s[64];
    std::snprintf(s, sizeof s, " (%zu bytes, translated %02X, interpreted %02X)", b - a + 1, t[a], i[a]);
    return dump_place(a, width) + " to " + dump_place(b, width) + s;
}

// Finds the first differing character and widens it to the blank-separated field around it, such
// as D3=0000000A. The start found in t serves for i too, because the lines agree up to there and
// their fields have fixed widths.
inline std::string first_register(const std::string &t, const std::string &i)
{
    size_t p = 0;
    while (p < t.size() && p < i.size() && t[p] == i[p]) ++p;
    size_t s = t.rfind(' ', p);
    size_t e = t.find(' ', p);
    return t.substr(s + 1, e == std::string::npos ? std::string::npos : e - s - 1) + " (interpreted " +
           i.substr(s + 1, i.find(' ', p) == std::string::npos ? std::string::npos : i.find(' ', p) - s - 1) + ")";
}

// Compares the first `frames` frames of two runs; empty when they agree.
inline std::string compare(const std::string &rom, const std::string &args, const RunOutput &t, const RunOutput &i, int frames)
{
    for (int f = 0; f < frames; ++f) {
        if (f >= (int)t.hashes.size() || f >= (int)i.hashes.size() || f >= (int)t.regs.size() ||
            f >= (int)i.regs.size())
            return "a run stopped before frame " + std::to_string(f + 1);
        // Sound is compared only in frames whose picture, work RAM and registers agree, so a
        // difference in those is reported first.
        if (t.hashes[f] == i.hashes[f] && t.regs[f] == i.regs[f]) {
            if (f < (int)t.audio.size() && f < (int)i.audio.size() && t.audio[f] != i.audio[f])
                return "frame " + std::to_string(f + 1) + ": the sound differs\n translated:  " + t.audio[f] +
                       "\n interpreted: " + i.audio[f];
            // A sound line missing from both runs passes.
            if ((f < (int)t.audio.size()) != (f < (int)i.audio.size()))
                return "frame " + std::to_string(f + 1) + ": one run wrote no sound line";
            continue;
        }
        std::string what = "frame " + std::to_string(f + 1) + ": ";
        if (t.regs[f] != i.regs[f]) what += "register " + first_register(t.regs[f], i.regs[f]) + "; ";
        unsigned width = 320;
        // The second number of the hash line is the picture width, which dump_place needs to turn
        // an offset into line and pixel.
        std::sscanf(t.hashes[f].c_str(), "%*u,%u", &width);
        return what + "first difference at " + first_difference(rom, args, f + 1, width) +
               "\n translated:  " + t.hashes[f] + "\n interpreted: " + i.hashes[f];
    }
    return "";
}

// Gives -1 when there is no end line, as after an abort, so that a run cut short is not taken for
// one with 0 misses.
inline long misses(const RunOutput &r)
{
    size_t at = r.end.find("misses=");
    return at == std::string::npos ? -1 : std::strtol(r.end.c_str() + at + 7, nullptr, 10);
}

#ifdef M68K_NM
// A symbol's address in a test ROM's ELF file, from binutils' nm; 0 if absent.
inline uint32_t rom_symbol(const char *rom, const char *name)
{
    std::string cmd = std::string(M68K_NM) + " " + TEST_ROM_DIR + "/" + rom + ".elf";
    uint32_t found = 0;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char line[256], sym[128], kind;
        unsigned a;
        // Undefined symbols have no address column, so they fail the three-field match.
        while (std::fgets(line, sizeof line, p))
            if (std::sscanf(line, "%x %c %127s", &a, &kind, sym) == 3 && !std::strcmp(sym, name)) found = a;
        pclose(p);
    }
    return found;
}
#endif

}  // namespace gen_diff
