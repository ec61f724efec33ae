| Every instruction kind and addressing mode the translated code handles, run
| over a table of operand values. After each operation the result and SR go to
| a trace in work RAM, so the translated run and the interpreted run can be
| compared value by value.
    .include "gen_vectors.inc"
    GEN_VECTORS "GEN OPS TEST ROM"

    .equ trace, 0xFF1000
    .equ scratch, 0xFF0100

    .macro T op
    move.l  d0, d4
    \op
    move.l  d4, (a5)+
    move.w  sr, (a5)+
    .endm

    .macro M op     | memory operand at (a1) = scratch, seeded from d0
    move.l  d0, (a1)
    move.l  d1, 4(a1)
    \op
    move.l  (a1), (a5)+
    move.w  sr, (a5)+
    .endm

    GEN_STUBS

    .org 0x400-0x200
ops_main:
    lea     trace, a5
    lea     values(pc), a4
    moveq   #15, d6
1:  movem.l (a4)+, d0-d3
    move.w  d3, ccr
    lea     scratch, a1
    bsr.w   ops_alu
    bsr.w   ops_shift
    bsr.w   ops_bits
    bsr.w   ops_misc
    bsr.w   ops_modes
    dbf     d6, 1b
    rts

ops_alu:
    T "add.b d1, d4"
    T "add.w d1, d4"
    T "add.l d1, d4"
    T "sub.b d1, d4"
    T "sub.w d1, d4"
    T "sub.l d1, d4"
    T "and.w d1, d4"
    T "or.l d1, d4"
    T "eor.b d1, d4"
    T "cmp.w d1, d4"
    T "cmp.l d1, d4"
    T "cmp.b d1, d4"
    T "addi.w #0x7FFF, d4"
    T "subi.l #0x80000000, d4"
    T "andi.b #0x5A, d4"
    T "ori.w #0x8001, d4"
    T "eori.l #0xFFFF0000, d4"
    T "cmpi.b #0x80, d4"
    T "addq.w #8, d4"
    T "subq.l #1, d4"
    T "addx.l d1, d4"
    T "subx.w d1, d4"
    T "addx.b d1, d4"
    T "neg.w d4"
    T "negx.l d4"
    T "not.b d4"
    T "clr.w d4"
    T "tst.l d4"
    T "ext.w d4"
    T "ext.l d4"
    T "swap d4"
    T "mulu.w d1, d4"
    T "muls.w d1, d4"
    T "abcd d1, d4"
    T "sbcd d1, d4"
    T "nbcd d4"
    move.l  d1, d5
    ori.w   #1, d5
    T "divu.w d5, d4"
    T "divs.w d5, d4"
    T "divu.w #7, d4"
    T "divs.w #-3, d4"
    T "addx.l d0, d4"
    rts

ops_shift:
    T "asl.b #3, d4"
    T "asr.w #1, d4"
    T "lsl.l #8, d4"
    T "lsr.b #7, d4"
    T "rol.w #4, d4"
    T "ror.l #1, d4"
    T "roxl.b #2, d4"
    T "roxr.w #5, d4"
    T "asl.l d1, d4"
    T "asr.b d1, d4"
    T "lsl.w d2, d4"
    T "lsr.l d2, d4"
    T "rol.b d1, d4"
    T "ror.w d2, d4"
    T "roxl.l d1, d4"
    T "roxr.b d2, d4"
    M "asl.w (a1)"
    M "lsr.w 2(a1)"
    M "roxl.w (a1)"
    rts

ops_bits:
    T "btst d1, d4"
    T "bchg d1, d4"
    T "bclr d2, d4"
    T "bset d1, d4"
    T "btst #17, d4"
    T "bchg #3, d4"
    T "bset #20, d4"
    T "bclr #31, d4"
    M "btst d1, (a1)"
    M "bchg d1, (a1)"
    M "bset #6, 1(a1)"
    M "bclr #1, 3(a1)"
    T "seq d4"
    T "shi d4"
    T "slt d4"
    M "sge (a1)"
    M "tas 2(a1)"
    rts

ops_misc:
    move.l  d0, d4
    exg     d4, d2
    exg     d4, d2
    move.l  d4, (a5)+
    movea.l a1, a2
    exg     a2, a3
    exg     d4, a3
    move.l  d4, (a5)+
    movea.w d1, a2
    move.l  a2, (a5)+
    movea.l d2, a2
    move.l  a2, (a5)+
    lea     0x10(a1), a2
    adda.w  d1, a2
    move.l  a2, (a5)+
    suba.l  d0, a2
    move.l  a2, (a5)+
    cmpa.w  d1, a2
    move.w  sr, (a5)+
    cmpa.l  d2, a2
    move.w  sr, (a5)+
    addq.l  #3, a2
    subq.w  #5, a2
    move.l  a2, (a5)+
    pea     0x1234(a1)
    move.l  (a7)+, (a5)+
    link    a6, #-16
    move.l  a6, (a5)+
    move.l  d0, -4(a6)
    unlk    a6
    move.l  a7, (a5)+
    movem.l d0-d3/a1, -(a7)
    moveq   #0, d0
    moveq   #0, d1
    movem.l (a7)+, d0-d3/a1
    movem.w d0-d2, (a1)
    movem.w (a1), d5/d7/a2-a3
    movem.l d5/d7/a2-a3, (a5)
    lea     16(a5), a5
    move.l  d6, -(a7)
    move.w  (a7)+, d5
    move.w  (a7)+, d5
    move.l  d5, (a5)+
    move.b  d0, -(a7)
    move.b  (a7)+, d5
    move.l  d5, (a5)+
    move.l  #0xF0, d5
    move.w  d5, ccr
    move.w  sr, (a5)+
    ori.b   #0x11, ccr
    move.w  sr, (a5)+
    andi.b  #0xF5, ccr
    move.w  sr, (a5)+
    eori.b  #0x0F, ccr
    move.w  sr, (a5)+
    move.w  d3, ccr
    moveq   #3, d5
2:  addq.w  #1, d4
    cmp.w   d1, d4
    dbeq    d5, 2b
    move.l  d4, (a5)+
    move.l  d5, (a5)+
    move.w  sr, (a5)+
    moveq   #1, d5
    andi.w  #3, d5
    add.w   d5, d5
    add.w   d5, d5
    lea     misc_jumps(pc), a2
    jsr     (a2, d5.w)
    move.l  d4, (a5)+
    move.l  d0, (a1)
    move.l  d1, 4(a1)
    lea     4(a1), a2
    lea     8(a1), a3
    abcd    -(a2), -(a3)
    subq.l  #1, a2          | word operands at even addresses: odd ones take the address error
    subq.l  #1, a3
    addx.w  -(a2), -(a3)
    subx.b  -(a2), -(a3)
    move.w  sr, (a5)+
    move.l  (a1), (a5)+
    move.l  4(a1), (a5)+
    movea.l a1, a2
    movea.l a1, a3
    cmpm.w  (a2)+, (a3)+
    cmpm.l  (a2)+, (a3)+
    move.w  sr, (a5)+
    move.l  a3, (a5)+
    rts
    .org 0x1000-0x200
misc_jumps:
    bra.w   mj0
    bra.w   mj1
mj0:
    moveq   #10, d4
    rts
mj1:
    moveq   #11, d4
    rts

ops_modes:
    move.l  d0, (a1)
    move.l  d1, 4(a1)
    move.l  d2, 8(a1)
    movea.l a1, a2
    move.w  (a2)+, d4
    add.w   (a2)+, d4
    sub.l   (a2)+, d4
    move.l  d4, (a5)+
    move.l  a2, (a5)+
    and.w   -(a2), d4
    or.b    -(a2), d4
    move.l  d4, (a5)+
    move.l  a2, (a5)+
    moveq   #4, d5
    move.w  2(a1,d5.w), d4
    movea.w #2, a3
    add.l   (a1,a3.l), d4
    move.l  d4, (a5)+
    add.w   d4, 6(a1)
    eor.l   d4, (a1)
    sub.b   d4, 9(a1)
    move.l  (a1), (a5)+
    move.l  4(a1), (a5)+
    move.l  8(a1), (a5)+
    move.w  d0, (scratch+0x20).l
    move.w  (0xFFFF0120).w, d4
    move.l  d4, (a5)+
    move.w  d1, (0x0120).w        | ROM: the bus ignores the write
    move.w  pc_data(pc), d4
    move.b  pc_data+1(pc,d5.w), d4
    move.l  d4, (a5)+
    addq.l  #1, (a1)
    subq.b  #1, 3(a1)
    neg.l   (a1)
    not.w   (a1)+
    clr.b   (a1)+
    addq.l  #1, a1          | back to an even address for the word
    clr.w   -(a1)
    subq.l  #2, a1
    move.l  (a1), (a5)+
    move.l  a1, (a5)+
    clr.l   4(a1)
    move.l  4(a1), (a5)+
    tst.b   (a1)
    move.w  sr, (a5)+
    cmpi.w  #0x1234, 2(a1)
    move.w  sr, (a5)+
    addi.l  #0x10001, 8(a1)
    move.l  8(a1), (a5)+
    move.w  #0x1F, ccr
    move.w  sr, (a5)+
    move.w  d3, ccr
    move.w  sr, d4
    move.l  d4, (a5)+
    move.w  sr, (a1)
    move.w  (a1), (a5)+
    rts

pc_data:
    .word   0x8001, 0x7FFE, 0x0102, 0xF0F0, 0x1357

values:
    .long 0x00000000, 0x00000000, 0x00000000, 0x00
    .long 0xFFFFFFFF, 0x00000001, 0x00000003, 0x1F
    .long 0x80000000, 0x80000000, 0x0000001F, 0x10
    .long 0x7FFFFFFF, 0xFFFFFFFF, 0x00000020, 0x04
    .long 0x00008000, 0x00007FFF, 0x00000021, 0x01
    .long 0x00000080, 0x0000007F, 0x0000003F, 0x02
    .long 0x12345678, 0x9ABCDEF0, 0x00000007, 0x08
    .long 0x00990099, 0x00010001, 0x00000010, 0x11
    .long 0x0000FFFF, 0x00000010, 0x00000040, 0x15
    .long 0xDEADBEEF, 0x0000000F, 0x00000011, 0x0A
    .long 0x00050000, 0x00000003, 0x00000008, 0x1B
    .long 0xFFFF8000, 0xFFFFFFFE, 0x00000009, 0x00
    .long 0x00000001, 0x00000100, 0x0000000F, 0x1F
    .long 0x55555555, 0xAAAAAAAA, 0x0000001E, 0x13
    .long 0x40000000, 0x00004000, 0x00000002, 0x06
    .long 0x0000FF00, 0x00000029, 0x00000030, 0x19

    .org 0x1A7A-0x200
vblank:
    rte

    .org 0xC000-0x200
hblank:
    rte
