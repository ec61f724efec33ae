// The DEFLATE decoder against zlib (every level and strategy), Python's zlib
// streams, and hand-made streams for each fault; CRC-32 against zlib.crc32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "mods_fixtures.h"
#include "tmod_runtime.h"

using tarvex::mods::build_huffman;
using tarvex::mods::decode_symbol;
using tarvex::mods::DeflateBits;
using tarvex::mods::DeflateHuffman;
using tarvex::mods::inflate_deflate;

namespace {

std::vector<uint8_t> zlib_raw_deflate(const std::vector<uint8_t> &data, int level, int strategy) {
    z_stream z{};
    // Negative window bits ask zlib for a raw stream without header or checksum, here with the
    // full 32 KiB window.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::vector<uint8_t> out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<Bytef *>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // The buffer is at least as large as deflateBound requires, so a single call with Z_FINISH has
    // to complete the stream.
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Text made of a few repeated words, so the compressor finds plenty of matches. The fixed seed
// gives the same bytes each time.
std::vector<uint8_t> text_like(size_t n) {
    static const char *words[] = {"vdp ", "sprite ", "table ", "scroll\n", "0x1f ", "hblank ", "dma ", "palette "};
    std::mt19937 rng(7);
    std::vector<uint8_t> out;
    while (out.size() < n) {
        const char *w = words[rng() % 8];
        out.insert(out.end(), w, w + strlen(w));
    }
    // The loop stops after a whole word and may overshoot, so the last word is cut to reach
    // exactly n bytes.
    out.resize(n);
    return out;
}

// Noise that hardly compresses, the opposite of text_like.
std::vector<uint8_t> random_data(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto &b : out) b = uint8_t(rng());
    return out;
}

TEST(Deflate, ByteIdenticalToZlibForEveryLevelStrategyAndData) {
    // A stored block holds at most 65,535 bytes, so the sizes around that limit check the step
    // from one stored block to several at level 0.
    std::vector<std::pair<const char *, std::vector<uint8_t>>> data = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"65535", text_like(65535)},
        {"65536", random_data(65536, 1)},
        {"65537", text_like(65537)},
        {"1 MiB random", random_data(1 << 20, 2)},
        {"long runs", std::vector<uint8_t>(300000, 0xAA)},
        {"text", text_like(200000)},
    };
    // Index 6 is the "long runs" row, so this line depends on the order of the table. It adds a
    // second run of another byte after the first 300,000.
    data[6].second.insert(data[6].second.end(), 70000, 0x00);
    // The strategies shape the stream differently: Z_HUFFMAN_ONLY uses no matches, Z_RLE only
    // matches at distance 1, and Z_FIXED only the fixed codes.
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (auto &[what, original] : data)
        for (int level = 0; level <= 9; ++level)
            for (int strategy : strategies) {
                std::vector<uint8_t> stream = zlib_raw_deflate(original, level, strategy);
                std::vector<uint8_t> out;
                ASSERT_TRUE(inflate_deflate(stream.data(), stream.size(), original.size(), out))
                    << what << " level " << level << " strategy " << strategy;
                // Comparing inside ASSERT_TRUE keeps a failure from printing two buffers of up to
                // a megabyte.
                ASSERT_TRUE(out == original) << what << " level " << level << " strategy " << strategy;
            }
}

TEST(Deflate, DecodesPythonZlibStreams) {
    for (const char *data : {"text", "random", "runs"}) {
        std::vector<uint8_t> original = fixture_bytes(std::string(data) + ".bin");
        ASSERT_FALSE(original.empty());
        // Level 0 gives stored blocks and the other levels compressed ones.
        for (int level : {0, 1, 6, 9}) {
            std::vector<uint8_t> stream = fixture_bytes(std::string(data) + "_" + std::to_string(level) + ".deflate");
            std::vector<uint8_t> out;
            ASSERT_TRUE(inflate_deflate(stream.data(), stream.size(), original.size(), out)) << data << level;
            EXPECT_TRUE(out == original) << data << level;
        }
    }
}

// DEFLATE bit writer for hand-made streams: fields least significant bit
// first, Huffman codes most significant bit first (RFC 1951 3.1.1).
struct BitWriter {
    std::vector<uint8_t> bytes;
    // Number of bits written so far; its remainder by 8 is the position inside the last byte.
    unsigned used = 0;
    // After bits(1, 1), a call of bits(2, 2) adds a 0 and then a 1, which makes the first byte
    // 0b101. A new byte starts at zero, so unused bits at the end of a stream are zero padding.
    void bits(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            if (used % 8 == 0) bytes.push_back(0);
            bytes.back() |= uint8_t(((value >> i) & 1) << (used % 8));
            ++used;
        }
    }
    // Sends the top bit first: code 0b110 of length 3 goes out as 1, 1, 0 and, in an empty writer,
    // gives the byte 0b011.
    void code(uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) bits((code >> i) & 1, 1);
    }
};

// Canonical codes from lengths, as RFC 1951 3.2.2 computes them.
std::vector<uint32_t> canonical_codes(const std::vector<uint8_t> &lengths) {
    unsigned count[16] = {}, next[16] = {};
    for (uint8_t l : lengths) ++count[l];
    // Length 0 means that a symbol has no code, so those symbols must not move the first code of
    // length 1.
    count[0] = 0;
    // For lengths {2, 1, 3, 3} the first codes are 0 for one bit, (0+1)<<1 = 2 for two bits and
    // (2+1)<<1 = 6 for three. The symbols therefore get 10, 0, 110 and 111.
    for (unsigned bits = 1, code = 0; bits < 16; ++bits) next[bits] = code = (code + count[bits - 1]) << 1;
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) codes[s] = next[lengths[s]]++;
    return codes;
}

// Fixed-Huffman codes (RFC 1951 3.2.6).
void fixed_symbol(BitWriter &w, unsigned symbol) {
    // For example, 'a' (97) becomes 0x91 in 8 bits and end of block (256) becomes seven zero bits.
    // Symbols 286 and 287 get codes here as well, which the range test needs.
    if (symbol < 144) w.code(0x30 + symbol, 8);
    else if (symbol < 256) w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280) w.code(symbol - 256, 7);
    else w.code(0xC0 + symbol - 280, 8);
}

// A final dynamic block header whose code-length code gives symbols 0-15 four
// bits each (or the lengths in `cl`), followed by `sequence` of code-length
// symbols with their extra bits.
struct ClSymbol {
    // The extra bits are written right after the symbol's code; the plain lengths 0 to 15 have
    // none.
    unsigned symbol, extra, extra_bits;
};
BitWriter dynamic_header(unsigned nlit, unsigned ndist, const std::vector<uint8_t> &cl,
                         const std::vector<ClSymbol> &sequence) {
    // The header sends the code-length lengths in this order, not by symbol number, so cl is
    // looked up through it.
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    // The counts are stored as offsets: 257 is written as 0 and 288 as 31, the most that five bits
    // hold. A count below 257 would wrap around.
    w.bits(nlit - 257, 5);
    w.bits(ndist - 1, 5);
    // 15 stands for 15 + 4 = 19 lengths, so all of them are written each time and cl needs 19
    // entries. Each takes three bits, so none may exceed 7.
    w.bits(15, 4);
    for (uint8_t s : order) w.bits(cl[s], 3);
    std::vector<uint32_t> codes = canonical_codes(cl);
    for (const ClSymbol &s : sequence) {
        w.code(codes[s.symbol], cl[s.symbol]);
        w.bits(s.extra, s.extra_bits);
    }
    return w;
}
std::vector<uint8_t> four_bit_cl() {
    std::vector<uint8_t> cl(19, 0);
    // Sixteen codes of four bits fill the code space exactly, and each symbol's code is its own
    // number. A test that needs a repeat symbol drops 15 for it, which keeps the code complete.
    for (int s = 0; s < 16; ++s) cl[s] = 4;
    return cl;
}
// Lengths written one code-length symbol each.
std::vector<ClSymbol> plain(const std::vector<uint8_t> &lengths) {
    std::vector<ClSymbol> out;
    for (uint8_t l : lengths) out.push_back({l, 0, 0});
    return out;
}

// The decoder must produce exactly the expected number of bytes. Whatever it produced is handed
// back through out even when it fails.
bool inflates(const std::vector<uint8_t> &stream, size_t expected, std::vector<uint8_t> *out = nullptr) {
    std::vector<uint8_t> scratch;
    bool ok = inflate_deflate(stream.data(), stream.size(), expected, scratch);
    if (out) *out = scratch;
    return ok;
}

TEST(Deflate, HandMadeFaultsAreRefused) {
    // Block type 3.
    EXPECT_FALSE(inflates({0x07, 0, 0, 0}, 0));
    {  // A match reaching before the first output byte: one literal, then distance 2.
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        fixed_symbol(w, 'a');
        fixed_symbol(w, 257);  // length 3
        // Distance code 1 means two bytes back, but only the single 'a' has been written so far.
        w.code(1, 5);          // distance 2
        fixed_symbol(w, 256);
        EXPECT_FALSE(inflates(w.bytes, 4));
    }
    {  // The same stream with distance 1 decodes: the check is exact.
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        fixed_symbol(w, 'a');
        fixed_symbol(w, 257);
        // Distance 1 with length 3 reads bytes that the same copy has just written, so the one 'a'
        // becomes "aaaa". The copy has to go forwards byte by byte.
        w.code(0, 5);
        fixed_symbol(w, 256);
        std::vector<uint8_t> out;
        ASSERT_TRUE(inflates(w.bytes, 4, &out));
        EXPECT_EQ(std::string(out.begin(), out.end()), "aaaa");
        EXPECT_FALSE(inflates(w.bytes, 3)) << "one byte short";
        EXPECT_FALSE(inflates(w.bytes, 5)) << "one byte long";
    }
    {  // Over-subscribed code-length code: three codes of one bit.
        std::vector<uint8_t> cl(19, 0);
        // One bit has room for only two codes. The sequence stays empty because the header must
        // already fail at this table.
        cl[0] = cl[1] = cl[2] = 1;
        BitWriter w = dynamic_header(257, 1, cl, {});
        EXPECT_FALSE(inflates(w.bytes, 0));
    }
    {  // Repeat code 16 before any length.
        std::vector<uint8_t> cl = four_bit_cl();
        cl[15] = 0;
        cl[16] = 4;
        // Symbol 16 repeats the previous length, and as the first symbol it has none to repeat.
        BitWriter w = dynamic_header(257, 1, cl, {{16, 0, 2}});
        for (int i = 0; i < 8; ++i) w.bits(0, 8);
        EXPECT_FALSE(inflates(w.bytes, 0));
    }
    {  // Distance lengths all zero, in a block of literals only.
        std::vector<uint8_t> lit(257, 0);
        // Both symbols get one bit, and canonical order gives 'x' the code 0 and end of block the
        // code 1.
        lit['x'] = 1;
        lit[256] = 1;
        std::vector<uint8_t> all = lit;
        all.push_back(0);
        BitWriter w = dynamic_header(257, 1, four_bit_cl(), plain(all));
        w.code(0, 1);  // 'x'
        w.code(1, 1);  // end of block
        EXPECT_FALSE(inflates(w.bytes, 1));
        // zlib accepts it: the difference is deliberate.
        std::vector<uint8_t> out(1);
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = w.bytes.data();
        z.avail_in = uInt(w.bytes.size());
        z.next_out = out.data();
        z.avail_out = 1;
        EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
        inflateEnd(&z);
        EXPECT_EQ(out[0], 'x');
    }
    {  // A repeat that runs past HLIT + HDIST lengths.
        // Symbol 18 writes 11 + 127 = 138 zero lengths at a time. The header announces 257 + 1 =
        // 258, so the second repeat already passes the end at 276.
        BitWriter w = dynamic_header(257, 1, [] {
            auto cl = four_bit_cl();
            cl[15] = 0;
            cl[18] = 4;
            return cl;
        }(), {{18, 127, 7}, {18, 127, 7}, {18, 127, 7}});
        EXPECT_FALSE(inflates(w.bytes, 0));
    }
    {  // Stored block whose NLEN is not the complement of LEN.
        // The first byte marks a final stored block, then come LEN 0x0001 and NLEN 0xFFFF. The
        // complement would be 0xFFFE, as in the stream that decodes just below.
        EXPECT_FALSE(inflates({0x01, 0x01, 0x00, 0xFF, 0xFF, 'z'}, 1));
        std::vector<uint8_t> out;
        EXPECT_TRUE(inflates({0x01, 0x01, 0x00, 0xFE, 0xFF, 'z'}, 1, &out));
        EXPECT_EQ(out, std::vector<uint8_t>{'z'});
    }
    // Running out of input.
    EXPECT_FALSE(inflates({0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b'}, 5));
    // Even an expected size of zero needs a block header, so an empty stream is refused.
    EXPECT_FALSE(inflates({}, 0));
}

TEST(Deflate, SymbolsOutsideTheStandardRangesFailOnlyWhenUsed) {
    // Builds a final fixed block with the literal 'q', the given length and distance pairs, and
    // end of block. A negative distance code leaves the distance out.
    auto fixed = [](std::initializer_list<std::pair<unsigned, int>> symbols) {
        BitWriter w;
        w.bits(1, 1);
        w.bits(1, 2);
        fixed_symbol(w, 'q');
        for (auto [s, distance_code] : symbols) {
            fixed_symbol(w, s);
            if (distance_code >= 0) w.code(unsigned(distance_code), 5);
        }
        fixed_symbol(w, 256);
        return w.bytes;
    };
    // The fixed code has bit patterns for these four symbols but DEFLATE gives them no meaning, so
    // the decoder has to refuse them once they are decoded.
    EXPECT_FALSE(inflates(fixed({{286, 0}}), 4)) << "literal/length 286";
    EXPECT_FALSE(inflates(fixed({{287, 0}}), 4)) << "literal/length 287";
    EXPECT_FALSE(inflates(fixed({{257, 30}}), 4)) << "distance 30";
    EXPECT_FALSE(inflates(fixed({{257, 31}}), 4)) << "distance 31";
    // A dynamic block declaring 288 literal/length and 32 distance lengths,
    // with codes for 286/287 and distance 30/31 that the data never uses.
    std::vector<uint8_t> lengths(288 + 32, 0);
    // Four codes of two bits fill the literal/length code. The three distance codes set next leave
    // one pattern unused.
    for (unsigned s : {unsigned('a'), 256u, 286u, 287u}) lengths[s] = 2;
    for (unsigned d : {0u, 30u, 31u}) lengths[288 + d] = 2;
    BitWriter w = dynamic_header(288, 32, four_bit_cl(), plain(lengths));
    // Literal/length and distance codes are numbered separately, so only the first 288 lengths go
    // in.
    std::vector<uint32_t> lit = canonical_codes(std::vector<uint8_t>(lengths.begin(), lengths.begin() + 288));
    w.code(lit['a'], 2);
    w.code(lit[256], 2);
    std::vector<uint8_t> out;
    ASSERT_TRUE(inflates(w.bytes, 1, &out));
    EXPECT_EQ(out[0], 'a');
}

TEST(Deflate, IncompleteCodesAreAcceptedAndAbsentCodesRefused) {
    // Literal/length code: 'k' and end of block with two bits each, half the
    // code space unused; distance code: one code of one bit.
    std::vector<uint8_t> lengths(258, 0);
    // 'k' gets code 00 and end of block 01, which leaves 10 and 11 without a symbol.
    lengths['k'] = 2;
    lengths[256] = 2;
    lengths[257] = 1;  // the distance code
    BitWriter w = dynamic_header(257, 1, four_bit_cl(), plain(lengths));
    w.code(0, 2);  // 'k'
    w.code(0, 2);  // 'k'
    // Copied before the end of block is written, so both streams begin with the same two literals
    // and differ only in what follows.
    BitWriter absent = w;
    w.code(1, 2);  // end of block
    std::vector<uint8_t> out;
    ASSERT_TRUE(inflates(w.bytes, 2, &out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "kk");
    absent.code(3, 2);  // a code no symbol has
    // Sixteen more bits let the decoder look as far as the longest code of 15 bits, so the refusal
    // comes from the missing symbol and not from the end of input.
    absent.bits(0, 16);
    EXPECT_FALSE(inflates(absent.bytes, 2));
}

TEST(Deflate, RatioCapRefusesBeforeReserving) {
    std::vector<uint8_t> zeros(1 << 20, 0);
    std::vector<uint8_t> stream = zlib_raw_deflate(zeros, 9, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out;
    ASSERT_TRUE(inflate_deflate(stream.data(), stream.size(), zeros.size(), out));
    // DEFLATE's best case is a match of 258 bytes from two bits, or 258 * 4 = 1032 bytes of output
    // for each byte of input. One byte more than the cap cannot be reached.
    const size_t cap = stream.size() * 1032;
    std::vector<uint8_t> fresh;
    EXPECT_FALSE(inflate_deflate(stream.data(), stream.size(), cap + 1, fresh));
    EXPECT_EQ(fresh.capacity(), 0u) << "no buffer reserved for a refused size";
    // 4 GiB declared for a 2-byte stream: refused without an allocation.
    EXPECT_FALSE(inflate_deflate(stream.data(), 2, size_t(0xFFFFFFFF), fresh));
    EXPECT_EQ(fresh.capacity(), 0u);
}

TEST(Deflate, HuffmanTablesAndBitReader) {
    DeflateHuffman table;
    EXPECT_FALSE(build_huffman({}, table)) << "empty";
    EXPECT_FALSE(build_huffman({0, 0, 0}, table)) << "all zero";
    EXPECT_FALSE(build_huffman({16, 1}, table)) << "length above 15";
    EXPECT_FALSE(build_huffman({1, 1, 1}, table)) << "over-subscribed";
    ASSERT_TRUE(build_huffman({2, 1, 3, 3}, table));
    EXPECT_EQ(table.counts[1], 1);
    EXPECT_EQ(table.counts[2], 1);
    EXPECT_EQ(table.counts[3], 2);
    // Symbols are ordered by code length and then by number, so the single one-bit symbol 1 comes
    // before symbol 0 with two bits.
    EXPECT_EQ(table.symbols, (std::vector<uint16_t>{1, 0, 2, 3}));
    // Codes: 1 -> 0, 0 -> 10, 2 -> 110, 3 -> 111; send 3, 1, 0.
    BitWriter w;
    // These three codes use six bits, which leaves two padding bits in the only byte for the
    // end-of-input check below.
    w.code(0b111, 3);
    w.code(0b0, 1);
    w.code(0b10, 2);
    DeflateBits bits{w.bytes.data(), w.bytes.data() + w.bytes.size()};
    uint16_t s;
    ASSERT_TRUE(decode_symbol(bits, table, s));
    EXPECT_EQ(s, 3);
    ASSERT_TRUE(decode_symbol(bits, table, s));
    EXPECT_EQ(s, 1);
    ASSERT_TRUE(decode_symbol(bits, table, s));
    EXPECT_EQ(s, 0);
    uint32_t v;
    EXPECT_TRUE(bits.read(2, v));   // the rest of the byte
    EXPECT_FALSE(bits.read(1, v));  // and nothing after it
    const uint8_t word[] = {0x78, 0x56, 0x34, 0x12, 0xFF};
    DeflateBits b2{word, word + 5};
    // A read of the full 32 bits, lowest byte first. The read of zero bits after it must succeed
    // and give 0 although the next byte is 0xFF.
    ASSERT_TRUE(b2.read(32, v));
    EXPECT_EQ(v, 0x12345678u);
    ASSERT_TRUE(b2.read(0, v));
    EXPECT_EQ(v, 0u);
}

TEST(Crc32, EqualsZlib) {
    // No data gives 0, and the null pointer is allowed with a length of zero.
    EXPECT_EQ(tmod_crc32_compute(nullptr, 0), 0u);
    const char *check = "123456789";
    // The standard check value of this CRC-32 for the nine digits, which tests the function
    // without relying on zlib.
    EXPECT_EQ(tmod_crc32_compute(reinterpret_cast<const uint8_t *>(check), 9), 0xCBF43926u);
    for (size_t n : {1u, 3u, 64u, 1000u, 65537u}) {
        std::vector<uint8_t> data = random_data(n, unsigned(n));
        EXPECT_EQ(tmod_crc32_compute(data.data(), n), crc32(0, data.data(), uInt(n))) << n;
    }
}

}  // namespace
