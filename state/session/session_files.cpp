// File names and whole-file reads and writes of the diagnostic session.
#include "session_files.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "user_file.h"

namespace tarvex::diagnostics {

std::string number(uint64_t value, uint32_t width)
{
    std::string digits = std::to_string(value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string utf8(const std::filesystem::path &path)
{
    return path.native();
}

void write(const std::filesystem::path &path, const Bytes &bytes)
{
    FILE *file = user_file_create(path.c_str(), false, nullptr);
    if (!file) throw std::runtime_error("diagnostics storage write failed");
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    // The close can still report a write the kernel refused.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        // A file is one record: none is better than a torn one.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        throw std::runtime_error("diagnostics storage write failed");
    }
}

Bytes read(const std::filesystem::path &path)
{
    char *data = nullptr;
    size_t length = 0;
    const int why = user_file_read(path.c_str(), kReportInputLimit, &data, &length);
    if (why == kUserFileTooLarge) throw std::runtime_error("diagnostics report input too large");
    if (why != 0) throw std::runtime_error("diagnostics report input unavailable");
    Bytes bytes(data, data + length);
    free(data);
    return bytes;
}

}  // namespace tarvex::diagnostics
