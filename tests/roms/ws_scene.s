| Widescreen scene test program: a still gameplay scene for the widened
| picture, for the runs of the real executable.
|  - work RAM says "gameplay": the byte at $FFF325 is 0 and the word at
|    $FFF2FA is 1 (mode $FFF0B8 = 0, scene 0, no stream);
|  - plane B: 8-pixel columns alternately red (tile 1) and green (tile 2)
|    across the whole 64-cell plane, so the probes see both sides filled;
|  - window rows 0-15 (register 18 = 2): the HUD band, empty;
|  - sprites: a white one over x 312-319 and a blue one beside it at x 324
|    (row 100), and a blue one parked alone at x -40 (row 150).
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
    .ascii "WIDESCREEN SCENE TEST ROM"
    .org 0x50, 0x20
    .ascii "WIDESCREEN SCENE TEST ROM"
    .org 0x80, 0x20
    .ascii "GM 00000000-00"
    .word 0x0000
    .ascii "J"
    .org 0xA0, 0x20
    .long 0x00000000, 0x000FFFFF
    .long 0x00FF0000, 0x00FFFFFF
    .org 0xF0, 0x20
    .ascii "JUE"
    .org 0x100, 0x20
    .text

    .equ vdp_data, 0xC00000
    .equ vdp_ctrl, 0xC00004
    .equ frames, 0xFF0000

    .org 0x200-0x200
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
    move.l  #0xC0000000, (a0)           | CRAM palette 0
    lea     colours(pc), a2
    moveq   #7, d7
3:  move.w  (a2)+, (a1)
    dbra    d7, 3b

    | Tiles 1-4 solid in their own colour.
    move.l  #0x40200000, (a0)
    move.l  #0x11111111, d1
    moveq   #3, d6
4:  moveq   #7, d7
5:  move.l  d1, (a1)
    dbra    d7, 5b
    addi.l  #0x11111111, d1
    dbra    d6, 4b

    | Plane B ($E000): tiles 1, 2, 1, 2, ... on every row.
    move.l  #0x60000003, (a0)
    move.w  #32*32-1, d7
6:  move.w  #1, (a1)
    move.w  #2, (a1)
    dbra    d7, 6b

    | Sprites ($A800).
    move.l  #0x68000002, (a0)
    lea     sprites(pc), a2
    moveq   #11, d7
7:  move.w  (a2)+, (a1)
    dbra    d7, 7b

    | The scene's work RAM.
    clr.b   (0xFFF325).l
    move.w  #1, (0xFFF2FA).l
    clr.w   (0xFFF0B8).l

    move.w  #0x8174, (a0)               | display on, V-interrupt on
main_loop:
    stop    #0x2000
    bra.s   main_loop

reg_table:
    .word 0x8004                        | H-interrupt off
    .word 0x8134                        | display off, V-interrupt on, DMA on, mode 5
    .word 0x8230                        | plane A $C000 (empty)
    .word 0x832C                        | window $B000 (empty)
    .word 0x8407                        | plane B $E000
    .word 0x8554                        | sprites $A800
    .word 0x8700                        | backdrop: colour 0
    .word 0x8A00
    .word 0x8B00                        | full-screen scroll
    .word 0x8C81                        | 40 cells
    .word 0x8D2B                        | horizontal scroll $AC00 (zero)
    .word 0x8F02
    .word 0x9001                        | planes 64 x 32
    .word 0x9100
    .word 0x9202                        | window rows 0-15
    .word 0

colours:
    .word 0x0000, 0x000E, 0x00E0, 0x0E00, 0x0EEE, 0, 0, 0

| y + 128, size and link, tile, x + 128.
sprites:
    .word 100+128, 0x0001, 4, 312+128
    .word 100+128, 0x0002, 3, 324+128
    .word 150+128, 0x0000, 3, 128-40

    .org 0x1A7A-0x200
on_vblank:
    addq.l  #1, (frames).l
    rte

    .org 0xC000-0x200
on_hblank:
    rte
unexpected:
    stop    #0x2700
    bra.s   unexpected
