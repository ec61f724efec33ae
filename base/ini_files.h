// Bindings-file paths, whole-file INI reading and writing, the one rewrite of
// settings.ini (the game's save and the launcher's bindings) with its rule
// for keeping the user's lines, and the one-entry INI editor every other
// bindings file and config.ini go through. UI thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The launch description's keybinds path (for the Genesis game its
// settings.ini) and config path; each may be null or empty. Set once by the
// window start before any bindings file is read.
extern const char *g_launcher_keybinds_path;
extern const char *g_launcher_config_path;

// The keybinds path when set and non-empty, else default_name.
const char *launcher_keybinds_path_or(const char *default_name);
// The config path when set and non-empty, else "config.ini".
const char *launcher_config_file(void);

// The whole file plus a terminating NUL, or null (length 0) when it cannot be
// read; errno then tells a missing file (ENOENT) from an unreadable one. Only
// a regular file of at most kIniFileMax bytes is read; any other refusal but
// a missing file is said on standard error. The caller frees the text with
// free().
char *ini_read_whole(const char *path, size_t *length);

// Lines split at each "\n"; carriage returns before a "\n" or the end are
// line endings and dropped; an empty rest after the last "\n" is no line.
// UTF-8 byte-order marks at the start of the text are dropped. A reader and
// a rewriter of one file that both split here see the same lines, whole,
// however long.
std::vector<std::string> ini_split_lines(const char *text, size_t length);
// The file's lines, split as above; none when it is missing or cannot be
// read (said as ini_read_whole says it).
std::vector<std::string> ini_read_lines(const char *path);
// The lines of a file about to be rewritten: a missing file gives none.
// False when the file exists but cannot be read, since a rewrite would then
// throw its other settings away.
bool ini_read_lines_for_rewrite(const char *path, std::vector<std::string> *lines);
// Every line followed by "\n".
std::string ini_join_lines(const std::vector<std::string> &lines);

// One line of a sectioned settings file as its readers take it. Blanks and
// tabs are trimmed at the start, blanks, tabs, CR and LF at the end. Empty
// lines and those starting with '#' or ';' are nothing. "[name]" is a header
// (anything after the first ']' is ignored); a '[' line without ']' is
// nothing, and the section stays. Any other line is an entry: the text
// before its first '=' the name, the rest the value, both trimmed; without
// '=' it is nothing. The line is cut in place; name and value point into it.
struct IniLine {
    enum Kind { kNothing, kHeader, kEntry } kind;
    const char *name;   // the header's or the entry's
    const char *value;  // an entry's
};
IniLine ini_parse_line(char *line);
// Trims in place as ini_parse_line does; the text's first kept character.
char *ini_trim(char *text);

// ---- Keeping the user's lines ----
// A rewrite of a settings file leaves a line as the user wrote it (spacing,
// a note after the value, a word the reader takes for a number) while it
// gives the value in effect, and writes a value that changed. A line gives
// it when the reader noted, after reading it, the value that is still in
// effect (for a value it did not take, the one it used instead), or when its
// text reads as the value written (the same text, or the same number with a
// note after it). Fields are named by their address; the last note of a
// field counts, as the last line of a key does. A writer notes what it wrote.
struct IniNoted {
    struct Value {
        const void *field;
        size_t size;
        unsigned char held[16];
    };
    std::vector<Value> values;
};
void ini_noted_clear(IniNoted *noted);
// The field as it is now; size at most 16 bytes.
void ini_noted_note(IniNoted *noted, const void *field, size_t size);
// Noted, and holding what was noted.
bool ini_noted_holds(const IniNoted &noted, const void *field, size_t size);

// One entry a rewrite sets: users_line when the field holds what was noted
// (its line, if there is one, stays).
struct IniSetEntry {
    std::string key, value;
    bool users_line;
};
struct IniSetSection {
    std::string name;
    std::vector<IniSetEntry> entries;
};
// The file's lines (split by ini_split_lines) with the entries set, read as
// ini_parse_line reads them: each replaces the line the reader takes its
// value from (the last of its key among the sections of that name) unless
// that line gives the value in effect; a missing one goes after the last
// non-blank line of the section's last block; a missing section is appended
// after one empty line (none at the start of an empty file). Every other
// line (comments, unknown keys and sections, earlier lines of a key) stays
// byte for byte; line endings come out as "\n".
std::string ini_merge_sections(const std::vector<std::string> &lines, const std::vector<IniSetSection> &sections);

// Replaces the file's contents with the bytes given. The bytes go to a
// temporary beside the file that is renamed over it, so a failed write never
// leaves a cut-off file; the file's permissions are kept and a symbolic link
// keeps pointing at the rewritten file. A file its owner made read-only, or
// one that is not a regular file, is not replaced, nor is any file given more
// than kIniFileMax bytes (its readers would refuse it). 1 on success, else 0
// with a message and the file as it was.
int ini_write_whole(const char *path, const char *data, size_t length);

enum {
    kIniEntryMax = 767,     // "key = value" at most
    kIniHeaderMax = 95,     // "[section]" at most
    kIniFileMax = 4 << 20,  // far above any settings or bindings file
};

// Sets "key = value" in [section] (name matched ignoring case): replaces the
// section's first active entry of the key, else its first commented-out one
// ("# key = ..."), else inserts after the section's last non-blank line; a
// missing section is appended after one empty line. Every other line is kept
// byte for byte; line endings come out as "\n". A null value is the empty
// text. A missing file is created; a file that exists but cannot be read is
// left alone. Text that could not be read back as that one entry (a line
// break anywhere, "]" in the section, a key that is empty, holds "=" or starts
// with a blank, "#" or "[", or a line longer than the limits above) is
// refused. 1 when the file now holds the entry, else 0.
int launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value);
