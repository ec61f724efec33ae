| The exception-taking and peripheral instructions: MOVEP in both sizes and
| directions, CHK within and outside its bounds, TRAPV with and without V,
| TRAP #n through its vector (nested, and with a handler that moves the
| return address on), RESET and a privilege violation taken in user mode.
| Values go to a trace in work RAM, so the translated run and the interpreted
| run can be compared value by value; a few land at fixed addresses that the
| test checks against hand-computed values.
    .equ trace, 0xFF1000
    .equ scratch, 0xFF0100     | MOVEP area
    .equ counts, 0xFF0080      | handler counters: TRAP #0, TRAP #1, TRAPV, CHK, privilege (words)
    .equ frames, 0xFF00A0      | stacked SR of each CHK exception, in order (words)
    .equ frames_at, 0xFF009E   | offset of the next one
    .equ ram_handler, 0xFF0400 | TRAP #3's handler, copied to work RAM

    .include "gen_vectors.inc"
    GEN_VECTORS "GEN ISA TEST ROM", chk_handler, trapv_handler, priv_handler, trap0_handler, trap1_handler, trap2_handler, ram_handler

    GEN_STUBS

    .org 0x400-0x200
isa_main:
    lea     trace, a5
    lea     scratch, a0
    | MOVEP: long and word out, both back in, a word over untouched bytes
    move.l  #0x12345678, d0
    movep.l d0, 0(a0)
    movep.w d0, 9(a0)
    movep.l 0(a0), d1
    moveq   #-1, d2
    movep.w 9(a0), d2
    moveq   #-1, d3
    movep.w 1(a0), d3
    move.l  d1, (a5)+
    move.l  d2, (a5)+
    move.l  d3, (a5)+
    lea     -0x100(a0), a1
    movep.l 0x100(a1), d4          | negative base, positive displacement
    move.l  d4, (a5)+
    | TRAP #0: the handler records its frame and returns after the TRAP
    moveq   #5, d4
    move.w  #0x0015, ccr
    trap    #0
    move.w  sr, (a5)+
    | TRAP #1: the handler calls a routine and takes a CHK inside
    trap    #1
    move.l  d4, (a5)+
    | TRAPV, not taken and taken
    move.w  #0x0000, ccr
    trapv
    move.w  #0x0002, ccr
    trapv
    move.w  sr, (a5)+
    | CHK: within bounds, above the bound, below zero, through memory
    moveq   #5, d0
    move.w  #0x0008, ccr
    chk     #10, d0
    move.w  sr, (a5)+
    moveq   #20, d0
    chk     #10, d0
    move.w  sr, (a5)+
    moveq   #-3, d0
    chk     #10, d0
    move.w  sr, (a5)+
    move.w  #-5, (a0)
    moveq   #0, d0
    chk     (a0)+, d0              | 0 above -5
    move.l  a0, (a5)+
    subq.l  #2, a0
    move.w  #0x7FFF, d1
    moveq   #0, d0
    chk     d1, d0                 | zero within bounds
    move.w  sr, (a5)+
    | RESET touches only the external devices
    reset
    move.w  sr, (a5)+
    | user mode: MOVE to SR is a privilege violation; the handler sets S in
    | the stacked SR, so the MOVE runs again in supervisor mode
    andi.w  #0xDFFF, sr
    move.w  sr, (a5)+
    move.w  #0x2700, sr
    move.w  sr, (a5)+
    bsr.w   isa_skip
    | TRAP #3's handler runs from work RAM
    lea     ram_trap(pc), a0
    lea     ram_handler, a1
    moveq   #(ram_trap_end - ram_trap) / 2 - 1, d0
1:  move.w  (a0)+, (a1)+
    dbf     d0, 1b
    move.w  #0x0004, ccr
    trap    #3
    move.w  sr, (a5)+
    move.l  d4, (a5)+
    move.l  a7, (a5)+
    rts

ram_trap:
    addq.l  #7, d4
    move.w  (a7), (a5)+
    rte
ram_trap_end:

chk_handler:
    addq.w  #1, counts+6
    move.w  frames_at, d7
    lea     frames, a6
    move.w  (a7), 0(a6,d7.w)        | the stacked SR
    addq.w  #2, frames_at
    move.l  2(a7), (a5)+            | the stacked PC
    rte

trapv_handler:
    addq.w  #1, counts+4
    move.w  (a7), (a5)+
    rte

priv_handler:
    addq.w  #1, counts+8
    move.l  2(a7), (a5)+
    ori.w   #0x2000, (a7)
    rte

trap0_handler:
    addq.w  #1, counts+0
    move.w  sr, (a5)+
    move.w  (a7), (a5)+
    move.l  2(a7), (a5)+
    addq.l  #1, d4
    rte

trap1_handler:
    addq.w  #1, counts+2
    bsr.s   trap1_sub
    moveq   #-1, d0
    chk     #3, d0
    rte
trap1_sub:
    add.l   d4, d4
    rts

trap2_handler:
    addq.l  #2, 2(a7)
    rte

    | TRAP #2's handler moves the return address past the word after the TRAP
    .org 0x800-0x200
isa_skip:
    trap    #2
    .word   0x4AFC
    .org 0x804-0x200
isa_after_skip:
    move.l  d4, (a5)+
    rts

    .org 0x1A7A-0x200
vblank:
    rte

    .org 0xC000-0x200
hblank:
    rte
