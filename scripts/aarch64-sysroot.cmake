# Cross toolchain for the whole plug-in on ARM64 Linux: Debian's g++-aarch64-linux-gnu with a sysroot of
# unpacked arm64 packages (scripts/arm64-cross-build.sh makes it and passes its path in
# VIVORAVI_ARM64_SYSROOT). Programs the build runs (the preset generator, the LV2 description writer) run
# under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT DEFINED ENV{VIVORAVI_ARM64_SYSROOT})
    message(FATAL_ERROR "Set VIVORAVI_ARM64_SYSROOT to the arm64 sysroot (scripts/arm64-cross-build.sh does)")
endif()
set(vivoravi_sysroot "$ENV{VIVORAVI_ARM64_SYSROOT}")

set(CMAKE_SYSROOT "${vivoravi_sysroot}")
set(CMAKE_FIND_ROOT_PATH "${vivoravi_sysroot}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# The framework's CMake package is the build machine's own (its helper programs run on the build machine).
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${vivoravi_sysroot}")

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${vivoravi_sysroot}")
set(ENV{PKG_CONFIG_LIBDIR} "${vivoravi_sysroot}/usr/lib/aarch64-linux-gnu/pkgconfig:${vivoravi_sysroot}/usr/share/pkgconfig")
