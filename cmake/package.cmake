# The Debian packages: `cmake --build build --target package` makes
# build/discs_VERSION_amd64.deb from what `cmake --install` installs, and
# build/discs-board_VERSION_amd64.deb, the scoreboard server, from the
# board's component. Their run-time dependencies are computed from the
# binaries by dpkg-shlibdeps; the board's renderer is the game's
# discs-replay, so the board's package depends on the game's.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME discs)
set(CPACK_PACKAGE_VENDOR "The Discs developers")
set(CPACK_PACKAGE_CONTACT "${DISCS_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A game of dodging with the mouse: an orange disc chases the pointer, and"
  "every four seconds another disc joins, flying straight and bouncing off the"
  "edges. Every game is kept as a replay, the last one and the best, to watch"
  "again in the game or to check with the discs-replay tool.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SOURCE discs)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified board)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME discs)
set(CPACK_DEBIAN_BOARD_PACKAGE_NAME discs-board)
set(CPACK_DEBIAN_BOARD_PACKAGE_SECTION web)
set(CPACK_DEBIAN_BOARD_PACKAGE_DEPENDS "discs (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_BOARD_PACKAGE_RECOMMENDS "nginx, postgresql")
# Each package's description starts with its own summary line. CPack would
# put the one CPACK_PACKAGE_DESCRIPTION_SUMMARY before both unless it is
# CPack's own default, which is what this sets it to.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_DEBIAN_UNSPECIFIED_DESCRIPTION "${PROJECT_DESCRIPTION}\n${CPACK_PACKAGE_DESCRIPTION}")
string(JOIN "\n" CPACK_DEBIAN_BOARD_DESCRIPTION
  "Scoreboard server for the Discs game"
  "A web server that takes a Discs replay file only once the game's own rules"
  "have played it back to its stored score, ranks the runs in SQLite or"
  "PostgreSQL and shows them on a web page with their videos. Several of them"
  "serve one board behind a reverse proxy; a systemd unit runs one as a"
  "sandboxed system user.")
include(CPack)
