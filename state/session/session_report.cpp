// The session's side of a bug report: gathered on the producer thread,
// packed by a job on the writer thread after everything queued before it.
#include "session_impl.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace tarvex::diagnostics {

namespace {

constexpr uint32_t kReportNumberDigits = 12;
constexpr uint64_t kReportJobBytes = 4096;   // names, headers and directory, by estimate

}  // namespace

// Returns the archive's path once the job is queued, before the zip exists. An empty path means
// the job was refused or gathering threw.
fs::path DiagnosticSession::report(Bytes state, const uint32_t *pixels, uint64_t pixel_count, uint32_t width,
                                   uint32_t height, std::string text)
{
    Impl &s = *impl_;
    try {
        auto job = std::make_shared<BugReport>();
        job->screenshot = screenshot_ppm(pixels, pixel_count, width, height);
        // Counted before the job is queued, so a refused report still uses up its number.
        ++s.report_count;
        job->root = s.options.root;
        job->archive = s.options.root /
                       ("bug-report-" + s.options.name + "-" + number(s.report_count, kReportNumberDigits) + ".zip");
        job->log_path = s.log_path;
        // Entries run oldest first, so this takes the newest: with 5 entries and report_segments
        // 3, the loop visits indexes 2, 3 and 4.
        size_t take = std::min<size_t>(s.options.report_segments, s.entries.size());
        for (size_t i = s.entries.size() - take; i < s.entries.size(); ++i) {
            job->history.push_back(s.entries[i].file_path);
            if (!s.options.persistent) job->history.emplace_back(utf8(s.entries[i].file_path) + ".state");
        }
        // Summed before the moves below, which may leave state and text empty.
        uint64_t estimate = state.size() + job->screenshot.size() + text.size() + kReportJobBytes;
        job->state = std::move(state);
        job->text = std::move(text);
        Impl *owner = &s;
        // The job is held by shared_ptr because std::function needs a copyable callable. The
        // writer thread sets the message, hence the lock.
        bool queued = s.post(
            [owner, job] {
                write_bug_report(*job);
                std::lock_guard<std::mutex> hold(owner->message_lock);
                owner->message_text = "Saved bug report: " + job->archive.filename().native();
            },
            estimate, true);
        return queued ? job->archive : fs::path();
    } catch (const std::exception &e) {
        s.fail(e.what());
        return {};
    }
}

}  // namespace tarvex::diagnostics
