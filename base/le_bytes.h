// Byte-order field helpers, independent of the host's byte order:
// little-endian for the stored formats (state blocks, snapshot payloads, WAV
// headers), big-endian for the console's own memory (ROM, RAM, VRAM words).
#pragma once

#include <cstdint>

inline void le_put16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void le_put32(uint8_t *p, uint32_t v) {
    le_put16(p, (uint16_t)v);
    le_put16(p + 2, (uint16_t)(v >> 16));
}
inline void le_put64(uint8_t *p, uint64_t v) {
    le_put32(p, (uint32_t)v);
    le_put32(p + 4, (uint32_t)(v >> 32));
}
inline uint16_t le_get16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint32_t le_get32(const uint8_t *p) { return (uint32_t)le_get16(p) | ((uint32_t)le_get16(p + 2) << 16); }
inline uint64_t le_get64(const uint8_t *p) { return (uint64_t)le_get32(p) | ((uint64_t)le_get32(p + 4) << 32); }

inline uint16_t be_get16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }
inline uint32_t be_get32(const uint8_t *p) { return (uint32_t)be_get16(p) << 16 | be_get16(p + 2); }
