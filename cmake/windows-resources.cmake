# The Windows resources of a program: icon, version data and manifest
# (packaging/windows/program_win.rc.in), compiled by the toolchain's windres.
#   morvane_windows_resources(TARGET "File description")
# The .ico is made at build time from the PNGs of packaging/icons with icotool (icoutils,
# in scripts/deps.sh windows), the 256-pixel one kept as PNG as Windows reads it.
enable_language(RC)
set(MORVANE_PUBLISHER "The Morvane developers")
set(MORVANE_COPYRIGHT "Copyright (c) 2026 The Morvane developers")

function(morvane_windows_resources target description)
    set(icons ${PROJECT_SOURCE_DIR}/packaging/icons)
    set(ico ${PROJECT_BINARY_DIR}/windows/morvane.ico)
    if(NOT TARGET morvane_windows_icon)
        find_program(MORVANE_ICOTOOL icotool REQUIRED)
        set(sizes 16 24 32 48 64 128)
        list(TRANSFORM sizes PREPEND ${icons}/org.morvane.Morvane- OUTPUT_VARIABLE small)
        list(TRANSFORM small APPEND .png)
        add_custom_command(OUTPUT ${ico}
            COMMAND ${MORVANE_ICOTOOL} -c -o ${ico} ${small} -r ${icons}/org.morvane.Morvane-256.png
            DEPENDS ${small} ${icons}/org.morvane.Morvane-256.png
            COMMENT "Making morvane.ico from packaging/icons"
            VERBATIM)
        add_custom_target(morvane_windows_icon DEPENDS ${ico})
    endif()
    set(MORVANE_RC_NAME ${target})
    set(MORVANE_RC_DESCRIPTION ${description})
    set(MORVANE_RC_ICON ${ico})
    set(MORVANE_RC_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/program_win.manifest)
    set(rc ${PROJECT_BINARY_DIR}/windows/${target}_win.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program_win.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ico};${MORVANE_RC_MANIFEST}")
    add_dependencies(${target} morvane_windows_icon)
endfunction()
