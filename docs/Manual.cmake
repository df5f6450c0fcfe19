# The user's manual, docs/manual.md, and what the build makes for it:
# - its control table, written by vivoravi-manual-table from the parameter table and the panel's texts into
#   build/docs/control-table.md; the CTest entry manual_control_table requires the table in the manual to equal it
#   (`build/vivoravi-manual-table --update docs/manual.md` rewrites it);
# - the signal-flow picture, rendered from docs/signal-flow.dot with graphviz's dot (when it is installed) into
#   build/docs/signal-flow.png. The committed docs/signal-flow.png is updated by the target manual-pictures, which
#   also records the hash of the source it was rendered from in docs/signal-flow.png.sha256; the CTest entry
#   manual_pictures checks that hash (graphviz output need not be byte-identical across versions, so the picture's
#   bytes are not compared) and, when dot is here, that a fresh rendering has the committed picture's size.
# The package installs the manual and every picture it links, beside it (VIVORAVI_MANUAL_FILES).

set(VIVORAVI_DOCS_OUT "${CMAKE_BINARY_DIR}/docs")
set(VIVORAVI_MANUAL "${CMAKE_SOURCE_DIR}/docs/manual.md")

add_executable(vivoravi-manual-table ${CMAKE_SOURCE_DIR}/tools/vivoravi_manual_table.cpp)
target_link_libraries(vivoravi-manual-table PRIVATE vivoravi_core vivoravi_file_writer)

set(VIVORAVI_MANUAL_OUTPUTS "${VIVORAVI_DOCS_OUT}/control-table.md")
add_custom_command(OUTPUT "${VIVORAVI_DOCS_OUT}/control-table.md"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VIVORAVI_DOCS_OUT}"
    COMMAND vivoravi-manual-table --output "${VIVORAVI_DOCS_OUT}/control-table.md"
    DEPENDS vivoravi-manual-table
    COMMENT "Writing the manual's control table"
    VERBATIM)

find_program(VIVORAVI_DOT dot)
if(VIVORAVI_DOT)
    add_custom_command(OUTPUT "${VIVORAVI_DOCS_OUT}/signal-flow.png"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${VIVORAVI_DOCS_OUT}"
        COMMAND "${VIVORAVI_DOT}" -Tpng -Gdpi=96 "${CMAKE_SOURCE_DIR}/docs/signal-flow.dot"
                -o "${VIVORAVI_DOCS_OUT}/signal-flow.png"
        DEPENDS "${CMAKE_SOURCE_DIR}/docs/signal-flow.dot"
        COMMENT "Rendering the signal-flow picture with dot"
        VERBATIM)
    list(APPEND VIVORAVI_MANUAL_OUTPUTS "${VIVORAVI_DOCS_OUT}/signal-flow.png")
    add_custom_target(manual-pictures
        COMMAND ${CMAKE_COMMAND} -E copy "${VIVORAVI_DOCS_OUT}/signal-flow.png" "${CMAKE_SOURCE_DIR}/docs/signal-flow.png"
        COMMAND sh -c "sha256sum signal-flow.dot > signal-flow.png.sha256"
        WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}/docs"
        DEPENDS "${VIVORAVI_DOCS_OUT}/signal-flow.png"
        COMMENT "Updating docs/signal-flow.png and the hash of its source"
        VERBATIM)
else()
    message(STATUS "graphviz's dot not found: the signal-flow picture is not rendered (scripts/install-deps.sh installs it)")
endif()
add_custom_target(vivoravi_manual ALL DEPENDS ${VIVORAVI_MANUAL_OUTPUTS})

# The pictures the manual links (Markdown images with a plain file name), read from the manual itself; CMake runs
# again when the manual changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VIVORAVI_MANUAL}")
file(STRINGS "${VIVORAVI_MANUAL}" manual_image_lines REGEX "!\\[[^]]*\\]\\([^)]+\\)")
set(VIVORAVI_MANUAL_FILES "${VIVORAVI_MANUAL}")
foreach(line IN LISTS manual_image_lines)
    string(REGEX MATCHALL "!\\[[^]]*\\]\\([^)]+\\)" images "${line}")
    foreach(image IN LISTS images)
        string(REGEX REPLACE "^!\\[[^]]*\\]\\(([^)]+)\\)$" "\\1" file "${image}")
        list(APPEND VIVORAVI_MANUAL_FILES "${CMAKE_SOURCE_DIR}/docs/${file}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES VIVORAVI_MANUAL_FILES)
