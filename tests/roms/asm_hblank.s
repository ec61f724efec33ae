| What the random programs' horizontal-interrupt handlers found, each loop as
| small as it goes. The byte at $FFFF00 (1..3, 0 means 1) picks the main loop;
| the counters of control.inc show every pass, so another path or another
| time changes the picture.
|   1. the vertical interrupt taken before a MOVEM of the horizontal handler,
|      whose handler resets A7 and restarts the loop: the MOVEM never runs, so
|      its time must not move the DRAM refresh on; the loop reads the HV
|      counter past the next refresh point;
|   2. a horizontal interrupt every line whose handler takes about a line:
|      when its RTE ends past the line's end, the next line's interrupt
|      comes before the interrupted loop's next instruction. The handler
|      reaches its end by a jump through work RAM, which the first build
|      misses: there the end runs on the interpreter floor;
|   3. the same handler over a main loop that calls nothing (its counters
|      in work RAM only): the floor's run ends at the handler's RTE, as a
|      translated RTE ends the handler, so each line's handler comes back
|      to the interrupted loop's native code instead of nesting in the last
|      one's floor run until a return unwinds them all.
    .include "common.inc"
    .include "show.inc"
    .include "control.inc"

    VECTORS _start, vbl_go, hint_go
    HEADER "ASM HBLANK TEST PROGRAM"

    .equ HVC, 0xC00008              | the VDP's HV counter

    CONTROL_START

main:
    PICK    loops
loops:
    .word   r_main - loops, l_main - loops, n_main - loops

| The handlers each loop names in work RAM.
    .equ VBL_AT, 0xFF0050
    .equ HINT_AT, 0xFF0054
    .equ L_END, 0xFF0058            | loop 2: where the handler's jump goes
vbl_go:
    move.l  (VBL_AT).l, -(sp)
    rts
hint_go:
    move.l  (HINT_AT).l, -(sp)
    rts

| ---- 1. a MOVEM the vertical interrupt sends elsewhere ------------------------
r_main:
    move.l  #r_vbl, (VBL_AT).l
    move.l  #r_hint, (HINT_AT).l
    move.w  #0x8014, (0xC00004).l   | horizontal interrupt on
    move.w  #0x8A00+199, (0xC00004).l | at line 200: its handler runs into the vertical blank
r_top:
    move.w  #0x2000, sr
    addq.l  #1, (PASSES).l
    moveq   #40, d0                 | past the refresh point after the restart
1:  dbf     d0, 1b
    add.w   (HVC).l, d6
    SHOW
    WAITV                           | ended by the restart
r_hint:
    addq.l  #1, (HCNT).l
1:  movem.l d0-d7/a0-a6, -(sp)
    movem.l (sp)+, d0-d7/a0-a6
    bra.s   1b
r_vbl:
    addq.l  #1, (FRAMES).l
    st      (VFLAG).l
    lea     STACK, sp
    jmp     (r_top).l

| ---- 2. a horizontal handler that ends past its line's end --------------------
| A pass of loops 2 and 3: D6 counts until the frame ends.
    .macro COUNT_TO_FRAME
    addq.l  #1, (PASSES).l
    move.l  (FRAMES).l, d0
1:  addq.l  #1, d6
    cmp.l   (FRAMES).l, d0
    beq.s   1b
    .endm

l_main:
    bsr.w   l_setup
    move.w  #0x2000, sr
l_loop:
    COUNT_TO_FRAME
    SHOW
    bra.s   l_loop
l_setup:
    move.l  #vbl_std, (VBL_AT).l
    move.l  #l_hint, (HINT_AT).l
    move.l  #l_end+1, (L_END).l     | odd: no address the generator takes for code
    move.w  #0x8014, (0xC00004).l   | horizontal interrupt on
    move.w  #0x8A00, (0xC00004).l   | every line
    rts
l_hint:
    addq.l  #1, (HCNT).l
    movem.w d0/a0, -(sp)
    move.w  (HCNT+2).l, d0          | 380 to 530 cycles, a line 488
    andi.w  #15, d0
    addi.w  #14, d0
1:  dbf     d0, 1b
    movea.l (L_END).l, a0
    jmp     -1(a0)
l_end:
    movem.w (sp)+, d0/a0
    rte

| ---- 3. the same handler over a main loop that calls nothing ------------------
n_main:
    bsr.w   l_setup
    move.w  #0x2000, sr
n_loop:
    COUNT_TO_FRAME
    move.l  d6, (RES+8).l
    bra.s   n_loop

    SHOW_ROUTINES
