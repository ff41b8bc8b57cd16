# The installed layout, the way the engines of a Debian system are laid out:
#   <prefix>/games/pelgrin, pelgrin-learn (and pelgrin-uci when it is built)
#   <prefix>/share/games/pelgrin/Velkor.bk            the opening book
#   <prefix>/share/man/man6/pelgrin.6(.gz)            the manual pages (and
#                                   pelgrin-uci.6, pelgrin-learn.6)
#   <prefix>/share/games/plugins/xboard/pelgrin.eng   xboard's registration file
#   <prefix>/share/games/plugins/uci/pelgrin-uci.eng  the same for pelgrin-uci
#   <prefix>/share/doc/pelgrin/README.md, copyright (the licence in Debian's
#                                   machine-readable format), changelog.gz
# The engine finds the book through PELGRIN_DATA_DIR, the data directory
# relative to its own, so any prefix works, also one given only to
# "cmake --install --prefix". Learn files are written per user (see the manual).
# "cpack -G DEB" in the build directory makes the Debian package of all this.
include(GNUInstallDirs)

set(PELGRIN_PLUGIN_DIR ${CMAKE_INSTALL_DATADIR}/games/plugins)

install(TARGETS pelgrin RUNTIME DESTINATION ${PELGRIN_INSTALL_BINDIR})
install(FILES data/Velkor.bk DESTINATION ${PELGRIN_INSTALL_DATADIR})
if(TARGET pelgrin-learn)
  install(TARGETS pelgrin-learn RUNTIME DESTINATION ${PELGRIN_INSTALL_BINDIR})
endif()
if(TARGET pelgrin-uci)
  install(TARGETS pelgrin-uci RUNTIME DESTINATION ${PELGRIN_INSTALL_BINDIR})
  # xboard lists the engines of this directory as UCI engines.
  install(FILES packaging/pelgrin-uci.eng DESTINATION ${PELGRIN_PLUGIN_DIR}/uci)
endif()
install(FILES packaging/pelgrin.eng DESTINATION ${PELGRIN_PLUGIN_DIR}/xboard)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelgrin)

# The package's maintainer is the packager's to name (-DPELGRIN_MAINTAINER);
# without one the package carries a placeholder that Debian's checks refuse.
if(PELGRIN_MAINTAINER)
  set(PELGRIN_PACKAGE_MAINTAINER "${PELGRIN_MAINTAINER}")
else()
  set(PELGRIN_PACKAGE_MAINTAINER "The Pelgrin developers <pelgrin@localhost>")
endif()
configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)

# Manual pages and the changelog are installed compressed, as Debian does
# (gzip -9n: no name or time stamp, so the same input gives the same bytes).
find_program(GZIP_PROGRAM gzip)
set(PELGRIN_MAN_PAGES pelgrin pelgrin-learn)
if(TARGET pelgrin-uci)
  list(APPEND PELGRIN_MAN_PAGES pelgrin-uci)
endif()
set(PELGRIN_COMPRESSED)
foreach(page ${PELGRIN_MAN_PAGES})
  if(GZIP_PROGRAM)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${page}.6.gz
      COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/packaging/${page}.6 > ${CMAKE_BINARY_DIR}/packaging/${page}.6.gz
      DEPENDS ${CMAKE_SOURCE_DIR}/packaging/${page}.6 VERBATIM)
    list(APPEND PELGRIN_COMPRESSED ${CMAKE_BINARY_DIR}/packaging/${page}.6.gz)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${page}.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  else()
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/${page}.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  endif()
endforeach()
if(GZIP_PROGRAM)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
  list(APPEND PELGRIN_COMPRESSED ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelgrin)
else()
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelgrin)
endif()
add_custom_target(pelgrin-compressed-docs ALL DEPENDS ${PELGRIN_COMPRESSED})
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/pelgrin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelgrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${PELGRIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess engine for xboard and UCI interfaces")
# Lines of at most 80 characters, as Debian's description field wants them.
# CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Pelgrin is a chess engine that a chess interface such as xboard starts and
talks to in the xboard protocol (version 2); pelgrin-uci is the same engine
for interfaces of the UCI protocol. It plays from an opening book and learns
from its games, keeping what it learned for each user.")
# Debian ships its executables stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xboard")
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
