// Private to the replay writer: the ring's record header and what the writer
// thread does on disk for each record (the replay text file, its snapshot
// data file, index and hash lines, sidecars, rotation of earlier replays).
// Only the writer thread uses a ReplayFileSet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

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
    bool text_open() const { return text_file_ != nullptr; }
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
    FILE *text_file_ = nullptr;
    FILE *data_file_ = nullptr;
    uint64_t data_offset_ = 0;
    uint64_t part_hashes_[12] = {};
    const char *failure_ = nullptr;
    std::unique_ptr<char[]> text_buffer_;
    std::unique_ptr<char[]> data_buffer_;
};

}  // namespace tarvex::diagnostics
