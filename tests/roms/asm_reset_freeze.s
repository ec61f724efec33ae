| A main loop that goes through the soft-reset shapes, all of them each pass:
|  1. a jump table of long entries, JMP (An);
|  2. a table of word offsets called by JSR d8(PC,Xn);
|  3. calls through a table of routine addresses in work RAM;
|  4. a return by RTR from pushed words;
|  5. a return address replaced twice (the caller's too);
|  6. a recursion RECDEPTH deep whose bottom waits for the frame in place (no
|     call, no tail transfer), adds (SP) to D6 and reloads A7, then does the
|     rest of the pass inside the recursion's code: a BSR into the middle of
|     a routine, a JSR to work-RAM code patched each pass, a routine both
|     called and jumped to, a TRAP #0 and the results shown, and back to the
|     top by JMP through a pointer.
| Each pass starts with a call that waits for the frame. The vertical
| interrupt counts, sets the flag, takes a TRAP #0, jumps into the horizontal
| handler on frames 0 mod 4 and on frame 2 mod 32 jumps to the restart label
| without RTE, which reloads A7.
| Assembly switches make the smaller forms: ONLYREC (the waiting call and
| part 6 only), RECDEPTH (200 without), NOHB, NOTRAP, NORESET (the handler
| without its jump into the other handler, its TRAP, its restart), NOPASS (no
| waiting call), NOREP (part 5 left out), SIMPLE (the waiting call only).
| The pass count, D6, the horizontal count and the restart count are shown
| from $FF0100.
    .include "common.inc"
    .include "show.inc"

    VECTORS _start, on_vblank, on_hblank, on_trap0
    HEADER "ASM RESET FREEZE TEST PROGRAM"

    .equ frames, 0xFF0000           | long, +1 per vertical interrupt
    .equ vflag, 0xFF0004            | byte, set by the vertical interrupt
    .equ saved_sp, 0xFF0008         | A7 before the recursion
    .equ results, 0xFF0100          | passes, D6, horizontal count, restarts
    .equ ramtab, 0xFF0200           | part 3's routines
    .equ ramcode, 0xFF0400          | part 6's patched code
    .equ restarts, 0xFF0020
    .equ trapcnt, 0xFF0024

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    lea     ramtab, a1
    move.l  #via_a, (a1)+
    move.l  #via_b, (a1)+
    move.l  #via_c, (a1)+
    move.l  #via_d, (a1)+
    lea     ramcode, a1
    move.w  #0x7200, (a1)+          | MOVEQ #0,D1 (patched each pass)
    move.w  #0xDC81, (a1)+          | ADD.L D1,D6
    move.w  #0x4E75, (a1)+          | RTS
restart:
    lea     0x00FFFE00, sp
    move.w  #0x2000, sr
top:
    .ifndef NOPASS
    bsr     wait_pass
    .endif
    .ifdef SIMPLE
    addq.l  #1, (results).l
    bra     top
    .endif
    .ifdef ONLYREC
    bra     p6
    .endif
| ---- 1. a jump table of long entries ------------------------------------------
    move.l  d7, d0
    andi.w  #3, d0
    lsl.w   #2, d0
    movea.l ltab(pc, d0.w), a0
    jmp     (a0)
ltab:
    .long lt0, lt1, lt2, lt3
lt0:
    addq.l  #1, d6
    bra     p2
lt1:
    addq.l  #2, d6
    bra     p2
lt2:
    addq.l  #3, d6
    bra     p2
lt3:
    addq.l  #5, d6
    bra     p2
| ---- 2. word offsets called by JSR d8(PC,Xn) ---------------------------------
p2:
    move.l  d7, d0
    andi.w  #3, d0
    add.w   d0, d0
    move.w  wtab(pc, d0.w), d0
    jsr     wtab(pc, d0.w)
| ---- 3. calls through work RAM -------------------------------------------------
    move.l  d7, d0
    andi.w  #3, d0
    lsl.w   #2, d0
    lea     ramtab, a1
    movea.l 0(a1, d0.w), a0
    jsr     (a0)
| ---- 4. RTR ------------------------------------------------------------------------
    pea     p5(pc)
    move.w  #0x0004, -(sp)
    rtr
wtab:
    .word wt0 - wtab, wt1 - wtab, wt2 - wtab, wt3 - wtab
wt0:
    addi.l  #0x10, d6
    rts
wt1:
    addi.l  #0x20, d6
    rts
wt2:
    addi.l  #0x30, d6
    rts
wt3:
    bra     wt0
| ---- 5. a return address replaced twice --------------------------------------
p5:
    .ifdef NOREP
    bra     p6
    .endif
    bsr     repl1
    move.l  #0xBAD00005, (results).l
repl1:
    move.l  #repl_mid, (sp)
    bsr     repl2
    move.l  #0xBAD00006, (results).l
repl2:
    move.l  #p6, 4(sp)              | the caller's return too
    addq.l  #4, sp                  | its own dropped
    rts                             | to p6, never repl_mid
repl_mid:
    move.l  #0xBAD00007, (results).l
| ---- 6. a recursion that waits at its bottom and reloads A7 ------------------
p6:
    move.l  sp, (saved_sp).l
    .ifndef RECDEPTH
    .equ RECDEPTH, 200
    .endif
    move.w  #RECDEPTH, d5
    bsr     recurse
    move.l  #0xBAD00008, (results).l
recurse:
    move.l  d5, -(sp)
    subq.w  #1, d5
    beq.s   rec_bottom
    bsr.s   recurse
    move.l  #0xBAD00009, (results).l
rec_bottom:
    sf      (vflag).l
1:  tst.b   (vflag).l
    beq.s   1b
    add.l   (sp), d6
    movea.l (saved_sp).l, sp
    bsr     mid_entry               | into the middle of a routine
    move.l  (frames).l, d0          | the work-RAM code, patched
    andi.w  #0x7F, d0
    ori.w   #0x7200, d0
    move.w  d0, (ramcode).l
    jsr     (ramcode).l
    bsr     both                    | called, then jumped to
    pea     p6_trap(pc)
    jmp     both
p6_trap:
    trap    #0
    move.l  d6, (results + 4).l
    addq.l  #1, (results).l
    lea     results, a2
    move.w  #2 * 64 + 2, d3
    moveq   #3, d4
    bsr     show_longs
    lea     to_top(pc), a0
    movea.l (a0), a0
    jmp     (a0)
to_top:
    .long top

both:
    eori.l  #0x1234, d6
    rts

whole:
    addq.l  #7, d6
    rol.l   #1, d6
mid_entry:
    addq.l  #1, d6
    ror.l   #2, d6
    rts

via_a:
    addi.l  #0x100, d6
    rts
via_b:
    addi.l  #0x200, d6
    bra     whole
via_c:
    addi.l  #0x300, d6
    jmp     mid_entry
via_d:
    movea.l (sp)+, a3
    addi.l  #0x400, d6
    jmp     (a3)

wait_pass:
    sf      (vflag).l
1:  tst.b   (vflag).l
    beq.s   1b
    move.l  (frames).l, d7
    rts

| ---- handlers ----------------------------------------------------------------
on_trap0:
    addi.l  #0x77, d6
    addq.l  #1, (trapcnt).l
    rte

on_hblank:
    addq.l  #1, (results + 8).l
    rte

on_vblank:
    addq.l  #1, (frames).l
    st      (vflag).l
    .ifndef NOTRAP
    trap    #0
    .endif
    move.l  (frames).l, d0
    andi.w  #3, d0
    beq.s   vb_other
    cmpi.w  #2, d0
    beq.s   vb_restart
    rte
vb_other:
    .ifdef NOHB
    rte
    .endif
    jmp     on_hblank               | into the other handler
vb_restart:
    .ifdef NORESET
    rte
    .endif
    move.l  (frames).l, d0
    andi.w  #0x1F, d0
    cmpi.w  #2, d0
    bne.s   1f
    addq.l  #1, (restarts).l        | frame 2 mod 32: restart without RTE
    move.l  (restarts).l, (results + 12).l
    jmp     restart
1:  rte

    SHOW_ROUTINES
