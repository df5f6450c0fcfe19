# Cross toolchain for Windows x86-64 with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the POSIX thread model,
# which std::thread needs). The C and C++ runtimes and winpthread are linked statically, so the programs and the
# plug-in need no MinGW DLL beside them. VIVORAVI_WINDOWS_PREFIX names the folder of the third-party libraries built
# for Windows (scripts/windows-cross-build.sh); the engine driver (tests/engine) needs none.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(DEFINED ENV{VIVORAVI_WINDOWS_PREFIX})
    list(PREPEND CMAKE_FIND_ROOT_PATH "$ENV{VIVORAVI_WINDOWS_PREFIX}")
    set(CMAKE_PREFIX_PATH "$ENV{VIVORAVI_WINDOWS_PREFIX}")
    # Debian's framework links its core module with a bare "z": it must find this zlib, not another one that
    # MinGW's own folders may hold (libz-mingw-w64-dev, from another source package).
    set(VIVORAVI_WINDOWS_LIBRARY_PATH "-L$ENV{VIVORAVI_WINDOWS_PREFIX}/lib")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static ${VIVORAVI_WINDOWS_LIBRARY_PATH}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static ${VIVORAVI_WINDOWS_LIBRARY_PATH}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static ${VIVORAVI_WINDOWS_LIBRARY_PATH}")

# Programs the build runs (the preset generator, the manual's table) run under wine, in the WINEPREFIX the caller
# gives (scripts/windows-cross-build.sh gives one of the work folder's own).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
