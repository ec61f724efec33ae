/* A tiny VDP library for the C test programs: registers, palette, tiles, the
   plane A name table and the vertical-blank wait. Plane A is at $C000, 64 x 32
   cells; tiles 1-18 are the characters "0"-"9", "A"-"F", "-" and ":". */
#ifndef VDP_H
#define VDP_H

#include "runtime.h"

#define VDP_PLANE_A 0xC000
#define VDP_PLANE_B 0xE000
#define VDP_FIRST_FREE_TILE 32

extern volatile u8 g_vblank;    /* set by the vertical interrupt */
extern volatile u32 g_frames;   /* vertical interrupts so far */

void vdp_init(void);
void vdp_set_reg(int reg, int value);
void vdp_load_palette(int first, const u16 *colours, int n);
void vdp_load_tiles(int first, const u32 *data, int ntiles);
void vdp_put_tile(u16 plane, int x, int y, u16 attr);
void vdp_put_hex(int x, int y, u32 value, int digits, int palette);
/* Text of digits, "A"-"F", "-", ":" and blanks; other characters draw blank. */
void vdp_put_text(int x, int y, const char *text, int palette);
void vdp_wait_vblank(void);

static inline void cpu_enable_interrupts(void)
{
#ifdef __m68k__
    __asm__ volatile("move.w #0x2000, %%sr" ::: "memory");
#endif
}
/* Called by the start-up code's interrupt entry. */
void vint_handler(void);

#endif
