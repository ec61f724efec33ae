// Replay writer: takes replay output (text lines, snapshots, hashed frame
// records, file removals, jobs) from one producer thread and writes it to
// disk on a thread of its own.
//
// The producer's calls copy one record into a bounded lock-free byte ring and
// return at once: true when the record was queued, false otherwise. None
// blocks, waits or touches a file. A full ring refuses the record (status 1,
// "fell behind", until the space comes back); an invalid or oversized write
// (status 2) and a file failure on the writer thread (status 3) are
// permanent. The writer thread carries records out in queue order and
// flushes its files at most every 100 ms.
//
// Formats: 0 the diagnostic session (data file P.state, 64-bit hashes),
// 1 the feedback replay (P.sav, FNV-1a 32 snapshot index, 64-bit frame
// hashes, earlier replays rotated), 2 (P.sav, FNV-1a 32 everywhere).
//
// Test switches, read once per writer thread start (microseconds):
// TARVEX_DIAGNOSTICS_TEST_WRITER_DELAY_US before each frame record and
// TARVEX_DIAGNOSTICS_TEST_WRITER_START_DELAY_US once at the start.
//
// Threads: every member runs on the owner's thread, one call at a time;
// only the writer thread runs beside it. A posted job runs on the writer
// thread; what it captures must outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "replay_hash.h"

namespace tarvex::diagnostics {

class ReplayWriter {
public:
    enum class Format : uint32_t { session = 0, feedback = 1, fnv32 = 2 };

    // One hashed part of a frame record. An unchanged part queues no bytes;
    // its line field repeats the hash this part index last had.
    struct Part {
        const void *data;
        uint64_t size;
        bool unchanged;
    };
    static constexpr uint32_t kMaxParts = 12;

    // A file written beside the replay when it begins. Copy list: source is
    // the path of a file to copy (empty or missing: nothing is written).
    // Inline list: source is the text itself.
    struct Sidecar {
        std::string source;
        std::string path;
    };

    struct Impl;

    static constexpr uint64_t kMinCapacity = 137;
    static constexpr uint64_t kMaxCapacity = 33554432;

    // Null when the capacity is outside 137 to 33,554,432 (0 takes the
    // format's default: 32 MiB for format 0, else 16 MiB) or the writer
    // thread cannot be started.
    static std::unique_ptr<ReplayWriter> create(Format format);
    static std::unique_ptr<ReplayWriter> create_with_capacity(Format format, uint64_t capacity);

    ReplayWriter(const ReplayWriter &) = delete;
    ReplayWriter &operator=(const ReplayWriter &) = delete;
    ~ReplayWriter();  // shutdown, then free

    // Opens a replay at path (closing one still open) with header as the
    // text file's first bytes and the sidecars written once.
    bool begin(std::string_view path, std::string_view header, const std::vector<Sidecar> &copies,
               const std::vector<Sidecar> &inlines);
    // Data file bytes plus an "S" index line (tag printed by format 0 only).
    bool snapshot(const void *data, uint64_t size, char tag);
    // Data file bytes only.
    bool snapshot_raw(const void *data, uint64_t size);
    // Raw text bytes; the caller supplies any line end.
    bool line(std::string_view text);
    // An "H" line with one hash per part.
    bool frame(uint64_t frame_number, const Part *parts, uint32_t count);
    // Removes a file (a missing one is no error); needs no open replay.
    bool remove(std::string_view path);
    // Closes the replay's files.
    bool end();
    // Runs job on the writer thread once everything queued before it is on
    // disk; reserve accounts ring space for the work the job does.
    bool post(std::function<void()> job, uint64_t reserve);

    // Waits (1 ms polls) until the writer consumed everything queued so far
    // or an error is set. Does not flush.
    void drain();
    // 0 healthy, 1 fell behind, 2 invalid or oversized write, 3 file failure.
    int status() const;
    // The static text matching status(), null for 0. A file failure reads
    // "replay file write failed", followed by the failed step when it has a
    // text of its own.
    const char *error() const;
    uint64_t free_bytes() const;
    // Lets the thread write what is queued, joins it and discards leftovers.
    // Returns the status 2 or 3 text, else null; later calls repeat it.
    const char *shutdown();

private:
    explicit ReplayWriter(Impl *impl);
    Impl *impl_;
};

}  // namespace tarvex::diagnostics
