# A shared object that calls the diagnostic functions without carrying them,
# for the tests that show the program's definitions take the C library's place.
add_library(override_plugin MODULE "${CMAKE_CURRENT_SOURCE_DIR}/override_plugin.cpp")
target_include_directories(override_plugin PRIVATE "${PROJECT_SOURCE_DIR}/lib")
target_compile_options(override_plugin PRIVATE -Wall -Wextra -Werror)
target_link_libraries(override_plugin PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(override_plugin PROPERTIES PREFIX "")

add_dependencies(override_test override_plugin)
target_link_libraries(override_test PRIVATE ${CMAKE_DL_LIBS})
target_compile_definitions(override_test PRIVATE
  "OVERRIDE_PLUGIN_PATH=\"$<TARGET_FILE:override_plugin>\"")
