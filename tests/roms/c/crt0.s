| Start-up of our C test programs: the vector table and header, then the C
| run-time set-up (stack, .data copied from ROM, .bss cleared) and main. The
| vertical interrupt saves the registers C code may clobber and calls
| vint_handler().
    .include "common.inc"

    VECTORS _start, c_vint
    HEADER "C TEST PROGRAM"

    .globl _start
_start:
    move.w  #0x2700, sr
    lea     0x00FFFE00, sp
    lea     __data_load, a0         | .data: ROM image to work RAM
    lea     __data_start, a1
    move.l  #__data_end, d0
    sub.l   a1, d0
    lsr.l   #2, d0
    bra.s   2f
1:  move.l  (a0)+, (a1)+
2:  dbf     d0, 1b
    lea     __bss_start, a0         | .bss: zeros
    move.l  #__bss_end, d0
    sub.l   a0, d0
    lsr.l   #2, d0
    bra.s   4f
3:  clr.l   (a0)+
4:  dbf     d0, 3b
    jsr     main
5:  stop    #0x2700
    bra.s   5b

c_vint:
    movem.l d0-d1/a0-a1, -(sp)
    jsr     vint_handler
    movem.l (sp)+, d0-d1/a0-a1
    rte
