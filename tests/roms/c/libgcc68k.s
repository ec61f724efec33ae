| The integer helpers gcc calls for -m68000 (the distribution's libgcc is
| built for a later CPU). Arguments on the stack, result in D0; D0/D1/A0/A1
| may be clobbered.

    .text
| unsigned long * unsigned long, low 32 bits, from 16 x 16 products.
    .globl __mulsi3
__mulsi3:
    move.w  4(sp), d0               | a high
    mulu.w  10(sp), d0              | * b low
    move.w  8(sp), d1               | b high
    mulu.w  6(sp), d1               | * a low
    add.w   d1, d0
    swap    d0
    clr.w   d0
    move.w  6(sp), d1               | a low
    mulu.w  10(sp), d1              | * b low
    add.l   d1, d0
    rts

| D0 / D1 unsigned: quotient in D0, remainder in D1. Shift and subtract.
udivmod:
    move.l  d2, -(sp)
    movea.l d1, a0
    moveq   #0, d1
    moveq   #31, d2
1:  add.l   d0, d0
    addx.l  d1, d1
    bcs.s   2f                      | the remainder went past 32 bits
    cmp.l   a0, d1
    bcs.s   3f
2:  sub.l   a0, d1
    addq.l  #1, d0
3:  dbf     d2, 1b
    move.l  (sp)+, d2
    rts

    .globl __udivsi3
__udivsi3:
    move.l  4(sp), d0
    move.l  8(sp), d1
    bsr.s   udivmod
    rts

    .globl __umodsi3
__umodsi3:
    move.l  4(sp), d0
    move.l  8(sp), d1
    bsr.s   udivmod
    move.l  d1, d0
    rts

| Signed: the quotient is negative when the signs differ, the remainder takes
| the dividend's sign. D2 bit 0 and bit 1 carry the two.
sdivmod:
    move.l  d2, -(sp)
    moveq   #0, d2
    tst.l   d0
    bpl.s   1f
    neg.l   d0
    moveq   #3, d2
1:  tst.l   d1
    bpl.s   2f
    neg.l   d1
    eori.b  #1, d2
2:  bsr.s   udivmod
    btst    #0, d2
    beq.s   3f
    neg.l   d0
3:  btst    #1, d2
    beq.s   4f
    neg.l   d1
4:  move.l  (sp)+, d2
    rts

    .globl __divsi3
__divsi3:
    move.l  4(sp), d0
    move.l  8(sp), d1
    bsr.s   sdivmod
    rts

    .globl __modsi3
__modsi3:
    move.l  4(sp), d0
    move.l  8(sp), d1
    bsr.s   sdivmod
    move.l  d1, d0
    rts
