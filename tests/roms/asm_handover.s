| Hand-overs between translated and interpreted code that random programs
| found wrong, each as small as it goes. The byte at $FFFF00 (1..5, 0 means 1)
| picks the main loop; every pass mixes the frame count and the loop's D1 into
| a checksum on screen, so a freeze or another path changes the picture.
|   1. the vertical interrupt handler takes a TRAP whose handler pops SR and
|      returns with RTS, and every 16th frame resets the stack and jumps to the
|      loop without an RTE;
|   2. a routine takes a TRAP from the main loop, handled the same way;
|   3. PEA+PEA+RTS calls a routine that saves A7 and calls through a register
|      one that reloads A7 and jumps back into the first; that one goes on
|      with PEA and RTR into code that ends with RTR;
|   4. a routine reached by PEA and JMP calls one that drops its return and
|      jumps back, then returns with RTR from its own pushed words, below its
|      caller's return address;
|   5. RTR from pushed words goes to code no routine starts at, which reloads
|      the A7 the loop saved and jumps back into the loop; there a TRAP whose
|      handler, reached by a pushed address and RTS, returns with RTE.
    .include "common.inc"
    .include "show.inc"

    VECTORS _start, on_vblank, default_interrupt, on_trap
    HEADER "ASM HANDOVER TEST PROGRAM"

    .equ frames, 0xFF0000           | long, +1 per vertical interrupt
    .equ vflag, 0xFF0004            | byte, set by the vertical interrupt
    .equ count, 0xFF0005            | byte, frames to the next stack reset
    .equ saved_sp, 0xFF0008
    .equ traps, 0xFF000C            | long, TRAP #0 taken
    .equ results, 0xFF0100          | pass count, checksum, frames, traps
    .equ loop, 0xFFFF00

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    move.b  #16, (count).l
    moveq   #0, d0
    move.b  (loop).l, d0
    bne.s   1f
    moveq   #1, d0
    move.b  d0, (loop).l
1:  move.w  #0x2000, sr
    subq.w  #1, d0
    add.w   d0, d0
    move.w  loops(pc, d0.w), d0
    jmp     loops(pc, d0.w)
loops:
    .word s1_loop - loops, s2_loop - loops, s3_loop - loops, s4_loop - loops
    .word s5_loop - loops

| One pass's work: wait for the frame, count, mix D1 into the checksum, show.
pass:
    sf      (vflag).l
1:  tst.b   (vflag).l
    beq.s   1b
    move.l  (frames).l, d7
pass_work:
    addq.l  #1, (results).l
    move.l  (results + 4).l, d0
    rol.l   #3, d0
    add.l   d1, d0
    eor.l   d7, d0
    move.l  d0, (results + 4).l
    move.l  (frames).l, (results + 8).l
    move.l  (traps).l, (results + 12).l
    lea     results, a2
    move.w  #2 * 64 + 2, d3
    moveq   #3, d4
    bra     show_longs

| ---- 1. a handler's TRAP returns by RTS; every 16th frame a stack reset ----
s1_loop:
    move.w  #0x2000, sr
1:  bsr     pass
    addi.l  #0x11, d1
    bra.s   1b

| ---- 2. a TRAP from a routine, returned from by RTS --------------------------
s2_loop:
    bsr     pass
    bsr.s   s2_sub
    bra.s   s2_loop
s2_sub:
    move.l  d6, -(sp)
    addi.l  #0x1234, d6
    trap    #0
    move.l  (sp)+, d1
    add.l   d6, d1
    rts

| ---- 3. A7 reloaded across a call through a register -----------------------
s3_loop:
    bsr     pass
    pea     1f(pc)
    pea     s3_f2(pc)
    rts
1:  addi.l  #0x0BAD, d1
    bra.s   s3_loop
s3_f2:
    move.w  sr, -(sp)
    move.l  d6, -(sp)
    move.l  sp, (saved_sp).l
    jsr     s3_f4(pc)
    addi.l  #0x0BAD, d6             | not reached: s3_f6 goes on at s3_back
s3_back:
    addi.l  #0x4D87ADBF, d6
    pea     s3_next(pc)
    move.w  #0x000A, -(sp)
    rtr
    addi.l  #0x0BAD, d6             | not reached
s3_next:
    move.l  (sp)+, d1
    add.l   d6, d1
    rtr
s3_f4:
    lea     s3_f6(pc), a0
    jsr     (a0)
    addi.l  #0x0BAD, d6             | not reached
    rts
s3_f6:
    eori.l  #0xE5CDF1C2, d6
    movea.l (saved_sp).l, sp
    jmp     (s3_back).l

| ---- 4. RTR from words pushed below the caller's return address ------------
s4_loop:
    bsr     pass
    bsr.s   s4_sub
    bra.s   s4_loop
s4_sub:
    pea     1f(pc)
    jmp     (s4_far).l
1:  addi.l  #0x44, d1
    rts
s4_far:
    move.w  sr, -(sp)
    link    a6, #-8
    lea     s4_drop(pc), a0
    jsr     (a0)
    addi.l  #0x0BAD, d1             | not reached
s4_back:
    move.l  d7, d1
    unlk    a6
    rtr
s4_drop:
    addq.l  #4, sp
    jmp     (s4_back).l

| ---- 5. RTR to code no routine starts at, which reloads A7 -----------------
s5_loop:
    bsr     pass
    jsr     s5_f2(pc)
    addi.l  #0x0BAD, d1             | not reached
s5_c1:
    move.l  sp, (saved_sp).l
    pea     1f(pc)
    jmp     (s5_f5).l
1:  addi.l  #0x0BAD, d1             | not reached
s5_back:
    trap    #0
    addi.l  #0x55, d1
    bra.s   s5_loop
s5_trap:
    addq.l  #1, (traps).l
    rte
s5_f2:
    link    a6, #-8
    unlk    a6
    move.l  #s5_c1, (sp)
    rts
s5_f5:
    move.w  sr, -(sp)
    move.l  d1, -(sp)
    pea     s5_n6(pc)
    move.w  #0x001E, -(sp)
    rtr
    addi.l  #0x0BAD, d1             | not reached
s5_n6:
    movea.l (saved_sp).l, sp
    jmp     (s5_back).l

| ---- handlers ----------------------------------------------------------------
on_vblank:
    addq.l  #1, (frames).l
    st      (vflag).l
    cmpi.b  #1, (loop).l
    bne.s   2f
    trap    #0
    subq.b  #1, (count).l
    bne.s   2f
    move.b  #16, (count).l
    lea     0x00FFFE00, sp
    jmp     s1_loop
2:  rte

| TRAP #0 counts, drops the stacked SR and returns with RTS: the mask stays
| as it was when the TRAP was taken.
on_trap:
    cmpi.b  #5, (loop).l
    bne.s   1f
    move.l  #s5_trap, -(sp)         | loop 5: through a dispatcher, to an RTE
    rts
1:  addq.l  #1, (traps).l
    addq.l  #2, sp
    rts

    SHOW_ROUTINES
