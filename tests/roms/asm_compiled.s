| Shapes that C compilers and their start-up libraries leave and that
| hand-written games rarely do:
|  1. routines whose lowest instruction is not their entry: a loop head, and a
|     tail shared by two routines, placed before the code that branches to it;
|     one is called with JSR (d16,PC);
|  2. the horizontal-interrupt vector pointing at a JMP kept in work RAM
|     ($FF0056), the handler in ROM reading the H/V counter on every line, so
|     the JMP's own time shows in work RAM;
|  3. a call through a JMP stub in work RAM into a routine in work RAM that
|     reads the H/V counter, and a read after its return.
| The byte at $FFFF00 (poked before the first frame) picks the parts: bit n-1
| for part n, 0 for all. Each frame the main loop runs the parts, keeps the
| results at $FF0100 and shows them as tiles.
    .include "common.inc"
    .include "show.inc"

    VECTORS _start, on_vblank, 0xFF0056
    HEADER "ASM COMPILED SHAPES"

    .equ frames, 0xFF0000           | long, +1 per vertical interrupt
    .equ vflag, 0xFF0004            | byte, set by the vertical interrupt
    .equ hint_jmp, 0xFF0056         | JMP hint_handler, as the library keeps it
    .equ hv_sum, 0xFF0060           | long, H/V counter reads of the handler
    .equ hcount, 0xFF0064           | long, horizontal interrupts taken
    .equ ram_stub, 0xFF0400         | JMP ram_hv
    .equ ram_hv, 0xFF0410           | the routine run from work RAM
    .equ results, 0xFF0100          | 6 longs
    .equ parts, 0xFFFF00
    .equ vdp_ctrl, 0xC00004
    .equ vdp_hv, 0xC00008

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    move.w  #0x4EF9, (hint_jmp).l   | the interrupt's jump, written at start-up
    move.l  #hint_handler, (hint_jmp + 2).l
    move.w  #0x4EF9, (ram_stub).l
    move.l  #ram_hv, (ram_stub + 2).l
    lea     ram_routine(pc), a0
    lea     ram_hv, a1
    move.w  #(ram_routine_end - ram_routine) / 2 - 1, d0
1:  move.w  (a0)+, (a1)+
    dbf     d0, 1b
    tst.b   (parts).l
    bne.s   2f
    st      (parts).l
2:  btst    #1, (parts).l
    beq.s   3f
    lea     vdp_ctrl, a0
    move.w  #0x8A00, (a0)           | a horizontal interrupt on every line
    move.w  #0x8014, (a0)
3:  move.w  #0x2000, sr

main_loop:
    WAIT_FRAME
    RUN_PART 0, part_entry_above
    RUN_PART 2, part_ram_call
    move.l  (hv_sum).l, (results + 12).l
    move.l  (hcount).l, (results + 16).l
    bsr     draw_results
    bra.s   main_loop

| ---- 1. code below the entry ------------------------------------------------
sum_loop:                           | sum_to's loop, above its entry
    add.l   d0, d1
    rol.l   #3, d1
    dbf     d0, sum_loop
    bra.s   sum_done
sum_to:                             | D1 = a checksum of D0.W down to 0
    movem.l d2-d3, -(sp)
    moveq   #0, d1
    move.l  d0, d2
    bra.s   sum_loop
sum_done:
    eor.l   d2, d1
    movem.l (sp)+, d2-d3
    rts

store_tail:                         | the shared tail of clamp_low and clamp_high
    move.l  d0, (a0)
    addq.l  #1, d0
    rts
clamp_low:                          | D0 at least D1, stored at (A0)
    cmp.l   d1, d0
    bge.s   store_tail
    move.l  d1, d0
    bra.s   store_tail
clamp_high:                         | D0 at most D1, stored at (A0)
    cmp.l   d1, d0
    ble.s   store_tail
    move.l  d1, d0
    bra.s   store_tail

part_entry_above:
    move.l  d7, d0
    andi.w  #63, d0
    jsr     sum_to(pc)
    move.l  d1, (results).l
    move.l  d7, d0
    andi.w  #31, d0
    moveq   #12, d1
    lea     results + 4, a0
    bsr     clamp_low
    moveq   #20, d1
    lea     results + 8, a0
    bra     clamp_high

| ---- 2. the interrupt's jump in work RAM ------------------------------------
hint_handler:
    move.l  d0, -(sp)
    move.w  (vdp_hv).l, d0
    add.w   d0, (hv_sum + 2).l
    addq.l  #1, (hcount).l
    move.l  (sp)+, d0
    rte

| ---- 3. a call into work RAM through a stub ----------------------------------
part_ram_call:
    jsr     (ram_stub).l
    move.w  (vdp_hv).l, d1
    swap    d0
    move.w  d1, d0
    move.l  d0, (results + 20).l
    rts
ram_routine:
    move.w  (vdp_hv).l, d0
    nop
    mulu.w  d0, d0
    move.w  (vdp_hv).l, d0
    rts
ram_routine_end:

| ---- drawing and the interrupt ------------------------------------------------------
draw_results:
    lea     results, a2
    move.w  #2 * 64 + 2, d3
    moveq   #5, d4
    bra     show_longs

on_vblank:
    addq.l  #1, (frames).l
    st      (vflag).l
    rte

    SHOW_ROUTINES
