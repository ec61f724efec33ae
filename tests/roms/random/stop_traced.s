| STOP begun with the trace bit set, the shape the random programs' stop_6 and
| stop_7 cells take (program_gen.py --only stop_7@main): ORI sets T just
| before STOP #$A700 (mask 7, T kept), so the STOP is the first instruction
| that begins traced. The 68000 takes the trace exception as the STOP begins
| (MC68000 manual, STOP: "a trace exception occurs if instruction tracing is
| enabled when the STOP instruction begins execution"), with the frame's PC
| past the STOP and its SR the operand; the handler clears T in the frame and
| counts, and the loop goes on. No interrupt can wake a STOP with mask 7 here
| (the console has no level 7), so a STOP that ignores T freezes: the frame
| counter at $FF0000 stops, in both modes. The byte at $FFFF00 picks the
| mask: 0 or 1 mask 7, 2 mask 6 (the vertical interrupt is level 6, not above
| it).
    .include "show.inc"
    .include "control.inc"

    .section .vectors,"a"
    .long   STACK, _start
    .rept 7
    .long   unexpected_exception        | bus error .. privilege violation
    .endr
    .long   on_trace                    | 9: trace
    .rept 18
    .long   unexpected_exception        | line A .. level 3
    .endr
    .long   hint_std, unexpected_exception, vbl_std, unexpected_exception
    .rept 32
    .long   unexpected_exception        | TRAP #0-15 and reserved
    .endr
    .section .header,"a"
    .ascii  "SEGA MEGA DRIVE "
    .ascii  "(C)TEST 2026.DEC"
    .ascii  "STOP TRACED"
    .org    0x100, 0x20

    CONTROL_START

unexpected_exception:
    addq.l  #1, (UNEXP).l
    stop    #0x2700
    bra.s   unexpected_exception

on_trace:
    addq.l  #1, (XCNT).l
    andi.w  #0x7FFF, (sp)
    rte

main:
    move.w  #0x2000, sr
m_loop:
    addq.l  #1, (PASSES).l
    WAITV
    cmpi.b  #2, (loop).l            | the mask first: T set any earlier traces
    beq.s   1f                      | the CMPI, whose trace clears it again
    ori.w   #0x8000, sr
    stop    #0xA700
    bra.s   2f
1:  ori.w   #0x8000, sr
    stop    #0xA600
2:  move.w  #0x2000, sr
    addq.l  #1, d6
    SHOW
    bra.w   m_loop

    SHOW_ROUTINES
