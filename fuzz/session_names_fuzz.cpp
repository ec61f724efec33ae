// The session's reading of its directory's file names on arbitrary names:
// which are replays, and which replay each companion file belongs to. Every
// companion goes to exactly one replay, the longest whose name it extends.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../state/session/session_files.h"

using tarvex::diagnostics::companion_names;
using tarvex::diagnostics::owned_name;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> replays, others;
    std::string name;
    for (size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] != '\n') {
            name.push_back(static_cast<char>(data[i]));
            continue;
        }
        if (!name.empty()) (owned_name(name, "segment-", ".replay") ? replays : others).push_back(name);
        name.clear();
    }
    std::vector<std::vector<size_t>> got = companion_names(replays, others);
    if (got.size() != replays.size()) abort();
    std::vector<int> seen(others.size(), 0);
    for (size_t r = 0; r < got.size(); ++r) {
        for (size_t j : got[r]) {
            if (j >= others.size() || seen[j]++) abort();
            const std::string &o = others[j];
            if (o.size() <= replays[r].size() || o.compare(0, replays[r].size(), replays[r]) != 0) abort();
        }
    }
    for (size_t j = 0; j < others.size(); ++j) {
        size_t best = 0;
        for (const std::string &r : replays)
            if (others[j].size() > r.size() && others[j].compare(0, r.size(), r) == 0 && r.size() > best)
                best = r.size();
        bool assigned = seen[j] != 0;
        if (assigned != (best > 0)) abort();
        for (size_t r = 0; r < got.size() && assigned; ++r)
            for (size_t k : got[r])
                if (k == j && replays[r].size() != best) abort();
    }
    return 0;
}
