// Diagnostic session: a rolling, bounded record of recent play on the local
// disk, packed on request into a bug-report ZIP archive.
//
// It records replay segments (a replay text file per segment with its
// checkpoint data file and sidecars, through a format-0 ReplayWriter) or
// input blobs (base state, one input record per frame, end state, turned
// into one file by the caller's encoder), keeps a time-stamped session log
// and bounds the history in entries and bytes. Every file operation is a job
// on the writer's thread in queue order with the replay records; a write the
// full queue refuses opens a gap in the record instead of blocking (or, for a
// strict session, stops it).
//
// Threads: one producer thread calls every member. The writer thread runs
// the jobs; it shares only the message text (under a lock) with the producer.
// Failures never throw out of the members that say so: they stop the session
// with a text that `error` and `message` report and that standard error shows
// as "Diagnostics stopped: <text>".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "replay_writer.h"

namespace tarvex::diagnostics {

class DiagnosticSession {
public:
    using Bytes = std::vector<uint8_t>;
    using BytesFunction = std::function<Bytes()>;
    // (base state, input records, epoch, frames, end state) -> blob file bytes.
    using Encoder = std::function<Bytes(const Bytes &, const Bytes &, uint64_t, uint32_t, const Bytes &)>;
    using HeaderFunction = std::function<std::string(uint32_t)>;

    struct Options {
        std::filesystem::path root;        // every session file; created with its parents
        std::string name;                  // one path component; part of every file name
        uint32_t segment_digits = 6;       // zero-padded width of segment numbers
        uint32_t first_segment = 1;
        uint32_t segment_frames = 600;     // per segment and blob; clamped to 1..600
        uint32_t max_segments = 360;       // history entries kept
        uint32_t report_segments = 6;      // newest history entries put into a report
        uint64_t queue_bytes = 33554432;   // writer queue (at least 1,024) and largest job estimate
        uint64_t history_bytes = 268435456;
        uint64_t checkpoint_bytes = 16777216;   // checkpoint budget of one segment
        uint32_t strict = 0;               // a refused write stops the session
        bool persistent = false;           // "segment-" names, adoption, session log
        bool enabled = true;               // records from construction on
        uint64_t blob_overhead = 0;        // added to each blob's estimate and charge
        std::string log_header;            // initial content of each new session log
    };

    static Options gba_profile(std::filesystem::path root, std::string name);
    static Options gb_profile(std::filesystem::path root, std::string name);

    // Never throws for a bad name, a directory it cannot make or a writer it
    // cannot start: the session then records nothing and reports why.
    explicit DiagnosticSession(Options options);
    ~DiagnosticSession();
    DiagnosticSession(const DiagnosticSession &) = delete;
    DiagnosticSession &operator=(const DiagnosticSession &) = delete;

    // ---- state -------------------------------------------------------------
    bool recording() const;
    // 3 failed or no writer, else the writer's: 0 ready, 1 behind, 2 invalid write, 3 write failed.
    int status() const;
    const char *error() const;
    std::string message() const;
    uint64_t free_bytes() const;
    void drain();
    void stop(std::string_view reason) noexcept;
    // Closes the open segment's files (gap line, final line, end) and stops
    // the writer; returns the writer's failure text or null.
    const char *shutdown(const std::string &final_line);

    // ---- replay segments ---------------------------------------------------
    // False while the session cannot record; in a gap, true again once half
    // the queue is free (after writing the "G" line into the open replay).
    bool ready();
    bool needs_segment(uint64_t epoch, uint64_t checkpoint_size) const;
    bool discontinuity(uint64_t epoch) const;
    void accept_epoch(uint64_t epoch);
    uint64_t epoch() const;
    bool begin_segment(const HeaderFunction &header, const std::vector<ReplayWriter::Sidecar> &copies,
                       const std::vector<ReplayWriter::Sidecar> &inlines);
    bool line(std::string_view text);
    bool frame(uint64_t frame_number, const ReplayWriter::Part *parts, uint32_t count);
    bool snapshot(const void *data, uint64_t size, char tag);
    void completed_frame();
    bool end();
    bool segment_open() const;
    uint32_t segment() const;
    uint32_t oldest_segment() const;
    std::string segment_path() const;
    uint64_t gaps() const;
    bool has_gap() const;

    // ---- input blobs -------------------------------------------------------
    void capture_begin(uint64_t epoch, const Bytes &input, const BytesFunction &base, const Encoder &encoder);
    void capture_end(const BytesFunction &end_state);
    void finish_blob(const BytesFunction &end_state);

    // ---- log and bug report ------------------------------------------------
    // Appends "<UTC stamp>-<microseconds> <text>" to the session log (first
    // 4,096 bytes of the text; the log stops growing past 1 MiB).
    void log(std::string_view text);
    // Queues a bug report; its archive's path, or empty when not queued.
    std::filesystem::path report(Bytes state, const uint32_t *pixels, uint64_t pixel_count, uint32_t width,
                                 uint32_t height, std::string text);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvex::diagnostics
