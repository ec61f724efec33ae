#include "xxh64.h"

#include <cstring>

#include "xxh64_steps.h"

namespace {

using namespace xxh64_steps;

inline uint32_t rd32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t merge(uint64_t acc, uint64_t v) {
    acc ^= round(0, v);
    return acc * kP1 + kP4;
}

}  // namespace

void xxh64_reset(Xxh64State *s, uint64_t seed) {
    std::memset(s, 0, sizeof *s);
    s->seed = seed;
    s->v[0] = seed + kP1 + kP2;
    s->v[1] = seed + kP2;
    s->v[2] = seed;
    s->v[3] = seed - kP1;
}

void xxh64_update(Xxh64State *s, const void *data, size_t length) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    s->total += length;
    if (s->buffered + length < 32) {
        if (length) std::memcpy(s->buffer + s->buffered, p, length);
        s->buffered += static_cast<uint32_t>(length);
        return;
    }
    if (s->buffered) {
        const size_t fill = 32 - s->buffered;
        std::memcpy(s->buffer + s->buffered, p, fill);
        for (int i = 0; i < 4; ++i) s->v[i] = round(s->v[i], rd64(s->buffer + 8 * i));
        p += fill;
        length -= fill;
        s->buffered = 0;
    }
    uint64_t v0 = s->v[0], v1 = s->v[1], v2 = s->v[2], v3 = s->v[3];
    while (length >= 32) {
        v0 = round(v0, rd64(p));
        v1 = round(v1, rd64(p + 8));
        v2 = round(v2, rd64(p + 16));
        v3 = round(v3, rd64(p + 24));
        p += 32;
        length -= 32;
    }
    s->v[0] = v0, s->v[1] = v1, s->v[2] = v2, s->v[3] = v3;
    if (length) std::memcpy(s->buffer, p, length);
    s->buffered = static_cast<uint32_t>(length);
}

uint64_t xxh64_digest(const Xxh64State *s) {
    uint64_t h;
    if (s->total >= 32) {
        h = rotl(s->v[0], 1) + rotl(s->v[1], 7) + rotl(s->v[2], 12) + rotl(s->v[3], 18);
        for (int i = 0; i < 4; ++i) h = merge(h, s->v[i]);
    } else {
        h = s->seed + kP5;
    }
    h += s->total;
    const uint8_t *p = s->buffer;
    size_t n = s->buffered;
    while (n >= 8) {
        h ^= round(0, rd64(p));
        h = rotl(h, 27) * kP1 + kP4;
        p += 8;
        n -= 8;
    }
    if (n >= 4) {
        h ^= static_cast<uint64_t>(rd32(p)) * kP1;
        h = rotl(h, 23) * kP2 + kP3;
        p += 4;
        n -= 4;
    }
    while (n--) {
        h ^= (*p++) * kP5;
        h = rotl(h, 11) * kP1;
    }
    return avalanche(h);
}

uint64_t xxh64(const void *data, size_t length, uint64_t seed) {
    Xxh64State s;
    xxh64_reset(&s, seed);
    xxh64_update(&s, data, length);
    return xxh64_digest(&s);
}
