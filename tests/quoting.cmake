# The quoting tables spell C trigraph starts ("??(") in plain string literals;
# C++20 has no trigraphs, so the compiler's warning about them is noise here.
foreach(test IN ITEMS quoting_engine_test)
  target_compile_options(${test} PRIVATE -Wno-trigraphs)
endforeach()

# The marks test uses the locale without a character-set name that the locale
# queries' tests generate.
if(TARGET empty_codeset_locale)
  add_dependencies(quoting_marks_test empty_codeset_locale)
endif()

# The table of short arguments compares the engine with the reference under
# whatever catalogues are found; a second run on installed ones adds nothing.
set_property(GLOBAL APPEND PROPERTY VELL_HERMETIC_EXEMPT quoting_exhaustive_test)

# Not a test: the corpus of the engine's results that two builds are compared
# on (tests/support/quoting_corpus.cpp says how).
add_executable(quoting_corpus support/quoting_corpus.cpp)
target_link_libraries(quoting_corpus PRIVATE stavel_support vell_flags)

# The long arguments compare the engine with its rules and the reference,
# which use the same catalogues whatever they are: a second run adds nothing.
set_property(GLOBAL APPEND PROPERTY VELL_HERMETIC_EXEMPT quoting_differential_test)

# The table of fixed outputs is held against the rules' own table, in the
# same catalogues' marks whatever they are: a second run adds nothing.
set_property(GLOBAL APPEND PROPERTY VELL_HERMETIC_EXEMPT quoting_fixed_outputs_test)
