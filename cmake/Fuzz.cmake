# libFuzzer targets over the readers of outside input. They are compiled by clang++ directly
# from plain C++ sources (no Qt), beside the main build whatever its compiler, and each gets a
# ctest run of bounded length (label `fuzz`) that fails on any crash, leak, sanitizer report
# or input that takes more than a second (scripts/run-fuzz).
find_program(KAPTURIX_CLANGXX NAMES clang++ clang++-14)
if(KAPTURIX_BUILD_FUZZ AND NOT KAPTURIX_CLANGXX)
  message(STATUS "clang++ not found: the fuzz tests (label fuzz) are not built")
endif()

# kapturix_add_fuzz_test(<name> SOURCES <files...> [DEPENDS <headers...>]
#                        SEEDS <folder> [SECONDS <n>] [LINK <-lfoo...>])
# LINK names system libraries (as linker flags) that the plain sources need, such as -ljpeg.
function(kapturix_add_fuzz_test name)
  cmake_parse_arguments(F "" "SEEDS;SECONDS" "SOURCES;DEPENDS;LINK" ${ARGN})
  if(NOT KAPTURIX_BUILD_FUZZ OR NOT KAPTURIX_CLANGXX)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(OUTPUT ${binary}
    COMMAND ${KAPTURIX_CLANGXX} -std=c++17 -g -O2 -fno-omit-frame-pointer
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
      -I${PROJECT_SOURCE_DIR} ${F_SOURCES} ${F_LINK} -o ${binary}
    DEPENDS ${F_SOURCES} ${F_DEPENDS}
    COMMENT "Building the fuzz target ${name} with clang++"
    VERBATIM)
  add_custom_target(${name}_target ALL DEPENDS ${binary})
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/isolated
      ${PROJECT_SOURCE_DIR}/scripts/run-fuzz ${binary} ${F_SEEDS} ${F_SECONDS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()
