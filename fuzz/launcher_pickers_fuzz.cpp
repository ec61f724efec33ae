// Folder URLs, the built-in browser's pattern match and left-elided text on
// arbitrary bytes. Byte 0 gives the elision width (x 4 px), byte 1 a small
// buffer size; the rest, split at line feeds, is the patterns and then the
// text. Checked: a URL holds only plain bytes and %XX escapes, a failure
// leaves it empty with a reason; a name matches when a catch-all pattern is
// given, and nothing else matches a path without a name; elided text is the
// whole text, or "…" and a piece of it that starts on a character and fits
// the width, or "…" alone; a smaller buffer keeps a prefix of it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher_pickers.h"

namespace {

const char kEllipsis[] = "\xE2\x80\xA6";

bool ready() {
    ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    unsigned char *pixels;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID((ImTextureID)(intptr_t)1);
    ImGui::NewFrame();  // stays open: text is only measured
    return true;
}

bool url_byte_ok(const std::string &url, size_t &i) {
    const unsigned char c = (unsigned char)url[i];
    if (c == '%') {
        auto hex = [](char h) { return (h >= '0' && h <= '9') || (h >= 'A' && h <= 'F'); };
        if (i + 2 >= url.size() || !hex(url[i + 1]) || !hex(url[i + 2])) return false;
        i += 2;
        return true;
    }
    return isalnum(c) || strchr("-._~/:", c);
}

void check_url(const char *folder) {
    std::string url = "x", error = "x";
    const bool ok = launcher_directory_url(folder, url, error);
    if (ok != error.empty() || ok == url.empty()) abort();
    if (!ok) return;
    if (url.compare(0, 5, "file:") != 0) abort();
    for (size_t i = 5; i < url.size(); ++i)
        if (!url_byte_ok(url, i)) abort();
}

void check_match(const std::vector<std::string> &patterns, const std::string &name) {
    g_picker.patterns = patterns;
    const bool match = builtin_picker_matches(std::filesystem::path(name));
    bool catch_all = patterns.empty();
    for (const std::string &p : patterns) catch_all = catch_all || p.empty() || p == "*" || p == "*.*";
    if (catch_all && !match) abort();
    // Only a catch-all matches a path that ends in a separator (no name).
    if (match && !catch_all && (name.empty() || name.back() == '/')) abort();
}

void check_elide(const char *text, float max_w, size_t small) {
    char whole[1024];
    elide_left(text, max_w, whole, sizeof whole);
    const size_t n = strlen(whole), length = strlen(text);
    if (n >= sizeof whole) abort();
    if (strcmp(whole, text) != 0) {
        if (strncmp(whole, kEllipsis, 3) != 0) abort();
        const size_t tail = n - 3;
        if (tail > length || memcmp(whole + 3, text + length - tail, tail) != 0) {
            // The tail may stop short of the end when the work buffer is full.
            if (tail == 0 || !strstr(text, whole + 3)) abort();
        }
        if (tail > 0 && ((whole[3] & 0xC0) == 0x80 || std::ceil(ImGui::CalcTextSize(whole).x) > max_w)) abort();
    }
    char part[64];
    memset(part, 'x', sizeof part);
    elide_left(text, max_w, part, small);
    const size_t m = strnlen(part, small);
    if (m >= small || strncmp(part, whole, m) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool s_ready = ready();
    (void)s_ready;
    if (size < 2) return 0;
    const float max_w = 4.0f * data[0];
    const size_t small = 1 + data[1] % 63;
    std::vector<std::string> pieces(1);
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == '\n')
            pieces.emplace_back();
        else
            pieces.back() += (char)data[i];
    }
    const std::string last = pieces.back();
    pieces.pop_back();
    const std::string text(last.c_str());  // up to a NUL, as the C interfaces see it
    check_url(text.c_str());
    check_match(pieces, last);
    check_elide(text.c_str(), max_w, small);
    return 0;
}
