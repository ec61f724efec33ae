| Save RAM and the Z80, reached the way games reach them:
|  - a sound-driver loader: requests the Z80 bus, holds the Z80 in reset,
|    copies the Z80 program into sound RAM byte by byte, releases reset and
|    the bus;
|  - each frame the 68000 takes the Z80 bus back, reads the Z80's mailbox with
|    MOVEP.L (every other byte), hands it two bytes with MOVEP.W and lets go;
|  - cartridge save RAM ($200000-$203FFF, declared in the header) written and
|    read back with MOVEP.L and MOVEP.W on the odd bytes, as on a cartridge
|    whose save RAM sits on one data-bus half.
| Each frame the results are kept at $FF0100 and shown as tiles.
    .include "common.inc"
    .include "show.inc"

    VECTORS _start, on_vblank
    HEADER "ASM SAVE RAM TEST PROGRAM", 0x00200000, 0x00203FFF

    .equ frames, 0xFF0000
    .equ vflag, 0xFF0004
    .equ results, 0xFF0100
    .equ z80_ram, 0xA00000
    .equ z80_busreq, 0xA11100
    .equ z80_reset, 0xA11200
    .equ sram, 0x200000
    .equ sram_ctrl, 0xA130F1

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    bsr     load_sound_driver
    move.b  #1, (sram_ctrl).l       | save RAM in, writable
    move.w  #0x2000, sr
main_loop:
    WAIT_FRAME
    bsr     z80_exchange
    bsr     save_ram_work
    lea     results, a2
    move.w  #2 * 64 + 2, d3
    moveq   #5, d4
    bsr     show_longs
    bra.s   main_loop

| ---- the sound-driver loader ---------------------------------------------------
load_sound_driver:
    move.w  #0x100, (z80_busreq).l  | ask for the Z80 bus
    move.w  #0x100, (z80_reset).l
1:  btst    #0, (z80_busreq).l      | until it is granted
    bne.s   1b
    lea     z80_driver(pc), a0
    lea     z80_ram, a1
    move.w  #z80_driver_end - z80_driver - 1, d0
2:  move.b  (a0)+, (a1)+
    dbf     d0, 2b
    move.w  #0, (z80_reset).l       | reset the Z80 ...
    moveq   #31, d0
3:  dbf     d0, 3b
    move.w  #0x100, (z80_reset).l   | ... let it run from 0
    move.w  #0, (z80_busreq).l
    rts

| ---- the mailbox --------------------------------------------------------------
| The Z80 keeps a count at $1000 and writes the mailbox at $1100, $1102,
| $1104 and $1106 from it and from the bytes the 68000 left at $1200 and
| $1202.
z80_exchange:
    move.w  #0x100, (z80_busreq).l
1:  btst    #0, (z80_busreq).l
    bne.s   1b
    lea     z80_ram + 0x1100, a0
    movep.l 0(a0), d0               | $1100, $1102, $1104, $1106
    move.l  d0, (results).l
    move.w  d7, d1
    movep.w d1, 0x100(a0)           | $1200 and $1202
    moveq   #0, d1
    move.b  (z80_ram + 0x1000).l, d1
    move.l  d1, (results + 4).l
    move.w  #0, (z80_busreq).l
    rts

| ---- save RAM ---------------------------------------------------------------------
| Writes a long of the frame to the odd bytes of an 8-byte slot, reads back
| the slot and its neighbour with MOVEP.L and MOVEP.W, and keeps a running sum.
save_ram_work:
    lea     sram + 1, a0
    move.l  d7, d0
    andi.w  #63, d0
    lsl.w   #3, d0
    adda.w  d0, a0
    move.l  d7, d1
    mulu.w  #0x9E37, d1
    eor.l   d7, d1
    movep.l d1, 0(a0)               | bytes at +1, +3, +5, +7
    movep.l 0(a0), d2
    move.l  d2, (results + 8).l
    movep.w 8(a0), d3               | the next slot, written 1 frame ago when
    move.w  d3, (results + 12).l    | the frames run backwards: 0 until then
    move.w  -7(a0), (results + 14).l | a plain word read sees the even byte too
    lea     sram + 1, a1
    moveq   #0, d4
    moveq   #63, d5
1:  movep.w 0(a1), d0
    add.w   d0, d4
    rol.w   #1, d4
    addq.w  #8, a1
    dbf     d5, 1b
    move.l  d4, (results + 16).l
    move.l  (sram).l, (results + 20).l
    rts

on_vblank:
    addq.l  #1, (frames).l
    st      (vflag).l
    rte

| ---- the Z80 program ----------------------------------------------------------------
z80_driver:
    .byte 0xF3                      | di
    .byte 0x31, 0x00, 0x1F          | ld sp, $1F00
    .byte 0x21, 0x00, 0x10          | loop: ld hl, $1000
    .byte 0x34                      | inc (hl)
    .byte 0x7E                      | ld a, (hl)
    .byte 0x32, 0x00, 0x11          | ld ($1100), a
    .byte 0x2F                      | cpl
    .byte 0x32, 0x02, 0x11          | ld ($1102), a
    .byte 0x3A, 0x00, 0x12          | ld a, ($1200)
    .byte 0x47                      | ld b, a
    .byte 0x3A, 0x02, 0x12          | ld a, ($1202)
    .byte 0x80                      | add a, b
    .byte 0x32, 0x04, 0x11          | ld ($1104), a
    .byte 0xA8                      | xor b
    .byte 0x32, 0x06, 0x11          | ld ($1106), a
    .byte 0x18, 0xE3                | jr loop
z80_driver_end:
    .even

    SHOW_ROUTINES
