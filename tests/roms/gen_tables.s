| Computed jumps and stack shapes of compiled and hand-written code, run once a
| frame on the vertical interrupt: the C compiler's `switch` tables (word
| offsets behind MOVE.W d8(PC,Xn),Dn and JMP d8(PC,Dn.W)), branch slots, long
| address tables (PC-relative and through LEA), word offsets through an
| address register, jumps into unrolled copy loops from either end, a frame
| whose argument pops differ between paths and are left to UNLK, a pushed
| return address, a wait for the interrupt's RAM flag and a wait on the VDP
| status. With the byte at $FF7F00 poked to 1 the frame also runs a routine the
| generator leaves to the interpreter and a table it cannot recognise.
| The generator tests read each scenario's labels from the linked image's
| symbol table.
    .include "gen_vectors.inc"
    GEN_VECTORS "GEN TABLES TEST ROM"

    .equ vdp_data, 0xC00000
    .equ vdp_ctrl, 0xC00004
    .equ vflag, 0xFFFF8000          | byte, set by the vertical interrupt
    .equ frames, 0xFFFF8002         | word, +1 a frame
    .equ res, 0xFFFF8100            | results
    .equ floor_on, 0xFFFF7F00       | poked before the first frame


| ---- reset ----------------------------------------------------------------
    .org 0x200-0x200
    .globl _start
_start:
    move.w  #0x2700, sr
    lea     vdp_regs(pc), a0
    lea     (vdp_ctrl).l, a1
1:  move.w  (a0)+, d0
    beq.s   2f
    move.w  d0, (a1)
    bra.s   1b
2:  lea     (0xFFFF8000).l, a0
    move.w  #0x7F, d7
3:  clr.l   (a0)+
    dbf     d7, 3b
    move.w  #0x2000, sr
    bra.w   main
vdp_regs:
    .word 0x8004, 0x8174, 0x8C81, 0x8F02, 0

    .org 0x300-0x200
gen_unexpected:
    stop    #0x2700
    bra.s   gen_unexpected

| ---- main loop: one turn per frame ----------------------------------------
    .org 0x400-0x200
main:
    clr.b   (vflag).l
wait_vblank:                        | reads the flag and branches: a wait loop
    tst.b   (vflag).l
    beq.s   wait_vblank
    jsr     wait_display
    addq.w  #1, (frames).l
    moveq   #0, d7
    move.w  (frames).l, d7

    move.l  d7, d0                  | 0-10: nine cases and the default
    divu    #11, d0
    clr.w   d0
    swap    d0
    jsr     gcc_switch
    move.w  d0, (res+0x00).l

    move.l  d7, d0                  | 0-15
    andi.l  #15, d0
    jsr     byte_switch
    move.w  d0, (res+0x02).l

    move.l  d7, d0                  | 0-4: three slots and the way around
    divu    #5, d0
    clr.w   d0
    swap    d0
    jsr     bra_table
    move.w  d0, (res+0x04).l

    move.l  d7, d0
    andi.l  #7, d0
    jsr     long_pc
    move.w  d0, (res+0x06).l

    move.l  d7, d0
    andi.l  #3, d0
    jsr     long_lea

    move.l  d7, d0                  | 0-2
    divu    #3, d0
    clr.w   d0
    swap    d0
    jsr     word_areg
    move.w  d0, (res+0x0A).l

    move.l  d7, d0
    andi.w  #7, d0
    jsr     duff_neg
    move.l  d7, d0
    andi.w  #7, d0
    jsr     duff_pos

    move.l  d7, d0
    jsr     dyn_link
    move.l  d7, d0
    jsr     dyn_pushret
    jsr     other_frame

    tst.b   (floor_on).l
    beq.s   1f
    move.l  d7, d0
    jsr     floor_me
    move.l  d7, d0
    andi.w  #1, d0
    jsr     unknown_table
1:
    move.l  #0xC0000000, (vdp_ctrl).l   | the background colour shows the results
    move.w  (res+0x00).l, d1
    add.w   (res+0x06).l, d1
    add.w   (res+0x0A).l, d1
    andi.w  #0x0EEE, d1
    move.w  d1, (vdp_data).l
    bra.w   main

| Waits until the vertical blank ends: polls the VDP status.
wait_display:
    move.w  (vdp_ctrl).l, d1
    btst    #3, d1
    bne.s   wait_display
    rts

| ---- the C compiler's switch: MOVEQ/CMP.L/BCS bound, word offsets ------------
    .org 0x1000-0x200
gcc_switch:
    moveq   #8, d1
    cmp.l   d0, d1
    bcs.s   9f
    add.l   d0, d0
    move.w  1f(pc,d0.l), d0
gs_jmp:
    jmp     1f(pc,d0.w)
1:  .word gs_c0-1b, gs_c1-1b, gs_c2-1b, gs_c3-1b, gs_c4-1b, gs_c5-1b, gs_c6-1b, gs_c7-1b, gs_c8-1b
gs_c2:
    moveq   #35, d0
    rts
gs_c0:
    moveq   #11, d0
    rts
gs_c1:
    moveq   #3, d0
    move.l  d0, (res+0x10).l
    moveq   #22, d0
    rts
gs_c7:
    moveq   #80, d0
    rts
gs_c8:
    moveq   #9, d1
    move.l  d1, (res+0x10).l
    moveq   #5, d0
    rts
gs_c3:
    moveq   #47, d0
    rts
gs_c4:
    moveq   #51, d0
    rts
gs_c5:
    moveq   #63, d0
    rts
gs_c6:
    moveq   #79, d0
    rts
9:  moveq   #-1, d0
    rts

| ---- the byte form: CMP.B #n/BHI bound, mask, word offsets -----------------
    .org 0x1100-0x200
byte_switch:
    cmp.b   #8, d0
    bhi.s   9f
    andi.l  #255, d0
    add.l   d0, d0
    move.w  1f(pc,d0.l), d0
bs_jmp:
    jmp     1f(pc,d0.w)
1:  .word bs_c0-1b, bs_c1-1b, bs_c2-1b, bs_c3-1b, bs_c4-1b, bs_c5-1b, bs_c6-1b, bs_c7-1b, bs_c8-1b
bs_c8:
    moveq   #9, d0
bs_c7:
    addq.w  #1, d0
bs_c6:
    addq.w  #1, d0
bs_c5:
    addq.w  #1, d0
bs_c4:
    addq.w  #1, d0
bs_c3:
    addq.w  #1, d0
bs_c2:
    addq.w  #1, d0
bs_c1:
    addq.w  #1, d0
bs_c0:
    addq.w  #1, d0
    rts
9:  moveq   #0, d0
    rts

| ---- a table of BRA.W slots -------------------------------------------------
    .org 0x1200-0x200
bra_table:
    cmpi.w  #3, d0
    bcc.s   9f
    add.w   d0, d0
    add.w   d0, d0
br_jmp:
    jmp     1f(pc,d0.w)
1:
br_s0:
    bra.w   k0
br_s1:
    bra.w   k1
br_s2:
    bra.w   k2
9:  moveq   #0, d0
    rts
k0: moveq   #5, d0
    rts
k1: moveq   #6, d0
    rts
k2: moveq   #7, d0
    rts

| ---- long addresses behind MOVEA.L d8(PC,Xn),An and JMP (An) --------------
    .org 0x1300-0x200
long_pc:
    moveq   #3, d1
    cmp.l   d0, d1
    bcs.s   9f
    add.w   d0, d0
    add.w   d0, d0
    movea.l 1f(pc,d0.w), a0
lp_jmp:
    jmp     (a0)
1:  .long lp_f0, lp_f1, lp_f2, lp_f3
9:  moveq   #1, d0
    rts
lp_f0:
    move.w  #0x100, d0
    rts
lp_f1:
    move.w  #0x200, d0
    rts
lp_f2:
    move.w  #0x300, d0
    rts
lp_f3:
    move.w  #0x400, d0
    rts

| ---- a C function-pointer table: LEA table,A0 / MOVEA.L (A0,D0.L),A0 / JSR (A0)
    .org 0x1400-0x200
long_lea:
    add.l   d0, d0
    add.l   d0, d0
    lea     (ftab).l, a0
    movea.l (a0,d0.l), a0
ll_jsr:
    jsr     (a0)
    move.w  d0, (res+0x08).l
    rts
ll_g0:
    moveq   #12, d0
    rts
ll_g1:
    moveq   #13, d0
    rts
ll_g2:
    moveq   #14, d0
    rts
ll_g3:
    moveq   #15, d0
    rts

| ---- word offsets through an address register ------------------------------
    .org 0x1500-0x200
word_areg:
    lea     1f(pc), a0
    add.w   d0, d0
    move.w  0(a0,d0.w), d0
wa_jmp:
    jmp     0(a0,d0.w)
1:  .word wa_w0-1b, wa_w1-1b, wa_w2-1b
wa_w0:
    move.w  #0x111, d0
    rts
wa_w1:
    move.w  #0x222, d0
    rts
wa_w2:
    move.w  #0x333, d0
    rts

| ---- into an unrolled copy from its end: D0 words (0-7) --------------------
    .org 0x1600-0x200
duff_neg:
    lea     src_words(pc), a0
    lea     (res+0x40).l, a1
    move.w  d0, d1
    neg.w   d1
    add.w   d1, d1
dn_jmp:
    jmp     dn_end(pc,d1.w)
dn_run:
    move.w  (a0)+, (a1)+
    move.w  (a0)+, (a1)+
    move.w  (a0)+, (a1)+
    move.w  (a0)+, (a1)+
    move.w  (a0)+, (a1)+
    move.w  (a0)+, (a1)+
    move.w  (a0)+, (a1)+
    move.w  (a0)+, (a1)+
dn_end:
    move.w  a1, (res+0x50).l
    rts
src_words:
    .word 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777, 0x8888

| ---- into an unrolled count from its start: D0 steps (0-7) --------------------
    .org 0x1680-0x200
duff_pos:
    moveq   #0, d2
    moveq   #8, d1
    sub.w   d0, d1
    add.w   d1, d1
dp_jmp:
    jmp     dp_run(pc,d1.w)
dp_run:
    addq.w  #3, d2
    addq.w  #3, d2
    addq.w  #3, d2
    addq.w  #3, d2
    addq.w  #3, d2
    addq.w  #3, d2
    addq.w  #3, d2
    addq.w  #3, d2
dp_end:
    move.w  d2, (res+0x52).l
    rts

| ---- argument pops left to UNLK: the paths meet at different displacements --
    .org 0x1800-0x200
dyn_link:
    link    a6, #-8
    move.l  d0, -4(a6)
    move.l  d0, -(a7)
    btst    #0, d0
    beq.s   1f
    move.l  d0, -(a7)
    bsr.w   add_arg
1:  bsr.w   add_arg
    bra.w   common_ret
add_arg:
    move.l  4(a7), d1
    add.l   d1, (res+0x30).l
    rts

| A second frame that ends in the shared epilogue.
other_frame:
    link    a6, #0
    addq.w  #1, (res+0x34).l
    bra.w   common_ret
common_ret:
    unlk    a6
    rts

| ---- a pushed address as the return: PEA then RTS on one path --------------
    .org 0x1880-0x200
dyn_pushret:
    btst    #1, d0
    beq.s   1f
    pea     pr_target(pc)
1:  rts
pr_target:
    addq.w  #1, (res+0x36).l
    rts

| ---- vertical interrupt -----------------------------------------------------
    .org 0x1A7A-0x200
vblank:
    move.b  #1, (vflag).l
    rte

| ---- left to the interpreter by the config ----------------------------------
    .org 0x1B00-0x200
floor_me:
    move.w  d0, d1
    mulu    #3, d1
    add.w   d1, (res+0x3C).l
    rts

| ---- byte offsets: a table the generator does not recognise -----------------
    .org 0x1C00-0x200
unknown_table:
    move.b  2f(pc,d0.w), d0
    ext.w   d0
un_jmp:
    jmp     1f(pc,d0.w)
1:  .word   0x4AFC                  | ILLEGAL: nothing runs on from the base
un_k0:
    addq.w  #2, (res+0x3E).l
    rts
un_k1:
    addq.w  #5, (res+0x3E).l
    rts
2:  .byte   un_k0-1b, un_k1-1b

| ---- read-only data ---------------------------------------------------------
    .org 0x8000-0x200
ftab:
    .long ll_g0, ll_g1, ll_g2, ll_g3
    .ascii "HELLO, TABLES"

| ---- horizontal interrupt ---------------------------------------------------
    .org 0xC000-0x200
hblank:
    rte

