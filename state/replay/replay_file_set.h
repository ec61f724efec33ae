// Private to the replay writer: the ring's record header and what the writer
// thread does on disk for each record (the replay text file, its snapshot
// data file, index and hash lines, sidecars, rotation of earlier replays).
// Only the writer thread uses a ReplayFileSet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace tarvex::diagnostics {

enum ReplayRecordKind : uint32_t {
    kRecordBegin = 1,
    kRecordSnapshot = 2,
    kRecordLine = 3,
    kRecordFrame = 4,
    kRecordRemove = 5,
    kRecordEnd = 6,
    kRecordSnapshotRaw = 7,
    kRecordPost = 8,
};

// Every ring record starts with this header, in host byte order; a record may
// wrap from the ring's end to its start at any byte, also inside the header.
struct ReplayRecordHeader {
    uint32_t kind;
    uint32_t part_count;      // frame records
    uint64_t length;          // payload bytes
    uint64_t frame;           // frame records
    uint32_t tag;             // snapshot records: the tag character
    uint32_t zero0;
    uint64_t part_sizes[12];  // 0 for unchanged parts and unused slots
    uint32_t unchanged_mask;  // bit i: part i unchanged
    uint32_t zero1;
};
static_assert(sizeof(ReplayRecordHeader) == 136);
static_assert(offsetof(ReplayRecordHeader, part_count) == 4);
static_assert(offsetof(ReplayRecordHeader, length) == 8);
static_assert(offsetof(ReplayRecordHeader, frame) == 16);
static_assert(offsetof(ReplayRecordHeader, tag) == 24);
static_assert(offsetof(ReplayRecordHeader, part_sizes) == 32);
static_assert(offsetof(ReplayRecordHeader, unchanged_mask) == 128);
inline constexpr uint64_t kRecordHeaderBytes = sizeof(ReplayRecordHeader);

// Bytes of the ring read in place: a range is one piece or, when it wraps,
// two (the second from the ring's start).
struct ReplayRing {
    const uint8_t *bytes;
    uint64_t capacity;

    struct Pieces {
        const uint8_t *first;
        uint64_t first_size;
        const uint8_t *second;
        uint64_t second_size;
    };
    Pieces pieces(uint64_t at, uint64_t size) const {
        uint64_t first = capacity - at < size ? capacity - at : size;
        return {bytes + at, first, bytes, size - first};
    }
    uint64_t advance(uint64_t at, uint64_t size) const { return (at + size) % capacity; }
    // Copies size bytes starting at at (wrapping) to out.
    void copy_out(uint64_t at, void *out, uint64_t size) const;
};

// One file of a replay set, written in whole records. Bytes gather in a 64 KiB
// buffer and go out with write(2), a short write retried. When the file takes
// no more (a full disk, a file-size limit) it is cut back to the end of the
// last whole record that reached it and takes nothing more, so a reader never
// meets a torn record. A stream given one that goes `first` (the text file,
// whose index lines point into the data file) writes that one out before
// each of its own writes, and never writes a record that needs more of it
// than reached its file.
class RecordStream {
public:
    explicit RecordStream(RecordStream *first = nullptr);
    ~RecordStream() { close(); }
    RecordStream(const RecordStream &) = delete;
    RecordStream &operator=(const RecordStream &) = delete;

    // user_file_create's rules; false when the file cannot be made.
    bool open(const char *path);
    bool is_open() const { return file_ != nullptr; }
    // Bytes of the record being written; false once the file has failed.
    bool append(const void *data, uint64_t size);
    // The bytes appended since the last mark are a whole record.
    void mark();
    // Every whole record buffered goes to the file.
    bool write_out();
    // Writes out, then closes; the record left unmarked is dropped.
    bool close();
    // Bytes appended so far, and the end of the last whole record in the file.
    uint64_t appended() const { return disk_ + used_; }
    uint64_t whole() const { return whole_; }

private:
    struct Mark {
        uint64_t end;    // where the record ends in the file
        uint64_t needs;  // bytes of the `first` stream it points into
    };
    bool put(const uint8_t *data, uint64_t size);
    bool write_buffer(uint64_t size);
    bool cut_back(uint64_t landed);
    void settle();

    RecordStream *first_;
    FILE *file_ = nullptr;
    std::unique_ptr<uint8_t[]> buffer_;
    uint64_t used_ = 0;
    uint64_t disk_ = 0;   // bytes in the file
    uint64_t whole_ = 0;  // end of the last whole record in the file
    std::vector<Mark> marks_;  // records not yet all in the file, in order
    bool failed_ = false;
};

// Test seam: -1 (the default) lets every rename and removal of the rotation
// happen; n >= 0 lets that many more happen and fails every one after, as a
// kill there would leave the files.
extern int g_replay_file_steps_left;

class ReplayFileSet {
public:
    explicit ReplayFileSet(uint32_t format);
    ~ReplayFileSet();

    // Each returns false when the record failed (the writer then stops).
    bool begin(const ReplayRing &ring, uint64_t at, uint64_t length);
    bool snapshot(const ReplayRing &ring, uint64_t at, uint64_t length, char tag);
    bool snapshot_raw(const ReplayRing &ring, uint64_t at, uint64_t length);
    bool line(const ReplayRing &ring, uint64_t at, uint64_t length);
    bool frame(const ReplayRing &ring, uint64_t at, const ReplayRecordHeader &header);
    bool remove(const ReplayRing &ring, uint64_t at, uint64_t length);
    bool end() { return close(); }
    // The data file, then the text file, each when open.
    bool flush();
    bool close();
    bool text_open() const { return text_.is_open(); }
    // Names the step of a failed record when it has a text of its own
    // (static), else null.
    const char *failure() const { return failure_; }

private:
    bool rotate(const char *path);
    bool failed(const char *why) {
        failure_ = why;
        return false;
    }

    uint32_t format_;
    RecordStream data_;
    RecordStream text_{&data_};
    uint64_t data_offset_ = 0;
    uint64_t part_hashes_[12] = {};
    const char *failure_ = nullptr;
};

}  // namespace tarvex::diagnostics
