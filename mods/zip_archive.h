// ".tmod" archives: a safe subset of PKWARE ZIP read from one memory buffer,
// and our own DEFLATE (RFC 1951) decoder.
//
// parse_zip reads the central directory and refuses, before any byte is
// written anywhere, encrypted and non-stored/deflated members, unsafe or
// case-duplicate names, links and reparse points, and archives expanding past
// 256 MiB. extract_zip then writes each member below a staging directory
// after checking its CRC-32. Every operation returns false with one message in
// a non-null `error`; nothing is thrown for bad data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvex::mods {

// ---------------------------------------------------------------------------
// Archive reader
// ---------------------------------------------------------------------------
struct ZipEntry {
    std::string name;  // backslashes made "/"; a directory keeps its trailing "/"
    uint16_t method = 0;  // 0 stored, 8 deflated
    uint32_t crc32 = 0;
    uint32_t compressed_size = 0;
    uint32_t uncompressed_size = 0;
    uint32_t local_header_offset = 0;
    bool is_directory = false;
};

constexpr size_t kZipMaxEntries = 4096;
constexpr uint64_t kZipMaxExpandedBytes = 0x10000000;  // 256 MiB over all central entries
constexpr size_t kZipMaxNameBytes = 512;

bool parse_zip(const std::vector<uint8_t> &archive, std::vector<ZipEntry> &entries, std::string *error);
// The member-name rule, also used for asset paths: relative, no "." or ".."
// components, no drive letters, device names or reserved characters.
bool safe_archive_name(const std::string &name);
// The part before the first "." names a Windows device (con, prn, aux, nul,
// com1-9, lpt1-9) in any letter case: such names are refused everywhere so
// that a package can be copied to any system.
bool device_name_stem(const std::string &component);

// ---------------------------------------------------------------------------
// DEFLATE decoder
// ---------------------------------------------------------------------------
struct DeflateBits {
    const uint8_t *next = nullptr;
    const uint8_t *end = nullptr;
    uint64_t bit_buffer = 0;  // least significant bit first
    int32_t bit_count = 0;

    // Takes `count` (0 to 32) bits; false when the input runs out.
    bool read(unsigned count, uint32_t &value);
    // Tops the buffer up to at least 57 bits while input remains.
    void refill();
};

constexpr unsigned kDeflateFastBits = 10;

struct DeflateHuffman {
    uint16_t counts[16] = {};        // codes of each length 0 to 15
    std::vector<uint16_t> symbols;   // by code length, then symbol value
    // Lookup by the next kDeflateFastBits input bits: length << 9 | symbol,
    // 0 where the code is longer or absent (the canonical walk decides).
    uint16_t fast[1u << kDeflateFastBits] = {};
};

bool build_huffman(const std::vector<uint8_t> &lengths, DeflateHuffman &table);
bool decode_symbol(DeflateBits &bits, const DeflateHuffman &table, uint16_t &symbol);

// Largest output of one input byte: a 258-byte match coded in two bits.
constexpr uint64_t kDeflateMaxRatio = 1032;

// Raw DEFLATE (no zlib or gzip wrapper) into exactly `expected_size` bytes;
// false on any fault, on output of another size, or when `expected_size`
// exceeds what `size` input bytes can ever produce.
bool inflate_deflate(const uint8_t *data, size_t size, size_t expected_size, std::vector<uint8_t> &out);

// ---------------------------------------------------------------------------
// Extraction
// ---------------------------------------------------------------------------
// One file member's bytes, checked against its CRC-32: `bytes` points into
// the archive (stored) or into `scratch` (deflated). No file is touched.
bool zip_entry_data(const std::vector<uint8_t> &archive, const ZipEntry &entry, std::vector<uint8_t> &scratch,
                    const uint8_t *&bytes, std::string *error);
bool extract_zip(const std::vector<uint8_t> &archive, const std::vector<ZipEntry> &entries,
                 const std::filesystem::path &staging, std::string *error);

}  // namespace tarvex::mods
