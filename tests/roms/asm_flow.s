| Control transfers that hand-written games use and that no call graph shows:
|  1. a Duff's device: a computed jump into a run of MOVE.W (A0)+,(A1)+;
|  2. jumps made with PEA and RTS, into a table of targets and into a routine
|     whose RTS then comes back to a pushed label;
|  3. a routine that reloads A7 from a saved value and returns into the
|     middle of its caller (setjmp and longjmp);
|  4. a vertical-interrupt handler that calls through a register (JSR (A0))
|     into the middle of a routine, the target changing with the frame;
|  5. code copied to work RAM and run there, its immediate patched each frame;
|  6. a JMP (A0) through a table of addresses the program builds in work RAM,
|     which no reading of the image can recognise.
| The byte at $FFFF00 (poked before the first frame) picks the parts: bit n-1
| for part n, 0 for all. Each frame the main loop runs the parts, keeps the
| results at $FF0100 and shows them as tiles.
    .include "common.inc"
    .include "show.inc"

    VECTORS _start, on_vblank
    HEADER "ASM FLOW TEST PROGRAM"

    .equ frames, 0xFF0000           | long, +1 per vertical interrupt
    .equ vflag, 0xFF0004            | byte, set by the vertical interrupt
    .equ vhook, 0xFF0008            | long, what the interrupt calls
    .equ jmp_sp, 0xFF0010
    .equ jmp_pc, 0xFF0014
    .equ hook_sum, 0xFF0018         | word counters of the hooked routine
    .equ hook_sum2, 0xFF001A
    .equ src_buf, 0xFF0200          | 40 words
    .equ dst_buf, 0xFF0300
    .equ ram_code, 0xFF0400
    .equ ram_table, 0xFF0480        | 4 longs
    .equ results, 0xFF0100          | 6 longs
    .equ parts, 0xFFFF00

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    lea     src_buf, a0             | source words for the copies
    moveq   #39, d0
    move.w  #0x1357, d1
1:  move.w  d1, (a0)+
    mulu.w  #5, d1
    addq.w  #3, d1
    dbf     d0, 1b
    lea     ram_routine(pc), a0     | the routine that runs from work RAM
    lea     ram_code, a1
    move.w  #(ram_routine_end - ram_routine) / 2 - 1, d0
2:  move.w  (a0)+, (a1)+
    dbf     d0, 2b
    move.l  #hooked_mid, (vhook).l
    lea     ram_table, a0           | the RAM jump table, built backwards
    lea     rt_targets_end(pc), a1
    moveq   #3, d0
3:  move.l  -(a1), d1
    move.l  d1, (a0)+
    dbf     d0, 3b
    tst.b   (parts).l
    bne.s   4f
    st      (parts).l
4:  move.w  #0x2000, sr

main_loop:
    WAIT_FRAME
    RUN_PART 0, part_duff
    RUN_PART 1, part_pea
    RUN_PART 2, part_longjmp
    RUN_PART 4, part_ram_code
    RUN_PART 5, part_ram_table
    move.w  (hook_sum).l, d0
    swap    d0
    move.w  (hook_sum2).l, d0
    move.l  d0, (results + 12).l
    bsr     draw_results
    bra.s   main_loop

| ---- 1. Duff's device ------------------------------------------------------
| Copies 1 + frame % 40 words from src_buf to dst_buf: (n + 15) / 16 passes,
| the first entering the run of sixteen moves part-way.
part_duff:
    lea     src_buf, a0
    lea     dst_buf, a1
    move.l  d7, d0
    divu.w  #40, d0
    swap    d0                      | frame % 40
    addq.w  #1, d0
    move.w  d0, d2
    addi.w  #15, d2
    lsr.w   #4, d2
    subq.w  #1, d2                  | passes - 1
    neg.w   d0
    andi.w  #15, d0                 | moves skipped in the first pass
    add.w   d0, d0
    jmp     duff_run(pc, d0.w)
duff_run:
    .rept 16
    move.w  (a0)+, (a1)+
    .endr
    dbf     d2, duff_run
    move.l  a1, d0
    sub.l   #dst_buf, d0
    swap    d0
    move.w  -2(a1), d0
    move.l  d0, (results).l
    rts

| ---- 2. PEA and RTS -----------------------------------------------------------
| A jump to one of four targets by pushing its address and returning, and a
| call made by pushing a return label and jumping.
part_pea:
    move.l  d7, d0
    andi.w  #3, d0
    add.w   d0, d0
    add.w   d0, d0
    lea     pea_targets(pc), a0
    move.l  (a0, d0.w), -(sp)
    moveq   #0, d1
    rts                             | "jumps" to the chosen target
pea_t0:
    addi.l  #0x1111, d1
pea_t1:
    addi.l  #0x2020, d1
pea_t2:
    eori.l  #0x0F0F, d1
pea_t3:
    pea     pea_back(pc)
    jmp     pea_callee
pea_back:
    move.l  d1, (results + 4).l
    rts
pea_callee:
    add.l   d7, d1
    rol.l   #5, d1
    rts
pea_targets:
    .long pea_t0, pea_t1, pea_t2, pea_t3

| ---- 3. setjmp and longjmp ---------------------------------------------------
| part_longjmp saves its stack pointer and the address after the call, goes
| three calls deep, and the innermost routine reloads A7 and returns to the
| saved address in the middle of part_longjmp.
part_longjmp:
    moveq   #0, d3
    bsr.s   save_point
    tst.l   d0                      | here twice: 0 first, then the thrown value
    bne.s   came_back
    bsr.s   deep_1
    move.l  #0xBAD0BAD0, (results + 8).l  | not reached
    rts
came_back:
    add.l   d3, d0
    move.l  d0, (results + 8).l
    rts
save_point:
    move.l  sp, (jmp_sp).l
    move.l  (sp), (jmp_pc).l
    moveq   #0, d0
    rts
deep_1:
    addq.l  #1, d3
    bsr.s   deep_2
    addq.l  #8, d3                  | not reached
    rts
deep_2:
    move.l  d3, -(sp)
    addq.l  #2, d3
    bsr.s   deep_3
    move.l  (sp)+, d3               | not reached
    rts
deep_3:
    addq.l  #4, d3
    move.l  d7, d0
    ori.l   #0x100, d0
    movea.l (jmp_sp).l, sp          | unwind to part_longjmp's frame
    move.l  (jmp_pc).l, (sp)
    rts

| ---- 4. the hooked routine -----------------------------------------------------
| The vertical interrupt calls (vhook) with JSR (A0); the hook is hooked_mid
| on even frames and hooked_late on odd ones, both inside hooked_routine.
hooked_routine:
    addq.w  #1, (hook_sum2).l
hooked_mid:
    addq.w  #3, (hook_sum).l
hooked_late:
    addq.w  #1, (hook_sum).l
    rts

| ---- 5. code in work RAM ----------------------------------------------------------
| The routine copied to ram_code; the byte of its MOVEQ is patched with the
| frame before each call.
part_ram_code:
    move.b  d7, (ram_code + 1).l    | MOVEQ #frame, D0
    move.l  d7, d1
    jsr     (ram_code).l
    move.l  d0, (results + 16).l
    rts
ram_routine:
    moveq   #0, d0
    add.l   d1, d0
    lsl.l   #3, d0
    eor.w   #0x5A5A, d0
    swap    d0
    rts
ram_routine_end:

| ---- 6. a jump table in work RAM --------------------------------------------------
part_ram_table:
    move.l  d7, d0
    lsr.l   #1, d0
    andi.w  #3, d0
    add.w   d0, d0
    add.w   d0, d0
    lea     ram_table, a0
    movea.l (a0, d0.w), a0
    move.l  d7, d1
    jmp     (a0)
rt_3:
    addi.l  #0x31, d1
    bra.s   rt_done
rt_2:
    muls.w  #-3, d1
    bra.s   rt_done
rt_1:
    swap    d1
rt_0:
    not.b   d1
rt_done:
    move.l  d1, (results + 20).l
    rts
rt_targets:
    .long rt_3, rt_2, rt_1, rt_0    | copied in reverse: rt_0 first
rt_targets_end:

| ---- drawing and the interrupt ------------------------------------------------------
draw_results:
    lea     results, a2
    move.w  #2 * 64 + 2, d3
    moveq   #5, d4
    bsr     show_longs
    lea     dst_buf, a2             | the copied words, two to a row
    moveq   #9, d4
    bra     show_longs

on_vblank:
    movem.l d0-d1/a0, -(sp)
    addq.l  #1, (frames).l
    st      (vflag).l
    btst    #3, (parts).l
    beq.s   1f
    movea.l (vhook).l, a0
    jsr     (a0)
    move.l  #hooked_mid, d0         | the next frame's hook
    btst    #0, (frames + 3).l
    beq.s   2f
    move.l  #hooked_late, d0
2:  move.l  d0, (vhook).l
1:  movem.l (sp)+, d0-d1/a0
    rte

    SHOW_ROUTINES
