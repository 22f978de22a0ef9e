# Catalogues that no translator's tools would let through: compiled with plain
# msgfmt, without --check, as anyone can. tests/unchecked-catalogues/<language>/
# <domain>.po becomes <build>/test-catalogues/<language>/LC_MESSAGES/<domain>.mo,
# where the command built for the tests finds it.
file(GLOB unchecked_po_files CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/unchecked-catalogues/*/*.po")

# Language "tl": translations of 200 KB, one that takes the original's
# arguments and one made of conversions alone.
set(long_translation_bytes 204800)
set(long_translation_po "${CMAKE_CURRENT_BINARY_DIR}/unchecked-catalogues/tl/stavel.po")
string(REPEAT "x" ${long_translation_bytes} long_text)
math(EXPR long_conversion_count "${long_translation_bytes} / 2")
string(REPEAT "%s" ${long_conversion_count} long_conversions)
file(CONFIGURE OUTPUT "${long_translation_po}" CONTENT [[
msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Usage: %s [ignored command line arguments]\n  or:  %s OPTION\n"
msgstr "Aufruf: %s @long_text@\n  oder: %s OPTION\n"

msgid ""
"\n"
"Your shell may have its own version of %s, which usually supersedes\n"
"the version described here.  Please refer to your shell's documentation\n"
"for details about the options it supports.\n"
msgstr "\n@long_conversions@\n"
]] @ONLY)
list(APPEND unchecked_po_files "${long_translation_po}")

vell_compile_catalogues(TARGET unchecked_test_catalogues OUTPUT_DIR "${TEST_CATALOGUE_DIR}"
  KIND "test catalogue" PO_FILES ${unchecked_po_files})

add_dependencies(translation_test unchecked_test_catalogues)
target_compile_definitions(translation_test PRIVATE
  "LONG_TRANSLATION_BYTES=${long_translation_bytes}")
