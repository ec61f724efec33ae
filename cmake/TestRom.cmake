# add_test_rom(name source [DEFS symbol=value...])
# Assembles one of our 68000 test programs (with DEFS as its assembly
# switches, --defsym each) into a 1 MiB image padded with $FF
# (target <name>_rom, file ${CMAKE_BINARY_DIR}/roms/<name>.bin) and records its
# identity (size, CRC-32, SHA-1, title) as build constants in
# ${GENESIS_GENERATED_DIR}/roms/<name>_identity.h.
find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)

set(TEST_ROM_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/tests/roms/rom.ld)
set(TEST_ROM_INCLUDE_DIR ${CMAKE_SOURCE_DIR}/tests/roms)

function(add_test_rom name source)
  cmake_parse_arguments(T "" "" "DEFS" ${ARGN})
  get_filename_component(src ${source} ABSOLUTE)
  set(defs)
  foreach(d ${T_DEFS})
    list(APPEND defs --defsym ${d})
  endforeach()
  set(out_dir ${CMAKE_BINARY_DIR}/roms)
  set(obj ${out_dir}/${name}.o)
  set(elf ${out_dir}/${name}.elf)
  set(bin ${out_dir}/${name}.bin)
  set(idh ${GENESIS_GENERATED_DIR}/roms/${name}_identity.h)
  file(GLOB incs ${TEST_ROM_INCLUDE_DIR}/*.inc)
  add_custom_command(
    OUTPUT ${bin} ${idh}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir} ${GENESIS_GENERATED_DIR}/roms
    COMMAND ${M68K_AS} -m68000 --register-prefix-optional -I ${TEST_ROM_INCLUDE_DIR} ${defs} -o ${obj} ${src}
    COMMAND ${M68K_LD} -T ${TEST_ROM_LINKER_SCRIPT} --no-warn-rwx-segments -o ${elf} ${obj}
    COMMAND ${M68K_OBJCOPY} -O binary --gap-fill 0xFF --pad-to 0x100000 ${elf} ${bin}
    COMMAND rom_identity --check-size 1048576 --name ${name} --header ${idh} ${bin}
    DEPENDS ${src} ${TEST_ROM_LINKER_SCRIPT} ${incs} rom_identity
    COMMENT "Assembling test ROM ${name}"
    VERBATIM)
  add_custom_target(${name}_rom ALL DEPENDS ${bin} ${idh})
  set_property(GLOBAL APPEND PROPERTY GENESIS_TEST_ROMS ${name})
endfunction()

# add_c_test_rom(name SOURCES <file>... [OPT <level>])
# Compiles one of our C test programs with gcc for the plain 68000 (-m68000,
# freestanding, OPT defaulting to -O2) together with our start-up code, integer
# helpers, memory functions and VDP library (tests/roms/c), links it with our
# own layout and makes the same 1 MiB image and identity header as
# add_test_rom.
find_program(M68K_GCC m68k-linux-gnu-gcc REQUIRED)
set(C_TEST_ROM_DIR ${CMAKE_SOURCE_DIR}/tests/roms/c)
set(C_TEST_ROM_RUNTIME crt0.s libgcc68k.s runtime.c vdp.c)

function(add_c_test_rom name)
  cmake_parse_arguments(C "" "OPT" "SOURCES" ${ARGN})
  if(NOT C_OPT)
    set(C_OPT -O2)
  endif()
  set(out_dir ${CMAKE_BINARY_DIR}/roms/${name}.objs)
  set(elf ${CMAKE_BINARY_DIR}/roms/${name}.elf)
  set(bin ${CMAKE_BINARY_DIR}/roms/${name}.bin)
  set(idh ${GENESIS_GENERATED_DIR}/roms/${name}_identity.h)
  set(cflags -m68000 ${C_OPT} -ffreestanding -fno-builtin -fno-pic -fno-pie -fno-tree-loop-distribute-patterns
             -fno-asynchronous-unwind-tables -Wall -Wextra -Werror -I ${C_TEST_ROM_DIR})
  set(objs)
  set(cmds)
  set(deps ${C_TEST_ROM_DIR}/c_rom.ld ${C_TEST_ROM_DIR}/runtime.h ${C_TEST_ROM_DIR}/md_vdp.h
           ${TEST_ROM_INCLUDE_DIR}/common.inc rom_identity)
  set(srcs)
  foreach(s ${C_TEST_ROM_RUNTIME})
    list(APPEND srcs ${C_TEST_ROM_DIR}/${s})
  endforeach()
  foreach(s ${C_SOURCES})
    get_filename_component(abs ${s} ABSOLUTE)
    list(APPEND srcs ${abs})
  endforeach()
  foreach(src ${srcs})
    get_filename_component(base ${src} NAME_WE)
    get_filename_component(ext ${src} LAST_EXT)
    set(obj ${out_dir}/${base}.o)
    if(ext STREQUAL ".s")
      list(APPEND cmds COMMAND ${M68K_AS} -m68000 --register-prefix-optional -I ${TEST_ROM_INCLUDE_DIR} -o ${obj} ${src})
    else()
      list(APPEND cmds COMMAND ${M68K_GCC} ${cflags} -c -o ${obj} ${src})
    endif()
    list(APPEND objs ${obj})
    list(APPEND deps ${src})
  endforeach()
  add_custom_command(
    OUTPUT ${bin} ${idh}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir} ${GENESIS_GENERATED_DIR}/roms
    ${cmds}
    COMMAND ${M68K_LD} -T ${C_TEST_ROM_DIR}/c_rom.ld --no-warn-rwx-segments -z noexecstack -o ${elf} ${objs}
    COMMAND ${M68K_OBJCOPY} -O binary --gap-fill 0xFF --pad-to 0x100000 ${elf} ${bin}
    COMMAND rom_identity --check-size 1048576 --name ${name} --header ${idh} ${bin}
    DEPENDS ${deps}
    COMMENT "Compiling C test ROM ${name} (${C_OPT})"
    VERBATIM)
  add_custom_target(${name}_rom ALL DEPENDS ${bin} ${idh})
  set_property(GLOBAL APPEND PROPERTY GENESIS_TEST_ROMS ${name})
endfunction()
