| Control flow that leaves the call graph through the 68000's exception and
| interrupt machinery, each loop as small as it goes. The byte at $FFFF00
| (1..5, 0 means 1) picks the main loop; the counters of control.inc show
| every pass, so a freeze or another path changes the picture.
|   1. nested interrupts at rising levels: a horizontal interrupt every 100
|      lines whose handler lowers the mask and waits for the next frame, so
|      a horizontal interrupt nests in another and the vertical one in both;
|   2. DIVU by zero two calls deep: the handler waits for the frame, then
|      rewrites its frame's PC to a catch address held in work RAM and RTEs
|      there, and the catch code drops the callee's return;
|   3. a trampoline in work RAM (JSR (xxx).L; RTS) whose target is rewritten
|      each pass among routines that wait, drop their return and jump back,
|      or tail-jump into a second piece of work-RAM code, itself reached by
|      JSR $8000.W;
|   4. RTE as a return (MOVE SR,-(SP); RTE in place of RTS) by a routine a
|      call deep and by the routine it calls;
|   5. the same return by code in work RAM.
    .include "common.inc"
    .include "show.inc"
    .include "control.inc"

    VECTORS _start, vbl_std, n_hint, unexpected_exception, zdiv=z_zdiv
    HEADER "ASM CONTROL TEST PROGRAM"

    .equ CATCH, 0xFF0060            | loop 2: where the divide handler sends the game
    .equ TR, 0xFF0500               | loop 3: the trampoline
    .equ R2, 0xFF8000               | loop 3: the second piece of work-RAM code

    CONTROL_START

main:
    PICK    loops
loops:
    .word n_main - loops, z_main - loops, t_main - loops, e_main - loops
    .word m_main - loops

| ---- 1. nested interrupts at rising levels -----------------------------------
n_main:
    move.w  #0x8014, (0xC00004).l   | horizontal interrupt on
    move.w  #0x8A00+100, (0xC00004).l | every 100 lines
    move.w  #0x2000, sr
n_loop:
    addq.l  #1, (PASSES).l
    bsr.w   n_f1
    SHOW
    bra.w   n_loop
n_f1:
    WAITV
    addq.l  #1, d6
    bsr.w   n_f2
    rts
n_f2:
    move.l  (HCNT).l, d0
    add.l   d0, d6
    WAITV
    rts
n_hint:
    addq.l  #1, (HCNT).l
    movem.l d0/a0, -(sp)
    move.l  (FRAMES).l, d0
    move.w  #0x2000, sr
1:  cmp.l   (FRAMES).l, d0
    beq.s   1b
    addq.l  #1, (ECNT).l
    movem.l (sp)+, d0/a0
    rte

| ---- 2. a divide by zero sent elsewhere ------------------------------------
z_main:
    move.w  #0x2000, sr
z_loop:
    addq.l  #1, (PASSES).l
    bsr.w   z_f1
    SHOW
    bra.w   z_loop
z_f1:
    move.l  #z_caught, (CATCH).l
    bsr.w   z_f2
    addi.l  #0xBAD, d6              | not reached on an odd frame
    rts
z_caught:
    addq.l  #4, sp
    addq.l  #8, d6
    move.l  #0x10000, d0
    moveq   #3, d1
    divu    d1, d0
    add.l   d0, d6
    rts
z_f2:
    move.l  (FRAMES).l, d0
    moveq   #0, d1
    andi.w  #1, d0
    beq.s   1f
    moveq   #5, d1
1:  move.l  #1000, d0
    divu    d1, d0
    ext.l   d0
    add.l   d0, d6
    WAITV
    rts
z_zdiv:
    addq.l  #1, (ECNT).l
    WAITV
    move.l  (CATCH).l, 2(sp)
    rte

| ---- 3. a rotating trampoline in work RAM ----------------------------------
t_main:
    lea     (TR).l, a0
    move.w  #0x4EB9, (a0)+          | JSR (xxx).L
    move.l  #t_r0, (a0)+
    move.w  #0x4E75, (a0)+          | RTS
    lea     (R2).l, a0
    move.l  #0x06860000, (a0)+      | ADDI.L #$101,D6
    move.w  #0x0101, (a0)+
    move.w  #0x4E75, (a0)+          | RTS
    move.w  #0x2000, sr
t_loop:
    addq.l  #1, (PASSES).l
    move.w  (FRAMES+2).l, d0
    andi.w  #3, d0
    add.w   d0, d0
    add.w   d0, d0
    lea     t_tg(pc), a0
    move.l  0(a0, d0.w), (TR+2).l
    jsr     (TR).l
t_cont:
    jsr     (0x8000).w
    WAITV
    SHOW
    bra.w   t_loop
t_tg:
    .long t_r0, t_r1, t_r2, t_r3
t_r0:
    WAITV
    addq.l  #1, d6
    rts
t_r1:
    addq.l  #8, sp                  | the trampoline's return and its caller's
    addq.l  #2, d6
    jmp     (t_cont).l
t_r2:
    addq.l  #3, d6
    jmp     (R2).l
t_r3:
    WAITV
    jmp     (0x8000).w

| ---- 4. RTE as a return, a call deep --------------------------------------
e_main:
    move.w  #0x2000, sr
e_loop:
    addq.l  #1, (PASSES).l
    bsr.w   e_f1
    SHOW
    bra.w   e_loop
e_f1:
    WAITV
    addq.l  #1, d6
    bsr.w   e_f2
    move.w  sr, -(sp)
    rte
e_f2:
    add.l   (FRAMES).l, d6
    move.w  sr, -(sp)
    rte

| ---- 5. RTE as a return, in work RAM --------------------------------------
m_main:
    lea     (RAMC).l, a0
    move.w  #0x5686, (a0)+          | ADDQ.L #3,D6
    move.w  #0x40E7, (a0)+          | MOVE SR,-(SP)
    move.w  #0x4E73, (a0)+          | RTE
    move.w  #0x2000, sr
m_loop:
    addq.l  #1, (PASSES).l
    bsr.w   m_f1
    SHOW
    bra.w   m_loop
m_f1:
    WAITV
    jsr     (RAMC).l
    add.l   (FRAMES).l, d6
    rts

    SHOW_ROUTINES
