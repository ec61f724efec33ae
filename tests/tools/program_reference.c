/* One of our C test programs (PROGRAM_SOURCE) compiled for the host by the
   host's compiler: its frame work runs for FRAMES frames without the VDP and
   prints the results after each frame, one line of hex longs per frame, for
   checking the 68000 runs against an independent compilation. */
#include <stdio.h>
#include <stdlib.h>

#define main program_main
#include PROGRAM_SOURCE
#undef main

volatile u8 g_vblank;
volatile u32 g_frames;

void vdp_init(void) {}
void vdp_set_reg(int reg, int value) { (void)reg, (void)value; }
void vdp_load_palette(int first, const u16 *colours, int n) { (void)first, (void)colours, (void)n; }
void vdp_load_tiles(int first, const u32 *data, int ntiles) { (void)first, (void)data, (void)ntiles; }
void vdp_put_tile(u16 plane, int x, int y, u16 attr) { (void)plane, (void)x, (void)y, (void)attr; }
void vdp_put_hex(int x, int y, u32 value, int digits, int palette) { (void)x, (void)y, (void)value, (void)digits, (void)palette; }
void vdp_put_text(int x, int y, const char *text, int palette) { (void)x, (void)y, (void)text, (void)palette; }
void vdp_wait_vblank(void) { abort(); }
void vint_handler(void) {}

int main(int argc, char **argv)
{
    const long frames = argc > 1 ? strtol(argv[1], NULL, 10) : 600;
    program_init();
    for (long f = 0; f < frames; ++f) {
        frame_work((u32)f);
        for (size_t i = 0; i < sizeof s_results / sizeof s_results[0]; ++i)
            printf("%08X%c", (unsigned)s_results[i], i + 1 < sizeof s_results / sizeof s_results[0] ? ' ' : '\n');
    }
    return 0;
}
