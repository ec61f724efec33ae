| A Z80 sound driver loaded, started and fed the way the public C SDK's
| start-up and sound helpers do it:
|  - loading: take the Z80 bus and wait for it (testing bit 8 of the word at
|    $A11100), clear the 8 KiB of sound RAM, copy the driver, leave its
|    parameters beside it, hold reset, give the bus back, wait, release reset,
|    then poll the driver's ready flag, taking the bus for every look;
|  - each frame: take the bus, read the driver's counters, post a command in
|    its mailbox when the last one was taken, write the YM2612 with the bus
|    held (waiting on its busy flag), give the bus back, write the PSG.
| The driver sets the bank register from its parameter and streams the
| program's first $500 bytes through the $8000 window to the YM2612's DAC,
| waiting on the busy flag; each command sets PSG tone 0. The 68000 plays an FM voice on channel 1
| whose key turns on and off every 16 frames. Results at $FF0100, as tiles.
    .include "common.inc"
    .include "show.inc"
    .include "z80_load.inc"

    VECTORS _start, on_vblank
    HEADER "ASM Z80 SOUND DRIVER"

    .equ frames, 0xFF0000
    .equ vflag, 0xFF0004
    .equ results, 0xFF0100          | 6 longs
    .equ z80_ram, 0xA00000
    .equ ym, 0xA04000
    .equ z80_busreq, 0xA11100
    .equ z80_reset, 0xA11200
    .equ psg, 0xC00011
    | The driver's mailbox, in sound RAM.
    .equ mb_command, 0x1F80         | a command byte, 0 once taken
    .equ mb_taken, 0x1F82           | commands taken
    .equ mb_ready, 0x1F83           | $AA once the driver runs
    .equ mb_loops, 0x1F84           | main-loop passes
    .equ mb_bank, 0x1F85            | the ROM bank to stream from
    .equ mb_pointer, 0x1F86         | the next sample's window address, little-endian

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    bsr     load_driver
    move.l  d6, (results + 8).l
    bsr     fm_voice
    move.w  #0x2000, sr
main_loop:
    WAIT_FRAME
    bsr     z80_exchange
    lea     results, a2
    move.w  #2 * 64 + 2, d3
    moveq   #5, d4
    bsr     show_longs
    bra.s   main_loop

| ---- the bus, as the SDK's helpers take it -----------------------------------
    Z80_BUS_ROUTINES

| ---- loading the driver ------------------------------------------------------
load_driver:
    Z80_COPY z80_driver, z80_driver_end
    move.b  #0, (z80_ram + mb_bank).l           | bank 0: this program's own bytes
    move.b  #0x00, (z80_ram + mb_pointer).l     | from $8000 in the window
    move.b  #0x80, (z80_ram + mb_pointer + 1).l
    Z80_RUN mb_ready
    rts

| ---- the YM2612 from the 68000 -------------------------------------------------
| Register D1 of part 0 gets D2, the bus held.
ym_write:
    lea     ym, a0
1:  btst    #7, (a0)
    bne.s   1b
    move.b  d1, (a0)
    move.b  d2, 1(a0)
    rts

fm_voice:
    bsr     request_bus
    lea     voice(pc), a1
    moveq   #0, d1
    moveq   #0, d2
1:  move.b  (a1)+, d1
    beq.s   2f
    move.b  (a1)+, d2
    bsr     ym_write
    bra.s   1b
2:  bra     release_bus

| Register, value; 0 ends. Channel 1, algorithm 7, every operator sounding.
voice:
    .byte 0xB0, 0x07, 0xB4, 0xC0
    .byte 0x30, 0x01, 0x34, 0x02, 0x38, 0x03, 0x3C, 0x01
    .byte 0x40, 0x10, 0x44, 0x18, 0x48, 0x20, 0x4C, 0x08
    .byte 0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F
    .byte 0x60, 0x00, 0x64, 0x00, 0x68, 0x00, 0x6C, 0x00
    .byte 0x70, 0x00, 0x74, 0x00, 0x78, 0x00, 0x7C, 0x00
    .byte 0x80, 0x0F, 0x84, 0x0F, 0x88, 0x0F, 0x8C, 0x0F
    .byte 0xA4, 0x22, 0xA0, 0x69
    .byte 0
    .even

| ---- each frame ---------------------------------------------------------------
z80_exchange:
    bsr     request_bus
    moveq   #0, d1
    move.b  (z80_ram + mb_taken).l, d1
    move.l  d1, (results).l
    move.b  (z80_ram + mb_loops).l, d1
    move.l  d1, (results + 4).l
    move.b  (z80_ram + mb_pointer + 1).l, d1
    lsl.w   #8, d1
    move.b  (z80_ram + mb_pointer).l, d1
    move.l  d1, (results + 12).l
    tst.b   (z80_ram + mb_command).l
    bne.s   1f                      | the last command is not taken yet
    moveq   #0, d0
    move.b  d7, d0
    mulu.w  #37, d0
    ori.b   #1, d0
    move.b  d0, (z80_ram + mb_command).l
1:  moveq   #0x22, d1               | the LFO follows the frame
    move.b  d7, d2
    andi.b  #0x0F, d2
    bsr     ym_write
    moveq   #0x28, d1               | channel 1's key, on for 16 frames, off for 16
    moveq   #0, d2
    btst    #4, d7
    beq.s   2f
    move.b  #0xF0, d2
2:  bsr     ym_write
    bsr     release_bus
    move.b  d7, d0                  | the noise channel's volume follows the frame
    andi.b  #0x0F, d0
    ori.b   #0xF0, d0
    move.b  d0, (psg).l
    addq.l  #1, (results + 16).l
    rts

on_vblank:
    addq.l  #1, (frames).l
    st      (vflag).l
    rte

| ---- the Z80 driver ----------------------------------------------------------------
z80_driver:
    .byte 0xF3                      | 0000 di
    .byte 0x31, 0x00, 0x1F          | 0001 ld sp, $1F00
    .byte 0x3A, 0x85, 0x1F          | 0004 ld a, ($1F85)      the bank
    .byte 0x06, 0x09                | 0007 ld b, 9
    .byte 0x32, 0x00, 0x60          | 0009 ld ($6000), a      one bank bit
    .byte 0x0F                      | 000C rrca
    .byte 0x10, 0xFA                | 000D djnz $0009
    .byte 0x16, 0x2B                | 000F ld d, $2B          DAC on
    .byte 0x1E, 0x80                | 0011 ld e, $80
    .byte 0xCD, 0x5C, 0x00          | 0013 call $005C
    .byte 0x3E, 0xAA                | 0016 ld a, $AA
    .byte 0x32, 0x83, 0x1F          | 0018 ld ($1F83), a      ready
    .byte 0x3A, 0x80, 0x1F          | 001B ld a, ($1F80)      loop: a command?
    .byte 0xB7                      | 001E or a
    .byte 0x28, 0x1F                | 001F jr z, $0040
    .byte 0x47                      | 0021 ld b, a           PSG tone 0 from it
    .byte 0xE6, 0x0F                | 0022 and $0F
    .byte 0xF6, 0x80                | 0024 or $80
    .byte 0x32, 0x11, 0x7F          | 0026 ld ($7F11), a
    .byte 0x78                      | 0029 ld a, b
    .byte 0x0F, 0x0F, 0x0F, 0x0F    | 002A rrca x 4
    .byte 0xE6, 0x0F                | 002E and $0F
    .byte 0x32, 0x11, 0x7F          | 0030 ld ($7F11), a
    .byte 0x3E, 0x92                | 0033 ld a, $92          tone 0 volume 2
    .byte 0x32, 0x11, 0x7F          | 0035 ld ($7F11), a
    .byte 0x21, 0x82, 0x1F          | 0038 ld hl, $1F82
    .byte 0x34                      | 003B inc (hl)           taken
    .byte 0xAF                      | 003C xor a
    .byte 0x32, 0x80, 0x1F          | 003D ld ($1F80), a
    .byte 0x2A, 0x86, 0x1F          | 0040 ld hl, ($1F86)     the next sample
    .byte 0x7E                      | 0043 ld a, (hl)
    .byte 0x23                      | 0044 inc hl
    .byte 0x4F                      | 0045 ld c, a
    .byte 0x7C                      | 0046 ld a, h
    .byte 0xFE, 0x85                | 0047 cp $85             the program's first $500 bytes
    .byte 0x38, 0x02                | 0049 jr c, $004D
    .byte 0x26, 0x80                | 004B ld h, $80
    .byte 0x22, 0x86, 0x1F          | 004D ld ($1F86), hl
    .byte 0x59                      | 0050 ld e, c
    .byte 0x16, 0x2A                | 0051 ld d, $2A          DAC data
    .byte 0xCD, 0x5C, 0x00          | 0053 call $005C
    .byte 0x21, 0x84, 0x1F          | 0056 ld hl, $1F84
    .byte 0x34                      | 0059 inc (hl)
    .byte 0x18, 0xBF                | 005A jr $001B
    .byte 0x3A, 0x00, 0x40          | 005C ld a, ($4000)      YM write: busy?
    .byte 0x07                      | 005F rlca
    .byte 0x38, 0xFA                | 0060 jr c, $005C
    .byte 0x7A                      | 0062 ld a, d
    .byte 0x32, 0x00, 0x40          | 0063 ld ($4000), a
    .byte 0x7B                      | 0066 ld a, e
    .byte 0x32, 0x01, 0x40          | 0067 ld ($4001), a
    .byte 0xC9                      | 006A ret
z80_driver_end:
    .even

    SHOW_ROUTINES
