# The contention benchmark: threads quoting in one locale, with and without a
# printability set (bench/contention runs it).
add_executable(contention_bench EXCLUDE_FROM_ALL "${CMAKE_CURRENT_SOURCE_DIR}/contention_bench.cpp")
target_link_libraries(contention_bench PRIVATE stavel_support)
target_compile_options(contention_bench PRIVATE -Wall -Wextra)
set_target_properties(contention_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
add_dependencies(benchmarks contention_bench)
