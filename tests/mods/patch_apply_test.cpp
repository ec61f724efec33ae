// Plan binding and guarded byte patches through a fake engine: refusals
// before begin, the guard, rollback order, -1, exceptions, and the activation
// identity against hashlib.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "fake_engine.h"
#include "mods_runtime_fixture.h"

using namespace TarvexMod;

namespace {

// Drives tmod_bind_plan and tmod_apply against a FakeEngine that holds named byte regions, logs
// calls and can be told to fail. An ApplyCase binds kPlan, fills two regions and collects patches,
// which apply submits together with hook claims. The tests then compare the result, the error
// text, the region bytes and the log. The results are 1 for a commit, 0 for a refusal or a
// completed rollback, and -1 when restoring bytes failed.
const std::string kPlan = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// One runtime with a bound plan and one engine of its own, so failures set up in one case can't
// reach the next. The engine table uses the same game and ROM hash as the binding, which
// tmod_apply insists on.
struct ApplyCase {
    tmod_runtime *rt = tmod_create();
    FakeEngine engine;
    tmod_engine_transaction table = engine.table(kGame.c_str(), kRomSha.c_str());
    std::vector<std::vector<uint8_t>> keep;  // bytes the patches point at (moves keep their buffers)
    std::vector<tmod_patch> patches;
    uint8_t identity[32] = {};

    ApplyCase() {
        EXPECT_EQ(tmod_bind_plan(rt, kGame.c_str(), kRomSha.c_str(), kPlan.c_str()), 1);
        engine.regions["rom"] = std::vector<uint8_t>(64);
        // Each rom byte holds its own offset, so expected values can be read off: offset 8 holds
        // 8.
        for (size_t i = 0; i < 64; ++i) engine.regions["rom"][i] = uint8_t(i);
        engine.regions["ram"] = std::vector<uint8_t>(16, 0xAA);
    }
    ~ApplyCase() { tmod_destroy(rt); }
    // A patch of `length` bytes at `offset` expecting the current bytes and writing their complement.
    void patch(const std::string &region, uint64_t offset, uint64_t length) {
        // operator[] adds an empty region for an unknown name such as "Rom"; the expected bytes
        // then fall back to 0 in the loop.
        const std::vector<uint8_t> &r = engine.regions[region];
        std::vector<uint8_t> expected(length), replacement(length);
        for (uint64_t i = 0; i < length; ++i) {
            expected[i] = offset + i < r.size() ? r[offset + i] : 0;
            replacement[i] = uint8_t(~expected[i]);
        }
        keep.push_back(expected);
        keep.push_back(replacement);
        // The region name is stored as bytes with a terminating 0, so that its buffer can serve as
        // the C string in the patch.
        keep.push_back(std::vector<uint8_t>(region.begin(), region.end()));
        keep.back().push_back(0);
        // Each patch adds three buffers in the order expected, replacement, name. Patch k
        // therefore owns keep[3k] to keep[3k + 2], which lets a test alter the bytes a patch
        // points at.
        patches.push_back({reinterpret_cast<const char *>(keep.back().data()), offset, keep[keep.size() - 3].data(),
                           keep[keep.size() - 2].data(), length});
    }
    int apply(std::vector<const char *> claims = {}) {
        return tmod_apply(rt, patches.data(), patches.size(), claims.data(), claims.size(), &table, identity);
    }
    std::string error() const { return tmod_error(rt); }
};

TEST(ModApply, FivePatchesAndClaimsCommitOnce) {
    ApplyCase c;
    // Covers 0-3, 8-11, 16-19, 24-27 and 32-35, leaving gaps of four bytes that must stay
    // untouched.
    for (int i = 0; i < 5; ++i) c.patch("rom", 8 * i, 4);
    c.patch("ram", 0, 16);  // same offsets as a rom patch, other region
    ASSERT_EQ(c.apply({"vblank-hook", "hblank_hook"}), 1) << c.error();
    EXPECT_EQ(c.engine.ends, 1);
    EXPECT_EQ(c.engine.log.back(), "end 1");
    // ~8 is computed as int and gives -9; the cast brings it to 247, the value the byte holds.
    EXPECT_EQ(c.engine.regions["rom"][8], uint8_t(~8));
    EXPECT_EQ(c.engine.regions["rom"][4], 4) << "between patches nothing changes";
    EXPECT_EQ(c.engine.regions["ram"][15], 0x55);
    EXPECT_EQ(c.error(), "");
}

// Each row spoils one otherwise valid call and expects its message with no write and no end. The
// 4,097 patches also overlap one another, yet the plan message is expected, so the count has to be
// checked before the overlap. In the wrapping row UINT64_MAX + 2 comes to 1, which a plain offset
// + length bound would accept. In the overlap row, 0-3 and 3-4 share byte 3.
TEST(ModApply, RefusedBeforeBegin) {
    struct Case {
        const char *what;
        std::function<void(ApplyCase &)> setup;
        std::vector<const char *> claims;
        std::string message;
    } cases[] = {
        {"wrong game", [](ApplyCase &c) { c.table.game_id = "other"; }, {}, "Invalid or uncommitted activation plan"},
        {"wrong rom", [](ApplyCase &c) { c.table.rom_sha256 = kPlan.c_str(); }, {}, "Invalid or uncommitted activation plan"},
        {"no read", [](ApplyCase &c) { c.table.read = nullptr; }, {}, "Invalid or uncommitted activation plan"},
        {"claims without claim_hook", [](ApplyCase &c) { c.table.claim_hook = nullptr; }, {"a"}, "Invalid or uncommitted activation plan"},
        {"4,097 patches", [](ApplyCase &c) { for (int i = 0; i < 4097; ++i) c.patch("rom", 0, 1); }, {}, "Invalid or uncommitted activation plan"},
        {"zero length", [](ApplyCase &c) { c.patch("rom", 0, 1); c.patches[0].length = 0; }, {}, "Invalid patch extent"},
        {"bad region", [](ApplyCase &c) { c.patch("Rom", 0, 1); }, {}, "Invalid patch extent"},
        {"null replacement", [](ApplyCase &c) { c.patch("rom", 0, 1); c.patches[0].replacement = nullptr; }, {}, "Invalid patch extent"},
        {"offset wraps", [](ApplyCase &c) { c.patch("rom", 0, 2); c.patches[0].offset = UINT64_MAX; }, {}, "Invalid patch extent"},
        {"one byte of overlap", [](ApplyCase &c) { c.patch("rom", 0, 4); c.patch("rom", 3, 2); }, {}, "Overlapping patch claims"},
        {"duplicate claim", [](ApplyCase &) {}, {"hook", "other", "hook"}, "Invalid or duplicate hook claim"},
        {"bad claim", [](ApplyCase &) {}, {"Hook"}, "Invalid or duplicate hook claim"},
        {"begin refused", [](ApplyCase &c) { c.engine.refuse_begin = true; }, {}, "Engine transaction unavailable"},
    };
    for (const Case &k : cases) {
        ApplyCase c;
        // Runs after the constructor has bound the plan and built the table, so a row can change
        // either the table or the patches before apply.
        k.setup(c);
        EXPECT_EQ(c.apply(k.claims), 0) << k.what;
        EXPECT_EQ(c.error(), k.message) << k.what;
        EXPECT_EQ(c.engine.ends, 0) << k.what;
        EXPECT_EQ(c.engine.writes, 0) << k.what;
        EXPECT_LE(c.engine.log.size(), 1u) << k.what << ": at most the refused begin";
    }
    ApplyCase c;
    // rom has only 64 bytes, so the largest accepted count gets a region of its own, with one
    // patch per byte and none overlapping.
    c.engine.regions["big"] = std::vector<uint8_t>(4096, 7);
    for (int i = 0; i < 4096; ++i) c.patch("big", i, 1);
    EXPECT_EQ(c.apply(), 1) << "4,096 patches: " << c.error();
    // This runtime never had a plan bound. Its engine table is valid, which leaves the missing
    // binding as the cause of the refusal.
    tmod_runtime *fresh = tmod_create();
    FakeEngine e;
    tmod_engine_transaction t = e.table(kGame.c_str(), kRomSha.c_str());
    EXPECT_EQ(tmod_apply(fresh, nullptr, 0, nullptr, 0, &t, nullptr), 0) << "not committed";
    EXPECT_STREQ(tmod_error(fresh), "Invalid or uncommitted activation plan");
    EXPECT_EQ(tmod_apply(nullptr, nullptr, 0, nullptr, 0, &t, nullptr), 0);
    tmod_destroy(fresh);
}

TEST(ModApply, TouchingPatchesAreAccepted) {
    ApplyCase c;
    // The end of a patch is exclusive: 0-3 and 4-7 share no byte, unlike the overlap row above.
    c.patch("rom", 0, 4);
    c.patch("rom", 4, 4);
    EXPECT_EQ(c.apply(), 1) << c.error();
}

TEST(ModApply, GuardMismatchWritesNothingAndEndsOnce) {
    ApplyCase c;
    c.patch("rom", 0, 4);
    c.patch("rom", 8, 4);
    // Must follow patch(), which captured 10 as the expected byte; the region now holds 11.
    // Flipped earlier, the new value would simply become the expected one.
    c.engine.regions["rom"][10] ^= 1;
    const auto before = c.engine.regions;
    EXPECT_EQ(c.apply(), 0);
    EXPECT_EQ(c.error(), "Expected-byte guard failed");
    // The first patch matches its guard and still isn't written, so the guards of both patches are
    // checked before the first write.
    EXPECT_EQ(c.engine.writes, 0);
    EXPECT_EQ(c.engine.ends, 1);
    EXPECT_EQ(c.engine.log.back(), "end 0");
    EXPECT_EQ(c.engine.regions, before);
}

TEST(ModApply, FailuresRollBackLastFirst) {
    struct Case {
        const char *what;
        // Numbers the writes from 1 and goes on counting through the restores. With {3, 5}, write
        // 3 at offset 16 fails, write 4 restores 16, write 5 fails at 8, and write 6 still
        // restores 0. The failed write's own range is restored too, since it may have been written
        // in part.
        std::set<int> fail_writes;
        // 0 in throw_write or fail_claim means no such failure. Claims follow the writes: when the
        // second claim fails, five patches are already in place and all five are undone.
        int throw_write, fail_claim, result;
        std::string message;
        std::vector<std::string> writes;  // offsets written, in order
    } cases[] = {
        {"third write fails", {3}, 0, 0, 0, "Activation rolled back", {"0", "8", "16", "16", "8", "0"}},
        {"claim fails", {}, 0, 2, 0, "Activation rolled back", {"0", "8", "16", "24", "32", "32", "24", "16", "8", "0"}},
        {"third write throws", {}, 3, 0, 0, "bus fault in write", {"0", "8", "16", "16", "8", "0"}},
        {"a restore fails too", {3, 5}, 0, 0, -1, "Byte restoration failed; stop guest execution", {"0", "8", "16", "16", "8", "0"}},
    };
    for (const Case &k : cases) {
        ApplyCase c;
        for (int i = 0; i < 5; ++i) c.patch("rom", 8 * i, 4);
        const auto before = c.engine.regions;
        c.engine.fail_writes = k.fail_writes;
        c.engine.throw_write = k.throw_write;
        c.engine.fail_claim = k.fail_claim;
        EXPECT_EQ(c.apply({"hook-a", "hook-b"}), k.result) << k.what;
        EXPECT_EQ(c.error(), k.message) << k.what;
        EXPECT_EQ(c.engine.ends, 1) << k.what;
        EXPECT_EQ(c.engine.log.back(), "end 0") << k.what;
        std::vector<std::string> writes;
        // rfind with position 0 tests for a prefix only; "write rom " is 10 characters long, so
        // substr(10) leaves the offset.
        for (const std::string &line : c.engine.log)
            if (line.rfind("write rom ", 0) == 0) writes.push_back(line.substr(10));
        EXPECT_EQ(writes, k.writes) << k.what;
        // With -1 a restore has failed, so the old bytes can't be expected back.
        if (k.result == 0) {
            EXPECT_EQ(c.engine.regions, before) << k.what << ": target bytes unchanged";
        }
    }
}

TEST(ModApply, ActivationIdentityEqualsHashlib) {
    ApplyCase c;
    c.patch("rom", 2, 3);
    ASSERT_EQ(c.apply({"hook"}), 1) << c.error();
    // plan bytes, then items: game, rom hash, region, "2", expected, replacement, claim.
    const std::string script =
        "import hashlib,struct\n"
        "def item(b): return struct.pack('<Q', len(b)) + b\n"
        "data = bytes.fromhex('" + kPlan + "') + item(b'" + kGame + "') + item(b'" + kRomSha + "')\n"
        "data += item(b'rom') + item(b'2') + item(bytes([2,3,4])) + item(bytes([253,252,251])) + item(b'hook')\n"
        "print(hashlib.sha256(data).hexdigest())\n";
    write_file("/tmp/mods_apply_identity.py", script);
    const std::string expected = command_line_output(std::string(PYTHON3) + " /tmp/mods_apply_identity.py");
    if (expected.empty()) GTEST_SKIP() << "python3 not available";
    std::string hex;
    // The braces append two characters per byte, high half first, as hexdigest prints them.
    for (uint8_t b : c.identity) hex += {"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
    EXPECT_EQ(hex, expected);
    // The same call again gives the same identity; one replacement byte changes it.
    ApplyCase d;
    d.patch("rom", 2, 3);
    ASSERT_EQ(d.apply({"hook"}), 1);
    EXPECT_EQ(std::memcmp(c.identity, d.identity, 32), 0);
    ApplyCase e;
    e.patch("rom", 2, 3);
    // keep[1] is the replacement buffer of the first patch. The patch holds a pointer to it, so
    // the change reaches tmod_apply, while the expected bytes still match the guard.
    e.keep[1][0] ^= 1;
    ASSERT_EQ(e.apply({"hook"}), 1);
    EXPECT_NE(std::memcmp(c.identity, e.identity, 32), 0);
}

TEST(ModApply, EmptyApplyAndBinding) {
    ApplyCase c;
    ASSERT_EQ(c.apply(), 1);
    // Without patches or claims the engine still sees one complete transaction.
    EXPECT_EQ(c.engine.log, (std::vector<std::string>{"begin", "end 1"}));
    std::string upper = kPlan;
    // Changes a digit but keeps the length at 64, so the upper-case letter is the sole reason for
    // the refusal.
    upper[1] = 'A';
    tmod_runtime *rt = tmod_create();
    EXPECT_EQ(tmod_bind_plan(rt, kGame.c_str(), kRomSha.c_str(), upper.c_str()), 0);
    EXPECT_STREQ(tmod_error(rt), "Invalid resolved-plan identity");
    EXPECT_EQ(tmod_bind_plan(rt, "", kRomSha.c_str(), kPlan.c_str()), 0);
    EXPECT_EQ(tmod_bind_plan(rt, kGame.c_str(), nullptr, kPlan.c_str()), 0);
    // The same runtime accepts a valid binding after three refused ones.
    ASSERT_EQ(tmod_bind_plan(rt, kGame.c_str(), kRomSha.c_str(), kPlan.c_str()), 1);
    uint8_t id[32];
    tmod_identity(rt, id);
    EXPECT_EQ(id[0], 0x00);
    // Byte 15 comes from characters 30 and 31 of kPlan, "ff".
    EXPECT_EQ(id[15], 0xff);
    EXPECT_EQ(tmod_activate(rt), 1) << "bound, never initialised: activates nothing";
    tmod_destroy(rt);
}

}  // namespace
