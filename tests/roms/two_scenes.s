| Two scenes for the save-state tests, switched by Start on pad 1.
|  - scene 1 waits for each frame with STOP one call deep, then counts its
|    progress at $FF0010 one call deep;
|  - scene 2 never waits: three calls deep it runs a loop longer than a
|    frame, so frames end inside that routine; its progress is at $FF0014;
|  - the vertical interrupt counts frames ($FF0000), reads the pad ($FF0008),
|    scrolls plane A by the progress of the scene that runs, sets the
|    backdrop colour, and plays a PSG tone per scene that follows the
|    progress and an FM note keyed every 16 frames.
    .include "gen_vectors.inc"
    GEN_VECTORS "TWO SCENES TEST ROM"

    .equ vdp_data, 0xC00000
    .equ vdp_ctrl, 0xC00004
    .equ psg, 0xC00011
    .equ ym_addr, 0xA04000
    .equ ym_data, 0xA04001
    .equ pad_data, 0xA10003
    .equ pad_ctrl, 0xA10009
    .equ frames, 0xFF0000
    .equ pad_word, 0xFF0008
    .equ pad_prev, 0xFF000A
    .equ scene, 0xFF000C
    .equ progress1, 0xFF0010
    .equ progress2, 0xFF0014
    .equ checksum, 0xFF0018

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
2:  move.l  #0xC0000000, (a0)           | palette 0
    lea     colours(pc), a2
    moveq   #15, d7
3:  move.w  (a2)+, (a1)
    dbra    d7, 3b
    move.l  #0x40200000, (a0)           | tile 1: stripes of colours 1 and 2
    moveq   #3, d7
4:  move.l  #0x11111111, (a1)
    move.l  #0x22222222, (a1)
    dbra    d7, 4b
    move.l  #0x40000003, (a0)           | plane A ($C000): tile 1 on even columns
    move.w  #64*32-1, d7
5:  move.w  d7, d0
    andi.w  #1, d0
    move.w  d0, (a1)
    dbra    d7, 5b

    move.b  #0x40, (pad_ctrl).l
    move.b  #0x40, (pad_data).l

    lea     fm_table(pc), a2
6:  move.b  (a2)+, d0
    beq.s   7f
    move.b  d0, (ym_addr).l
    move.b  (a2)+, (ym_data).l
    bra.s   6b
7:  move.b  #0x90, (psg).l              | tone 0 audible

    moveq   #0, d0
    move.l  d0, (frames).l
    move.l  d0, (pad_word).l
    move.l  d0, (scene).l
    move.l  d0, (progress1).l
    move.l  d0, (progress2).l
    move.l  d0, (checksum).l
    move.w  #0x8174, (a0)               | display on, V-interrupt on
    move.w  #0x2000, sr

main_loop:
    tst.w   (scene).l
    bne.s   8f
    bsr     wait_frame
    bsr     scene1_step
    bra.s   9f
8:  bsr     scene2_outer
9:  bsr     check_start
    bra.s   main_loop

wait_frame:
    stop    #0x2000
    rts

scene1_step:
    addq.l  #1, (progress1).l
    rts

scene2_outer:
    bsr     scene2_middle
    addq.l  #1, (progress2).l
    rts

scene2_middle:
    move.l  (checksum).l, d6
    bsr     scene2_heavy
    move.l  d6, (checksum).l
    rts

| About 160,000 cycles: more than a frame.
scene2_heavy:
    move.w  #6000, d7
10: add.l   d7, d6
    eor.l   d7, d6
    rol.l   #1, d6
    dbra    d7, 10b
    addq.l  #1, (progress2).l
    rts

| Start pressed since the last look: the other scene.
check_start:
    move.w  (pad_word).l, d0
    move.w  (pad_prev).l, d1
    move.w  d0, (pad_prev).l
    not.w   d1
    and.w   d1, d0
    btst    #7, d0
    beq.s   11f
    eori.w  #1, (scene).l
11: rts

fm_table:
    .byte 0x22, 0x00, 0x27, 0x00, 0x28, 0x00
    .byte 0x30, 0x01, 0x34, 0x01, 0x38, 0x01, 0x3C, 0x01
    .byte 0x40, 0x20, 0x44, 0x30, 0x48, 0x30, 0x4C, 0x10
    .byte 0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F
    .byte 0x80, 0x0F, 0x84, 0x0F, 0x88, 0x0F, 0x8C, 0x0F
    .byte 0xB0, 0x07, 0xB4, 0xC0, 0xA4, 0x22, 0xA0, 0x69
    .byte 0x00
    .even

reg_table:
    .word 0x8004, 0x8134, 0x8230, 0x8334, 0x8407, 0x856C, 0x8700, 0x8A00
    .word 0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200
    .word 0

colours:
    .word 0x0000, 0x000E, 0x00E0, 0x0E00, 0x0EEE, 0x00EE, 0x0888, 0x0E0E
    .word 0, 0, 0, 0, 0, 0, 0, 0

    .org 0x1A7A-0x200
on_vblank:
    movem.l d0-d2/a0-a1, -(a7)
    lea     vdp_ctrl, a0
    lea     vdp_data, a1
    addq.l  #1, (frames).l
    move.l  (frames).l, d2

    move.l  (progress1).l, d0
    tst.w   (scene).l
    beq.s   1f
    move.l  (progress2).l, d0
1:  move.l  #0x40000010, (a0)           | VSRAM 0: plane A scrolls with progress
    move.w  d0, (a1)
    move.w  #0x8700, d1                 | backdrop: colour 1 + scene, 2 + scene
    add.w   (scene).l, d1
    addq.w  #1, d1
    move.w  d1, (a0)

    | PSG tone 0: period from the progress and the scene.
    move.w  d0, d1
    andi.w  #0x3F, d1
    addi.w  #0x80, d1
    tst.w   (scene).l
    beq.s   2f
    addi.w  #0x100, d1
2:  move.w  d1, d0
    andi.b  #0x0F, d0
    ori.b   #0x80, d0
    move.b  d0, (psg).l
    lsr.w   #4, d1
    andi.b  #0x3F, d1
    move.b  d1, (psg).l

    | FM channel 1 keyed on for 8 frames of every 16.
    move.b  #0x28, (ym_addr).l
    btst    #3, d2
    beq.s   3f
    move.b  #0xF0, (ym_data).l
    bra.s   4f
3:  move.b  #0x00, (ym_data).l
4:
    | Pad: TH high gives up/down/left/right/B/C, TH low A and Start.
    move.b  #0x40, (pad_data).l
    nop
    move.b  (pad_data).l, d1
    move.b  #0x00, (pad_data).l
    nop
    move.b  (pad_data).l, d0
    move.b  #0x40, (pad_data).l
    andi.w  #0x3F, d1
    andi.w  #0x30, d0
    lsl.w   #2, d0
    or.w    d0, d1
    not.b   d1
    andi.w  #0xFF, d1
    move.w  d1, (pad_word).l
    movem.l (a7)+, d0-d2/a0-a1
    rte

    .org 0xC000-0x200
on_hblank:
    rte
gen_unexpected:
    stop    #0x2700
    bra.s   gen_unexpected
