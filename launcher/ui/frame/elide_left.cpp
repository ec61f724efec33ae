// Text cut from the left behind "…" so it fits a width: the end of a long
// path is the part worth seeing. Cuts never split a UTF-8 sequence, so no
// broken character is shown.
#include <cmath>
#include <cstring>

#include "launcher_pickers.h"

namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6";  // U+2026
constexpr size_t kTrySize = 320;

bool continuation(char c) { return ((unsigned char)c & 0xC0) == 0x80; }

// The longest prefix of at most max bytes that ends on a character boundary.
size_t utf8_fit(const char *s, size_t length, size_t max) {
    if (length <= max) return length;
    size_t n = max;
    while (n > 0 && continuation(s[n])) --n;
    return n;
}

float width_of(const char *s, size_t length) { return std::ceil(ImGui::CalcTextSize(s, s + length).x); }

void copy_out(char *buf, size_t size, const char *s, size_t length) {
    if (!buf || size == 0) return;
    const size_t n = utf8_fit(s, length, size - 1);
    memcpy(buf, s, n);
    buf[n] = '\0';
}

}  // namespace

void elide_left(const char *text, float max_w, char *buf, size_t size) {
    if (!text) text = "";
    const size_t length = strlen(text);
    if (width_of(text, length) <= max_w) {
        copy_out(buf, size, text, length);
        return;
    }
    char attempt[kTrySize];
    const size_t mark = sizeof kEllipsis - 1;
    memcpy(attempt, kEllipsis, mark);
    for (size_t from = 1; length >= 2 && from < length; ++from) {
        if (continuation(text[from])) continue;
        const size_t n = utf8_fit(text + from, length - from, kTrySize - 1 - mark);
        memcpy(attempt + mark, text + from, n);
        if (width_of(attempt, mark + n) <= max_w) {
            copy_out(buf, size, attempt, mark + n);
            return;
        }
    }
    copy_out(buf, size, kEllipsis, mark);
}
