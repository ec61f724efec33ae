// Game-file identification: hashes of the file's payload compared with the
// identity the game states and with its table of known dumps, archive
// recognition, and the sentence the user reads. Reads only inside data[0..size).
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "identity_hash.h"
#include "launcher_model.h"
#include "tmod_sha256.h"

namespace {

const char *title_of(const LauncherModel *m) { return (m->title && *m->title) ? m->title : "This game"; }
const char *noun_of(const LauncherModel *m) { return (m->media_noun && *m->media_noun) ? m->media_noun : "ROM"; }
bool has_text(const char *s) { return s && *s; }

// Full-length comparison ignoring the case of A..Z.
bool hex_equal(const char *a, const char *b) { return lps_streq_ci(a, b) != 0; }

const char *archive_kind(const uint8_t *d, size_t n) {
    if (n >= 4 && d[0] == 'P' && d[1] == 'K' &&
        ((d[2] == 3 && d[3] == 4) || (d[2] == 5 && d[3] == 6) || (d[2] == 7 && d[3] == 8)))
        return "ZIP";
    static const uint8_t k7z[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    static const uint8_t kRar[6] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07};
    if (n >= 6 && memcmp(d, k7z, 6) == 0) return "7-Zip";
    if (n >= 6 && memcmp(d, kRar, 6) == 0) return "RAR";
    if (n >= 2 && d[0] == 0x1F && d[1] == 0x8B) return "gzip";
    return nullptr;
}

bool row_names_hash(const TarvexLauncherCRomDump &r) {
    return has_text(r.sha256) || has_text(r.sha1) || has_text(r.crc32);
}

bool row_matches(const TarvexLauncherCRomDump &r, const LauncherModel *m) {
    if (!row_names_hash(r)) return false;
    if (has_text(r.sha256) && !hex_equal(r.sha256, m->rom_sha256)) return false;
    if (has_text(r.sha1) && !hex_equal(r.sha1, m->rom_sha1)) return false;
    if (has_text(r.crc32) && !hex_equal(r.crc32, m->rom_crc32)) return false;
    return true;
}

bool any_supported_row(const LauncherModel *m) {
    for (int i = 0; i < m->rom_dump_count; ++i)
        if (m->rom_dumps[i].supported) return true;
    return false;
}

void append_hint(LauncherModel *m) {
    if (has_text(m->rom_hint)) lm_appendf(m->rom_note, sizeof m->rom_note, " %s", m->rom_hint);
}

void set_wrong_dump_text(LauncherModel *m, const TarvexLauncherCRomDump &row) {
    char need[640];
    lm_rom_requirement(m, need);
    m->rom_note[0] = '\0';
    lm_appendf(m->rom_note, sizeof m->rom_note, "This is %s. %s needs %s.",
               has_text(row.name) ? row.name : "a different ROM", title_of(m), need);
    if (has_text(row.note)) lm_appendf(m->rom_note, sizeof m->rom_note, " %s", row.note);
    append_hint(m);
}

// The verdict on a file that matches nothing the game names, and its note.
int set_unknown_text(LauncherModel *m, const uint8_t *payload, size_t length) {
    char need[640];
    lm_rom_requirement(m, need);
    m->rom_note[0] = '\0';
    char description[256] = {0};
    const int said = m->describe_fn ? m->describe_fn(m->describe_user, payload, length, description, 256) : 0;
    const bool described = said != 0;
    description[sizeof description - 1] = '\0';  // whatever the callback wrote
    // No image of the console: the game's reason, and what it needs; the
    // hint for another image would not help with this file.
    if (said == 2 && description[0]) {
        lm_appendf(m->rom_note, sizeof m->rom_note, "%s. %s needs %s.", description, title_of(m), need);
        return kVerdictNotAnImage;
    }
    if (described && description[0])
        lm_appendf(m->rom_note, sizeof m->rom_note, "This file matches no known dump. %s %s needs %s.", description,
                   title_of(m), need);
    else
        lm_appendf(m->rom_note, sizeof m->rom_note,
                   "This build plays only the image it was built for, and this file is not it: %s needs %s.",
                   title_of(m), need);
    append_hint(m);
    return kVerdictNotRecognized;
}

void set_archive_text(LauncherModel *m, const char *kind) {
    m->rom_note[0] = '\0';
    lm_appendf(m->rom_note, sizeof m->rom_note,
               "This is a %s archive, not a %s. Extract it first, then select the %s file that was inside.", kind,
               noun_of(m), noun_of(m));
}

}  // namespace

void lm_appendf(char *buffer, size_t capacity, const char *format, ...) {
    size_t len = strnlen(buffer, capacity);
    if (len + 1 >= capacity) return;
    va_list args;
    va_start(args, format);
    vsnprintf(buffer + len, capacity - len, format, args);
    va_end(args);
}

void tarvexui_sha1_compute(const void *data, size_t length, uint8_t out[20]) {
    Sha1Context ctx;
    genesis_sha1_init(&ctx);
    genesis_sha1_update(&ctx, data, length);
    genesis_sha1_final(&ctx, out);
}

void lm_rom_requirement(const LauncherModel *m, char *out) {
    const size_t cap = 640;
    out[0] = '\0';
    int rows = 0;
    for (int i = 0; i < m->rom_dump_count; ++i) {
        const TarvexLauncherCRomDump &r = m->rom_dumps[i];
        if (!r.supported) continue;
        lm_appendf(out, cap, "%s%s", rows ? " or " : "", has_text(r.name) ? r.name : "the supported ROM");
        if (has_text(r.sha256))
            lm_appendf(out, cap, " (SHA-256 %s)", r.sha256);
        else if (has_text(r.sha1))
            lm_appendf(out, cap, " (SHA-1 %s)", r.sha1);
        else if (has_text(r.crc32))
            lm_appendf(out, cap, " (CRC32 %s)", r.crc32);
        rows++;
    }
    if (rows) return;
    if (m->expected_sha256_count && m->expected_sha256) {
        lm_appendf(out, cap, "the ROM it was built from (SHA-256 ");
        for (int i = 0; i < 32; ++i) lm_appendf(out, cap, "%02x", m->expected_sha256[i]);
        lm_appendf(out, cap, ")");
    } else if (m->expected_sha1_count && m->expected_sha1 && m->expected_sha1[0]) {
        lm_appendf(out, cap, "the ROM it was built from (SHA-1 %s)", m->expected_sha1[0]);
    } else if (m->has_expected_crc32) {
        lm_appendf(out, cap, "the ROM it was built from (CRC32 %08X)", (unsigned)m->expected_crc32);
    }
}

void lm_identify_rom(LauncherModel *m, const uint8_t *data, size_t size) {
    // Payload: skip an iNES header or a 512-byte copier header.
    const uint8_t *payload = data;
    size_t length = size;
    bool whole = (m->profile && m->profile->id && strcmp(m->profile->id, "3ds") == 0) || size <= 16;
    if (!whole) {
        static const uint8_t kInes[4] = {0x4E, 0x45, 0x53, 0x1A};
        if (memcmp(data, kInes, 4) == 0) {
            payload = data + 16;
            length = size - 16;
        } else if (size % 1024 == 512) {
            payload = data + 512;
            length = size - 512;
        }
    }

    uint32_t crc = length ? genesis_crc32(payload, length) : 0;
    uint8_t sha256[32], sha1[20];
    tmod_sha256_compute(payload, length, sha256);
    tarvexui_sha1_compute(payload, length, sha1);
    for (int i = 0; i < 32; ++i) snprintf(m->rom_sha256 + 2 * i, 3, "%02x", sha256[i]);
    for (int i = 0; i < 20; ++i) snprintf(m->rom_sha1 + 2 * i, 3, "%02x", sha1[i]);
    snprintf(m->rom_crc32, sizeof m->rom_crc32, "%08X", (unsigned)crc);

    m->rom_crc_match = m->has_expected_crc32 && crc == m->expected_crc32;
    m->rom_sha256_match = false;
    for (uint64_t i = 0; m->expected_sha256 && i < m->expected_sha256_count && !m->rom_sha256_match; ++i)
        m->rom_sha256_match = memcmp(m->expected_sha256 + 32 * i, sha256, 32) == 0;
    m->rom_sha1_match = false;
    for (uint64_t i = 0; m->expected_sha1 && i < m->expected_sha1_count && !m->rom_sha1_match; ++i)
        m->rom_sha1_match = has_text(m->expected_sha1[i]) && hex_equal(m->expected_sha1[i], m->rom_sha1);

    bool crc_given = m->has_expected_crc32;
    bool sha256_given = m->expected_sha256_count != 0;
    bool sha1_given = m->expected_sha1_count != 0;
    bool globals_given = crc_given || sha256_given || sha1_given;
    bool globals_matched = globals_given && (!crc_given || m->rom_crc_match) &&
                           (!sha256_given || m->rom_sha256_match) && (!sha1_given || m->rom_sha1_match);

    // The first supported matching row wins, else the first matching row.
    const TarvexLauncherCRomDump *best = nullptr;
    for (int i = 0; i < m->rom_dump_count; ++i) {
        const TarvexLauncherCRomDump &r = m->rom_dumps[i];
        if (!row_matches(r, m)) continue;
        if (!best || (r.supported && !best->supported)) best = &r;
    }

    const char *archive = archive_kind(data, size);
    if (best) {
        if (best->name) copy_str(m->rom_identified_as, sizeof m->rom_identified_as, best->name);
        if (globals_matched || best->supported) {
            m->rom_verdict = kVerdictVerified;
        } else if (globals_given || any_supported_row(m)) {
            m->rom_verdict = kVerdictWrongDump;
            set_wrong_dump_text(m, *best);
        } else {
            m->rom_verdict = kVerdictNotVerified;
        }
        return;
    }
    if (globals_matched) {
        m->rom_verdict = kVerdictVerified;
    } else if (archive) {
        m->rom_verdict = kVerdictArchive;
        set_archive_text(m, archive);
    } else if (globals_given || any_supported_row(m)) {
        m->rom_verdict = set_unknown_text(m, payload, length);
    } else {
        m->rom_verdict = kVerdictNotVerified;
    }
}
