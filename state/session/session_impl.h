// The diagnostic session's state record, shared by its recording, retention
// and bug-report files. Producer-thread fields except where marked.
#pragma once

#include <deque>
#include <mutex>

#include "session.h"
#include "session_files.h"

namespace tarvex::diagnostics {

struct DiagnosticSession::Impl {
    using Entry = HistoryEntry;

    struct Blob {
        Bytes base;
        Bytes inputs;
        uint64_t blob_epoch = 0;
        uint32_t frames = 0;
        uint64_t record_size = 0;
        bool frame_open = false;
        Encoder encoder;
    };

    // Destroyed in reverse: the message, log path, blob, failure text and
    // history go before the writer, the options last.
    Options options;
    std::unique_ptr<ReplayWriter> writer;
    std::deque<Entry> entries;   // oldest first
    uint64_t retained_bytes = 0;
    uint64_t segment_checkpoint_bytes = 0;
    uint32_t segment_number = 0;
    uint32_t segment_frame_count = 0;
    uint64_t current_epoch = 0;
    uint64_t gap_count = 0;
    uint64_t report_count = 0;
    bool segment_is_open = false;
    bool files_open = false;   // the writer holds the segment's files open
    bool in_gap = false;
    bool gap_line_pending = false;
    bool active = false;
    std::string error_text;
    std::unique_ptr<Blob> blob;
    std::filesystem::path log_path;   // empty without a session log
    uint64_t log_bytes = 0;           // writer thread only
    mutable std::mutex message_lock;
    std::string message_text;         // under message_lock

    explicit Impl(Options opts);

    void fail(const std::string &text);
    bool accepted(bool ok);
    bool post(std::function<void()> job, uint64_t estimate, bool even_when_inactive);
    std::filesystem::path path(uint64_t n) const;
    void close_blob(Bytes end_state);
    bool evict(bool keep_one);
    int writer_status() const { return writer ? writer->status() : 3; }
    bool writer_stopped() const { return writer && (writer->status() == 2 || writer->status() == 3); }
};

}  // namespace tarvex::diagnostics
