#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "identity_hash.h"
#include "tmod_sha256.h"

namespace {

std::string hex(const uint8_t *d, size_t n) {
    static const char *k = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += k[d[i] >> 4];
        s += k[d[i] & 15];
    }
    return s;
}

std::string sha1_of(const std::string &m) {
    char out[41];
    genesis_sha1_hex(m.data(), m.size(), out);
    return out;
}

std::string sha256_of(const std::string &m) {
    uint8_t d[32];
    tmod_sha256_compute(m.data(), m.size(), d);
    return hex(d, 32);
}

// Same bytes fed in pieces of `piece` bytes.
std::string sha256_pieces(const std::string &m, size_t piece) {
    Sha256Context c;
    tmod_sha256_init(&c);
    for (size_t i = 0; i < m.size(); i += piece)
        tmod_sha256_update(&c, m.data() + i, std::min(piece, m.size() - i));
    uint8_t d[32];
    tmod_sha256_final(&c, d);
    return hex(d, 32);
}

std::string sha1_pieces(const std::string &m, size_t piece) {
    Sha1Context c;
    genesis_sha1_init(&c);
    for (size_t i = 0; i < m.size(); i += piece)
        genesis_sha1_update(&c, m.data() + i, std::min(piece, m.size() - i));
    uint8_t d[20];
    genesis_sha1_final(&c, d);
    return hex(d, 20);
}

std::string pattern(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += (char)((i * 7 + 3) & 255);
    return s;
}

const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string kMillionA(1000000, 'a');

struct Vector {
    std::string message;
    const char *sha1;
    const char *sha256;
};

const Vector kVectors[] = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // Lengths around the padding boundary (one or two final blocks).
    {pattern(55), "ddf57317ef34bfee3b6df83d359098930eb278bc",
     "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
    {pattern(56), "a0d492bb0fc889d0eca3bc137066ab6f4f74f369",
     "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
    {pattern(63), "c55856749bef509bdfe6bfebfc7bf4e793e82132",
     "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
    {pattern(64), "bede92be29c3874e1b54ddc77988d606fc857a8e",
     "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
    {pattern(65), "b05a80522b053d6dc7e0a517d0e70212c7dad11f",
     "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
};

TEST(Sha1, PublishedVectors) {
    for (const auto &v : kVectors) EXPECT_EQ(sha1_of(v.message), v.sha1) << "length " << v.message.size();
}

TEST(Sha256, PublishedVectors) {
    for (const auto &v : kVectors) EXPECT_EQ(sha256_of(v.message), v.sha256) << "length " << v.message.size();
}

TEST(Sha256, PiecewiseEqualsWhole) {
    const std::string m = pattern(1000) + k448;
    for (size_t piece : {1, 55, 56, 63, 64, 65}) {
        EXPECT_EQ(sha256_pieces(m, piece), sha256_of(m)) << "piece " << piece;
        EXPECT_EQ(sha1_pieces(m, piece), sha1_of(m)) << "piece " << piece;
    }
}

TEST(Sha256, BytesRejectsMissingPointers) {
    uint8_t d[32];
    EXPECT_EQ(tmod_sha256_bytes("abc", 3, nullptr), 0);
    EXPECT_EQ(tmod_sha256_bytes(nullptr, 3, d), 0);
    ASSERT_EQ(tmod_sha256_bytes(nullptr, 0, d), 1);
    EXPECT_EQ(hex(d, 32), kVectors[0].sha256);
}

TEST(Crc32, CheckValueAndChaining) {
    EXPECT_EQ(genesis_crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(genesis_crc32("", 0), 0u);
    uint32_t c = genesis_crc32_update(0, "1234", 4);
    EXPECT_EQ(genesis_crc32_update(c, "56789", 5), 0xCBF43926u);
}

// Longer inputs and odd lengths, with Python's zlib.crc32 as the reference.
TEST(Crc32, LongAndOddLengths) {
    const std::string p = pattern(1000);
    EXPECT_EQ(genesis_crc32(p.data(), 13), 0xA97AD5C1u);
    // Around the shortest block of the carry-less path.
    EXPECT_EQ(genesis_crc32(p.data(), 63), 0xB7350C2Au);
    EXPECT_EQ(genesis_crc32(p.data(), 64), 0xCBD9ECF0u);
    EXPECT_EQ(genesis_crc32(p.data(), 127), 0xEFB66DAAu);
    EXPECT_EQ(genesis_crc32(p.data(), 128), 0xBD5D2E01u);
    EXPECT_EQ(genesis_crc32(p.data(), p.size()), 0x17BC2A46u);
    EXPECT_EQ(genesis_crc32(kMillionA.data(), kMillionA.size()), 0xDC25BFBCu);
    uint32_t c = genesis_crc32_update(0, p.data(), 13);
    EXPECT_EQ(genesis_crc32_update(c, p.data() + 13, p.size() - 13), 0x17BC2A46u);
}

TEST(Fnv1a, PublishedValues) {
    EXPECT_EQ(genesis_fnv1a64("", 0), 0xcbf29ce484222325ull);
    EXPECT_EQ(genesis_fnv1a64("a", 1), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(genesis_fnv1a64("foobar", 6), 0x85944171f73967e8ull);
    EXPECT_EQ(genesis_fnv1a32("", 0), 0x811c9dc5u);
    EXPECT_EQ(genesis_fnv1a32("a", 1), 0xe40c292cu);
    EXPECT_EQ(genesis_fnv1a32("foobar", 6), 0xbf9cf968u);
    // Folding a u64 equals hashing its little-endian bytes.
    const uint8_t le[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(genesis_fnv1a64_u64(kFnv64ChainStart, 0x0102030405060708ull),
              genesis_fnv1a64(le, 8, kFnv64ChainStart));
}

// Long inputs take the block path where the CPU has one; expected values from
// Python's own byte loop.
TEST(Fnv1a, LongAndOddLengths) {
    std::string r;
    uint32_t x = 1;
    for (int i = 0; i < 70000; ++i) {
        x = x * 1103515245u + 12345u;
        r += (char)(x >> 16);
    }
    const struct {
        size_t offset, length;
        uint32_t start, expected;
    } kCases[] = {
        {0, 511, kFnv32OffsetBasis, 0x4c34eed9u},  {0, 512, kFnv32OffsetBasis, 0x9753a5e0u},
        {0, 513, kFnv32OffsetBasis, 0xb1ad7d7bu},  {0, 4173, kFnv32OffsetBasis, 0x5d882c0bu},
        {0, 70000, kFnv32OffsetBasis, 0x0ab36251u}, {3, 4173, 0x12345678u, 0x5889f99cu},
    };
    for (const auto &c : kCases)
        EXPECT_EQ(genesis_fnv1a32(r.data() + c.offset, c.length, c.start), c.expected) << c.offset << "+" << c.length;
    const std::string p = pattern(1000);
    EXPECT_EQ(genesis_fnv1a32(p.data(), p.size()), 0x0e5a3dd5u);
    EXPECT_EQ(genesis_fnv1a32(kMillionA.data(), kMillionA.size()), 0x8569d985u);
}

}  // namespace
