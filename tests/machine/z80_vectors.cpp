// Runs the public Z80 single-step vectors through the core: every register
// including MEMPTR, the flags, Q, the interrupt state, memory, port transfers
// and the T-state count. Reads the gzip'd JSON named by Z80_TEST_VECTORS.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "z80_core.h"

namespace {

using Json = nlohmann::ordered_json;
constexpr int kSkip = 77;

struct PortOp {
    uint16_t port;
    uint8_t value;
    bool write;
};

struct Harness {
    uint8_t mem[65536];
    bool written[65536];
    std::vector<uint16_t> touched;
    std::vector<PortOp> ports;  // expected, in order
    size_t port_next = 0;
    std::string error;
};

Harness s_h;

uint8_t h_read(void *, uint16_t a) { return s_h.mem[a]; }
void h_write(void *, uint16_t a, uint8_t v)
{
    s_h.mem[a] = v;
    if (!s_h.written[a]) s_h.written[a] = true, s_h.touched.push_back(a);
}
uint8_t h_in(Z80Core *, uint16_t port)
{
    if (s_h.port_next >= s_h.ports.size() || s_h.ports[s_h.port_next].write ||
        s_h.ports[s_h.port_next].port != port) {
        char b[64];
        std::snprintf(b, sizeof b, "unexpected IN %04X; ", port);
        s_h.error += b;
        return 0xFF;
    }
    return s_h.ports[s_h.port_next++].value;
}
void h_out(Z80Core *, uint16_t port, uint8_t v)
{
    if (s_h.port_next >= s_h.ports.size() || !s_h.ports[s_h.port_next].write ||
        s_h.ports[s_h.port_next].port != port || s_h.ports[s_h.port_next].value != v) {
        char b[64];
        std::snprintf(b, sizeof b, "unexpected OUT %04X,%02X; ", port, v);
        s_h.error += b;
        return;
    }
    s_h.port_next++;
}

bool read_gzip(const char *path, std::string &out)
{
    gzFile f = gzopen(path, "rb");
    if (!f) return false;
    char buf[1 << 16];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    bool ok = n == 0;
    gzclose(f);
    return ok;
}

void load_state(Z80Core &c, const Json &s)
{
    c.pc = s["pc"];
    c.sp = s["sp"];
    c.a = s["a"], c.b = s["b"], c.c = s["c"], c.d = s["d"], c.e = s["e"], c.f = s["f"];
    c.h = s["h"], c.l = s["l"], c.i = s["i"], c.r = s["r"];
    c.ix = s["ix"], c.iy = s["iy"], c.memptr = s["wz"];
    unsigned af = s["af_"], bc = s["bc_"], de = s["de_"], hl = s["hl_"];
    c.a_ = uint8_t(af >> 8), c.f_ = uint8_t(af);
    c.b_ = uint8_t(bc >> 8), c.c_ = uint8_t(bc);
    c.d_ = uint8_t(de >> 8), c.e_ = uint8_t(de);
    c.h_ = uint8_t(hl >> 8), c.l_ = uint8_t(hl);
    c.im = s["im"];
    c.ei_delay = 0;
    unsigned q = s["q"];
    c.bits = uint8_t((int(s["iff1"]) ? kZ80Iff1 : 0) | (int(s["iff2"]) ? kZ80Iff2 : 0) |
                     (q != 0 ? kZ80FlagsWritten : 0));
}

// Compares one field; appends to `err` on mismatch.
void expect(std::string &err, const char *name, unsigned got, unsigned want)
{
    if (got == want) return;
    char b[96];
    std::snprintf(b, sizeof b, "%s=%X want %X; ", name, got, want);
    err += b;
}

std::string run_one(const Json &t)
{
    s_h.error.clear();
    for (uint16_t a : s_h.touched) s_h.written[a] = false;
    s_h.touched.clear();
    s_h.ports.clear();
    s_h.port_next = 0;

    const auto &in = t["initial"];
    const auto &fin = t["final"];
    for (const auto &p : in["ram"]) s_h.mem[unsigned(p[0])] = uint8_t(unsigned(p[1]));
    if (t.contains("ports"))
        for (const auto &p : t["ports"])
            s_h.ports.push_back({uint16_t(unsigned(p[0])), uint8_t(unsigned(p[1])), p[2] == "w"});

    Z80Core c{};
    c.read = h_read, c.write = h_write, c.port_in = h_in, c.port_out = h_out;
    load_state(c, in);

    int t_states = z80_core_step(&c);
    bool ei = z80_core_ei_settle(&c);

    std::string &err = s_h.error;
    expect(err, "cycles", unsigned(t_states), unsigned(t["cycles"].size()));
    expect(err, "counter", unsigned(c.cycles), unsigned(t["cycles"].size()));
    expect(err, "pc", c.pc, fin["pc"]);
    expect(err, "sp", c.sp, fin["sp"]);
    expect(err, "a", c.a, fin["a"]);
    expect(err, "f", c.f, fin["f"]);
    expect(err, "b", c.b, fin["b"]);
    expect(err, "c", c.c, fin["c"]);
    expect(err, "d", c.d, fin["d"]);
    expect(err, "e", c.e, fin["e"]);
    expect(err, "h", c.h, fin["h"]);
    expect(err, "l", c.l, fin["l"]);
    expect(err, "i", c.i, fin["i"]);
    expect(err, "r", c.r, fin["r"]);
    expect(err, "ix", c.ix, fin["ix"]);
    expect(err, "iy", c.iy, fin["iy"]);
    expect(err, "wz", c.memptr, fin["wz"]);
    expect(err, "af_", unsigned(c.a_ << 8 | c.f_), fin["af_"]);
    expect(err, "bc_", unsigned(c.b_ << 8 | c.c_), fin["bc_"]);
    expect(err, "de_", unsigned(c.d_ << 8 | c.e_), fin["de_"]);
    expect(err, "hl_", unsigned(c.h_ << 8 | c.l_), fin["hl_"]);
    expect(err, "im", c.im, fin["im"]);
    expect(err, "iff1", (c.bits & kZ80Iff1) ? 1 : 0, fin["iff1"]);
    expect(err, "iff2", (c.bits & kZ80Iff2) ? 1 : 0, fin["iff2"]);
    expect(err, "ei", ei ? 1 : 0, fin["ei"]);
    expect(err, "q", (c.bits & kZ80FlagsWritten) ? c.f : 0, fin["q"]);
    for (const auto &p : fin["ram"]) {
        unsigned a = p[0];
        char name[16];
        std::snprintf(name, sizeof name, "[%04X]", a);
        expect(err, name, s_h.mem[a], p[1]);
        s_h.written[a] = false;  // listed: allowed
    }
    for (uint16_t a : s_h.touched)
        if (s_h.written[a]) expect(err, "stray write", a, 0x10000);
    if (s_h.port_next != s_h.ports.size()) expect(err, "ports used", unsigned(s_h.port_next), unsigned(s_h.ports.size()));
    // Restore the bytes so the next test starts from zeroed memory.
    for (const auto &p : fin["ram"]) s_h.mem[unsigned(p[0])] = 0;
    for (const auto &p : in["ram"]) s_h.mem[unsigned(p[0])] = 0;
    for (uint16_t a : s_h.touched) s_h.mem[a] = 0;
    return err;
}

}  // namespace

int main()
{
    const char *env = std::getenv("Z80_TEST_VECTORS");
    std::string path = env && *env ? env : SHARED_DIR "/z80-tests/z80-v1.json.gz";
    std::string text;
    if (!read_gzip(path.c_str(), text)) {
        std::printf("SKIP: Z80 test vectors not found at %s (set Z80_TEST_VECTORS)\n", path.c_str());
        return kSkip;
    }
    Json all = Json::parse(text, nullptr, false);
    if (all.is_discarded() || !all.is_object()) {
        std::printf("%s: not a JSON object of tests\n", path.c_str());
        return 1;
    }
    unsigned long passed = 0, failed = 0;
    int shown = 0;
    for (const auto &[name, tests] : all.items()) {
        unsigned ok = 0, total = 0;
        for (const auto &t : tests) {
            ++total;
            std::string err = run_one(t);
            if (err.empty()) {
                ++ok;
            } else if (shown < 40) {
                ++shown;
                std::printf("  FAIL %s: %s\n", std::string(t["name"]).c_str(), err.c_str());
            }
        }
        std::printf("%s %u/%u\n", name.c_str(), ok, total);
        passed += ok;
        failed += total - ok;
    }
    std::printf("%lu passed, %lu failed\n", passed, failed);
    return failed ? 1 : 0;
}
