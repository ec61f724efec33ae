// The moderation list: players the user ignores (chat hidden) or blocks
// (hidden everywhere), keyed by an opaque lobby-server account id and kept in
// "moderation.ini" in the launcher's assets directory. The whole file is
// rewritten after every change. Main thread only; the netplay screens read
// the entries directly.
#pragma once

#include <cstddef>

namespace tarvex_moderation {

enum { kMaxEntries = 512, kIdSize = 40, kNameSize = 64, kPathSize = 1024 };
enum { kIgnored = 1, kBlocked = 2 };

struct Entry {
    char id[kIdSize];
    char name[kNameSize];
    int kind;  // kIgnored or kBlocked
};

extern Entry g_entries[kMaxEntries];
extern int g_count;
extern char g_path[kPathSize];
extern bool g_loaded;

}  // namespace tarvex_moderation

// Empties the list, marks it loaded and reads "<dir>/moderation.ini" ("." when
// dir is null or empty) when it exists.
void tarvex_moderation_load(const char *dir);
// Kind 1 or 2 adds or updates the account, 0 removes it; then saves.
void tarvex_moderation_set(const char *id, const char *name, int kind);
// Rewrites the file from the list (only once loaded).
void tarvex_moderation_save();
// In-place trim: leading blanks and tabs, trailing blanks, tabs, CR and LF.
char *tarvex_moderation_trim(char *text);
