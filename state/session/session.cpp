// Diagnostic session: construction, failures and gaps, replay segments,
// input blobs, the session log and shut-down.
#include "session_impl.h"
#include "user_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tarvex::diagnostics {

namespace {

constexpr uint32_t kMaxSegmentFrames = 600;
constexpr uint64_t kMinQueueBytes = 1024;
constexpr uint64_t kLogLineLimit = 4096;
constexpr uint64_t kLogBytesLimit = 1048576;
constexpr uint32_t kSessionLogsKept = 8;
constexpr uint64_t kBlobJobBytes = 1024;   // the encoder's own headers, by estimate
constexpr std::string_view kGapLine = "G\n";

// 1 ms, resumed after a signal.
void sleep_1ms()
{
    timespec left{0, 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

}  // namespace

// ---- options -------------------------------------------------------------------

DiagnosticSession::Options DiagnosticSession::gba_profile(fs::path root, std::string name)
{
    Options o;
    o.root = std::move(root);
    o.name = std::move(name);
    return o;
}

// Builds on gba_profile, so a field not set here keeps its default, such as 600 frames per
// segment. Strict means that a write refused by the queue stops the session instead of opening a
// gap.
DiagnosticSession::Options DiagnosticSession::gb_profile(fs::path root, std::string name)
{
    Options o = gba_profile(std::move(root), std::move(name));
    o.segment_digits = 12;
    o.first_segment = 0;
    o.queue_bytes = 16777216;
    o.history_bytes = 67108864;
    o.strict = 1;
    o.persistent = true;
    return o;
}

// ---- construction and failures -----------------------------------------------------

DiagnosticSession::Impl::Impl(Options opts) : options(std::move(opts)), message_text("Local diagnostics ready.")
{
    // Clamped to 1..600 before anything uses it. A limit of 0 would make needs_segment ask for a
    // new segment after each begin_segment.
    if (options.segment_frames > kMaxSegmentFrames) options.segment_frames = kMaxSegmentFrames;
    if (options.segment_frames == 0) options.segment_frames = 1;
    // The number of the last segment begun, so the first one gets first_segment after the
    // increment. With first_segment 0 the subtraction wraps to 4294967295, and adding 1 in 32 bits
    // gives 0 again.
    segment_number = options.first_segment - 1;
    try {
        // The name goes into file names under root, so it must be a single path component. For
        // "a/b" filename() yields "b", which differs from the whole, and the name is refused.
        if (options.name.empty() || fs::path(options.name).filename().native() != options.name)
            throw std::runtime_error("invalid diagnostic session name");
        fs::create_directories(options.root);
        // History is adopted first, so entries from earlier runs stand ahead of new ones and are
        // evicted first. The new log is created before the pruning and so counts among the eight
        // kept by name order.
        if (options.persistent) {
            adopt_history(options.root, options.max_segments, options.history_bytes, entries, retained_bytes);
            log_path = options.root / ("session-" + options.name + ".log");
            write(log_path, Bytes(options.log_header.begin(), options.log_header.end()));
            prune_flat(options.root, "session-", ".log", kSessionLogsKept);
        }
        writer = ReplayWriter::create_with_capacity(ReplayWriter::Format::session,
                                                    std::max(options.queue_bytes, kMinQueueBytes));
        if (!writer) throw std::runtime_error("diagnostic storage worker unavailable");
        active = options.enabled;
    } catch (const std::exception &e) {
        fail(e.what());
    }
}

// Ends recording but leaves files_open and gap_line_pending alone, so shutdown can still write the
// pending gap line, the final line and the end of a replay that was open. error_text is set
// without the lock; message_text is the copy guarded for other threads.
void DiagnosticSession::Impl::fail(const std::string &text)
{
    active = false;
    segment_is_open = false;
    in_gap = false;
    error_text = text;
    std::lock_guard<std::mutex> hold(message_lock);
    message_text = "Diagnostics stopped: " + text;
    std::fprintf(stderr, "%s\n", message_text.c_str());
}

// Takes the result of a writer call and turns a refusal into session state. A missing or stopped
// writer is final, and so is a full queue in a strict session. Otherwise the refusal opens a gap:
// active stays true, and ready decides when recording may go on.
bool DiagnosticSession::Impl::accepted(bool ok)
{
    if (ok) return true;
    if (!writer) {
        fail("storage worker unavailable");
    } else if (writer_stopped()) {
        const char *text = writer->error();
        fail(text ? text : "storage worker unavailable");
    } else if (options.strict) {
        fail("background writer queue is full.");
    } else {
        ++gap_count;
        in_gap = true;
        // The gap line belongs in the replay whose files are open, so none is owed when there is
        // no such replay. A line already owed stays owed through further refusals, so one run of
        // refusals leaves one line.
        if (!gap_line_pending) gap_line_pending = files_open;
        // Makes line, frame and snapshot refuse until begin_segment succeeds again. files_open
        // stays true, because the replay on disk still needs its gap line and its end.
        segment_is_open = false;
    }
    return false;
}

// Returns false without recording a gap when there is no writer or the session is inactive. A job
// estimated above queue_bytes is treated like one the full queue refused, without being offered to
// the writer.
bool DiagnosticSession::Impl::post(std::function<void()> job, uint64_t estimate, bool even_when_inactive)
{
    if (!writer) return false;
    if (!even_when_inactive && !active) return false;
    if (estimate > options.queue_bytes) return accepted(false);
    return accepted(writer->post(std::move(job), estimate));
}

// For the name "x" and number 3, a persistent session with 12 digits gets
// "segment-x-000000000003.replay", while one with the defaults gets "x-000003.replay". The
// "segment-" prefix is what adopt_history looks for at the next start, so the two must agree.
fs::path DiagnosticSession::Impl::path(uint64_t n) const
{
    std::string prefix = options.persistent ? "segment-" : "";
    return options.root / (prefix + options.name + "-" + number(n, options.segment_digits) + ".replay");
}

DiagnosticSession::DiagnosticSession(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

DiagnosticSession::~DiagnosticSession()
{
    try {
        shutdown(std::string());
    } catch (...) {
    }
}

// ---- state -----------------------------------------------------------------------

bool DiagnosticSession::recording() const
{
    return impl_->active && impl_->writer && !impl_->writer_stopped();
}

int DiagnosticSession::status() const
{
    if (!impl_->error_text.empty()) return 3;
    return impl_->writer_status();
}

// The session's own failure takes precedence over the writer's. The pointer refers to error_text,
// so it must not be kept across a later failure, which replaces that text.
const char *DiagnosticSession::error() const
{
    if (!impl_->error_text.empty()) return impl_->error_text.c_str();
    if (!impl_->writer) return "storage worker unavailable";
    return impl_->writer->error();
}

std::string DiagnosticSession::message() const
{
    if (impl_->writer_stopped()) {
        const char *text = impl_->writer->error();
        return std::string("Diagnostics stopped: ") + (text ? text : "");
    }
    std::lock_guard<std::mutex> hold(impl_->message_lock);
    return impl_->message_text;
}

uint64_t DiagnosticSession::free_bytes() const
{
    return impl_->writer ? impl_->writer->free_bytes() : 0;
}

void DiagnosticSession::drain()
{
    if (impl_->writer) impl_->writer->drain();
}

void DiagnosticSession::stop(std::string_view reason) noexcept
{
    impl_->active = false;
    try {
        impl_->fail(std::string(reason));
    } catch (...) {
    }
}

// Writes in the order a replay needs: gap line, final line, end. It bypasses accepted, so a full
// queue is waited out here and opens no new gap. A second call finds files_open false and goes
// straight to the writer's shutdown, which is what the destructor relies on. Input frames still
// held in a blob are not queued here; finish_blob has to run first if they are to be kept.
const char *DiagnosticSession::shutdown(const std::string &final_line)
{
    Impl &s = *impl_;
    if (!s.writer) return s.error_text.empty() ? "storage worker unavailable" : s.error_text.c_str();
    if (s.files_open) {
        // Straight to the writer: retried while the queue is only full,
        // given up when the writer has stopped.
        auto until_taken = [&](auto write) {
            while (!write()) {
                int st = s.writer->status();
                if (st == 2 || st == 3) return;
                sleep_1ms();
            }
        };
        if (s.gap_line_pending) until_taken([&] { return s.writer->line(kGapLine); });
        s.gap_line_pending = false;
        if (!final_line.empty()) until_taken([&] { return s.writer->line(final_line); });
        until_taken([&] { return s.writer->end(); });
        s.segment_is_open = false;
        s.files_open = false;
    }
    s.active = false;
    return s.writer->shutdown();
}

// ---- replay segments -----------------------------------------------------------------

bool DiagnosticSession::ready()
{
    Impl &s = *impl_;
    if (!s.active || !s.writer || s.writer_stopped()) return false;
    if (!s.in_gap) return true;
    // Waiting for half the queue, 16 MiB of the default 32 MiB, keeps the session from leaving a
    // gap and falling into the next one after a few writes.
    if (s.writer->free_bytes() < s.options.queue_bytes / 2) return false;
    // If this line is refused too, accepted counts another gap and the session stays in the
    // present one, with the line still owed.
    if (s.gap_line_pending && !s.accepted(s.writer->line(kGapLine))) return false;
    s.gap_line_pending = false;
    s.in_gap = false;
    return true;
}

// Within one epoch only the frame count can end a segment. A new epoch needs a checkpoint, which
// may share the segment while it fits the budget. With 16,777,216 bytes allowed and 12,000,000
// used, one of 4,000,000 fits, but one of 5,000,000 asks for a new segment.
bool DiagnosticSession::needs_segment(uint64_t epoch, uint64_t checkpoint_size) const
{
    const Impl &s = *impl_;
    if (!s.segment_is_open) return true;
    if (s.segment_frame_count >= s.options.segment_frames) return true;
    if (epoch == s.current_epoch) return false;
    uint64_t budget = std::min(s.options.checkpoint_bytes, s.options.history_bytes);
    return checkpoint_size > budget || s.segment_checkpoint_bytes + checkpoint_size > budget;
}

bool DiagnosticSession::discontinuity(uint64_t epoch) const
{
    return impl_->segment_is_open && epoch != impl_->current_epoch;
}

void DiagnosticSession::accept_epoch(uint64_t epoch)
{
    impl_->current_epoch = epoch;
}

uint64_t DiagnosticSession::epoch() const
{
    return impl_->current_epoch;
}

// Ends the previous replay if its files are still open, then queues the new one. The number,
// counters and history entry change only once the writer has taken it, so a refused start reuses
// the same number next time. False can also come from the eviction at the end, after the segment
// was begun.
bool DiagnosticSession::begin_segment(const HeaderFunction &header, const std::vector<ReplayWriter::Sidecar> &copies,
                                      const std::vector<ReplayWriter::Sidecar> &inlines)
{
    Impl &s = *impl_;
    if (!ready()) return false;
    if (s.files_open && !end()) return false;
    uint32_t n = s.segment_number + 1;
    fs::path p = s.path(n);
    std::string text = utf8(p);
    // Starts with a charge of 0 bytes, to which snapshot adds checkpoint sizes. The files listed
    // are those evict removes, so the sidecar names are added below under their final paths.
    Impl::Entry entry{p, 0, {p, fs::path(text + ".state")}, n};
    // Sidecar files are named after the segment: its path followed by theirs.
    auto rename = [&](const std::vector<ReplayWriter::Sidecar> &list) {
        std::vector<ReplayWriter::Sidecar> out;
        out.reserve(list.size());
        for (const ReplayWriter::Sidecar &sidecar : list) {
            out.push_back({sidecar.source, text + sidecar.path});
            entry.files.emplace_back(out.back().path);
        }
        return out;
    };
    std::vector<ReplayWriter::Sidecar> own_copies = rename(copies);
    std::vector<ReplayWriter::Sidecar> own_inlines = rename(inlines);
    std::string header_text = header(n);
    if (!s.accepted(s.writer->begin(text, header_text, own_copies, own_inlines))) return false;
    s.segment_frame_count = 0;
    s.segment_is_open = true;
    s.files_open = true;
    s.segment_number = n;
    s.segment_checkpoint_bytes = 0;
    s.entries.push_back(std::move(entry));
    return s.evict(true);
}

bool DiagnosticSession::line(std::string_view text)
{
    Impl &s = *impl_;
    if (!s.writer || !s.active || !s.segment_is_open) return false;
    return s.accepted(s.writer->line(text));
}

bool DiagnosticSession::frame(uint64_t frame_number, const ReplayWriter::Part *parts, uint32_t count)
{
    Impl &s = *impl_;
    if (!s.writer || !s.active || !s.segment_is_open) return false;
    return s.accepted(s.writer->frame(frame_number, parts, count));
}

bool DiagnosticSession::snapshot(const void *data, uint64_t size, char tag)
{
    Impl &s = *impl_;
    if (!s.writer || !s.active || !s.segment_is_open || s.entries.empty()) return false;
    // Half the queue is the exclusive limit: with the default 33,554,432 bytes, a checkpoint of
    // 16,777,216 already stops the session, even one that is not strict.
    if (size >= s.options.queue_bytes / 2) {
        s.fail("machine checkpoint exceeds the replay queue");
        return false;
    }
    // Charged before the write so eviction makes room for it.
    s.entries.back().bytes += size;
    s.retained_bytes += size;
    // Eviction keeps the newest entry, so entries.back() is still the one charged above when the
    // charge is taken back after a refusal.
    if (s.evict(true) && s.accepted(s.writer->snapshot(data, size, tag))) {
        s.segment_checkpoint_bytes += size;
        return true;
    }
    s.entries.back().bytes -= size;
    s.retained_bytes -= size;
    return false;
}

void DiagnosticSession::completed_frame()
{
    ++impl_->segment_frame_count;
}

bool DiagnosticSession::end()
{
    Impl &s = *impl_;
    if (!s.files_open) return true;
    // A gap still waiting for its line would otherwise be marked after the
    // replay's end, on a writer with no replay open: the line goes first.
    if (s.gap_line_pending) {
        if (!s.accepted(s.writer->line(kGapLine))) return false;
        s.gap_line_pending = false;
    }
    if (!s.accepted(s.writer->end())) return false;
    s.segment_is_open = false;
    s.files_open = false;
    return true;
}

bool DiagnosticSession::segment_open() const
{
    return impl_->segment_is_open;
}

uint32_t DiagnosticSession::segment() const
{
    return impl_->segment_number;
}

// Adopted entries carry segment number 0, so the result is 0 while one of them is at the front.
uint32_t DiagnosticSession::oldest_segment() const
{
    return impl_->entries.empty() ? impl_->segment_number : impl_->entries.front().entry_segment;
}

std::string DiagnosticSession::segment_path() const
{
    return utf8(impl_->path(impl_->segment_number));
}

uint64_t DiagnosticSession::gaps() const
{
    return impl_->gap_count;
}

bool DiagnosticSession::has_gap() const
{
    return impl_->in_gap;
}

// ---- retention while recording ---------------------------------------------------------

bool DiagnosticSession::Impl::evict(bool keep_one)
{
    size_t kept_back = keep_one ? 1 : 0;
    if (entries.size() <= kept_back) return true;
    while (entries.size() > options.max_segments || retained_bytes > options.history_bytes) {
        // Through the writer: a file goes only after its last queued write.
        for (const fs::path &file : entries.front().files)
            if (!accepted(writer && writer->remove(utf8(file)))) return false;
        retained_bytes -= entries.front().bytes;
        entries.pop_front();
        if (entries.size() <= kept_back) break;
    }
    return true;
}

// ---- input blobs ---------------------------------------------------------------------

void DiagnosticSession::capture_begin(uint64_t epoch, const Bytes &input, const BytesFunction &base,
                                      const Encoder &encoder)
{
    Impl &s = *impl_;
    try {
        if (!recording()) return;
        if (s.blob && s.blob->blob_epoch != epoch) {
            // An epoch change breaks the run of inputs, so the old blob is closed without an end
            // state. Closing may stop a strict session, hence the second check.
            s.close_blob({});
            if (!recording()) return;
        }
        if (!s.blob) {
            auto blob = std::make_unique<Impl::Blob>();
            blob->base = base();
            blob->blob_epoch = epoch;
            blob->encoder = encoder;
            blob->record_size = input.size();
            s.blob = std::move(blob);
            s.segment_frame_count = 0;
            s.segment_is_open = true;
        } else if (input.size() != s.blob->record_size || s.blob->frame_open) {
            throw std::runtime_error("invalid diagnostic input boundary");
        }
        s.blob->frame_open = true;
        s.blob->inputs.insert(s.blob->inputs.end(), input.begin(), input.end());
        s.current_epoch = epoch;
    } catch (const std::exception &e) {
        s.fail(e.what());
    }
}

void DiagnosticSession::capture_end(const BytesFunction &end_state)
{
    Impl &s = *impl_;
    try {
        if (!s.blob || !recording()) return;
        ++s.blob->frames;
        s.blob->frame_open = false;
        ++s.segment_frame_count;
        // The end state is requested only when the blob is full, so ordinary frames do not pay for
        // producing it.
        if (s.blob->frames >= s.options.segment_frames) s.close_blob(end_state());
    } catch (const std::exception &e) {
        s.fail(e.what());
    }
}

void DiagnosticSession::finish_blob(const BytesFunction &end_state)
{
    Impl &s = *impl_;
    try {
        if (!s.blob) return;
        s.close_blob(end_state());
    } catch (const std::exception &e) {
        s.fail(e.what());
    }
}

// Hands the blob to the writer thread for encoding and writing, then enters it in the history. The
// number is taken before the job is queued, so a refused blob leaves a hole in the numbering.
void DiagnosticSession::Impl::close_blob(Bytes end_state)
{
    if (!blob) return;
    if (blob->frames == 0) {
        // Nothing recorded: no file and no number, but the blob is closed.
        blob.reset();
        segment_is_open = false;
        segment_frame_count = 0;
        return;
    }
    // The job outlives this call and must be copyable for std::function, which a unique_ptr is
    // not. Sharing also spares copies of the large buffers.
    std::shared_ptr<Blob> b(std::move(blob));
    // Cut inside a frame: the end state would not follow the inputs.
    if (b->frame_open) end_state.clear();
    uint32_t n = segment_number + 1;
    segment_number = n;
    fs::path p = path(n);
    uint64_t estimate = options.blob_overhead + kBlobJobBytes + end_state.size() + b->base.size() + b->inputs.size();
    // Cuts off the record of an unfinished frame. With 10 complete frames of 4 bytes and an
    // eleventh begun, 44 bytes shrink to 40, matching the frame count given to the encoder.
    b->inputs.resize(uint64_t{b->frames} * b->record_size);
    uint64_t charge = b->inputs.size() + b->base.size() + options.blob_overhead;
    auto end_bytes = std::make_shared<Bytes>(std::move(end_state));
    auto job = [b, end_bytes, p] {
        write(p, b->encoder(b->base, b->inputs, b->blob_epoch, b->frames, *end_bytes));
    };
    if (!post(job, estimate, false)) return;
    entries.push_back({p, charge, {p}, n});
    retained_bytes += charge;
    // The blob is complete once queued, so even the newest may go if it alone exceeds
    // history_bytes. Its removal is queued behind its write.
    evict(false);
    segment_is_open = false;
    segment_frame_count = 0;
}

// ---- session log -----------------------------------------------------------------------

void DiagnosticSession::log(std::string_view text)
{
    Impl &s = *impl_;
    if (s.log_path.empty()) return;
    try {
        using namespace std::chrono;
        system_clock::time_point now = system_clock::now();
        std::time_t seconds = system_clock::to_time_t(now);
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
        long long micros = duration_cast<microseconds>(now.time_since_epoch()).count();
        auto line = std::make_shared<std::string>(std::string(stamp) + "-" + std::to_string(micros) + " ");
        line->append(text.substr(0, kLogLineLimit));
        line->push_back('\n');
        // The job holds a plain pointer, so the Impl must stay alive until the writer has finished
        // its jobs.
        Impl *owner = &s;
        s.post(
            [owner, line] {
                // Checked before writing, so the last line may carry the log past the limit. The
                // log header is not counted.
                if (owner->log_bytes > kLogBytesLimit) return;
                FILE *file = user_file_create(owner->log_path.c_str(), true, nullptr);
                if (!file) throw std::runtime_error("session log write failed");
                // A line the disk takes only in part is cut off again, so the
                // log holds whole lines only.
                struct stat before;
                const bool sized = fstat(fileno(file), &before) == 0;
                bool ok = std::fwrite(line->data(), 1, line->size(), file) == line->size();
                // The flush forces buffered bytes out now, so that a full disk shows before the
                // decision to truncate. The call stands left of the && so that it runs even after
                // a short fwrite.
                ok = std::fflush(file) == 0 && ok;
                if (!ok && sized && ftruncate(fileno(file), before.st_size) != 0) {
                    // The failure below says the log could not be written.
                }
                ok = std::fclose(file) == 0 && ok;
                if (!ok) throw std::runtime_error("session log write failed");
                owner->log_bytes += line->size();
            },
            line->size(), true);
    } catch (const std::exception &e) {
        s.fail(e.what());
    }
}

}  // namespace tarvex::diagnostics
