| Loops that poll the VDP status, in the shapes compilers and hand-written
| code give them, once a frame: the end and the start of the vertical blank
| (a word read, BTST on the register), horizontal blanks starting and ending
| (through an address register, a byte read masked with ANDI) and a fill's
| busy flag (BTST on the status byte in memory). The display width changes
| every frame, the horizontal interrupt comes every 21 lines and two
| overlapping sprites set the collision flag, which a read clears. After each
| wait the HV counter goes to work RAM, so the moment every loop ends is in
| the frame hashes.
    .include "gen_vectors.inc"
    GEN_VECTORS "GEN STATUS TEST ROM"

    .equ vdp_data, 0xC00000
    .equ vdp_ctrl, 0xC00004
    .equ vdp_hv, 0xC00008
    .equ frames, 0xFFFF8000         | word, +1 a frame
    .equ hints, 0xFFFF8002          | word, +1 a horizontal interrupt
    .equ vints, 0xFFFF8004          | word, +1 a vertical interrupt
    .equ marks, 0xFFFF8010          | HV counter after each wait


    .org 0x200-0x200                | reset
    .globl _start
_start:
    move.w  #0x2700, sr
    lea     (vdp_ctrl).l, a1
    lea     vdp_regs(pc), a0
    moveq   #5, d7
1:  move.w  (a0)+, (a1)
    dbf     d7, 1b
    lea     (frames).l, a0
    moveq   #15, d7
2:  clr.l   (a0)+
    dbf     d7, 2b
    move.l  #0x70000003, (a1)       | two sprites at $F000, one over the other
    lea     (vdp_data).l, a0
    moveq   #1, d7
    moveq   #1, d1
4:  move.w  #0x00B0, (a0)           | y
    move.w  d1, (a0)                | one cell, link
    move.w  #0x0001, (a0)           | pattern
    move.w  #0x00C0, (a0)           | x
    moveq   #0, d1
    dbf     d7, 4b
    move.w  #0x2000, sr
    bra.w   main
vdp_regs:
    .word 0x8014, 0x8174, 0x8578, 0x8A14, 0x8C81, 0x8F02

    .org 0x300-0x200
gen_unexpected:
    stop    #0x2700
    bra.s   gen_unexpected

| one turn per frame:
    .org 0x400-0x200
main:
    lea     (vdp_ctrl).l, a1
    lea     (marks).l, a2
    move.w  (frames).l, d0          | H32 on odd frames
    move.w  #0x8C81, d1
    btst    #0, d0
    beq.s   1f
    move.w  #0x8C00, d1
1:  move.w  d1, (a1)
wait_display:                       | the vertical blank ends
    move.w  (vdp_ctrl).l, d1
    btst    #3, d1
    bne.s   wait_display
    move.w  (vdp_hv).l, (a2)+

    moveq   #2, d7                  | three horizontal blanks
hblank_starts:
    move.w  (a1), d0
    btst    #2, d0
    beq.s   hblank_starts
    move.w  (vdp_hv).l, (a2)+
hblank_ends:
    move.b  1(a1), d0
    andi.b  #4, d0
    bne.s   hblank_ends
    move.w  (vdp_hv).l, (a2)+
    dbf     d7, hblank_starts

    move.w  #0x8F01, (a1)           | fill 384 bytes of patterns with colour 1
    move.w  #0x9380, (a1)
    move.w  #0x9401, (a1)
    move.w  #0x9780, (a1)
    move.l  #0x40000080, (a1)
    move.w  #0x1100, (vdp_data).l
    move.w  #0x8F02, (a1)
fill_busy:
    btst    #1, (vdp_ctrl+1).l
    bne.s   fill_busy
    move.w  (vdp_hv).l, (a2)+

wait_vblank:                        | the vertical blank starts
    move.w  (vdp_ctrl).l, d1
    btst    #3, d1
    beq.s   wait_vblank
    move.w  (vdp_hv).l, (a2)+
    addq.w  #1, (frames).l
    bra.w   main

| ---- vertical interrupt -----------------------------------------------------
    .org 0x1A7A-0x200
vblank:
    addq.w  #1, (vints).l
    rte

| ---- horizontal interrupt ---------------------------------------------------
    .org 0xC000-0x200
hblank:
    addq.w  #1, (hints).l
    rte
