// DEFLATE (RFC 1951): stored, fixed-Huffman and dynamic-Huffman blocks,
// decoded into one buffer of the member's declared size. Decisions beyond the
// RFC: incomplete codes are accepted, a code with no symbol is refused,
// literal/length symbols 286-287 and distance symbols 30-31 fail only when
// they occur, and an all-zero set of code lengths is refused.
#include <cstring>

#include "le_bytes.h"
#include "zip_archive.h"

namespace tarvex::mods {

namespace {

constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,    49,    65,    97,    129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr unsigned kFastMask = (1u << kDeflateFastBits) - 1;
constexpr unsigned kLongestCode = 15;

inline bool read_bits(DeflateBits &bits, unsigned count, uint32_t &value) {
    if (bits.bit_count < static_cast<int32_t>(count)) {
        bits.refill();
        if (bits.bit_count < static_cast<int32_t>(count)) return false;
    }
    value = static_cast<uint32_t>(bits.bit_buffer & ((uint64_t{1} << count) - 1));
    bits.bit_buffer >>= count;
    bits.bit_count -= static_cast<int32_t>(count);
    return true;
}

// The canonical walk, one bit at a time, first bit the code's most
// significant: every code the fast table does not hold, and every fault.
[[gnu::noinline]] bool decode_walk(DeflateBits &bits, const DeflateHuffman &table, uint16_t &symbol) {
    int code = 0, first = 0, index = 0;
    for (unsigned length = 1; length <= kLongestCode; ++length) {
        uint32_t bit;
        if (!read_bits(bits, 1, bit)) return false;
        code |= static_cast<int>(bit);
        int count = table.counts[length];
        if (code - first < count) {
            size_t place = static_cast<size_t>(index + code - first);
            if (place >= table.symbols.size()) return false;
            symbol = table.symbols[place];
            return true;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return false;
}

// Fast path: one lookup by the next kDeflateFastBits bits when the whole code
// is that short and present in the buffer; the walk decides everything else.
[[gnu::always_inline]] inline bool decode(DeflateBits &bits, const DeflateHuffman &table, uint16_t &symbol) {
    if (bits.bit_count < static_cast<int32_t>(kLongestCode)) bits.refill();
    uint16_t entry = table.fast[bits.bit_buffer & kFastMask];
    int32_t length = entry >> 9;
    if (entry != 0 && length <= bits.bit_count) {
        bits.bit_buffer >>= length;
        bits.bit_count -= length;
        symbol = entry & 0x1FF;
        return true;
    }
    return decode_walk(bits, table, symbol);
}

uint32_t reverse_bits(uint32_t code, unsigned length) {
    uint32_t out = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) out = (out << 1) | (code & 1);
    return out;
}

struct FixedTables {
    DeflateHuffman literal, distance;
    FixedTables() {
        std::vector<uint8_t> lengths(288);
        for (size_t i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        build_huffman(lengths, literal);
        build_huffman(std::vector<uint8_t>(32, 5), distance);
    }
};

const FixedTables &fixed_tables() {
    static const FixedTables tables;
    return tables;
}

// A match copy where source and destination may overlap: the bytes repeat.
inline void copy_match(uint8_t *dst, size_t distance, size_t length) {
    const uint8_t *src = dst - distance;
    if (distance >= length) {
        std::memcpy(dst, src, length);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
    } else if (distance >= 8) {
        // Eight bytes at a time never overlap within one piece.
        for (; length >= 8; length -= 8, dst += 8, src += 8) std::memcpy(dst, src, 8);
        while (length--) *dst++ = *src++;
    } else {
        while (length--) *dst++ = *src++;
    }
}

struct Inflater {
    DeflateBits bits;
    uint8_t *out;
    size_t pos = 0;
    size_t expected;
    DeflateHuffman literal, distance;
    std::vector<uint8_t> lengths;

    bool stored_block() {
        // Drop the bits left in the current byte.
        unsigned partial = static_cast<unsigned>(bits.bit_count) & 7;
        bits.bit_buffer >>= partial;
        bits.bit_count -= static_cast<int32_t>(partial);
        uint32_t length, inverse;
        if (!read_bits(bits, 16, length) || !read_bits(bits, 16, inverse)) return false;
        if ((length ^ 0xFFFFu) != inverse || length > expected - pos) return false;
        // Whole bytes already in the bit buffer come first.
        for (; length > 0 && bits.bit_count >= 8; --length) {
            out[pos++] = static_cast<uint8_t>(bits.bit_buffer);
            bits.bit_buffer >>= 8;
            bits.bit_count -= 8;
        }
        if (length == 0) return true;
        if (static_cast<size_t>(bits.end - bits.next) < length) return false;
        std::memcpy(out + pos, bits.next, length);
        pos += length;
        bits.next += length;
        bits.bit_buffer = 0;  // the look-ahead bits belonged to the bytes just copied
        return true;
    }

    bool dynamic_tables() {
        uint32_t hlit, hdist, hclen;
        if (!read_bits(bits, 5, hlit) || !read_bits(bits, 5, hdist) || !read_bits(bits, 4, hclen)) return false;
        const size_t literals = hlit + 257, total = literals + hdist + 1;
        lengths.assign(19, 0);
        for (uint32_t i = 0; i < hclen + 4; ++i) {
            uint32_t length;
            if (!read_bits(bits, 3, length)) return false;
            lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
        }
        DeflateHuffman &code_lengths = distance;  // free until the distance table is built
        if (!build_huffman(lengths, code_lengths)) return false;
        lengths.assign(total, 0);
        for (size_t i = 0; i < total;) {
            uint16_t symbol;
            if (!decode(bits, code_lengths, symbol)) return false;
            if (symbol < 16) {
                lengths[i++] = static_cast<uint8_t>(symbol);
                continue;
            }
            uint8_t value = 0;
            uint32_t repeat;
            if (symbol == 16) {
                if (i == 0 || !read_bits(bits, 2, repeat)) return false;
                value = lengths[i - 1];
                repeat += 3;
            } else if (symbol == 17) {
                if (!read_bits(bits, 3, repeat)) return false;
                repeat += 3;
            } else {
                if (!read_bits(bits, 7, repeat)) return false;
                repeat += 11;
            }
            if (repeat > total - i) return false;
            std::memset(lengths.data() + i, value, repeat);
            i += repeat;
        }
        std::vector<uint8_t> distances(lengths.begin() + static_cast<std::ptrdiff_t>(literals), lengths.end());
        lengths.resize(literals);
        return build_huffman(lengths, literal) && build_huffman(distances, distance);
    }

    bool huffman_block(const DeflateHuffman &lit, const DeflateHuffman &dist) {
        for (;;) {
            uint16_t symbol;
            if (!decode(bits, lit, symbol)) return false;
            if (symbol < 256) {
                if (pos == expected) return false;
                out[pos++] = static_cast<uint8_t>(symbol);
                continue;
            }
            if (symbol == 256) return true;
            if (symbol > 285) return false;
            symbol -= 257;
            uint32_t extra;
            if (!read_bits(bits, kLengthExtra[symbol], extra)) return false;
            size_t length = kLengthBase[symbol] + extra;
            uint16_t code;
            if (!decode(bits, dist, code) || code > 29) return false;
            if (!read_bits(bits, kDistanceExtra[code], extra)) return false;
            size_t back = kDistanceBase[code] + extra;
            if (back > pos || length > expected - pos) return false;
            copy_match(out + pos, back, length);
            pos += length;
        }
    }

    bool run() {
        for (bool final = false; !final;) {
            uint32_t header;
            if (!read_bits(bits, 3, header)) return false;
            final = header & 1;
            switch (header >> 1) {
            case 0:
                if (!stored_block()) return false;
                break;
            case 1:
                if (!huffman_block(fixed_tables().literal, fixed_tables().distance)) return false;
                break;
            case 2:
                if (!dynamic_tables() || !huffman_block(literal, distance)) return false;
                break;
            default: return false;
            }
        }
        return pos == expected;
    }
};

}  // namespace

void DeflateBits::refill() {
    if (end - next >= 8) {
        // Whole-word refill: the bytes past the new count are shifted in
        // again, unchanged, by the next refill.
        bit_buffer |= le_get64(next) << bit_count;
        next += (63 - bit_count) >> 3;
        bit_count |= 56;
        return;
    }
    while (bit_count <= 56 && next < end) {
        bit_buffer |= static_cast<uint64_t>(*next++) << bit_count;
        bit_count += 8;
    }
}

bool DeflateBits::read(unsigned count, uint32_t &value) {
    return count <= 32 && read_bits(*this, count, value);
}

bool build_huffman(const std::vector<uint8_t> &lengths, DeflateHuffman &table) {
    std::memset(table.counts, 0, sizeof table.counts);
    std::memset(table.fast, 0, sizeof table.fast);
    table.symbols.clear();
    for (uint8_t length : lengths) {
        if (length > kLongestCode) return false;
        ++table.counts[length];
    }
    if (table.counts[0] == lengths.size()) return false;  // no code at all
    int left = 1;
    for (unsigned length = 1; length <= kLongestCode; ++length) {
        left = (left << 1) - table.counts[length];
        if (left < 0) return false;  // over-subscribed
    }
    uint16_t offsets[kLongestCode + 2] = {};
    for (unsigned length = 1; length <= kLongestCode; ++length)
        offsets[length + 1] = static_cast<uint16_t>(offsets[length] + table.counts[length]);
    table.symbols.resize(lengths.size() - table.counts[0]);
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] != 0) table.symbols[offsets[lengths[symbol]]++] = static_cast<uint16_t>(symbol);

    // Fast table: every code of up to kDeflateFastBits bits, stored under its
    // bit-reversed value (input bits arrive least significant first).
    uint32_t code = 0;
    size_t index = 0;
    for (unsigned length = 1; length <= kDeflateFastBits; ++length) {
        for (unsigned n = 0; n < table.counts[length]; ++n, ++code, ++index) {
            uint16_t entry = static_cast<uint16_t>(length << 9 | table.symbols[index]);
            for (uint32_t slot = reverse_bits(code, length); slot <= kFastMask; slot += 1u << length)
                table.fast[slot] = entry;
        }
        code <<= 1;
    }
    return true;
}

bool decode_symbol(DeflateBits &bits, const DeflateHuffman &table, uint16_t &symbol) {
    return decode(bits, table, symbol);
}

bool inflate_deflate(const uint8_t *data, size_t size, size_t expected_size, std::vector<uint8_t> &out) {
    // No stream of `size` bytes can produce more: refuse before reserving.
    if (size < UINT64_MAX / kDeflateMaxRatio && expected_size > size * kDeflateMaxRatio) return false;
    out.clear();
    out.resize(expected_size);
    Inflater inflater;
    inflater.bits.next = data;
    inflater.bits.end = data + size;
    inflater.out = out.data();
    inflater.expected = expected_size;
    return inflater.run();
}

}  // namespace tarvex::mods
