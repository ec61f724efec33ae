// Replay writer: the producer side of the record ring and the writer thread.
#include "replay_writer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "bad_value.h"
#include "replay_file_set.h"

namespace tarvex::diagnostics {

namespace {

using Job = std::function<void()>;

// Moves records from a producer to a writer thread through a byte ring. A producer call checks its
// input, the state and the free space, copies header and payload in at next_write, and commit
// makes them visible through write_pos. The run loop reads each header, hands the record to
// carry_out, which calls the file set or runs a job, and then frees the space through read_pos.
// Errors from both threads meet in status, where the first one stays and makes the producer calls
// refuse. shutdown sets stopping, joins the thread and clears what is left.
constexpr uint32_t kStatusInvalid = 2;
constexpr uint32_t kStatusFileFailed = 3;
constexpr uint64_t kDefaultSessionCapacity = 33554432;
constexpr uint64_t kDefaultCapacity = 16777216;
// A post record: its header, the job holder's address, then the reserve.
constexpr uint64_t kPostRecordBytes = kRecordHeaderBytes + sizeof(Job *);
constexpr int64_t kIdleSleepUs = 2000;
constexpr auto kFlushInterval = std::chrono::milliseconds(100);

constexpr char kInvalidText[] = "invalid or oversized replay write";
constexpr char kFileFailedText[] = "replay file write failed";
constexpr char kFellBehindText[] = "replay disk writer fell behind; bounded queue full";

// Sleeps n microseconds, resuming after a signal with the time left.
void sleep_us(int64_t n) {
    timespec left{time_t(n / 1000000), long(n % 1000000) * 1000};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

int64_t env_us(const char *name) { return bad_value_env_number(name, 0, INT64_MAX, 0, "no delay"); }

}  // namespace

struct ReplayWriter::Impl {
    Format format;
    uint64_t capacity;
    // Left uninitialised: a byte is read only after the producer wrote it, and
    // untouched pages of a mostly idle 16 MiB ring then cost nothing.
    std::unique_ptr<uint8_t[]> ring;
    // Both positions are offsets below capacity, not running totals. Each has one storing thread
    // at a time, so release stores are enough and no lock is needed.
    std::atomic<uint64_t> read_pos{0};   // writer thread (shutdown once it ended)
    std::atomic<uint64_t> write_pos{0};  // producer
    std::atomic<uint32_t> status{0};
    std::atomic<const char *> file_failure{nullptr};  // the failed step's own text, set before status 3
    uint64_t needed = 0;  // producer: bytes the last refused record needed
    // Set when the begin record is queued, not when the files are open, so snapshots may follow
    // begin at once.
    bool begun = false;   // producer: a replay is open
    std::atomic<bool> stopping{false};
    uint64_t next_write = 0;  // producer's private write offset
    std::thread thread;
    bool shut_down = false;

    Impl(Format f, uint64_t c) : format(f), capacity(c), ring(std::make_unique_for_overwrite<uint8_t[]>(c)) {}

    ReplayRing view() const { return {ring.get(), capacity}; }
    uint64_t payload_limit() const { return capacity - kRecordHeaderBytes - 1; }
    // One byte always stays unused, so equal positions mean an empty ring.
    uint64_t free_space() const {
        // Adding capacity first keeps the unsigned subtraction from wrapping. With capacity 200,
        // read_pos 10 and next_write 50 this gives (200 + 10 - 50 - 1) % 200 = 159; with both at
        // 10 it gives 199. The acquire pairs with the release store of read_pos: the writer thread
        // is done with those bytes before they are reused.
        return (capacity + read_pos.load(std::memory_order_acquire) - next_write - 1) % capacity;
    }
    // The first error stays.
    void fail(uint32_t code) {
        uint32_t healthy = 0;
        status.compare_exchange_strong(healthy, code);
    }
    const char *status_text(uint32_t code) const {
        if (code == kStatusFileFailed) {
            const char *why = file_failure.load(std::memory_order_acquire);
            return why ? why : kFileFailedText;
        }
        return code == kStatusInvalid ? kInvalidText : nullptr;
    }
    bool refusing() const {
        return stopping.load(std::memory_order_acquire) || status.load(std::memory_order_acquire) != 0;
    }
    // On refusal needed holds the record's size, from which status() derives 1; no error is
    // stored, so the caller may try again.
    bool has_room(uint64_t record) {
        if (free_space() >= record) return true;
        needed = record;
        return false;
    }

    // Producer copies, wrapping at the ring's end byte for byte.
    uint64_t put(uint64_t at, const void *data, uint64_t size) {
        // At offset 190 of a 200-byte ring, 30 bytes split into 10 at the end and 20 at the start,
        // and the returned offset is 20. Expects room to have been checked. Size 0 copies nothing,
        // so data may then be null, as in end().
        uint64_t first = capacity - at < size ? capacity - at : size;
        if (first) std::memcpy(ring.get() + at, data, first);
        if (size > first) std::memcpy(ring.get(), static_cast<const uint8_t *>(data) + first, size - first);
        return (at + size) % capacity;
    }
    uint64_t put_text(uint64_t at, std::string_view text) {
        uint32_t n = uint32_t(text.size());
        return put(put(at, &n, 4), text.data(), text.size());
    }
    // Publishes the record once all its bytes are in place.
    void commit(uint64_t end) {
        // The release store must come last: a writer thread that sees the new write_pos also sees
        // every byte copied before it.
        next_write = end;
        needed = 0;
        write_pos.store(end, std::memory_order_release);
    }

    bool queue(uint32_t kind, const void *data, uint64_t size, char tag, bool needs_begun);
    void discard_queued(uint64_t &pos);
    bool carry_out(ReplayFileSet &files, uint64_t at, const ReplayRecordHeader &header, int64_t frame_delay);
    void run();
};

// The queueing rule shared by the single-payload records.
bool ReplayWriter::Impl::queue(uint32_t kind, const void *data, uint64_t size, char tag, bool needs_begun) {
    if (needs_begun && !begun) {
        fail(kStatusInvalid);
        return false;
    }
    if (refusing()) return false;
    // Size is limited before the header is added below, so that sum cannot overflow. Null data is
    // accepted for size 0 only.
    if (size > payload_limit() || (!data && size)) {
        fail(kStatusInvalid);
        return false;
    }
    if (!has_room(kRecordHeaderBytes + size)) return false;
    ReplayRecordHeader header{};
    header.kind = kind;
    header.length = size;
    header.tag = uint8_t(tag);
    commit(put(put(next_write, &header, sizeof(header)), data, size));
    return true;
}

// Skips every record up to write_pos (re-read after each), destroying the
// jobs of post records without running them.
void ReplayWriter::Impl::discard_queued(uint64_t &pos) {
    ReplayRing r = view();
    while (pos != write_pos.load(std::memory_order_acquire)) {
        ReplayRecordHeader header;
        r.copy_out(pos, &header, sizeof(header));
        if (header.kind == kRecordPost && header.length >= sizeof(Job *)) {
            Job *job;
            r.copy_out(r.advance(pos, kRecordHeaderBytes), &job, sizeof(job));
            delete job;
        }
        pos = r.advance(pos, kRecordHeaderBytes + header.length);
        read_pos.store(pos, std::memory_order_release);
    }
}

bool ReplayWriter::Impl::carry_out(ReplayFileSet &files, uint64_t at, const ReplayRecordHeader &header,
                                   int64_t frame_delay) {
    ReplayRing r = view();
    switch (header.kind) {
    case kRecordBegin: return files.begin(r, at, header.length);
    case kRecordSnapshot: return files.snapshot(r, at, header.length, char(header.tag & 0xff));
    case kRecordLine: return files.line(r, at, header.length);
    case kRecordFrame:
        if (frame_delay > 0) sleep_us(frame_delay);
        return files.frame(r, at, header);
    case kRecordRemove: return files.remove(r, at, header.length);
    case kRecordEnd: return files.end();
    case kRecordSnapshotRaw: return files.snapshot_raw(r, at, header.length);
    case kRecordPost: {
        if (header.length < sizeof(Job *)) return false;
        Job *job;
        r.copy_out(at, &job, sizeof(job));
        // Takes ownership before anything can fail, so the job is freed whether it runs, throws or
        // is passed over after a failed flush.
        std::unique_ptr<Job> holder(job);
        // A job sees on disk everything queued before it.
        if (!files.flush() || !holder || !*holder) return false;
        (*holder)();
        return true;
    }
    default: return false;
    }
}

void ReplayWriter::Impl::run() {
    std::unique_ptr<ReplayFileSet> files;
    // An exception leaving a thread's function would end the process; here files just stays null,
    // which sets status 3 below and skips the loop.
    try {
        files = std::make_unique<ReplayFileSet>(uint32_t(format));
    } catch (...) {
    }
    auto last_flush = std::chrono::steady_clock::now();
    int64_t frame_delay = env_us("TARVEX_DIAGNOSTICS_TEST_WRITER_DELAY_US");
    int64_t start_delay = env_us("TARVEX_DIAGNOSTICS_TEST_WRITER_START_DELAY_US");
    if (start_delay > 0) sleep_us(start_delay);

    ReplayRing r = view();
    uint64_t pos = read_pos.load(std::memory_order_relaxed);
    bool dirty = false;
    if (!files) fail(kStatusFileFailed);
    while (files) {
        if (write_pos.load(std::memory_order_acquire) == pos) {
            if (stopping.load(std::memory_order_acquire)) {
                // write_pos is read again once stopping is seen. The owner sets stopping after its
                // last commit, so this second read sees that record; breaking on the first read
                // alone could drop it.
                if (write_pos.load(std::memory_order_acquire) == pos) break;
                continue;
            }
            sleep_us(kIdleSleepUs);
        } else {
            ReplayRecordHeader header;
            r.copy_out(pos, &header, sizeof(header));
            bool ok;
            // A job or a file step may throw; that counts as a failed record.
            try {
                ok = carry_out(*files, r.advance(pos, kRecordHeaderBytes), header, frame_delay);
            } catch (...) {
                ok = false;
            }
            // The error is set before the record leaves the ring, so a drain
            // that sees the ring empty also sees the error.
            if (!ok) {
                if (status.load(std::memory_order_acquire) == 0)
                    file_failure.store(files->failure(), std::memory_order_release);
                fail(kStatusFileFailed);
            }
            // read_pos moves only now, so free space counts unfinished records.
            pos = r.advance(pos, kRecordHeaderBytes + header.length);
            read_pos.store(pos, std::memory_order_release);
            // The failed record is already behind pos here. Its job, if it had one, was freed by
            // carry_out, so a discard that started at that record would delete the job twice.
            if (!ok) break;
            if (files->text_open()) dirty = true;
        }
        auto now = std::chrono::steady_clock::now();
        // Time counts from the last flush, not from the first unflushed write: a line written 30
        // ms after a flush goes out about 70 ms later. The idle branch comes through here too, so
        // text is flushed even when no new records arrive.
        if (dirty && now - last_flush >= kFlushInterval) {
            if (!files->flush()) {
                fail(kStatusFileFailed);
                break;
            }
            last_flush = now;
            dirty = false;
        }
    }
    discard_queued(pos);
    if (files && !files->close()) fail(kStatusFileFailed);
}

// --- creation and shutdown ---

ReplayWriter::ReplayWriter(Impl *impl) : impl_(impl) {}

std::unique_ptr<ReplayWriter> ReplayWriter::create(Format format) { return create_with_capacity(format, 0); }

std::unique_ptr<ReplayWriter> ReplayWriter::create_with_capacity(Format format, uint64_t capacity) {
    if (capacity == 0) capacity = format == Format::session ? kDefaultSessionCapacity : kDefaultCapacity;
    if (capacity < kMinCapacity || capacity > kMaxCapacity) return nullptr;
    try {
        std::unique_ptr<Impl> impl = std::make_unique<Impl>(format, capacity);
        Impl *raw = impl.get();
        impl->thread = std::thread([raw] { raw->run(); });
        return std::unique_ptr<ReplayWriter>(new ReplayWriter(impl.release()));
    } catch (const std::system_error &) {
        return nullptr;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

ReplayWriter::~ReplayWriter() {
    shutdown();
    delete impl_;
}

const char *ReplayWriter::shutdown() {
    Impl &m = *impl_;
    if (!m.shut_down) {
        m.stopping.store(true, std::memory_order_release);
        if (m.thread.joinable()) m.thread.join();
        // The thread may have failed and done its own discard while a producer call was already
        // past its refusing() check; the record that call committed is still in the ring.
        uint64_t pos = m.read_pos.load(std::memory_order_acquire);
        m.discard_queued(pos);
        m.shut_down = true;
    }
    return m.status_text(m.status.load(std::memory_order_acquire));
}

// --- producer operations ---

bool ReplayWriter::begin(std::string_view path, std::string_view header, const std::vector<Sidecar> &copies,
                         const std::vector<Sidecar> &inlines) {
    Impl &m = *impl_;
    // Every text is counted in 32 bits; the block must fit one record.
    const uint64_t limit = m.payload_limit();
    // 16 is four 4-byte numbers: the lengths of path and header and the two list counts. Each
    // sidecar adds 8 for its own two lengths. A 10-byte path, a 20-byte header and one sidecar
    // with texts of 5 and 6 bytes make 16 + 30 + 8 + 11 = 65.
    uint64_t block = 16;
    bool fits = copies.size() <= UINT32_MAX && inlines.size() <= UINT32_MAX;
    auto count = [&](std::string_view text) {
        if (text.size() > limit) fits = false;
        else block += text.size();
    };
    count(path);
    count(header);
    for (const std::vector<Sidecar> *list : {&copies, &inlines}) {
        for (const Sidecar &s : *list) {
            block += 8;
            count(s.source);
            count(s.path);
            if (block > limit) fits = false;
            if (!fits) break;
        }
    }
    if (!fits || block > limit) {
        m.fail(kStatusInvalid);
        return false;
    }
    if (m.refusing() || !m.has_room(kRecordHeaderBytes + block)) return false;

    ReplayRecordHeader h{};
    h.kind = kRecordBegin;
    h.length = block;
    uint64_t at = m.put(m.next_write, &h, sizeof(h));
    at = m.put_text(m.put_text(at, path), header);
    uint32_t counts[2] = {uint32_t(copies.size()), uint32_t(inlines.size())};
    at = m.put(at, counts, sizeof(counts));
    for (const std::vector<Sidecar> *list : {&copies, &inlines}) {
        for (const Sidecar &s : *list) at = m.put_text(m.put_text(at, s.source), s.path);
    }
    m.commit(at);
    m.begun = true;
    return true;
}

bool ReplayWriter::snapshot(const void *data, uint64_t size, char tag) {
    return impl_->queue(kRecordSnapshot, data, size, tag, true);
}

bool ReplayWriter::snapshot_raw(const void *data, uint64_t size) {
    return impl_->queue(kRecordSnapshotRaw, data, size, 0, true);
}

bool ReplayWriter::line(std::string_view text) { return impl_->queue(kRecordLine, text.data(), text.size(), 0, true); }

bool ReplayWriter::remove(std::string_view path) {
    return impl_->queue(kRecordRemove, path.data(), path.size(), 0, false);
}

bool ReplayWriter::end() {
    if (!impl_->queue(kRecordEnd, nullptr, 0, 0, true)) return false;
    impl_->begun = false;
    return true;
}

bool ReplayWriter::frame(uint64_t frame_number, const Part *parts, uint32_t count) {
    Impl &m = *impl_;
    if (!m.begun || count > kMaxParts || (!parts && count > 0)) {
        m.fail(kStatusInvalid);
        return false;
    }
    const uint64_t limit = m.payload_limit();
    uint64_t payload = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (parts[i].unchanged) continue;
        // payload never exceeds limit, so the subtraction cannot wrap, while adding first could.
        // With limit 100 and payload 60, a 50-byte part is refused because 50 > 40.
        if (parts[i].size > limit - payload) {
            m.fail(kStatusInvalid);
            return false;
        }
        payload += parts[i].size;
    }
    if (m.refusing()) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!parts[i].data && parts[i].size) {
            m.fail(kStatusInvalid);
            return false;
        }
    }
    if (!m.has_room(kRecordHeaderBytes + payload)) return false;

    ReplayRecordHeader h{};
    h.kind = kRecordFrame;
    h.part_count = count;
    h.length = payload;
    h.frame = frame_number;
    for (uint32_t i = 0; i < count; ++i) {
        // Parts 0 and 2 unchanged give mask 1 + 4 = 5; their part_sizes stay 0 and no bytes are
        // queued for them below. At most 12 parts keep the shift inside 32 bits.
        if (parts[i].unchanged) h.unchanged_mask |= 1u << i;
        else h.part_sizes[i] = parts[i].size;
    }
    uint64_t at = m.put(m.next_write, &h, sizeof(h));
    for (uint32_t i = 0; i < count; ++i) {
        if (!parts[i].unchanged) at = m.put(at, parts[i].data, parts[i].size);
    }
    m.commit(at);
    return true;
}

bool ReplayWriter::post(std::function<void()> job, uint64_t reserve) {
    Impl &m = *impl_;
    // Refused as "fell behind" rather than invalid: the writer stays usable.
    if (!job || m.capacity < kPostRecordBytes + 1 || reserve > m.capacity - kPostRecordBytes - 1) {
        // free_space() tops out at capacity - 1, so this value makes status() report 1 even with
        // an empty ring, until a later call replaces it.
        m.needed = m.capacity;
        return false;
    }
    if (m.refusing() || !m.has_room(kPostRecordBytes + reserve)) return false;
    // Allocated after all the refusals, so a refused post leaves nothing to free. Once committed,
    // the ring holds the only pointer, and carry_out or discard_queued deletes the job.
    Job *holder = new Job(std::move(job));
    ReplayRecordHeader h{};
    h.kind = kRecordPost;
    h.length = reserve + sizeof(Job *);
    uint64_t at = m.put(m.next_write, &h, sizeof(h));
    at = m.put(at, &holder, sizeof(holder));
    // Steps over the reserve bytes without writing them; carry_out reads just the address. With
    // reserve 1000 the ring counts as 1000 bytes fuller until the job has returned, because run()
    // moves read_pos afterwards.
    m.commit((at + reserve) % m.capacity);
    return true;
}

// --- state ---

void ReplayWriter::drain() {
    Impl &m = *impl_;
    // An error ends the wait even if earlier records are still being written, as after status 2,
    // which the writer thread does not stop for.
    while (m.read_pos.load(std::memory_order_acquire) != m.write_pos.load(std::memory_order_acquire) &&
           m.status.load(std::memory_order_acquire) == 0) {
        sleep_us(1000);
    }
}

int ReplayWriter::status() const {
    uint32_t s = impl_->status.load(std::memory_order_acquire);
    if (s == kStatusInvalid || s == kStatusFileFailed) return int(s);
    // Worked out on each call, so 1 goes away by itself: a refused 5000-byte record reads 1 while
    // 4000 bytes are free and 0 once 5000 are.
    return impl_->free_space() < impl_->needed ? 1 : 0;
}

const char *ReplayWriter::error() const {
    int s = status();
    return s == 1 ? kFellBehindText : impl_->status_text(uint32_t(s));
}

uint64_t ReplayWriter::free_bytes() const { return impl_->free_space(); }

}  // namespace tarvex::diagnostics
