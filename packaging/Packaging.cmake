# The Debian package (scripts/package.sh runs `cpack -G DEB`): the VST3 and LV2 bundles, the LV2 preset bundle and
# the VST3 preset files, the stand-alone application with its desktop entry and icon, the renderer, the manual
# pages, the user's manual with its pictures and the Debian documentation files. Everything is installed from
# the build tree under /usr.

set(VIVORAVI_PACKAGE_NAME talvex-vivoravi)
set(VIVORAVI_ARTEFACTS "${CMAKE_BINARY_DIR}/TalvexVivoravi_artefacts/$<CONFIG>")
set(VIVORAVI_PACKAGING_OUT "${CMAKE_BINARY_DIR}/packaging")

# Generated at build time: the application icon from the knob artwork, the compressed manual pages and changelog.
add_executable(vivoravi-make-icon ${CMAKE_SOURCE_DIR}/tools/vivoravi_make_icon.cpp)
target_link_libraries(vivoravi-make-icon PRIVATE vivoravi_core vivoravi_file_writer)

set(VIVORAVI_ICON "${VIVORAVI_PACKAGING_OUT}/${VIVORAVI_PACKAGE_NAME}.png")
add_custom_command(OUTPUT "${VIVORAVI_ICON}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VIVORAVI_PACKAGING_OUT}"
    COMMAND vivoravi-make-icon 256 "${VIVORAVI_ICON}"
    DEPENDS vivoravi-make-icon
    COMMENT "Drawing the application icon"
    VERBATIM)

set(VIVORAVI_GZIPPED)
foreach(source IN ITEMS vivoravi-render.1 talvex-vivoravi.1 changelog)
    set(gzipped "${VIVORAVI_PACKAGING_OUT}/${source}.gz")
    add_custom_command(OUTPUT "${gzipped}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${VIVORAVI_PACKAGING_OUT}"
        COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh "${CMAKE_SOURCE_DIR}/packaging/${source}" "${gzipped}"
        DEPENDS "${CMAKE_SOURCE_DIR}/packaging/${source}"
        VERBATIM)
    list(APPEND VIVORAVI_GZIPPED "${gzipped}")
endforeach()
add_custom_target(vivoravi_package_files ALL DEPENDS "${VIVORAVI_ICON}" ${VIVORAVI_GZIPPED})

# What the package installs.
install(DIRECTORY "${VIVORAVI_ARTEFACTS}/VST3/TALVEX VIVORAVI.vst3" DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${VIVORAVI_ARTEFACTS}/LV2/TALVEX VIVORAVI.lv2" DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(DIRECTORY "${VIVORAVI_LV2_PRESET_BUNDLE}" DESTINATION lib/lv2)
install(DIRECTORY "${VIVORAVI_PRESET_DIR}/vst3/" DESTINATION "share/vst3/presets/TALVEX/TALVEX VIVORAVI")
install(PROGRAMS "$<TARGET_FILE:TalvexVivoravi_Standalone>" DESTINATION bin RENAME talvex-vivoravi)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/talvex-vivoravi.desktop" DESTINATION share/applications)
install(FILES "${VIVORAVI_ICON}" DESTINATION share/icons/hicolor/256x256/apps)
install(FILES "${VIVORAVI_PACKAGING_OUT}/vivoravi-render.1.gz" "${VIVORAVI_PACKAGING_OUT}/talvex-vivoravi.1.gz"
    DESTINATION share/man/man1)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/copyright" DESTINATION share/doc/${VIVORAVI_PACKAGE_NAME})
install(FILES "${VIVORAVI_PACKAGING_OUT}/changelog.gz" DESTINATION share/doc/${VIVORAVI_PACKAGE_NAME}
    RENAME changelog.Debian.gz)
# The user's manual and the pictures it shows, beside it (docs/Manual.cmake lists them).
install(FILES ${VIVORAVI_MANUAL_FILES} DESTINATION share/doc/${VIVORAVI_PACKAGE_NAME})

# Strip every installed binary (the bundles' libraries are installed as directories, which CPack's own
# stripping does not reach) and drop the executable bit of the plug-in libraries.
install(CODE "
    set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    file(GLOB_RECURSE plugin_libraries \"\${root}/lib/vst3/*.so\" \"\${root}/lib/lv2/*.so\")
    foreach(binary IN LISTS plugin_libraries ITEMS \"\${root}/bin/talvex-vivoravi\" \"\${root}/bin/vivoravi-render\")
        if(EXISTS \"\${binary}\")
            execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded --remove-section=.comment --remove-section=.note \"\${binary}\"
                            RESULT_VARIABLE stripped)
            if(NOT stripped EQUAL 0)
                message(FATAL_ERROR \"cannot strip \${binary}\")
            endif()
        endif()
    endforeach()
    foreach(library IN LISTS plugin_libraries)
        file(CHMOD \"\${library}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endforeach()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VIVORAVI_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR TALVEX)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TALVEX <packages@talvex.audio>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://talvex.audio/plugins/vivoravi")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "stereo psychoacoustic enhancer (VST3, LV2, stand-alone, offline renderer)
TALVEX VIVORAVI is a stereo enhancer for mixing and mastering: a bass
contour with a one-knob bass compressor, a broad mid/high shelf with
adaptive Focus Mid, a coil-style LC-EQ boost, odd/even harmonics, a stereo
expander with a Mono Maker, output drive, a soft ceiling and optional 4x
oversampling.
.
This package contains the VST3 and LV2 plug-ins with their four factory
presets for the hosts' preset browsers, the stand-alone application
talvex-vivoravi and the offline renderer vivoravi-render.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The stand-alone application opens the JACK library at run time when it is there (and uses ALSA otherwise).
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2 | pipewire-jack")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_THREADS 0)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")

# A cross build (scripts/arm64-cross-build.sh) packages for its target: the Debian architecture of the target,
# and dpkg-shlibdeps looks the target's libraries up in the sysroot and their packages in the sysroot's own
# package database (sysroot/var/lib/dpkg, which the script writes from the packages it unpacked).
if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND dpkg-architecture -t${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
        OUTPUT_VARIABLE VIVORAVI_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(VIVORAVI_SYSROOT_DPKG "${CMAKE_SYSROOT}/var/lib/dpkg")
    if(NOT VIVORAVI_DEBIAN_ARCH OR NOT EXISTS "${VIVORAVI_SYSROOT_DPKG}/status")
        message(FATAL_ERROR "Packaging a cross build needs a sysroot with a package database at ${VIVORAVI_SYSROOT_DPKG} "
                            "and the Debian name of ${CMAKE_LIBRARY_ARCHITECTURE} (scripts/arm64-cross-build.sh)")
    endif()
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${VIVORAVI_DEBIAN_ARCH})
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
        "${CMAKE_SYSROOT}/lib/${CMAKE_LIBRARY_ARCHITECTURE}" "${CMAKE_SYSROOT}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}")
    # Read by cpack before it runs the generator; dpkg-shlibdeps and dpkg-query take these from the environment.
    file(WRITE "${VIVORAVI_PACKAGING_OUT}/cross-package.cmake"
        "set(ENV{DPKG_ADMINDIR} \"${VIVORAVI_SYSROOT_DPKG}\")\n"
        "set(ENV{DEB_HOST_ARCH} \"${VIVORAVI_DEBIAN_ARCH}\")\n")
    set(CPACK_PROJECT_CONFIG_FILE "${VIVORAVI_PACKAGING_OUT}/cross-package.cmake")
    # The package test runs the package's programs under an emulator with this sysroot.
    set(VIVORAVI_SYSROOT "${CMAKE_SYSROOT}" CACHE INTERNAL "The sysroot of the cross build")
endif()
include(CPack)
