// The bug-report archive: screenshot, ZIP writer and the report job's body.
#include "session_files.h"

#include <stdexcept>

#include "identity_hash.h"
#include "zip_format.h"
#include "user_file.h"

namespace fs = std::filesystem;

namespace tarvex::diagnostics {

namespace {

// Builds a ZIP archive for a bug report from data in memory and files on disk. write_bug_report
// has pack fill a partial file through Zip and renames it once it is whole. Each Zip::put writes
// one uncompressed entry and adds its directory record to memory; finish then writes the directory
// behind the last entry and closes the file, so it must come last. Failures travel up as
// exceptions.
constexpr uint32_t kLocalHeaderSignature = kZipLocalSignature;
constexpr uint32_t kCentralHeaderSignature = kZipCentralSignature;
constexpr uint32_t kEndSignature = kZipEndSignature;
constexpr uint16_t kZipVersion = 20;   // 2.0: stored entries and directories
constexpr uint32_t kLocalHeaderBytes = kZipLocalSize;
constexpr uint32_t kMaxEntries = 65535;
constexpr uint32_t kMaxNameBytes = 65535;
constexpr uint32_t kScreenshotMaxSide = 4096;

void put16(Bytes &out, uint16_t v)
{
    // Low byte first whatever the host's order, as ZIP requires: 0x1234 is stored as 34 12.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(Bytes &out, uint32_t v)
{
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}

void put_text(Bytes &out, std::string_view text)
{
    out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

Bytes screenshot_ppm(const uint32_t *pixels, uint64_t count, uint32_t width, uint32_t height)
{
    if (!pixels || width < 1 || width > kScreenshotMaxSide || height < 1 || height > kScreenshotMaxSide ||
        count != uint64_t{width} * height)
        return {};
    Bytes out;
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.reserve(header.size() + count * 3);
    put_text(out, header);
    for (uint64_t i = 0; i < count; ++i) {
        // Red, green and blue come from bits 16, 8 and 0; 0xFF112233 gives 11 22 33 and the top
        // byte is dropped.
        out.push_back(static_cast<uint8_t>(pixels[i] >> 16));
        out.push_back(static_cast<uint8_t>(pixels[i] >> 8));
        out.push_back(static_cast<uint8_t>(pixels[i]));
    }
    return out;
}

Zip::Zip(const fs::path &path) : out_(user_file_create(path.c_str(), false, nullptr)) {}

Zip::~Zip()
{
    // Still open only when finish did not get to its close, for instance after a throw in put.
    if (out_) std::fclose(out_);
}

void Zip::put(std::string_view name, const void *data, uint64_t size)
{
    // All limits are tested before anything is written, so a refused entry leaves the file and
    // directory_ as they were. The sum is taken in 64 bits, since offsets and sizes in the archive
    // have just 32.
    if (size > kReportInputLimit || name.size() > kMaxNameBytes || count_ >= kMaxEntries ||
        uint64_t{offset_} + kLocalHeaderBytes + name.size() + size > 0xFFFFFFFFu)
        throw std::runtime_error("diagnostic entry too large");
    uint32_t crc = genesis_crc32(data, static_cast<size_t>(size));
    auto name_length = static_cast<uint16_t>(name.size());
    auto size32 = static_cast<uint32_t>(size);

    Bytes local;
    put32(local, kLocalHeaderSignature);
    put16(local, kZipVersion);   // needed
    put16(local, 0);             // flags
    put16(local, 0);             // method: stored
    put16(local, 0);             // time
    put16(local, 0);             // date
    put32(local, crc);
    put32(local, size32);        // compressed
    put32(local, size32);        // uncompressed
    put16(local, name_length);
    put16(local, 0);             // extra field
    put_text(local, name);
    const bool written = out_ && std::fwrite(local.data(), 1, local.size(), out_) == local.size() &&
                         (size == 0 || std::fwrite(data, 1, static_cast<size_t>(size), out_) == size);
    if (!written) throw std::runtime_error("diagnostic ZIP write failed");

    put32(directory_, kCentralHeaderSignature);
    put16(directory_, kZipVersion);   // made by, host byte 0
    put16(directory_, kZipVersion);   // needed
    put16(directory_, 0);             // flags
    put16(directory_, 0);             // method
    put16(directory_, 0);             // time
    put16(directory_, 0);             // date
    put32(directory_, crc);
    put32(directory_, size32);
    put32(directory_, size32);
    put16(directory_, name_length);
    put16(directory_, 0);             // extra field
    put16(directory_, 0);             // comment
    put16(directory_, 0);             // disk number start
    put16(directory_, 0);             // internal attributes
    put32(directory_, 0);             // external attributes
    // Where this entry's local header starts, so offset_ may move only after this. For a first
    // entry named report.txt with 100 bytes it is 0, and the next one starts at 30 + 10 + 100 =
    // 140.
    put32(directory_, offset_);
    put_text(directory_, name);

    offset_ += static_cast<uint32_t>(kLocalHeaderBytes + name.size() + size);
    ++count_;
}

void Zip::finish()
{
    Bytes end;
    put32(end, kEndSignature);
    put16(end, 0);   // this disk
    put16(end, 0);   // directory's disk
    put16(end, static_cast<uint16_t>(count_));
    put16(end, static_cast<uint16_t>(count_));
    put32(end, static_cast<uint32_t>(directory_.size()));
    // After the last put, offset_ is the end of the entries and so the start of the directory.
    put32(end, offset_);
    put16(end, 0);   // comment
    bool ok = out_ && std::fwrite(directory_.data(), 1, directory_.size(), out_) == directory_.size() &&
              std::fwrite(end.data(), 1, end.size(), out_) == end.size();
    // The close can still report a write the kernel refused.
    if (out_ && std::fclose(out_) != 0) ok = false;
    // fclose ends the stream even when it fails, so the destructor must not close it again.
    out_ = nullptr;
    if (!ok) throw std::runtime_error("diagnostic ZIP finalization failed");
}

namespace {

bool is_link(const fs::path &path)
{
    std::error_code ec;
    // Looks at the link itself instead of its target. An error gives false, leaving a missing file
    // for read to deal with.
    return fs::symlink_status(path, ec).type() == fs::file_type::symlink;
}

void pack(const BugReport &report, const fs::path &partial)
{
    Zip zip(partial);
    if (!zip.is_open()) throw std::runtime_error("cannot create diagnostic report");
    zip.put("report.txt", report.text.data(), report.text.size());
    if (!report.state.empty()) zip.put("current.state", report.state);
    if (!report.screenshot.empty()) zip.put("screenshot.ppm", report.screenshot);
    if (!report.log_path.empty()) {
        if (is_link(report.log_path)) throw std::runtime_error("diagnostic log is a symlink");
        zip.put("session.log", read(report.log_path));
    }
    for (const fs::path &file : report.history) {
        if (is_link(file)) throw std::runtime_error("diagnostic history is a symlink");
        zip.put("replays/" + file.filename().native(), read(file));
    }
    zip.finish();
}

}  // namespace

void write_bug_report(const BugReport &report)
{
    fs::path partial = report.archive;
    partial += ".partial";
    try {
        // Zip closes the partial file before pack returns or throws, so the rename and the remove
        // below act on a closed file.
        pack(report, partial);
        fs::rename(partial, report.archive);
        prune_flat(report.root, "bug-report-", ".zip", 2);
    } catch (...) {
        // With an error code, remove reports its own failure there and the first exception is the
        // one passed on. If prune_flat threw, the archive already has its final name and stays.
        std::error_code ignored;
        fs::remove(partial, ignored);
        throw;
    }
}

}  // namespace tarvex::diagnostics
