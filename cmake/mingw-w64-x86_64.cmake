# The 64-bit Windows engines (see mingw-w64.cmake).
set(PELGRIN_MINGW_TARGET x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
