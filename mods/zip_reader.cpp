// The central directory of a ".tmod" archive, with every member name, kind
// and size checked before extraction writes anything.
#include <cctype>
#include <set>

#include "le_bytes.h"
#include "mod_error.h"
#include "zip_archive.h"
#include "zip_format.h"

namespace tarvex::mods {

namespace {

// End of central directory record.
constexpr uint32_t kEndSignature = kZipEndSignature;
constexpr size_t kEndSize = kZipEndSize;
constexpr size_t kEndEntryCount = 10;
constexpr size_t kEndDirectorySize = 12;
constexpr size_t kEndDirectoryOffset = 16;
constexpr size_t kMaxCommentBytes = 65535;

// Central directory file header.
constexpr uint32_t kCentralSignature = kZipCentralSignature;
constexpr size_t kCentralSize = kZipCentralSize;
constexpr size_t kCentralFlags = 8;
constexpr size_t kCentralMethod = 10;
constexpr size_t kCentralCrc = 16;
constexpr size_t kCentralCompressed = 20;
constexpr size_t kCentralUncompressed = 24;
constexpr size_t kCentralNameLength = 28;
constexpr size_t kCentralExtraLength = 30;
constexpr size_t kCentralCommentLength = 32;
constexpr size_t kCentralExternal = 38;
constexpr size_t kCentralLocalOffset = 42;

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint32_t kUnixTypeLink = 0xA;     // S_IFLNK >> 12, in the top four bits
constexpr uint32_t kReparsePoint = 0x400;   // FILE_ATTRIBUTE_REPARSE_POINT

bool reserved_byte(unsigned char c) {
    return c < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' ||
           c == '|';
}

std::string lower(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool device_name_stem(const std::string &component) {
    std::string stem = lower(component.substr(0, component.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

bool safe_archive_name(const std::string &name) {
    if (name.empty() || name.size() > kZipMaxNameBytes) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') return false;
    for (char c : name)
        if (reserved_byte(static_cast<unsigned char>(c))) return false;
    std::string rest = name.back() == '/' ? name.substr(0, name.size() - 1) : name;
    if (rest.empty()) return false;
    for (const std::filesystem::path &part : std::filesystem::path(rest)) {
        const std::string component = part.string();
        if (component.empty() || component == "." || component == "..") return false;
        if (component.back() == '.' || component.back() == ' ') return false;
        if (device_name_stem(component)) return false;
    }
    return true;
}

bool parse_zip(const std::vector<uint8_t> &archive, std::vector<ZipEntry> &entries, std::string *error) {
    const size_t size = archive.size();
    const uint8_t *base = archive.data();
    if (size < kEndSize) return mod_fail(error, "not a ZIP archive");

    // The end record lies within the last 22 + 65,535 bytes; the first match
    // from the end wins.
    size_t lowest = size > kEndSize + kMaxCommentBytes ? size - kEndSize - kMaxCommentBytes : 0;
    size_t end = size - kEndSize;
    for (;;) {
        if (le_get32(base + end) == kEndSignature) break;
        if (end == lowest) return mod_fail(error, "ZIP end record is missing");
        --end;
    }

    const uint64_t count = le_get16(base + end + kEndEntryCount);
    const uint64_t directory_size = le_get32(base + end + kEndDirectorySize);
    const uint64_t directory_offset = le_get32(base + end + kEndDirectoryOffset);
    if (count > kZipMaxEntries || directory_offset + directory_size > size)
        return mod_fail(error, "ZIP central directory is invalid");

    std::set<std::string> seen;
    uint64_t expanded = 0;
    uint64_t at = directory_offset;
    for (uint64_t i = 0; i < count; ++i) {
        if (at + kCentralSize > size || le_get32(base + at) != kCentralSignature)
            return mod_fail(error, "ZIP entry record is invalid");
        const uint8_t *header = base + at;
        if (le_get16(header + kCentralFlags) & kFlagEncrypted)
            return mod_fail(error, "encrypted ZIP entries are not supported");
        ZipEntry entry;
        entry.method = le_get16(header + kCentralMethod);
        if (entry.method != 0 && entry.method != 8) return mod_fail(error, "ZIP compression method is not supported");
        const uint64_t name_length = le_get16(header + kCentralNameLength);
        const uint64_t record = kCentralSize + name_length + le_get16(header + kCentralExtraLength) +
                                le_get16(header + kCentralCommentLength);
        if (at + record > size) return mod_fail(error, "ZIP entry name is truncated");

        entry.name.assign(reinterpret_cast<const char *>(header + kCentralSize), name_length);
        for (char &c : entry.name)
            if (c == '\\') c = '/';
        std::string checked = entry.name;
        if (!checked.empty() && checked.back() == '/') {
            entry.is_directory = true;
            checked.pop_back();
        }
        const uint32_t external = le_get32(header + kCentralExternal);
        if (!safe_archive_name(checked) || (external >> 28) == kUnixTypeLink || (external & kReparsePoint))
            return mod_fail(error, "unsafe ZIP path: " + entry.name);
        if (!seen.insert(lower(checked)).second) return mod_fail(error, "duplicate ZIP path: " + checked);

        entry.crc32 = le_get32(header + kCentralCrc);
        entry.compressed_size = le_get32(header + kCentralCompressed);
        entry.uncompressed_size = le_get32(header + kCentralUncompressed);
        entry.local_header_offset = le_get32(header + kCentralLocalOffset);
        // Counted per central entry, so members sharing one payload each count.
        expanded += entry.uncompressed_size;
        if (expanded > kZipMaxExpandedBytes) return mod_fail(error, "expanded archive exceeds the size limit");
        entries.push_back(std::move(entry));
        at += record;
    }
    return true;
}

}  // namespace tarvex::mods
