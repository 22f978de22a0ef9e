# The help screen's module is part of the command, not of the support
# library: its test compiles it in.
target_sources(help_test PRIVATE "${PROJECT_SOURCE_DIR}/src/help.cpp")
target_include_directories(help_test PRIVATE "${PROJECT_SOURCE_DIR}/src")
