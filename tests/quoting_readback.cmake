# The real readers of quoted text: the shells and the C compiler.
find_program(READBACK_BASH bash REQUIRED)
find_program(READBACK_DASH dash REQUIRED)
find_program(READBACK_ZSH zsh REQUIRED)
find_program(READBACK_KSH93 ksh93 REQUIRED)
find_program(READBACK_MKSH mksh REQUIRED)
find_program(READBACK_BUSYBOX busybox REQUIRED)
find_program(READBACK_POSH posh REQUIRED)
target_compile_definitions(quoting_readback_test PRIVATE
  "READBACK_BASH=\"${READBACK_BASH}\""
  "READBACK_DASH=\"${READBACK_DASH}\""
  "READBACK_ZSH=\"${READBACK_ZSH}\""
  "READBACK_KSH93=\"${READBACK_KSH93}\""
  "READBACK_MKSH=\"${READBACK_MKSH}\""
  "READBACK_BUSYBOX=\"${READBACK_BUSYBOX}\""
  "READBACK_POSH=\"${READBACK_POSH}\""
  "READBACK_C_COMPILER=\"${CMAKE_C_COMPILER}\"")
