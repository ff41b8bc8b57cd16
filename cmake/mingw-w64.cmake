# Cross-compiles the Windows engines with mingw-w64 (Debian's posix-thread
# compilers, else the default ones) and runs their ctest entries under wine.
# Included by mingw-w64-x86_64.cmake and mingw-w64-i686.cmake, which set
# PELGRIN_MINGW_TARGET.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${PELGRIN_MINGW_TARGET})
find_program(PELGRIN_MINGW_CXX NAMES ${PELGRIN_MINGW_TARGET}-w64-mingw32-g++-posix ${PELGRIN_MINGW_TARGET}-w64-mingw32-g++)
if(NOT PELGRIN_MINGW_CXX)
  message(FATAL_ERROR "no ${PELGRIN_MINGW_TARGET} mingw-w64 compiler (package g++-mingw-w64-${PELGRIN_MINGW_TARGET}-posix)")
endif()
set(CMAKE_CXX_COMPILER ${PELGRIN_MINGW_CXX})
set(CMAKE_RC_COMPILER ${PELGRIN_MINGW_TARGET}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PELGRIN_MINGW_TARGET}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# ctest runs the engines, the benchmark and the probe through wine.
find_program(PELGRIN_WINE wine)
if(PELGRIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELGRIN_WINE})
endif()
