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

string(REGEX REPLACE "^[a-z]+://([^/]+).*" "\\1" discs_host "${PROJECT_HOMEPAGE_URL}")
string(REPLACE "." ";" discs_host_parts "${discs_host}")
list(REVERSE discs_host_parts)
list(JOIN discs_host_parts "." DISCS_APP_ID)

set(discs_data_out ${CMAKE_BINARY_DIR}/data)
configure_file(data/discs.metainfo.xml.in ${discs_data_out}/${DISCS_APP_ID}.metainfo.xml @ONLY)

# Debian wants manual pages and change logs compressed, without a time
# stamp in the header. Made from data/NAME.in into build/data/NAME.gz.
function(discs_compressed_doc name out_list)
  configure_file(data/${name}.in ${discs_data_out}/${name} @ONLY)
  add_custom_command(OUTPUT ${discs_data_out}/${name}.gz
    COMMAND gzip -9nf -k ${name}
    DEPENDS ${discs_data_out}/${name}
    WORKING_DIRECTORY ${discs_data_out}
    VERBATIM)
  set(${out_list} ${${out_list}} ${discs_data_out}/${name}.gz PARENT_SCOPE)
endfunction()
set(DISCS_MAINTAINER "The Discs developers <discs@example.org>")
discs_compressed_doc(discs.6 discs_man_pages)
discs_compressed_doc(discs-replay.6 discs_man_pages)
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
