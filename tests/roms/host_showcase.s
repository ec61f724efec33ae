| The host's test program: a known picture, motion, sound, pad reading and
| save RAM, for the runs of the real executable.
|  - plane A: four colour bars (red, green, blue, white, 80 pixels each) over
|    the top 13 cell rows; transparent below;
|  - plane B: a grey checkerboard that scrolls one pixel per frame both ways;
|  - 80 sprites of 8 x 8 below row 120 that move right one pixel per frame;
|  - FM channel 1 and PSG tone 0 switch on and off every 32 frames;
|  - the pad of port 1 is read every frame; the word at $FF0008 holds its
|    pressed buttons (bits: up 0, down 1, left 2, right 3, B 4, C 5, A 6,
|    Start 7);
|  - after frame 10 the 16 bytes $00..$0F go to save RAM at $200000 (512
|    bytes declared in the header).
    | Vectors at the fixed entries of the runtime (reset $000200, level 6
    | $001A7A, level 4 $00C000); the header declares save RAM.
    .section .vectors,"a"
    .long 0x00FFFE00
    .long 0x00000200
    .rept 26
    .long unexpected
    .endr
    .long 0x0000C000
    .long unexpected
    .long 0x00001A7A
    .long unexpected
    .rept 32
    .long unexpected
    .endr
    .section .header,"a"
    .ascii "SEGA MEGA DRIVE "
    .ascii "(C)TEST 2026.DEC"
    .ascii "HOST SHOWCASE TEST ROM"
    .org 0x50, 0x20
    .ascii "HOST SHOWCASE TEST ROM"
    .org 0x80, 0x20
    .ascii "GM 00000000-00"
    .word 0x0000
    .ascii "J"
    .org 0xA0, 0x20
    .long 0x00000000, 0x000FFFFF
    .long 0x00FF0000, 0x00FFFFFF
    .ascii "RA"
    .byte 0xF8, 0x20
    .long 0x00200000, 0x002001FF
    .org 0xF0, 0x20
    .ascii "JUE"
    .org 0x100, 0x20
    .text

    .equ vdp_data, 0xC00000
    .equ vdp_ctrl, 0xC00004
    .equ psg, 0xC00011
    .equ ym_addr, 0xA04000
    .equ ym_data, 0xA04001
    .equ pad_data, 0xA10003
    .equ pad_ctrl, 0xA10009
    .equ sram, 0x200000
    .equ frames, 0xFF0000
    .equ pad_word, 0xFF0008
    .equ sram_done, 0xFF000C
    .equ sprite_x, 0xFF0100

    .org 0x200-0x200
    .globl _start
_start:
    move.w  #0x2700, sr

    lea     vdp_ctrl, a0
    lea     vdp_data, a1
    lea     reg_table(pc), a2
2:  move.w  (a2)+, d0
    beq.s   3f
    move.w  d0, (a0)
    bra.s   2b
3:
    move.l  #0xC0000000, (a0)           | CRAM palette 0
    lea     colours(pc), a2
    moveq   #15, d7
4:  move.w  (a2)+, (a1)
    dbra    d7, 4b

    | Tiles 1-7 solid in their own colour; tile 8 a checker of 6 and 0.
    move.l  #0x40200000, (a0)
    move.l  #0x11111111, d1
    moveq   #6, d6
5:  moveq   #7, d7
6:  move.l  d1, (a1)
    dbra    d7, 6b
    addi.l  #0x11111111, d1
    dbra    d6, 5b
    moveq   #3, d7
7:  move.l  #0x66006600, (a1)
    move.l  #0x00660066, (a1)
    dbra    d7, 7b

    | Plane A ($C000): rows 0-12, tile 1 + column / 10.
    move.l  #0x40000003, (a0)
    moveq   #0, d1
pa_row:
    moveq   #0, d2
pa_col:
    moveq   #0, d3
    cmpi.w  #40, d2
    bcc.s   8f
    move.w  d2, d3
    divu.w  #10, d3
    andi.l  #0xFFFF, d3
    addq.w  #1, d3
8:  move.w  d3, (a1)
    addq.w  #1, d2
    cmpi.w  #64, d2
    bne.s   pa_col
    addq.w  #1, d1
    cmpi.w  #13, d1
    bne.s   pa_row

    | Plane B ($E000): tile 8 everywhere.
    move.l  #0x60000003, (a0)
    move.w  #64*32-1, d7
9:  move.w  #8, (a1)
    dbra    d7, 9b

    | Sprite x positions in RAM: 10 columns of 8.
    lea     sprite_x, a2
    moveq   #0, d1
10: move.w  d1, d2
    lsr.w   #3, d2
    mulu.w  #32, d2
    addi.w  #128, d2
    move.w  d2, (a2)+
    addq.w  #1, d1
    cmpi.w  #80, d1
    bne.s   10b

    | Pad port 1: TH as output.
    move.b  #0x40, (pad_ctrl).l
    move.b  #0x40, (pad_data).l

    | FM channel 1: algorithm 7, all operators audible, a held note.
    lea     fm_table(pc), a2
11: move.b  (a2)+, d0
    beq.s   12f
    move.b  d0, (ym_addr).l
    move.b  (a2)+, (ym_data).l
    bra.s   11b
12:
    | PSG tone 0 near 440 Hz, silent until the first switch.
    move.b  #0x8E, (psg).l
    move.b  #0x0F, (psg).l
    move.b  #0x9F, (psg).l

    move.w  #0x8174, (a0)               | display on, V-interrupt on
main_loop:
    bsr.s   wait_vblank
    bra.s   main_loop

| $000308: the frame wait, a routine of its own so that the co-simulation's
| wait address (GENESIS_COSIM_WAITVBL_PC) can name it.
wait_vblank:
    stop    #0x2000
    rts

fm_table:
    .byte 0x22, 0x00, 0x27, 0x00, 0x28, 0x00
    .byte 0x30, 0x01, 0x34, 0x01, 0x38, 0x01, 0x3C, 0x01
    .byte 0x40, 0x20, 0x44, 0x30, 0x48, 0x30, 0x4C, 0x10
    .byte 0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F
    .byte 0x60, 0x00, 0x64, 0x00, 0x68, 0x00, 0x6C, 0x00
    .byte 0x70, 0x00, 0x74, 0x00, 0x78, 0x00, 0x7C, 0x00
    .byte 0x80, 0x0F, 0x84, 0x0F, 0x88, 0x0F, 0x8C, 0x0F
    .byte 0xB0, 0x07, 0xB4, 0xC0, 0xA4, 0x22, 0xA0, 0x69
    .byte 0x00
    .even

reg_table:
    .word 0x8004                        | H-interrupt off
    .word 0x8134                        | display off, V-interrupt on, DMA on, mode 5
    .word 0x8230                        | plane A $C000
    .word 0x8334                        | window $D000 (unused)
    .word 0x8407                        | plane B $E000
    .word 0x856C                        | sprites $D800
    .word 0x8700                        | backdrop: colour 0
    .word 0x8A00
    .word 0x8B00                        | full-screen scroll
    .word 0x8C81                        | 40 cells
    .word 0x8D3F                        | horizontal scroll $FC00
    .word 0x8F02
    .word 0x9001                        | planes 64 x 32
    .word 0x9100
    .word 0x9200                        | no window
    .word 0

colours:
    .word 0x0000, 0x000E, 0x00E0, 0x0E00, 0x0EEE, 0x00EE, 0x0888, 0x0E0E
    .word 0, 0, 0, 0, 0, 0, 0, 0

    .org 0x1A7A-0x200
on_vblank:
    movem.l d0-d3/a0-a2, -(a7)
    lea     vdp_ctrl, a0
    lea     vdp_data, a1
    addq.l  #1, (frames).l
    move.l  (frames).l, d0

    | Scroll plane B right and down.
    move.l  #0x7C020003, (a0)
    move.w  d0, (a1)
    move.l  #0x40020010, (a0)
    move.w  d0, (a1)

    | Sprites: move right, wrap within 128..447, rewrite the table.
    lea     sprite_x, a2
    move.l  #0x58000003, (a0)
    moveq   #0, d1
sp_loop:
    move.w  (a2), d2
    addq.w  #1, d2
    cmpi.w  #448, d2
    bcs.s   1f
    move.w  #128, d2
1:  move.w  d2, (a2)+
    move.w  d1, d3
    andi.w  #7, d3
    lsl.w   #3, d3
    addi.w  #128+120, d3
    move.w  d3, (a1)                    | y
    move.w  d1, d3
    addq.w  #1, d3
    cmpi.w  #80, d3
    bne.s   2f
    moveq   #0, d3
2:  move.w  d3, (a1)                    | size 8 x 8, link
    move.w  d1, d3
    andi.w  #1, d3
    addq.w  #5, d3                      | tile 5 or 6
    move.w  d3, (a1)
    move.w  d2, (a1)                    | x
    addq.w  #1, d1
    cmpi.w  #80, d1
    bne.s   sp_loop

    | Sound: switch FM key and PSG volume every 32 frames.
    move.l  d0, d1
    andi.w  #31, d1
    bne.s   4f
    btst    #5, d0
    beq.s   3f
    move.b  #0x28, (ym_addr).l
    move.b  #0xF0, (ym_data).l
    move.b  #0x90, (psg).l
    bra.s   4f
3:  move.b  #0x28, (ym_addr).l
    move.b  #0x00, (ym_data).l
    move.b  #0x9F, (psg).l
4:
    | Pad: TH high gives up/down/left/right/B/C, TH low A and Start.
    move.b  #0x40, (pad_data).l
    nop
    move.b  (pad_data).l, d1
    move.b  #0x00, (pad_data).l
    nop
    move.b  (pad_data).l, d2
    move.b  #0x40, (pad_data).l
    andi.w  #0x3F, d1
    andi.w  #0x30, d2
    lsl.w   #2, d2
    or.w    d2, d1
    not.b   d1
    andi.w  #0xFF, d1
    move.w  d1, (pad_word).l

    | Save RAM once, after frame 10.
    tst.w   (sram_done).l
    bne.s   6f
    cmpi.l  #10, d0
    bcs.s   6f
    move.w  #1, (sram_done).l
    lea     sram, a2
    moveq   #0, d2
5:  move.b  d2, (a2)+
    addq.b  #1, d2
    cmpi.b  #16, d2
    bne.s   5b
6:
    movem.l (a7)+, d0-d3/a0-a2
    rte

    .org 0xC000-0x200
on_hblank:
    rte
unexpected:
    stop    #0x2700
    bra.s   unexpected
