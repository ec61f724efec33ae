| A small game-like program whose routines sit at the addresses and take the
| shapes of a real game's: a reset chain through overlapping entries at
| $000422/$000424, the CLR.L (A0)+/DBF clear of $FFF100-$FFFFFF, start-up
| stages that wait with STOP #$2500, a vertical-interrupt handler at $001A7A
| that hands 60 pushed bytes on to $001A88, a horizontal-interrupt handler at
| $00C000 that calls through the RAM vector $FFF0F8, the frame wait at
| $0043E8, decimal conversion with DIVU, DIVS with a zero test, MULU, MOVEM,
| register-count shifts, a jump table, a computed return, ADDQ.L #4,A7 before
| RTS. The Z80 gets DI; HALT before its reset is released. Every frame the
| main loop does a frame's worth of arithmetic, stores the results in work RAM
| and shows them as tiles. At frame 300 the game restarts once through
| $000424; after frame 620 it reaches the line-F word at $005B44, whose
| vector stops the 68000.
    .include "gen_vectors.inc"
    GEN_VECTORS "GEN GAME TEST ROM"

    .equ vdp_data, 0xC00000
    .equ vdp_ctrl, 0xC00004
    .equ z80_busreq, 0xA11100
    .equ z80_reset, 0xA11200
    .equ version, 0xA10001
    .equ frame_count, 0xFFFFF096    | long, +1 per vertical interrupt
    .equ stage_flag, 0xFFFFF0B6
    .equ hint_vector, 0xFFFFF0F8
    .equ wait_word, 0xFFFFF304
    .equ ram_copy, 0xFFFFF0A0
    .equ results, 0xFFFF8000        | 16 bytes per work step
    .equ digits, 0xFFFFF200         | 5 decimal digits, last at $FFF204
    .equ last_frame, 620
    .equ restart_frame, 300
    .equ restarted, 0xFFFFF0B0      | below the cleared range: survives the restart
    .equ work_steps, 0xFFFF7F00     | work steps per frame, poked before the
                                    | first frame: 0 means 40, $FFFF none

| ---- reset ----------------------------------------------------------------
    .org 0x200-0x200
    .globl _start
_start:
reset:
    tst.l   (0xA10008).l            | I/O control ports: warm start?
    bne.s   1f
    tst.w   (0xA1000C).l
1:  lea     reset_table(pc), a5
    movem.l (a5)+, d5-d7/a0-a1      | version register, VDP control, counts
    move.b  (a0), d0
    move.w  (a1), d0                | VDP status
    movea.l (0x0001A4).w, a2        | ROM end from the header
    move.w  (0x00018E).w, d1        | header checksum
    lea     zeros(pc), a6
    movem.l (a6), d0-d7/a0-a6
    move.l  a6, usp
    move.w  #0x2700, sr
    clr.l   (ram_copy).w
    clr.w   (stage_flag).w
    jsr     (0x0016A0).w            | VDP registers
    jsr     (0x0018BC).w            | palette
    jsr     (0x002A18).w            | tiles and plane A
    jsr     (0x002B1A).w            | Z80 and pads
    jmp     (0x000422).w

reset_table:
    .long 0x8000, 0x3FFF, 0x100, version, vdp_ctrl
zeros:
    .long 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0

    .org 0x400-0x200
gen_unexpected:
    stop    #0x2700
    bra.s   gen_unexpected

| ---- restart chain: $000422 and $000424 overlap ------------------------------
    .org 0x422-0x200
restart_cold:                       | $000422: CMPI.L #$46FC2700,D0
    .word   0x0C80
restart:                            | $000424: MOVE #$2700,SR
    .word   0x46FC, 0x2700
    suba.l  a7, a7                  | $000428: the stack grows down from the top
    clr.w   (wait_word).w
    lea     (0xFFFFF100).w, a0
    move.w  #0x3BF, d7
    .org 0x436-0x200
clear_ram:                          | $000436
    clr.l   (a0)+
    dbf     d7, clear_ram
    .org 0x43C-0x200
after_clear:                        | $00043C
    move.l  #hint_a, (hint_vector).w
    move.l  #0x12345678, (ram_copy).w
    bra.w   stage_title

| ---- start-up stages ------------------------------------------------------
    .org 0x47C-0x200
stage_title:                        | $00047C
    move.l  (ram_copy).w, (ram_copy+4).w
    move.b  (version).l, d0
    move.w  #0x2500, sr
    jsr     (0x000942).w            | pads
    jsr     (0x000966).w            | a STOP stage
    jsr     (0x0009D6).w            | counters and a shift
    jsr     (0x000E0E).w            | fill
    jsr     (0x002444).w
    stop    #0x2500
    jsr     (0x00096C).w            | another STOP stage
    tst.w   (stage_flag).w
    bne.w   stage_e6
    cmpi.b  #0xFF, d0
    beq.w   stage_542
    cmpi.l  #0x12345678, (ram_copy+4).w
    beq.w   stage_5b2
    bra.w   stage_main

    .org 0x4E6-0x200
stage_e6:                           | $0004E6 (not taken)
    jsr     (0x002444).w
    moveq   #0, d0
    moveq   #1, d1
    bra.w   stage_main

    .org 0x542-0x200
stage_542:                          | $000542 (not taken)
    jsr     (0x002444).w
    moveq   #0, d0
    moveq   #2, d1
    bra.w   stage_main

    .org 0x5B2-0x200
stage_5b2:                          | $0005B2
    move.b  (version).l, d0
    move.w  (stage_flag).w, d1
    jsr     (0x002444).w
    tst.w   d1
    bne.s   1f
    moveq   #3, d1
1:  bra.w   stage_main

| ---- main loop: one turn per frame ----------------------------------------
    .org 0x620-0x200
stage_main:                         | $000620
    move.w  #0x2000, sr             | horizontal interrupts too
main_loop:
    jsr     (0x0043E8).w            | frame wait
    cmpi.l  #last_frame, (frame_count).w
    bcc.w   crash                   | $005B2C
    cmpi.l  #restart_frame, (frame_count).w
    bne.s   1f
    tst.b   (restarted).w
    beq.w   restart_game            | $002E9C, once
1:  jsr     work
    bra.s   main_loop

| ---- Z80 bus request and pads ---------------------------------------------
    .org 0x924-0x200
z80_request:                        | $000924
    move.w  #0x100, (z80_busreq).l
1:  btst    #0, (z80_busreq).l
    bne.s   1b
    rts
    .org 0x938-0x200
z80_release:                        | $000938
    move.w  #0, (z80_busreq).l
    rts
    .org 0x942-0x200
pads_init:                          | $000942
    bsr.w   z80_request
    move.b  #0x40, (0xA10009).l
    move.b  #0x40, (0xA1000B).l
    move.b  #0x40, (0xA1000D).l
    bra.s   z80_release

    .org 0x966-0x200
stop_stage_a:                       | $000966: falls into $00096C
    move.w  #0xF800, (0xFFFFF118).w
    .org 0x96C-0x200
stop_stage_b:                       | $00096C
    addq.w  #1, (0xFFFFF11A).w
    clr.w   (0xFFFFF11C).w
    jsr     (0x000EAE).w
    stop    #0x2500
    jsr     (0x001ACC).w
    rts

    .org 0x9D6-0x200
counters:                           | $0009D6: counters and a word shift by a register count
    addq.l  #1, (0xFFFFF054).w
    clr.b   (0xFFFFF056).w
    move.w  (0xFFFFF11A).w, d1
    move.w  #0x1234, d2
    lsl.w   d1, d2
    move.w  d2, (0xFFFFF332).w
    rts

    .org 0xE0E-0x200
fill_a:                             | $000E0E
    move.w  #0xFF00, (0xFFFF9718).l
    move.l  #0xFE00FE00, d1
    movea.l #0xFFFF971A, a1
    moveq   #0x3E, d7
    bra.w   fill_loop

    .org 0xEAE-0x200
small_a:                            | $000EAE
    addq.w  #3, (0xFFFFF11E).w
    rts

| ADDQ.L #4,A7 before RTS returns past the caller on one path.
    .org 0x1066-0x200
skip_return:                        | $001066
    lsl.l   #4, d0
    or.b    d1, d0
    subq.l  #1, d0
    move.w  d0, (0xFFFFF30A).w
    move.l  d0, (0xFFFFF310).w
    btst    #0, d1
    beq.s   plain_return
    addq.l  #4, a7
    rts
    .org 0x1086-0x200
plain_return:                       | $001086
    rts

    .org 0x16A0-0x200
vdp_init:                           | $0016A0
    lea     vdp_regs(pc), a0
    lea     (vdp_ctrl).l, a1
1:  move.w  (a0)+, d0
    beq.s   2f
    move.w  d0, (a1)
    bra.s   1b
2:  rts
vdp_regs:
    .word 0x8014, 0x8164, 0x8230, 0x8334, 0x8407, 0x855C, 0x8700, 0x8A6F
    .word 0x8B00, 0x8C81, 0x8D3F, 0x8F02, 0x9001, 0x9100, 0x9200, 0

    .org 0x17F6-0x200
fill_loop:                          | $0017F6
    move.l  d1, (a1)+
    dbf     d7, fill_loop
    rts

    .org 0x18BC-0x200
palette_init:                       | $0018BC
    move.l  #0xC0000000, (vdp_ctrl).l
    lea     palette(pc), a0
    moveq   #15, d7
1:  move.w  (a0)+, (vdp_data).l
    dbf     d7, 1b
    rts
palette:
    .word 0x000, 0x00E, 0x0E0, 0xE00, 0x0EE, 0xE0E, 0xEE0, 0xEEE
    .word 0x222, 0x444, 0x666, 0x888, 0xAAA, 0xCCC, 0x02A, 0xA20

| ---- vertical interrupt ---------------------------------------------------
    .org 0x1A7A-0x200
vblank:                             | $001A7A
    addq.l  #1, (frame_count).w
    tst.w   (wait_word).w
    bne.w   vblank_frame            | $009728
    rte
vblank_tail:                        | $001A88: pops what $009728 pushed
    movem.l (a7)+, d0-d7/a0-a6
    rte

    .org 0x1ACC-0x200
small_b:                            | $001ACC
    addq.w  #5, (0xFFFFF11E).w
    rts

    .org 0x2444-0x200
sound_off:                          | $002444
    move.w  #0, (0xFFFFF0B8).w
    rts

| ---- decimal conversion: DIVU #10 until five digits are out ---------------
    .org 0x25D0-0x200
to_decimal:                         | D0 value, A1 end of the digit buffer
    moveq   #5, d6
    bra.w   digits_loop
    .org 0x25E8-0x200
digits_loop:                        | $0025E8
    subq.w  #1, d6
    bpl.s   digit_step
    rts
    .org 0x260C-0x200
digit_step:                         | $00260C
    divu    #10, d0
    bsr.s   store_digit
    bra.s   digits_loop
store_digit:                        | $002614
    swap    d0
    move.b  d0, -(a1)
    clr.w   d0
    swap    d0
    rts

| ---- tiles and plane A ----------------------------------------------------
    .org 0x2A18-0x200
tiles_init:                         | $002A18
    move.l  #0x40200000, (vdp_ctrl).l   | VRAM $0020: tiles 1-4
    lea     (vdp_data).l, a0
    moveq   #1, d1
1:  move.l  d1, d2
    mulu    #0x1111, d2
    move.w  d2, d3
    swap    d2
    move.w  d3, d2                  | colour n in every pixel
    moveq   #7, d7
2:  btst    #0, d7
    beq.s   3f
    andi.l  #0x0F0F0F0F, d2         | odd rows: every other pixel transparent
3:  move.l  d2, (a0)
    dbf     d7, 2b
    addq.w  #1, d1
    cmpi.w  #5, d1
    bne.s   1b
    move.l  #0x40000003, (vdp_ctrl).l   | plane A at $C000
    move.w  #64*28-1, d7
    moveq   #0, d1
4:  move.w  d1, d2
    andi.w  #3, d2
    addq.w  #1, d2
    move.w  d2, (a0)
    addq.w  #1, d1
    dbf     d7, 4b
    rts

    .org 0x2B1A-0x200
z80_init:                           | $002B1A
    move.w  #0x100, (z80_busreq).l
    move.b  #0xF3, (0xA00000).l     | DI
    move.b  #0x76, (0xA00001).l     | HALT: the Z80 idles, as under a game
    move.w  #0x100, (z80_reset).l   | whose sound driver waits for commands
    jsr     (0x000942).w
    rts

| ---- the restart path: back through $000424 ------------------------------
    .org 0x2E9C-0x200
restart_game:                       | $002E9C
    st      (restarted).w
    jmp     (0x000424).w

| ---- frame wait -----------------------------------------------------------
    .org 0x43E8-0x200
frame_wait:                         | $0043E8
    move.w  #1, (wait_word).w
1:  tst.w   (wait_word).w           | $0043EE
    bpl.s   1b                      | $0043F2: the interrupt-wait loop
    rts

| ---- the end: a line-F word -----------------------------------------------
    .org 0x5B2C-0x200
crash:                              | $005B2C
    move.b  #1, (0xFFFFF110).w
    jsr     (0x002444).w
    move.w  d0, d1
    move.l  d1, d2
    moveq   #0, d3
    move.w  d3, (0xFFFFF112).w
    move.l  d2, (0xFFFFF114).w
    .word   0xF102                  | $005B44

| ---- the rest of the vertical interrupt -----------------------------------
    .org 0x9728-0x200
vblank_frame:                       | $009728
    movem.l d0-d7/a0-a6, -(a7)
    move.l  (frame_count).w, d0
    move.l  #0x40000010, (vdp_ctrl).l   | VSRAM 0: plane A scrolls up
    move.w  d0, (vdp_data).l
    move.l  #0x7C000003, (vdp_ctrl).l   | H-scroll of plane A
    move.w  d0, d1
    add.w   d1, d1
    neg.w   d1
    move.w  d1, (vdp_data).l
    move.l  #0xC0040000, (vdp_ctrl).l   | CRAM 2 cycles
    andi.w  #0x0EEE, d0
    move.w  d0, (vdp_data).l
    move.w  #0x8700, (vdp_ctrl).l       | backdrop back to colour 0
    move.l  #hint_a, d1
    btst    #0, (frame_count+3).w
    beq.s   1f
    move.l  #hint_b, d1
1:  move.l  d1, (hint_vector).w
    move.w  #-1, (wait_word).w
    jmp     (0x001A88).w            | hands the 60 pushed bytes on

| ---- horizontal interrupt and its RAM-vector targets ----------------------
    .org 0xC000-0x200
hblank:                             | $00C000
    move.w  #0x2700, sr
    move.l  a0, -(a7)
    movea.l (hint_vector).w, a0
    jsr     (a0)
    movea.l (a7)+, a0
    rte
    .org 0xC100-0x200
hint_a:
    move.w  #0x8702, (vdp_ctrl).l
    addq.w  #1, (0xFFFFF0C0).w
    rts
    .org 0xC120-0x200
hint_b:
    move.w  #0x8705, (vdp_ctrl).l
    addq.w  #1, (0xFFFFF0C2).w
    rts

| ---- the frame's work -----------------------------------------------------
    .org 0x10000-0x200
work:
    lea     results, a4
    move.w  (work_steps).l, d5
    bne.s   0f
    moveq   #40, d5
0:  subq.w  #1, d5
    bmi.w   9f
1:  move.l  (frame_count).w, d0
    mulu    #1237, d0
    add.l   d5, d0
    lea     (digits+5).w, a1
    jsr     to_decimal
    move.l  (digits).w, (a4)+       | four digits
    move.w  d5, d0
    jsr     (0x033D16).l            | MOVEM, MULU
    move.l  d0, (a4)+
    move.w  d5, d0
    jsr     (0x033EBE).l            | DIVS with a zero test
    move.l  d0, (a4)+
    move.w  d5, d0
    andi.w  #3, d0
    jsr     (0x057EBC).l            | jump table
    move.w  d5, d1
    bsr.w   skip_caller
    bsr.w   redirect_caller
    move.w  d0, (a4)+
    move.w  d1, (a4)+
    dbf     d5, 1b
9:  bsr.w   show_results
    rts

skip_caller:                        | returns early when $001066 pops its return
    move.l  d5, d0
    jsr     (0x001066).w
    addq.w  #1, (0xFFFFF0C4).w
    rts

redirect_caller:                    | the callee replaces its return address
    bsr.w   redirect_callee
    addq.w  #1, (0xFFFFF0C6).w      | skipped
    rts
redirect_callee:
    move.l  #redirect_target, (a7)
    rts
    .org 0x10100-0x200
redirect_target:
    addq.w  #1, (0xFFFFF0C8).w
    rts

| Shows the first 40 result words as tiles on row 27 of plane A; the VDP
| address and data writes happen with interrupts masked.
    .org 0x10200-0x200
show_results:
    move.w  #0x2700, sr
    move.l  #0x4D800003, (vdp_ctrl).l   | plane A row 27
    lea     results, a0
    moveq   #39, d7
1:  move.w  (a0)+, d0
    andi.w  #3, d0
    addq.w  #1, d0
    move.w  d0, (vdp_data).l
    dbf     d7, 1b
    move.w  #0x2000, sr
    rts

| ---- MOVEM, calls and MULU ------------------------------------------------
    .org 0x33D16-0x200
mul_step:                           | $033D16
    movem.l d1-d2/a0, -(a7)
    move.w  d0, d1
    bsr.w   mul_helper
    move.b  d1, d2
    bsr.w   mul_helper
    mulu    d1, d0
    movem.l (a7)+, d1-d2/a0
    rts
    .org 0x33D58-0x200
mul_helper:                         | $033D58
    addi.w  #0x1F3, d1
    eor.w   d0, d1
    rts

    .org 0x33E56-0x200
div_helper:                         | $033E56
    move.w  d0, d1
    andi.w  #7, d1
    move.w  d1, (0xFFFFF0D0).w      | divisor, 0 for one step in eight
    rts
    .org 0x33EBE-0x200
div_step:                           | $033EBE
    movem.l d1-d3/a0, -(a7)
    bsr.w   div_helper
    move.l  d0, d2
    asl.l   #8, d2
    neg.l   d2
    move.w  (frame_count+2).w, d3
    asr.l   d3, d2                  | a long shift by a register count
    lea     (0xFFFFF0D0).w, a0
    tst.w   (a0)
    beq.s   1f
    divs    (a0), d2
1:  move.l  d2, d0
    movem.l (a7)+, d1-d3/a0
    rts

| ---- a jump table through JMP d8(PC,D0.L) ---------------------------------
    .org 0x57EBC-0x200
table_step:                         | $057EBC
    move.w  d0, d1
    add.w   d1, d1
    add.w   d1, d1
    cmpi.w  #12, d1
    bhi.w   table_out
    ext.l   d1
    move.l  d1, d0
    jmp     table(pc, d0.l)
table:                              | $057ED0
    bra.w   case0
    bra.w   case1
    bra.w   case2
    bra.w   case3
case0:
    addq.w  #1, (0xFFFFF0E0).w
    rts
case1:
    addq.w  #1, (0xFFFFF0E2).w
    rts
case2:
    addq.w  #1, (0xFFFFF0E4).w
    rts
case3:
    addq.w  #1, (0xFFFFF0E6).w
    rts
    .org 0x58BB0-0x200
table_out:                          | $058BB0 (not taken)
    rts
