| Preemptive task switching by the vertical interrupt: every frame its handler
| swaps A7 between two stacks and RTEs into the other task's frame. Task B's
| stack starts with a frame built at set-up, below task A's; task B only counts
| (XCNT) and waits for the frame; no registers are saved. The counters of
| control.inc show every pass of task A. With the byte at $FFFF00 set, task
| B's stack lies above task A's and the handler reaches the switch through a
| pointer in work RAM, so a first build runs the switch and its RTE on the
| interpreter's floor, every frame.
    .include "common.inc"
    .include "show.inc"
    .include "control.inc"

    VECTORS _start, h_vbl, hint_std
    HEADER "ASM VBL TASKS TEST PROGRAM"

    .equ SLOT, 0xFF0080             | the A7 of the task not running
    .equ STKB, 0xFFB000             | task B's stack top
    .equ STKB_ABOVE, 0xFFFF00       | with the byte set: above task A's
    .equ HOPV, 0xFF0084             | where the handler's switch lies

    CONTROL_START

main:
    lea     (far_switch).l, a0
    move.l  a0, (HOPV).l
    lea     (STKB).l, a0
    tst.b   (loop).l
    beq.s   1f
    lea     (STKB_ABOVE).l, a0
1:
    move.l  #taskB, -(a0)
    move.w  #0x2000, -(a0)
    move.l  a0, (SLOT).l
    move.w  #0x2000, sr
taskA:
    addq.l  #1, (PASSES).l
    WAITV
    SHOW
    bra.w   taskA
taskB:
    addq.l  #1, (XCNT).l
    WAITV
    bra.s   taskB

h_vbl:
    addq.l  #1, (FRAMES).l
    st      (VFLAG).l
    tst.b   (loop).l
    beq.s   switch
    movea.l (HOPV).l, a0
    jmp     (a0)
    addq.l  #1, (UNEXP).l           | never runs: the jump lands past it
far_switch:
    addq.l  #1, (ECNT).l
switch:
    move.l  a0, -(sp)
    movea.l (SLOT).l, a0
    addq.l  #4, sp
    move.l  sp, (SLOT).l
    movea.l a0, sp
    rte

    SHOW_ROUTINES
