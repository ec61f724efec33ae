// The one-entry INI editor on arbitrary file text, section, key and value:
// no crash; apart from the entry line (and, for a new section, its header and
// at most one blank line) every line stays byte-identical except line
// endings and a leading byte-order mark; a second identical write changes
// nothing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../base/ini_files.h"
#include "fuzz_file.h"

namespace {

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> out;
    // Leading UTF-8 byte-order marks are no part of the first line.
    size_t start = 0;
    while (text.compare(start, 3, "\xEF\xBB\xBF") == 0) start += 3;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t stop = nl == std::string::npos ? text.size() : nl;
        size_t end = stop;
        while (end > start && text[end - 1] == '\r') end--;
        out.push_back(text.substr(start, end - start));
        start = stop + 1;
    }
    return out;
}

std::string read_all(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

// Input: section, key and value separated by NUL bytes, then the file text.
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = fuzz_scratch_path("f.ini");
    std::string in((const char *)data, size), parts[3];
    size_t at = 0;
    for (std::string &p : parts) {
        size_t z = in.find('\0', at);
        if (z == std::string::npos) return 0;
        p = in.substr(at, z - at);
        at = z + 1;
    }
    const std::string before = in.substr(at);
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(before.data(), 1, before.size(), f);
    fclose(f);

    int ok = launcher_ini_kv_write(path.c_str(), parts[0].c_str(), parts[1].c_str(), parts[2].c_str());
    const std::string after = read_all(path);
    if (!ok) {
        if (after != before) abort();
        return 0;
    }
    const std::vector<std::string> old_lines = lines_of(before), new_lines = lines_of(after);
    const std::string entry = parts[1] + " = " + parts[2], header = "[" + parts[0] + "]";
    bool fits = false;
    if (new_lines.size() == old_lines.size()) {
        // One line replaced (or already the entry).
        size_t differ = 0;
        for (size_t k = 0; k < old_lines.size(); k++)
            if (new_lines[k] != old_lines[k]) {
                if (new_lines[k] != entry) abort();
                differ++;
            }
        fits = differ <= 1;
    } else if (new_lines.size() == old_lines.size() + 1) {
        // The entry inserted.
        for (size_t k = 0; k < new_lines.size() && !fits; k++) {
            if (new_lines[k] != entry) continue;
            std::vector<std::string> rest = new_lines;
            rest.erase(rest.begin() + (long)k);
            fits = rest == old_lines;
        }
    }
    if (!fits) {
        // A new section at the end, after at most one blank line.
        std::vector<std::string> one = old_lines, two = old_lines;
        one.insert(one.end(), {header, entry});
        two.insert(two.end(), {"", header, entry});
        fits = new_lines == one || new_lines == two;
    }
    if (!fits) abort();
    if (after.empty() || after.back() != '\n') abort();
    if (after.find(entry + "\n") == std::string::npos) abort();

    if (launcher_ini_kv_write(path.c_str(), parts[0].c_str(), parts[1].c_str(), parts[2].c_str()) != 1) abort();
    if (read_all(path) != after) abort();
    return 0;
}
