# add_test_rom(name source)
# Assembles one of our 68000 test programs into a 1 MiB image padded with $FF
# (target <name>_rom, file ${CMAKE_BINARY_DIR}/roms/<name>.bin) and records its
# identity (size, CRC-32, SHA-1, title) as build constants in
# ${GENESIS_GENERATED_DIR}/roms/<name>_identity.h.
find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)

set(TEST_ROM_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/tests/roms/rom.ld)
set(TEST_ROM_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/tests/roms)

function(add_test_rom name source)
  get_filename_component(src ${source} ABSOLUTE)
  set(out_dir ${CMAKE_BINARY_DIR}/roms)
  set(obj ${out_dir}/${name}.o)
  set(elf ${out_dir}/${name}.elf)
  set(bin ${out_dir}/${name}.bin)
  set(idh ${GENESIS_GENERATED_DIR}/roms/${name}_identity.h)
  file(GLOB incs ${TEST_ROM_INCLUDE_DIR}/*.inc)
  add_custom_command(
    OUTPUT ${bin} ${idh}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir} ${GENESIS_GENERATED_DIR}/roms
    COMMAND ${M68K_AS} -m68000 --register-prefix-optional -I ${TEST_ROM_INCLUDE_DIR} -o ${obj} ${src}
    COMMAND ${M68K_LD} -T ${TEST_ROM_LINKER_SCRIPT} --no-warn-rwx-segments -o ${elf} ${obj}
    COMMAND ${M68K_OBJCOPY} -O binary --gap-fill 0xFF --pad-to 0x100000 ${elf} ${bin}
    COMMAND rom_identity --check-size 1048576 --name ${name} --header ${idh} ${bin}
    DEPENDS ${src} ${TEST_ROM_LINKER_SCRIPT} ${incs} rom_identity
    COMMENT "Assembling test ROM ${name}"
    VERBATIM)
  add_custom_target(${name}_rom ALL DEPENDS ${bin} ${idh})
  set_property(GLOBAL APPEND PROPERTY GENESIS_TEST_ROMS ${name})
endfunction()
