cmake_minimum_required(VERSION 3.25)
# Fails when a file under src/ includes from a folder above its own layer. From the ground
# up: base; store, widgets and device beside each other on it; settings on store, device
# and widgets; about and app on top; ctl on base, device and store; service (morvaned) on
# those and ctl.
#
# Fails too when a file of the core, what morvane-ctl is made of, includes a header of a Qt
# module other than Qt Core and Qt Serial Port (Qt Gui, Qt Widgets and all on them, by
# class name as <QWidget> or by module as <QtGui/qcolor.h>), or a file of the program that
# is not of the core: the core links neither, and a window program alone may. The core is
# every file of base, device, store and ctl, each source that the build puts into
# morvane-ctl wherever it stands (the logic of settings and about), and a platform's file
# (foo_posix.cpp, foo_win.cpp, foo_linux.cpp) beside a header of the core.
#
# Run as: cmake -DSRC=<src folder> -DQT_HEADERS=<Qt's include folder>
#               -DCORE_SOURCES=<file listing morvane-ctl's sources> -P check-layers.cmake
foreach(input IN ITEMS SRC QT_HEADERS CORE_SOURCES)
    if(NOT DEFINED ${input})
        message(FATAL_ERROR "check-layers.cmake needs -D${input}=...")
    endif()
endforeach()

set(allowed_base base)
set(allowed_store base store)
set(allowed_widgets base widgets)
set(allowed_device base device)
set(allowed_settings base store widgets device settings)
set(allowed_about base store widgets device settings about)
set(allowed_app base store widgets device settings about app)
# The command-line program: the core's layers only, never a window.
set(allowed_ctl base device store ctl)
# The network service: the core's layers and morvane-ctl's texts, never a window.
set(allowed_service base device store ctl service)
set(layers base store widgets device settings about app ctl service)
set(core_layers base device store ctl service)
set(core_qt_modules QtCore QtSerialPort)

# Qt's modules as its include folder holds them; without Gui and Widgets among them the
# rule could not fail, so that is an error of its own.
file(GLOB qt_modules RELATIVE ${QT_HEADERS} LIST_DIRECTORIES true ${QT_HEADERS}/Qt*)
foreach(needed IN ITEMS QtCore QtGui QtWidgets)
    if(NOT needed IN_LIST qt_modules OR NOT IS_DIRECTORY ${QT_HEADERS}/${needed})
        message(FATAL_ERROR "No ${needed} headers in ${QT_HEADERS}: cannot tell the core's includes")
    endif()
endforeach()
set(foreign_qt_modules ${qt_modules})
list(REMOVE_ITEM foreign_qt_modules ${core_qt_modules})

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp ${SRC}/*.h.in)

# The core's files, relative to SRC.
file(STRINGS ${CORE_SOURCES} linked)
if(NOT linked)
    message(FATAL_ERROR "${CORE_SOURCES} lists no source")
endif()
set(core "")
foreach(path IN LISTS linked)
    cmake_path(IS_PREFIX SRC "${path}" NORMALIZE under_src)
    if(under_src)
        file(RELATIVE_PATH relative ${SRC} ${path})
        list(APPEND core ${relative})
    endif()
endforeach()
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    if(folder IN_LIST core_layers)
        list(APPEND core ${source})
    elseif(source MATCHES "^(.*)_(posix|win|linux)\\.cpp$")
        if("${CMAKE_MATCH_1}.h" IN_LIST core)
            list(APPEND core ${source})
        endif()
    endif()
endforeach()
list(REMOVE_DUPLICATES core)

set(violations "")
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" folder "${source}")
    if(NOT folder IN_LIST layers)
        list(APPEND violations "${source}: in no layer")
        continue()
    endif()
    set(in_core FALSE)
    if(source IN_LIST core)
        set(in_core TRUE)
    endif()
    file(STRINGS ${SRC}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
            set(included "${CMAKE_MATCH_1}")
            if(NOT in_core)
                continue()
            endif()
            # <QtWidgets/QWidget>, <QtGui>: the module is named.
            string(REGEX MATCH "^[^/]+" module "${included}")
            if(module IN_LIST foreign_qt_modules)
                list(APPEND violations "${source}: includes <${included}> of ${module}, in the core")
                continue()
            endif()
            # <QWidget>, <qcolor.h>: a header found in a module's folder and not in the core's.
            if(included MATCHES "/" OR NOT included MATCHES "^[Qq]")
                continue()
            endif()
            set(core_header FALSE)
            foreach(module IN LISTS core_qt_modules)
                if(EXISTS ${QT_HEADERS}/${module}/${included})
                    set(core_header TRUE)
                endif()
            endforeach()
            if(core_header)
                continue()
            endif()
            foreach(module IN LISTS foreign_qt_modules)
                if(EXISTS ${QT_HEADERS}/${module}/${included})
                    list(APPEND violations "${source}: includes <${included}> of ${module}, in the core")
                    break()
                endif()
            endforeach()
            continue()
        endif()
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
        if(included MATCHES "\\.moc$")
            continue()
        endif()
        if(NOT included MATCHES "/")
            list(APPEND violations "${source}: \"${included}\" names no folder")
            continue()
        endif()
        string(REGEX MATCH "^[^/]+" target "${included}")
        if(NOT target IN_LIST allowed_${folder})
            list(APPEND violations "${source}: includes ${included}, above ${folder}")
        elseif(in_core AND NOT target IN_LIST core_layers AND NOT included IN_LIST core)
            list(APPEND violations "${source}: includes ${included}, which is not of the core, in the core")
        endif()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "Includes against the layers:\n  ${text}")
endif()
list(LENGTH sources checked)
list(LENGTH core in_core)
message(STATUS "${checked} files keep to their layers; the ${in_core} of the core keep to Qt Core and Serial Port")
