# Two builds of the installed files in two directories, with the flags of a
# distribution in the environment and SOURCE_DATE_EPOCH: byte-identical
# command, manual page and info manual, the environment's flags in use, and a
# build-contract test that expects the binding those flags ask for.
add_test(NAME package.reproducible_with_distribution_flags
  COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/package/reproducible-check.sh"
    "${PROJECT_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/package-reproducible")
# Two builds from scratch: tens of seconds.
set_tests_properties(package.reproducible_with_distribution_flags PROPERTIES
  LABELS "package;long" TIMEOUT 900)
