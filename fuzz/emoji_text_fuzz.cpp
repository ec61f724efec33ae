// Peer names and chat through the emoji display form and back: the output
// always ends inside its buffer, the cluster form stays within 1,023 bytes,
// and a text shown whole comes back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher_ui.h"
#include "netplay_screens.h"

namespace {

bool square(const char *, size_t, int px, TarvexEmojiImage *out) {
    out->width = out->height = px;
    out->pixels = static_cast<uint8_t *>(calloc((size_t)px * px, 4));
    return out->pixels != nullptr;
}

// Well-formed sequences only, and none in the sprites' private-use block:
// other texts are not promised to come back byte for byte.
bool plain_utf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = (unsigned char)s[i];
        const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
        if (len == 3 && c == 0xEF && ((unsigned char)s[i + 1] & 0xF0) == 0x80) return false;
        if (len == 4 && c == 0xF3 && ((unsigned char)s[i + 1] & 0xF0) == 0xB0) return false;
        i += len;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    g_emoji_renderer = square;
    g_emoji_px = 2;
    const size_t out_size = 1 + data[0] % 64 * 16;  // 1..1009 bytes
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string input = text.substr(0, strnlen(text.c_str(), text.size()));
    char shown[1024];
    memset(shown, 0x55, sizeof shown);
    emoji_display(input.c_str(), shown, out_size);
    const size_t n = strnlen(shown, out_size);
    if (n >= out_size) abort();
    char back[1024];
    emoji_restore(shown, back);
    if (strnlen(back, sizeof back) > 1023) abort();
    if (input.size() < 300 && n + 4 < out_size && plain_utf8(input) && strcmp(back, input.c_str()) != 0)
        abort();  // shown whole: restored unchanged
    char drawn[256];
    np_display(input.c_str(), drawn, sizeof drawn);
    if (strnlen(drawn, sizeof drawn) >= sizeof drawn) abort();
    if (g_emoji_sprites.size() > 1024) abort();
    return 0;
}
