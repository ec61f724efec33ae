| Loads a small Z80 program into sound RAM, lets it run, then reads back from
| the 68000 side what it did. The Z80 counts a RAM byte up to 100, writes the
| PSG (tone 0 volume 4), leaves a marker and spins.
    .include "common.inc"

    VECTORS _start, on_vblank
    HEADER "Z80 PSG TEST ROM"

    .equ frames, 0xFF0010

    .globl _start
_start:
    move.w  #0x2700, sr
    move.w  #0x100, 0xA11100        | request the Z80 bus
    move.w  #0x000, 0xA11200        | hold the Z80 in reset
    lea     z80_prog, a0
    lea     0xA00000, a1
    move.w  #z80_prog_end - z80_prog - 1, d0
1:  move.b  (a0)+, (a1)+
    dbra    d0, 1b
    move.w  #0x100, 0xA11200        | release reset
    move.w  #0x000, 0xA11100        | release the bus: the Z80 starts at 0
    move.w  #0x8164, 0xC00004       | VDP: display on, vertical interrupt on
    move.w  #0x2500, sr
wait:
    stop    #0x2500
    cmpi.l  #4, (frames).l
    blt.s   wait
    move.w  #0x100, 0xA11100        | take the bus back to look
2:  btst    #0, 0xA11100
    bne.s   2b
    move.b  0xA01000, 0xFF0000      | the Z80's count
    move.b  0xA01001, 0xFF0001      | its done marker
    move.w  #0x000, 0xA11100
done:
    stop    #0x2500
    bra.s   done

on_vblank:
    addq.l  #1, (frames).l
    rte

z80_prog:
    .byte 0x21, 0x00, 0x10          | ld hl, $1000
    .byte 0x34                      | loop: inc (hl)
    .byte 0x7E                      | ld a, (hl)
    .byte 0xFE, 0x64                | cp 100
    .byte 0x20, 0xFA                | jr nz, loop
    .byte 0x3E, 0x94                | ld a, $94 (tone 0 volume 4)
    .byte 0x32, 0x11, 0x7F          | ld ($7F11), a
    .byte 0x3E, 0xAA                | ld a, $AA
    .byte 0x32, 0x01, 0x10          | ld ($1001), a
    .byte 0x18, 0xFE                | jr $
z80_prog_end:
    .even
