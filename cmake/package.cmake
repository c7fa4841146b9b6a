# The Debian package: `cmake --build build --target package` makes
# build/discs_VERSION_amd64.deb from what `cmake --install` installs. Its
# run-time dependencies are computed from the binaries by dpkg-shlibdeps.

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
include(CPack)
