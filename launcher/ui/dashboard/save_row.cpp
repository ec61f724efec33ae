// The save row of the game panel and the save-data panel: the game's
// continue password (shown, edited, written back as a text line or as the
// 22-byte record inside the game's save file) and the battery save (import
// from another file, clear with a backup). The check byte is the launcher
// core's, so the row and the core's reader cannot disagree.
//  - Import goes through the core's atomic import; picking the save file
//    itself does nothing.
//  - Clear deletes the save only after its backup was written completely.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "dashboard.h"
#include "imgui_compat.h"
#include "launcher_pickers.h"
#include "launcher_widgets.h"
#include "user_file.h"

namespace {

// The password record as it lies in the save file.
struct PasswordRecord {
    // Each member is a byte or an array of bytes, so there is no padding and the struct can be
    // written to the file as it lies in memory: 8 + 1 + 12 + 1 = 22 bytes.
    char magic[8];
    uint8_t version;
    uint8_t digits[12];
    uint8_t check;
};
// A changed member or order stops the build here instead of shifting bytes in the save file.
static_assert(sizeof(PasswordRecord) == kLmPasswordRecordSize, "password record is 22 bytes");
static_assert(offsetof(PasswordRecord, version) == 8, "version at 8");
static_assert(offsetof(PasswordRecord, digits) == 9, "digits at 9");
static_assert(offsetof(PasswordRecord, check) == 21, "check byte at 21");

// Stands in for the minimum file size when the caller passes zero or less.
constexpr int32_t kDefaultRecordFileSize = 2048;
constexpr float kButtonW = 84.0f, kButtonH = 30.0f;
// 2 x 84; the gap between the buttons is not included, so users of this width add the spacing
// themselves.
constexpr float kButtonsW = 168.0f;  // two buttons

// Edit mode outlives the frame, so it is kept here; one flag and one buffer serve the row,
// whichever model is drawn.
bool s_pw_editing;
// Working copy of the password. The model's text stays as it was until Save hands this buffer to
// save_password_store.
char s_pw_buf[128];

bool has_text(const char *s) { return s && *s; }

float row_spacing(const LauncherTheme &t) { return th_hgap(th_spacing(t)); }

float content_right() { return ImGui::GetWindowContentRegionMax().x; }

// Writes at the stream's current position in blocks of up to 256 bytes: a count of 600 goes out as
// 256, 256 and 88. A count of zero or less writes nothing and succeeds; a short write stops at
// once.
bool write_zeros(FILE *f, long count) {
    static const char kZeros[256] = {};
    while (count > 0) {
        const size_t n = (size_t)std::min<long>(count, sizeof kZeros);
        if (fwrite(kZeros, 1, n, f) != n) return false;
        count -= (long)n;
    }
    return true;
}

// "%.*s…" of the longest prefix that fits max_w; "…" alone when none does.
void shorten_to(const char *name, float max_w, char *out, size_t size) {
    // The full name goes in first; it stays when it fits, and also when max_w is zero or negative,
    // where no width could be met.
    snprintf(out, size, "%s", name);
    if (max_w <= 0 || text_w(out) <= max_w) return;
    // Drops one byte per round and measures again with the ellipsis included, so the first hit is
    // the longest prefix that fits.
    for (int n = (int)strlen(name); n > 0; --n) {
        snprintf(out, size, "%.*s\xE2\x80\xA6", n, name);
        if (text_w(out) <= max_w) return;
    }
    snprintf(out, size, "\xE2\x80\xA6");
}

// Gives -1 for an empty path, a file that cannot be opened or a failed seek, so callers read a
// negative size as "no save" and 0 as an existing empty file.
long file_size_or_minus_one(const char *path) {
    if (!has_text(path)) return -1;
    // Only its size is asked: no byte is read, so no cap but the stream's.
    FILE *f = user_file_open(path, UINT64_MAX, nullptr);
    if (!f) return -1;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    fclose(f);
    return size < 0 ? -1 : size;
}

// Draws one of two states: the stored text with Edit, or the input field with Save and Cancel. A
// click changes the state for the next draw, since the branch was already taken in this one.
void draw_password_row(LauncherModel *m, const LauncherTheme &t) {
    const char *label = has_text(m->password_caption) ? m->password_caption
                        : has_text(m->password_name)  ? m->password_name
                                                      : "Password";
    const float spacing = row_spacing(t);
    ImGui::AlignTextToFramePadding();
    tui::text_colored(t.text_muted, label);
    ImGui::SameLine(0.0f, th_inline_gap());
    if (!s_pw_editing) {
        if (m->password_text[0])
            tui::text(m->password_text);
        else
            tui::text_colored(t.text_muted, "(Not set)");
        ImGui::SameLine(content_right() - kButtonW);
        if (tui::button("Edit", ImVec2(kButtonW, kButtonH))) {
            // The buffer is refilled from the model on each Edit, which is why Cancel can leave
            // its old content behind.
            snprintf(s_pw_buf, sizeof s_pw_buf, "%s", m->password_text);
            s_pw_editing = true;
        }
        return;
    }
    // What is left after two buttons and the gap before each, but at least 80. With the right edge
    // at 500, the cursor at 100 and a spacing of 8 that is 500 - 100 - 168 - 16 = 216.
    ImGui::SetNextItemWidth(std::max(80.0f, content_right() - ImGui::GetCursorPosX() - kButtonsW - 2 * spacing));
    tui::input_text("##pwedit", s_pw_buf, sizeof s_pw_buf);
    ImGui::SameLine(0.0f, spacing);
    if (tui::button("Save", ImVec2(kButtonW, kButtonH))) {
        save_password_store(m, s_pw_buf);
        s_pw_editing = false;
    }
    ImGui::SameLine(0.0f, spacing);
    if (tui::button("Cancel", ImVec2(kButtonW, kButtonH))) s_pw_editing = false;
}

// The size is taken once per draw and decides both the text shown and whether Clear is enabled;
// after a successful Clear the next draw finds no file and shows "no save yet".
void draw_battery_row(LauncherModel *m, const LauncherTheme &t) {
    const char *path = save_battery_path(m);
    const long size = file_size_or_minus_one(path);
    const float spacing = row_spacing(t);
    const float row_x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    tui::text_colored(t.text_muted, "Save");
    ImGui::SameLine(row_x + 76.0f);
    if (size < 0) {
        tui::text_colored(t.text_muted, "no save yet");
    } else {
        // Moves past the last separator of either kind, so "saves/game.srm" shows as "game.srm"; a
        // path without one is shown whole.
        const char *name = path;
        for (const char *p = path; *p; ++p)
            if (*p == '/' || *p == '\\') name = p + 1;
        // At most 127 bytes of name, three of ellipsis and the terminator make 131, so the
        // shortened form fits in shown.
        char whole[128], shown[132];
        snprintf(whole, sizeof whole, "%s", name);
        // The room between the cursor and the buttons, less one column gap so the name does not
        // touch Import.
        const float max_w = content_right() - ImGui::GetCursorPosX() - (kButtonsW + spacing) - th_column_gap(t);
        shorten_to(whole, max_w, shown, sizeof shown);
        tui::text(shown);
    }
    ImGui::SameLine(content_right() - kButtonsW - spacing);
    // Import needs a target path but no existing file, so a first save can be brought in. Clear,
    // below, needs the file itself.
    ImGui::BeginDisabled(!path[0]);
    // The callback holds the model pointer, so the model must outlive the picker.
    // save_battery_import asks for the target path again when it runs, so the path drawn here is
    // not carried along.
    if (tui::button("Import", ImVec2(kButtonW, kButtonH)))
        ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)",
                     [m](const char *picked) { save_battery_import(m, picked); });
    ImGui::EndDisabled();
    ImGui::SameLine(0.0f, spacing);
    ImGui::BeginDisabled(size < 0);
    if (tui::button("Clear", ImVec2(kButtonW, kButtonH))) save_battery_clear(path);
    ImGui::EndDisabled();
}

}  // namespace

// Accepts exactly twelve digits from 1 to 8 with blanks, line ends or dashes anywhere between
// them: "1234-5678 1234" passes, eleven digits or a 0 or 9 fail. After a failure the output may be
// partly filled and must not be used.
bool save_password_parse(const char *text, uint8_t digits[12]) {
    if (!text) return false;
    int n = 0;
    for (const char *p = text; *p; ++p) {
        const char c = *p;
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '-') continue;
        // The count is tested before the store, so a thirteenth digit is refused instead of
        // written past the array. Separators were skipped above, so trailing ones after the
        // twelfth digit are still accepted.
        if (c < '1' || c > '8' || n == 12) return false;
        digits[n++] = (uint8_t)(c - '0');
    }
    return n == 12;
}

// Puts the record at the offset and leaves the file's other existing bytes alone. True means that
// the padding, the record and the final close all succeeded.
bool save_password_write_record(const char *path, int32_t offset, int32_t min_size, const uint8_t digits[12]) {
    if (!has_text(path)) return false;
    const long at = offset < 0 ? 0 : offset;
    // The file must reach the minimum size and also hold the whole record. With no minimum, offset
    // 100 gives 2048, while offset 2040 gives 2040 + 22 = 2062.
    const long required = std::max<long>(min_size <= 0 ? kDefaultRecordFileSize : min_size, at + kLmPasswordRecordSize);
    // Read-write without truncation, created when missing; without waiting and
    // only over a regular file (a FIFO or device would take the zeros).
    const int fd = open(path, O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    struct stat st;
    // The opened descriptor is examined, not the path, so the answer concerns the very file that
    // will be written. Non-blocking mode was wanted for the open alone and is switched off again
    // here.
    const bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                         fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    if (fd >= 0 && !regular)
        fprintf(stderr, "[launcher] cannot write %s: %s\n", path, user_file_reason(kUserFileNotRegular));
    FILE *f = regular ? fdopen(fd, "r+b") : nullptr;
    if (!f) {
        // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it
        // along with the stream.
        if (fd >= 0) close(fd);
        return false;
    }
    bool ok = true;
    long length = -1;
    // Leaves the stream at the end, where the missing part is appended as zeros: a new file gets
    // the full size, one of 2000 bytes with 2048 required gets 48, and a longer one gets none.
    if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
    if (length < 0)
        ok = write_zeros(f, required);
    else if (length < required)
        ok = write_zeros(f, required - length);

    PasswordRecord r;
    // Copies exactly eight bytes; the field has no terminator.
    memcpy(r.magic, kLmQvhPassMagic, sizeof r.magic);
    r.version = 1;
    memcpy(r.digits, digits, sizeof r.digits);
    r.check = lm_password_check_byte(digits);
    // The chain stops at the first failure, so no record is written after incomplete padding.
    ok = ok && fseek(f, at, SEEK_SET) == 0 && fwrite(&r, 1, sizeof r, f) == sizeof r;
    // fclose stands first so that the stream is closed even when ok is already false; it also
    // reports buffered bytes that could not be flushed.
    return fclose(f) == 0 && ok;
}

// A record path takes precedence over a text path. The record form demands a valid password, while
// the text form writes the line as given.
void save_password_store(LauncherModel *m, const char *text) {
    if (has_text(m->password_record_path)) {
        uint8_t digits[12];
        // Rejected text returns before the file or the model is touched.
        if (!save_password_parse(text, digits)) return;
        save_password_write_record(m->password_record_path, m->password_record_offset, m->password_file_size, digits);
        launcher_model_password_reload(m);
        return;
    }
    if (!has_text(m->password_text_path)) return;
    FILE *f = user_file_create(m->password_text_path, false, nullptr);
    if (!f) return;
    fprintf(f, "%s\n", text ? text : "");
    fclose(f);
    launcher_model_password_reload(m);
}

// A path function, when set, decides alone: if it returns null the fixed path is not tried. Null
// becomes an empty string, so callers can test the first character directly.
const char *save_battery_path(const LauncherModel *m) {
    const char *path = m->battery_save_path_fn ? m->battery_save_path_fn(m->battery_save_user, m->rom_path)
                                               : m->battery_save_path;
    return path ? path : "";
}

void save_battery_import(LauncherModel *m, const char *picked) {
    const char *target = save_battery_path(m);
    if (!has_text(picked) || !target[0] || strcmp(picked, target) == 0) return;
    // With an error_code the comparison does not throw. When the target does not exist yet it
    // yields false and the import goes ahead.
    std::error_code ec;
    if (std::filesystem::equivalent(picked, target, ec)) return;  // the save itself by another name
    lm_import_file_atomic(picked, target);
}

bool save_battery_clear(const char *path) {
    if (!has_text(path)) return false;
    // ".bak" and the terminator take five bytes, so paths up to 595 bytes fit. A longer one is
    // refused before anything is copied or deleted, since a cut name could point at another file.
    char backup[600];
    if (snprintf(backup, sizeof backup, "%s.bak", path) >= (int)sizeof backup) return false;
    return lm_backup_file(path, backup) == 0 && remove(path) == 0;
}

void draw_save_row(LauncherModel *m, const LauncherTheme &t) {
    // The pointers are tested, not their text. has_battery_save is consulted only when a password
    // row was drawn; otherwise the battery row is drawn regardless.
    const bool password = m->password_text_path || m->password_record_path;
    if (password) {
        draw_password_row(m, t);
        if (!m->has_battery_save) return;
        vgap(4);
    }
    draw_battery_row(m, t);
}
