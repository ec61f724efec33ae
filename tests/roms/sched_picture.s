| Draws a known picture for the frame scheduler's composition test:
|  - plane B: a checkerboard of a solid tile (colour 1) and the transparent
|    tile, scrolled right by 3 and up by 5 pixels;
|  - plane A: a 6 x 4 cell block of tile 4 (colour 3) at cell (4, 4);
|  - the window over the top 5 cell rows, tile 1 in palette 1;
|  - two sprites: 16 x 16 of colour 4 (palette 1) at (100, 150) and 8 x 8 of
|    colour 1 (palette 1) at (200, 170);
|  - tile 1 and tiles 5-8 are made by DMA fill, tile 4 by DMA copy of tile 3;
|  - the H-interrupt of line 112 switches the backdrop from colour 0 to 5 and
|    the V-interrupt switches it back.
| With the byte at $FFFF02 non-zero (poked by the test before the first
| frame) the V-interrupt also moves plane B and the first sprite each frame.
    .include "common.inc"

    VECTORS _start, on_vblank, on_hblank
    HEADER "SCHED PICTURE TEST ROM"

    .equ vdp_data, 0xC00000
    .equ vdp_ctrl, 0xC00004
    .equ frames, 0xFF0000
    .equ anim, 0xFF0010
    .equ cfg_animate, 0xFFFF02

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     vdp_ctrl, a0
    lea     vdp_data, a1
    lea     reg_table(pc), a2
1:  move.w  (a2)+, d0
    beq.s   2f
    move.w  d0, (a0)
    bra.s   1b
2:
    move.l  #0xC0000000, (a0)       | CRAM 0: palettes 0 and 1
    lea     colours(pc), a2
    moveq   #31, d7
3:  move.w  (a2)+, (a1)
    dbra    d7, 3b

    move.l  #0x40000010, (a0)       | VSRAM 0: plane A 0, plane B 5
    move.w  #0, (a1)
    move.w  #5, (a1)

    | Tile 1 ($0020-$003F) all colour 1: fill of 31 after the first word.
    move.w  #0x8F01, (a0)
    move.w  #0x931F, (a0)
    move.w  #0x9400, (a0)
    move.w  #0x9780, (a0)
    move.l  #0x40200080, (a0)
    move.w  #0x1111, (a1)
    | Tiles 5-8 ($00A0-$011F) all colour 4.
    move.w  #0x937F, (a0)
    move.w  #0x9400, (a0)
    move.w  #0x9780, (a0)
    move.l  #0x40A00080, (a0)
    move.w  #0x4444, (a1)

    | Tile 3 ($0060) all colour 3 through the data port.
    move.w  #0x8F02, (a0)
    move.l  #0x40600000, (a0)
    moveq   #15, d7
4:  move.w  #0x3333, (a1)
    dbra    d7, 4b

    | Tile 4 ($0080) = tile 3 by VRAM copy of 32 bytes.
    move.w  #0x8F01, (a0)
    move.w  #0x9320, (a0)
    move.w  #0x9400, (a0)
    move.w  #0x9560, (a0)
    move.w  #0x9600, (a0)
    move.w  #0x97C0, (a0)
    move.l  #0x008000C0, (a0)
    move.w  #0x8F02, (a0)

    | Plane B ($E000, 64 x 32): tile 1 where x + y is even.
    move.l  #0x60000003, (a0)
    moveq   #0, d1
pb_row:
    moveq   #0, d2
pb_col:
    move.w  d1, d3
    add.w   d2, d3
    andi.w  #1, d3
    eori.w  #1, d3
    move.w  d3, (a1)
    addq.w  #1, d2
    cmpi.w  #64, d2
    bne.s   pb_col
    addq.w  #1, d1
    cmpi.w  #32, d1
    bne.s   pb_row

    | Plane A ($C000): cells x 4-9 of rows 4-7 show tile 4.
    move.l  #0x42080003, d4
    moveq   #3, d6
pa_row:
    move.l  d4, (a0)
    moveq   #5, d7
pa_col:
    move.w  #0x0004, (a1)
    dbra    d7, pa_col
    addi.l  #0x00800000, d4
    dbra    d6, pa_row

    | Window ($B000): rows 0-4, tile 1 in palette 1.
    move.l  #0x70000002, (a0)
    move.w  #319, d7
5:  move.w  #0x2001, (a1)
    dbra    d7, 5b

    | Horizontal scroll ($FC00): plane A 0, plane B 3.
    move.l  #0x7C000003, (a0)
    move.w  #0, (a1)
    move.w  #3, (a1)

    | Sprite table ($F000).
    move.l  #0x70000003, (a0)
    lea     sprites(pc), a2
    moveq   #7, d7
6:  move.w  (a2)+, (a1)
    dbra    d7, 6b

    move.w  #0x8174, (a0)           | display on
main_loop:
    stop    #0x2000
    bra.s   main_loop

on_hblank:
    move.w  #0x8705, (vdp_ctrl).l
    rte

on_vblank:
    move.w  #0x8700, (vdp_ctrl).l
    addq.l  #1, (frames).l
    tst.b   (cfg_animate).l
    beq.s   1f
    movem.l d0/a0-a1, -(a7)
    lea     vdp_ctrl, a0
    lea     vdp_data, a1
    addq.w  #1, (anim).l
    move.w  (anim).l, d0
    move.l  #0x7C020003, (a0)       | plane B horizontal scroll
    move.w  d0, (a1)
    andi.w  #63, d0
    addi.w  #228, d0
    move.l  #0x70060003, (a0)       | first sprite's x
    move.w  d0, (a1)
    movem.l (a7)+, d0/a0-a1
1:  rte

reg_table:
    .word 0x8014                    | H-interrupt on
    .word 0x8134                    | display off, V-interrupt on, DMA on, mode 5
    .word 0x8230                    | plane A $C000
    .word 0x832C                    | window $B000
    .word 0x8407                    | plane B $E000
    .word 0x8578                    | sprites $F000
    .word 0x8700                    | backdrop: palette 0 colour 0
    .word 0x8A70                    | H-interrupt on line 112
    .word 0x8B00                    | full-screen scroll
    .word 0x8C81                    | 40 cells
    .word 0x8D3F                    | horizontal scroll $FC00
    .word 0x8F02
    .word 0x9001                    | planes 64 x 32
    .word 0x9100
    .word 0x9205                    | window: top 5 rows
    .word 0

colours:
    .word 0x0200, 0x000E, 0x0000, 0x00E0, 0x0000, 0x0E0E, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
    .word 0x0000, 0x0EEE, 0x0000, 0x0000, 0x00EE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

sprites:
    .word 0x0116, 0x0501, 0x2005, 0x00E4  | 2 x 2 cells at (100, 150), tiles 5-8
    .word 0x012A, 0x0000, 0x2001, 0x0148  | 1 x 1 cell at (200, 170), tile 1
