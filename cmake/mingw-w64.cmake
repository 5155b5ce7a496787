# SPDX-License-Identifier: Apache-2.0
# Cross-compiles Brindle for Windows x64 (x86_64-w64-mingw32) on Debian against
# the mingw-w64 build of Qt (qt6.4.2-mingw64.tar.xz, unpacked). The prefix comes
# from -DBRINDLE_MINGW_PREFIX=... or the environment variable of that name;
# Debian's own Qt 6.4.2 supplies the host tools (moc, rcc, qmlcachegen, ...).
if(NOT BRINDLE_MINGW_PREFIX AND DEFINED ENV{BRINDLE_MINGW_PREFIX})
    set(BRINDLE_MINGW_PREFIX "$ENV{BRINDLE_MINGW_PREFIX}")
endif()
if(NOT EXISTS "${BRINDLE_MINGW_PREFIX}/toolchain-mingw64.cmake")
    message(FATAL_ERROR "BRINDLE_MINGW_PREFIX must name the unpacked mingw-w64 Qt prefix (the folder qt6-mingw, "
                        "which holds toolchain-mingw64.cmake); scripts/windows unpacks it from BRINDLE_MINGW_QT")
endif()
# try_compile projects read this file again.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRINDLE_MINGW_PREFIX)

include("${BRINDLE_MINGW_PREFIX}/toolchain-mingw64.cmake")

set(QT_HOST_PATH "/usr" CACHE PATH "Debian's host Qt")
set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH "Debian's host Qt CMake packages")
