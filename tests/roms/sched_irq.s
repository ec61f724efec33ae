| Counts vertical and horizontal interrupts while waiting in STOP. The test
| pokes the set-up into work RAM before the first frame (the ROM leaves that
| byte pair alone): register 10 at $FFFF00 and flags at $FFFF01 (bit 0: take
| horizontal interrupts, waiting with STOP #$2000 instead of #$2500; bit 1:
| 30-row mode).
    .include "common.inc"

    VECTORS _start, on_vblank, on_hblank
    HEADER "SCHED IRQ TEST ROM"

    .equ vcount, 0xFF0000
    .equ hcount, 0xFF0004
    .equ cfg_r10, 0xFFFF00
    .equ cfg_flags, 0xFFFF01
    .equ vdp_ctrl, 0xC00004

    .globl _start
_start:
    move.w  #0x2700, sr
    clr.l   (vcount).l
    clr.l   (hcount).l
    lea     vdp_ctrl, a0
    move.w  #0x8C81, (a0)           | 40 cells
    moveq   #0, d0
    move.b  (cfg_r10).l, d0
    ori.w   #0x8A00, d0
    move.w  d0, (a0)                | H-interrupt counter reload
    move.w  #0x8164, d0             | display on, V-interrupt on, mode 5
    btst    #1, (cfg_flags).l
    beq.s   1f
    ori.w   #0x0008, d0             | 30 rows
1:  move.w  d0, (a0)
    btst    #0, (cfg_flags).l
    beq.s   vint_only
    move.w  #0x8014, (a0)           | H-interrupt on
hint_loop:
    stop    #0x2000
    bra.s   hint_loop
vint_only:
    move.w  #0x8004, (a0)
vint_loop:
    stop    #0x2500
    bra.s   vint_loop

on_vblank:
    addq.l  #1, (vcount).l
    rte

on_hblank:
    addq.l  #1, (hcount).l
    rte
