// Game-file selection: the one entry through which a path becomes the
// launcher's current game file (sized, read, identified, matched to a disc of
// a set, verified), the verdict headline and the path helpers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "launcher_model.h"
#include "user_file.h"

namespace {

const char kSbiFirst[] = "Select a supported disc first, then select its matching SBI file.";
// Fixed serial of the built-in disc check (four letters, a dash, five digits).
const char kFallbackDiscSerial[] = "TRVX-00001";

// A null or empty media noun becomes "ROM", so callers can format the result without a check.
const char *noun_of(const LauncherModel *m) { return (m->media_noun && *m->media_noun) ? m->media_noun : "ROM"; }

// Returns a pointer into p, not a copy. Both separators count, and a path that ends in one gives
// an empty string.
const char *base_name(const char *p) {
    const char *s = p;
    for (const char *c = p; *c; ++c)
        if (*c == '/' || *c == '\\') s = c + 1;
    return s;
}

// Length of the base name without its extension: the last dot, unless it is
// the base name's first character.
size_t stem_length(const char *base) {
    const char *dot = strrchr(base, '.');
    return (dot && dot != base) ? (size_t)(dot - base) : strlen(base);
}

// The length test keeps p[n - 4] inside the string: "a.sbi" has n = 5, so the dot is looked for at
// index 1.
bool ends_in_sbi(const char *p) {
    size_t n = strlen(p);
    return n > 3 && p[n - 4] == '.' && lps_streq_ci(p + n - 3, "sbi");
}

// Callers pass mbit as bytes shifted right by 17, since 131072 bytes make one Mbit: 1572864 bytes
// read as "1.50 MB (12 Mbit)". The two formats differ only in the integer type they print.
void set_size_text(LauncherModel *m, double bytes, long mbit, bool from_callback) {
    if (from_callback)
        snprintf(m->rom_size_text, sizeof m->rom_size_text, "%.2f MB (%zu Mbit)", bytes / 1048576.0, (size_t)mbit);
    else
        snprintf(m->rom_size_text, sizeof m->rom_size_text, "%.2f MB (%ld Mbit)", bytes / 1048576.0, mbit);
}

void set_unreadable(LauncherModel *m, const char *text) {
    m->rom_verdict = kVerdictUnreadable;
    copy_str(m->rom_note, sizeof m->rom_note, text);
}

void read_with_callbacks(LauncherModel *m) {
    char error[1024] = {0};
    uint8_t *bytes = nullptr;
    size_t size = 0;
    int ok = m->read_fn(m->read_user, m->rom_path, &bytes, &size, error, sizeof error);
    // The reader may fill the whole buffer, so the last byte is forced to a terminator before the
    // text is used.
    error[sizeof error - 1] = '\0';
    // A reported success without a buffer or with size 0 still counts as unreadable.
    if (ok && bytes && size) {
        set_size_text(m, (double)size, (long)(size >> 17), true);
        lm_identify_rom(m, bytes, size);
    } else {
        set_unreadable(m, error[0] ? error : "This file could not be read.");
    }
    // The buffer belongs to the reader and goes back through release_fn, not free. This stands
    // outside the success branch so that a buffer left by a failed read is released too.
    if (bytes) m->release_fn(m->read_user, bytes);
}

void read_from_disk(LauncherModel *m) {
    // Opened without waiting (a FIFO would hold the launcher forever), and
    // only a regular file: a folder's or a device's "size" is meaningless.
    int why = 0;
    FILE *f = user_file_open(m->rom_path, UINT64_MAX, &why);
    if (!f) {
        set_unreadable(m, why == kUserFileNotRegular
                              ? "This file could not be read."
                              : "This file could not be opened. It may have been moved or deleted.");
        return;
    }
    // The size is the position after seeking to the end; a failed seek gives -1 and takes the same
    // exit as an empty file.
    long size = (fseek(f, 0, SEEK_END) == 0) ? ftell(f) : -1;
    if (size <= 0) {
        fclose(f);
        set_unreadable(m, "This file is empty.");
        return;
    }
    set_size_text(m, (double)size, size >> 17, false);
    uint8_t *bytes = (uint8_t *)malloc((size_t)size);
    // Measuring left the position at the end, hence the seek back. A short read, as when the file
    // shrank meanwhile, fails the whole load, so a partial image is not identified.
    bool ok = bytes && fseek(f, 0, SEEK_SET) == 0 && fread(bytes, 1, (size_t)size, f) == (size_t)size;
    fclose(f);
    if (ok)
        lm_identify_rom(m, bytes, (size_t)size);
    else
        set_unreadable(m, "This file could not be read.");
    // The bytes live only for the duration of lm_identify_rom. After a failed malloc this frees
    // null, which does nothing.
    free(bytes);
}

// Only the file's metadata is consulted; the image is not loaded into memory. On failure the size
// text stays empty and set_rom turns it into "--".
void size_disc_image(LauncherModel *m) {
    struct stat st;
    if (stat(m->rom_path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        set_size_text(m, (double)st.st_size, (long)(st.st_size >> 17), false);
}

// A path stored in the model for this slot wins over the one the disc set came with. The result is
// never null, but i must already be in range.
const char *disc_slot_path(const LauncherModel *m, int i) {
    if (m->disc_paths[i][0]) return m->disc_paths[i];
    if (m->discs && m->discs[i].path) return m->discs[i].path;
    return "";
}

// Finds the slot of the selected path in two passes, first by full path without extension, then by
// bare file name. "/g/Game 2.cue" thus matches a slot holding "/g/Game 2.bin" in the first pass.
void match_disc_set(LauncherModel *m) {
    if (!m->discs || m->disc_count <= 0) {
        m->disc_index = -1;
        return;
    }
    // The index is used as a subscript below even when nothing matches, so a stale one falls back
    // to the first disc.
    if (m->disc_index < 0 || m->disc_index >= m->disc_count) m->disc_index = 0;
    if (m->rom_path[0]) {
        int found = -1;
        char key[512], other[512];
        if (lm_path_key(m->rom_path, key) > 0)
            for (int i = 0; i < m->disc_count && found < 0; ++i)
                if (lm_path_key(disc_slot_path(m, i), other) > 0 && strcmp(key, other) == 0) found = i;
        if (found < 0) {
            // The second pass catches a set that moved to another folder. It counts all the
            // matches, because a name shared by two slots does not tell which disc was meant.
            char stem[128], other_stem[128];
            int matches = 0, last = -1;
            if (lm_path_stem(m->rom_path, stem) > 0)
                for (int i = 0; i < m->disc_count; ++i)
                    if (lm_path_stem(disc_slot_path(m, i), other_stem) > 0 && strcmp(stem, other_stem) == 0) {
                        matches++;
                        last = i;
                    }
            if (matches == 1) found = last;
        }
        // An unmatched game takes over the current slot, so selecting it again later matches by
        // path key.
        if (found >= 0)
            m->disc_index = found;
        else if (m->has_rom)
            copy_str(m->disc_paths[m->disc_index], 512, m->rom_path);
    }
    // A disc without a positive number of its own boots by position, counted from 1: index 1
    // becomes boot disc 2.
    int number = m->discs[m->disc_index].number;
    m->settings.boot_disc = number > 0 ? number : m->disc_index + 1;
}

void set_rom(LauncherModel *m, const char *path, bool resolve_companions);

// A subchannel companion file: resolved into its disc by the game, or refused.
void select_companion(LauncherModel *m, const char *path, bool resolve_companions) {
    m->status_text[0] = '\0';
    // A companion needs a selected game to attach to and a callback to do it. When the callback
    // refuses, the current game stays selected and the status text is whatever the callback wrote.
    if (resolve_companions && m->has_rom && m->sbi_attach_fn) {
        char out[512] = {0};
        if (m->sbi_attach_fn(m->rom_path, path, out, sizeof out, m->status_text, sizeof m->status_text)) {
            out[sizeof out - 1] = '\0';
            // The resolved path is selected as given: a further companion is refused.
            set_rom(m, out, false);
        }
        return;
    }
    copy_str(m->status_text, sizeof m->status_text, kSbiFirst);
}

// The order matters: old results are cleared, the file is sized or identified, the disc slot is
// matched, the disc is verified, and only then are the values that depend on those verdicts worked
// out.
void set_rom(LauncherModel *m, const char *path, bool resolve_companions) {
    // While the disc is locked, clearing or changing the selection is ignored; the same path still
    // passes, which allows a fresh check.
    if (m->disc_locked && (!path || strcmp(path, m->rom_path) != 0)) return;
    bool too_long = false;
    if (!path) {
        m->status_text[0] = '\0';
        m->disc_note_seen[0] = '\0';
        m->disc_note_reveal_frames = 0;
        m->has_rom = false;
        m->rom_path[0] = '\0';
        m->disc_not_build_image = false;
        path = "";
    } else {
        // A companion leaves before any field of the current game is reset, because attaching it
        // needs that game's path.
        if (ends_in_sbi(path)) {
            select_companion(m, path, resolve_companions);
            return;
        }
        // Must be computed before rom_path is overwritten below, or every path would compare equal
        // to itself.
        bool same_prepared = m->disc_not_build_image && m->has_rom && strcmp(path, m->rom_path) == 0;
        m->status_text[0] = '\0';
        m->disc_note_seen[0] = '\0';
        m->disc_note_reveal_frames = 0;
        // A cut path could name another existing file: refuse it whole.
        too_long = strlen(path) >= kLmPathSize;
        m->has_rom = path[0] && !too_long;
        copy_str(m->rom_path, sizeof m->rom_path, m->has_rom ? path : "");
        m->disc_not_build_image = same_prepared;  // kept only while the disc still fails
    }

    // Everything derived from the previous file is emptied before the branches below, so no early
    // failure can show old digests or verdicts.
    m->patched_rom_path[0] = '\0';
    m->patched_rom_info[0] = '\0';
    m->rom_sha1[0] = '\0';
    copy_str(m->rom_file_name, sizeof m->rom_file_name, m->has_rom ? base_name(m->rom_path) : "(none)");
    m->rom_size_text[0] = '\0';
    m->rom_crc_match = m->rom_sha256_match = m->rom_sha1_match = false;
    m->rom_verdict = kVerdictNone;
    m->rom_sha256[0] = '\0';
    m->rom_crc32[0] = '\0';
    m->rom_identified_as[0] = '\0';
    m->rom_note[0] = '\0';

    // Tested first because has_rom is already false here, and the later branches would report no
    // file at all instead of the reason.
    if (too_long) {
        set_unreadable(m, "The path of this file is too long.");
        copy_str(m->rom_size_text, sizeof m->rom_size_text, "--");
    } else if (lm_profile_disc_based(m)) {
        if (m->has_rom) size_disc_image(m);
        if (!m->rom_size_text[0]) copy_str(m->rom_size_text, sizeof m->rom_size_text, "--");
    } else if (!m->has_rom) {
        copy_str(m->rom_size_text, sizeof m->rom_size_text, "--");
    } else {
        // Both callbacks are required, since a buffer that cannot be released must not be
        // requested; otherwise the file is read directly.
        if (m->read_fn && m->release_fn)
            read_with_callbacks(m);
        else
            read_from_disk(m);
        // "--" marks an unknown size, and launcher_model_can_launch refuses to start while it
        // stands.
        if (!m->rom_size_text[0]) copy_str(m->rom_size_text, sizeof m->rom_size_text, "--");
    }

    // Runs after clearing the selection too, which still brings the disc index into range and
    // refreshes the boot disc.
    match_disc_set(m);
    // Narrower than lm_profile_disc_based: a profile that counts as disc based only through its
    // "ps2" id is sized as a disc but not verified here.
    if (m->profile && m->profile->disc_based == 1) run_verify(m);
    // A flag carried over from the same path survives only if the fresh check gave verdict 3
    // again.
    if (m->disc_not_build_image && m->disc_verdict != 3) m->disc_not_build_image = false;

    if (m->verified_file_fn) {
        if (m->has_rom && m->rom_verdict == kVerdictVerified) {
            // The callback can still reject a verified file. The verdict is then lowered and null
            // is passed, the same call that reports having no verified file.
            if (!m->verified_file_fn(m->rom_path)) {
                set_unreadable(m, "The selected file could not be read again.");
                m->verified_file_fn(nullptr);
            }
        } else {
            m->verified_file_fn(nullptr);
        }
    }

    // Recomputed on each selection, so a file whose CRC does not match withdraws an offer still
    // pending.
    m->msu1_offer_pending = m->has_msu1 && m->msu1_patch_path && m->msu1_patch_path[0] && m->has_rom &&
                            m->rom_crc_match && !m->msu1_decided;
    if (m->has_system_file && (m->bios_verify_fn || m->bios_check_fn)) launcher_model_refresh_bios_status(m);
}

}  // namespace

// Cuts to capacity - 1 characters and terminates: "abcdef" into 4 bytes gives "abc". A null source
// gives an empty string, and memmove allows the source to be the destination itself, as when
// rom_path is selected again.
void copy_str(char *dst, size_t capacity, const char *src) {
    if (!dst || capacity == 0) return;
    size_t n = src ? strnlen(src, capacity - 1) : 0;
    if (n) memmove(dst, src, n);
    dst[n] = '\0';
}

// Out must hold 512 bytes. Longer paths return 0 instead of being cut, since two cut paths could
// compare equal. Separators are unified and case is kept: "C:\g\Disc.cue" becomes "C:/g/Disc" and
// returns 9.
size_t lm_path_key(const char *path, char *out) {
    out[0] = '\0';
    if (!path || !*path || strlen(path) > 511) return 0;
    const char *base = base_name(path);
    size_t n = (size_t)(base - path) + stem_length(base);
    for (size_t i = 0; i < n; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
    out[n] = '\0';
    return n;
}

// Out must hold 128 bytes; longer names are cut to 127 characters. Only ASCII letters are lowered,
// so "/x/Game.CUE" gives "game".
size_t lm_path_stem(const char *path, char *out) {
    out[0] = '\0';
    if (!path) return 0;
    const char *base = base_name(path);
    size_t n = stem_length(base);
    if (n > 127) n = 127;
    for (size_t i = 0; i < n; ++i) {
        char c = base[i];
        out[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    out[n] = '\0';
    return n;
}

// A null path clears the selection, while a null model is ignored.
void launcher_model_set_rom(LauncherModel *model, const char *path) {
    if (model) set_rom(model, path, true);
}

// Asks the launcher's callback, then the profile's, then uses built-in values; the first that
// answers ends the search. The reset comes first so that results of an earlier disc cannot remain.
void run_verify(LauncherModel *m) {
    m->disc_serial[0] = '\0';
    m->disc_region[0] = '\0';
    m->disc_header_ok = false;
    m->disc_verdict = 0;
    m->disc_value = 0;
    m->disc_text1[0] = '\0';
    m->disc_text2[0] = '\0';
    m->disc_track_count = 0;
    m->disc_serial_state = 0;
    m->needed_serial[0] = '\0';

    if (m->disc_verify_fn && m->has_rom) {
        TarvexLauncherCDiscVerify r;
        // Zeroed so that fields the callback leaves alone read as 0 or empty.
        memset(&r, 0, sizeof r);
        if (m->disc_verify_fn(m->rom_path, &r)) {
            r.serial[sizeof r.serial - 1] = '\0';
            r.region[sizeof r.region - 1] = '\0';
            r.text1[sizeof r.text1 - 1] = '\0';
            r.text2[sizeof r.text2 - 1] = '\0';
            r.needed_serial[sizeof r.needed_serial - 1] = '\0';
            copy_str(m->disc_serial, sizeof m->disc_serial, r.serial);
            copy_str(m->disc_region, sizeof m->disc_region, r.region);
            m->disc_header_ok = r.serial_known != 0;
            m->disc_verdict = r.status;
            m->disc_value = r.value;
            copy_str(m->disc_text1, sizeof m->disc_text1, r.text1);
            copy_str(m->disc_text2, sizeof m->disc_text2, r.text2);
            m->disc_track_count = r.number1;
            m->disc_serial_state = r.number2;
            copy_str(m->needed_serial, sizeof m->needed_serial, r.needed_serial);
            // The callback can end the launcher from here: the model is marked as closing with
            // quit as its result.
            if (r.stop) {
                m->closing = true;
                m->result_action = kActionQuit;
            }
            return;
        }
    }
    if (m->profile && m->profile->disc_verify_fn) {
        TarvexLauncherCDiscVerify block;
        memset(&block, 0, sizeof block);
        // This callback receives the model itself. The block is dropped afterwards, so anything to
        // be shown has to be written through m.
        if (m->profile->disc_verify_fn(m, &block)) return;
    }
    // Without a game the verdict stays 0, which the Play gate refuses.
    if (m->has_rom) {
        copy_str(m->disc_serial, sizeof m->disc_serial, kFallbackDiscSerial);
        copy_str(m->disc_region, sizeof m->disc_region, (m->region && *m->region) ? m->region : "NTSC-U");
        m->disc_header_ok = true;
        m->disc_verdict = 1;
    }
}

// Out must hold 64 bytes; a long noun is cut by snprintf.
void launcher_model_rom_headline(const LauncherModel *m, char *out) {
    const char *noun = noun_of(m);
    switch (m->rom_verdict) {
    case kVerdictVerified: snprintf(out, 64, "%s verified", noun); break;
    case kVerdictNotVerified: snprintf(out, 64, "%s not verified", noun); break;
    case kVerdictWrongDump: snprintf(out, 64, "Wrong %s", noun); break;
    case kVerdictNotRecognized: snprintf(out, 64, "%s not recognized", noun); break;
    case kVerdictArchive: snprintf(out, 64, "Archive, not a %s", noun); break;
    case kVerdictUnreadable: snprintf(out, 64, "%s unreadable", noun); break;
    case kVerdictNotAnImage: snprintf(out, 64, "Not a %s", noun); break;
    default: snprintf(out, 64, m->has_rom ? "%s not recognized" : "No %s loaded", noun); break;
    }
}

// Decides in set_rom whether a file is only sized or read whole and identified.
bool lm_profile_disc_based(const LauncherModel *m) {
    return m->profile && (m->profile->disc_based == 1 || (m->profile->id && strcmp(m->profile->id, "ps2") == 0));
}

