| A large image for measuring generation and compile time: 2,000 routines of
| 35 instructions each (70,000 in all) with the usual mix of moves,
| arithmetic, memory operands, branches, loops and calls. Not run.
    .include "gen_vectors.inc"
    GEN_VECTORS "GEN STRESS TEST ROM"

    .org 0x200-0x200
    .globl _start
_start:
reset:
    move.w  #0x2700, sr
    lea     0xFFFE00, a7
    jsr     stress_first
    bra.s   reset
gen_unexpected:
    stop    #0x2700
    bra.s   gen_unexpected

    .org 0x1A7A-0x200
    rte

    .org 0xC000-0x200
    rte
stress_first:
    .rept 2000
1:  movem.l d0-d3/a0-a1, -(a7)
    lea     0xFF8000, a0
    move.w  (a0)+, d0
    add.w   d0, d1
    move.w  d1, 4(a0)
    lsl.w   #2, d0
    andi.w  #0x3FF, d0
    cmpi.w  #0x200, d0
    bcs.s   2f
    subi.w  #0x100, d0
2:  tst.b   d0
    beq.s   3f
    move.l  d0, d2
    swap    d2
    ext.l   d2
    addx.l  d2, d3
3:  moveq   #3, d7
4:  add.l   d7, d3
    move.b  d3, (a0,d7.w)
    dbra    d7, 4b
    btst    #3, d0
    sne     d4
    mulu.w  d1, d2
    clr.l   (a0)
    move.w  (0xFFFF8010).w, d5
    or.w    d5, d4
    lsr.l   d0, d4
    neg.w   d4
    cmp.l   d4, d3
    bgt.s   5f
    move.l  d4, 8(a0)
5:  movem.l (a7)+, d0-d3/a0-a1
    bsr.w   1f
    rts
    .endr
1:  rts
