// ROM patching: hand-built IPS/IPS32 patches, IPS/IPS32 patches cut short and
// BPS patches with their expected targets written by Python (zlib CRCs), the
// Play-time preparation with every status sentence, and the cache publish
// that never leaves a partial file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "core_fixture.h"
#include "rom_patch.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in order, so a patch can be written as header, records and terminator:
// cat({text("PATCH"), text("EOF")}) gives the 8 bytes of a patch without records.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The length comes from strlen, so the text ends at its first zero byte. Offsets and sizes, which
// contain zeros, are therefore given as byte lists.
Bytes text(const char *s) { return Bytes(s, s + strlen(s)); }

// Each byte tells its own position, 0xA0 at offset 0 up to 0xAF at offset 15, so a shifted or
// missing byte shows up in the comparison.
Bytes small_source() {
    Bytes s(16);
    for (int i = 0; i < 16; ++i) s[i] = (uint8_t)(0xA0 + i);
    return s;
}

// A row with ok set must have an expect function, because calling an empty std::function throws.
// Refused rows leave it null, since the loop moves on before using it.
struct IpsCase {
    const char *name;
    Bytes source;
    Bytes patch;
    bool ok;
    std::function<Bytes(Bytes)> expect;  // the source edited by hand
};

TEST(IpsApply, HandBuiltPatches) {
    const Bytes src = small_source();
    // An IPS record is a 3-byte offset, a 2-byte size and the data, high byte first. Size 0 turns
    // it into a run: a 2-byte length and one fill byte. IPS32 differs in its 4-byte offset and its
    // EEOF terminator. The row at $454F46 works because those three offset bytes spell EOF: the
    // patch ends there, the rest is ignored and the source comes back unchanged.
    const std::vector<IpsCase> cases = {
        {"header then EOF: unchanged", src, cat({text("PATCH"), text("EOF")}), true, [](Bytes s) { return s; }},
        {"record past the end zero-fills the gap", src, cat({text("PATCH"), {0, 0, 20, 0, 2, 0xAA, 0xBB}, text("EOF")}),
         true,
         [](Bytes s) {
             // The source ends at 16 and the record starts at 20, so offsets 16 to 19 become zero
             // and the output is 22 bytes long.
             s.resize(20, 0);
             s.push_back(0xAA);
             s.push_back(0xBB);
             return s;
         }},
        {"run record", src, cat({text("PATCH"), {0, 0, 2, 0, 0, 0, 5, 0x7E}, text("EOF")}), true,
         [](Bytes s) {
             // Offset 2 with run length 5 covers offsets 2 to 6; the rest of the source stays.
             for (int i = 2; i < 7; ++i) s[i] = 0x7E;
             return s;
         }},
        {"record cut short", src, cat({text("PATCH"), {0, 0, 2, 0, 4, 1, 2}}), false, nullptr},
        {"size field cut short", src, cat({text("PATCH"), {0, 0, 1, 0}}), false, nullptr},
        {"run cut short", src, cat({text("PATCH"), {0, 0, 1, 0, 0, 0}}), false, nullptr},
        {"no terminator after a whole record", src, cat({text("PATCH"), {0, 0, 1, 0, 1, 0x55}}), false, nullptr},
        {"terminator cut short", src, cat({text("PATCH"), {0, 0, 1, 0, 1, 0x55}, text("EO")}), false, nullptr},
        {"a record at $454F46 reads as the terminator", src, cat({text("PATCH"), text("EOF"), {0, 1, 0x55}, text("EOF")}), true,
         [](Bytes s) { return s; }},
        {"bytes after EOF are ignored", src, cat({text("PATCH"), text("EOF"), {0, 0, 5}}), true,
         [](Bytes s) { return s; }},
        {"IPS32 offset above 16 MiB", src, cat({text("IPS32"), {0x01, 0, 0, 0x10, 0, 1, 0x99}, text("EEOF")}), true,
         [](Bytes s) {
             // The offset 0x01000010 is 16 MiB plus 16, more than three bytes can hold. The output
             // is one byte longer than that offset. In the next row the offset is exactly 64 MiB,
             // so even one byte of data passes the cap.
             s.resize(0x01000010, 0);
             s.push_back(0x99);
             return s;
         }},
        {"IPS32 end past the 64 MiB cap", src, cat({text("IPS32"), {0x04, 0, 0, 0, 0, 1, 0x99}, text("EEOF")}),
         false, nullptr},
        {"empty source grows", Bytes{}, cat({text("PATCH"), {0, 0, 0, 0, 3}, text("abc"), text("EOF")}), true,
         [](Bytes) { return text("abc"); }},
        {"wrong magic", src, cat({text("PATCX"), text("EOF")}), false, nullptr},
        {"four bytes", src, text("PATC"), false, nullptr},
        {"shorter than header and EOF", src, text("PATCHEO"), false, nullptr},
        {"IPS32 shorter than header and EEOF", src, text("IPS32EEO"), false, nullptr},
    };
    for (const IpsCase &c : cases) {
        uint8_t *out = nullptr;
        size_t size = 0;
        // For the row with the empty source, data() may return null. A null source is thus
        // acceptable with size 0, while the call after the loop shows that null with size 4 is
        // refused.
        bool ok = ips_apply(c.source.data(), c.source.size(), c.patch.data(), c.patch.size(), &out, &size);
        // Fatal on purpose: if the verdict is not the expected one, the lines below would read an
        // output that was never made or call an expect function that is null.
        ASSERT_EQ(ok, c.ok) << c.name;
        if (!ok) continue;
        Bytes want = c.expect(c.source);
        EXPECT_EQ(Bytes(out, out + size), want) << c.name;
        // The output buffer belongs to the caller after success and is released with free().
        free(out);
    }
    uint8_t *out = nullptr;
    size_t size = 0;
    Bytes eof = cat({text("PATCH"), text("EOF")});
    EXPECT_FALSE(ips_apply(nullptr, 4, eof.data(), eof.size(), &out, &size)) << "a sized source must be given";
    EXPECT_FALSE(ips_apply(src.data(), src.size(), nullptr, 8, &out, &size));
}

// Python writes an IPS and an IPS32 patch (data, run and growing records),
// the output it expects, and the lengths at which each part of a record or
// the terminator is cut short.
const char kIpsCutScript[] = R"PY(
import sys
d = sys.argv[1]
src = bytes((i * 7 + 1) & 255 for i in range(64))
def build(kind, head, width, term):
    p = bytearray(head); out = bytearray(src); cuts = {}
    def cut(name): cuts.setdefault(name, len(p))
    def put(b, inside):
        p.extend(b[:1]); cut(inside); p.extend(b[1:])
    def place(off, data):
        if off + len(data) > len(out): out.extend(bytes(off + len(data) - len(out)))
        out[off:off + len(data)] = data
    def record(off, data=None, run=None):
        cut('after_header' if len(p) == len(head) else 'between_records')
        put(off.to_bytes(width, 'big'), 'inside_offset'); cut('after_offset')
        if data:
            put(len(data).to_bytes(2, 'big'), 'inside_size'); cut('before_data')
            put(data, 'inside_data'); place(off, data)
        else:
            p.extend(b'\0\0'); cut('before_run_length')
            put(run[0].to_bytes(2, 'big'), 'inside_run_length'); cut('before_fill')
            p.append(run[1]); place(off, bytes([run[1]]) * run[0])
    record(2, b'HELLO'); record(10, run=(6, 0x7e)); record(70, b'AB')
    cut('before_terminator'); put(term, 'inside_terminator')
    open(d + '/' + kind + '.patch', 'wb').write(p); open(d + '/' + kind + '.want', 'wb').write(out)
    for name, at in cuts.items(): print(kind, name, at)
open(d + '/ips_source.bin', 'wb').write(src)
build('ips', b'PATCH', 3, b'EOF'); build('ips32', b'IPS32', 4, b'EEOF')
)PY";

// Adds nothing to CoreTest; it gives the tests on generated IPS files their own suite name along
// with the scratch folder helpers.
class IpsFiles : public CoreTest {};

// The script applies its own records to a 64-byte source, so the expected output does not depend
// on the code under test. The record at 70 grows the output to 72 bytes with zeros at 64 to 69.
// Each cut name keeps the first length at which it occurs; for the 33-byte IPS patch, after_header
// is 5, between_records is 15 and inside_terminator is 31.
TEST_F(IpsFiles, APatchCutAnywhereIsRefused) {
    put_text("make_ips.py", kIpsCutScript);
    // Error output is merged into the pipe. A shell message about a missing python3 does not match
    // the two words and a number expected below, so the list stays empty and the test is skipped.
    FILE *p = popen(("python3 '" + file("make_ips.py") + "' '" + dir_ + "' 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    struct Cut {
        std::string kind, name;
        size_t at;
    };
    std::vector<Cut> cuts;
    // The widths in the fscanf format, 15 and 31, leave room for the terminating zero in these
    // buffers and must change with them.
    char kind[16], name[32];
    size_t at;
    while (fscanf(p, "%15s %31s %zu", kind, name, &at) == 3) cuts.push_back({kind, name, at});
    pclose(p);
    if (cuts.empty()) GTEST_SKIP() << "python3 is not available to build the IPS patches";
    // Twelve named cut points for each of the two formats. A new name in the script changes this
    // number.
    ASSERT_EQ(cuts.size(), 24u);
    const std::string src = read_text(file("ips_source.bin"));
    // Copies the output and frees it at once, so callers own nothing. out starts as null, which
    // makes the free() harmless when a refused patch leaves it untouched; got is written only on
    // success.
    auto apply = [&](const std::string &patch, Bytes *got) {
        uint8_t *out = nullptr;
        size_t size = 0;
        const bool ok = ips_apply((const uint8_t *)src.data(), src.size(), (const uint8_t *)patch.data(), patch.size(),
                                  &out, &size);
        if (ok) *got = Bytes(out, out + size);
        free(out);
        return ok;
    };
    for (const char *k : {"ips", "ips32"}) {
        const std::string whole = read_text(file(std::string(k) + ".patch"));
        Bytes got;
        ASSERT_TRUE(apply(whole, &got)) << k;
        const std::string want = read_text(file(std::string(k) + ".want"));
        EXPECT_EQ(got, Bytes(want.begin(), want.end())) << k;
        // Tries each shorter length, starting with an empty patch. None may be accepted, because
        // the terminator is the last thing in the file and each prefix lacks at least its final
        // byte.
        for (size_t n = 0; n < whole.size(); ++n) EXPECT_FALSE(apply(whole.substr(0, n), &got)) << k << " cut at " << n;
    }
    // These lengths were already covered by the loop above. Repeating them by name lets a failure
    // say which part of a record was cut, not just a byte count.
    for (const Cut &c : cuts) {
        Bytes got;
        EXPECT_FALSE(apply(read_text(file(c.kind + ".patch")).substr(0, c.at), &got)) << c.kind << " " << c.name;
    }
}

// BPS numbers as Python writes them: 7 bits a byte, low first, the high bit
// ends the number, one subtracted after each byte that continues.
const char kPyBpsNumber[] = R"PY(
import sys, zlib, struct
def num(v):
    out = bytearray()
    while True:
        x = v & 0x7f; v >>= 7
        if v == 0:
            out.append(0x80 | x); return bytes(out)
        out.append(x); v -= 1
)PY";

// Python writes each BPS case (its own encoder and its own model of the
// actions, CRCs from zlib) and the target it expects; "bad" cases must be
// refused.
const char kBpsScript[] = R"PY(
d = sys.argv[1]
def signed(v): return num((abs(v) << 1) | (1 if v < 0 else 0))
src = bytes((i * 37 + 11) & 255 for i in range(256))
open(d + '/source.bin', 'wb').write(src)
def actions(acts):
    enc = bytearray(); tgt = bytearray(); sc = 0; tc = 0
    for a in acts:
        if a[0] == 'sr':
            enc += num(((a[1] - 1) << 2) | 0); tgt += src[len(tgt):len(tgt) + a[1]]
        elif a[0] == 'tr':
            enc += num(((len(a[1]) - 1) << 2) | 1) + a[1]; tgt += a[1]
        elif a[0] == 'sc':
            enc += num(((a[1] - 1) << 2) | 2) + signed(a[2] - sc); sc = a[2]
            for _ in range(a[1]):
                tgt.append(src[sc] if 0 <= sc < len(src) else 0); sc += 1
        else:
            enc += num(((a[1] - 1) << 2) | 3) + signed(a[2] - tc); tc = a[2]
            for _ in range(a[1]):
                tgt.append(tgt[tc] if 0 <= tc < len(tgt) else 0); tc += 1
    return bytes(enc), bytes(tgt)
def bps(name, good, acts, size=None, meta=b'', trailing=b'', src_size=256, src_crc=None, tgt_crc=None, crc_delta=0):
    enc, tgt = actions(acts)
    body = b'BPS1' + num(src_size) + num(len(tgt) if size is None else size) + num(len(meta)) + meta + enc + trailing
    body += struct.pack('<I', zlib.crc32(src) if src_crc is None else src_crc)
    body += struct.pack('<I', zlib.crc32(tgt) if tgt_crc is None else tgt_crc)
    body += struct.pack('<I', (zlib.crc32(body) + crc_delta) & 0xffffffff)
    open(d + '/' + name + '.bps', 'wb').write(body)
    if good: open(d + '/' + name + '.out', 'wb').write(tgt)
    print(name, 'ok' if good else 'bad', '%08x' % zlib.crc32(tgt))
bps('source_read', True, [('sr', 256)])
bps('all_actions', True, [('tr', b'HELLO'), ('sc', 8, 100), ('sc', 4, 20), ('tc', 12, 0), ('tc', 6, 28), ('sr', 10), ('sc', 3, 253)])
bps('metadata_skipped', True, [('sr', 16)], meta=b'{"title":"x"}')
bps('empty_target', True, [])
bps('source_crc_mismatch', False, [('sr', 16)], src_crc=zlib.crc32(src) ^ 1)
bps('target_crc_mismatch', False, [('sr', 16)], tgt_crc=0x12345678)
bps('patch_crc_mismatch', False, [('sr', 16)], crc_delta=1)
bps('trailing_bytes', False, [('sr', 16)], trailing=b'\x00')
bps('source_size_differs', False, [('sr', 16)], src_size=255)
bps('action_past_target', False, [('tr', b'ABCDEFGHIJK')], size=10)
bps('source_read_past_source', False, [('tr', b'x' * 250), ('sr', 10)])
bps('source_copy_negative', False, [('sc', 4, -2)])
bps('source_copy_past_source', False, [('sc', 4, 254)])
bps('target_copy_ahead', False, [('tr', b'ab'), ('tc', 2, 2)])
bps('target_past_cap', False, [], size=64 * 1024 * 1024 + 1)
bps('target_near_2_64', False, [], size=2**64 - 1)
open(d + '/short.bps', 'wb').write(b'BPS1' + bytes(14)); print('short bad 0')
body = b'BPS1' + b'\x00' * 11 + b'\x80\x80' + struct.pack('<I', zlib.crc32(src)) + struct.pack('<I', 0)
open(d + '/number_too_long.bps', 'wb').write(body + struct.pack('<I', zlib.crc32(body))); print('number_too_long bad 0')
)PY";

// One line printed by the script. The name is also the base name of the .bps file, and a case
// marked ok has a .out file beside it with the expected target.
struct BpsCase {
    std::string name;
    bool ok;
    std::string crc;
};

class BpsFiles : public CoreTest {
protected:
    std::vector<BpsCase> generate() {
        // The number encoder has to come first: it brings the imports and the num() function that
        // the second script uses. As an example of num(), 256 becomes the bytes 00 81: the low
        // seven bits are 0, the remaining 2 drops to 1, and 1 ends the number with its high bit
        // set.
        put_text("make_bps.py", std::string(kPyBpsNumber) + kBpsScript);
        std::string cmd = "python3 '" + file("make_bps.py") + "' '" + dir_ + "' 2>&1";
        std::vector<BpsCase> cases;
        FILE *p = popen(cmd.c_str(), "r");
        if (!p) return cases;
        // The scan widths 63, 7 and 15 are each one less than these buffers, to leave room for the
        // terminating zero.
        char name[64], verdict[8], crc[16];
        while (fscanf(p, "%63s %7s %15s", name, verdict, crc) == 3) cases.push_back({name, strcmp(verdict, "ok") == 0, crc});
        pclose(p);
        return cases;
    }
    static Bytes bytes_of(const std::string &path) {
        std::string t = read_text(path);
        return Bytes(t.begin(), t.end());
    }
};

// Four cases must apply and fourteen must be refused. For copies outside their range the script's
// model puts in zeros and computes the checksums over that result, so a decoder that did the same
// would find all CRCs matching; only a range check can refuse them. In all_actions, the copy of 6
// bytes from target offset 28 starts when the target is 29 bytes long, so it reads bytes it has
// just written and repeats one value.
TEST_F(BpsFiles, PythonBuiltPatches) {
    std::vector<BpsCase> cases = generate();
    if (cases.empty()) GTEST_SKIP() << "python3 is not available to build the BPS patches";
    // Sixteen cases written through bps() and two assembled by hand, short and number_too_long.
    // Change this number together with the script.
    ASSERT_EQ(cases.size(), 18u);
    Bytes src = bytes_of(file("source.bin"));
    for (const BpsCase &c : cases) {
        Bytes patch = bytes_of(file(c.name + ".bps"));
        uint8_t *out = nullptr;
        size_t size = 0;
        bool ok = bps_apply(src.data(), src.size(), patch.data(), patch.size(), &out, &size);
        // Stops the test on a wrong verdict, since a refused case has no .out file to compare with
        // and no output to free.
        ASSERT_EQ(ok, c.ok) << c.name;
        if (!ok) continue;
        EXPECT_EQ(Bytes(out, out + size), bytes_of(file(c.name + ".out"))) << c.name;
        free(out);
    }
}

// The Play-time preparation over a verified 4 KiB game file.
class PatchFlow : public CoreTest {
protected:
    // The order matters: patched_rom() copies rom_, so the game bytes must exist before the
    // expected output is built. cfg_ then receives pointers into members of the fixture, so sha1_,
    // sha1_list_ and cache_ must not be reassigned while a model uses them.
    void SetUp() override {
        CoreTest::SetUp();
        rom_ = synthetic_bytes(4096, 0xC0DE);
        rom_path_ = put("game.bin", rom_);
        // One record: offset 0x10, size 1, data 0x42. patched_rom() makes the same change by hand,
        // and the two must be kept in step.
        patch_path_ = put("fix.ips", cat({text("PATCH"), {0, 0, 0x10, 0, 1, 0x42}, text("EOF")}));
        Bytes want = patched_rom();
        // One interpreter for the game file, the patch and the output it must give.
        std::vector<PyHashes> h = python_hashes_of({rom_path_, patch_path_, put("want.bin", want)});
        // The digests come back in the order in which the files were listed: game, patch, expected
        // output.
        hashes_ = h[0];
        patch_hashes_ = h[1];
        want_hashes_ = h[2];
        sha1_ = hashes_.sha1;
        sha1_list_[0] = sha1_.c_str();
        cfg_.expected_sha1 = sha1_list_;
        cfg_.expected_sha1_count = 1;
        cfg_.has_rom_patch = 1;
        cache_ = file("cache");
        // The cache folder has to exist beforehand. Preparation does not create it, as the row
        // with a missing folder in the refusal test shows.
        mkdir(cache_.c_str(), 0755);
        cfg_.patch_cache_dir = cache_.c_str();
    }
    // A verified game file with the patch chosen.
    LauncherModel &ready(const std::string &game, const std::string &patch) {
        // Tests change cfg_ before calling ready() and the model after it. Those that call it in a
        // loop start every round from a newly initialised model.
        LauncherModel &m = init();
        launcher_model_set_rom(&m, game.c_str());
        m.settings.rom_patch_enabled = 1;
        copy_str(m.settings.rom_patch_path, sizeof m.settings.rom_patch_path, patch.c_str());
        return m;
    }
    // One byte changed at 0x10: its output is easy to state by hand.
    const std::string &ips_patch() const { return patch_path_; }
    Bytes patched_rom() const {
        Bytes b = rom_;
        b[0x10] = 0x42;
        return b;
    }
    // Lists what is left of the temporary files in cache_. Iterating throws if that folder does
    // not exist, so tests with another cache folder check theirs separately.
    std::vector<std::string> tmp_files() const {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(cache_))
            if (e.path().extension() == ".tmp") out.push_back(e.path().string());
        return out;
    }

    Bytes rom_;
    std::string rom_path_, patch_path_, sha1_, cache_;
    PyHashes hashes_, patch_hashes_, want_hashes_;
    // A member and not a local of SetUp, because cfg_.expected_sha1 keeps pointing at this array.
    const char *sha1_list_[1] = {nullptr};
};

// With the patch switched off, preparation succeeds whether or not the build supports patches, and
// a null model counts as success too. Needs no digests, so it also runs without Python.
TEST_F(PatchFlow, NotInEffectBootsTheGameFile) {
    EXPECT_TRUE(launcher_model_prepare_rom_patch(nullptr));
    for (int supported = 0; supported < 2; ++supported) {
        cfg_.has_rom_patch = supported;
        LauncherModel &m = ready(rom_path_, ips_patch());
        m.settings.rom_patch_enabled = 0;
        // Planted values tell clearing from leaving alone: the old CRC must be emptied, while the
        // message stays as it was. The base path is set to the game file that will boot.
        copy_str(m.rom_patch_error, sizeof m.rom_patch_error, "untouched");
        copy_str(m.settings.rom_patch_crc, sizeof m.settings.rom_patch_crc, "1234abcd");
        EXPECT_TRUE(launcher_model_prepare_rom_patch(&m));
        EXPECT_STREQ(m.patched_rom_path, "");
        EXPECT_STREQ(m.patched_rom_info, "");
        EXPECT_EQ(std::string(m.settings.rom_patch_base_path), rom_path_);
        EXPECT_STREQ(m.settings.rom_patch_crc, "");
        EXPECT_STREQ(m.rom_patch_error, "untouched");
    }
}

TEST_F(PatchFlow, PreparedIpsIsPublishedUnderBothDigests) {
    SKIP_WITHOUT_PYTHON(hashes_);
    std::string patch = ips_patch();
    const PyHashes &patch_hashes = patch_hashes_;
    const Bytes want = patched_rom();
    // Both rounds expect the same file name, made of the game's SHA-1, a dash, the patch's SHA-1
    // and the game file's extension. The second round therefore has to replace an existing file
    // and still leave no temporary behind.
    for (int round = 0; round < 2; ++round) {  // the second Play rewrites the same file
        LauncherModel &m = ready(rom_path_, patch);
        ASSERT_TRUE(launcher_model_prepare_rom_patch(&m)) << m.rom_patch_error;
        std::string name = cache_ + "/" + sha1_ + "-" + patch_hashes.sha1 + ".bin";
        EXPECT_EQ(std::string(m.patched_rom_path), name);
        EXPECT_EQ(read_text(name), std::string(want.begin(), want.end()));
        const PyHashes &out = want_hashes_;
        // The settings hold the CRC in lower-case hex, so Python's digits are converted before the
        // comparison.
        std::string crc_lower = out.crc32;
        for (char &ch : crc_lower) ch = (char)tolower(ch);
        EXPECT_EQ(std::string(m.settings.rom_patch_crc), crc_lower);
        // This field and patched_rom_info below both hold the SHA-1 of the patched output, not
        // that of the game file.
        EXPECT_EQ(std::string(m.settings.rom_patch_base_digest), out.sha1);
        EXPECT_EQ(std::string(m.patched_rom_info), out.sha1);
        EXPECT_EQ(std::string(m.settings.rom_patch_base_path), rom_path_);
        // rom_patch_error carries the success sentence as well, so text in it does not by itself
        // mean failure; the return value decides.
        EXPECT_STREQ(m.rom_patch_error, "Patch prepared and checksum-verified.");
        EXPECT_TRUE(tmp_files().empty());
    }
    // A cache folder given with its trailing separator gets no second one.
    std::string with_slash = cache_ + "/";
    // Only the pointer is stored, so with_slash has to live until the preparation below is done.
    cfg_.patch_cache_dir = with_slash.c_str();
    LauncherModel &m = ready(rom_path_, patch);
    ASSERT_TRUE(launcher_model_prepare_rom_patch(&m));
    EXPECT_EQ(std::string(m.patched_rom_path), cache_ + "/" + sha1_ + "-" + patch_hashes.sha1 + ".bin");
}

// The extension of the game file is kept up to 12 characters including the dot. With 11 letters
// after the dot it survives; with 12 letters, or without a dot, the cache file ends in .rom.
TEST_F(PatchFlow, CacheNameExtension) {
    SKIP_WITHOUT_PYTHON(hashes_);
    std::string patch = ips_patch();
    const PyHashes &patch_hashes = patch_hashes_;
    const struct {
        const char *game;
        const char *ext;
    } rows[] = {{"plain", ".rom"}, {"game.md", ".md"}, {"game.abcdefghijk", ".abcdefghijk"}, {"game.abcdefghijkl", ".rom"}};
    for (const auto &r : rows) {
        // Every row writes the same bytes, so both digests in the cache name stay the same and
        // only the extension varies.
        std::string game = put(r.game, rom_);
        LauncherModel &m = ready(game, patch);
        ASSERT_TRUE(launcher_model_prepare_rom_patch(&m)) << r.game << ": " << m.rom_patch_error;
        EXPECT_EQ(std::string(m.patched_rom_path), cache_ + "/" + sha1_ + "-" + patch_hashes.sha1 + r.ext) << r.game;
    }
}

// The patch replaces 7 bytes at offset 100 of the 4096-byte game. Lengths are stored minus one: 99
// reads 100 source bytes, 6 inserts the 7 new ones, and 4096 - 108 reads the last 3989. A source
// read works at the current output position, so after the insert it goes on at 107.
TEST_F(PatchFlow, PreparedBpsMatchesPythonTarget) {
    SKIP_WITHOUT_PYTHON(hashes_);
    // The game file itself is the BPS source here.
    const char script[] = R"PY(
src = open(sys.argv[1], 'rb').read()
tgt = src[:100] + b'PATCHED' + src[107:]
body = b'BPS1' + num(len(src)) + num(len(tgt)) + num(0)
body += num((99 << 2) | 0) + num((6 << 2) | 1) + b'PATCHED' + num(((len(src) - 108) << 2) | 0)
body += struct.pack('<II', zlib.crc32(src), zlib.crc32(tgt))
body += struct.pack('<I', zlib.crc32(body))
open(sys.argv[2], 'wb').write(body); open(sys.argv[3], 'wb').write(tgt)
print('%08x' % zlib.crc32(tgt))
)PY";
    // The script above calls num() and uses modules it does not import, so the encoder text has to
    // be put in front of it.
    put_text("bps.py", std::string(kPyBpsNumber) + script);
    std::string cmd = "python3 '" + file("bps.py") + "' '" + rom_path_ + "' '" + file("p.bps") + "' '" + file("want") + "'";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char crc[16] = {0};
    // The single line printed is the CRC of the expected target, in lower-case hex as the settings
    // store it. Reading it also confirms that the script reached its end and wrote both files.
    ASSERT_EQ(fscanf(p, "%15s", crc), 1);
    pclose(p);
    LauncherModel &m = ready(rom_path_, file("p.bps"));
    ASSERT_TRUE(launcher_model_prepare_rom_patch(&m)) << m.rom_patch_error;
    EXPECT_EQ(read_text(m.patched_rom_path), read_text(file("want")));
    EXPECT_STREQ(m.settings.rom_patch_crc, crc);
}

TEST_F(PatchFlow, RefusalsGiveTheirSentenceAndPublishNothing) {
    SKIP_WITHOUT_PYTHON(hashes_);
    std::string good = ips_patch();
    // The record announces 9 data bytes and the file ends after one.
    std::string bad = put("bad.ips", cat({text("PATCH"), {0, 0, 2, 0, 9, 1}}));
    std::string archive = put("game.zip", cat({{'P', 'K', 3, 4}, Bytes(60, 0)}));
    std::string missing_cache = file("no-such-folder");
    // Each folder name alone is short enough for common file systems, but with the 85 characters
    // of the cache file name the path passes 500 even before dir_ is counted. The folder is never
    // created, so the length has to be noticed before any write, which would give the other
    // sentence.
    std::string long_cache = dir_ + "/" + std::string(200, 'c') + "/" + std::string(220, 'c');
    // The cache name is taken by a folder that holds a file: it cannot be replaced.
    std::string blocked_cache = file("blocked");
    mkdir(blocked_cache.c_str(), 0755);
    const PyHashes &good_hashes = patch_hashes_;
    std::string taken = blocked_cache + "/" + sha1_ + "-" + good_hashes.sha1 + ".bin";
    mkdir(taken.c_str(), 0755);
    put_text("blocked/" + sha1_ + "-" + good_hashes.sha1 + ".bin/keep", "x");

    // arrange spoils one thing in an otherwise ready model and may be empty when the cache folder
    // alone causes the refusal.
    struct Row {
        const char *what;
        std::function<void(LauncherModel &)> arrange;
        const char *sentence;
        std::string cache;
    };
    // The lambdas capture the paths above by reference, so the table must not outlive this
    // function.
    const std::vector<Row> rows = {
        {"archive picked", [&](LauncherModel &m) { launcher_model_set_rom(&m, archive.c_str()); },
         "The source ROM must verify before applying a patch.", cache_},
        {"nothing picked", [&](LauncherModel &m) { launcher_model_set_rom(&m, nullptr); },
         "The source ROM must verify before applying a patch.", cache_},
        {"no patch path", [&](LauncherModel &m) { m.settings.rom_patch_path[0] = '\0'; },
         "Patch file or cache directory is unavailable.", cache_},
        {"empty cache folder name", [&](LauncherModel &m) { m.patch_cache_dir = ""; },
         "Patch file or cache directory is unavailable.", cache_},
        {"patch file missing",
         [&](LauncherModel &m) { copy_str(m.settings.rom_patch_path, 512, file("gone.ips").c_str()); },
         "Could not read the source ROM or patch file.", cache_},
        {"bad patch", [&](LauncherModel &m) { copy_str(m.settings.rom_patch_path, 512, bad.c_str()); },
         "Patch rejected: wrong source, invalid data, or checksum failure.", cache_},
        {"other release", [&](LauncherModel &m) { m.expected_patched_sha1 = "0000000000000000000000000000000000000000"; },
         "This executable was built for a different patch release.", cache_},
        {"cache path too long", nullptr, "The patched-ROM cache path is too long.", long_cache},
        {"cache folder missing", nullptr, "Could not write the patched-ROM cache.", missing_cache},
        {"cache name taken by a folder", nullptr, "Could not publish the patched-ROM cache.", blocked_cache},
    };
    for (const Row &r : rows) {
        // Has to come before ready(), which sets up the model with this cache folder.
        cfg_.patch_cache_dir = r.cache.c_str();
        LauncherModel &m = ready(rom_path_, good);
        if (r.arrange) r.arrange(m);
        // Planted after arrange, directly before the call, so nothing arrange does to the field
        // can hide a change. A refused preparation must leave the earlier path in place.
        copy_str(m.patched_rom_path, sizeof m.patched_rom_path, "previous.bin");
        EXPECT_FALSE(launcher_model_prepare_rom_patch(&m)) << r.what;
        EXPECT_STREQ(m.rom_patch_error, r.sentence) << r.what;
        EXPECT_STREQ(m.patched_rom_path, "previous.bin") << r.what;
        // Only these two folders exist. Listing the missing or the overlong one would throw.
        for (const std::string &d : {cache_, blocked_cache})
            for (const auto &e : std::filesystem::directory_iterator(d))
                EXPECT_NE(e.path().extension(), ".tmp") << r.what << ": " << e.path();
    }
    // The folder occupying the cache name must still be there: publishing may fail, but not by
    // removing what it finds.
    EXPECT_TRUE(std::filesystem::is_directory(taken));
}

TEST_F(PatchFlow, ReadOnlyCacheFolderLeavesNoTemporary) {
    // Permission bits do not stop root, so the write would succeed and the expected refusal would
    // not happen.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    SKIP_WITHOUT_PYTHON(hashes_);
    LauncherModel &m = ready(rom_path_, ips_patch());
    chmod(cache_.c_str(), 0555);
    EXPECT_FALSE(launcher_model_prepare_rom_patch(&m));
    // Write permission returns before the remaining checks, so the folder can be emptied
    // afterwards even if they fail. The check above is not fatal, which guarantees that this line
    // is reached.
    chmod(cache_.c_str(), 0755);
    EXPECT_STREQ(m.rom_patch_error, "Could not write the patched-ROM cache.");
    EXPECT_TRUE(tmp_files().empty());
}

// An empty file is a success with size 0 and a buffer that is still not null, so callers can tell
// it from a failed read by the return value and must free it as usual.
TEST(ReadWholeFile, EmptyFileAndMissingFile) {
    // The process id keeps test runs that share the temporary folder from using the same file.
    std::string path = ::testing::TempDir() + "empty_" + std::to_string(getpid());
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    uint8_t *buffer = nullptr;
    // Starts at 99 so that the 0 expected below must have been written by the call.
    size_t size = 99;
    ASSERT_TRUE(lm_read_whole_file(path.c_str(), &buffer, &size));
    EXPECT_NE(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    free(buffer);
    remove(path.c_str());
    EXPECT_FALSE(lm_read_whole_file(path.c_str(), &buffer, &size));
    // On Linux, opening a folder for reading can succeed and only the read itself fails, so a
    // successful open alone is not enough to accept a path.
    EXPECT_FALSE(lm_read_whole_file(::testing::TempDir().c_str(), &buffer, &size)) << "a folder is no file";
}

}  // namespace
