# Locales of one name built for two character sets, each pair in two
# directories of its own under LOCPATH, for the tests of what the library
# keeps per locale: a cache that went by the name would mix them up.
set(TWIN_LOCALE_DIR "${CMAKE_CURRENT_BINARY_DIR}/twin-locales")
# Each entry: directory, locale name, localedef input, charmap.
set(twin_locales
  "sjis|xx_XX|ja_JP|SHIFT_JIS"
  "eucjp|xx_XX|ja_JP|EUC-JP"
  "utf8|yy_YY|zh_CN|UTF-8"
  "gb18030|yy_YY|zh_CN|GB18030")
set(twin_locale_outputs)
foreach(entry IN LISTS twin_locales)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 directory)
  list(GET fields 1 name)
  list(GET fields 2 input)
  list(GET fields 3 charmap)
  vell_add_test_locale("${TWIN_LOCALE_DIR}/${directory}" ${name} ${input} ${charmap})
  list(APPEND twin_locale_outputs "${TWIN_LOCALE_DIR}/${directory}/${name}/LC_CTYPE")
endforeach()
add_custom_target(twin_locales DEPENDS ${twin_locale_outputs})
add_dependencies(locale_caches_test twin_locales)
target_compile_definitions(locale_caches_test PRIVATE "TWIN_LOCALE_DIR=\"${TWIN_LOCALE_DIR}\"")
