/*
 * Drives the video chip through its control and data ports: a command sets the address, and the
 * data words written after it fill the memory from there on. The drawing functions each send their
 * own address first, so they can be called in any order once vdp_init has run. The interrupt
 * handler touches only the two counters, never the ports, and so cannot break into a transfer.
 */
#include "md_vdp.h"

#define VDP_DATA (*(volatile u16 *)0xC00000)
#define VDP_CTRL (*(volatile u16 *)0xC00004)
#define VDP_CTRL32 (*(volatile u32 *)0xC00004)

volatile u8 g_vblank;
volatile u32 g_frames;

/* 4 x 5 glyphs, a nibble per row, top row in the high nibble. */
static const u32 kGlyphs[18] = {
    0x69996, 0x26227, 0x6924F, 0xE161E, 0x99F11, 0xF8E1E, 0x68E96, 0xF1244, 0x69696,
    0x69711, 0x69F99, 0xE9E9E, 0x78887, 0xE999E, 0xF8E8F, 0xF8E88, 0x00F00, 0x04040,
};

static const u8 kRegs[] = {
    0x04, 0x74, 0x30, 0x3C, 0x07, 0x78, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,
    0x81, 0x3F, 0x00, 0x02, 0x01, 0x00, 0x00,
};

static const u16 kPalette[16] = {
    0x0000, 0x0EEE, 0x00EE, 0x0E0E, 0x0EE0, 0x000E, 0x00E0, 0x0E00,
    0x0888, 0x0444, 0x0088, 0x0808, 0x0880, 0x0008, 0x0080, 0x0800,
};

void vdp_set_reg(int reg, int value)
{
    VDP_CTRL = (u16)(0x8000 | (reg << 8) | (value & 0xFF));
}

static void vram_write_at(u16 addr)
{
    /* The low 14 address bits go to bits 16 to 29 and the top two to bits 0 and 1: 0xC000 becomes
       0x40000003. */
    VDP_CTRL32 = 0x40000000UL | ((u32)(addr & 0x3FFF) << 16) | (addr >> 14);
}

void vdp_load_palette(int first, const u16 *colours, int n)
{
    /* A colour takes two bytes, so colour 16 is at address 32. */
    VDP_CTRL32 = 0xC0000000UL | ((u32)(first * 2) << 16);
    while (n-- > 0) VDP_DATA = *colours++;
}

void vdp_load_tiles(int first, const u32 *data, int ntiles)
{
    int n = ntiles * 8;
    vram_write_at((u16)(first * 32));
    while (n-- > 0) {
        u32 v = *data++;
        VDP_DATA = (u16)(v >> 16);
        VDP_DATA = (u16)v;
    }
}

/* A glyph row of four pixels in colour 1, as one 8-pixel tile row. */
static u32 glyph_row(u32 bits)
{
    u32 row = 0;
    int i;
    /* The first pixel of the eight stays blank: bits 0110 give 0x00110000. */
    for (i = 0; i < 4; ++i)
        if (bits & (8 >> i)) row |= 0x10000000UL >> (i * 4 + 4);
    return row;
}

void vdp_init(void)
{
    u32 tile[8];
    unsigned i;
    int g, r;
    for (i = 0; i < sizeof kRegs; ++i) vdp_set_reg((int)i, kRegs[i]);
    vdp_load_palette(0, kPalette, 16);
    /* Palette 1 starts at the ninth colour, so its text is 0x0444 where palette 0 has 0x0EEE. */
    vdp_load_palette(16, kPalette + 8, 8);
    vram_write_at(0);                       /* tile 0 and the planes start blank */
    for (i = 0; i < 0x8000; ++i) VDP_DATA = 0;
    for (g = 0; g < 18; ++g) {
        tile[0] = tile[6] = tile[7] = 0;
        for (r = 0; r < 5; ++r) tile[r + 1] = glyph_row(kGlyphs[g] >> ((4 - r) * 4));
        vdp_load_tiles(g + 1, tile, 1);
    }
}

void vdp_put_tile(u16 plane, int x, int y, u16 attr)
{
    vram_write_at((u16)(plane + ((y & 31) * 64 + (x & 63)) * 2));
    VDP_DATA = attr;
}

void vdp_put_hex(int x, int y, u32 value, int digits, int palette)
{
    vram_write_at((u16)(VDP_PLANE_A + ((y & 31) * 64 + (x & 63)) * 2));
    while (digits-- > 0) VDP_DATA = (u16)((palette << 13) | (((value >> (digits * 4)) & 15) + 1));
}

void vdp_put_text(int x, int y, const char *text, int palette)
{
    vram_write_at((u16)(VDP_PLANE_A + ((y & 31) * 64 + (x & 63)) * 2));
    for (; *text; ++text) {
        char c = *text;
        u16 t = 0;
        if (c >= '0' && c <= '9') t = (u16)(c - '0' + 1);
        else if (c >= 'A' && c <= 'F') t = (u16)(c - 'A' + 11);
        else if (c == '-') t = 17;
        else if (c == ':') t = 18;
        VDP_DATA = (u16)((palette << 13) | t);
    }
}

void vdp_wait_vblank(void)
{
    /* Cleared first, so an interrupt that came during the frame's work does not count. */
    g_vblank = 0;
    while (!g_vblank) {
    }
}

void vint_handler(void)
{
    g_vblank = 1;
    ++g_frames;
}
