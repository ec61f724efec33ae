// Files of a diagnostic session, without the session itself: file names,
// whole-file reads and writes, which files of the session's directory belong
// to it, the thinning of session logs and bug reports, the adoption of
// earlier history at start-up, and the bug-report archive (a ZIP of stored
// entries). Every function reports failure by throwing std::runtime_error
// with the text users see, or lets std::filesystem errors through.
//
// Thread: whatever thread calls them; they share no state. The session
// calls them at construction (adoption, log pruning) and from jobs on its
// writer thread (blob files, reports).
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvex::diagnostics {

using Bytes = std::vector<uint8_t>;

// ---- names and whole files -------------------------------------------------

// Decimal text of `value`, padded on the left with "0" to `width`; wider
// values are written in full.
std::string number(uint64_t value, uint32_t width);
// A path's text as stored (narrow, no conversion).
std::string utf8(const std::filesystem::path &path);
// Creates or truncates the file and writes the bytes; the write, the flush
// and the close are all checked, so a file cut short by a full disk never
// counts as written. Throws "diagnostics storage write failed".
void write(const std::filesystem::path &path, const Bytes &bytes);
// The whole file, at most 128 MiB, read as a user's file (base/user_file.h).
// Throws "diagnostics report input too large", else "diagnostics report
// input unavailable" for a file it cannot read (missing, unreadable, or no
// regular file: a FIFO, a device, a folder).
Bytes read(const std::filesystem::path &path);

// ---- retention ---------------------------------------------------------------

// One entry of the retained history: the file it is named by, the bytes it
// is charged, the files removed with it and its segment number (0 when
// adopted from an earlier run).
struct HistoryEntry {
    std::filesystem::path file_path;
    uint64_t bytes = 0;
    std::vector<std::filesystem::path> files;
    uint32_t entry_segment = 0;
};

// Whether the name, taken as bytes, starts with `prefix` and ends with
// `suffix` without the two overlapping.
bool owned_name(std::string_view name, std::string_view prefix, std::string_view suffix);
// Whether a directory entry belongs to the session: a regular file that is
// not a symbolic link, with a name `owned_name` accepts. Links are therefore
// never counted, adopted or removed.
bool owned(const std::filesystem::directory_entry &entry, std::string_view prefix, std::string_view suffix);
// Keeps the last `keep` files of `directory` (not its subdirectories) that
// `owned` accepts, in byte-wise name order, and removes the others.
void prune_flat(const std::filesystem::path &directory, std::string_view prefix, std::string_view suffix,
                uint32_t keep);

// For each replay name, the indices of the companion names that belong to it:
// those that extend the replay's name and are not replays themselves. A name
// that extends several replays belongs to the longest of them.
std::vector<std::vector<size_t>> companion_names(const std::vector<std::string> &replays,
                                                 const std::vector<std::string> &others);

// Start-up of a persistent session: every "segment-*.replay" file of `root`
// becomes an entry charged its size, together with its companions (its
// ".state" file and sidecars, which are charged and removed with it).
// Entries are ordered by name; the oldest are removed from disk at once while
// there are more than `max_segments` or they hold more than `history_bytes`.
void adopt_history(const std::filesystem::path &root, uint32_t max_segments, uint64_t history_bytes,
                   std::deque<HistoryEntry> &entries, uint64_t &retained_bytes);

// ---- bug-report archive ----------------------------------------------------------

inline constexpr uint64_t kReportInputLimit = 134217728;   // 128 MiB per entry

// Binary PPM ("P6") of 0x00RRGGBB pixels, or nothing when the dimensions do
// not qualify: 1..4096 each way and exactly width x height pixels.
Bytes screenshot_ppm(const uint32_t *pixels, uint64_t count, uint32_t width, uint32_t height);

// Writer of a ZIP file of stored entries: version 20, flags 0, time and date
// 0, no extra fields, comments or data descriptors.
class Zip {
public:
    explicit Zip(const std::filesystem::path &path);
    ~Zip();
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;
    bool is_open() const { return out_ != nullptr; }
    // Throws "diagnostic entry too large" or "diagnostic ZIP write failed".
    void put(std::string_view name, const void *data, uint64_t size);
    void put(std::string_view name, const Bytes &data) { put(name, data.data(), data.size()); }
    // Central directory and end record, then the close. Throws "diagnostic
    // ZIP finalization failed".
    void finish();

private:
    FILE *out_;  // made by user_file_create: never through a link
    Bytes directory_;
    uint32_t offset_ = 0;
    uint32_t count_ = 0;
};

// What the report job packs, gathered by the session on its own thread.
struct BugReport {
    std::filesystem::path root;
    std::filesystem::path archive;
    std::filesystem::path log_path;   // empty when the session keeps no log
    Bytes state;
    Bytes screenshot;
    std::string text;
    std::vector<std::filesystem::path> history;
};

// Writes the archive as archive + ".partial", renames it into place and keeps
// the two bug reports of `root` with the greatest names. On any failure the
// partial file is removed and the failure's text is thrown.
void write_bug_report(const BugReport &report);

}  // namespace tarvex::diagnostics
