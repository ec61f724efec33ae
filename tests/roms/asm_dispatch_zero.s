| A random program of the hand-over kinds, kept as the generator wrote it but
| for these notes, since its translated run after an evidence round went to
| $000000 at frame 55: each pass a chain of calls whose callee replaces its
| own and its caller's return (rp_6, rp_7), a TRAP #0 from the main loop, a
| recursion five deep that reloads A7 at its bottom (rc_14), tables of word
| offsets called by JSR d8(PC,Xn) and calls through a table of routine
| addresses in work RAM (a callee that pops its return and jumps to it, one
| that branches into another, one entered in its middle), blocks nested in
| calls that push D6 around them. The vertical interrupt counts, sets the
| flag, takes a TRAP #0 and on every 32nd frame jumps to the restart label
| without RTE, which reloads A7. The frame, restart, TRAP and pass counts and
| D6 are shown from $FF0000 on. The handler changes D0 unsaved, so the
| main loop's table index goes astray and calls $000000 (on a 68000 too);
| with the byte at $FFFF00 set it keeps D0 and the program plays on.
    .include "common.inc"
    .include "show.inc"
    VECTORS _start, on_vblank, on_hblank, on_trap0
    HEADER "ASM DISPATCH ZERO TEST PROGRAM"
    .equ frames, 0xFF0000
    .equ vflag, 0xFF0004
    .equ saved_sp, 0xFF0008
    .equ saved_sp2, 0xFF000C
    .equ restarts, 0xFF0010
    .equ trapcnt, 0xFF0014
    .equ passes, 0xFF0018
    .equ hbcount, 0xFF001C
    .equ results, 0xFF0100
    .equ ramtab, 0xFF0200
    .equ ramcode, 0xFF0400
    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    lea     ramtab, a1
    move.l  #r_a, (a1)+
    move.l  #r_b, (a1)+
    move.l  #r_c, (a1)+
    move.l  #r_d, (a1)+
    lea     ramcode, a1
    move.w  #0x7200, (a1)+          | MOVEQ #0,D1
    move.w  #0xDC81, (a1)+          | ADD.L D1,D6
    move.w  #0x4E75, (a1)+          | RTS
main_restart:
    lea     0x00FFFE00, sp
    move.w  #0x2000, sr
main_loop:
    bsr     nest_1
    trap    #0
nx_8:
    bsr     nest_9
    bsr     nest_16
    bsr     nest_23
    move.l  d7, d0
    andi.w  #3, d0
    add.w   d0, d0
    move.w  wt_29(pc, d0.w), d0
    jsr     wt_29(pc, d0.w)
    bra     nx_28
wt_29: .word we_30-wt_29, we_31-wt_29, we_32-wt_29, we_33-wt_29
we_30: addi.l  #924, d6
    rts
we_31: addi.l  #16938, d6
    rts
we_32: addi.l  #5527, d6
    rts
we_33: addi.l  #31398, d6
    rts
nx_28:
    bsr     nest_34
    bsr     nest_36
    addq.l  #1, (passes).l
    move.l  d6, (results).l
    lea     frames, a2
    move.w  #2 * 64 + 2, d3
    moveq   #7, d4
    bsr     show_longs
    lea     results, a2
    moveq   #0, d4
    bsr     show_longs
    bra     main_loop
r_a: addi.l  #0x100, d6
    rts
r_b: addi.l  #0x200, d6
    bra     r_whole
r_c: addi.l  #0x300, d6
    jmp     r_mid
r_d: movea.l (sp)+, a3
    addi.l  #0x400, d6
    jmp     (a3)
r_whole: addq.l #7, d6
    rol.l   #1, d6
r_mid: addq.l  #1, d6
    ror.l   #2, d6
    rts
nest_1:
    bsr     nest_2
    nop
    rts
nest_2: move.l  d6, -(sp)
    bsr     nest_3
    addq.l  #4, sp
    rts
nest_3:
    bsr     nest_4
    nop
    rts
rp_6: bsr     rp_7
    move.l  #0xBAD00002, (results).l
    rts
rp_7: move.l  #nx_5, 4(sp)          | the caller's return replaced
    addq.l  #4, sp                  | and its own dropped
    addi.l  #23131, d6
    rts
nest_4: move.l  d6, -(sp)
    bsr     rp_6
    move.l  #0xBAD00001, (results).l
    bra     nx_5
nx_5:
    addq.l  #4, sp
    rts
nest_9:
    bsr     nest_10
    nop
    rts
nest_10: move.l  d6, -(sp)
    bsr     nest_11
    addq.l  #4, sp
    rts
nest_11:
    bsr     nest_12
    nop
    rts
nest_12: move.l  d6, -(sp)
    move.l  sp, (saved_sp).l
    move.w  #5, d5
    bsr     rc_14
    move.l  #0xBAD00004, (results).l
rc_14: move.l  d5, -(sp)
    subq.w  #1, d5
    beq.s   rb_15
    bsr.s   rc_14
    move.l  #0xBAD00005, (results).l
rb_15:
    add.l   (sp), d6
    movea.l (saved_sp).l, sp
nx_13:
    addq.l  #4, sp
    rts
nest_16:
    move.l  d7, d0
    andi.w  #3, d0
    add.w   d0, d0
    move.w  wt_18(pc, d0.w), d0
    jsr     wt_18(pc, d0.w)
    bra     nx_17
wt_18: .word we_19-wt_18, we_20-wt_18, we_21-wt_18, we_22-wt_18
we_19: addi.l  #15328, d6
    rts
we_20: addi.l  #28370, d6
    rts
we_21: addi.l  #23627, d6
    rts
we_22: addi.l  #32372, d6
    rts
nx_17:
    nop
    rts
nest_23:
    bsr     nest_24
    nop
    rts
nest_24: move.l  d6, -(sp)
    bsr     nest_25
    addq.l  #4, sp
    rts
nest_25:
    bsr     nest_26
    nop
    rts
nest_26: move.l  d6, -(sp)
    move.l  d7, d0
    andi.w  #3, d0
    lsl.w   #2, d0
    lea     ramtab, a1
    movea.l 0(a1, d0.w), a0
    jsr     (a0)
nx_27:
    addq.l  #4, sp
    rts
nest_34:
    move.l  d7, d0
    andi.w  #3, d0
    lsl.w   #2, d0
    lea     ramtab, a1
    movea.l 0(a1, d0.w), a0
    jsr     (a0)
nx_35:
    nop
    rts
nest_36:
    bsr     nest_37
    nop
    rts
nest_37: move.l  d6, -(sp)
    bsr     nest_38
    addq.l  #4, sp
    rts
nest_38:
    bsr     nest_39
    nop
    rts
nest_39: move.l  d6, -(sp)
    move.l  d7, d0
    andi.w  #3, d0
    add.w   d0, d0
    move.w  wt_41(pc, d0.w), d0
    jsr     wt_41(pc, d0.w)
    bra     nx_40
wt_41: .word we_42-wt_41, we_43-wt_41, we_44-wt_41, we_45-wt_41
we_42: addi.l  #27697, d6
    rts
we_43: addi.l  #14556, d6
    rts
we_44: addi.l  #22343, d6
    rts
we_45: addi.l  #9982, d6
    rts
nx_40:
    addq.l  #4, sp
    rts

on_trap0:
    addi.l  #0x77, d6
    addq.l  #1, (trapcnt).l
    rte
on_hblank:
    addq.l  #1, (hbcount).l
    rte
on_vblank:
    addq.l  #1, (frames).l
    st      (vflag).l
    tst.b   (0xFFFF00).l            | set by the runner: keep D0
    bne.s   vb_kept
    trap    #0                      | a TRAP inside the handler
    move.l  (frames).l, d0
    divu.w  #32, d0
    swap    d0
    tst.w   d0
    bne.s   vb_noreset
    addq.l  #1, (restarts).l        | every 32nd frame: a restart without RTE
    jmp     main_restart
vb_noreset:
    rte
vb_kept:
    move.l  d0, -(sp)
    trap    #0
    move.l  (frames).l, d0
    divu.w  #32, d0
    swap    d0
    tst.w   d0
    bne.s   vb_kept_on
    addq.l  #1, (restarts).l        | the restart drops the saved D0 with the frame
    jmp     main_restart
vb_kept_on:
    move.l  (sp)+, d0
    rte
    SHOW_ROUTINES
