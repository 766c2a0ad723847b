# Installs the build into a scratch prefix and checks it as a desktop would see it:
# exactly the expected files, an entry whose Exec= and Icon= resolve inside the prefix,
# PNGs whose pixel size matches their theme folder, a simulator that runs, and an entry
# that desktop-file-validate accepts.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DAPP_ID=... -DICON_SIZES=16,32 -DVALIDATE=... -P check-install.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR PREFIX APP_ID ICON_SIZES)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()
string(REPLACE "," ";" ICON_SIZES "${ICON_SIZES}")

file(REMOVE_RECURSE "${PREFIX}")
unset(ENV{DESTDIR})
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()

set(failures "")
macro(fail text)
    string(APPEND failures "  ${text}\n")
endmacro()

# Exactly these files: anything more (a test, the benchmark, a library) would ship too.
set(expected
    bin/morvane
    bin/morvane-board-sim
    bin/morvane-ctl
    share/bash-completion/completions/morvane-ctl
    share/applications/${APP_ID}.desktop
    share/icons/hicolor/scalable/apps/${APP_ID}.svg)
foreach(size IN LISTS ICON_SIZES)
    list(APPEND expected share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png)
endforeach()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
    set(extra ${installed})
    list(REMOVE_ITEM extra ${expected})
    set(missing ${expected})
    list(REMOVE_ITEM missing ${installed})
    fail("installed files differ; missing: [${missing}] unexpected: [${extra}]")
endif()

foreach(program morvane morvane-board-sim morvane-ctl)
    if(EXISTS "${PREFIX}/bin/${program}")
        execute_process(COMMAND test -x "${PREFIX}/bin/${program}" RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
            fail("bin/${program} is not executable")
        endif()
    endif()
endforeach()

# The installed simulator runs on its own, outside the build tree.
if(EXISTS "${PREFIX}/bin/morvane-board-sim")
    execute_process(COMMAND "${PREFIX}/bin/morvane-board-sim" --help
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 10)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "morvane-board-sim")
        fail("bin/morvane-board-sim --help failed (${rc}): ${err}")
    endif()
endif()

# The command-line companion answers on its own too, and its completion is a bash script
# that registers itself for the command's name.
if(EXISTS "${PREFIX}/bin/morvane-ctl")
    execute_process(COMMAND "${PREFIX}/bin/morvane-ctl" --version
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 10)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "^morvane-ctl [0-9]+\\.[0-9]+\\.[0-9]+\n$")
        fail("bin/morvane-ctl --version failed (${rc}): ${out}${err}")
    endif()
endif()
set(completion "${PREFIX}/share/bash-completion/completions/morvane-ctl")
if(EXISTS "${completion}")
    execute_process(COMMAND bash -n "${completion}" RESULT_VARIABLE rc ERROR_VARIABLE err)
    file(READ "${completion}" text)
    if(NOT rc EQUAL 0 OR NOT text MATCHES "complete -F _morvane_ctl morvane-ctl")
        fail("the bash completion of morvane-ctl is not a script that completes it (${rc}): ${err}")
    endif()
endif()

set(entry "${PREFIX}/share/applications/${APP_ID}.desktop")
if(EXISTS "${entry}")
    file(STRINGS "${entry}" lines)
    set(exec "")
    set(icon "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^Exec=([^ ]+)")
            set(exec "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^Icon=(.*)$")
            set(icon "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    # A bare command name is looked up on the PATH, i.e. in the prefix's bin/.
    if(exec STREQUAL "" OR NOT EXISTS "${PREFIX}/bin/${exec}")
        fail("Exec=${exec} names no installed program")
    endif()
    if(NOT icon STREQUAL APP_ID)
        fail("Icon=${icon} is not the installed icon ${APP_ID}")
    endif()
endif()

# A PNG's width and height are the two big-endian words after its IHDR tag.
foreach(size IN LISTS ICON_SIZES)
    set(png "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png")
    if(NOT EXISTS "${png}")
        continue()
    endif()
    file(READ "${png}" header LIMIT 24 HEX)
    string(SUBSTRING "${header}" 0 16 signature)
    string(SUBSTRING "${header}" 24 8 tag)
    string(SUBSTRING "${header}" 32 8 width)
    string(SUBSTRING "${header}" 40 8 height)
    math(EXPR width "0x${width}")
    math(EXPR height "0x${height}")
    if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT tag STREQUAL "49484452")
        fail("${size}x${size}/apps/${APP_ID}.png is not a PNG")
    elseif(NOT width EQUAL size OR NOT height EQUAL size)
        fail("${size}x${size}/apps/${APP_ID}.png is ${width}x${height}")
    endif()
endforeach()

set(svg "${PREFIX}/share/icons/hicolor/scalable/apps/${APP_ID}.svg")
if(EXISTS "${svg}")
    file(READ "${svg}" text)
    if(NOT text MATCHES "<svg[^>]*viewBox=")
        fail("scalable/apps/${APP_ID}.svg has no <svg> element with a viewBox")
    endif()
endif()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "install check failed in ${PREFIX}:\n${failures}")
endif()

if(NOT VALIDATE)
    message("desktop-file-validate is not installed: the desktop entry was not validated")
    return()
endif()
execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
# It exits 0 on warnings; a warning is a fault here too.
if(NOT rc EQUAL 0 OR out MATCHES "(error|warning):")
    message(FATAL_ERROR "desktop-file-validate rejects ${entry}:\n${out}")
endif()
message("installed into ${PREFIX}; desktop entry valid")
