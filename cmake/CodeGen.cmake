# Translating a 68000 ROM image into native routines at build time.
#
# genesis_generate_routines(<target> ROM <image> OUT <dir> [CONFIG <file>]
#                           [UNITS <n>] [SHA1 <hex>] [EVIDENCE <file>...]
#                           [DEPENDS <dep>...] [OPT <flag>] [EXCLUDE_FROM_ALL])
#   Runs genesis_codegen on the image and makes <target>, an OBJECT library of
#   the generated translation units and the routine table (linking it into an
#   executable installs the table before main). The generator runs again only
#   when the image, the config, an evidence file or the generator changes.
#   Evidence files may appear, change or vanish between builds (the game writes
#   them): every build takes the addresses of each file and of the earlier
#   builds' files the game moved aside beside it (<name>.prev*.toml) into a
#   copy in <dir>/evidence, and the generator reads those copies; it reruns
#   when a copy changes. A copy holds nothing those files no longer hold, and
#   at most the evidence bound of instruction addresses of the image
#   (base/evidence_limits.h); a line names what was dropped. The data
#   directory may hold anything under those names: a link, or anything but a
#   regular file of at most the game's evidence cap, is skipped with a line
#   saying why, and the copy stays as it was. SHA1, the image's when it was
#   checked, is in the generator's command (other bytes rerun it, whatever
#   the times say) and stops it when the image holds other bytes. OPT (for
#   example -O1) compiles the routines at another optimisation level than the
#   build's.
#
# add_generated_test_rom(<name> [ROM <rom>] [CONFIG <file>] [UNITS <n>]
#                        [EVIDENCE <file>...] [DEPENDS <dep>...] [BENCHMARKED]
#                        [OPT <flag>] [EXCLUDE_FROM_ALL])
#   The same for one of our test ROMs (tests/roms; <rom> defaults to <name>):
#   target <name>_routines, output in ${CMAKE_BINARY_DIR}/generated_roms/<name>.
#   Tests compare these routines' frames with the interpreter's, which needs no
#   more than -O1 (a third of -O3's compile time; -O0 in the sanitizer build)
#   and the helpers inlined where the compiler sees fit (forcing them inline
#   takes five times as long to compile); BENCHMARKED routines, which a
#   benchmark times, keep the build's level and the game's forced helpers
#   where benchmarks are built; OPT sets another level outside the sanitizer
#   build.

set(GENESIS_CODEGEN_CONFIG ${CMAKE_SOURCE_DIR}/tools/genesis_game.cfg CACHE FILEPATH
    "Per-game config of the code generator (extra entries, jump tables, the interrupt-wait loop)")
set(GENESIS_CODEGEN_UNITS 24 CACHE STRING "Translation units the game's routines are spread over")
set(GENESIS_CODEGEN_EVIDENCE "" CACHE STRING "Dispatch-miss evidence logs whose addresses become entries")

function(genesis_generate_routines target)
  cmake_parse_arguments(G "EXCLUDE_FROM_ALL" "ROM;OUT;CONFIG;UNITS;OPT;SHA1" "EVIDENCE;DEPENDS" ${ARGN})
  if(NOT G_UNITS)
    set(G_UNITS 1)
  endif()
  set(sources)
  math(EXPR last "${G_UNITS} - 1")
  foreach(u RANGE ${last})
    if(u LESS 10)
      set(n "0${u}")
    else()
      set(n "${u}")
    endif()
    list(APPEND sources ${G_OUT}/routines_${n}.cpp)
  endforeach()
  list(APPEND sources ${G_OUT}/dispatch_table.cpp)
  set(headers ${G_OUT}/routines.h ${G_OUT}/build_constants.h)
  set(stamp ${G_OUT}/generated.stamp)

  set(args --rom ${G_ROM} --out ${G_OUT} --units ${G_UNITS} --stamp ${stamp})
  set(deps genesis_codegen ${G_ROM} ${G_DEPENDS})
  if(G_SHA1)
    list(APPEND args --sha1 ${G_SHA1})
  endif()
  if(G_CONFIG)
    list(APPEND args --config ${G_CONFIG})
    list(APPEND deps ${G_CONFIG})
  endif()
  set(copies)
  set(pairs)
  set(i 0)
  foreach(e ${G_EVIDENCE})
    get_filename_component(base ${e} NAME)
    set(copy ${G_OUT}/evidence/${i}_${base})
    list(APPEND copies ${copy})
    list(APPEND pairs ${e} ${copy})
    list(APPEND args --evidence ${copy})
    math(EXPR i "${i} + 1")
  endforeach()
  if(copies)
    add_custom_target(${target}_evidence
      COMMAND ${CMAKE_COMMAND} -E make_directory ${G_OUT}/evidence
      COMMAND evidence_snapshot ${pairs}
      BYPRODUCTS ${copies}
      DEPENDS ${G_DEPENDS}
      COMMENT "Reading the evidence files of ${target}"
      VERBATIM)
    list(APPEND deps ${copies} ${target}_evidence)
  endif()

  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${sources} ${headers}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${G_OUT}
    COMMAND genesis_codegen ${args}
    DEPENDS ${deps}
    COMMENT "Translating the 68000 routines of ${G_ROM}"
    VERBATIM)
  set(exclude)
  if(G_EXCLUDE_FROM_ALL)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_library(${target} OBJECT ${exclude} ${sources} ${headers} ${stamp})
  target_include_directories(${target} PUBLIC ${G_OUT})
  target_link_libraries(${target} PUBLIC machine)
  if(G_OPT)
    target_compile_options(${target} PRIVATE ${G_OPT})
  endif()
endfunction()

function(add_generated_test_rom name)
  cmake_parse_arguments(G "EXCLUDE_FROM_ALL;BENCHMARKED" "ROM;CONFIG;UNITS;OPT" "EVIDENCE;DEPENDS" ${ARGN})
  if(NOT G_ROM)
    set(G_ROM ${name})
  endif()
  set(extra)
  set(timed OFF)
  if(G_BENCHMARKED AND BUILD_BENCHMARKS AND NOT SANITIZE)
    set(timed ON)
  endif()
  if(SANITIZE)
    # The routines are straight-line register work around calls into the
    # machine, which stays instrumented. Instrumenting them too made each
    # unit take 25 s and 1 GB to compile; plain -O0 takes 3 s. The fuzz
    # targets never run them, so they need no coverage either.
    list(APPEND extra OPT -O0 -fno-sanitize=all)
  elseif(G_OPT)
    list(APPEND extra OPT ${G_OPT})
  elseif(NOT timed)
    list(APPEND extra OPT -O1)
  endif()
  if(G_EVIDENCE)
    list(APPEND extra EVIDENCE ${G_EVIDENCE})
  endif()
  if(G_EXCLUDE_FROM_ALL)
    list(APPEND extra EXCLUDE_FROM_ALL)
  endif()
  if(G_CONFIG)
    get_filename_component(cfg ${G_CONFIG} ABSOLUTE)
    list(APPEND extra CONFIG ${cfg})
  endif()
  if(G_UNITS)
    list(APPEND extra UNITS ${G_UNITS})
  endif()
  genesis_generate_routines(${name}_routines
    ROM ${CMAKE_BINARY_DIR}/roms/${G_ROM}.bin
    OUT ${CMAKE_BINARY_DIR}/generated_roms/${name}
    DEPENDS ${G_ROM}_rom ${G_DEPENDS}
    ${extra})
  if(NOT timed)
    target_compile_definitions(${name}_routines PRIVATE TR_HELPERS_NOT_FORCED=1)
  endif()
endfunction()
