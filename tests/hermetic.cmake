# The package's catalogues installed where a build of the command looks for
# its own, as on a machine where the package is installed: every test program
# runs once more, on that command, started as a developer would start it, from
# a German session without LOCPATH, and must still pass. Each program is a test
# of its own, so that each has its own time limit and a failure names the
# program. They run alone: a program must not run at the same time as its own
# tests under CTest (some share a directory in the build tree).
set(hermetic_root "${CMAKE_BINARY_DIR}/hermetic-install")
set(hermetic_locale_dir "${hermetic_root}${VELL_LOCALEDIR}")
set(hermetic_check "${CMAKE_CURRENT_SOURCE_DIR}/hermetic/installed-catalogues-check.sh")
vell_add_command(vell_installed_catalogues "${hermetic_locale_dir}")

add_test(NAME hermetic.installed_catalogues_speak_german
  COMMAND sh "${hermetic_check}" install "${CMAKE_BINARY_DIR}" "${hermetic_root}"
    "$<TARGET_FILE:vell_installed_catalogues>" "${hermetic_locale_dir}" "${TEST_LOCALE_DIR}")
set_tests_properties(hermetic.installed_catalogues_speak_german PROPERTIES
  FIXTURES_SETUP hermetic_catalogues)

get_property(test_programs GLOBAL PROPERTY VELL_TEST_PROGRAMS)
# Programs whose every check compares two renderings made under the same
# catalogues: nothing installed can make them disagree.
get_property(catalogue_blind_programs GLOBAL PROPERTY VELL_HERMETIC_EXEMPT)
if(catalogue_blind_programs)
  list(REMOVE_ITEM test_programs ${catalogue_blind_programs})
endif()
foreach(program IN LISTS test_programs)
  set(test_name "hermetic.untranslated_output_with_installed_catalogues.${program}")
  add_test(NAME "${test_name}"
    COMMAND sh "${hermetic_check}" run "${hermetic_root}"
      "$<TARGET_FILE:vell_installed_catalogues>" "${hermetic_locale_dir}"
      "$<TARGET_FILE:${program}>")
  # The programs that quote gigabyte arguments take minutes under the
  # sanitizers on a slow machine.
  set_tests_properties("${test_name}" PROPERTIES
    FIXTURES_REQUIRED hermetic_catalogues RUN_SERIAL ON TIMEOUT 1500)
endforeach()
