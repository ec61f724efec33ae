| The smallest test ROM: counts frames in work RAM and waits for each
| vertical interrupt with STOP, as a game's main loop does.
    .include "common.inc"

    VECTORS _start, on_vblank
    HEADER "HELLO TEST ROM"

    .equ frame_counter, 0xFF0000

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0xFF0000, a0
    move.w  #0x3FFF, d0
1:  clr.l   (a0)+
    dbra    d0, 1b
    move.w  #0x2500, sr
main_loop:
    stop    #0x2500
    bra.s   main_loop

on_vblank:
    addq.l  #1, (frame_counter).l
    rte
