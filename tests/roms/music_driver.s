| A music engine's load on the sound chips, driven the way a game's Z80 sound
| driver drives them:
|  - the 68000 loads the driver (bus taken and waited for, sound RAM cleared,
|    reset held and released), tells it where the drum samples are, waits
|    for its ready flag, then each frame takes the bus, reads the driver's
|    counters and posts a command byte (a transposition) when the last one
|    was taken;
|  - the Z80 driver loads a voice into FM channels 1-5, turns channel 6 into
|    the DAC and runs YM2612 timer B at about one period a frame. Its main
|    loop polls the command byte in its RAM and the timer's overflow flag and
|    streams the playing drum sample to the DAC, one byte a pass, waiting on
|    the YM busy flag before every write. Each timer period it keys the five
|    FM channels off, gives each a new note and keys them on again, starts a
|    kick or a snare sample on some periods and changes the three PSG tones.
| The drum samples (a decaying triangle and decaying noise) are computed
| here by the assembler. Results at $FF0100, as tiles: commands taken, timer
| periods, drums started, main-loop passes (low byte), looks until ready,
| frames.
    .include "common.inc"
    .include "show.inc"
    .include "z80_load.inc"

    VECTORS _start, on_vblank
    HEADER "MUSIC DRIVER"

    .equ frames, 0xFF0000
    .equ vflag, 0xFF0004
    .equ results, 0xFF0100          | 6 longs
    .equ z80_ram, 0xA00000
    .equ z80_busreq, 0xA11100
    .equ z80_reset, 0xA11200
    | The driver's mailbox and state, in sound RAM.
    .equ mb_command, 0x1F80         | a command byte, 0 once taken
    .equ mb_taken, 0x1F82           | commands taken
    .equ mb_ready, 0x1F83           | $AA once the driver runs
    .equ mb_ticks, 0x1F84           | timer periods
    .equ mb_loops, 0x1F85           | main-loop passes
    .equ mb_drums, 0x1F86           | drum samples started
    .equ mb_transpose, 0x1F87       | from the last command
    .equ mb_kick, 0x1F88            | the kick's window address, little-endian
    .equ mb_snare, 0x1F8A           | the snare's
    .equ mb_sample, 0x1F8C          | the playing sample's next byte; high byte 0: none
    .equ mb_end, 0x1F8E             | the high byte its address ends at
    .equ sample_pages, 4            | each sample is 4 x 256 bytes

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    bsr     show_init
    bsr     load_driver
    move.l  d6, (results + 16).l
    move.w  #0x2000, sr
main_loop:
    WAIT_FRAME
    bsr     z80_exchange
    lea     results, a2
    move.w  #2 * 64 + 2, d3
    moveq   #5, d4
    bsr     show_longs
    bra.s   main_loop

| ---- the bus ----------------------------------------------------------------
    Z80_BUS_ROUTINES

| A sample's window address (the first 32 KiB are bank 0) to A1 and A1+1.
sample_address:
    move.l  a0, d0
    move.b  d0, (a1)
    lsr.w   #8, d0
    ori.b   #0x80, d0
    move.b  d0, 1(a1)
    rts

| ---- loading the driver -----------------------------------------------------
load_driver:
    Z80_COPY z80_driver, z80_driver_end
    lea     kick(pc), a0
    lea     (z80_ram + mb_kick).l, a1
    bsr     sample_address
    lea     snare(pc), a0
    lea     (z80_ram + mb_snare).l, a1
    bsr     sample_address
    Z80_RUN mb_ready
    rts

| ---- each frame -------------------------------------------------------------
z80_exchange:
    bsr     request_bus
    lea     results, a2
    moveq   #0, d1
    move.b  (z80_ram + mb_taken).l, d1
    move.l  d1, (a2)+
    move.b  (z80_ram + mb_ticks).l, d1
    move.l  d1, (a2)+
    move.b  (z80_ram + mb_drums).l, d1
    move.l  d1, (a2)+
    move.b  (z80_ram + mb_loops).l, d1
    move.l  d1, (a2)+
    tst.b   (z80_ram + mb_command).l
    bne.s   1f                      | the last command is not taken yet
    move.l  d7, d0                  | a new transposition every 64 frames
    lsr.l   #6, d0
    ori.b   #0x80, d0
    move.b  d0, (z80_ram + mb_command).l
1:  bsr     release_bus
    move.l  d7, (results + 20).l
    rts

on_vblank:
    addq.l  #1, (frames).l
    st      (vflag).l
    rte

| ---- the Z80 driver ---------------------------------------------------------
| Z80 code as bytes; an operand naming a label gives its address in sound
| RAM (the driver is copied to 0).
    .macro zword value
    .byte (\value) & 0xFF, ((\value) >> 8) & 0xFF
    .endm
    .macro zaddr op, label            | an instruction with an absolute address
    .byte \op
    zword \label - z80_driver
    .endm
    .macro zram op, address           | an instruction with a sound RAM address
    .byte \op
    zword \address
    .endm
    .macro zjr op, label              | a relative jump
    .byte \op
    .byte (\label) - . - 1
    .endm

    .equ Z_LD_A_NN, 0x3A
    .equ Z_LD_NN_A, 0x32
    .equ Z_LD_HL_NN, 0x21
    .equ Z_LD_HL_MNN, 0x2A
    .equ Z_LD_MNN_HL, 0x22
    .equ Z_CALL, 0xCD
    .equ Z_JR, 0x18
    .equ Z_JR_Z, 0x28
    .equ Z_JR_NZ, 0x20
    .equ Z_JR_C, 0x38
    .equ Z_JR_NC, 0x30

z80_driver:
    .byte 0xF3                      | di
    .byte 0x31; zword 0x1F00        | ld sp, $1F00
    .byte 0x3E, 0x00                | ld a, 0: bank 0, nine bits
    .byte 0x06, 0x09                | ld b, 9
zb_bank:
    .byte 0x32; zword 0x6000        | ld ($6000), a
    zjr 0x10, zb_bank               | djnz
    .byte 0x06, 0x00                | ld b, 0: FM channels 1-5 get the voice
zb_voice:
    zaddr Z_LD_HL_NN, zb_voice_table
zb_voice_next:
    .byte 0x7E                      | ld a, (hl)
    .byte 0xB7                      | or a
    zjr Z_JR_Z, zb_voice_done
    .byte 0x57                      | ld d, a
    .byte 0x23                      | inc hl
    .byte 0x5E                      | ld e, (hl)
    .byte 0x23                      | inc hl
    zaddr Z_CALL, zb_ch_write
    zjr Z_JR, zb_voice_next
zb_voice_done:
    .byte 0x04                      | inc b
    .byte 0x78                      | ld a, b
    .byte 0xFE, 0x05                | cp 5
    zjr Z_JR_NZ, zb_voice
    .byte 0x16, 0x2B, 0x1E, 0x80    | ld de, $2B/$80: DAC on (channel 6)
    zaddr Z_CALL, zb_write1
    .byte 0x16, 0xB6, 0x1E, 0xC0    | channel 6 to both speakers
    zaddr Z_CALL, zb_write2
    .byte 0x16, 0x26, 0x1E, 0xC8    | timer B: 56 x 16 samples, about a frame
    zaddr Z_CALL, zb_write1
    .byte 0x16, 0x27, 0x1E, 0x2A    | load and flag timer B
    zaddr Z_CALL, zb_write1
    .byte 0x3E, 0xAA                | ld a, $AA
    zram Z_LD_NN_A, mb_ready

| The main loop: a command? a timer period? the next drum byte.
zb_loop:
    zram Z_LD_A_NN, mb_command
    .byte 0xB7                      | or a
    zjr Z_JR_Z, zb_no_command
    .byte 0xE6, 0x07                | and 7
    zram Z_LD_NN_A, mb_transpose
    zram Z_LD_HL_NN, mb_taken
    .byte 0x34                      | inc (hl)
    .byte 0xAF                      | xor a
    zram Z_LD_NN_A, mb_command
zb_no_command:
    .byte 0x3A; zword 0x4000        | ld a, ($4000): status
    .byte 0xCB, 0x4F                | bit 1, a: timer B overflowed
    zjr Z_JR_Z, zb_no_tick
    zaddr Z_CALL, zb_tick
zb_no_tick:
    zram Z_LD_HL_MNN, mb_sample
    .byte 0x7C                      | ld a, h
    .byte 0xB7                      | or a
    zjr Z_JR_Z, zb_no_drum
    .byte 0x5E                      | ld e, (hl)
    .byte 0x16, 0x2A                | ld d, $2A: DAC data
    zaddr Z_CALL, zb_write1
    .byte 0x23                      | inc hl
    zram Z_LD_A_NN, mb_end
    .byte 0xBC                      | cp h
    zjr Z_JR_NZ, zb_keep
    .byte 0x26, 0x00                | ld h, 0: the sample is over
zb_keep:
    zram Z_LD_MNN_HL, mb_sample
zb_no_drum:
    zram Z_LD_HL_NN, mb_loops
    .byte 0x34                      | inc (hl)
    zjr Z_JR, zb_loop

| One timer period: the notes, the drums and the PSG.
zb_tick:
    .byte 0x16, 0x27, 0x1E, 0x2A    | clear the flag, timer B runs on
    zaddr Z_CALL, zb_write1
    zram Z_LD_HL_NN, mb_ticks
    .byte 0x34                      | inc (hl)
    .byte 0x06, 0x00                | ld b, 0
zb_note:
    .byte 0x78                      | ld a, b: the key code, 0-2 and 4-5
    .byte 0xFE, 0x03                | cp 3
    zjr Z_JR_C, zb_code
    .byte 0x3C                      | inc a
zb_code:
    .byte 0x4F                      | ld c, a
    .byte 0x16, 0x28, 0x59          | ld d, $28; ld e, c: key off
    zaddr Z_CALL, zb_write1
    .byte 0x78                      | ld a, b: note (period + 5 x channel + transposition) mod 16
    .byte 0x87, 0x87, 0x80          | add a, a; add a, a; add a, b
    zram Z_LD_HL_NN, mb_ticks
    .byte 0x86                      | add a, (hl)
    zram Z_LD_HL_NN, mb_transpose
    .byte 0x86                      | add a, (hl)
    .byte 0xE6, 0x0F                | and 15
    .byte 0x87                      | add a, a
    .byte 0x5F, 0x16, 0x00          | ld e, a; ld d, 0
    zaddr Z_LD_HL_NN, zb_notes
    .byte 0x19                      | add hl, de
    .byte 0x16, 0xA4, 0x5E          | ld d, $A4; ld e, (hl): block and high bits
    zaddr Z_CALL, zb_ch_write
    .byte 0x23                      | inc hl
    .byte 0x16, 0xA0, 0x5E          | ld d, $A0; ld e, (hl): low bits
    zaddr Z_CALL, zb_ch_write
    .byte 0x79, 0xF6, 0xF0, 0x5F    | ld a, c; or $F0; ld e, a
    .byte 0x16, 0x28                | ld d, $28: key on
    zaddr Z_CALL, zb_write1
    .byte 0x04                      | inc b
    .byte 0x78                      | ld a, b
    .byte 0xFE, 0x05                | cp 5
    zjr Z_JR_NZ, zb_note
    zram Z_LD_A_NN, mb_ticks  | a drum every other period: kick, kick, snare, kick
    .byte 0x47                      | ld b, a
    .byte 0xE6, 0x01                | and 1
    zjr Z_JR_NZ, zb_psg
    .byte 0x78                      | ld a, b
    .byte 0xE6, 0x06                | and 6
    .byte 0xFE, 0x04                | cp 4
    zram Z_LD_HL_MNN, mb_kick
    zjr Z_JR_NZ, zb_start
    zram Z_LD_HL_MNN, mb_snare
zb_start:
    zram Z_LD_MNN_HL, mb_sample
    .byte 0x7C                      | ld a, h
    .byte 0xC6, sample_pages        | add a, pages
    zram Z_LD_NN_A, mb_end
    zram Z_LD_HL_NN, mb_drums
    .byte 0x34                      | inc (hl)
zb_psg:
    .byte 0x78                      | ld a, b: tone 0's period from the period count
    .byte 0xE6, 0x0F, 0xF6, 0x80    | and 15; or $80
    .byte 0x32; zword 0x7F11        | ld ($7F11), a
    .byte 0x78, 0x0F, 0x0F          | ld a, b; rrca; rrca
    .byte 0xE6, 0x0F, 0xF6, 0x04    | and 15; or 4: the high bits
    .byte 0x32; zword 0x7F11
    .byte 0x3E, 0x93                | tone 0 volume 3
    .byte 0x32; zword 0x7F11
    .byte 0x78, 0x87                | ld a, b; add a, a: tone 1 runs twice as fast
    .byte 0xE6, 0x0F, 0xF6, 0xA0    | and 15; or $A0
    .byte 0x32; zword 0x7F11
    .byte 0x3E, 0x08                | ld a, 8
    .byte 0x32; zword 0x7F11
    .byte 0x78                      | ld a, b: tone 1 fades over 16 periods
    .byte 0xE6, 0x0F, 0xF6, 0xB0    | and 15; or $B0
    .byte 0x32; zword 0x7F11
    .byte 0x78, 0x2F                | ld a, b; cpl: tone 2 falls
    .byte 0xE6, 0x0F, 0xF6, 0xC0    | and 15; or $C0
    .byte 0x32; zword 0x7F11
    .byte 0x3E, 0x03                | ld a, 3
    .byte 0x32; zword 0x7F11
    .byte 0x3E, 0xD6                | tone 2 volume 6
    .byte 0x32; zword 0x7F11
    .byte 0xC9                      | ret

| Register D + channel B (0-4) gets E: channels 4 and 5 are part II's 1 and 2.
zb_ch_write:
    .byte 0x78                      | ld a, b
    .byte 0xFE, 0x03                | cp 3
    zjr Z_JR_NC, zb_ch_part2
    .byte 0x82, 0x57                | add a, d; ld d, a
    zjr Z_JR, zb_write1
zb_ch_part2:
    .byte 0xD6, 0x03                | sub 3
    .byte 0x82, 0x57                | add a, d; ld d, a
    zjr Z_JR, zb_write2
| Part I register D gets E, once the chip is not busy.
zb_write1:
    .byte 0x3A; zword 0x4000        | ld a, ($4000)
    .byte 0x07                      | rlca
    zjr Z_JR_C, zb_write1
    .byte 0x7A; .byte 0x32; zword 0x4000    | ld a, d; ld ($4000), a
    .byte 0x7B; .byte 0x32; zword 0x4001    | ld a, e; ld ($4001), a
    .byte 0xC9
| Part II register D gets E.
zb_write2:
    .byte 0x3A; zword 0x4000
    .byte 0x07
    zjr Z_JR_C, zb_write2
    .byte 0x7A; .byte 0x32; zword 0x4002
    .byte 0x7B; .byte 0x32; zword 0x4003
    .byte 0xC9

| The voice, channel 1's registers (register, value; 0 ends): algorithm 4,
| feedback 7, two carriers with envelopes that decay over the period.
zb_voice_table:
    .byte 0xB0, 0x3C, 0xB4, 0xC0
    .byte 0x30, 0x71, 0x34, 0x32, 0x38, 0x01, 0x3C, 0x02
    .byte 0x40, 0x20, 0x44, 0x28, 0x48, 0x10, 0x4C, 0x14
    .byte 0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F
    .byte 0x60, 0x08, 0x64, 0x06, 0x68, 0x05, 0x6C, 0x05
    .byte 0x70, 0x02, 0x74, 0x02, 0x78, 0x02, 0x7C, 0x02
    .byte 0x80, 0x2F, 0x84, 0x2F, 0x88, 0x3F, 0x8C, 0x3F
    .byte 0
| Sixteen notes, C4 to D#5: block and high bits, low bits.
zb_notes:
    .irp fnum, 644, 681, 722, 765, 810, 858, 910, 964, 1021, 1081, 1146, 1214, 1286, 1362, 1443, 1529
    .byte (4 << 3) + (\fnum >> 8), \fnum & 0xFF
    .endr
z80_driver_end:

| ---- the drum samples (unsigned 8-bit, within the first 32 KiB) --------------
| A kick: a triangle of 64 samples under a falling amplitude.
    .balign 256
kick:
    .set i, 0
    .rept sample_pages * 256
    .set t, i & 63
    .if t < 32
    .set u, t * 8
    .else
    .set u, (63 - t) * 8
    .endif
    .set amp, 256 - (i >> 2)
    .byte 128 - amp / 2 + u * amp / 256
    .set i, i + 1
    .endr
| A snare: a 16-bit LFSR's low byte under a falling amplitude.
snare:
    .set i, 0
    .set lfsr, 0xACE1
    .rept sample_pages * 256
    .if lfsr & 1
    .set lfsr, (lfsr >> 1) ^ 0xB400
    .else
    .set lfsr, lfsr >> 1
    .endif
    .set amp, 256 - (i >> 2)
    .byte 128 - amp / 2 + (lfsr & 0xFF) * amp / 256
    .set i, i + 1
    .endr
    .even

    SHOW_ROUTINES
