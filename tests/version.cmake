# Locales whose character-set names differ from "UTF-8" only in their spelling:
# the system's UTF-8 charmap renamed to "utf-8" (which the banner's name rule
# takes for UTF-8) and to "UTF8" (which it does not).
find_file(VERSION_TEST_UTF8_CHARMAP NAMES UTF-8.gz UTF-8
  PATHS /usr/share/i18n/charmaps /usr/local/share/i18n/charmaps NO_DEFAULT_PATH)
set(spelled_charset_locale_dir "${CMAKE_BINARY_DIR}/test-locales-charset-spelling")
set(spelled_charset_outputs)
# $0 charmap, $1 new character-set name, $2 renamed charmap, $3 locale directory,
# $4 localedef's log. localedef warns about the POSIX source's gaps; the locale
# is written all the same.
set(rename_and_define "gzip -dcf \"$0\" | sed \"s/^<code_set_name> .*/<code_set_name> $1/\" > \"$2\" \
  && { localedef --no-archive -c -i POSIX -f \"$2\" \"$3\" > \"$4\" 2>&1 || test -f \"$3/LC_CTYPE\" \
       || { cat \"$4\" >&2; exit 1; }; }")
if(VERSION_TEST_UTF8_CHARMAP)
  foreach(entry "tv_LOWER|utf-8" "tv_NOHYPHEN|UTF8")
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 charset)
    set(charmap "${CMAKE_CURRENT_BINARY_DIR}/${name}.charmap")
    set(output "${spelled_charset_locale_dir}/${name}/LC_CTYPE")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${spelled_charset_locale_dir}" "${VELL_LOG_DIR}"
      COMMAND sh -c "${rename_and_define}"
              "${VERSION_TEST_UTF8_CHARMAP}" "${charset}" "${charmap}" "${spelled_charset_locale_dir}/${name}"
              "${VELL_LOG_DIR}/localedef-${name}.log"
      COMMENT "Generating test locale ${name} (character set ${charset})"
      VERBATIM)
    list(APPEND spelled_charset_outputs "${output}")
  endforeach()
endif()
add_custom_target(spelled_charset_locales DEPENDS ${spelled_charset_outputs})
add_dependencies(version_test spelled_charset_locales)
target_compile_definitions(version_test PRIVATE
  "SPELLED_CHARSET_LOCALE_DIR=\"${spelled_charset_locale_dir}\"")
