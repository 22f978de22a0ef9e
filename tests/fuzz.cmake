# The quoting engine's libFuzzer target, built with clang on request only
# (-DVELL_FUZZ=ON; tests/fuzz/run does it all): the support library's sources
# are compiled again by clang with the fuzzer and the sanitizers, apart from
# the gcc-built library that the tests use.
option(VELL_FUZZ "Offer the quoting_fuzzer target (needs clang++ and its i386 runtimes)" OFF)

if(VELL_FUZZ)
  find_program(VELL_FUZZ_CLANGXX NAMES clang++ clang++-14 REQUIRED)
  file(GLOB fuzz_library_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/lib/*.cpp")
  file(GLOB fuzz_library_headers CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/lib/*.h"
    "${PROJECT_SOURCE_DIR}/lib/internal/*.h")
  set(fuzz_source "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/quoting_fuzzer.cpp")
  set(fuzz_output "${CMAKE_BINARY_DIR}/fuzz/quoting_fuzzer")
  add_custom_command(OUTPUT "${fuzz_output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/fuzz"
    COMMAND "${VELL_FUZZ_CLANGXX}" -m32 -std=c++20 -g -O1 -D_GNU_SOURCE
            -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            -fno-omit-frame-pointer -Wall -Wextra
            -I "${PROJECT_SOURCE_DIR}/lib" -I "${VELL_INTERNAL_INCLUDE_DIR}" -I "${VELL_GENERATED_DIR}"
            ${fuzz_library_sources} "${fuzz_source}" -o "${fuzz_output}"
    DEPENDS ${fuzz_library_sources} ${fuzz_library_headers} "${fuzz_source}"
            "${VELL_GENERATED_DIR}/build_settings.h"
    COMMENT "Building the quoting fuzzer with clang"
    VERBATIM)
  add_custom_target(quoting_fuzzer DEPENDS "${fuzz_output}")
endif()
