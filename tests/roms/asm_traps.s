| Exceptions a program takes on purpose, through its own vectors:
|  1. TRAP #0 as a system call: D0 picks the service from a table, the result
|     comes back in D1; TRAP #15 reports failure by setting the carry bit in
|     the stacked status register;
|  2. CHK.W against a bound, taken for values out of range: the handler counts
|     and clamps the value the interrupted code then uses;
|  3. TRAPV after additions that overflow now and then.
| The byte at $FFFF00 (poked before the first frame) picks the parts: bit n-1
| for part n, 0 for all. Each frame the main loop runs the parts, keeps the
| results at $FF0100 and shows them as tiles.
    .include "common.inc"
    .include "show.inc"

    .section .vectors,"a"
    .long 0x00FFFE00, _start
    .long stop_here, stop_here, stop_here, stop_here   | bus, address, illegal, zero divide
    .long on_chk, on_trapv
    .rept 20
    .long stop_here                 | privilege .. level 3
    .endr
    .long default_irq, stop_here, on_vblank, stop_here | levels 4-7
    .long on_trap0
    .rept 14
    .long stop_here
    .endr
    .long on_trap15
    .rept 16
    .long stop_here
    .endr

    HEADER "ASM TRAPS TEST PROGRAM"

    .equ frames, 0xFF0000
    .equ vflag, 0xFF0004
    .equ chk_count, 0xFF0010        | word
    .equ trapv_count, 0xFF0012      | word
    .equ results, 0xFF0100
    .equ parts, 0xFFFF00

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    tst.b   (parts).l
    bne.s   1f
    st      (parts).l
1:  move.w  #0x2000, sr
main_loop:
    WAIT_FRAME
    RUN_PART 0, part_trap
    RUN_PART 1, part_chk
    RUN_PART 2, part_trapv
    lea     results, a2
    move.w  #2 * 64 + 2, d3
    moveq   #5, d4
    bsr     show_longs
    bra.s   main_loop

| ---- 1. TRAP ------------------------------------------------------------------
part_trap:
    moveq   #0, d5
    moveq   #3, d6
1:  move.l  d6, d0                  | services 3, 2, 1, 0
    move.l  d7, d1
    trap    #0
    add.l   d1, d5
    rol.l   #3, d5
    dbf     d6, 1b
    move.l  d5, (results).l
    move.l  d7, d1
    andi.w  #7, d1
    trap    #15                     | fails for odd values
    scs     d0
    ext.w   d0
    swap    d0
    move.w  d1, d0
    move.l  d0, (results + 4).l
    rts

on_trap0:
    add.w   d0, d0
    add.w   d0, d0
    jmp     service_table(pc, d0.w)
service_table:
    bra.w   svc_0
    bra.w   svc_1
    bra.w   svc_2
    bra.w   svc_3
svc_0:
    addq.l  #7, d1
    rte
svc_1:
    not.l   d1
    rte
svc_2:
    swap    d1
    rte
svc_3:
    mulu.w  #3, d1
    rte

on_trap15:
    andi.w  #0xFFFE, (sp)           | the carry of the stacked SR: failure
    btst    #0, d1
    beq.s   1f
    ori.w   #1, (sp)
1:  lsl.w   #4, d1
    rte

| ---- 2. CHK ---------------------------------------------------------------------
| Values -4 .. 11 against the bound 7; out-of-range ones are counted and
| clamped to 0 by the handler.
part_chk:
    clr.w   (chk_count).l
    moveq   #0, d5
    move.l  d7, d0
    andi.w  #15, d0
    subq.w  #4, d0
    moveq   #11, d6
1:  moveq   #7, d1
    chk.w   d1, d0
    add.w   d0, d5
    lsl.l   #1, d5
    addq.w  #3, d0
    cmpi.w  #12, d0
    blt.s   2f
    subi.w  #16, d0
2:  dbf     d6, 1b
    move.w  (chk_count).l, d0
    swap    d0
    move.w  d5, d0
    move.l  d0, (results + 8).l
    move.l  d5, (results + 12).l
    rts

on_chk:
    addq.w  #1, (chk_count).l
    moveq   #0, d0
    rte

| ---- 3. TRAPV ---------------------------------------------------------------------
part_trapv:
    clr.w   (trapv_count).l
    move.l  d7, d0
    ror.l   #2, d0
    moveq   #7, d6
1:  addi.l  #0x30000000, d0
    trapv
    dbf     d6, 1b
    move.l  d0, (results + 16).l
    move.w  (trapv_count).l, d0
    move.l  d0, (results + 20).l
    rts

on_trapv:
    addq.w  #1, (trapv_count).l
    rte

on_vblank:
    addq.l  #1, (frames).l
    st      (vflag).l
default_irq:
    rte

stop_here:
    stop    #0x2700
    bra.s   stop_here

    SHOW_ROUTINES
