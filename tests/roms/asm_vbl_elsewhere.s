| A vertical-interrupt handler that sends the game elsewhere: every 8th frame
| it rewrites its own frame's PC (MOVE.L #label,2(SP); RTE), so the game goes
| on at a restart label two calls up, which reloads the A7 saved at the top of
| the pass; the main loop waits two calls deep. The counters of control.inc
| show every pass; XCNT counts the frames sent elsewhere.
    .include "common.inc"
    .include "show.inc"
    .include "control.inc"

    VECTORS _start, h_vbl, hint_std
    HEADER "ASM VBL ELSEWHERE TEST PROGRAM"

    CONTROL_START

main:
    move.w  #0x2000, sr
loop:
    addq.l  #1, (PASSES).l
    move.l  sp, (SAVSP).l
    bsr.w   f1
redo:
    movea.l (SAVSP).l, sp
    SHOW
    bra.w   loop
f1:
    move.l  d6, -(sp)
    bsr.w   f2
    move.l  (sp)+, d0
    add.l   d0, d6
    rts
f2:
    WAITV
    addq.l  #1, d6
    WAITV
    rts

h_vbl:
    addq.l  #1, (FRAMES).l
    st      (VFLAG).l
    btst    #0, (FRAMES+3).l
    bne.s   1f
    btst    #1, (FRAMES+3).l
    bne.s   1f
    btst    #2, (FRAMES+3).l
    bne.s   1f
    addq.l  #1, (XCNT).l
    move.l  #redo, 2(sp)
1:  rte

    SHOW_ROUTINES
