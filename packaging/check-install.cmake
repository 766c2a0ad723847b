# Installs the build into a scratch prefix and checks it as a desktop and a distribution
# would see it: exactly the expected files; programs that answer --help (the panel also
# --version) and exit without a display; hardened binaries (PIE, BIND_NOW, RELRO, stack
# protector, read with readelf); an entry whose Exec= and Icon= resolve inside the prefix;
# PNGs whose pixel size matches their theme folder; manual pages (in English and in each
# language of MAN_LANGUAGES), changelog and copyright compressed and written as Debian
# wants them; and, at the end, the judges: man
# --warnings on each page, desktop-file-validate on the entry and appstreamcli validate
# on the metainfo.
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -DAPP_ID=... -DICON_SIZES=16,32
#         -DPROGRAMS=a,b -DVERSION=... -DHARDENED=ON|OFF -DREADELF=... -DGZIP=...
#         [-DMAN_LANGUAGES=it,...] [-DMAN=...] [-DVALIDATE=...] [-DAPPSTREAMCLI=...] -P check-install.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var BUILD_DIR SOURCE_DIR PREFIX APP_ID ICON_SIZES PROGRAMS VERSION READELF GZIP)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()
string(REPLACE "," ";" ICON_SIZES "${ICON_SIZES}")
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" MAN_LANGUAGES "${MAN_LANGUAGES}")
# The manual pages' folders under share/man, and what each language calls the NAME section.
set(man_folders man1)
set(name_section_man1 NAME)
set(name_section_it NOME)
foreach(language IN LISTS MAN_LANGUAGES)
    list(APPEND man_folders ${language}/man1)
    if(NOT DEFINED name_section_${language})
        message(FATAL_ERROR "the NAME section of the manual pages in ${language} is not known here")
    endif()
    set(name_section_${language}/man1 ${name_section_${language}})
endforeach()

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

set(doc share/doc/morvane)
set(metainfo share/metainfo/${APP_ID}.metainfo.xml)

# Exactly these files: anything more (a test, the benchmark, a library) would ship too.
set(expected
    share/bash-completion/completions/morvane-ctl
    lib/systemd/user/morvaned.service
    share/applications/${APP_ID}.desktop
    share/icons/hicolor/scalable/apps/${APP_ID}.svg
    ${metainfo}
    ${doc}/copyright
    ${doc}/changelog.Debian.gz)
foreach(program IN LISTS PROGRAMS)
    list(APPEND expected bin/${program})
    foreach(folder IN LISTS man_folders)
        list(APPEND expected share/man/${folder}/${program}.1.gz)
    endforeach()
endforeach()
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

# --- The programs ------------------------------------------------------------------------
foreach(program IN LISTS PROGRAMS)
    set(binary "${PREFIX}/bin/${program}")
    set(help_${program} "")
    if(NOT EXISTS "${binary}")
        continue()
    endif()
    execute_process(COMMAND test -x "${binary}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        fail("bin/${program} is not executable")
        continue()
    endif()
    # Runs on its own, outside the build tree. The platform named here does not exist:
    # a program that started a Qt application for its help would fail on it.
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=no-such-platform
                            "${binary}" --help
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "${program}")
        fail("bin/${program} --help failed (${rc}): ${err}")
    else()
        set(help_${program} "${out}")
    endif()

    if(HARDENED)
        execute_process(COMMAND "${READELF}" -h -l -d --dyn-syms -W "${binary}"
                        RESULT_VARIABLE rc OUTPUT_VARIABLE elf ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
            fail("readelf cannot read bin/${program}: ${err}")
            continue()
        endif()
        if(NOT elf MATCHES "Type: +DYN")
            fail("bin/${program} is not a position-independent executable (readelf -h)")
        endif()
        if(NOT elf MATCHES "GNU_RELRO")
            fail("bin/${program} has no GNU_RELRO segment (readelf -l)")
        endif()
        if(NOT elf MATCHES "\\(FLAGS\\)[^\n]*BIND_NOW" AND NOT elf MATCHES "\\(FLAGS_1\\)[^\n]*NOW")
            fail("bin/${program} is not bound at start-up: no BIND_NOW (readelf -d)")
        endif()
        if(NOT elf MATCHES "__stack_chk_fail")
            fail("bin/${program} has no stack protector: no __stack_chk_fail (readelf --dyn-syms)")
        endif()
    endif()
endforeach()

# --version prints the version and exits, where opening the panel would never return.
if(EXISTS "${PREFIX}/bin/morvane")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env QT_QPA_PLATFORM=offscreen
                            "${PREFIX}/bin/morvane" --version
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
    if(NOT rc EQUAL 0 OR NOT out STREQUAL "morvane ${VERSION}\n" OR NOT err STREQUAL "")
        fail("bin/morvane --version gave (${rc}) \"${out}\", expected \"morvane ${VERSION}\" and 0; ${err}")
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

# --- The desktop entry and the icons ----------------------------------------------------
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

# --- Manual pages, changelog, copyright, metainfo --------------------------------------
# Debian's gzip -9n: the header (RFC 1952) carries no file name (FLG 0), no time stamp
# (MTIME 0) and the flag of the slowest, best compression (XFL 2).
function(read_gzip file result)
    file(READ "${PREFIX}/${file}" header LIMIT 10 HEX)
    string(SUBSTRING "${header}" 0 6 magic)
    string(SUBSTRING "${header}" 6 2 flags)
    string(SUBSTRING "${header}" 8 8 mtime)
    string(SUBSTRING "${header}" 16 2 xfl)
    set(${result} "" PARENT_SCOPE)
    if(NOT magic STREQUAL "1f8b08")
        fail("${file} is not gzip-compressed")
    elseif(NOT flags STREQUAL "00" OR NOT mtime STREQUAL "00000000")
        fail("${file} keeps a file name or a time stamp (flags ${flags}, mtime ${mtime}): not gzip -n")
    elseif(NOT xfl STREQUAL "02")
        fail("${file} is not compressed with gzip -9")
    else()
        execute_process(COMMAND "${GZIP}" -dc "${PREFIX}/${file}"
                        RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
        if(NOT rc EQUAL 0)
            fail("${file} does not uncompress: ${err}")
        endif()
        set(${result} "${text}" PARENT_SCOPE)
    endif()
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

foreach(page_folder IN LISTS man_folders)
    foreach(program IN LISTS PROGRAMS)
        set(page share/man/${page_folder}/${program}.1.gz)
        if(NOT EXISTS "${PREFIX}/${page}")
            continue()
        endif()
        read_gzip(${page} roff)
        if(roff STREQUAL "")
            continue()
        endif()
        # In roff a hyphen to be typed is \-: morvane\-board\-sim, \-\-help.
        string(REPLACE "-" "\\-" name "${program}")
        string(TOUPPER "${name}" title)
        string(FIND "${roff}" ".TH ${title} 1 " at)
        if(NOT at EQUAL 0)
            fail("${page} does not start with .TH ${title} 1")
        endif()
        string(FIND "${roff}" "\"Morvane ${VERSION}\"" at)
        if(at EQUAL -1)
            fail("${page} does not name version ${VERSION} in its .TH line")
        endif()
        string(FIND "${roff}" ".SH ${name_section_${page_folder}}\n${name} \\- " at)
        if(at EQUAL -1)
            fail("${page} has no ${name_section_${page_folder}} section for ${program}")
        endif()
        # Every option the program's --help lists has its place in the page.
        string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help_${program}}")
        list(REMOVE_DUPLICATES options)
        foreach(option IN LISTS options)
            string(REPLACE "-" "\\-" written "${option}")
            string(FIND "${roff}" "${written}" at)
            if(at EQUAL -1)
                fail("${page} does not describe ${option}, which ${program} --help lists")
            endif()
        endforeach()
    endforeach()
endforeach()

if(EXISTS "${PREFIX}/${doc}/changelog.Debian.gz")
    read_gzip(${doc}/changelog.Debian.gz changelog)
    # The package's version: the release's, or a development build's after it
    # (cmake/packageversion.cmake), whose own entry comes first.
    set(packaged "${VERSION}")
    if(NOT "${PACKAGE_VERSION}" STREQUAL "")
        set(packaged "${PACKAGE_VERSION}")
    endif()
    string(REGEX REPLACE "([.+~])" "\\\\\\1" pattern "${packaged}")
    if(NOT changelog STREQUAL "" AND NOT changelog MATCHES "^morvane \\(${pattern}-[^)]+\\) [A-Za-z-]+; urgency=")
        string(REGEX MATCH "^[^\n]*" first "${changelog}")
        fail("${doc}/changelog.Debian.gz starts \"${first}\", not with an entry for ${packaged}")
    endif()
endif()

# Machine-readable (DEP-5), with the holder and the words of the licence in LICENSE.
if(EXISTS "${PREFIX}/${doc}/copyright")
    file(READ "${PREFIX}/${doc}/copyright" copyright)
    file(READ "${SOURCE_DIR}/LICENSE" licence)
    string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder "${licence}")
    set(holder "${CMAKE_MATCH_1}")
    string(FIND "${licence}" "Permission is hereby granted" at)
    string(SUBSTRING "${licence}" ${at} -1 words)
    string(STRIP "${words}" words)
    set(format "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
    string(FIND "${copyright}" "${format}" at)
    if(NOT at EQUAL 0)
        fail("${doc}/copyright does not start with the machine-readable ${format}")
    endif()
    if(NOT copyright MATCHES "\nFiles: \\*\nCopyright: ${holder}\nLicense: Expat\n")
        fail("${doc}/copyright has no \"Files: *\" paragraph for ${holder} under Expat")
    endif()
    string(FIND "${copyright}" "\n\nLicense: Expat\n" at)
    if(at EQUAL -1)
        fail("${doc}/copyright has no stand-alone License: Expat paragraph")
    else()
        math(EXPR at "${at} + 17")
        string(SUBSTRING "${copyright}" ${at} -1 body)
        # A field's continuation lines start with a blank; " ." is an empty line.
        string(REGEX REPLACE "\n \\.\n" "\n\n" body "${body}")
        string(REGEX REPLACE "(^|\n) " "\\1" body "${body}")
        string(STRIP "${body}" body)
        if(NOT body STREQUAL words)
            fail("${doc}/copyright: the Expat text differs from LICENSE")
        endif()
    endif()
endif()

if(EXISTS "${PREFIX}/${metainfo}")
    file(READ "${PREFIX}/${metainfo}" xml)
    string(REGEX MATCH "<launchable type=\"desktop-id\">([^<]+)</launchable>" launchable "${xml}")
    if(launchable STREQUAL "" OR NOT EXISTS "${PREFIX}/share/applications/${CMAKE_MATCH_1}")
        fail("${metainfo} launches no installed desktop entry")
    endif()
    if(NOT xml MATCHES "<project_license>MIT</project_license>")
        fail("${metainfo} does not give the MIT licence")
    endif()
    if(NOT xml MATCHES "<release version=\"${VERSION}\" date=\"[0-9]+-[0-9]+-[0-9]+\"")
        fail("${metainfo} has no release ${VERSION} with a date")
    endif()
endif()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "install check failed in ${PREFIX}:\n${failures}")
endif()

# --- The judges, where installed --------------------------------------------------------
set(absent "")
if(MAN)
    foreach(folder IN LISTS man_folders)
        foreach(program IN LISTS PROGRAMS)
            # As lintian reads a page: any complaint from man or groff is a fault of the page.
            execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C.UTF-8 MANWIDTH=80
                                    "${MAN}" --warnings -E UTF-8 -l -Tutf8 -Z
                                    "${PREFIX}/share/man/${folder}/${program}.1.gz"
                            RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
            if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
                fail("man --warnings rejects ${folder}/${program}.1 (${rc}):\n${err}")
            endif()
        endforeach()
    endforeach()
else()
    list(APPEND absent man)
endif()

if(VALIDATE)
    execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    # It exits 0 on warnings; a warning is a fault here too.
    if(NOT rc EQUAL 0 OR out MATCHES "(error|warning):")
        fail("desktop-file-validate rejects ${entry}:\n${out}")
    endif()
else()
    list(APPEND absent desktop-file-validate)
endif()

if(APPSTREAMCLI)
    execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${PREFIX}/${metainfo}"
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
        fail("appstreamcli validate --no-net rejects ${metainfo}:\n${out}")
    endif()
else()
    list(APPEND absent appstreamcli)
endif()

if(NOT failures STREQUAL "")
    message(FATAL_ERROR "install check failed in ${PREFIX}:\n${failures}")
endif()
foreach(tool IN LISTS absent)
    message("${tool} is not installed: what it judges was not validated")
endforeach()
if(absent STREQUAL "")
    message("installed into ${PREFIX}; pages, entry and metainfo valid")
endif()
