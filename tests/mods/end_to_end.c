/* A host written in C drives the whole mod runtime: register two plugins (one
   exclusive), initialise a temporary mods root, install a zip-made package,
   choose, commit against a ROM file, activate, tick, apply patches through a
   fake engine, deactivate, and find the same choices after re-initialising.
   Usage: mods_end_to_end WORK_DIR. Exit 0 on success, 77 when zip is missing. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tmod_runtime.h"

/* A C program runs the mod runtime from plugin registration to a second start and stops at the
   first check that fails. CHECK prints the failed condition with the runtime's last error, then
   exits with 1. main writes a ROM file and a package, and the runtime calls back into the small
   functions above it. Those functions leave their results in file-level variables, which main
   compares after each step. Plugins are registered before initialisation, and each activation
   follows a commit. */
#define CHECK(cond)                                                                      \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            fprintf(stderr, "%s:%d: %s failed (%s)\n", __FILE__, __LINE__, #cond, tmod_error(g_rt)); \
            exit(1);                                                                     \
        }                                                                                \
    } while (0)

/* SHA-256 of "abc" (FIPS 180-2 example): the ROM file's content. */
static const char kRomSha[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
/* Held at file level because the activation callbacks take no argument and CHECK reads the error
   text from it. */
static tmod_runtime *g_rt;
/* The scaler adds 1 to g_activations and the other plugin adds 100, so the sum shows which of them
   ran. */
static int g_frames, g_resets, g_activations;
static char g_option[64], g_resource[1024], g_asset[1024];

static void on_frame(void) { g_frames++; }
static void on_reset(void) { g_resets++; }

/* Runs inside tmod_activate. The lookups pass only an option, resource or asset name, so finding
   the package and feature behind them is left to the runtime. */
static void activate_scaler(void) {
    g_activations++;
    CHECK(tmod_option_get(g_rt, "scale", g_option, sizeof g_option));
    CHECK(tmod_resource_get(g_rt, "palette", g_resource, sizeof g_resource));
    CHECK(tmod_asset_get(g_rt, "data/tiles.bin", g_asset, sizeof g_asset));
    CHECK(internal_mod_register_frame_callback(on_frame));
    CHECK(internal_mod_register_reset_callback(on_reset));
}

static void activate_other(void) { g_activations += 100; } /* registered, never named by a package */

/* Binary mode keeps the bytes exactly as given, which the ROM's hash depends on. The close is
   checked because a buffered write can fail only then. */
static void write_text(const char *path, const char *text) {
    FILE *f = fopen(path, "wb");
    CHECK(f != NULL);
    fputs(text, f);
    CHECK(fclose(f) == 0);
}

/* The fake engine: one region "rom" of 16 bytes. */
static unsigned char g_region[16];
/* Starts at -1 so that "never ended" differs from an end with commit 0 or 1. */
static int g_ends = -1;
static int begin(void *u) { (void)u; return 1; }
static int read_bytes(void *u, const char *region, uint64_t offset, uint8_t *buffer, size_t length) {
    (void)u;
    /* For example, offset 15 with length 2 reaches 17, past the 16 bytes, and is refused before
       anything is copied. */
    if (strcmp(region, "rom") != 0 || offset + length > sizeof g_region) return 0;
    memcpy(buffer, g_region + offset, length);
    return 1;
}
/* Writes go straight into the region, with no staging here: end only records its flag. */
static int write_bytes(void *u, const char *region, uint64_t offset, const uint8_t *bytes, size_t length) {
    (void)u;
    if (strcmp(region, "rom") != 0 || offset + length > sizeof g_region) return 0;
    memcpy(g_region + offset, bytes, length);
    return 1;
}
static int claim(void *u, const char *name) { (void)u; (void)name; return 1; }
static void end(void *u, int commit) { (void)u; g_ends = commit; }

int main(int argc, char **argv) {
    char path[2048], root[2048], rom[2048], palette[2048], cmd[8192];
    if (argc != 2) return 2;
    if (system("command -v zip >/dev/null 2>&1") != 0) return 77;
    snprintf(root, sizeof root, "%s/mods", argv[1]);
    snprintf(rom, sizeof rom, "%s/game.bin", argv[1]);
    snprintf(palette, sizeof palette, "%s/palette.pal", argv[1]);
    /* WORK_DIR must already exist, since these files are written before mkdir runs. The text has
       no newline, which would change the hash. */
    write_text(rom, "abc");
    write_text(palette, "palette bytes");
    snprintf(cmd, sizeof cmd, "mkdir -p '%s/src/data'", argv[1]);
    CHECK(system(cmd) == 0);
    snprintf(path, sizeof path, "%s/src/manifest.toml", argv[1]);
    {
        char manifest[4096];
        snprintf(manifest, sizeof manifest,
                 "format_version = 1\nid = \"sharper\"\nversion = \"1.2\"\nname = \"Sharper\"\n"
                 "[[target]]\ngame_id = \"genesis-game\"\nrom_sha256 = \"%s\"\n"
                 "[[feature]]\nid = \"scaler\"\nname = \"Scaler\"\n"
                 "[[option]]\nfeature = \"scaler\"\nid = \"scale\"\nlabel = \"Scale\"\ntype = \"integer\"\nmin = 1\nmax = 4\ndefault = 2\n"
                 "[[resource]]\nfeature = \"scaler\"\nid = \"palette\"\nlabel = \"Palette\"\n"
                 "[[plugin]]\nfeature = \"scaler\"\nid = \"scaler\"\n",
                 kRomSha);
        write_text(path, manifest);
    }
    snprintf(path, sizeof path, "%s/src/data/tiles.bin", argv[1]);
    write_text(path, "tile data");
    /* Zipping from inside src puts manifest.toml at the archive's root, where installation looks
       for it. The archive is written one level up, outside the tree being packed. */
    snprintf(cmd, sizeof cmd, "cd '%s/src' && zip -qr ../sharper.tmod .", argv[1]);
    CHECK(system(cmd) == 0);

    g_rt = tmod_create();
    CHECK(g_rt != NULL);
    /* The id matches the [[plugin]] id in the manifest; that is how the package reaches this
       function. */
    CHECK(tmod_register_plugin(g_rt, "scaler", NULL, activate_scaler) == 1);
    CHECK(tmod_register_plugin(g_rt, "overlay", "display", activate_other) == 1);
    CHECK(tmod_initialize(g_rt, root, "genesis-game", kRomSha) == 1);
    snprintf(path, sizeof path, "%s/sharper.tmod", argv[1]);
    /* Needs a fresh WORK_DIR: on a second run version 1.2 is already installed and the call is
       refused. */
    CHECK(tmod_install(g_rt, path) == 1);
    CHECK(tmod_enable(g_rt, "sharper", "scaler", 1) == 1);
    /* 3 lies within 1 to 4 and differs from the default 2, so reading back "3" proves the choice
       was used. */
    CHECK(tmod_option_set(g_rt, "sharper", "scaler", "scale", "3") == 1);
    CHECK(tmod_resource_set(g_rt, "sharper", "scaler", "palette", palette) == 1);
    CHECK(tmod_commit(g_rt, rom) == 1);
    CHECK(tmod_activate(g_rt) == 1);
    /* 101 here would mean that the overlay plugin had run as well. */
    CHECK(g_activations == 1);
    CHECK(strcmp(g_option, "3") == 0);
    CHECK(strcmp(g_resource, palette) == 0);
    /* An asset resolves to a file in the installed package, while the resource above gives back
       the path the user chose. */
    CHECK(strstr(g_asset, "/mods/packages/sharper/1.2/data/tiles.bin") != NULL);
    for (int i = 0; i < 10; ++i) CHECK(tmod_frame_tick(g_rt) == 1);
    CHECK(g_frames == 10);

    {
        static const uint8_t expected[2] = {4, 5}, replacement[2] = {0x4e, 0x71};
        /* The patch covers two bytes at offset 4. The loop below stores i in byte i, so the
           expected bytes 4 and 5 match. */
        tmod_patch patch = {"rom", 4, expected, replacement, 2};
        const char *claims[1] = {"vblank"};
        tmod_engine_transaction engine = {NULL, "genesis-game", kRomSha, begin, read_bytes, write_bytes, claim, end};
        uint8_t identity[32];
        for (int i = 0; i < 16; ++i) g_region[i] = (unsigned char)i;
        CHECK(tmod_apply(g_rt, &patch, 1, claims, 1, &engine, identity) == 1);
        /* Byte 6 still holds 6, so the write stopped after its two bytes. */
        CHECK(g_ends == 1 && g_region[4] == 0x4e && g_region[5] == 0x71 && g_region[6] == 6);
    }

    CHECK(tmod_deactivate(g_rt) == 1);
    CHECK(g_resets == 1);
    /* A tick still succeeds with nothing active, but the count stays at 10 because the frame
       callback is no longer called. */
    CHECK(tmod_frame_tick(g_rt) == 1 && g_frames == 10);

    /* A fresh runtime over the same root finds the same choices. */
    tmod_destroy(g_rt);
    g_rt = tmod_create();
    CHECK(tmod_register_plugin(g_rt, "scaler", NULL, activate_scaler) == 1);
    CHECK(tmod_initialize(g_rt, root, "genesis-game", kRomSha) == 1);
    {
        tmod_feature_info info;
        CHECK(tmod_feature_count(g_rt) == 1);
        CHECK(tmod_feature_at(g_rt, 0, &info) == 1 && info.enabled == 1);
    }
    CHECK(tmod_commit(g_rt, rom) == 1);
    /* Cleared so that the "3" left by the first activation cannot satisfy the check below. */
    memset(g_option, 0, sizeof g_option);
    CHECK(tmod_activate(g_rt) == 1);
    CHECK(strcmp(g_option, "3") == 0 && strcmp(g_resource, palette) == 0);
    tmod_destroy(g_rt);
    puts("end to end: ok");
    return 0;
}
