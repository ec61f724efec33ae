// Our DEFLATE decoder against zlib's raw inflate: whenever both accept a
// stream for the same declared size, the bytes must be equal. Input: four
// bytes of declared size (at most 256 KiB), then the stream. Deliberate
// differences, not checked: we accept incomplete codes and unused excess
// HLIT/HDIST symbols, zlib accepts all-zero distance lengths.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zip_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4) return 0;
    size_t expected = (data[0] | data[1] << 8 | size_t(data[2]) << 16 | size_t(data[3] & 0x0F) << 24) % ((1u << 18) + 1);
    data += 4;
    size -= 4;
    std::vector<uint8_t> ours;
    const bool ours_ok = tarvex::mods::inflate_deflate(data, size, expected, ours);
    if (ours_ok && ours.size() != expected) __builtin_trap();

    std::vector<uint8_t> theirs(expected + 1);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return 0;
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = theirs.data();
    z.avail_out = static_cast<uInt>(theirs.size());
    const bool zlib_ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == expected;
    inflateEnd(&z);
    if (ours_ok && zlib_ok && expected > 0 && std::memcmp(ours.data(), theirs.data(), expected) != 0) __builtin_trap();
    return 0;
}
