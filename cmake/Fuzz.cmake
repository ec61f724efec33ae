# add_fuzz_target(<name> SOURCES <file...> [LIBS <lib...>])
# One libFuzzer program (bin/<name>_fuzz), built only in the clang fuzz build
# (-DGENESIS_FUZZ=ON, made by scripts/fuzz). Every library of that build is
# compiled with the fuzzer's coverage and ASan + UBSan.
function(add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_fuzz ${F_SOURCES})
  target_link_libraries(${name}_fuzz PRIVATE ${F_LIBS} Threads::Threads)
  target_include_directories(${name}_fuzz PRIVATE ${GENESIS_GENERATED_DIR})
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(fuzz_all ${name}_fuzz)
endfunction()
