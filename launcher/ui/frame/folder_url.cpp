// A folder's "file://" address for the desktop's opener, or one sentence
// saying why there is none. Reads the disk only to make the path absolute
// and to see that it is a folder.
#include <exception>
#include <filesystem>

#include "launcher_pickers.h"

namespace fs = std::filesystem;

namespace {

bool url_plain(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

}  // namespace

bool launcher_directory_url(const char *folder, std::string &url, std::string &error) {
    url.clear();
    error.clear();
    if (!folder || !*folder) {
        error = "No folder selected.";
        return false;
    }
    try {
        std::error_code ec;
        const fs::path absolute = fs::absolute(fs::path(folder), ec);
        if (ec) {
            error = ec.message();
            return false;
        }
        const fs::file_status status = fs::status(absolute, ec);
        if (!fs::is_directory(status)) {
            error = ec ? ec.message() : "The selected folder does not exist.";
            return false;
        }
        const std::string s = absolute.lexically_normal().native();
        url = s.compare(0, 2, "//") == 0 ? "file:" : !s.empty() && s[0] == '/' ? "file://" : "file:///";
        static const char kHex[] = "0123456789ABCDEF";
        for (size_t i = 0; i < s.size(); ++i) {
            const unsigned char c = (unsigned char)s[i];
            // A drive letter's colon (C:/) stays as it is.
            if (url_plain(c) || (c == ':' && i == 1 && s.size() > 2 && s[2] == '/')) {
                url += (char)c;
            } else {
                url += '%';
                url += kHex[c >> 4];
                url += kHex[c & 15];
            }
        }
        return true;
    } catch (const std::exception &e) {
        url.clear();
        error = std::string("Invalid folder path: ") + e.what();
        return false;
    }
}
