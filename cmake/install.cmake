# What `cmake --install` puts where (GNUInstallDirs, so CMAKE_INSTALL_PREFIX
# and DESTDIR work as usual), and the Debian package made of it. The game
# finds its assets from its executable (../share/discs, or
# ../share/games/discs in the package), so the tree can be moved whole.
#
# The project has no web address of its own yet; AppStream needs one for
# the screenshots and takes the component's reverse-DNS id from it. The
# example.org default is reserved for such use and should be replaced once
# the project is published.

# Where the programs and the assets go is decided in CMakeLists.txt, before
# the assets' rules (tools/) need it.
install(TARGETS discs discs-replay RUNTIME DESTINATION \${discs_executable_dir})
install(TARGETS ${DISCS_RENDERER} RUNTIME DESTINATION ${DISCS_RENDERER_DIR})

string(REGEX REPLACE "^[a-z]+://([^/]+).*" "\\1" discs_host "${PROJECT_HOMEPAGE_URL}")
string(REPLACE "." ";" discs_host_parts "${discs_host}")
list(REVERSE discs_host_parts)
list(JOIN discs_host_parts "." DISCS_APP_ID)

set(discs_data_out ${CMAKE_BINARY_DIR}/data)
configure_file(data/discs.metainfo.xml.in ${discs_data_out}/${DISCS_APP_ID}.metainfo.xml @ONLY)

# The release's date is the change log's last entry's; the manual pages are
# dated by it.
file(STRINGS data/changelog.in discs_release_line REGEX "^ -- .*  [A-Z][a-z][a-z], " LIMIT_COUNT 1)
string(REGEX REPLACE ".*, ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) .*" "\\3;\\2;\\1" discs_release_parts "${discs_release_line}")
list(GET discs_release_parts 0 discs_release_year)
list(GET discs_release_parts 1 discs_release_month)
list(GET discs_release_parts 2 discs_release_day)
set(discs_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND discs_months ${discs_release_month} discs_release_month)
math(EXPR discs_release_month "${discs_release_month} + 1")
string(REGEX REPLACE "^([0-9])$" "0\\1" discs_release_month "${discs_release_month}")
string(REGEX REPLACE "^([0-9])$" "0\\1" discs_release_day "${discs_release_day}")
set(DISCS_RELEASE_DATE "${discs_release_year}-${discs_release_month}-${discs_release_day}")

# Debian wants manual pages and change logs compressed, without a time
# stamp in the header. Made from data/NAME.in into build/data/NAME.gz; a
# manual page's lists come from its program's own description of itself
# (tools/manual).
function(discs_compressed_doc name out_list)
  configure_file(data/${name}.in ${discs_data_out}/${name}.in @ONLY)
  if(ARGN)
    add_custom_command(OUTPUT ${discs_data_out}/${name}
      COMMAND manual_page man ${ARGN} ${name}.in ${name}
      DEPENDS manual_page ${discs_data_out}/${name}.in
      WORKING_DIRECTORY ${discs_data_out}
      VERBATIM)
  else()
    configure_file(${discs_data_out}/${name}.in ${discs_data_out}/${name} COPYONLY)
  endif()
  add_custom_command(OUTPUT ${discs_data_out}/${name}.gz
    COMMAND gzip -9nf -k ${name}
    DEPENDS ${discs_data_out}/${name}
    WORKING_DIRECTORY ${discs_data_out}
    VERBATIM)
  set(${out_list} ${${out_list}} ${discs_data_out}/${name}.gz PARENT_SCOPE)
endfunction()
set(DISCS_MAINTAINER "The Discs developers <discs@example.org>")
discs_compressed_doc(discs.6 discs_man_pages discs)
discs_compressed_doc(discs-replay.6 discs_man_pages discs-replay)
discs_compressed_doc(changelog discs_changelog)
add_custom_target(compressed_docs ALL DEPENDS ${discs_man_pages} ${discs_changelog})

# The licence as Debian's machine-readable copyright file, read from the
# LICENSE it is made of.
file(READ LICENSE discs_license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" discs_copyright_line "${discs_license}")
set(DISCS_COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" discs_license "${discs_license}")
string(REGEX REPLACE "\n$" "" discs_license "${discs_license}")
string(REGEX REPLACE "\n\n" "\n.\n" discs_license "${discs_license}")
string(REGEX REPLACE "\n" "\n " DISCS_LICENSE_TEXT " ${discs_license}")
configure_file(data/copyright.in ${discs_data_out}/copyright @ONLY)

install(FILES data/discs.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${discs_data_out}/${DISCS_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/discs.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME discs.xml)
install(FILES ${discs_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${discs_data_out}/copyright ${discs_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
