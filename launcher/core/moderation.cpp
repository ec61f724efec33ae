// The moderation list's reader and writer.
#include "moderation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ini_files.h"
#include "launcher_model.h"
#include "user_file.h"

namespace tarvex_moderation {
// Keeps the moderation list in a fixed array, of which the first g_count entries are in use, and
// mirrors it to an ini file. Loading sets the path and fills the array through read_lines;
// tarvex_moderation_set changes one entry and saves. Loading has to come first, because a save
// before it does nothing.
Entry g_entries[kMaxEntries];
int g_count = 0;
char g_path[kPathSize];
bool g_loaded = false;
}  // namespace tarvex_moderation

using namespace tarvex_moderation;

namespace {

// Written anew on each save. Comment lines a user adds by hand are skipped by read_lines and so do
// not survive the next save.
const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";
static_assert(sizeof kHeader - 1 == 561, "the file's header is 561 bytes");

// Whole lines, split as the settings reader splits them: a long line is one
// entry (its id then too long to keep), never entries made of its pieces.
void read_lines(std::vector<std::string> &lines) {
    // Entries before the first known heading, or under an unknown one, are skipped.
    int section = 0;  // 0: none or unknown
    for (std::string &line : lines) {
        char *t = tarvex_moderation_trim(line.data());
        if (!*t || *t == '#' || *t == ';') continue;
        if (*t == '[') {
            section = strcmp(t, "[ignored]") == 0 ? kIgnored : (strcmp(t, "[blocked]") == 0 ? kBlocked : 0);
            continue;
        }
        if (!section) continue;
        char *eq = strchr(t, '=');
        const char *name = "";
        // The line is cut in place: "abc = Bob" becomes "abc " and " Bob", and trimming each gives
        // id "abc" and name "Bob". Without '=' the whole line is the id and the name stays empty.
        if (eq) {
            *eq = '\0';
            name = tarvex_moderation_trim(eq + 1);
        }
        const char *id = tarvex_moderation_trim(t);
        // An id of 40 characters or more is dropped, not shortened, since a shortened id could
        // match another account.
        if (!*id || strlen(id) >= kIdSize) continue;
        if (g_count >= kMaxEntries) return;
        Entry &e = g_entries[g_count++];
        memset(&e, 0, sizeof e);
        copy_str(e.id, sizeof e.id, id);
        copy_str(e.name, sizeof e.name, name);
        tarvex_moderation_trim(e.name);  // a cut name must read back the same
        e.kind = section;
    }
}

void write_section(FILE *f, int kind, const char *title) {
    bool any = false;
    for (int i = 0; i < g_count; ++i)
        if (g_entries[i].kind == kind) any = true;
    // An empty section gets no heading, so an empty list saves as the header alone.
    if (!any) return;
    fprintf(f, "\n[%s]\n", title);
    for (int i = 0; i < g_count; ++i)
        if (g_entries[i].kind == kind) fprintf(f, "%s = %s\n", g_entries[i].id, g_entries[i].name);
}

}  // namespace

// Returns a pointer into text, past the leading blanks, so callers must use the result and not
// free it.
char *tarvex_moderation_trim(char *text) {
    while (*text == ' ' || *text == '\t') ++text;
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\r' || text[n - 1] == '\n'))
        text[--n] = '\0';
    return text;
}

void tarvex_moderation_load(const char *dir) {
    g_count = 0;
    // Set even when no file exists, so that the first save can create it.
    g_loaded = true;
    snprintf(g_path, sizeof g_path, "%s/moderation.ini", (dir && *dir) ? dir : ".");
    std::vector<std::string> lines = ini_read_lines(g_path);
    read_lines(lines);
}

void tarvex_moderation_save() {
    if (!g_loaded) return;
    // Composed in memory and put in place whole: a failed write keeps the old list.
    char *text = nullptr;
    size_t length = 0;
    FILE *f = open_memstream(&text, &length);
    if (!f) return;
    fputs(kHeader, f);
    write_section(f, kIgnored, "ignored");
    write_section(f, kBlocked, "blocked");
    const bool ok = !ferror(f);
    // fclose must come before text and length are used, since it brings both up to date; the
    // buffer then belongs to the caller, hence the free.
    if (fclose(f) == 0 && ok) ini_write_whole(g_path, text, length);
    free(text);
}

void tarvex_moderation_set(const char *id, const char *name, int kind) {
    if (!id || !*id) return;
    for (int i = 0; i < g_count; ++i) {
        if (strcmp(g_entries[i].id, id) != 0) continue;
        if (kind != 0) {
            // An empty or null name keeps the label already stored.
            if (name && *name) copy_str(g_entries[i].name, kNameSize, name);
            g_entries[i].kind = kind;
        } else {
            // The last entry fills the gap, so removal does not preserve order.
            g_entries[i] = g_entries[g_count - 1];
            g_count--;
        }
        tarvex_moderation_save();
        return;
    }
    // Removing an unknown id, or adding to a full list, changes nothing and skips the save.
    if (kind == 0 || g_count >= kMaxEntries) return;
    Entry &e = g_entries[g_count++];
    // The slot may still hold a removed entry.
    memset(&e, 0, sizeof e);
    copy_str(e.id, kIdSize, id);
    if (name && *name) copy_str(e.name, kNameSize, name);
    e.kind = kind;
    tarvex_moderation_save();
}
