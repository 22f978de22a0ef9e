# The real readers of quoted text: the shells and the C compiler.
find_program(READBACK_BASH bash REQUIRED)
find_program(READBACK_DASH dash REQUIRED)
target_compile_definitions(quoting_readback_test PRIVATE
  "READBACK_BASH=\"${READBACK_BASH}\""
  "READBACK_DASH=\"${READBACK_DASH}\""
  "READBACK_C_COMPILER=\"${CMAKE_C_COMPILER}\"")
