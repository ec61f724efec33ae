// Random 68000 programs (tests/roms/random/program_gen.py) played translated
// and forced-interpreted for 600 frames each, before and after an evidence
// round: picture, work RAM, registers and sound agree every frame, the
// interpreted program keeps changing the picture, and the game fiber's native
// stack after 600 frames is no deeper than after 200. The image and its
// program count come on the command line:
//   random_program_tests --image rand_1 --programs 50
// Each image's summary says how many of its programs reached each hand-over
// path (a dropped handler frame, a transfer out of pushed frames, RAM code, a
// restart from the fiber's bottom).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gen_diff.h"

namespace {

using namespace gen_diff;

std::string s_image;
int s_programs = 0;
constexpr int kFrames = 600;
constexpr int kEarly = 200;
// The stack's painted mark is read to the word; a few KiB cover a rare path.
constexpr long kSlack = 4096;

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

// The five hand-over counts of an end line ("handover=H,P,R,T,I").
bool handover(const RunOutput &r, unsigned long long c[5])
{
    const size_t at = r.end.find("handover=");
    return at != std::string::npos &&
           std::sscanf(r.end.c_str() + at, "handover=%llu,%llu,%llu,%llu,%llu", &c[0], &c[1], &c[2], &c[3], &c[4]) == 5;
}

std::string last_message(const RunOutput &r) { return r.messages.empty() ? "" : r.messages.back(); }

struct Reached {
    int n[5] = {0, 0, 0, 0, 0};
};

// One program: interpreted, then the first build and the evidence round's.
// Returns whether both builds played as interpreted.
bool check_program(int k, Reached &reached)
{
    char poke[32];
    std::snprintf(poke, sizeof poke, "--poke FF00=%02X", k);
    const std::string args = std::string(poke) + " --stack-at " + std::to_string(kEarly);
    SCOPED_TRACE(s_image + " program " + std::to_string(k) + " (" + poke + ")");
    const RunOutput i = run_rom(s_image, kFrames, args, true);
    EXPECT_EQ(i.status, 0) << last_message(i);
    EXPECT_FALSE(said(i, "HALT")) << "the interpreter parked the program";
    if (i.status != 0 || said(i, "HALT") || i.hashes.size() != (size_t)kFrames) return false;
    const std::string &a = i.hashes[kFrames - 2], &b = i.hashes[kFrames - 1];
    EXPECT_NE(a.substr(a.find(',')), b.substr(b.find(','))) << "the interpreted program stands still";
    bool same = true;
    for (const std::string &rom : {s_image, s_image + "_round"}) {
        SCOPED_TRACE(rom);
        const RunOutput t = run_rom(rom, kFrames, args, false);
        EXPECT_EQ(t.status, 0) << last_message(t);
        const std::string d = compare(rom, std::string(poke), t, i, kFrames);
        EXPECT_EQ(d, "");
        same = same && d.empty() && t.status == 0;
        const long early = stack_at(t, kEarly), late = number_after(t.end, " stack=");
        EXPECT_GT(early, 0) << t.end;
        EXPECT_LE(late, early + kSlack) << "the native stack grew from frame " << kEarly << " to " << kFrames;
        unsigned long long c[5];
        EXPECT_TRUE(handover(t, c)) << t.end;
        if (rom == s_image && handover(t, c))
            for (int n = 0; n < 5; ++n) reached.n[n] += c[n] != 0;
    }
    return same;
}

TEST(RandomPrograms, TranslatedPlaysAsInterpretedFrameByFrame)
{
    ASSERT_FALSE(s_image.empty()) << "usage: random_program_tests --image NAME --programs N";
    ASSERT_GT(s_programs, 0);
    Reached reached;
    int differ = 0;
    for (int k = 1; k <= s_programs; ++k) differ += !check_program(k, reached);
    const int *r = reached.n;
    std::printf("[random] %s: %d programs, %d differ; reached: a dropped handler frame %d, a transfer out of pushed "
                "frames %d, RAM code %d, a restart %d (on the interpreter %d)\n",
                s_image.c_str(), s_programs, differ, r[0], r[1], r[2], r[3], r[4]);
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int a = 1; a + 1 < argc; ++a) {
        if (!std::strcmp(argv[a], "--image")) s_image = argv[++a];
        else if (!std::strcmp(argv[a], "--programs")) s_programs = std::atoi(argv[++a]);
    }
    return RUN_ALL_TESTS();
}
