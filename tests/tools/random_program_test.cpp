// Random 68000 programs (tests/roms/random/program_gen.py) played translated
// and forced-interpreted for 600 frames each, before and after an evidence
// round: picture, work RAM, registers and sound agree every frame, the
// interpreted program keeps changing the picture and its frame and pass
// counters keep rising (a freeze in both modes fails too), and the game
// fiber's native stack after 600 frames is no deeper than after 200. The
// image, its program count, its cell table and the report to write come on
// the command line:
//   random_program_tests --image rand_1 --programs 50 --cells rand_1.cells --report rand_1.report
// Each image's summary says how many of its programs reached each hand-over
// path and each cell of the generator's table (read from the interpreted
// run's work RAM); the report has a line a program: the cells it reached and
// what differed (tests/roms/random/cell_report.py sums the reports).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gen_diff.h"

namespace {

using namespace gen_diff;

std::string s_image, s_cells_path, s_report_path;
int s_programs = 0;
constexpr int kFrames = 600;
constexpr int kEarly = 200;
constexpr int kMiddle = 300;
// The stack's painted mark is read to the word; a few KiB cover a rare path.
constexpr long kSlack = 4096;
// Where the programs keep their counters (program_gen.py): the dump holds the
// registers (76 bytes), then work RAM from $FF0000.
constexpr size_t kRamAt = 76;
constexpr uint32_t kFramesAt = 0x0000, kPassesAt = 0x0010, kCellsAt = 0x0800;

long number_after(const std::string &s, const char *key)
{
    const size_t at = s.find(key);
    return at == std::string::npos ? -1 : std::strtol(s.c_str() + at + std::strlen(key), nullptr, 10);
}

long stack_at(const RunOutput &r, int frame)
{
    const std::string key = "stack " + std::to_string(frame) + " ";
    for (const std::string &m : r.messages)
        if (m.rfind(key, 0) == 0) return std::strtol(m.c_str() + key.size(), nullptr, 10);
    return -1;
}

// The hand-over counts of an end line ("handover=H,P,R,T,I,X,C").
constexpr int kCounts = 7;
bool handover(const RunOutput &r, unsigned long long c[kCounts])
{
    const size_t at = r.end.find("handover=");
    return at != std::string::npos &&
           std::sscanf(r.end.c_str() + at, "handover=%llu,%llu,%llu,%llu,%llu,%llu,%llu", &c[0], &c[1], &c[2], &c[3],
                       &c[4], &c[5], &c[6]) == kCounts;
}

std::string last_message(const RunOutput &r) { return r.messages.empty() ? "" : r.messages.back(); }

// A big-endian word or long of work RAM in a dump; 0 past its end.
uint32_t ram(const std::vector<uint8_t> &d, uint32_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | (kRamAt + at + i < d.size() ? d[kRamAt + at + i] : 0);
    return v;
}

struct Reached {
    int n[kCounts] = {};
    std::vector<int> cell, cell_differ;
};

// The generator's table: "id way@place groups [off]" a line.
std::vector<std::string> read_cells(const std::string &path)
{
    std::vector<std::string> names;
    if (FILE *f = std::fopen(path.c_str(), "r")) {
        char line[256], name[128];
        int id;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "%d %127s", &id, name) == 2 && id == (int)names.size()) names.push_back(name);
        std::fclose(f);
    }
    return names;
}

// What a translated run did: empty when it played as interpreted.
std::string how_it_differs(const std::string &rom, const std::string &poke, const RunOutput &t, const RunOutput &i)
{
    if (t.status != 0) return "abort (status " + std::to_string(t.status) + "): " + last_message(t);
    const std::string d = compare(rom, poke, t, i, kFrames);
    if (d.empty()) return "";
    const size_t n = t.hashes.size();
    const std::string line = d.substr(0, d.find('\n'));
    if (n >= 2 && t.hashes[n - 1].substr(t.hashes[n - 1].find(',')) == t.hashes[n - 2].substr(t.hashes[n - 2].find(',')))
        return "freeze, " + line;
    return line;
}

// One program: interpreted, then the first build and the evidence round's.
// Returns what differed ("" when both builds played as interpreted) and the
// cells the interpreted run reached.
std::string check_program(int k, Reached &reached, std::vector<int> &cells)
{
    char poke[32];
    std::snprintf(poke, sizeof poke, "--poke FF00=%02X", k);
    const std::string args = std::string(poke) + " --stack-at " + std::to_string(kEarly);
    SCOPED_TRACE(s_image + " program " + std::to_string(k) + " (" + poke + ")");
    char middle[] = "/tmp/random_prog_m_XXXXXX", end[] = "/tmp/random_prog_e_XXXXXX";
    const int fm = mkstemp(middle), fe = mkstemp(end);
    if (fm < 0 || fe < 0) return "no dump files";
    close(fm);
    close(fe);
    const std::string dumps = " --dump " + std::to_string(kMiddle) + " " + middle + " --dump " +
                              std::to_string(kFrames) + " " + end;
    const RunOutput i = run_rom(s_image, kFrames, args, true, dumps);
    const std::vector<uint8_t> dm = read_all(middle), de = read_all(end);
    std::remove(middle);
    std::remove(end);
    EXPECT_EQ(i.status, 0) << last_message(i);
    EXPECT_FALSE(said(i, "HALT")) << "the interpreter parked the program";
    if (i.status != 0 || said(i, "HALT") || i.hashes.size() != (size_t)kFrames)
        return "interpreted: stopped: " + last_message(i);
    for (size_t c = 0; c < reached.cell.size(); ++c)
        if (ram(de, kCellsAt + 2 * (uint32_t)c, 2)) cells.push_back((int)c);
    std::string both;
    const std::string &a = i.hashes[kFrames - 2], &b = i.hashes[kFrames - 1];
    EXPECT_NE(a.substr(a.find(',')), b.substr(b.find(','))) << "the interpreted program stands still";
    if (a.substr(a.find(',')) == b.substr(b.find(','))) both = "interpreted: stands still";
    const uint32_t f1 = ram(dm, kFramesAt, 4), f2 = ram(de, kFramesAt, 4);
    const uint32_t p1 = ram(dm, kPassesAt, 4), p2 = ram(de, kPassesAt, 4);
    EXPECT_GT(f2, f1) << "the frame counter stopped";
    EXPECT_GT(p2, p1) << "the pass counter stopped";
    if (f2 <= f1) both = "interpreted: the frame counter stopped at " + std::to_string(f1);
    else if (p2 <= p1) both = "interpreted: the pass counter stopped at " + std::to_string(p1);
    std::string what;
    for (const std::string &rom : {s_image, s_image + "_round"}) {
        SCOPED_TRACE(rom);
        const RunOutput t = run_rom(rom, kFrames, args, false);
        const std::string d = how_it_differs(rom, std::string(poke), t, i);
        EXPECT_EQ(d, "");
        if (!d.empty() && what.empty()) what = (rom == s_image ? "first build: " : "round build: ") + d;
        const long early = stack_at(t, kEarly), late = number_after(t.end, " stack=");
        EXPECT_GT(early, 0) << t.end;
        EXPECT_LE(late, early + kSlack) << "the native stack grew from frame " << kEarly << " to " << kFrames;
        if (t.status == 0 && late > early + kSlack && what.empty()) what = rom + ": the native stack grew";
        unsigned long long c[kCounts];
        EXPECT_TRUE(handover(t, c)) << t.end;
        if (rom == s_image && handover(t, c))
            for (int n = 0; n < kCounts; ++n) reached.n[n] += c[n] != 0;
    }
    return both.empty() ? what : both + (what.empty() ? "" : "; " + what);
}

TEST(RandomPrograms, TranslatedPlaysAsInterpretedFrameByFrame)
{
    ASSERT_FALSE(s_image.empty()) << "usage: random_program_tests --image NAME --programs N [--cells FILE] "
                                     "[--report FILE]";
    ASSERT_GT(s_programs, 0);
    const std::vector<std::string> names = read_cells(s_cells_path);
    Reached reached;
    reached.cell.assign(names.size(), 0);
    reached.cell_differ.assign(names.size(), 0);
    FILE *report = s_report_path.empty() ? nullptr : std::fopen(s_report_path.c_str(), "w");
    int differ = 0;
    for (int k = 1; k <= s_programs; ++k) {
        std::vector<int> cells;
        const std::string d = check_program(k, reached, cells);
        differ += !d.empty();
        for (int c : cells) {
            ++reached.cell[(size_t)c];
            reached.cell_differ[(size_t)c] += !d.empty();
        }
        if (report) {
            std::fprintf(report, "%s %d cells=", s_image.c_str(), k);
            for (size_t n = 0; n < cells.size(); ++n) std::fprintf(report, "%s%d", n ? "," : "", cells[n]);
            std::fprintf(report, " result=%s\n", d.empty() ? "same" : d.c_str());
        }
    }
    if (report) std::fclose(report);
    const int *r = reached.n;
    std::printf("[random] %s: %d programs, %d differ; reached: a dropped handler frame %d, a transfer out of pushed "
                "frames %d, RAM code %d, a restart %d (on the interpreter %d), the interpreter taking over %d, a call "
                "the interpreter ran natively %d\n",
                s_image.c_str(), s_programs, differ, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
    std::printf("[random] %s cells reached (programs, of them differing):", s_image.c_str());
    for (size_t c = 0; c < names.size(); ++c)
        if (reached.cell[c]) std::printf(" %s %d/%d", names[c].c_str(), reached.cell[c], reached.cell_differ[c]);
    std::printf("\n");
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int a = 1; a + 1 < argc; ++a) {
        if (!std::strcmp(argv[a], "--image")) s_image = argv[++a];
        else if (!std::strcmp(argv[a], "--programs")) s_programs = std::atoi(argv[++a]);
        else if (!std::strcmp(argv[a], "--cells")) s_cells_path = argv[++a];
        else if (!std::strcmp(argv[a], "--report")) s_report_path = argv[++a];
    }
    return RUN_ALL_TESTS();
}
