# A locale whose character-set name is empty, for the "ASCII" fallback of
# current_charset_name. Its name begins with "POSIX" without being "POSIX".
# The charmap covers ASCII and is written here, so that the locale does not
# depend on where the system keeps its charmaps.
set(empty_codeset_charmap "${CMAKE_CURRENT_BINARY_DIR}/empty-codeset.charmap")
set(charmap_text "<code_set_name> \"\"\n<comment_char> %\n<escape_char> /\nCHARMAP\n")
foreach(code RANGE 0 127)
  math(EXPR hex "${code}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${hex}" 2 -1 digits)
  string(TOUPPER "${digits}" digits)
  string(LENGTH "${digits}" digit_count)
  if(digit_count LESS 2)
    set(digits "0${digits}")
  endif()
  string(APPEND charmap_text "<U00${digits}> /x${digits}\n")
endforeach()
string(APPEND charmap_text "END CHARMAP\n")
file(CONFIGURE OUTPUT "${empty_codeset_charmap}" CONTENT "${charmap_text}" @ONLY)

vell_add_test_locale("${TEST_LOCALE_DIR}" POSIX_NOCODESET POSIX "${empty_codeset_charmap}"
  "${empty_codeset_charmap}")
add_custom_target(empty_codeset_locale DEPENDS "${TEST_LOCALE_DIR}/POSIX_NOCODESET/LC_CTYPE")
add_dependencies(localeinfo_test empty_codeset_locale)
