# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 toolchain (g++-mingw-w64-x86-64).
# The program links the real gdi32, user32 and kernel32; the C and C++ runtimes are linked
# statically so that the executable needs no DLL beyond those shipped with Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORV_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model is what GoogleTest's threading support needs; the win32 one would do for
# the program alone. Either is linked statically below.
find_program(CMAKE_CXX_COMPILER NAMES ${MORV_MINGW_TRIPLE}-g++-posix ${MORV_MINGW_TRIPLE}-g++
                                       ${MORV_MINGW_TRIPLE}-g++-win32 REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${MORV_MINGW_TRIPLE}-gcc-posix ${MORV_MINGW_TRIPLE}-gcc
                                     ${MORV_MINGW_TRIPLE}-gcc-win32)
find_program(CMAKE_RC_COMPILER NAMES ${MORV_MINGW_TRIPLE}-windres)
# Nothing built here is run at build time; the tests run the executables under Wine themselves
# (tests/wine).

set(CMAKE_FIND_ROOT_PATH /usr/${MORV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes libgcc, libstdc++ and winpthread from their static archives.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
