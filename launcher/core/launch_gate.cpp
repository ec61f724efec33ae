// The Play gate, memory-card and controller-pak inspection, the netplay room
// size, the password save and the battery-save import. UI thread only.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "launcher_model.h"
#include "user_file.h"

// The closing zero is part of the magic: all eight bytes are compared when a record is read.
const char kLmQvhPassMagic[8] = {'Q', 'V', 'H', 'P', 'A', 'S', 'S', '\0'};

namespace {

// The password check byte: seed and multiplier of the record format.
constexpr uint8_t kPassCheckSeed = 154;
constexpr uint8_t kPassCheckMultiplier = 33;
constexpr uint8_t kPassVersion = 1;
constexpr size_t kCopyPiece = 8192;

bool profile_is(const LauncherModel *m, const char *id) {
    return m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}

// True when there is something to verify a file against. With no expected digest and no supported
// dump, the Play gate does not ask for a verified verdict.
bool states_identity(const LauncherModel *m) {
    if (m->has_expected_crc32 || m->expected_sha256_count || m->expected_sha1_count) return true;
    for (int i = 0; i < m->rom_dump_count; ++i)
        if (m->rom_dumps[i].supported) return true;
    return false;
}

// Copies in 8 KiB pieces; true when the source ended cleanly and every write
// was whole. Closes nothing.
bool copy_stream(FILE *src, FILE *dst) {
    // A short read ends the loop: 20000 bytes go as 8192, 8192 and 3616. A length that is an exact
    // multiple of the piece needs one more read that returns 0.
    char buffer[kCopyPiece];
    for (;;) {
        size_t n = fread(buffer, 1, sizeof buffer, src);
        if (n > 0 && fwrite(buffer, 1, n, dst) != n) return false;
        if (n < sizeof buffer) return !ferror(src) && feof(src);
    }
}

}  // namespace

bool launcher_model_can_launch(const LauncherModel *m) {
    if (!m || !m->has_rom) return false;
    if (strcmp(m->rom_size_text, "--") == 0) return false;
    // An enabled patch without a file blocks the start; a disabled one is ignored.
    if (m->has_rom_patch && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return false;
    if (m->profile && m->profile->disc_based == 1) {
        // Verdict 0 means no check gave a result and 3 is a failed disc; other verdicts pass. Disc
        // profiles are judged by this alone, not by rom_verdict.
        if (m->disc_verdict == 0 || m->disc_verdict == 3) return false;
    } else if (states_identity(m) && m->rom_verdict != kVerdictVerified) {
        return false;
    }
    if (m->has_system_file && !m->bios_ready) return false;
    if (m->prep_busy) return false;
    return launcher_model_tpak_blocking_port(m) == -1;
}

// Both flags are cleared first, so a missing path or a failed callback leaves the card as not
// inspected.
void lm_inspect_memcard(LauncherModel *m, int card) {
    if (!m || card < 0 || card > 1) return;
    m->memcard_inspected[card] = false;
    m->memcard_valid[card] = false;
    if (!m->card_inspect_fn || !m->settings.memcard_path[card][0]) return;
    TarvexLauncherCCardInfo info;
    memset(&info, 0, sizeof info);
    char path[512];
    copy_str(path, sizeof path, m->settings.memcard_path[card]);
    if (!m->card_inspect_fn(path, &info)) return;
    uint16_t mask = 0;
    // Block i + 1 is bit i of the mask: blocks 1 and 3 in use give 1 + 4 = 5.
    for (int i = 0; i < 15; ++i)
        if (info.used[i]) mask |= (uint16_t)(1u << i);
    m->memcard_used[card] = mask;
    m->memcard_inspected[card] = true;
    // Kept apart from the inspected flag, because a card can be read and still be reported as
    // invalid.
    m->memcard_valid[card] = info.valid != 0;
}

// Despite the name, the result is a bit mask of used blocks, not their count. A real inspection
// wins; where a card service exists but gave no result, the answer is 0 and not sample data.
int launcher_model_memcard_blocks_used(const LauncherModel *m, int card) {
    if (!m || card < 0 || card > 1) return 0;
    if (m->memcard_inspected[card]) return m->memcard_used[card];
    if (m->card_inspect_fn || m->memcard_no_placeholder[card]) return 0;
    if (m->profile && m->profile->memcard_sample_fn && m->profile->memcard_sample_fn(m, card))
        return m->memcard_used[card];
    // Shown without a card service: blocks 1, 3 and 6, or 1 and 4.
    return card == 0 ? 37 : 9;
}

// Derives the number of ports from the player count, then limits it. On "psx" with 5 players and
// no multitap, 5 becomes 2, and pak_port_count may lower it further.
int launcher_model_pak_ports(const LauncherModel *m) {
    if (!m) return 0;
    const TarvexLauncherCSettings &s = m->settings;
    int n;
    if (m->max_players <= 1) {
        // A mouse chosen by either of the first two players takes a port of its own, so a
        // single-player game then has two.
        bool mouse = m->has_ps1_mouse && (s.player_source[0] == 3 || s.player_source[1] == 3);
        n = mouse ? 2 : 1;
    } else {
        n = m->max_players > 8 ? 8 : m->max_players;
        if (n >= 3 && profile_is(m, "psx") && !s.multitap) n = 2;
    }
    // Only the N64's pak ports follow its players.
    if (!profile_is(m, "n64") && n > m->pak_port_count) n = m->pak_port_count;
    // The range 0 to 4 lets callers use the result as the bound for the per-port arrays.
    return n < 0 ? 0 : (n > 4 ? 4 : n);
}

int launcher_model_n64_pak_kind(const LauncherModel *m, int port) {
    if (!m || port < 0 || port >= launcher_model_pak_ports(m)) return 0;
    // A Rumble Pak (kind 2) is no Transfer Pak: it has no files to wait for.
    int kind = m->settings.pak_kind[port];
    // Kind 0 counts as a Transfer Pak once a cartridge path is set; kind 1 counts even without
    // one, and then blocks the start until its files are there.
    return (kind == 1 || (kind == 0 && m->settings.tpak_cart_path[port][0])) ? 1 : 0;
}

// Stores the outcome so that the Play gate need not open files. The flags go stale when a path or
// file changes, until this runs again.
void lm_refresh_tpak_files(LauncherModel *m, int port) {
    if (!m || port < 0 || port > 3) return;
    char path[512];
    copy_str(path, sizeof path, m->settings.tpak_cart_path[port]);
    m->tpak_cart_ok[port] = lm_file_has_bytes(path);
    copy_str(path, sizeof path, m->settings.tpak_save_path[port]);
    m->tpak_save_ok[port] = lm_file_has_bytes(path);
}

void lm_inspect_tpak(LauncherModel *m, int port) {
    if (!m || port < 0 || port > 3) return;
    memset(&m->tpak_info[port], 0, sizeof m->tpak_info[port]);
    m->tpak_described[port] = false;
    if (m->has_controller_paks) lm_refresh_tpak_files(m, port);
    // The file flags were refreshed above this exit because the Play gate needs them even when no
    // callback can describe the pak.
    if (!m->pak_describe_fn || !m->settings.tpak_cart_path[port][0]) return;
    char cart[512], save[512];
    copy_str(cart, sizeof cart, m->settings.tpak_cart_path[port]);
    copy_str(save, sizeof save, m->settings.tpak_save_path[port]);
    TarvexLauncherCPakInfo info;
    memset(&info, 0, sizeof info);
    if (m->pak_describe_fn(cart, save[0] ? save : nullptr, &info)) {
        m->tpak_info[port] = info;
        m->tpak_described[port] = true;
    }
}

// Returns the lowest port whose Transfer Pak lacks a readable, non-empty cartridge or save file,
// or -1 when nothing blocks.
int launcher_model_tpak_blocking_port(const LauncherModel *m) {
    if (!m || !m->has_controller_paks || m->game_running) return -1;
    int ports = launcher_model_pak_ports(m);
    for (int port = 0; port < ports; ++port)
        if (launcher_model_n64_pak_kind(m, port) == 1 && (!m->tpak_cart_ok[port] || !m->tpak_save_ok[port]))
            return port;
    return -1;
}

int launcher_model_netplay_room_max_players(const LauncherModel *m) {
    return launcher_model_netplay_room_max_players(m, m && m->host_lan ? 1 : 0);
}

// The netplay provider's limit counts only from 2 up and is capped at 8: 12 becomes 8, while 1 is
// ignored and the game's own player count is used, held to the same range.
int launcher_model_netplay_room_max_players(const LauncherModel *m, int lan) {
    if (!m) return 2;
    if (m->has_netplay && m->netplay && m->netplay->max_players) {
        int v = m->netplay->max_players(m->netplay->user_data, lan);
        if (v >= 2) return v > 8 ? 8 : v;
    }
    int n = m->max_players;
    return n < 2 ? 2 : (n > 8 ? 8 : n);
}

// Each step keeps only the low 8 bits, and the multiplication makes a digit's position matter.
// With all digits 1, the first step gives 154 ^ 1 = 155; the second gives 155 * 33 = 5115, low
// byte 251, and 251 ^ 1 = 250.
uint8_t lm_password_check_byte(const uint8_t digits[12]) {
    uint8_t v = (uint8_t)(kPassCheckSeed ^ digits[0]);
    for (int i = 1; i < 12; ++i) v = (uint8_t)((v * kPassCheckMultiplier) ^ digits[i]);
    return v;
}

// The text is emptied first, so every rejected record shows as no password. A configured record
// path is final: when its record is bad, the text file is not tried.
void launcher_model_password_reload(LauncherModel *m) {
    if (!m) return;
    m->password_text[0] = '\0';
    if (m->password_record_path && *m->password_record_path) {
        FILE *f = user_file_open_noted("[launcher]", m->password_record_path, kLmSaveFileMax, nullptr);
        if (!f) return;
        uint8_t r[kLmPasswordRecordSize];
        // An offset of 0 or less reads from the start of the file.
        bool ok = (m->password_record_offset <= 0 || fseek(f, m->password_record_offset, SEEK_SET) == 0) &&
                  fread(r, 1, sizeof r, f) == sizeof r;
        fclose(f);
        // Layout of the record: magic in bytes 0 to 7, version in 8, twelve digits in 9 to 20,
        // check byte in 21.
        if (!ok || memcmp(r, kLmQvhPassMagic, 8) != 0 || r[8] != kPassVersion) return;
        const uint8_t *d = r + 9;
        // Digits are stored as the values 1 to 8, not as characters. The range check also keeps
        // each one a single character in the text below.
        for (int i = 0; i < 12; ++i)
            if (d[i] < 1 || d[i] > 8) return;
        if (lm_password_check_byte(d) != r[21]) return;
        snprintf(m->password_text, sizeof m->password_text, "%u%u%u%u-%u%u%u%u-%u%u%u%u", d[0], d[1], d[2], d[3],
                 d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
        return;
    }
    if (m->password_text_path && *m->password_text_path) {
        FILE *f = user_file_open_noted("[launcher]", m->password_text_path, kLmSaveFileMax, nullptr);
        if (!f) return;
        char line[128];
        // Only the first line is used, without its line ending; an empty file leaves the password
        // empty.
        if (fgets(line, sizeof line, f)) {
            size_t n = strlen(line);
            while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
            copy_str(m->password_text, sizeof m->password_text, line);
        }
        fclose(f);
    }
}

// Tries to read one byte, so an empty file counts as absent, as does one that cannot be opened.
bool lm_file_has_bytes(const char *path) {
    if (!path || !*path) return false;
    FILE *f = user_file_open_noted("[launcher]", path, kLmSaveFileMax, nullptr);
    if (!f) return false;
    bool any = fgetc(f) != EOF;
    fclose(f);
    return any;
}

// Takes over both streams and closes them even when copying failed. The closes are separate
// statements so that none is skipped, and the destination's result counts because buffered data
// may only be written then.
bool lm_copy_open_files(FILE *source, FILE *destination) {
    bool copied = copy_stream(source, destination);
    bool source_closed = fclose(source) == 0;
    bool destination_closed = fclose(destination) == 0;
    return copied && source_closed && destination_closed;
}

// Returns 0 when the backup is whole, the read error otherwise, or EIO when writing failed. ENOENT
// is passed on without a message, as a save that does not exist yet is normal for the caller.
int lm_backup_file(const char *path, const char *backup) {
    // Read whole first: a stream stops at the cap, and a save that grew past
    // it while copied must not leave a short backup called whole.
    char *bytes = nullptr;
    size_t length = 0;
    int why = user_file_read(path, kLmSaveFileMax, &bytes, &length);
    if (why != 0) {
        if (why != ENOENT) fprintf(stderr, "[launcher] cannot read %s: %s\n", path, user_file_reason(why));
        return why;
    }
    FILE *bak = user_file_create(backup, false, nullptr);
    const bool written = bak && fwrite(bytes, 1, length, bak) == length;
    const bool closed = bak && fclose(bak) == 0;
    free(bytes);
    if (written && closed) return 0;
    fprintf(stderr, "[launcher] cannot write the backup %s of %s\n", backup, path);
    return EIO;
}

// Writes the new content beside the target and renames it into place, so the target is replaced in
// one step and never seen half written.
void lm_import_file_atomic(const char *source_path, const char *target_path) {
    if (!source_path || !target_path) return;
    char temp[600], backup[600];
    // A cut name could point at a different file, so a path too long for either buffer ends the
    // import.
    if (snprintf(temp, sizeof temp, "%s.import.tmp", target_path) >= (int)sizeof temp) return;
    if (snprintf(backup, sizeof backup, "%s.bak", target_path) >= (int)sizeof backup) return;

    char *bytes = nullptr;
    size_t length = 0;
    const int read = user_file_read(source_path, kLmSaveFileMax, &bytes, &length);
    if (read != 0) {
        fprintf(stderr, "[launcher] cannot import %s: %s\n", source_path, user_file_reason(read));
        return;
    }
    // Created exclusively: a stale temporary file means another import.
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL, 0644);
    FILE *tmp = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!tmp) {
        // When fdopen fails, the descriptor has no stream that would close it.
        if (fd >= 0) close(fd);
        free(bytes);
        return;
    }
    const bool written = fwrite(bytes, 1, length, tmp) == length;
    free(bytes);
    // The close stands first in the test so that it runs even after a failed write.
    if (fclose(tmp) != 0 || !written) {
        remove(temp);
        return;
    }

    // The old target is kept as its backup first; one that cannot be read
    // (not there is fine) keeps the import from replacing it.
    const int kept = lm_backup_file(target_path, backup);
    const bool renamed = (kept == 0 || kept == ENOENT) && rename(temp, target_path) == 0;
    // A leftover temporary file would make the exclusive create of the next import fail.
    if (!renamed) remove(temp);
}
