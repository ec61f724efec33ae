// The evidence bounds on files far larger than a fuzz input: each 8 bytes of
// the input describe a run of entries (first address, step, count, line
// form), so a few bytes make a file of tens of thousands of addresses, of
// every kind, in the forms the readers take. Every reader keeps within
// kEvidenceEntriesMax and takes only addresses of the kind it holds.
#include <cstdint>
#include <cstdio>
#include <string>

#include "evidence_checks.h"

namespace {

// Past a table's bound, and no further: each run stays quick.
constexpr uint32_t kEntriesMax = kEvidenceEntriesMax + 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text = "# game: QZ5 (X)\nformat_version = 1\n[functions]\nextra = [\n";
    uint32_t total = 0;
    char line[64];
    for (size_t at = 0; at + 8 <= size && total < kEntriesMax; at += 8) {
        const uint8_t *r = data + at;
        uint32_t address = (uint32_t)r[0] << 16 | (uint32_t)r[1] << 8 | r[2];
        const uint32_t step = (uint32_t)r[3] << 8 | r[4];
        uint32_t count = (uint32_t)r[5] << 8 | r[6];
        if (count > kEntriesMax - total) count = kEntriesMax - total;
        for (uint32_t i = 0; i < count; i++, address += step) {
            const uint32_t a = address & 0xFFFFFF;
            switch (r[7] & 3) {
            case 0: snprintf(line, sizeof line, "  0x%06X, # session 1 frame %u\n", (unsigned)a, (unsigned)i); break;
            case 1: snprintf(line, sizeof line, "0x%X,", (unsigned)a); break;
            case 2: snprintf(line, sizeof line, "  0x%08X,\n", (unsigned)address); break;
            default: snprintf(line, sizeof line, "%u,\n", (unsigned)a); break;
            }
            text += line;
        }
        total += count;
        if (r[7] & 4) text += "\n";
    }
    text += "]\n";
    evidence_check_readers(text);
    return 0;
}
