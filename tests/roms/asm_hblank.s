| What the random programs' horizontal-interrupt handlers found, each loop as
| small as it goes. The byte at $FFFF00 (1..1, 0 means 1) picks the main loop;
| the counters of control.inc show every pass, so another path or another
| time changes the picture.
|   1. the vertical interrupt taken before a MOVEM of the horizontal handler,
|      whose handler resets A7 and restarts the loop: the MOVEM never runs, so
|      its time must not move the DRAM refresh on; the loop reads the HV
|      counter past the next refresh point.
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
    .word   r_main - loops

| The handlers each loop names in work RAM.
    .equ VBL_AT, 0xFF0050
    .equ HINT_AT, 0xFF0054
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

    SHOW_ROUTINES
