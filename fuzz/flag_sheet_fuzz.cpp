// Flag sheet files through the loader (PNG, JPEG or TGA, pictures.h)
// and a flag render from whatever sheet stands.
#include <cstdint>
#include <cstdlib>

#include "fuzz_file.h"
#include "launcher_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *path = fuzz_write_scratch("flag_sheet", data, size);
    if (!path) return 0;
    tarvex_emoji_flags_load(path);
    TarvexEmojiImage img;
    static const char kFr[] = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    if (tarvex_emoji_render(kFr, 8, 18, &img)) free(img.pixels);
    return 0;
}
