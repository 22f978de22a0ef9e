# The quoting engine's libFuzzer target, in the fuzz preset's clang build
# (tests/fuzz/run does it all): the driver linked with the support library,
# which that build compiles with the fuzzer's coverage and the sanitizers.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VELL_FUZZ needs clang: configure with the fuzz preset")
endif()
add_executable(quoting_fuzzer "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/quoting_fuzzer.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/support/reference_quoting.cpp")
target_include_directories(quoting_fuzzer PRIVATE "${VELL_INTERNAL_INCLUDE_DIR}"
  "${CMAKE_CURRENT_SOURCE_DIR}/support")
target_link_libraries(quoting_fuzzer PRIVATE stavel_support)
target_link_options(quoting_fuzzer PRIVATE -fsanitize=fuzzer)
set_target_properties(quoting_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
