// Writing a checked archive's members below a staging directory. Every
// member is decoded in memory and its CRC-32 checked before its file is
// created; names were made safe by parse_zip, so nothing lands outside the
// staging directory.
#include <cstdio>
#include <memory>
#include <system_error>

#include "le_bytes.h"
#include "tmod_runtime.h"
#include "mod_error.h"
#include "zip_archive.h"
#include "zip_format.h"
#include "user_file.h"

namespace fs = std::filesystem;

namespace tarvex::mods {

namespace {

constexpr uint32_t kLocalSignature = kZipLocalSignature;
constexpr size_t kLocalSize = kZipLocalSize;
constexpr size_t kLocalNameLength = kZipLocalNameLength;
constexpr size_t kLocalExtraLength = kZipLocalExtraLength;

bool write_member(const fs::path &target, const uint8_t *bytes, size_t size) {
    std::unique_ptr<FILE, int (*)(FILE *)> file(user_file_create(target.c_str(), false, nullptr), &std::fclose);
    if (!file) return false;
    if (size > 0 && std::fwrite(bytes, 1, size, file.get()) != size) return false;
    return std::fclose(file.release()) == 0;
}

}  // namespace

bool zip_entry_data(const std::vector<uint8_t> &archive, const ZipEntry &entry, std::vector<uint8_t> &scratch,
                    const uint8_t *&bytes, std::string *error) {
    const uint64_t size = archive.size();
    const uint64_t header = entry.local_header_offset;
    if (header + kLocalSize > size || le_get32(archive.data() + header) != kLocalSignature)
        return mod_fail(error, "ZIP local entry is invalid");
    // The central directory's method, sizes and CRC rule; the local header
    // only tells where the data starts. 64-bit sums cannot wrap.
    const uint64_t start = header + kLocalSize + le_get16(archive.data() + header + kLocalNameLength) +
                           le_get16(archive.data() + header + kLocalExtraLength);
    if (start > size || start + entry.compressed_size > size) return mod_fail(error, "ZIP entry payload is invalid");
    const uint8_t *payload = archive.data() + start;
    if (entry.method == 8) {
        if (!inflate_deflate(payload, entry.compressed_size, entry.uncompressed_size, scratch))
            return mod_fail(error, "cannot inflate ZIP entry: " + entry.name);
        bytes = scratch.data();
    } else {
        if (entry.compressed_size != entry.uncompressed_size)
            return mod_fail(error, "stored ZIP entry has inconsistent size");
        bytes = payload;
    }
    if (tmod_crc32_compute(bytes, entry.uncompressed_size) != entry.crc32)
        return mod_fail(error, "ZIP entry checksum failed: " + entry.name);
    return true;
}

bool extract_zip(const std::vector<uint8_t> &archive, const std::vector<ZipEntry> &entries, const fs::path &staging,
                 std::string *error) {
    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) return mod_fail(error, "cannot create staging directory: " + ec.message());
    std::vector<uint8_t> scratch;
    for (const ZipEntry &entry : entries) {
        const fs::path target = staging / entry.name;
        if (entry.is_directory) {
            fs::create_directories(target, ec);
            if (ec) return mod_fail(error, "cannot create archive directory: " + ec.message());
            continue;
        }
        const uint8_t *bytes = nullptr;
        if (!zip_entry_data(archive, entry, scratch, bytes, error)) return false;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return mod_fail(error, "cannot create archive parent directory: " + ec.message());
        if (!write_member(target, bytes, entry.uncompressed_size))
            return mod_fail(error, "cannot extract archive entry: " + entry.name);
    }
    return true;
}

}  // namespace tarvex::mods
