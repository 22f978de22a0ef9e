# The package's catalogues installed where a build of the command looks for
# its own, as on a machine where the package is installed: every test program
# runs once more, on that command, started as a developer would start it, from
# a German session without LOCPATH, and must still pass. It runs alone: the
# same tests must not run at the same time under CTest.
set(hermetic_root "${CMAKE_BINARY_DIR}/hermetic-install")
set(hermetic_locale_dir "${hermetic_root}${VELL_LOCALEDIR}")
vell_add_command(vell_installed_catalogues "${hermetic_locale_dir}")
get_property(test_programs GLOBAL PROPERTY VELL_TEST_PROGRAMS)
set(test_program_files)
foreach(program IN LISTS test_programs)
  list(APPEND test_program_files "$<TARGET_FILE:${program}>")
endforeach()
add_test(NAME hermetic.untranslated_output_with_installed_catalogues
  COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/hermetic/installed-catalogues-check.sh"
    "${CMAKE_BINARY_DIR}" "${hermetic_root}" "$<TARGET_FILE:vell_installed_catalogues>"
    "${hermetic_locale_dir}" "${TEST_LOCALE_DIR}" ${test_program_files})
set_tests_properties(hermetic.untranslated_output_with_installed_catalogues PROPERTIES
  RUN_SERIAL ON TIMEOUT 600)
