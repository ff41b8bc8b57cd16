# The 32-bit Windows engines (see mingw-w64.cmake).
set(PELGRIN_MINGW_TARGET i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
