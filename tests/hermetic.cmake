# The package's catalogues installed where a build of the command looks for
# its own, as on a machine where the package is installed: every test program
# runs once more, on that command, started as a developer would start it, from
# a German session without LOCPATH, and must still pass. Each program is a test
# of its own, so that each has its own time limit and a failure names the
# program; the long ones are split into GoogleTest shards, which run side by
# side. Each run has a directory of its own, its working directory, TMPDIR and
# scratch directory, so that it can run beside the program's own tests and
# beside the other shards.
set(hermetic_root "${CMAKE_BINARY_DIR}/hermetic-install")
set(hermetic_runs "${CMAKE_BINARY_DIR}/hermetic-runs")
set(hermetic_locale_dir "${hermetic_root}${VELL_LOCALEDIR}")
set(hermetic_check "${CMAKE_CURRENT_SOURCE_DIR}/hermetic/installed-catalogues-check.sh")
vell_add_command(vell_installed_catalogues "${hermetic_locale_dir}")

add_test(NAME hermetic.installed_catalogues_speak_german
  COMMAND sh "${hermetic_check}" install "${CMAKE_BINARY_DIR}" "${hermetic_root}"
    "$<TARGET_FILE:vell_installed_catalogues>" "${hermetic_locale_dir}" "${TEST_LOCALE_DIR}")
set_tests_properties(hermetic.installed_catalogues_speak_german PROPERTIES
  FIXTURES_SETUP hermetic_catalogues LABELS hermetic TIMEOUT 300)

get_property(test_programs GLOBAL PROPERTY VELL_TEST_PROGRAMS)
# Programs whose every check compares two renderings made under the same
# catalogues: nothing installed can make them disagree.
get_property(catalogue_blind_programs GLOBAL PROPERTY VELL_HERMETIC_EXEMPT)
if(catalogue_blind_programs)
  list(REMOVE_ITEM test_programs ${catalogue_blind_programs})
endif()
foreach(program IN LISTS test_programs)
  vell_test_shards(shards ${program})
  vell_test_labels(labels ${program})
  math(EXPR last_shard "${shards} - 1")
  foreach(shard RANGE ${last_shard})
    if(shards EQUAL 1)
      set(test_name "hermetic.${program}")
    else()
      math(EXPR number "${shard} + 1")
      set(test_name "hermetic.${program}.${number}of${shards}")
    endif()
    add_test(NAME "${test_name}"
      COMMAND sh "${hermetic_check}" run "$<TARGET_FILE:vell_installed_catalogues>" "${hermetic_locale_dir}"
        "${hermetic_runs}/${test_name}" "$<TARGET_FILE:${program}>")
    set_tests_properties("${test_name}" PROPERTIES
      FIXTURES_REQUIRED hermetic_catalogues LABELS "hermetic;${labels}"
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
      TIMEOUT 900)
  endforeach()
endforeach()
