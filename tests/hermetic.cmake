# The package's catalogues installed where a build of the command looks for
# its own, as on a machine where the package is installed: the tests of
# untranslated output run once more on that command, started as a developer
# would start them, from a German session, and must still pass.
set(hermetic_root "${CMAKE_BINARY_DIR}/hermetic-install")
set(hermetic_locale_dir "${hermetic_root}${VELL_LOCALEDIR}")
vell_add_command(vell_installed_catalogues "${hermetic_locale_dir}")
add_test(NAME hermetic.untranslated_output_with_installed_catalogues
  COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/hermetic/installed-catalogues-check.sh"
    "${CMAKE_BINARY_DIR}" "${hermetic_root}" "$<TARGET_FILE:vell_installed_catalogues>"
    "${hermetic_locale_dir}" "${TEST_LOCALE_DIR}"
    "$<TARGET_FILE:help_test>" "$<TARGET_FILE:command_test>"
    "$<TARGET_FILE:command_faults_test>" "$<TARGET_FILE:version_test>")
set_tests_properties(hermetic.untranslated_output_with_installed_catalogues PROPERTIES TIMEOUT 300)
