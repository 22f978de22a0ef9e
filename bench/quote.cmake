# Quoting benchmarks: the Google Benchmark program, and the driver whose
# instructions bench/quote counts under callgrind. Both use the support
# library, which a build with benchmarks compiles with -g, so that callgrind
# can name the source line of every instruction.
find_package(benchmark REQUIRED)

add_executable(quote_bench EXCLUDE_FROM_ALL "${CMAKE_CURRENT_SOURCE_DIR}/quote_bench.cpp")
target_link_libraries(quote_bench PRIVATE stavel_support benchmark::benchmark)
target_compile_options(quote_bench PRIVATE -Wall -Wextra)

add_executable(quote_calls EXCLUDE_FROM_ALL "${CMAKE_CURRENT_SOURCE_DIR}/quote_calls.cpp")
target_compile_options(quote_calls PRIVATE -g)
target_link_libraries(quote_calls PRIVATE vell_flags vell_freestanding_cxx
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,stavel_support>")
set_target_properties(quote_calls PROPERTIES LINKER_LANGUAGE C)
vell_export_diagnostics(quote_calls)

set_target_properties(quote_bench quote_calls PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")

add_dependencies(benchmarks quote_bench quote_calls)
