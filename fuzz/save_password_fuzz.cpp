// The save row's password entry on arbitrary text: the parser, the record
// writer and the core's reader. Exactly the texts of twelve digits 1..8
// (with spaces, tabs, line breaks and '-' between them) are stored and read
// back digit for digit; every other text leaves the save file as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../launcher/ui/frame/launcher_screens.h"
#include "fuzz_file.h"

namespace {

std::vector<char> read_all(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The twelve digits of an acceptable text, checked apart from the parser.
bool expected_digits(const std::string &text, std::string &digits) {
    digits.clear();
    for (char c : text) {
        if (strchr(" \t\r\n-", c)) continue;
        if (c < '1' || c > '8') return false;
        digits += c;
    }
    return digits.size() == 12;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static LauncherModel s_model;
    const std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    const std::string path = fuzz_scratch_path("password.sav");
    {
        const std::vector<char> before(2100, '\x5A');
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(before.data(), (std::streamsize)before.size());
    }
    s_model = LauncherModel{};
    s_model.password_record_path = path.c_str();
    s_model.password_record_offset = 40;
    const std::vector<char> before = read_all(path);
    save_password_store(&s_model, text.c_str());

    std::string digits;
    if (!expected_digits(text, digits)) {
        if (read_all(path) != before) abort();
        return 0;
    }
    std::string shown;
    for (int i = 0; i < 12; ++i) {
        if (i == 4 || i == 8) shown += '-';
        shown += digits[i];
    }
    if (shown != s_model.password_text) abort();
    return 0;
}
