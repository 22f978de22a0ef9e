# A preloaded probe that logs the command's set-up calls (locale, catalogue
# binding, exit hook), so that a test can show that they happen only with
# exactly one argument.
add_library(setup_call_probe SHARED "${CMAKE_CURRENT_SOURCE_DIR}/command_probe.c")
target_compile_options(setup_call_probe PRIVATE -O2 -Wall -Wextra)
target_compile_definitions(setup_call_probe PRIVATE _GNU_SOURCE)
add_dependencies(command_test setup_call_probe)
target_compile_definitions(command_test PRIVATE
  "SETUP_CALL_PROBE=\"$<TARGET_FILE:setup_call_probe>\"")
