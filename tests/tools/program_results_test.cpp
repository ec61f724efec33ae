// The C test programs compute what the C language says: after a 600-frame
// interpreted run, the results array in work RAM holds the results of some
// frame of the same source compiled by the host's compiler
// (program_reference_<program>), which shares neither our 68000 compiler
// set-up, our integer helpers nor the interpreter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gen_diff.h"

namespace {

using namespace gen_diff;

std::vector<std::string> output_lines(const std::string &cmd)
{
    std::vector<std::string> lines;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) {
            std::string s(buf);
            if (!s.empty() && s.back() == '\n') s.pop_back();
            lines.push_back(s);
        }
        pclose(p);
    }
    return lines;
}

struct ResultsCase {
    const char *rom;
    const char *program;
};

class ProgramResultsTest : public ::testing::TestWithParam<ResultsCase> {};

TEST_P(ProgramResultsTest, InterpretedResultsEqualTheHostCompilersResults)
{
    const ResultsCase &c = GetParam();
    const uint32_t at = rom_symbol(c.rom, "s_results");
    ASSERT_GE(at, 0xFF0000u) << "no s_results in " << c.rom << ".elf";
    const std::vector<std::string> reference =
        output_lines(std::string(GEN_RUNNER_DIR) + "/program_reference_" + c.program + " 700");
    ASSERT_EQ(reference.size(), 700u);
    const size_t count = (reference[0].size() + 1) / 9;

    char dump[] = "/tmp/program_results_XXXXXX";
    const int fd = mkstemp(dump);
    ASSERT_GE(fd, 0);
    close(fd);
    const RunOutput r = run_rom("interp", 600, std::string("--dump 600 ") + dump, true, "", "", c.rom);
    const std::vector<uint8_t> d = read_all(dump);
    std::remove(dump);
    ASSERT_EQ(r.status, 0);
    const size_t ram = 76, off = ram + (at - 0xFF0000);
    ASSERT_GE(d.size(), off + count * 4);
    std::string line;
    for (size_t i = 0; i < count; ++i) {
        char w[10];
        const uint8_t *p = &d[off + i * 4];
        std::snprintf(w, sizeof w, "%s%08X", i ? " " : "", (unsigned)(p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]));
        line += w;
    }
    // The run may end while a frame's work is under way: then the first
    // results (written in index order) are already the next frame's.
    size_t frame = 0;
    for (; frame < reference.size(); ++frame) {
        const std::string &now = reference[frame];
        const std::string &next = frame + 1 < reference.size() ? reference[frame + 1] : now;
        size_t j = 0;  // characters already the next frame's, whole longs
        while (j < line.size() && line.compare(0, j + 8, next, 0, j + 8) == 0) j += 9;
        if (line.compare(j > line.size() ? line.size() : j, std::string::npos, now, j > now.size() ? now.size() : j,
                         std::string::npos) == 0)
            break;
    }
    ASSERT_LT(frame, reference.size()) << "results " << line << " are no frame's results";
    EXPECT_GT(frame, 200u) << "the program fell behind";
}

const ResultsCase kCases[] = {
    {"c_logic_O2", "c_logic"},
    {"c_logic_Os", "c_logic"},
    {"c_data_O2", "c_data"},
    {"c_data_Os", "c_data"},
};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramResultsTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.rom); });

}  // namespace
