| Exceptions other than TRAP, taken on purpose and handled as games handle them:
|  0. DIVU by zero two calls deep (every fourth frame) and DIVS by a constant
|     zero: the handler counts and returns past the division;
|  1. ILLEGAL with an inline argument word that the handler reads and skips,
|     and so two words the 68000 does not know either (CLR of an address
|     register, the 68010's MOVE from CCR), which take the same vector;
|  2. line-A words as system calls: the handler picks the service from the
|     word's low bits and returns past it;
|  3. a line-F word the handler counts and skips;
|  4. a privilege violation from user mode (MOVE to SR): the handler skips the
|     instruction and sets S in the stacked SR;
|  5. CHK out of bounds (the handler clamps) and TRAPV after an overflow;
|  6. an address error (a word read or a long write at an odd address): the
|     handler folds the 14-byte frame's words into a result, drops the
|     group-0 words and RTEs to a recovery address held in RAM;
|  7. trace: a TRAP handler sets T in the stacked SR, the trace handler sums
|     the stacked PCs of four instructions and then clears T.
| The byte at $FFFF00 (poked before the first frame) picks the parts: bit n
| for part n, 0 for all. The frame counter at $FF0000 rises every frame.
    .include "common.inc"
    .include "show.inc"

    .section .vectors,"a"
    .long 0x00FFFE00, _start
    .long stop_here                 | 2 bus error: nothing on this console raises it
    .long on_address, on_illegal, on_zero_divide, on_chk, on_trapv
    .long on_privilege, on_trace, on_line_a, on_line_f
    .rept 12
    .long stop_here                 | 12-23
    .endr
    .long stop_here, stop_here      | 24 spurious, level 1
    .long default_irq, stop_here    | level 2 (pads), 3
    .long default_irq, stop_here, on_vblank, stop_here | levels 4-7
    .long stop_here, on_trap1
    .rept 30
    .long stop_here
    .endr

    HEADER "ASM EXCEPTIONS TEST PROGRAM"

    .equ frames, 0xFF0000
    .equ vflag, 0xFF0004
    .equ recover, 0xFF0008          | where the address-error handler goes on
    .equ trace_left, 0xFF000C       | word
    .equ results, 0xFF0100          | a long per part
    .equ counts, 0xFF0128           | a word per vector 3-11, at (vector - 3) * 2
    .equ parts, 0xFFFF00

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    tst.b   (parts).l
    bne.s   1f
    st      (parts).l
1:  move.w  #0x2000, sr
main_loop:
    WAIT_FRAME
    RUN_PART 0, part_zero_divide
    RUN_PART 1, part_illegal
    RUN_PART 2, part_line_a
    RUN_PART 3, part_line_f
    RUN_PART 4, part_privilege
    RUN_PART 5, part_chk_trapv
    RUN_PART 6, part_address
    RUN_PART 7, part_trace
    lea     results, a2
    move.w  #2 * 64 + 2, d3
    moveq   #14, d4                 | the results and the counts
    bsr     show_longs
    bra.w   main_loop

| ---- 0. zero divide -------------------------------------------------------------
part_zero_divide:
    moveq   #0, d5
    bsr.s   zd_outer
    move.l  d5, (results).l
    rts
zd_outer:
    bsr.s   zd_inner
    addq.l  #1, d5
    rts
zd_inner:
    move.l  d7, d0
    andi.l  #3, d0                  | 0 every fourth frame
    move.l  #60000, d1
    divu.w  d0, d1
    add.l   d1, d5
    move.l  d7, d1
    divs.w  #0, d1                  | always taken; D1 stays
    add.l   d1, d5
    rts

on_zero_divide:
    addq.w  #1, (counts + 4).l
    rte

| ---- 1. ILLEGAL with an argument ------------------------------------------------
part_illegal:
    move.w  d7, d0
    illegal
    .word   0x0123                  | the argument
    illegal
    .word   0x0040
    .word   0x4249                  | CLR.W A1
    .word   0x0010
    .word   0x42C0                  | MOVE CCR,D0
    .word   0x0008
    move.l  d0, (results + 4).l
    rts

on_illegal:
    addq.w  #1, (counts + 2).l
    move.l  a0, -(sp)
    movea.l 6(sp), a0               | the stacked PC: the ILLEGAL itself
    add.w   2(a0), d0
    addq.l  #4, 6(sp)               | past the ILLEGAL and its argument
    movea.l (sp)+, a0
    rte

| ---- 2. line A ---------------------------------------------------------------------
part_line_a:
    move.l  d7, d0
    .word   0xA001                  | service 1: D0 + 1
    .word   0xA002                  | service 2: D0 * 2
    .word   0xA001
    move.l  d0, (results + 8).l
    rts

on_line_a:
    addq.w  #1, (counts + 14).l
    move.l  a0, -(sp)
    movea.l 6(sp), a0               | the stacked PC: the line-A word
    btst    #1, 1(a0)
    bne.s   1f
    addq.l  #1, d0
    bra.s   2f
1:  add.l   d0, d0
2:  addq.l  #2, 6(sp)
    movea.l (sp)+, a0
    rte

| ---- 3. line F ---------------------------------------------------------------------
part_line_f:
    move.l  d7, d0
    .word   0xF200
    move.l  d0, (results + 12).l
    rts

on_line_f:
    addq.w  #1, (counts + 16).l
    ror.l   #3, d0
    addq.l  #2, 2(sp)               | past the word
    rte

| ---- 4. privilege violation -----------------------------------------------------
part_privilege:
    move.l  d7, d0
    andi.w  #0xDFFF, sr             | user mode, on the same stack
    addq.l  #5, d0
    move.w  #0x2000, sr             | privileged: the handler skips it
    move.w  sr, d1
    swap    d0
    move.w  d1, d0
    move.l  d0, (results + 16).l
    rts

on_privilege:
    addq.w  #1, (counts + 10).l
    ori.w   #0x2000, (sp)           | back in supervisor mode
    addq.l  #4, 2(sp)               | past MOVE #imm,SR
    rte

| ---- 5. CHK and TRAPV ------------------------------------------------------------
part_chk_trapv:
    move.l  d7, d0
    andi.w  #15, d0
    subq.w  #4, d0                  | -4 .. 11 against the bound 7
    moveq   #7, d1
    chk.w   d1, d0
    move.l  d7, d1
    ror.l   #3, d1
    addi.l  #0x60000000, d1         | overflows now and then
    trapv
    add.l   d0, d1
    move.l  d1, (results + 20).l
    rts

on_chk:
    addq.w  #1, (counts + 6).l
    moveq   #0, d0
    rte

on_trapv:
    addq.w  #1, (counts + 8).l
    rte

| ---- 6. address error ------------------------------------------------------------
part_address:
    move.l  #address_back, (recover).l
    lea     (results + 25).l, a0    | odd
    moveq   #0, d6
    btst    #0, d7
    beq.s   1f
    move.w  (a0), d1                | a word read at an odd address
    bra.s   2f
1:  move.l  d7, (a0)                | a long write at an odd address
2:  addi.l  #0xBAD, d6              | never reached
address_back:
    move.l  d6, (results + 28).l
    rts

on_address:
    addq.w  #1, (counts).l
    move.l  2(sp), d6               | the access address
    add.w   (sp), d6                | R/W, I/N and the function code
    add.w   6(sp), d6               | the instruction's first word
    move.l  (recover).l, 10(sp)
    addq.l  #8, sp                  | the group-0 words above SR and PC
    rte

| ---- 7. trace ----------------------------------------------------------------------
part_trace:
    move.w  #4, (trace_left).l
    clr.l   (results + 32).l
    moveq   #0, d6
    trap    #1                      | its handler sets T in the stacked SR
    addq.l  #1, d6                  | traced
    addq.l  #2, d6                  | traced
    lsl.l   #2, d6                  | traced
    addq.l  #3, d6                  | traced; the handler clears T here
    addq.l  #4, d6
    move.l  d6, (results + 36).l
    rts

on_trap1:
    ori.w   #0x8000, (sp)
    rte

on_trace:
    addq.w  #1, (counts + 12).l
    move.l  d0, -(sp)
    move.l  6(sp), d0               | the stacked PC: the next instruction
    add.l   d0, (results + 32).l
    move.l  (sp)+, d0
    subq.w  #1, (trace_left).l
    bne.s   1f
    andi.w  #0x7FFF, (sp)
1:  rte

on_vblank:
    addq.l  #1, (frames).l
    st      (vflag).l
default_irq:
    rte

stop_here:
    stop    #0x2700
    bra.s   stop_here

    SHOW_ROUTINES
