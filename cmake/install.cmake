# What `cmake --install` puts where (GNUInstallDirs, so CMAKE_INSTALL_PREFIX
# and DESTDIR work as usual), and the Debian package made of it. The game
# finds its assets from its executable (../share/discs, or
# ../share/games/discs in the package), so the tree can be moved whole.
#
# The project has no web address of its own: the AppStream file names
# none (no homepage, no screenshots to fetch), and its component id is a
# reverse-DNS name of the local namespace, which names no address; a
# publisher with a domain sets DISCS_APP_ID. The package's maintainer is
# whoever builds it, as Debian's tools take it (DEBFULLNAME and DEBEMAIL),
# else the checkout's git identity, else the builder's login on this host;
# DISCS_MAINTAINER overrides it.

# Where the programs and the assets go is decided in CMakeLists.txt, before
# the assets' rules (tools/) need it.
install(TARGETS discs discs-replay RUNTIME DESTINATION \${discs_executable_dir})
install(TARGETS ${DISCS_RENDERER} RUNTIME DESTINATION ${DISCS_RENDERER_DIR})

set(DISCS_APP_ID local.discs.Discs CACHE STRING "The AppStream component id, reverse-DNS")

set(discs_data_out ${CMAKE_BINARY_DIR}/data)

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
configure_file(data/discs.metainfo.xml.in ${discs_data_out}/${DISCS_APP_ID}.metainfo.xml @ONLY)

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
function(discs_builder out)
  set(name "$ENV{DEBFULLNAME}")
  set(email "$ENV{DEBEMAIL}")
  find_package(Git QUIET)
  foreach(field name email)
    if(NOT ${field} AND GIT_FOUND)
      execute_process(COMMAND ${GIT_EXECUTABLE} config user.${field} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE ${field} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
  endforeach()
  if(NOT email)
    cmake_host_system_information(RESULT host QUERY FQDN)
    set(email "$ENV{USER}@${host}")
  endif()
  if(NOT name)
    set(name "The Discs developers")
  endif()
  set(${out} "${name} <${email}>" PARENT_SCOPE)
endfunction()
discs_builder(discs_default_maintainer)
set(DISCS_MAINTAINER "${discs_default_maintainer}" CACHE STRING "The Debian package's maintainer: NAME <EMAIL>")
discs_compressed_doc(discs.6 discs_man_pages discs)
discs_compressed_doc(discs-replay.6 discs_man_pages discs-replay)
discs_compressed_doc(discs-board.8 discs_board_man_pages discs-board)
discs_compressed_doc(changelog discs_changelog)
add_custom_target(compressed_docs ALL DEPENDS ${discs_man_pages} ${discs_board_man_pages} ${discs_changelog})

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

install(FILES data/discs.desktop data/discs-race.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${discs_data_out}/${DISCS_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/discs.mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME discs.xml)
install(FILES ${discs_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${discs_data_out}/copyright ${discs_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The board's component (board/CMakeLists.txt has the program): its manual
# page, its unit where systemd looks for one below the prefix
# (/usr/lib/systemd/system, /usr/local/lib/systemd/system), the README its
# operator follows and the nginx sites the README gives.
set(discs_board_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/discs-board)
install(FILES ${discs_board_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT board EXCLUDE_FROM_ALL)
install(FILES board/discs-board.service DESTINATION lib/systemd/system COMPONENT board EXCLUDE_FROM_ALL)
install(FILES README.md ${discs_data_out}/copyright ${discs_changelog} DESTINATION ${discs_board_doc_dir}
  COMPONENT board EXCLUDE_FROM_ALL)
install(FILES board/nginx-site.conf board/nginx-site-tls.conf DESTINATION ${discs_board_doc_dir}/examples
  COMPONENT board EXCLUDE_FROM_ALL)
