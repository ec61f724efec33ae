| Main loops that never return and go round through transfers no call graph
| mirrors, one pass a frame, each for as long as the program runs:
|  1. a state machine through a jump table (JMP d8(PC,Xn), as a C switch);
|  2. the way back to the loop's top pushed and taken by RTS;
|  3. a callee that replaces its return address with the loop's top;
|  4. a callee that drops its return address (ADDQ #4,SP) and jumps back;
|  5. two calls deep, A7 reloaded from a value saved at the top (longjmp);
|  6. a vertical-interrupt handler that resets the stack and jumps to the
|     main loop instead of returning with RTE;
|  7. a TRAP handler that drops its frame and jumps back to the loop;
|  8. a callee that pops its own return address and jumps to it;
|  9. the loop's way back through a jump stub and a dispatcher in work RAM;
| 10. a call that waits, then a recursion whose bottom waits again (a wait
|     reached by a tail transfer) and reloads A7, while every 32nd vertical
|     interrupt resets the stack and jumps to the loop's top without RTE;
| 11. a stage the loop calls, restarted by every 32nd vertical interrupt: A7
|     back to the stage's return address and a jump to its top, so the
|     loop's call lives on beneath until the stage returns.
| The byte at $FFFF00 (poked before the first frame) picks the loop, 1-11
| (0: the first). Each pass keeps a count and a checksum at $FF0100 and shows
| them as tiles.
    .include "common.inc"
    .include "show.inc"

    VECTORS _start, on_vblank, default_interrupt, on_trap
    HEADER "ASM STACK TEST PROGRAM"

    .equ frames, 0xFF0000           | long, +1 per vertical interrupt
    .equ vflag, 0xFF0004            | byte, set by the vertical interrupt
    .equ saved_sp, 0xFF0008
    .equ results, 0xFF0100          | pass count, checksum
    .equ ram_stub, 0xFF0400         | JMP s9_loop
    .equ ram_disp, 0xFF0410         | the dispatcher copied from ram_dispatch
    .equ s10_count, 0xFF000C        | byte, frames to the next stack reset
    .equ loop, 0xFFFF00

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    lea     ram_dispatch(pc), a0
    lea     ram_disp, a1
    moveq   #(ram_dispatch_end - ram_dispatch) / 2 - 1, d0
1:  move.w  (a0)+, (a1)+
    dbf     d0, 1b
    move.w  #0x4EF9, (ram_stub).l   | JMP (xxx).L
    move.l  #s9_loop, (ram_stub + 2).l
    tst.b   (s10_count).l
    bne.s   1f
    move.b  #32, (s10_count).l
1:  moveq   #0, d0
    move.b  (loop).l, d0
    bne.s   2f
    moveq   #1, d0
    move.b  d0, (loop).l
2:  move.w  #0x2000, sr
    subq.w  #1, d0
    add.w   d0, d0
    move.w  loops(pc, d0.w), d0
    jmp     loops(pc, d0.w)
loops:
    .word s1_loop - loops, s2_loop - loops, s3_loop - loops, s4_loop - loops
    .word s5_start - loops, s6_entry - loops, s7_loop - loops, s8_loop - loops
    .word s9_loop - loops, s10_loop - loops, s11_loop - loops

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
    lea     results, a2
    move.w  #2 * 64 + 2, d3
    moveq   #1, d4
    bra     show_longs

| ---- 1. a jump table -------------------------------------------------------
s1_loop:
    bsr     pass
    move.l  d7, d0
    andi.l  #3, d0
    add.l   d0, d0
    move.w  s1_table(pc, d0.l), d0
    jmp     s1_table + 2(pc, d0.w)
s1_table:
    .word s1_c0 - s1_table - 2, s1_c1 - s1_table - 2
    .word s1_c2 - s1_table - 2, s1_c3 - s1_table - 2
s1_c0:
    moveq   #0x11, d1
    bra.s   s1_loop
s1_c1:
    move.l  d7, d1
    lsl.l   #2, d1
    bra.s   s1_loop
s1_c2:
    move.l  #0x5A5A, d1
    bra.s   s1_loop
s1_c3:
    not.l   d1
    bra     s1_loop

| ---- 2. PEA and RTS back to the top ----------------------------------------
s2_loop:
    bsr     pass
    move.l  d7, d1
    pea     s2_loop(pc)
    rts

| ---- 3. a replaced return address ------------------------------------------
s3_loop:
    bsr     pass
    bsr.s   s3_sub
    move.l  #0xBAD00003, (results).l  | not reached
s3_sub:
    move.l  d7, d1
    addq.l  #3, d1
    move.l  #s3_loop, (sp)
    rts

| ---- 4. a dropped return address and a jump --------------------------------
s4_loop:
    bsr     pass
    bsr.s   s4_sub
    move.l  #0xBAD00004, (results).l  | not reached
s4_sub:
    move.l  d7, d1
    swap    d1
    addq.l  #4, sp
    jmp     s4_loop

| ---- 5. A7 reloaded two calls deep -----------------------------------------
s5_start:
    move.l  sp, (saved_sp).l
s5_loop:
    bsr     pass
    bsr.s   s5_a
    move.l  #0xBAD00005, (results).l  | not reached
s5_a:
    move.l  d7, -(sp)
    bsr.s   s5_b
    rts
s5_b:
    move.l  (sp), d1
    movea.l (saved_sp).l, sp
    bra.s   s5_loop

| ---- 6. the vertical interrupt resets the stack ------------------------------
| The handler goes to s6_entry with the stack reset; the loop only waits.
s6_entry:
    move.w  #0x2000, sr
    move.l  d7, d1
    bsr     pass_work
1:  addq.l  #1, d2
    bra.s   1b

| ---- 7. a TRAP handler that drops its frame ---------------------------------
s7_loop:
    bsr     pass
    move.l  d7, d1
    trap    #0
    move.l  #0xBAD00007, (results).l  | not reached
on_trap:
    addi.l  #0x77, d1
    addq.l  #6, sp
    bra.s   s7_loop

| ---- 8. a callee pops its return address and jumps to it -------------------
s8_loop:
    bsr     pass
    jsr     s8_sub
    bra.s   s8_loop
s8_sub:
    movea.l (sp)+, a1
    move.l  d7, d1
    addi.l  #0x88, d1
    jmp     (a1)

| ---- 9. through work RAM ---------------------------------------------------
| ram_dispatch, run from ram_disp, jumps through the stub at ram_stub.
s9_loop:
    bsr     pass
    move.l  d7, d1
    jmp     (ram_disp).l
ram_dispatch:
    addi.l  #9, d1
    lea     (ram_stub).l, a0
    jmp     (a0)
ram_dispatch_end:

| ---- 10. a stack reset while a wait reached by a tail transfer runs ----------
s10_loop:
    bsr     s10_wait
    move.l  (frames).l, d7
    move.l  sp, (saved_sp).l
    moveq   #2, d5
    bsr.s   s10_down
    move.l  #0xBAD0000A, (results).l  | not reached
s10_wait:
    sf      (vflag).l
1:  stop    #0x2000
    tst.b   (vflag).l
    beq.s   1b
    rts
s10_down:
    move.l  d5, -(sp)
    subq.l  #1, d5
    beq.s   1f
    bsr.s   s10_down
    addq.l  #4, sp
    rts
1:  jmp     s10_bottom
s10_bottom:
    sf      (vflag).l
1:  stop    #0x2000
    tst.b   (vflag).l
    beq.s   1b
    movea.l (saved_sp).l, sp
    move.l  (frames).l, d1
    add.l   d7, d1
    bsr     pass_work
    bra     s10_loop

| ---- 11. a stage restarted with its caller's level alive -------------------
s11_loop:
    bsr     s11_stage
    addq.l  #1, d6                  | stages finished
    bra.s   s11_loop
s11_stage:
    move.l  sp, (saved_sp).l        | where the stage's return address lies
s11_top:
    moveq   #7, d5
1:  bsr     s10_wait
    move.l  (frames).l, d7
    move.l  d6, d1
    bsr     pass_work
    dbf     d5, 1b
    rts

on_vblank:
    addq.l  #1, (frames).l
    st      (vflag).l
    cmpi.b  #6, (loop).l
    beq.s   1f
    cmpi.b  #11, (loop).l
    beq.s   3f
    cmpi.b  #10, (loop).l
    bne.s   2f
    subq.b  #1, (s10_count).l
    bne.s   2f
    move.b  #32, (s10_count).l
    lea     0x00FFFE00, sp
    jmp     s10_loop
2:  rte
3:  subq.b  #1, (s10_count).l
    bne.s   2b
    move.b  #32, (s10_count).l
    movea.l (saved_sp).l, sp
    jmp     s11_top
1:  lea     0x00FFFE00, sp
    move.l  (frames).l, d7
    jmp     s6_entry

    SHOW_ROUTINES
