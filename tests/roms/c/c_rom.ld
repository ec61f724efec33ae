/* Layout of our C test programs: vectors at $000000, header at $000100, code
   and constants from $000200; initialised data is stored after the constants
   and copied to work RAM by the start-up code, which also clears .bss. */
OUTPUT_FORMAT("elf32-m68k")
OUTPUT_ARCH(m68k)
ENTRY(_start)
MEMORY
{
    rom (rx)  : ORIGIN = 0x000000, LENGTH = 0x100000
    ram (rwx) : ORIGIN = 0xFF0000, LENGTH = 0xFE00
}
SECTIONS
{
    .vectors 0x000000 : { KEEP(*(.vectors)) } > rom
    .header  0x000100 : { KEEP(*(.header)) } > rom
    .text    0x000200 : { *(.text) *(.text.*) *(.rodata) *(.rodata.*) . = ALIGN(4); } > rom
    .data : { __data_start = .; *(.data) *(.data.*) . = ALIGN(4); __data_end = .; } > ram AT > rom
    __data_load = LOADADDR(.data);
    .bss (NOLOAD) : { __bss_start = .; *(.bss) *(.bss.*) *(COMMON) . = ALIGN(4); __bss_end = .; } > ram
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame) *(.debug*) }
}
