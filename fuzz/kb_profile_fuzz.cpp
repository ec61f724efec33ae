// Keyboard profile files and names on arbitrary bytes: no crash, and every key
// read lies in 0..517.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../launcher/bindings/kb_adapter.h"
#include "../launcher/bindings/kb_profiles.h"
#include "fuzz_file.h"

namespace {

const char *const kIds[4] = {"up", "down", "a", "start"};

int32_t def_key(const KbAdapter *, int player, int button, int slot) { return player * 8 + button * 2 + slot + 1; }
int32_t get_key(const KbAdapter *, const char *, int, int, int) { return 0; }
void apply_keys(const KbAdapter *, const char *, int, const int32_t *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = fuzz_scratch_path("p.ini");
    if (size < 1) return 0;
    std::string name((const char *)data + 1, size - 1 < 40 ? size - 1 : 40);
    int check = kbp_check_name(name.c_str());
    if (check < 0 || check > 2) abort();

    FILE *f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    KbAdapter a = {};
    a.id = (data[0] & 1) ? "snes" : "genesis";
    a.players = 2;
    a.buttons = 4;
    a.keys = (data[0] & 2) ? 2 : 1;
    a.ids = kIds;
    a.get = get_key;
    a.def = def_key;
    a.apply = apply_keys;
    int32_t keys[8];
    if (kbp_generic_read(&a, (data[0] >> 2) & 7, path.c_str(), keys))
        for (int i = 0; i < a.buttons * a.keys; i++)
            if (keys[i] < 0 || keys[i] > 517) abort();
    return 0;
}
