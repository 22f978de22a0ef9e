# Start-up benchmark: reference programs built exactly as the command is
# (same compiler and linker flags through vell_flags), so that bench/startup
# can compare the command's start-up against the floor of the C library's.
foreach(reference startup-minimal startup-banner)
  string(REPLACE "-" "_" target "bench_${reference}")
  add_executable(${target} EXCLUDE_FROM_ALL "${CMAKE_CURRENT_SOURCE_DIR}/${reference}.c")
  target_include_directories(${target} PRIVATE "${VELL_GENERATED_DIR}")
  target_compile_definitions(${target} PRIVATE "VELL_LOCALE_DIRECTORY=\"${VELL_LOCALEDIR}\"")
  target_link_libraries(${target} PRIVATE vell_flags)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${reference}
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
  add_dependencies(benchmarks ${target})
endforeach()

add_executable(bench_startup_timer EXCLUDE_FROM_ALL "${CMAKE_CURRENT_SOURCE_DIR}/startup-timer.c")
target_compile_options(bench_startup_timer PRIVATE -O2 -Wall -Wextra)
set_target_properties(bench_startup_timer PROPERTIES OUTPUT_NAME startup-timer
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
add_dependencies(benchmarks bench_startup_timer vell)
