// ROM patching at Play time: the IPS/IPS32 and BPS appliers, and the
// preparation that checks the result and publishes it in the patched-ROM
// cache under a name made of both files' SHA-1s (written to "<name>.tmp",
// then renamed over the name, so a failure never leaves a partial file).
#include "rom_patch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "identity_hash.h"
#include "launcher_model.h"
#include "user_file.h"

namespace {

const char kNotVerified[] = "The source ROM must verify before applying a patch.";
const char kUnavailable[] = "Patch file or cache directory is unavailable.";
const char kUnreadable[] = "Could not read the source ROM or patch file.";
const char kRejected[] = "Patch rejected: wrong source, invalid data, or checksum failure.";
const char kWrongRelease[] = "This executable was built for a different patch release.";
const char kCacheTooLong[] = "The patched-ROM cache path is too long.";
const char kCacheWrite[] = "Could not write the patched-ROM cache.";
const char kCachePublish[] = "Could not publish the patched-ROM cache.";
const char kPrepared[] = "Patch prepared and checksum-verified.";

uint32_t be_read(const uint8_t *p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

uint32_t le32(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// --- BPS ---------------------------------------------------------------------

struct BpsReader {
    const uint8_t *patch;
    size_t pos;
    size_t end;  // the footer's start: nothing at or beyond it is patch data
};

// BPS numbers: 7 bits a byte, low group first, the high bit ends the number,
// and the running multiplier is added between bytes so each value has one
// encoding.
bool bps_number(BpsReader &r, uint64_t &value) {
    uint64_t data = 0, shift = 1;
    for (int i = 0; i < 10; ++i) {
        if (r.pos >= r.end) return false;
        uint8_t x = r.patch[r.pos++];
        uint64_t part = (uint64_t)(x & 0x7f);
        if (part && shift > UINT64_MAX / part) return false;
        part *= shift;
        if (data > UINT64_MAX - part) return false;
        data += part;
        if (x & 0x80) {
            value = data;
            return true;
        }
        if (shift > (UINT64_MAX >> 7)) return false;
        shift <<= 7;
        if (data > UINT64_MAX - shift) return false;
        data += shift;
    }
    return false;
}

// Moves a copy cursor by a signed distance (low bit the sign), staying in the
// 64-bit signed range.
bool bps_move(int64_t &cursor, uint64_t encoded) {
    uint64_t distance = encoded >> 1;  // below 2^63
    if (encoded & 1) {
        if (cursor < 0 && (uint64_t)(cursor - INT64_MIN) < distance) return false;
        if (cursor >= 0 && distance > (uint64_t)cursor + (uint64_t)INT64_MAX + 1) return false;
        cursor = (int64_t)((uint64_t)cursor - distance);
    } else {
        if (cursor >= 0 && distance > (uint64_t)(INT64_MAX - cursor)) return false;
        cursor = (int64_t)((uint64_t)cursor + distance);
    }
    return true;
}

bool bps_actions(BpsReader &r, const uint8_t *source, size_t source_size, uint8_t *out, uint64_t target_size) {
    uint64_t at = 0;
    int64_t source_cursor = 0, target_cursor = 0;
    while (at < target_size) {
        uint64_t n;
        if (!bps_number(r, n)) return false;
        uint64_t command = n & 3, length = (n >> 2) + 1;
        if (length > target_size - at) return false;
        switch (command) {
        case 0:  // source read: the same position in the source
            if (at > source_size || length > source_size - at) return false;
            memcpy(out + at, source + at, (size_t)length);
            at += length;
            break;
        case 1:  // target read: literal bytes from the patch
            if (length > r.end - r.pos) return false;
            memcpy(out + at, r.patch + r.pos, (size_t)length);
            r.pos += (size_t)length;
            at += length;
            break;
        default: {  // source copy (2) or target copy (3), each with its own cursor
            uint64_t encoded;
            if (!bps_number(r, encoded)) return false;
            int64_t &cursor = command == 2 ? source_cursor : target_cursor;
            if (!bps_move(cursor, encoded)) return false;
            for (uint64_t i = 0; i < length; ++i) {
                if (cursor < 0) return false;
                // A target copy may read bytes this same action wrote (a run).
                uint64_t limit = command == 2 ? source_size : at;
                if ((uint64_t)cursor >= limit) return false;
                out[at++] = command == 2 ? source[cursor] : out[cursor];
                ++cursor;
            }
            break;
        }
        }
    }
    return true;
}

void set_status(LauncherModel *m, const char *text) { copy_str(m->rom_patch_error, sizeof m->rom_patch_error, text); }

void sha1_text(const uint8_t *data, size_t size, char out[41]) {
    uint8_t digest[20];
    tarvexui_sha1_compute(data, size, digest);
    for (int i = 0; i < 20; ++i) snprintf(out + 2 * i, 3, "%02x", digest[i]);
}

// ".ext" of the base name (dot included), or ".rom" when there is none or it
// is longer than 12 characters.
const char *cache_extension(const char *path) {
    const char *base = path;
    for (const char *c = path; *c; ++c)
        if (*c == '/' || *c == '\\') base = c + 1;
    const char *dot = strrchr(base, '.');
    if (!dot || strlen(dot) > 12) return ".rom";
    return dot;
}

// Writes the output beside the cache name and renames it into place.
bool publish_cache(LauncherModel *m, const char *name, const uint8_t *data, size_t size) {
    char tmp[kLmPathSize + 8];
    size_t n = strnlen(name, kLmPathSize - 1);
    memcpy(tmp, name, n);
    memcpy(tmp + n, ".tmp", sizeof ".tmp");
    FILE *f = user_file_create(tmp, false, nullptr);
    bool written = f && fwrite(data, 1, size, f) == size;
    if (f && fclose(f) != 0) written = false;
    if (!written) {
        if (f) remove(tmp);
        set_status(m, kCacheWrite);
        return false;
    }
    remove(name);  // absence is fine; the rename below decides
    if (rename(tmp, name) != 0) {
        remove(tmp);
        set_status(m, kCachePublish);
        return false;
    }
    return true;
}

}  // namespace

bool ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **output,
               size_t *output_size) {
    if (!patch || patch_size <= 4 || !output || !output_size) return false;
    bool ips32;
    if (memcmp(patch, "PATCH", 5) == 0)
        ips32 = false;
    else if (memcmp(patch, "IPS32", 5) == 0)
        ips32 = true;
    else
        return false;
    if (patch_size < (ips32 ? 9u : 8u)) return false;
    if (source_size && !source) return false;

    const int offset_bytes = ips32 ? 4 : 3;
    const char *terminator = ips32 ? "EEOF" : "EOF";
    const uint64_t cap = rom_patch_output_cap(source_size);
    size_t capacity = source_size ? source_size : 4096, length = source_size;
    uint8_t *out = (uint8_t *)malloc(capacity);
    if (!out) return false;
    if (source_size) memcpy(out, source, source_size);

    // A patch that stops before its terminator was cut short (an unfinished
    // download or copy): applying what arrived would boot a half-patched game.
    size_t pos = 5;
    for (;;) {
        if (patch_size - pos < (size_t)offset_bytes) goto refuse;
        if (memcmp(patch + pos, terminator, (size_t)offset_bytes) == 0) break;
        uint64_t offset = be_read(patch + pos, offset_bytes);
        pos += (size_t)offset_bytes;
        if (patch_size - pos < 2) goto refuse;
        {
            uint32_t size = be_read(patch + pos, 2);
            pos += 2;
            uint32_t count = size;
            uint8_t fill = 0;
            const uint8_t *data = nullptr;
            if (size) {
                if (patch_size - pos < size) goto refuse;
                data = patch + pos;
                pos += size;
            } else {
                if (patch_size - pos < 3) goto refuse;
                count = be_read(patch + pos, 2);
                fill = patch[pos + 2];
                pos += 3;
            }
            uint64_t end = offset + count;
            if (end > cap) goto refuse;
            if (end > capacity) {
                size_t grown = capacity;
                while (grown < end) grown *= 2;
                uint8_t *bigger = (uint8_t *)realloc(out, grown);
                if (!bigger) goto refuse;
                out = bigger;
                capacity = grown;
            }
            if (end > length) {
                memset(out + length, 0, (size_t)(end - length));
                length = (size_t)end;
            }
            if (data)
                memcpy(out + offset, data, count);
            else
                memset(out + offset, fill, count);
        }
    }
    *output = out;
    *output_size = length;
    return true;
refuse:
    free(out);
    return false;
}

bool bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **output,
               size_t *output_size) {
    if (!patch || patch_size < 19 || !output || !output_size) return false;
    if (source_size && !source) return false;
    if (memcmp(patch, "BPS1", 4) != 0) return false;
    const uint8_t *footer = patch + patch_size - 12;
    if (genesis_crc32(patch, patch_size - 4) != le32(footer + 8)) return false;
    if (genesis_crc32(source, source_size) != le32(footer)) return false;

    BpsReader r{patch, 4, patch_size - 12};
    uint64_t declared_source, target_size, metadata;
    if (!bps_number(r, declared_source) || !bps_number(r, target_size) || !bps_number(r, metadata)) return false;
    if (declared_source != source_size) return false;
    if (metadata > r.end - r.pos) return false;
    r.pos += (size_t)metadata;
    if (target_size > rom_patch_output_cap(source_size)) return false;

    uint8_t *out = (uint8_t *)malloc(target_size ? (size_t)target_size : 1);
    if (!out) return false;
    if (!bps_actions(r, source, source_size, out, target_size) || r.pos != r.end ||
        genesis_crc32(out, (size_t)target_size) != le32(footer + 4)) {
        free(out);
        return false;
    }
    *output = out;
    *output_size = (size_t)target_size;
    return true;
}

bool lm_read_whole_file(const char *path, uint8_t **buffer, size_t *size) {
    if (!path || !buffer || !size) return false;
    char *data = nullptr;
    size_t length = 0;
    const int why = user_file_read(path, kLmWholeFileMax, &data, &length);
    if (why != 0) {
        if (why != ENOENT) fprintf(stderr, "[launcher] cannot read %s: %s\n", path, user_file_reason(why));
        return false;
    }
    *buffer = reinterpret_cast<uint8_t *>(data);
    *size = length;
    return true;
}

bool launcher_model_prepare_rom_patch(LauncherModel *m) {
    if (!m) return true;
    TarvexLauncherCSettings &s = m->settings;
    if (!m->has_rom_patch || !s.rom_patch_enabled) {
        m->patched_rom_path[0] = '\0';
        m->patched_rom_info[0] = '\0';
        copy_str(s.rom_patch_base_path, sizeof s.rom_patch_base_path, m->rom_path);
        s.rom_patch_base_digest[0] = '\0';
        s.rom_patch_crc[0] = '\0';
        return true;
    }
    if (!m->has_rom || m->rom_verdict != kVerdictVerified || !m->rom_sha1[0]) {
        set_status(m, kNotVerified);
        return false;
    }
    if (!s.rom_patch_path[0] || !m->patch_cache_dir || !m->patch_cache_dir[0]) {
        set_status(m, kUnavailable);
        return false;
    }

    uint8_t *source = nullptr, *patch = nullptr, *out = nullptr;
    size_t source_size = 0, patch_size = 0, out_size = 0;
    if (!lm_read_whole_file(m->rom_path, &source, &source_size) ||
        !lm_read_whole_file(s.rom_patch_path, &patch, &patch_size)) {
        free(source);
        set_status(m, kUnreadable);
        return false;
    }
    bool bps = patch_size >= 4 && memcmp(patch, "PATCH", patch_size < 5 ? patch_size : 5) != 0 &&
               memcmp(patch, "IPS32", patch_size < 5 ? patch_size : 5) != 0 && memcmp(patch, "BPS1", 4) == 0;
    bool applied = bps ? bps_apply(source, source_size, patch, patch_size, &out, &out_size)
                       : ips_apply(source, source_size, patch, patch_size, &out, &out_size);
    free(source);
    if (!applied) {
        free(patch);
        set_status(m, kRejected);
        return false;
    }

    char patch_sha1[41], out_sha1[41];
    sha1_text(patch, patch_size, patch_sha1);
    free(patch);
    sha1_text(out, out_size, out_sha1);
    bool ok = false;
    if (m->expected_patched_sha1 && m->expected_patched_sha1[0] && strcmp(out_sha1, m->expected_patched_sha1) != 0) {
        set_status(m, kWrongRelease);
    } else {
        snprintf(s.rom_patch_crc, sizeof s.rom_patch_crc, "%08x", (unsigned)genesis_crc32(out, out_size));
        const char *dir = m->patch_cache_dir;
        size_t dn = strlen(dir);
        const char *sep = (dir[dn - 1] == '/' || dir[dn - 1] == '\\') ? "" : "/";
        char name[kLmPathSize + 64];
        int n = snprintf(name, sizeof name, "%s%s%s-%s%s", dir, sep, m->rom_sha1, patch_sha1,
                         cache_extension(m->rom_path));
        if (n < 0 || (size_t)n >= kLmPathSize) {
            set_status(m, kCacheTooLong);
        } else if (publish_cache(m, name, out, out_size)) {
            copy_str(m->patched_rom_path, sizeof m->patched_rom_path, name);
            copy_str(m->patched_rom_info, sizeof m->patched_rom_info, out_sha1);
            copy_str(s.rom_patch_base_path, sizeof s.rom_patch_base_path, m->rom_path);
            copy_str(s.rom_patch_base_digest, sizeof s.rom_patch_base_digest, out_sha1);
            set_status(m, kPrepared);
            ok = true;
        }
    }
    free(out);
    return ok;
}
