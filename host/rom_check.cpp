#include "rom_check.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "game_identity.h"
#include "identity_hash.h"
#include "user_file.h"

namespace {
constexpr long kMaxRomFileSize = 8L * 1024 * 1024;
constexpr uint32_t kRomImageSize = 0x100000;
constexpr uint32_t kCopierHeaderSize = 512;
// The cartridge header fills $100-$1FF and opens with "SEGA" (some dumps
// put a space before it): bytes without it hold no Genesis program.
constexpr uint32_t kHeaderAt = 0x100;
constexpr uint32_t kHeaderEnd = 0x200;
}  // namespace

bool rom_not_genesis_reason(const uint8_t *bytes, uint64_t size, char *out, size_t cap) {
    if (size == 0 || size > (uint64_t)kMaxRomFileSize) {
        snprintf(out, cap, "The ROM image is %llu bytes long: not a Genesis image (those hold at most %ld bytes)",
                 (unsigned long long)size, kMaxRomFileSize);
        return true;
    }
    if (size < kHeaderEnd) {
        snprintf(out, cap,
                 "The ROM image is %llu bytes long: not a Genesis image (its cartridge header alone fills $100-$1FF)",
                 (unsigned long long)size);
        return true;
    }
    if (!bytes) return false;
    const uint8_t *h = bytes + kHeaderAt;
    if (memcmp(h, "SEGA", 4) == 0 || memcmp(h, " SEGA", 5) == 0) return false;
    snprintf(out, cap, "The ROM image has no \"SEGA\" at $100: not a Genesis image (its cartridge header starts there)");
    return true;
}

const RomIdentity &genesis_expected_rom_identity() {
    static const RomIdentity kIdentity = {rom_identity_game::kTitle, rom_identity_game::kSize,
                                          rom_identity_game::kCrc32, rom_identity_game::kSha1};
    return kIdentity;
}

namespace {
// Another image is not a fault of the file: the user is told which one this
// build plays and how to have one built for theirs.
void say_built_for(const RomIdentity &expected) {
    fprintf(stderr,
            "This build plays only the image it was built for (%s, SHA-1 %s); "
            "scripts/run <image> builds the game for another.\n",
            expected.title, expected.sha1);
}

// The check itself. With dest, an image of an accepted file size is read
// straight into dest (kRomImageSize bytes); any other size still goes
// through a buffer so every refusal reads and says exactly the same.
int load_verified(const char *path, const RomIdentity &expected, uint8_t *dest, std::vector<uint8_t> *image) {
    // A FIFO would block the read forever and a directory reads as a huge
    // size: only a regular file can be an image.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        fprintf(stderr, "ROM is not a regular file: %s\n", path);
        return 1;
    }
    // Opened without waiting too: the path may have become a FIFO since.
    int why = 0;
    FILE *f = user_file_open(path, UINT64_MAX, &why);
    if (!f) {
        fprintf(stderr, "Cannot open the ROM image '%s': %s\n", path, user_file_reason(why));
        return 1;
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    char reason[160];
    if (size <= 0 || size > kMaxRomFileSize) {
        rom_not_genesis_reason(nullptr, size < 0 ? 0 : (uint64_t)size, reason, sizeof reason);
        fprintf(stderr, "%s\n", reason);
        fclose(f);
        return 1;
    }
    rewind(f);
    // A copier's 512-byte header in front of the image: the launcher
    // identifies such a copy as the game, so the host plays it too.
    const bool headered = (uint32_t)size == kRomImageSize + kCopierHeaderSize;
    const uint8_t *bytes = nullptr;
    std::vector<uint8_t> data;
    bool read_ok;
    if (dest && (headered || (uint32_t)size == kRomImageSize)) {
        uint8_t header[kCopierHeaderSize];
        read_ok = (!headered || fread(header, 1, sizeof header, f) == sizeof header) &&
                  fread(dest, 1, kRomImageSize, f) == kRomImageSize;
        bytes = dest;
    } else {
        try {
            data.resize((size_t)size);
        } catch (const std::bad_alloc &) {
            fclose(f);
            return 1;
        }
        read_ok = fread(data.data(), 1, data.size(), f) == data.size();
        if (read_ok && headered) data.erase(data.begin(), data.begin() + kCopierHeaderSize);
        bytes = data.data();
    }
    fclose(f);
    if (!read_ok) {
        fprintf(stderr, "Cannot read the ROM image '%s'\n", path);
        return 1;
    }
    if (headered) size -= kCopierHeaderSize;
    // Which part differs from the image this build plays, in the order the
    // parts are cheap to compare.
    char differs[200] = "";
    char sha1[41] = "";
    if ((uint32_t)size != kRomImageSize || (uint32_t)size != expected.size) {
        snprintf(differs, sizeof differs, "The ROM image is %u bytes long; the one this build plays is %u bytes.",
                 (unsigned)size, (unsigned)expected.size);
    } else if (uint32_t crc = genesis_crc32(bytes, kRomImageSize); crc != expected.crc32) {
        snprintf(differs, sizeof differs, "The ROM image's CRC-32 is %08X; the one this build plays has %08X.", crc,
                 expected.crc32);
    } else if (genesis_sha1_hex(bytes, kRomImageSize, sha1); strcmp(sha1, expected.sha1) != 0) {
        snprintf(differs, sizeof differs, "The ROM image's SHA-1 is %s; the one this build plays has %s.", sha1,
                 expected.sha1);
    }
    if (differs[0]) {
        // A file that is no Genesis image is told so: another build would
        // not play it either.
        if (rom_not_genesis_reason(bytes, (uint64_t)size, reason, sizeof reason)) {
            fprintf(stderr, "%s\n", reason);
        } else {
            fprintf(stderr, "%s\n", differs);
            say_built_for(expected);
        }
        return 1;
    }
    fprintf(stderr, "ROM verified: %s (SHA-1 %s)\n", expected.title, sha1);
    if (!dest) *image = std::move(data);
    return 0;
}
}  // namespace

int rom_load_verified(const char *path, const RomIdentity &expected, std::vector<uint8_t> *image) {
    return load_verified(path, expected, nullptr, image);
}

int rom_load_verified_into(const char *path, const RomIdentity &expected, uint8_t *dest) {
    return load_verified(path, expected, dest, nullptr);
}
