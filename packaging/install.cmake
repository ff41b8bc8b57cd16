# The installed layout, the way the engines of a Debian system are laid out:
#   <prefix>/games/pelgrin, pelgrin-learn (and pelgrin-uci when it is built)
#   <prefix>/share/games/pelgrin/Velkor.bk            the opening book
#   <prefix>/share/man/man6/pelgrin.6(.gz)            the manual page
#   <prefix>/share/games/plugins/xboard/pelgrin.eng   xboard's registration file
#   <prefix>/share/games/plugins/uci/pelgrin-uci.eng  the same for pelgrin-uci
#   <prefix>/share/doc/pelgrin/README.md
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

# Manual pages are installed compressed where gzip is at hand, as Debian does.
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(PELGRIN_MAN_PAGE ${CMAKE_BINARY_DIR}/pelgrin.6.gz)
  add_custom_command(OUTPUT ${PELGRIN_MAN_PAGE}
    COMMAND ${GZIP_PROGRAM} -9nc ${CMAKE_SOURCE_DIR}/packaging/pelgrin.6 > ${PELGRIN_MAN_PAGE}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/pelgrin.6 VERBATIM)
  add_custom_target(pelgrin-man-page ALL DEPENDS ${PELGRIN_MAN_PAGE})
else()
  set(PELGRIN_MAN_PAGE ${CMAKE_SOURCE_DIR}/packaging/pelgrin.6)
endif()
install(FILES ${PELGRIN_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelgrin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Pelgrin developers <pelgrin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess engine for xboard")
set(CPACK_PACKAGE_DESCRIPTION "Pelgrin is a chess engine that a chess interface such as xboard starts \
and talks to in the xboard protocol (version 2). It plays from an opening book and learns from its \
games, keeping what it learned for each user.")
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
