# What a distribution installs: the command, its manual page (generated from
# the built command's --help and --version), the Texinfo manual, and the
# compiled message catalogues of the domains stavel and pelfra.
#
# The catalogues go to VELL_LOCALEDIR, the one directory the command binds its
# domains to; it is an absolute path baked into the command, so it stays put
# when the prefix is changed only at install time (cmake --install --prefix).
# `make install PREFIX=...` therefore configures the prefix and, unless told
# otherwise, VELL_LOCALEDIR=PREFIX/share/locale before it builds.

find_program(VELL_MSGFMT msgfmt REQUIRED)
find_program(VELL_HELP2MAN help2man REQUIRED)
find_program(VELL_MAKEINFO makeinfo REQUIRED)
find_program(VELL_INSTALL_INFO install-info)

set(VELL_PACKAGE_LOCALE_DIR "${CMAKE_BINARY_DIR}/locale")
set(VELL_DOC_BUILD_DIR "${CMAKE_BINARY_DIR}/doc")

# ---------------------------------------------------------------------------
# vell_compile_catalogues(TARGET <target> OUTPUT_DIR <dir> [OPTIONS <option>...]
#                         [KIND <word>] [INSTALL_DIR <dir> COMPONENT <component>]
#                         PO_FILES <po>...)
# compiles each .../<language>/<domain>.po with msgfmt and the given options
# into <dir>/<language>/LC_MESSAGES/<domain>.mo, for the custom target
# <target>, built by default. With INSTALL_DIR, each catalogue is installed
# under the same relative path there, in the given install component. KIND
# names the catalogues in the build's messages ("catalogue" if not given).
# The tests compile their catalogues with it too.
# ---------------------------------------------------------------------------
function(vell_compile_catalogues)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;OUTPUT_DIR;KIND;INSTALL_DIR;COMPONENT"
    "OPTIONS;PO_FILES")
  if(NOT arg_KIND)
    set(arg_KIND "catalogue")
  endif()
  set(mo_files)
  foreach(po IN LISTS arg_PO_FILES)
    get_filename_component(domain "${po}" NAME_WE)
    get_filename_component(language_dir "${po}" DIRECTORY)
    get_filename_component(language "${language_dir}" NAME)
    set(catalogue_dir "${arg_OUTPUT_DIR}/${language}/LC_MESSAGES")
    set(mo "${catalogue_dir}/${domain}.mo")
    add_custom_command(OUTPUT "${mo}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${catalogue_dir}"
      COMMAND ${VELL_MSGFMT} ${arg_OPTIONS} "--output-file=${mo}" "${po}"
      DEPENDS "${po}"
      COMMENT "Compiling ${arg_KIND} ${language}/${domain}"
      VERBATIM)
    list(APPEND mo_files "${mo}")
    if(DEFINED arg_INSTALL_DIR)
      install(FILES "${mo}" DESTINATION "${arg_INSTALL_DIR}/${language}/LC_MESSAGES"
        COMPONENT ${arg_COMPONENT})
    endif()
  endforeach()
  add_custom_target(${arg_TARGET} ALL DEPENDS ${mo_files})
endfunction()

# ---------------------------------------------------------------------------
# Catalogues: po/<language>/<domain>.po becomes
# <build>/locale/<language>/LC_MESSAGES/<domain>.mo, a locale directory of its
# own that tests can bind to, and is installed under the same relative path.
# ---------------------------------------------------------------------------
file(GLOB vell_translations CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/po/*/*.po")
vell_compile_catalogues(TARGET package_catalogues OUTPUT_DIR "${VELL_PACKAGE_LOCALE_DIR}"
  OPTIONS --check INSTALL_DIR "${VELL_LOCALEDIR}" COMPONENT catalogues
  PO_FILES ${vell_translations})

# ---------------------------------------------------------------------------
# Manual page: help2man runs the built command through doc/help2man-view,
# found as "vell" through PATH so that the usage lines show "vell" rather
# than a build path, in the C locale so that the page is the untranslated
# text. The view gives each documentation pointer a paragraph of its own and
# puts the banner's copyright lines first, so that they make the COPYRIGHT
# section. help2man dates the page from SOURCE_DATE_EPOCH when it is set.
# Built for installing (package_files), not by default: a command whose
# --help is broken must not stop the rest of the build.
# ---------------------------------------------------------------------------
set(vell_manual_page "${VELL_DOC_BUILD_DIR}/vell.1")
set(vell_man_view_dir "${VELL_DOC_BUILD_DIR}/help2man-view")
add_custom_command(OUTPUT "${vell_manual_page}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${vell_man_view_dir}"
  COMMAND ${CMAKE_COMMAND} -E create_symlink "${PROJECT_SOURCE_DIR}/doc/help2man-view"
    "${vell_man_view_dir}/$<TARGET_FILE_NAME:vell>"
  COMMAND ${CMAKE_COMMAND} -E env --unset=LANGUAGE LC_ALL=C "VELL_VIEWED_COMMAND=$<TARGET_FILE:vell>"
    "PATH=${vell_man_view_dir}:$ENV{PATH}"
    ${VELL_HELP2MAN} --no-info --section=1
      "--include=${PROJECT_SOURCE_DIR}/doc/vell.h2m"
      "--output=${vell_manual_page}" $<TARGET_FILE_NAME:vell>
  DEPENDS vell "${PROJECT_SOURCE_DIR}/doc/vell.h2m" "${PROJECT_SOURCE_DIR}/doc/help2man-view"
  COMMENT "Generating the manual page vell.1"
  VERBATIM)
add_custom_target(package_manual_page DEPENDS "${vell_manual_page}")
install(FILES "${vell_manual_page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

# ---------------------------------------------------------------------------
# Texinfo manual, in one file, with the build's settings.
# ---------------------------------------------------------------------------
string(REPLACE "@" "@@" vell_texinfo_bug_address "${VELL_BUG_REPORT_ADDRESS}")
set(vell_info_manual "${VELL_DOC_BUILD_DIR}/stavel.info")
add_custom_command(OUTPUT "${vell_info_manual}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${VELL_DOC_BUILD_DIR}"
  COMMAND ${VELL_MAKEINFO} --no-split
    -D "VERSION ${VELL_PACKAGE_VERSION}"
    -D "BUGADDRESS ${vell_texinfo_bug_address}"
    -D "HOMEPAGE ${VELL_HOME_PAGE_URL}"
    -D "TRANSLATIONTEAMS ${VELL_TRANSLATION_TEAMS_URL}"
    --output=${vell_info_manual} "${PROJECT_SOURCE_DIR}/doc/stavel.texi"
  DEPENDS "${PROJECT_SOURCE_DIR}/doc/stavel.texi"
  COMMENT "Generating the manual stavel.info"
  VERBATIM)
add_custom_target(package_info_manual ALL DEPENDS "${vell_info_manual}")
install(FILES "${vell_info_manual}" DESTINATION "${CMAKE_INSTALL_INFODIR}")

# Everything `make install` needs, without the tests.
add_custom_target(package_files)
add_dependencies(package_files vell package_catalogues package_manual_page package_info_manual)

install(TARGETS vell RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The info directory's menu ("dir") gets the manual's entry, as install-info
# keeps it; the file is shared with other packages, so it is not part of the
# install manifest, and `make uninstall` takes the entry out again. A staged
# install (DESTDIR) leaves the menu alone: a distribution package must not
# carry it, its installer adds the entry. So does VELL_UPDATE_INFO_DIR=no in
# the environment.
if(VELL_INSTALL_INFO)
  install(CODE "set(vell_install_info \"${VELL_INSTALL_INFO}\")
set(vell_info_dir \"${CMAKE_INSTALL_INFODIR}\")")
  install(CODE [[
    if(NOT IS_ABSOLUTE "${vell_info_dir}")
      set(vell_info_dir "${CMAKE_INSTALL_PREFIX}/${vell_info_dir}")
    endif()
    if(NOT "$ENV{DESTDIR}" STREQUAL "")
      message(STATUS "Not updating ${vell_info_dir}/dir (a staged install)")
    elseif("$ENV{VELL_UPDATE_INFO_DIR}" MATCHES "^(n|no|NO)$")
      message(STATUS "Not updating ${vell_info_dir}/dir (VELL_UPDATE_INFO_DIR)")
    else()
      message(STATUS "Updating: ${vell_info_dir}/dir")
      execute_process(
        COMMAND "${vell_install_info}" "--info-dir=${vell_info_dir}" "${vell_info_dir}/stavel.info"
        RESULT_VARIABLE vell_install_info_status)
      if(NOT vell_install_info_status EQUAL 0)
        message(WARNING "install-info could not add the manual to ${vell_info_dir}/dir")
      endif()
    endif()
  ]])
endif()
