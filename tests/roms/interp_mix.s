| A busy loop with the instruction mix of a game's frame code: table walks,
| arithmetic, tests and branches, calls, multi-register saves, a multiply.
| Runs forever without interrupts; the interpreter benchmark drives it.
    .include "common.inc"

    VECTORS _start
    HEADER "INTERP MIX TEST ROM"

    .equ counter, 0xFF0000
    .equ buffer, 0xFF0100

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0xFFFE00, a7
    moveq   #0, d1
    moveq   #0, d3
main_loop:
    lea     table(pc), a0
    lea     buffer, a1
    moveq   #63, d7
1:  move.w  (a0)+, d0
    add.w   d0, d1
    move.w  d1, (a1)+
    lsl.w   #2, d0
    andi.w  #0x3FF, d0
    cmpi.w  #0x200, d0
    bcs.s   2f
    subi.w  #0x100, d0
2:  tst.b   d0
    beq.s   3f
    bsr.s   mix_sub
3:  dbra    d7, 1b
    movem.l d0-d3/a0-a1, -(a7)
    mulu.w  d1, d2
    clr.l   d3
    movem.l (a7)+, d0-d3/a0-a1
    addq.l  #1, (counter).l
    bra.s   main_loop

mix_sub:
    move.l  d0, d2
    swap    d2
    ext.l   d2
    addx.l  d2, d3
    btst    #3, d0
    sne     d4
    move.b  d4, -(a1)
    addq.l  #1, a1
    rts

table:
    .rept 16
    .word 0x0123, 0x4567, 0x89AB, 0xCDEF
    .endr
