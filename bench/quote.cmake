# Quoting benchmarks: the Google Benchmark program, and the driver whose
# instructions bench/quote counts under callgrind. The driver compiles the
# support library's sources itself, with the library's flags plus -g, so that
# callgrind can name the source line of every instruction.
find_package(benchmark REQUIRED)

add_executable(quote_bench EXCLUDE_FROM_ALL "${CMAKE_CURRENT_SOURCE_DIR}/quote_bench.cpp")
target_link_libraries(quote_bench PRIVATE stavel_support benchmark::benchmark)
target_compile_options(quote_bench PRIVATE -Wall -Wextra)

file(GLOB quote_library_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/lib/*.cpp")
add_executable(quote_calls EXCLUDE_FROM_ALL "${CMAKE_CURRENT_SOURCE_DIR}/quote_calls.cpp"
  ${quote_library_sources})
target_include_directories(quote_calls PRIVATE "${PROJECT_SOURCE_DIR}/lib" "${VELL_INTERNAL_INCLUDE_DIR}"
  "${VELL_GENERATED_DIR}")
target_compile_options(quote_calls PRIVATE -g)
target_link_libraries(quote_calls PRIVATE vell_flags vell_freestanding_cxx)
set_target_properties(quote_calls PROPERTIES LINKER_LANGUAGE C)
vell_export_diagnostics(quote_calls)

set_target_properties(quote_bench quote_calls PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")

# The "benchmarks" target may be created by a rules file included after this
# one: join it once the whole directory has been read.
function(quote_join_benchmarks)
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks quote_bench quote_calls)
endfunction()
cmake_language(DEFER CALL quote_join_benchmarks)
