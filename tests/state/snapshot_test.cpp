// The snapshot blob: framing, section refusals that leave the machine as it
// was, digests and their lanes, the replay hashes, the state hash, and a
// restore that replays the same frames in both scenes of the test program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "digest.h"
#include "machine_records.h"
#include "snapshot.h"
#include "two_scenes.h"
#include "xxh64.h"

namespace {

using Blob = std::vector<uint8_t>;

// The buffer is exactly as large as the bound, and the save must fill all of it, so the blob never
// carries unused bytes at its end.
Blob take_blob() {
    Blob b(genesis_rb_bound());
    EXPECT_EQ(genesis_rb_save_untracked(b.data(), b.size()), b.size());
    return b;
}

// Copies out each section's payload without its length field, so a test can change one and put the
// blob together again with join.
std::vector<Blob> split(const Blob &b) {
    size_t o[kRbSectionCount], l[kRbSectionCount];
    EXPECT_EQ(rb_frame(b.data(), b.size(), o, l), 1);
    std::vector<Blob> s;
    for (uint32_t i = 0; i < kRbSectionCount; ++i) s.emplace_back(b.begin() + o[i], b.begin() + o[i] + l[i]);
    return s;
}

// Writes a 16-byte header, made of the magic, the count and eight zero bytes, then a 4-byte length
// before each payload. Lengths are taken from the vectors, so a section that was altered or
// resized still frames correctly and any refusal comes from the section's own check. The count is
// written as given and may disagree with the sections.
Blob join(const std::vector<Blob> &s, uint32_t count = kRbSectionCount) {
    Blob b(16, 0);
    std::memcpy(b.data(), "GRB2", 4);
    std::memcpy(b.data() + 4, &count, 4);
    for (const Blob &x : s) {
        const uint32_t n = static_cast<uint32_t>(x.size());
        b.insert(b.end(), reinterpret_cast<const uint8_t *>(&n), reinterpret_cast<const uint8_t *>(&n) + 4);
        b.insert(b.end(), x.begin(), x.end());
    }
    return b;
}

void put32(Blob &b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

rb_digest digest_now() {
    rb_digest d;
    genesis_rb_digest(&d);
    return d;
}

// Each test starts 30 frames after a fresh boot. run_ holds the progress of the run outside the
// machine, so a test that goes back to an earlier blob must put back the matching run_ too.
class Snapshot : public testing::Test {
protected:
    void SetUp() override {
        two_scenes_boot();
        two_scenes_run(&run_, 30);
    }
    SceneRun run_;
};

TEST(Xxh64, PublishedVectorsAndStreaming) {
    EXPECT_EQ(xxh64("", 0, 0), 0xEF46DB3751D8E999ull);
    EXPECT_EQ(xxh64("abc", 3, 0), 0x44BC2CF5AD770999ull);
    const char *text = "Nobody inspects the spammish repetition";
    EXPECT_EQ(xxh64(text, std::strlen(text), 0), 0xFBCEA83C8A378BF1ull);
    EXPECT_EQ(xxh64_fold32(xxh64("", 0, 0)), kReplayEmptyGroupHash);
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
    Xxh64State s;
    xxh64_reset(&s, 99);
    // Pieces of 13 bytes do not line up with the 32-byte stripes of XXH64, so the state has to
    // carry partial input between updates. The last piece is 12 bytes, because 76 full pieces
    // cover 988.
    for (size_t at = 0; at < data.size(); at += 13) xxh64_update(&s, data.data() + at, std::min<size_t>(13, data.size() - at));
    EXPECT_EQ(xxh64_digest(&s), xxh64(data.data(), data.size(), 99));
}

TEST(RbFrame, MalformedBlobs) {
    std::vector<Blob> empty(kRbSectionCount);
    const Blob good = join(empty);
    size_t o[kRbSectionCount], l[kRbSectionCount];
    ASSERT_EQ(good.size(), kRbEmptyBlobBytes);
    EXPECT_EQ(rb_frame(good.data(), good.size(), o, l), 1);
    Blob magic = good;
    magic[0] = 'X';
    Blob extra = good;
    extra.push_back(0);
    Blob past = good;
    // Offset 16 is the first section's length field, directly behind the header.
    put32(past, 16, 1);  // the first section claims a byte it does not have
    const struct {
        const char *name;
        Blob blob;
        // Kept apart from the blob so that a good blob can be passed cut short: 16 leaves only the
        // header and 19 ends inside the first length field.
        size_t length;
    } cases[] = {
        {"16 bytes", good, 16}, {"19 bytes", good, 19}, {"count 9", join(empty, 9), good.size()},
        {"wrong magic", magic, magic.size()}, {"section past the end", past, past.size()},
        {"one byte extra", extra, extra.size()},
    };
    for (const auto &c : cases) EXPECT_EQ(rb_frame(c.blob.data(), c.length, o, l), 0) << c.name;
    EXPECT_EQ(rb_frame(nullptr, 0, o, l), 0);
}

TEST_F(Snapshot, SavesIntoExactlyTheBoundAndNotOneByteLess) {
    const size_t bound = genesis_rb_bound();
    // The eight extra bytes of 0xEE lie behind the bound, and the first of them shows whether the
    // save wrote too far.
    Blob b(bound + 8, 0xEE);
    testing::internal::CaptureStderr();
    // A buffer that is too small is an ordinary refusal: the result is 0 and nothing is printed.
    EXPECT_EQ(genesis_rb_save_untracked(b.data(), bound - 1), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(genesis_rb_save_untracked(b.data(), bound), bound);
    EXPECT_EQ(b[bound], 0xEE);
    b.resize(bound);
    uint64_t key;
    // The eight header bytes at offset 8 are the key, which is zero in an untracked save. join
    // writes zeros there as well.
    std::memcpy(&key, b.data() + 8, 8);
    EXPECT_EQ(key, 0u);
    // The fixed sections: 76 + 184 + 65,536 + 91,688 + 24, plus the framing.
    const auto s = split(b);
    EXPECT_EQ(s[1].size() + s[2].size() + s[3].size() + s[4].size() + s[8].size(), 157508u);
    EXPECT_EQ(s[9].size(), 0u);
}

TEST_F(Snapshot, RefusedSectionsLeaveTheMachineAsItWas) {
    const Blob live = take_blob();
    // A different moment to load from, so a partial restore would show.
    two_scenes_run(&run_, 3);
    const rb_digest before = digest_now();
    const auto base = split(live);
    struct Case {
        const char *name;
        int section;
        void (*mutate)(Blob &);
    };
    // Every entry spoils one section and leaves the framing intact. Wrong sizes are tried next to
    // values out of range. Two of the fm entries read the first word n and step over the n bytes
    // behind it, because the fields they change lie after that variable part.
    const Case cases[] = {
        {"game", 9, [](Blob &b) { b.push_back(0); }},
        {"evq", 7, [](Blob &b) { b = Blob(12, 0); put32(b, 0, 1); b[8] = 5; }},
        {"evq", 7, [](Blob &b) { b = Blob(4, 0); put32(b, 0, 262144); }},
        {"evq", 7, [](Blob &b) { b.push_back(0); }},
        {"fm", 5, [](Blob &b) { put32(b, 0, 1048577); }},
        {"fm", 5, [](Blob &b) { uint32_t n; std::memcpy(&n, b.data(), 4); put32(b, 4 + n + 20, 128); }},
        {"fm", 5, [](Blob &b) { uint32_t n; std::memcpy(&n, b.data(), 4); put32(b, 4 + n + 40, 8193); }},
        {"cpu", 1, [](Blob &b) { b.pop_back(); }},
        {"cpu", 1, [](Blob &b) { b.push_back(0); }},
        {"ram", 3, [](Blob &b) { b.pop_back(); }},
        {"machine", 4, [](Blob &b) { b[offsetof(GenesisMachine, vdp.fifo_pos)] = 9; }},
        {"machine", 4, [](Blob &b) { put32(b, offsetof(GenesisMachine, bus.z80_bank), 0x200); }},
        {"sched", 2, [](Blob &b) { put32(b, 0xAC, 2); }},
        {"input", 8, [](Blob &b) { b.pop_back(); }},
    };
    for (const Case &c : cases) {
        // A new copy of the good sections for each case, so that only one thing is wrong at a
        // time.
        auto s = base;
        c.mutate(s[c.section]);
        const Blob bad = join(s);
        testing::internal::CaptureStderr();
        EXPECT_EQ(genesis_rb_load(bad.data(), bad.size()), 0) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(std::string("[rb_state] load: section ") + c.name + " rejected"), std::string::npos)
            << err;
        const rb_digest after = digest_now();
        // Compares all words of the digest, so a section restored before the bad one was found
        // would show here.
        EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0) << c.name;
    }
    // The frames after the refusals are those of an untouched machine.
    const Blob now = take_blob();
    // Running frames advances the SceneRun as well as the machine. The first pass uses a copy, so
    // that the second starts from the same point once the blob is loaded.
    SceneRun copy = run_;
    const auto expected = two_scenes_run(&copy, 20);
    ASSERT_EQ(genesis_rb_load(now.data(), now.size()), 1);
    EXPECT_EQ(two_scenes_run(&run_, 20), expected);
}

TEST_F(Snapshot, RestoringReplaysTheSameFramesInBothScenes) {
    for (int scene = 0; scene < 2; ++scene) {
        if (scene == 1) {
            // For the second scene the start frame is set to the current frame and 20 frames are
            // run. The check below confirms that the upper word at kSceneIndex has become 1 before
            // the blob is taken.
            run_.start_frames = {run_.frame};
            two_scenes_run(&run_, 20);
            ASSERT_EQ(ram32(kSceneIndex) >> 16, 1u);
        }
        const Blob at = take_blob();
        SceneRun saved = run_;
        const auto first = two_scenes_run(&run_, 60);
        ASSERT_EQ(genesis_rb_load(at.data(), at.size()), 1);
        run_ = saved;
        const auto second = two_scenes_run(&run_, 60);
        EXPECT_EQ(first, second) << "scene " << scene + 1;
        // The picture must change within the 60 frames, or equal sequences would prove little.
        EXPECT_NE(first.front(), first.back());
    }
}

TEST_F(Snapshot, DigestLanesLocateAChange) {
    const rb_digest a = digest_now();
    const rb_digest again = digest_now();
    EXPECT_EQ(std::memcmp(&a, &again, sizeof a), 0) << "a digest changes nothing";
    const Blob live = take_blob();
    struct Case {
        size_t offset;  // within "machine"
        int lane;       // word of the lane that moves
    } cases[] = {{100, 5}, {kDigestVdpEnd - 1, 5}, {kDigestVdpEnd + 8, 6}, {kDigestBusEnd + 40, 7}};
    // Flips one bit of the machine section per case. The offsets test the borders: kDigestVdpEnd -
    // 1 still belongs to word 5, while kDigestVdpEnd + 8 moves word 6.
    for (const Case &c : cases) {
        auto s = split(live);
        s[4][c.offset] ^= 0x01;
        const Blob changed = join(s);
        ASSERT_EQ(genesis_rb_load(changed.data(), changed.size()), 1);
        const rb_digest b = digest_now();
        // Exactly the expected word may differ among 1 to 12. Word 0 has to change in every case.
        for (int w = 1; w <= 12; ++w) EXPECT_EQ(a.v[w] != b.v[w], w == c.lane) << "offset " << c.offset << " word " << w;
        EXPECT_NE(a.v[0], b.v[0]);
        // Goes back to the state digest a was taken from, otherwise the flipped bits would add up
        // over the cases.
        ASSERT_EQ(genesis_rb_load(live.data(), live.size()), 1);
    }
    for (int w = 1; w <= 12; ++w) EXPECT_NE(a.v[w], 0u) << k_part_names[w - 1];
}

TEST_F(Snapshot, ReplayHashesMatchTheBlobAndRespectTheBudget) {
    const size_t bound = genesis_rb_bound();
    uint32_t h[4] = {1, 2, 3, 4};
    // With a budget one byte short the call fails and leaves the caller's array alone, as the
    // first and last entries show.
    EXPECT_FALSE(genesis_rb_replay_hashes(h, bound - 1));
    EXPECT_EQ(h[0], 1u);
    EXPECT_EQ(h[3], 4u);
    ASSERT_TRUE(genesis_rb_replay_hashes(h, bound));
    EXPECT_EQ(h[3], kReplayEmptyGroupHash);
    const Blob b = take_blob();
    EXPECT_EQ(replay_hash_matches_blob(b.data(), b.size(), bound), 1);
    // Hashed independently of the live streams: group 1 is the RAM bytes.
    const auto s = split(b);
    // The RAM section is hashed in one go with seed 0 and folded to 32 bits, a second route to the
    // value the live stream gave.
    EXPECT_EQ(h[1], xxh64_fold32(xxh64(s[3].data(), s[3].size(), 0)));
}

TEST_F(Snapshot, TheStateHashIgnoresPcButNotTheRest) {
    uint64_t parts[kStateHashParts];
    const uint64_t h = cosim_state_hash(parts);
    g_cpu.PC ^= 0x1234;
    EXPECT_EQ(cosim_state_hash(nullptr), h);
    // PC is still altered at this point. Since that left the hash alone, the new difference
    // belongs to D[3], and only part 0 may move.
    g_cpu.D[3] ^= 1;
    uint64_t changed[kStateHashParts];
    EXPECT_NE(cosim_state_hash(changed), h);
    for (int i = 0; i < kStateHashParts; ++i) EXPECT_EQ(parts[i] != changed[i], i == 0) << i;
    // The fold is FNV-1a 64 over the parts from the digests' start value.
    uint64_t fold = 0x14650FB0739D0383ull;
    // Takes the bytes of each part from low to high, with the exclusive or before the
    // multiplication as FNV-1a requires. Another order would give another value.
    for (uint64_t p : parts)
        for (int b = 0; b < 8; ++b) fold = (fold ^ ((p >> (8 * b)) & 0xFF)) * 0x100000001B3ull;
    EXPECT_EQ(fold, h);
}

TEST_F(Snapshot, CaptureSizesTheScratchBuffer) {
    const size_t bound = genesis_rb_bound();
    // Must be a malloc buffer, since the capture may resize it. capacity has to be updated by hand
    // after each realloc below, because the capture judges the buffer by that number.
    uint8_t *buffer = static_cast<uint8_t *>(std::malloc(10));
    uint64_t capacity = 10, length = 0;
    ASSERT_EQ(genesis_rb_capture(nullptr, 0, &buffer, &capacity, &length), 1);
    EXPECT_EQ(capacity, bound);
    EXPECT_EQ(length, bound);
    buffer = static_cast<uint8_t *>(std::realloc(buffer, bound + 5000));
    capacity = bound + 5000;
    ASSERT_EQ(genesis_rb_capture(nullptr, 0, &buffer, &capacity, &length), 1);
    EXPECT_EQ(capacity, bound) << "more than 4,096 bytes too large shrinks";
    buffer = static_cast<uint8_t *>(std::realloc(buffer, bound + 4000));
    // 4,000 spare bytes are within the 4,096 allowed, so the capacity stays, whereas 5,000 above
    // were cut back to the bound.
    capacity = bound + 4000;
    ASSERT_EQ(genesis_rb_capture(nullptr, 0, &buffer, &capacity, &length), 1);
    EXPECT_EQ(capacity, bound + 4000);
    std::free(buffer);
}

}  // namespace

namespace {

// Read once per process: run in a child of its own.
TEST(SnapshotNegativeControl, ASkippedSectionIsLeftAsItIsAndNoticedOnce) {
    // The threadsafe style starts the test program anew for the child, so the variable is set
    // there before anything has read it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child loads the same blob twice. It exits with 0 only if RAM still holds its later bytes
    // while the frame counter has gone back by five, which shows that just the named section was
    // skipped.
    EXPECT_EXIT(
        {
            setenv("GENESIS_RB_NEGCTL_SKIP", "ram", 1);
            two_scenes_boot();
            SceneRun run;
            two_scenes_run(&run, 5);
            Blob at = take_blob();
            two_scenes_run(&run, 5);
            const Blob ram_later(g_ram, g_ram + kRamSize);
            const uint64_t frames_later = g_frame_count;
            bool ok = genesis_rb_load(at.data(), at.size()) == 1 && genesis_rb_load(at.data(), at.size()) == 1;
            ok = ok && Blob(g_ram, g_ram + kRamSize) == ram_later;
            ok = ok && g_frame_count + 5 == frames_later;  // the other sections were restored
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "NEGATIVE CONTROL: section 'ram' is not restored\n(.|\n)*$");
}

}  // namespace
