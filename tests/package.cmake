# Checks of the package as a distribution ships it: the templates and
# translations against the sources, the real catalogues with the library, and
# an install into a prefix inside the build tree.

add_test(NAME package.templates_match_sources
  COMMAND sh "${PROJECT_SOURCE_DIR}/po/update-templates" --check "${CMAKE_BINARY_DIR}")
set_tests_properties(package.templates_match_sources PROPERTIES LABELS package TIMEOUT 300
  ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER}")

# The extraction rules, on a small tree with every form of lookup.
add_test(NAME package.templates_find_every_lookup
  COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/package/lookups-check.sh"
    "${PROJECT_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/package-lookups")
set_tests_properties(package.templates_find_every_lookup PROPERTIES LABELS package TIMEOUT 300
  ENVIRONMENT "CXX=${CMAKE_CXX_COMPILER}")

# A build of its own (release, whatever this tree is), so that the locale
# directory baked into the installed command is the installed one.
add_test(NAME package.install_into_prefix
  COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/package/install-check.sh"
    "${PROJECT_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/package-check" "${TEST_LOCALE_DIR}")
set_tests_properties(package.install_into_prefix PROPERTIES LABELS package TIMEOUT 900)

# The Makefile's rules: help, CMAKE_ARGS, clean, install's build directory.
add_test(NAME package.makefile_front_door
  COMMAND sh "${CMAKE_CURRENT_SOURCE_DIR}/package/makefile-check.sh"
    "${PROJECT_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/package-makefile")
set_tests_properties(package.makefile_front_door PROPERTIES LABELS package TIMEOUT 300)

# package_test reads the catalogues compiled from po/ in this build.
target_compile_definitions(package_test PRIVATE
  "PACKAGE_LOCALE_DIR=\"${VELL_PACKAGE_LOCALE_DIR}\"")
add_dependencies(package_test package_catalogues)
