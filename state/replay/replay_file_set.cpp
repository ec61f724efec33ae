// What the replay writer thread puts on disk for each record.
#include "replay_file_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "identity_hash.h"
#include "replay_hash.h"
#include "user_file.h"

namespace tarvex::diagnostics {

int g_replay_file_steps_left = -1;

namespace {

constexpr size_t kStreamBufferBytes = 65536;
constexpr size_t kCopyChunkBytes = 8192;
// A settings or mods list copied beside a replay; far more is not one.
constexpr uint64_t kSidecarMax = 16u << 20;
// Every formed name (generation part and suffix included) must fit; names are
// never cut short.
constexpr size_t kNameBytes = 1500;
constexpr char kReplayFirstLine[] = "GENESISREPLAY 1\n";
// The files of one replay generation, the text file first.
constexpr const char *kRotationSuffixes[] = {"", ".sav", ".config.ini", ".mods.toml", ".mods.txt"};
constexpr size_t kLongestRotationSuffix = sizeof(".previous-2.config.ini") - 1;
// A current file that is not a replay is kept as "<P>.aside-<n>"; with its
// suffixes these names are never longer than the rotation's.
constexpr int kAsideNames = 99;

constexpr char kEarlierUnreadableText[] = "replay file write failed: cannot read a replay to rotate it";
constexpr char kEarlierForeignText[] =
    "replay file write failed: an earlier replay file does not start like a replay; nothing was moved";
constexpr char kRotationFailedText[] = "replay file write failed: cannot move the earlier replays aside";

struct Name {
    char text[kNameBytes];
};

bool form_name(Name &name, const char *format, ...) __attribute__((format(printf, 2, 3)));
bool form_name(Name &name, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(name.text, sizeof(name.text), format, args);
    va_end(args);
    return n >= 0 && size_t(n) < sizeof(name.text);
}

// Reads the counted texts of a begin block.
struct BlockReader {
    const uint8_t *at;
    const uint8_t *end;

    bool count(uint32_t &out) {
        if (end - at < 4) return false;
        std::memcpy(&out, at, 4);
        at += 4;
        return true;
    }
    bool text(std::string &out) {
        uint32_t n;
        if (!count(n) || uint64_t(end - at) < n) return false;
        out.assign(reinterpret_cast<const char *>(at), n);
        at += n;
        return true;
    }
    // A file name: a zero byte inside would make the system open another file.
    bool name(std::string &out) { return text(out) && out.find('\0') == std::string::npos; }
};

bool write_all(FILE *file, const void *data, uint64_t size) {
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}

bool append_pieces(RecordStream &stream, const ReplayRing::Pieces &p) {
    return stream.append(p.first, p.first_size) && stream.append(p.second, p.second_size);
}

uint32_t fnv32_pieces(const ReplayRing::Pieces &p) {
    uint32_t h = genesis_fnv1a32(p.first, p.first_size);
    return genesis_fnv1a32(p.second, p.second_size, h);
}

uint64_t replay_hash_pieces(const ReplayRing::Pieces &p) {
    ReplayHash h;
    h.update(p.first, p.first_size);
    h.update(p.second, p.second_size);
    return h.finish();
}

// A missing file is no error for the rotation and for removals. Each call
// is one step of the test seam (replay_file_set.h).
bool step_allowed() {
    if (g_replay_file_steps_left < 0) return true;
    if (g_replay_file_steps_left == 0) return false;
    --g_replay_file_steps_left;
    return true;
}
bool remove_if_present(const char *path) { return step_allowed() && (std::remove(path) == 0 || errno == ENOENT); }
bool rename_if_present(const char *from, const char *to) {
    return step_allowed() && (std::rename(from, to) == 0 || errno == ENOENT);
}
bool present(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// What a generation's text file is, from its first bytes. The file is opened
// without waiting, so a FIFO in its place cannot stall the writer.
enum class Generation { absent, replay, empty, other, unreadable };

Generation probe_generation(const char *name) {
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Generation::absent : Generation::unreadable;
    Generation kind = Generation::other;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        kind = Generation::unreadable;
    } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
        kind = Generation::empty;
    } else if (S_ISREG(st.st_mode)) {
        char first[sizeof(kReplayFirstLine) - 1];
        ssize_t n = pread(fd, first, sizeof(first), 0);
        if (n < 0) kind = Generation::unreadable;
        else if (size_t(n) == sizeof(first) && std::memcmp(first, kReplayFirstLine, sizeof(first)) == 0)
            kind = Generation::replay;
    }
    ::close(fd);
    return kind;
}

// Moves P and its companions to the first "<P>.aside-<n>" whose names are
// all free, so nothing is overwritten: the companions first, the text file
// last. A set-aside cut short by a kill left the companions moved so far (a
// first run of them, in order) at a name without its text file; that name is
// taken up again, so the file and its companions end under one name.
bool set_aside(const char *path) {
    constexpr size_t kFiles = sizeof kRotationSuffixes / sizeof kRotationSuffixes[0];
    for (int n = 1; n <= kAsideNames; ++n) {
        bool here[kFiles], there[kFiles];
        for (size_t i = 0; i < kFiles; ++i) {
            Name from, to;
            if (!form_name(from, "%s%s", path, kRotationSuffixes[i]) ||
                !form_name(to, "%s.aside-%d%s", path, n, kRotationSuffixes[i]))
                return false;
            here[i] = present(from.text);
            there[i] = present(to.text);
        }
        // Resumable: no text file there, no companion in both places, and
        // everything there comes before everything still here in the order
        // the companions move.
        bool free = true, resumable = !there[0], seen_here = false;
        for (size_t i = 1; i < kFiles; ++i) {
            free = free && !there[i];
            if (there[i] && (seen_here || here[i])) resumable = false;
            seen_here = seen_here || here[i];
        }
        if (there[0] || (!free && !resumable)) continue;
        for (size_t i = 1; i <= kFiles; ++i) {
            const size_t at = i % kFiles;  // the text file last
            Name from, to;
            if (!form_name(from, "%s%s", path, kRotationSuffixes[at]) ||
                !form_name(to, "%s.aside-%d%s", path, n, kRotationSuffixes[at]) ||
                (here[at] && !rename_if_present(from.text, to.text)))
                return false;
        }
        return true;
    }
    return false;
}

// "<P>", "<P>.previous-1", "<P>.previous-2" with a suffix.
bool generation_name(Name &name, const char *path, int n, const char *suffix) {
    return n > 0 ? form_name(name, "%s.previous-%d%s", path, n, suffix) : form_name(name, "%s%s", path, suffix);
}

// Finishes what a kill cut short in an earlier rotation. A generation moves
// text file first, then its companions, and the oldest goes text file first,
// so companions without their text file are either the rest of a move (the
// text file is at the next older name: they follow it there, never over a
// file) or what was left of the oldest generation (they go).
bool finish_cut_rotation(const char *path) {
    for (int n = 2; n >= 0; --n) {
        Name text, older;
        if (!generation_name(text, path, n, "")) return false;
        if (present(text.text)) continue;
        const bool follow =
            n < 2 && generation_name(older, path, n + 1, "") && probe_generation(older.text) == Generation::replay;
        if (n == 0 && !follow) continue;  // the new recording's own names
        for (const char *suffix : kRotationSuffixes) {
            if (!*suffix) continue;
            Name from, to;
            if (!generation_name(from, path, n, suffix) || !present(from.text)) continue;
            if (!follow) {
                if (!remove_if_present(from.text)) return false;
            } else if (generation_name(to, path, n + 1, suffix) && !present(to.text)) {
                if (!rename_if_present(from.text, to.text)) return false;
            }
        }
    }
    return true;
}

// A sidecar is one record: one that could not be written whole is removed.
bool whole_or_removed(bool written, const std::string &path) {
    if (!written) std::remove(path.c_str());
    return written;
}

bool copy_sidecar(const std::string &source, const std::string &path) {
    if (source.empty()) return true;
    int why = 0;
    FILE *in = user_file_open(source.c_str(), kSidecarMax, &why);
    if (!in) return why == ENOENT;
    FILE *out = user_file_create(path.c_str(), false, nullptr);
    if (!out) {
        std::fclose(in);
        return false;
    }
    bool ok = true;
    char chunk[kCopyChunkBytes];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof(chunk), in);
        if (!write_all(out, chunk, n)) {
            ok = false;
            break;
        }
        if (n < sizeof(chunk)) {
            ok = !std::ferror(in);
            break;
        }
    }
    ok = std::fclose(in) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    return whole_or_removed(ok, path);
}

bool write_inline_sidecar(const std::string &text, const std::string &path) {
    FILE *out = user_file_create(path.c_str(), false, nullptr);
    if (!out) return false;
    bool ok = write_all(out, text.data(), text.size());
    ok = std::fclose(out) == 0 && ok;
    return whole_or_removed(ok, path);
}

}  // namespace

void ReplayRing::copy_out(uint64_t at, void *out, uint64_t size) const {
    Pieces p = pieces(at, size);
    std::memcpy(out, p.first, p.first_size);
    if (p.second_size) std::memcpy(static_cast<uint8_t *>(out) + p.first_size, p.second, p.second_size);
}

RecordStream::RecordStream(RecordStream *first) : first_(first), buffer_(new uint8_t[kStreamBufferBytes]) {}

bool RecordStream::open(const char *path) {
    close();
    used_ = disk_ = whole_ = 0;
    marks_.clear();
    failed_ = false;
    file_ = user_file_create(path, false, nullptr);
    return file_ != nullptr;
}

bool RecordStream::append(const void *data, uint64_t size) {
    if (!file_ || failed_) return false;
    const auto *bytes = static_cast<const uint8_t *>(data);
    if (size <= kStreamBufferBytes - used_) {
        if (size) std::memcpy(buffer_.get() + used_, bytes, size);
        used_ += size;
        return true;
    }
    // The buffer goes out as it is, the record so far with it; a record
    // larger than the buffer goes straight to the file.
    if (!write_buffer(used_)) return false;
    if (size > kStreamBufferBytes) return put(bytes, size);
    std::memcpy(buffer_.get(), bytes, size);
    used_ = size;
    return true;
}

void RecordStream::mark() {
    if (!file_ || failed_) return;
    marks_.push_back({appended(), first_ ? first_->appended() : 0});
    settle();
}

// The records that reached the file leave the list.
void RecordStream::settle() {
    size_t n = 0;
    while (n < marks_.size() && marks_[n].end <= disk_) whole_ = marks_[n++].end;
    marks_.erase(marks_.begin(), marks_.begin() + static_cast<std::ptrdiff_t>(n));
}

// After what the file holds; a write that stops short is taken up again
// where it stopped, and an error cuts the file back.
bool RecordStream::put(const uint8_t *data, uint64_t size) {
    const int fd = fileno(file_);
    uint64_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += uint64_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return cut_back(disk_ + done);
        }
    }
    disk_ += size;
    settle();
    return true;
}

// What reached the file past its last whole record is cut off, and the
// stream takes nothing more.
bool RecordStream::cut_back(uint64_t landed) {
    uint64_t keep = whole_;
    for (const Mark &m : marks_)
        if (m.end <= landed) keep = m.end;
    failed_ = true;
    used_ = 0;
    marks_.clear();
    if (landed > keep && ftruncate(fileno(file_), off_t(keep)) != 0) {
        // Nothing is left to try: the writer reports the failure.
    }
    disk_ = whole_ = keep;
    return false;
}

// The first `size` buffered bytes go out; what follows them moves up.
bool RecordStream::write_buffer(uint64_t size) {
    if (first_) {
        first_->write_out();
        if (first_->failed_) {
            // Only the records whose bytes in the other file are all there.
            uint64_t upto = disk_;
            for (const Mark &m : marks_) {
                if (m.needs > first_->whole_) break;
                upto = m.end;
            }
            if (upto < disk_ + size) {
                if (upto > disk_) put(buffer_.get(), upto - disk_);
                return cut_back(disk_);
            }
        }
    }
    if (size == 0) return true;
    if (!put(buffer_.get(), size)) return false;
    std::memmove(buffer_.get(), buffer_.get() + size, used_ - size);
    used_ -= size;
    return true;
}

bool RecordStream::write_out() {
    if (!file_) return true;
    if (failed_) return false;
    const uint64_t upto = marks_.empty() ? disk_ : marks_.back().end;
    return upto <= disk_ || write_buffer(upto - disk_);
}

bool RecordStream::close() {
    if (!file_) return true;
    bool ok = write_out();
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    used_ = 0;
    marks_.clear();
    return ok;
}

ReplayFileSet::ReplayFileSet(uint32_t format) : format_(format) {}

ReplayFileSet::~ReplayFileSet() { close(); }

bool ReplayFileSet::close() {
    bool data_ok = data_.close();
    bool text_ok = text_.close();
    return data_ok && text_ok;
}

bool ReplayFileSet::flush() {
    bool data_ok = data_.write_out();
    return text_.write_out() && data_ok;
}

// Moves the two earlier generations aside (at most three replays stay). Every
// generation is looked at before anything moves, so a refusal loses nothing.
// Only files that start like a replay of this kind are rotated or removed; a
// current file that does not (one cut short before its header reached the
// disk) is removed when empty, else kept under a name of its own.
bool ReplayFileSet::rotate(const char *path) {
    if (!finish_cut_rotation(path)) return failed(kRotationFailedText);
    Generation kinds[3];
    for (int n = 2; n >= 0; --n) {
        Name probe;
        if (n > 0 ? !form_name(probe, "%s.previous-%d", path, n) : !form_name(probe, "%s", path)) return false;
        kinds[n] = probe_generation(probe.text);
        if (kinds[n] == Generation::unreadable) return failed(kEarlierUnreadableText);
        if (n > 0 && kinds[n] != Generation::absent && kinds[n] != Generation::replay)
            return failed(kEarlierForeignText);
    }
    if (kinds[0] == Generation::empty) {
        // A recording cut short before its first line: its companions go
        // first, so no companion is ever left without its text file.
        for (size_t i = sizeof kRotationSuffixes / sizeof kRotationSuffixes[0]; i-- > 0;) {
            Name name;
            if (!form_name(name, "%s%s", path, kRotationSuffixes[i]) || !remove_if_present(name.text))
                return failed(kRotationFailedText);
        }
    }
    if (kinds[0] == Generation::other && !set_aside(path)) return failed(kRotationFailedText);
    // A generation moves only to make room for the younger one, so no replay
    // goes unless a newer one takes its place.
    bool moves[3];
    for (int n = 0; n <= 2; ++n) moves[n] = kinds[n] == Generation::replay && (n == 0 || moves[n - 1]);
    for (int n = 2; n >= 0; --n) {
        if (!moves[n]) continue;
        for (const char *suffix : kRotationSuffixes) {
            Name from, to;
            bool ok;
            if (n == 2) {
                ok = form_name(from, "%s.previous-%d%s", path, 2, suffix) && remove_if_present(from.text);
            } else if (n == 1) {
                ok = form_name(from, "%s.previous-%d%s", path, 1, suffix) &&
                     form_name(to, "%s.previous-%d%s", path, 2, suffix) && rename_if_present(from.text, to.text);
            } else {
                ok = form_name(from, "%s%s", path, suffix) && form_name(to, "%s.previous-%d%s", path, 1, suffix) &&
                     rename_if_present(from.text, to.text);
            }
            if (!ok) return failed(kRotationFailedText);
        }
    }
    return true;
}

bool ReplayFileSet::begin(const ReplayRing &ring, uint64_t at, uint64_t length) {
    std::vector<uint8_t> block(length);
    ring.copy_out(at, block.data(), length);
    BlockReader reader{block.data(), block.data() + length};
    std::string path, header;
    bool valid = reader.name(path) && reader.text(header);

    bool closed = close();
    std::memset(part_hashes_, 0, sizeof(part_hashes_));
    if (!valid || !closed) return false;

    // Refuse up front any name that would not fit, before anything moves.
    Name data_name;
    if (!form_name(data_name, "%s%s", path.c_str(), format_ == 0 ? ".state" : ".sav")) return false;
    if (format_ == 1) {
        if (path.size() + kLongestRotationSuffix >= kNameBytes || !rotate(path.c_str())) return false;
    }

    // Fixed names in the data directory: never through a link, never a FIFO.
    if (!text_.open(path.c_str()) || !data_.open(data_name.text)) return false;
    if (!text_.append(header.data(), header.size())) return false;
    text_.mark();
    data_offset_ = 0;

    uint32_t copies, inlines;
    if (!reader.count(copies) || !reader.count(inlines)) return false;
    std::string source, target;
    for (uint32_t i = 0; i < copies; ++i) {
        if (!reader.name(source) || !reader.name(target) || !copy_sidecar(source, target)) return false;
    }
    for (uint32_t i = 0; i < inlines; ++i) {
        if (!reader.text(source) || !reader.name(target) || !write_inline_sidecar(source, target)) return false;
    }
    return true;
}

bool ReplayFileSet::snapshot(const ReplayRing &ring, uint64_t at, uint64_t length, char tag) {
    if (!text_.is_open() || !data_.is_open()) return false;
    ReplayRing::Pieces p = ring.pieces(at, length);
    if (!append_pieces(data_, p)) return false;
    data_.mark();
    char index[96];
    int printed;
    if (format_ == 0) {
        printed = std::snprintf(index, sizeof index, "S %" PRIu64 " %" PRIu64 " %016" PRIx64 " %c\n", data_offset_,
                                length, replay_hash_pieces(p), tag);
    } else {
        printed = std::snprintf(index, sizeof index, "S %" PRIu64 " %" PRIu64 " %08x\n", data_offset_, length,
                                fnv32_pieces(p));
    }
    if (printed < 0 || size_t(printed) >= sizeof index || !text_.append(index, size_t(printed))) return false;
    text_.mark();
    data_offset_ += length;
    return true;
}

bool ReplayFileSet::snapshot_raw(const ReplayRing &ring, uint64_t at, uint64_t length) {
    if (!data_.is_open() || !append_pieces(data_, ring.pieces(at, length))) return false;
    data_.mark();
    data_offset_ += length;
    return true;
}

bool ReplayFileSet::line(const ReplayRing &ring, uint64_t at, uint64_t length) {
    if (!text_.is_open() || !append_pieces(text_, ring.pieces(at, length))) return false;
    text_.mark();
    return true;
}

bool ReplayFileSet::frame(const ReplayRing &ring, uint64_t at, const ReplayRecordHeader &header) {
    if (!text_.is_open() || header.part_count > 12) return false;
    uint64_t queued = 0;
    for (uint32_t i = 0; i < header.part_count; ++i) queued += header.part_sizes[i];
    if (queued != header.length) return false;

    // "H", the frame number, twelve hashes of 16 digits at most, the line end.
    char text[24 + 12 * 17 + 2];
    int length = std::snprintf(text, sizeof text, "H %" PRIu64, header.frame);
    for (uint32_t i = 0; i < header.part_count; ++i) {
        if (!(header.unchanged_mask & (1u << i))) {
            ReplayRing::Pieces p = ring.pieces(at, header.part_sizes[i]);
            part_hashes_[i] = format_ == 2 ? fnv32_pieces(p) : replay_hash_pieces(p);
            at = ring.advance(at, header.part_sizes[i]);
        }
        char *end = text + length;
        const size_t room = sizeof text - size_t(length);
        length += format_ == 2 ? std::snprintf(end, room, " %08x", uint32_t(part_hashes_[i]))
                               : std::snprintf(end, room, " %016" PRIx64, part_hashes_[i]);
    }
    text[length++] = '\n';
    if (!text_.append(text, size_t(length))) return false;
    text_.mark();
    return true;
}

bool ReplayFileSet::remove(const ReplayRing &ring, uint64_t at, uint64_t length) {
    std::string path(length, '\0');
    ring.copy_out(at, path.data(), length);
    return path.find('\0') == std::string::npos && remove_if_present(path.c_str());
}

}  // namespace tarvex::diagnostics
