// Which files of the session's directory are its own, the thinning of
// session logs and bug reports, and the adoption of earlier history.
#include "session_files.h"

#include <algorithm>
#include <unordered_map>

namespace fs = std::filesystem;

namespace tarvex::diagnostics {

namespace {

// Byte-wise order of path texts (char_traits compares as unsigned bytes).
bool name_order(const fs::path &a, const fs::path &b)
{
    return a.native() < b.native();
}

}  // namespace

bool owned_name(std::string_view name, std::string_view prefix, std::string_view suffix)
{
    return name.size() >= prefix.size() + suffix.size() && name.starts_with(prefix) && name.ends_with(suffix);
}

bool owned(const fs::directory_entry &entry, std::string_view prefix, std::string_view suffix)
{
    if (!owned_name(entry.path().filename().native(), prefix, suffix)) return false;
    // The entry's own type: a link is never followed, whatever it points to.
    // The listing's cached type is used when it has one.
    return entry.symlink_status().type() == fs::file_type::regular;
}

void prune_flat(const fs::path &directory, std::string_view prefix, std::string_view suffix, uint32_t keep)
{
    std::vector<fs::path> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(directory))
        if (owned(entry, prefix, suffix)) files.push_back(entry.path());
    std::sort(files.begin(), files.end(), name_order);
    for (size_t i = 0; files.size() - i > keep; ++i) fs::remove(files[i]);
}

std::vector<std::vector<size_t>> companion_names(const std::vector<std::string> &replays,
                                                 const std::vector<std::string> &others)
{
    std::unordered_map<std::string_view, size_t> index;
    size_t longest = 0;
    for (size_t i = 0; i < replays.size(); ++i) {
        index.emplace(replays[i], i);
        longest = std::max(longest, replays[i].size());
    }
    std::vector<std::vector<size_t>> result(replays.size());
    for (size_t j = 0; j < others.size(); ++j) {
        std::string_view name = others[j];
        // Longest proper prefix first, so a companion of a replay whose name
        // extends another replay's goes to the nearer one.
        for (size_t len = std::min(longest, name.size() - (name.empty() ? 0 : 1)); len > 0; --len) {
            auto hit = index.find(name.substr(0, len));
            if (hit != index.end()) {
                result[hit->second].push_back(j);
                break;
            }
        }
    }
    return result;
}

void adopt_history(const fs::path &root, uint32_t max_segments, uint64_t history_bytes,
                   std::deque<HistoryEntry> &entries, uint64_t &retained_bytes)
{
    std::vector<fs::path> replays;
    std::vector<fs::path> others;
    for (const fs::directory_entry &entry : fs::directory_iterator(root)) {
        if (owned(entry, "segment-", ".replay"))
            replays.push_back(entry.path());
        else if (owned(entry, "", ""))
            others.push_back(entry.path());
    }
    std::sort(replays.begin(), replays.end(), name_order);
    std::sort(others.begin(), others.end(), name_order);

    std::vector<std::string> replay_names, other_names;
    for (const fs::path &p : replays) replay_names.push_back(p.filename().native());
    for (const fs::path &p : others) other_names.push_back(p.filename().native());
    std::vector<std::vector<size_t>> companions = companion_names(replay_names, other_names);

    for (size_t i = 0; i < replays.size(); ++i) {
        HistoryEntry entry;
        entry.file_path = replays[i];
        entry.bytes = fs::file_size(replays[i]);
        entry.files.push_back(replays[i]);
        for (size_t j : companions[i]) {
            entry.files.push_back(others[j]);
            entry.bytes += fs::file_size(others[j]);
        }
        retained_bytes += entry.bytes;
        entries.push_back(std::move(entry));
    }
    // No writer exists yet: the oldest go from disk at once.
    while (!entries.empty() && (entries.size() > max_segments || retained_bytes > history_bytes)) {
        for (const fs::path &file : entries.front().files) fs::remove(file);
        retained_bytes -= entries.front().bytes;
        entries.pop_front();
    }
}

}  // namespace tarvex::diagnostics
