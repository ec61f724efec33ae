| The call, tail-transfer and return forms of translated code, one scenario per
| entry. The test program calls each entry with A7 = $FFFF00 and reads the
| markers in work RAM: a marker of 1 means that code ran.
    .include "gen_vectors.inc"
    GEN_VECTORS "GEN FORMS TEST ROM", zdiv=on_zero_divide, linef=on_line_f

    .equ mark, 0xFF0000

    GEN_STUBS

| ADDQ.L #4,A7 before RTS returns two levels up.
    .org 0x1000-0x200
t_addq:
    bsr.w   addq_caller
    move.w  #1, mark+0x00
    rts
addq_caller:
    bsr.w   addq_callee
    move.w  #1, mark+0x02       | skipped: the callee returned past it
    rts
addq_callee:
    addq.l  #4, a7
    rts

| The callee replaces its return address: control goes there instead.
    .org 0x1100-0x200
t_redirect:
    bsr.w   redir_caller
    move.w  #1, mark+0x04
    rts
redir_caller:
    bsr.w   redir_callee
    move.w  #1, mark+0x06       | skipped
    rts
redir_callee:
    move.l  #redir_target, (a7)
    rts
    .org 0x1140-0x200
redir_target:                   | an entry named by the config
    move.w  #1, mark+0x08
    rts

| A computed call whose callee drops its own and one more return address.
    .org 0x1200-0x200
t_computed:
    bsr.w   comp_mid
    move.w  #1, mark+0x0A
    rts
comp_mid:
    bsr.w   comp_caller
    move.w  #1, mark+0x0C       | skipped
    rts
comp_caller:
    movea.l #comp_callee, a0
    jsr     (a0)
    move.w  #1, mark+0x0E       | skipped
    rts
    .org 0x1240-0x200
comp_callee:                    | an entry named by the config
    addq.l  #8, a7
    rts

| 60 bytes pushed in one routine are popped in the one it jumps to.
    .org 0x1300-0x200
t_handon:
    move.l  #0x11111111, d0
    move.l  #0x22222222, d7
    movea.l #0x33333333, a6
    bsr.w   push_part
    move.w  #1, mark+0x10
    rts
push_part:
    move.l  d0, -(a7)
    movem.l d1-d7/a0-a6, -(a7)
    moveq   #0, d0
    moveq   #0, d7
    suba.l  a6, a6
    jmp     pop_part
    .org 0x1340-0x200
pop_part:
    movem.l (a7)+, d1-d7/a0-a6
    move.l  (a7)+, d0
    move.w  #1, mark+0x12
    rts

| The callee leaves A7 eight bytes above its return address, where no level lies.
    .org 0x1400-0x200
t_mismatch:
    bsr.w   bad_callee
    move.w  #1, mark+0x14
    rts
bad_callee:
    lea     8(a7), a1
    movea.l a1, a7
    rts

| Clearing $FFF100-$FFFFFF with CLR.L (A0)+ and DBF.
    .org 0x1500-0x200
t_clear:
    lea     0xFFF100, a0
    move.w  #0x3BF, d7
clr_loop:
    clr.l   (a0)+
    dbf     d7, clr_loop
    rts

| Falls into the next routine's entry.
    .org 0x1600-0x200
t_fall:
    move.w  #1, mark+0x16
fall_next:                      | an entry of its own: also called below
    move.w  #1, mark+0x18
    rts
t_call_fall_next:
    bsr.w   fall_next
    rts

| RTE returns the stacked PC and SR.
    .org 0x1700-0x200
t_rte:
    rte

| A line-F word takes vector 11; the handler skips it and returns.
    .org 0x1800-0x200
t_line_f:
    move.w  #1, mark+0x1A
    .word   0xF102
    move.w  #1, mark+0x26           | after the handler's return
    rts
on_line_f:
    move.w  #1, mark+0x28
    addq.l  #2, 2(sp)               | past the word
    rte

| A zero divisor takes vector 5, whose frame returns past the division.
    .org 0x1900-0x200
t_div_zero:
    moveq   #0, d1
    divu    d1, d0
    move.w  #1, mark+0x2A
    rts
on_zero_divide:
    move.w  #1, mark+0x2C
    rte

| An interrupt-wait loop: spins until $FF001C turns negative.
    .org 0x1A00-0x200
t_irq_wait:
    move.w  #1, mark+0x1C
irq_wait_loop:
    tst.w   mark+0x1C
    bpl.s   irq_wait_loop
    rts

    .org 0x1A7A-0x200
vblank:
    move.w  #-1, mark+0x1C
    rte

| PC-relative indexed jump through a table of branches.
    .org 0x1B00-0x200
t_table:
    moveq   #4, d0
    jmp     jtab(pc,d0.w)
jtab:
    bra.w   case0
    bra.w   case1
    bra.w   case2
case0:
    move.w  #1, mark+0x20
    rts
case1:
    move.w  #1, mark+0x22
    rts
case2:
    move.w  #1, mark+0x24
    rts

    .org 0xC000-0x200
hblank:
    rte
