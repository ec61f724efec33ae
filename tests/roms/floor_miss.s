| A program whose frame work is reached only through computed calls whose
| targets the code generator cannot know (an address minus a bias kept in work
| RAM), so a translated build lacks those routines until an evidence round
| names them. The main loop calls `frame_work`, which waits for vertical blank
| by polling the VDP status, recolours palette 0, draws a tile row and calls a
| subroutine; the vertical-interrupt handler calls `vbl_extra` the same way
| (also while `frame_work` runs), and horizontal interrupts every 17 lines
| change the backdrop, so the picture shows where each interrupt landed.
    .include "common.inc"

    VECTORS _start, on_vblank, on_hblank
    HEADER "FLOOR MISS TEST ROM"

    .equ vdp_data, 0xC00000
    .equ vdp_ctrl, 0xC00004
    .equ vcount, 0xFFFF0000         | long, +1 per vertical interrupt
    .equ hcount, 0xFFFF0004         | word, +1 per horizontal interrupt
    .equ work_count, 0xFFFF0008     | long, +1 per frame_work call
    .equ bias, 0xFFFF000C           | long: what the computed targets carry
    .equ sum, 0xFFFF0010            | long, draw_row's running sum
    .equ bias_value, 0x00123456

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     vdp_ctrl, a5
    lea     vdp_data, a6
    move.w  #0x8004, (a5)
    move.w  #0x8164, (a5)           | display on, vertical interrupt on, mode 5
    move.w  #0x8230, (a5)           | plane A at $C000
    move.w  #0x8407, (a5)           | plane B at $E000
    move.w  #0x8700, (a5)
    move.w  #0x8A10, (a5)           | horizontal interrupt every 17 lines
    move.w  #0x8C81, (a5)           | 40 cells
    move.w  #0x8F02, (a5)           | auto-increment 2
    move.w  #0x9001, (a5)           | 64 x 32 cells
    lea     vcount, a0
    moveq   #7, d0
1:  clr.l   (a0)+
    dbf     d0, 1b
    move.l  #bias_value, (bias).l
    | Tiles 1 to 3: solid colours 1, 2 and 3.
    move.l  #0x40200000, (a5)       | VRAM $0020
    move.l  #0x11111111, d1
    moveq   #2, d2
2:  moveq   #7, d0
3:  move.l  d1, (a6)
    dbf     d0, 3b
    addi.l  #0x11111111, d1
    dbf     d2, 2b
    move.w  #0x8014, (a5)           | horizontal interrupt on
    move.w  #0x2000, sr

main:
    move.l  #frame_work+bias_value, d0
    sub.l   (bias).l, d0
    movea.l d0, a0
    jsr     (a0)
    bra.s   main

on_vblank:
    movem.l d0/a0, -(a7)
    move.l  #vbl_extra+bias_value, d0
    sub.l   (bias).l, d0
    movea.l d0, a0
    jsr     (a0)
    movem.l (a7)+, d0/a0
    rte

on_hblank:
    move.w  d0, -(a7)
    addq.w  #1, (hcount).l
    move.w  (hcount).l, d0
    andi.w  #3, d0
    ori.w   #0x8700, d0
    move.w  d0, (vdp_ctrl).l        | backdrop colour 0 to 3
    move.w  (a7)+, d0
    rte

| ---- reached only through computed calls ----------------------------------
    .org 0x1000
frame_work:
1:  move.w  (a5), d0                | out of vertical blank first
    btst    #3, d0
    bne.s   1b
2:  move.w  (a5), d0                | then until it starts
    btst    #3, d0
    beq.s   2b
    addq.l  #1, (work_count).l
    move.l  (work_count).l, d1
    move.w  #0x2700, sr
    move.l  #0xC0020000, (a5)       | CRAM entries 1 to 15
    moveq   #14, d7
3:  move.w  d1, d2
    mulu    #0x0123, d2
    andi.w  #0x0EEE, d2
    move.w  d2, (a6)
    addq.w  #1, d1
    dbf     d7, 3b
    move.w  #0x2000, sr
    bsr.w   draw_row
    rts

| A row of plane A: row = work_count mod 28, tiles from the running sum.
draw_row:
    move.l  (work_count).l, d0
    divu    #28, d0
    swap    d0
    andi.l  #0xFFFF, d0
    lsl.w   #7, d0
    ori.w   #0x4000, d0
    move.w  #0x2700, sr
    move.w  d0, (a5)
    move.w  #3, (a5)                | VRAM $C000 + row * 128
    move.l  (sum).l, d3
    moveq   #39, d7
1:  add.l   d7, d3
    move.l  d3, d0
    andi.w  #3, d0
    move.w  d0, (a6)
    dbf     d7, 1b
    move.l  d3, (sum).l
    move.w  #0x2000, sr
    rts

vbl_extra:
    addq.l  #1, (vcount).l
    move.l  #0x40000010, (vdp_ctrl).l  | VSRAM 0
    move.w  (vcount+2).l, (vdp_data).l
    move.w  #0x8700, (vdp_ctrl).l
    rts
