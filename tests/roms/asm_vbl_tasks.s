| Preemptive task switching by the vertical interrupt: every frame its handler
| swaps A7 between two stacks and RTEs into the other task's frame. Task B's
| stack starts with a frame built at set-up, below task A's; task B only counts
| (XCNT) and waits for the frame; no registers are saved. The counters of
| control.inc show every pass of task A. With the byte at $FFFF00 set, task
| B's stack lies above task A's and the handler is reached through a pointer
| in work RAM, as no routine's entry: the interpreter runs it for translated
| code, and its RTE into the other task's frame must end that run (or every
| later interrupt nests a level deeper on the native stack).
    .include "common.inc"
    .include "show.inc"
    .include "control.inc"

    VECTORS _start, h_vbl_hop, hint_std
    HEADER "ASM VBL TASKS TEST PROGRAM"

    .equ SLOT, 0xFF0080             | the A7 of the task not running
    .equ STKB, 0xFFB000             | task B's stack top
    .equ STKBHI, 0xFFFEF0           | ... above task A's (STACK)
    .equ HVEC, 0xFF0084             | the handler reached through work RAM

    | The handler: count the frame, swap A7 with the other task's, RTE.
    .macro SWITCH_TASKS
    addq.l  #1, (FRAMES).l
    st      (VFLAG).l
    move.l  a0, -(sp)
    movea.l (SLOT).l, a0
    addq.l  #4, sp
    move.l  sp, (SLOT).l
    movea.l a0, sp
    rte
    .endm

    CONTROL_START

main:
    move.l  #h_vbl_far+1, d0        | no pointer the code generator can see
    subq.l  #1, d0
    move.l  d0, (HVEC).l
    lea     (STKB).l, a0
    tst.b   (loop).l
    beq.s   1f
    lea     (STKBHI).l, a0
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

h_vbl_hop:
    tst.b   (loop).l
    beq.s   h_vbl
    move.l  (HVEC).l, -(sp)
    rts

h_vbl:
    SWITCH_TASKS

| The same, at an address no routine's entry names.
h_vbl_far:
    SWITCH_TASKS

    SHOW_ROUTINES
