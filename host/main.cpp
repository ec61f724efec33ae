// The game host. For now it checks a ROM image against this build's identity;
// the machine, video and sound are not built into it yet.
#include <cstdio>
#include <vector>

#include "rom_check.h"

int main(int argc, char **argv) {
    const RomIdentity &id = genesis_expected_rom_identity();
    if (argc < 2) {
        fprintf(stderr, "usage: %s <rom image>\n", argv[0]);
        return 1;
    }
    std::vector<uint8_t> image;
    int rc = rom_load_verified(argv[1], id, &image);
    if (rc != 0) return rc;
    printf("%s: the image matches this build. Emulation is not part of this build yet.\n", id.title);
    return 0;
}
