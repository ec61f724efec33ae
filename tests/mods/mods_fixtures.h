// Shared helpers of the mod runtime tests: fixture files and archive bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "zip_archive.h"

// Finds and reads fixtures under MODS_FIXTURE_DIR, a string literal the build has to define, and
// edits archive bytes in memory. A test can load an archive with fixture_bytes, take its expected
// entries from fixture_listing, or locate a record with find_signature and overwrite its fields
// with put16 and put32.
inline std::string fixture_path(const std::string &name) { return std::string(MODS_FIXTURE_DIR) + "/" + name; }

inline bool fixture_exists(const std::string &name) { return std::filesystem::exists(fixture_path(name)); }

inline std::vector<uint8_t> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> fixture_bytes(const std::string &name) { return read_bytes(fixture_path(name)); }

// NAME.list as written by make_zip_fixtures.py from zipfile.infolist().
inline std::vector<tarvex::mods::ZipEntry> fixture_listing(const std::string &name) {
    std::vector<tarvex::mods::ZipEntry> out;
    std::ifstream in(fixture_path(name + ".list"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        tarvex::mods::ZipEntry e;
        std::string cell;
        std::getline(fields, e.name, '\t');
        // Each call consumes one tab-separated cell, so the assignments below must stay in column
        // order. stoull throws on a cell that doesn't start with a number.
        auto next = [&] {
            std::getline(fields, cell, '\t');
            return std::stoull(cell);
        };
        e.method = static_cast<uint16_t>(next());
        e.crc32 = static_cast<uint32_t>(next());
        e.compressed_size = static_cast<uint32_t>(next());
        e.uncompressed_size = static_cast<uint32_t>(next());
        e.local_header_offset = static_cast<uint32_t>(next());
        e.is_directory = next() != 0;
        out.push_back(e);
    }
    return out;
}

// Offset of the n-th record with the given four-byte signature.
inline size_t find_signature(const std::vector<uint8_t> &bytes, uint32_t signature, int n = 0) {
    // Written as i + 4 <= size because size - 4 would wrap for a shorter buffer. n drops only on a
    // match, so n = 1 skips the first record.
    for (size_t i = 0; i + 4 <= bytes.size(); ++i)
        if ((bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | uint32_t(bytes[i + 3]) << 24) == signature && n-- == 0)
            return i;
    return SIZE_MAX;
}

// Low byte first: 0x1234 is stored as 34 12. The caller keeps at + 1 inside the buffer.
inline void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v));
    put16(b, at + 2, uint16_t(v >> 16));
}

// Compared as little-endian values, so kLocal matches the bytes 50 4b 03 04.
constexpr uint32_t kCentral = 0x02014b50, kLocal = 0x04034b50, kEnd = 0x06054b50;
