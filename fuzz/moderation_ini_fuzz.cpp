// The moderation list reader on arbitrary bytes: no crash, at most 512
// entries, and saving then loading gives the same entries (per section, in
// order: the writer groups ignored before blocked).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../launcher/core/moderation.h"
#include "fuzz_file.h"

namespace {

using namespace tarvex_moderation;

std::vector<std::string> entries_of_kind(int kind) {
    std::vector<std::string> out;
    for (int i = 0; i < g_count; ++i)
        if (g_entries[i].kind == kind) out.push_back(std::string(g_entries[i].id) + '\n' + g_entries[i].name);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string dir = fuzz_scratch_dir(), path = dir + "moderation.ini";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) fwrite(data, 1, size, f);
    fclose(f);

    tarvex_moderation_load(dir.c_str());
    if (g_count < 0 || g_count > kMaxEntries) abort();
    std::vector<std::string> ignored = entries_of_kind(kIgnored), blocked = entries_of_kind(kBlocked);
    if ((int)(ignored.size() + blocked.size()) != g_count) abort();

    tarvex_moderation_save();
    tarvex_moderation_load(dir.c_str());
    if (entries_of_kind(kIgnored) != ignored || entries_of_kind(kBlocked) != blocked) abort();
    return 0;
}
