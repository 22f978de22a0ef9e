# Locales the tests and the fuzzer select with LOCPATH, generated into the
# build tree. What localedef says goes to a log of each locale's own under
# <build>/logs/, shown only when no locale comes out.
set(TEST_LOCALE_DIR "${CMAKE_BINARY_DIR}/test-locales")
set(VELL_LOG_DIR "${CMAKE_BINARY_DIR}/logs")

# Defines the locale directory/name from a localedef input and a charmap
# (a name or a file). localedef warns, with status 1, about charmaps that are
# not ASCII-compatible, such as Shift_JIS, and about gaps in the POSIX input;
# the locale is written all the same.
function(vell_add_test_locale directory name input charmap)
  set(output "${directory}/${name}/LC_CTYPE")
  set(log "${VELL_LOG_DIR}/localedef-${name}.log")
  if(NOT directory STREQUAL TEST_LOCALE_DIR)
    # Locales of one name in directories of their own keep logs of their own.
    get_filename_component(directory_name "${directory}" NAME)
    set(log "${VELL_LOG_DIR}/localedef-${directory_name}-${name}.log")
  endif()
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${directory}" "${VELL_LOG_DIR}"
    COMMAND sh -c "localedef --no-archive -c -i \"$0\" -f \"$1\" \"$2\" > \"$3\" 2>&1 \
|| test -f \"$2/LC_CTYPE\" || { cat \"$3\" >&2; exit 1; }"
            "${input}" "${charmap}" "${directory}/${name}" "${log}"
    DEPENDS ${ARGN}
    COMMENT "Generating test locale ${name}"
    VERBATIM)
endfunction()

# Each entry: directory name, localedef input, charmap.
set(test_locales
  "C.UTF-8|C|UTF-8"
  "en_US.UTF-8|en_US|UTF-8"
  "de_DE.UTF-8|de_DE|UTF-8"
  "fr_FR.ISO-8859-1|fr_FR|ISO-8859-1"
  "zh_CN.GB18030|zh_CN|GB18030"
  "ja_JP.SJIS|ja_JP|SHIFT_JIS"
  "ja_JP.EUC-JP|ja_JP|EUC-JP"
  "zh_TW.BIG5|zh_TW|BIG5"
  "ko_KR.JOHAB|ko_KR|JOHAB"
  "vi_VN.TCVN|vi_VN|TCVN5712-1")
set(test_locale_outputs)
foreach(entry IN LISTS test_locales)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 input)
  list(GET fields 2 charmap)
  vell_add_test_locale("${TEST_LOCALE_DIR}" ${name} ${input} ${charmap})
  list(APPEND test_locale_outputs "${TEST_LOCALE_DIR}/${name}/LC_CTYPE")
endforeach()
if(BUILD_TESTING)
  add_custom_target(test_locales ALL DEPENDS ${test_locale_outputs})
else()
  add_custom_target(test_locales DEPENDS ${test_locale_outputs})
endif()
