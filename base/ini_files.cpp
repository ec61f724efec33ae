/*
 * Reads, parses and rewrites settings files made of "[section]" headers and "key = value" lines
 * while keeping the user's other lines. A file is read whole, split into lines, changed in memory,
 * and joined and written back whole. There are two ways to change it: launcher_ini_kv_write sets
 * one entry in a file, and ini_merge_sections folds many entries into lines already read and
 * returns the new text. Apart from these, the noted values remember the bytes of fields so that a
 * later call can tell whether a field has changed.
 */
#include "ini_files.h"

#include "bad_value.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "user_file.h"

const char *g_launcher_keybinds_path = nullptr;
const char *g_launcher_config_path = nullptr;

const char *launcher_keybinds_path_or(const char *default_name) {
    // An empty path counts as unset, just like null.
    return g_launcher_keybinds_path && *g_launcher_keybinds_path ? g_launcher_keybinds_path : default_name;
}

const char *launcher_config_file(void) {
    return g_launcher_config_path && *g_launcher_config_path ? g_launcher_config_path : "config.ini";
}

// On success the caller owns the text and releases it with free. On failure the result is null and
// errno tells a missing file (ENOENT) from an unreadable one; it is set after the message is
// printed, since printing may change it.
char *ini_read_whole(const char *path, size_t *length) {
    if (length) *length = 0;
    char *text = nullptr;
    size_t n = 0;
    const int why = user_file_read(path, kIniFileMax, &text, &n);
    if (why != 0) {
        if (why != ENOENT) fprintf(stderr, "[launcher] cannot read %s: %s\n", path, user_file_reason(why));
        // Anything but a missing file counts as unreadable for the callers.
        errno = why > 0 ? why : EINVAL;
        return nullptr;
    }
    if (length) *length = n;
    return text;
}

int ini_write_whole(const char *path, const char *data, size_t length) {
    if (!path || !*path) return 0;
    // Every reader of these files stops at kIniFileMax: a larger file would
    // be written once and then never read or rewritten again.
    if (length > kIniFileMax) {
        fprintf(stderr, "[launcher] could not write %s (the new text is %zu bytes, over the %d a settings file "
                        "may hold); the file is as it was\n", path, length, kIniFileMax);
        return 0;
    }
    const int why = user_file_replace(path, data, length);
    if (why != 0)
        fprintf(stderr, "[launcher] could not write %s (%s); the file is as it was\n", path, user_file_reason(why));
    return why == 0 ? 1 : 0;
}

// Cuts at each "\n" and drops the "\r" characters before it, so "a\r\n\nb\n" gives "a", "" and
// "b". A final newline adds no empty line at the end.
std::vector<std::string> ini_split_lines(const char *text, size_t length) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Editors that save "UTF-8 with BOM" put three bytes before the first
    // line; they are no part of it, or a first "[section]" would not read as
    // a header. A file converted twice has two: all go, so a rewritten file
    // (which has none) reads as this one did.
    while (length - start >= 3 && memcmp(text + start, "\xEF\xBB\xBF", 3) == 0) start += 3;
    while (start < length) {
        const char *nl = static_cast<const char *>(memchr(text + start, '\n', length - start));
        size_t stop = nl ? (size_t)(nl - text) : length;
        size_t end = stop;
        while (end > start && text[end - 1] == '\r') end--;
        lines.emplace_back(text + start, end - start);
        // Without a further newline this is length + 1, which ends the loop.
        start = stop + 1;
    }
    return lines;
}

// Gives no lines for a missing file and for an unreadable one alike, so a caller that means to
// write the file back needs ini_read_lines_for_rewrite.
std::vector<std::string> ini_read_lines(const char *path) {
    std::vector<std::string> lines;
    ini_read_lines_for_rewrite(path, &lines);
    return lines;
}

// A missing file is a success with no lines, as it can simply be created. False means that a file
// may be there but could not be read, and writing then could lose its contents.
bool ini_read_lines_for_rewrite(const char *path, std::vector<std::string> *lines) {
    lines->clear();
    size_t length = 0;
    char *text = ini_read_whole(path, &length);
    if (!text) return errno == ENOENT;
    *lines = ini_split_lines(text, length);
    free(text);
    return true;
}

// Each line gets a plain "\n", so a file with "\r\n" endings is rewritten without the "\r", and a
// last line that had no newline gains one.
std::string ini_join_lines(const std::vector<std::string> &lines) {
    std::string out;
    for (const std::string &line : lines) {
        out += line;
        out += '\n';
    }
    return out;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Works in place: the tail is cut with NULs and the result points into s, so s must be writable
// and outlive the result.
char *ini_trim(char *s) {
    while (is_blank(*s)) s++;
    size_t n = strlen(s);
    while (n > 0 && (is_blank(s[n - 1]) || s[n - 1] == '\r' || s[n - 1] == '\n')) s[--n] = '\0';
    return s;
}

// Cuts up the caller's buffer, and the returned name and value point into it. An entry splits at
// its first "=", so " path = a=b " gives "path" and "a=b". Text after a header's "]" is ignored,
// and a header without "]" counts as nothing.
IniLine ini_parse_line(char *raw) {
    char *line = ini_trim(raw);
    if (line[0] == '\0' || line[0] == '#' || line[0] == ';') return {IniLine::kNothing, nullptr, nullptr};
    if (line[0] == '[') {
        char *close = strchr(line, ']');
        if (!close) return {IniLine::kNothing, nullptr, nullptr};
        *close = '\0';
        return {IniLine::kHeader, line + 1, nullptr};
    }
    char *eq = strchr(line, '=');
    if (!eq) return {IniLine::kNothing, nullptr, nullptr};
    *eq = '\0';
    return {IniLine::kEntry, ini_trim(line), ini_trim(eq + 1)};
}

namespace {

char fold(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

size_t skip_blanks(const std::string &line, size_t at) {
    while (at < line.size() && is_blank(line[at])) at++;
    return at;
}

// The key at `at`, ignoring case, then optional blanks and "=".
bool key_at(const std::string &line, size_t at, const char *key, size_t key_len) {
    // The callers pass a position no greater than the line's size, so the subtraction cannot wrap.
    if (line.size() - at < key_len) return false;
    for (size_t i = 0; i < key_len; i++)
        if (fold(line[at + i]) != fold(key[i])) return false;
    at = skip_blanks(line, at + key_len);
    // Requiring "=" here keeps the key "vol" from matching the line "volume = 3".
    return at < line.size() && line[at] == '=';
}

bool active_entry(const std::string &line, const char *key, size_t key_len) {
    size_t at = skip_blanks(line, 0);
    if (at < line.size() && line[at] == '#') return false;
    return key_at(line, at, key, key_len);
}

// Just one "#" is stepped over: "# volume = 3" matches the key "volume", "## volume = 3" does not.
bool commented_entry(const std::string &line, const char *key, size_t key_len) {
    size_t at = skip_blanks(line, 0);
    if (at >= line.size() || line[at] != '#') return false;
    return key_at(line, skip_blanks(line, at + 1), key, key_len);
}

bool is_header(const std::string &line) {
    size_t at = skip_blanks(line, 0);
    return at < line.size() && line[at] == '[';
}

// The header's name (to the first "]", else the line's end) equals the
// section ignoring case.
bool header_names(const std::string &line, const char *section) {
    // Expects a line that is_header accepted; the 1 steps over its "[".
    size_t at = skip_blanks(line, 0) + 1;
    size_t end = line.find(']', at);
    if (end == std::string::npos) end = line.size();
    size_t n = strlen(section);
    // Blanks inside the brackets count, so "[ audio ]" does not match "audio".
    if (end - at != n) return false;
    for (size_t i = 0; i < n; i++)
        if (fold(line[at + i]) != fold(section[i])) return false;
    return true;
}

bool holds_text(const std::string &line) { return skip_blanks(line, 0) < line.size(); }

bool has_break(const char *s) { return strpbrk(s, "\r\n") != nullptr; }

// Text that reads back as exactly the one entry of that section.
bool entry_text_ok(const char *section, const char *key, const char *value) {
    if (has_break(section) || has_break(key) || has_break(value) || strchr(section, ']')) return false;
    if (!*key || is_blank(key[0]) || key[0] == '#' || key[0] == '[' || strchr(key, '=')) return false;
    // The 3 is for " = " and the 2 for the brackets, so the limits apply to the whole written
    // line.
    return strlen(key) + 3 + strlen(value) <= kIniEntryMax && strlen(section) + 2 <= kIniHeaderMax;
}

}  // namespace

// Sets one entry in the first block of its section, ignoring case in both names, and returns 1
// once the file is written. A null value is written as an empty one.
int launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value) {
    if (!path || !*path || !section || !key) return 0;
    if (!value) value = "";
    if (!entry_text_ok(section, key, value)) return 0;
    const std::string entry = std::string(key) + " = " + value;
    const std::string header = std::string("[") + section + "]";
    const size_t key_len = strlen(key);

    std::vector<std::string> lines;
    // Stopping here keeps an unreadable file from being replaced by one that holds this entry
    // alone.
    if (!ini_read_lines_for_rewrite(path, &lines)) return 0;

    // For open, the line count means that the section was not found. For close, it means that the
    // block runs to the end of the file.
    size_t open = lines.size(), close = lines.size();
    for (size_t i = 0; i < lines.size(); i++) {
        if (!is_header(lines[i])) continue;
        if (open == lines.size()) {
            if (header_names(lines[i], section)) open = i;
        } else {
            close = i;
            break;
        }
    }

    // Handled apart because the next branch looks at the last line, which an empty list does not
    // have.
    if (lines.empty()) {
        lines = {header, entry};
    } else if (open == lines.size()) {
        if (!lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        lines.push_back(entry);
    } else {
        // Here close stands for "not found". An active entry is looked for through the whole block
        // before a commented one, so with "# vol = 1" above "vol = 2" the second line is replaced
        // and the comment stays.
        size_t found = close;
        for (size_t i = open + 1; i < close && found == close; i++)
            if (active_entry(lines[i], key, key_len)) found = i;
        for (size_t i = open + 1; i < close && found == close; i++)
            if (commented_entry(lines[i], key, key_len)) found = i;
        if (found != close) {
            lines[found] = entry;
        } else {
            // A new entry goes after the block's last line with text. With the header at 0, an
            // entry at 1, a blank at 2 and the next header at 3, it is inserted at 2, and the
            // blank still parts the sections.
            size_t at = open + 1;
            for (size_t i = open + 1; i < close; i++)
                if (holds_text(lines[i])) at = i + 1;
            lines.insert(lines.begin() + (ptrdiff_t)at, entry);
        }
    }

    const std::string out = ini_join_lines(lines);
    return ini_write_whole(path, out.data(), out.size());
}

void ini_noted_clear(IniNoted *noted) { noted->values.clear(); }

// A field is known by its address and its bytes are copied, so noting the same address again
// replaces the earlier value.
void ini_noted_note(IniNoted *noted, const void *field, size_t size) {
    IniNoted::Value v{field, size, {}};
    assert(size <= sizeof v.held && "a noted field is at most 16 bytes");
    // Still needed where NDEBUG removes the assert: the copy below would run past held.
    if (size > sizeof v.held) return;
    memcpy(v.held, field, size);
    for (IniNoted::Value &old : noted->values)
        if (old.field == field) {
            old = v;
            return;
        }
    noted->values.push_back(v);
}

// Compares raw bytes. A field that was never noted, or was noted with another size, does not hold.
bool ini_noted_holds(const IniNoted &noted, const void *field, size_t size) {
    for (const IniNoted::Value &v : noted.values)
        if (v.field == field) return v.size == size && memcmp(v.held, field, size) == 0;
    return false;
}

namespace {

std::string entry_line(const IniSetEntry &entry) { return entry.key + " = " + entry.value; }

// The reader takes the same value from the line's text as from the one
// written: the same text, or the same number with the user's note after it.
bool reads_the_same(const char *old_value, const std::string &value) {
    // Trimming writes into its text, so it is done on a copy.
    std::string copy = value;
    const char *b = ini_trim(copy.data());
    if (strcmp(old_value, b) == 0) return true;
    // by the one number rule the reader has
    int64_t va = 0, vb = 0;
    return bad_value_integer(old_value, true, &va) && bad_value_integer(b, true, &vb) && va == vb;
}

}  // namespace

// Section names and keys are matched exactly, case included. An entry found in the file is
// rewritten in place only if its value reads differently; missing ones are added to their section,
// or to a new section at the end.
std::string ini_merge_sections(const std::vector<std::string> &lines_in, const std::vector<IniSetSection> &sections) {
    std::vector<std::string> lines = lines_in;
    struct Found {
        size_t line;
        std::string value;
    };
    std::map<std::string, Found> last_entry;  // "section\nkey" -> the line read, its value
    std::map<std::string, size_t> block_end;  // section -> after its last block's last non-blank line
    std::string current;
    bool in_section = false;
    for (size_t i = 0; i < lines.size(); i++) {
        // Parsing puts NULs into the text, so it runs on a copy and the original line stays whole
        // for the output.
        std::string copy = lines[i];
        const bool text = ini_trim(copy.data())[0] != '\0';
        copy = lines[i];
        const IniLine line = ini_parse_line(copy.data());
        if (line.kind == IniLine::kHeader) {
            current = line.name;
            in_section = true;
            // A later block of the same name overwrites this, so missing entries go to the
            // section's last block.
            block_end[current] = i + 1;
            continue;
        }
        // Lines before the first header belong to no section; they are kept but never matched.
        if (!in_section || !text) continue;
        block_end[current] = i + 1;
        // If a key is repeated in a section, the last line wins and is the one that may be
        // replaced.
        if (line.kind == IniLine::kEntry) last_entry[current + "\n" + line.name] = {i, line.value};
    }
    // Additions wait here instead of being inserted at once, which would shift the line numbers in
    // last_entry and block_end. The extra slot serves a block that ends with the file.
    std::vector<std::vector<std::string>> before(lines.size() + 1);  // added before line i
    std::string appended;
    bool ends_blank = lines.empty() || lines.back().empty();
    for (const IniSetSection &section : sections) {
        std::vector<std::string> missing;
        for (const IniSetEntry &entry : section.entries) {
            auto found = last_entry.find(section.name + "\n" + entry.key);
            // A missing entry is added even when users_line is set; that flag only protects a line
            // that is already there.
            if (found == last_entry.end())
                missing.push_back(entry_line(entry));
            else if (!entry.users_line && !reads_the_same(found->second.value.c_str(), entry.value))
                lines[found->second.line] = entry_line(entry);
        }
        if (missing.empty()) continue;
        auto end = block_end.find(section.name);
        if (end != block_end.end()) {
            auto &slot = before[end->second];
            slot.insert(slot.end(), missing.begin(), missing.end());
            continue;
        }
        // Puts a blank line before a new section unless the text so far is empty or already ends
        // with one.
        if (!ends_blank) appended += "\n";
        appended += "[" + section.name + "]\n";
        for (const std::string &line : missing) appended += line + "\n";
        ends_blank = false;
    }
    std::string out;
    // Runs one step past the last line to write out the extra slot.
    for (size_t i = 0; i <= lines.size(); i++) {
        for (const std::string &line : before[i]) out += line + "\n";
        if (i < lines.size()) out += lines[i] + "\n";
    }
    return out + appended;
}
