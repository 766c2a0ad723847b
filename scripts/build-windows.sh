#!/usr/bin/env bash
# Cross-builds the panel for 64-bit Windows: a static morvane.exe and morvane-ctl.exe (its
# console companion) that need no DLL beyond Windows' own, and the zip a Windows user
# downloads.
#   scripts/build-windows.sh [--qt-only] [--tests]
#     --qt-only   stop once the Windows Qt is built (or found in the cache)
#     --tests     also cross-build the unit tests that run under Wine (scripts/test-windows.sh)
# Environment:
#   MORVANE_QTSERIALPORT_TARBALL  Qt Serial Port 6.4.2 source tarball (default:
#                                 ../shared/windows/qtserialport-6.4.2.tar.xz beside the repo)
#   MORVANE_JOBS                  parallel jobs (default: the cores, at most 6)
#   XDG_CACHE_HOME                where the built Qt is kept (default ~/.cache)
#
# Qt comes from two places: qtbase from Debian's own source package (apt-get source
# qt6-base, so it is exactly the Qt that Debian 12 ships), Qt Serial Port from a tarball
# checked against its sha256, since the archive serves no source for it. The built Qt is
# kept under ~/.cache keyed by its versions and options, so it is built once per machine.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

qt_only=0
with_tests=0
for arg in "$@"; do
    case "$arg" in
        --qt-only) qt_only=1 ;;
        --tests) with_tests=1 ;;
        *) echo "usage: $0 [--qt-only] [--tests]" >&2; exit 2 ;;
    esac
done

qt_version=6.4.2
serialport_sha256=2089e51481744b222c41182615b3514451faa95663b6d38d54c53925474305f4
serialport_tarball=${MORVANE_QTSERIALPORT_TARBALL:-$repo/../shared/windows/qtserialport-$qt_version.tar.xz}
jobs=${MORVANE_JOBS:-$(nproc)}
[ "$jobs" -le 6 ] || jobs=6
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
work=$repo/build/windows
mkdir -p "$work"

stage_label="windows"
. "$repo/scripts/lib.sh"

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

stage "install the MinGW-w64 compilers, Wine and the host Qt"
scripts/deps.sh windows

# --- Qt's options: every one goes into the cache key ------------------------------------
# Only what the panel and its tests use is built. Notes on the ones that are not obvious:
#  - INPUT_opengl=no: otherwise dynamic OpenGL stays on and the Windows platform plugin
#    fails to build on QOpenGLStaticContext.
#  - directwrite3 goes with direct2d: with Direct2D off the Windows plugin fails to link.
#  - tabletevent: Debian's +dfsg source has no src/3rdparty/wintab.
#  - pkg_config off, bundled libraries: nothing of the Linux machine may leak into a
#    Windows build.
#  - static_runtime: libgcc, libstdc++ and winpthread linked in, no MinGW DLL to ship.
#  - freetype: the offscreen platform, which the widget tests run on, is built only with
#    it; scripts/test-windows.sh gives it the DejaVu fonts that the Linux tests see.
# The modules not built: Network, Sql, Xml, PrintSupport, Concurrent, DBus, OpenGL (and so
# OpenGLWidgets) and Vulkan. The features turned off below the modules, none of which a
# window of ours or a test uses, to keep a cold build short on a small CI machine: the
# graphics view, MDI area, calendar and date-time editors, colour, font and wizard
# dialogs, font combo box, undo framework, LCD number, dial, key sequence editor, column
# view, splash screen, syntax highlighter, system tray icon, PDF writer, and the ODF and
# Markdown text readers and writers.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=OFF
    -DFEATURE_static_runtime=ON
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DINPUT_opengl=no
    -DFEATURE_opengl=OFF
    -DFEATURE_direct2d=OFF
    -DFEATURE_directwrite3=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_pkg_config=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_network=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_icu=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_freetype=ON
    -DFEATURE_system_freetype=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_graphicsview=OFF
    -DFEATURE_mdiarea=OFF
    -DFEATURE_calendarwidget=OFF
    -DFEATURE_datetimeedit=OFF
    -DFEATURE_colordialog=OFF
    -DFEATURE_fontdialog=OFF
    -DFEATURE_wizard=OFF
    -DFEATURE_fontcombobox=OFF
    -DFEATURE_undoview=OFF
    -DFEATURE_undocommand=OFF
    -DFEATURE_lcdnumber=OFF
    -DFEATURE_dial=OFF
    -DFEATURE_keysequenceedit=OFF
    -DFEATURE_columnview=OFF
    -DFEATURE_splashscreen=OFF
    -DFEATURE_syntaxhighlighter=OFF
    -DFEATURE_systemtrayicon=OFF
    -DFEATURE_pdf=OFF
    -DFEATURE_textodfwriter=OFF
    -DFEATURE_textmarkdownreader=OFF
    -DFEATURE_textmarkdownwriter=OFF
)

stage "find qtbase $qt_version in Debian's source packages"
# Debian's source version of qt6-base, as apt would fetch it.
find_qtbase_version() {
    { apt-cache showsrc qt6-base 2>/dev/null || true; } | awk '/^Version:/ { print $2; exit }'
}
has_deb_src() {
    grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && return 0
    grep -qsiE '^[[:space:]]*Types:.*deb-src' /etc/apt/sources.list.d/*.sources && return 0
    return 1
}
# A deb-src entry for every enabled deb entry the machine already has, so that the source
# comes from the same archive as its binary packages and this script names no host.
add_deb_src() {
    local list=/etc/apt/sources.list.d/morvane-deb-src.sources
    local oneline=/etc/apt/sources.list.d/morvane-deb-src.list
    local tmp
    tmp=$(mktemp)
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$list" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             {
                 n = split($0, lines, "\n"); types = ""; enabled = 1; out = ""
                 for (i = 1; i <= n; i++) {
                     line = lines[i]
                     if (line ~ /^[[:space:]]*#/) continue
                     if (tolower(line) ~ /^types:/) { types = line; continue }
                     if (tolower(line) ~ /^enabled:[[:space:]]*no/) enabled = 0
                     out = out line "\n"
                 }
                 if (enabled && types ~ /(^|[[:space:]:])deb([[:space:]]|$)/)
                     printf "Types: deb-src\n%s\n", out
             }' "$f" >>"$tmp"
    done
    [ -s "$tmp" ] && "${as_root[@]}" install -m 644 "$tmp" "$list"
    : >"$tmp"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && [ "$f" != "$oneline" ] || continue
        sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$f" >>"$tmp"
    done
    [ -s "$tmp" ] && "${as_root[@]}" install -m 644 "$tmp" "$oneline"
    rm -f "$tmp"
    echo "Added deb-src entries beside the machine's deb entries" >&2
    "${as_root[@]}" apt-get update -qq
}
qtbase_deb_version=$(find_qtbase_version)
if [ -z "$qtbase_deb_version" ]; then
    has_deb_src || add_deb_src
    qtbase_deb_version=$(find_qtbase_version)
fi
if [ -z "$qtbase_deb_version" ]; then
    "${as_root[@]}" apt-get update -qq
    qtbase_deb_version=$(find_qtbase_version)
fi
case "$qtbase_deb_version" in
    "$qt_version"+*) ;;
    "") echo "No source package qt6-base is reachable through apt" >&2; exit 1 ;;
    *) echo "Debian's qt6-base is $qtbase_deb_version, not $qt_version" >&2; exit 1 ;;
esac
echo "qt6-base $qtbase_deb_version" >&2

# The key: both sources, every option, the toolchain file and the compiler that built it.
compiler_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
qt_key=$(printf '%s\n' "qtbase=$qtbase_deb_version" "qtserialport=$serialport_sha256" \
             "gcc=$compiler_version" "${qt_options[@]}" | cat - "$toolchain" \
         | sha256sum | cut -c1-12)
qt_prefix=${XDG_CACHE_HOME:-$HOME/.cache}/morvane/qt-$qt_version-mingw64-static-$qt_key
echo "Windows Qt: $qt_prefix" >&2

if [ -f "$qt_prefix/.complete" ]; then
    echo "Found in the cache" >&2
else
    echo "Checking $serialport_tarball" >&2
    if [ ! -f "$serialport_tarball" ]; then
        echo "Qt Serial Port's source is missing: $serialport_tarball" >&2
        echo "(set MORVANE_QTSERIALPORT_TARBALL to the path of qtserialport-$qt_version.tar.xz)" >&2
        exit 1
    fi
    echo "$serialport_sha256  $serialport_tarball" | sha256sum --check --strict --quiet - >&2 || {
        echo "Qt Serial Port's tarball does not have the expected sha256" >&2
        exit 1
    }

    stage "fetch and unpack the Qt sources"
    src=$work/qt-src
    rm -rf "$src" "$work/qt-build" "$qt_prefix"
    mkdir -p "$src" "$work/qt-build"
    (cd "$src" && apt-get source -qq "qt6-base=$qtbase_deb_version" >/dev/null 2>"$src/apt-source.log") || {
        cat "$src/apt-source.log" >&2
        exit 1
    }
    qtbase_src=$(find "$src" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
    tar -C "$src" -xf "$serialport_tarball"
    serialport_src=$(find "$src" -maxdepth 1 -type d -name 'qtserialport*' | head -n1)

    stage "configure qtbase"
    cmake -G Ninja -S "$qtbase_src" -B "$work/qt-build/qtbase" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$qt_prefix" \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        "${qt_options[@]}" >"$work/qt-build/qtbase-configure.log" 2>&1 || {
        tail -n 60 "$work/qt-build/qtbase-configure.log" >&2
        exit 1
    }

    stage "build qtbase with $jobs jobs"
    cmake --build "$work/qt-build/qtbase" --parallel "$jobs" >"$work/qt-build/qtbase-build.log" 2>&1 || {
        grep -E -B2 -A12 'error|FAILED' "$work/qt-build/qtbase-build.log" | head -n 80 >&2
        exit 1
    }
    cmake --install "$work/qt-build/qtbase" >/dev/null

    stage "build Qt Serial Port"
    "$qt_prefix/bin/qt-cmake" -G Ninja -S "$serialport_src" -B "$work/qt-build/qtserialport" \
        >"$work/qt-build/qtserialport.log" 2>&1 \
        && cmake --build "$work/qt-build/qtserialport" --parallel "$jobs" >>"$work/qt-build/qtserialport.log" 2>&1 \
        && cmake --install "$work/qt-build/qtserialport" >/dev/null || {
        tail -n 60 "$work/qt-build/qtserialport.log" >&2
        exit 1
    }
    # What the zip must carry for Qt: its licences, those of the libraries built into it,
    # and where the exact source can be had.
    licences=$qt_prefix/licences
    mkdir -p "$licences/qtbase" "$licences/qtserialport" "$licences/qtbase-3rdparty"
    cp "$qtbase_src"/LICENSES/{LGPL-3.0-only,GPL-3.0-only,GPL-2.0-only,Qt-GPL-exception-1.0}.txt "$licences/qtbase/"
    cp "$serialport_src"/LICENSES/{LGPL-3.0-only,GPL-3.0-only,GPL-2.0-only}.txt "$licences/qtserialport/"
    for lib in double-conversion easing freetype harfbuzz-ng libpng pcre2 zlib tinycbor sha3 blake2 rfc6234 icc; do
        mkdir -p "$licences/qtbase-3rdparty/$lib"
        find "$qtbase_src/src/3rdparty/$lib" -maxdepth 1 -type f \
            \( -iname 'licen[cs]e*' -o -iname 'copying*' -o -iname '*[-_]license*' -o -name qt_attribution.json \) \
            -exec cp {} "$licences/qtbase-3rdparty/$lib/" \;
    done
    # Where each source came from, for the licence notes in the zip.
    printf 'qtbase: Debian source package qt6-base %s\nqtserialport: %s (sha256 %s)\n' \
        "$qtbase_deb_version" "$(basename "$serialport_tarball")" "$serialport_sha256" >"$qt_prefix/SOURCES"
    touch "$qt_prefix/.complete"
    echo "Windows Qt installed: $(du -sh "$qt_prefix" | cut -f1)" >&2
fi
stage_end
[ "$qt_only" -eq 0 ] || exit 0

# Fetches Debian's source package PACKAGE=VERSION into the empty folder DIR and checks its
# two tarballs (ORIG and DEBIAN, file names and sha256 sums) as Debian 12 ships them.
fetch_checked_source() {
    local dir=$1 package=$2 version=$3 orig=$4 orig_sha256=$5 debian=$6 debian_sha256=$7
    (cd "$dir" && apt-get source -qq "$package=$version" >/dev/null 2>"$dir/apt-source.log") || {
        cat "$dir/apt-source.log" >&2
        exit 1
    }
    (cd "$dir" && printf '%s  %s\n' "$orig_sha256" "$orig" "$debian_sha256" "$debian" | sha256sum --check --strict --quiet -) || {
        echo "$package's source does not have the expected sha256" >&2
        exit 1
    }
}

# --- cpp-httplib for morvaned -----------------------------------------------------------
# Debian's libcpp-httplib-dev is a Linux library; its source package carries the
# header-only httplib.h that the Windows build compiles in. Fetched once, checked against
# the checksums of the package as Debian 12 ships it, and kept in the cache beside Qt.
httplib_version=0.11.4+ds-1+deb12u1
httplib_orig_sha256=8b1a5df569003b6a4f24c68489bbda5c64aec94697bdc9ebba5d79408b2ae7eb
httplib_debian_sha256=a0adf8a38610806f6d94ba69839438635e5e6580775e28ff31d6a081e34f1484
httplib_dir=${XDG_CACHE_HOME:-$HOME/.cache}/morvane/cpp-httplib-$httplib_version
stage "fetch cpp-httplib $httplib_version"
if [ -f "$httplib_dir/.complete" ]; then
    echo "Found in the cache: $httplib_dir" >&2
else
    src=$work/httplib-src
    rm -rf "$src" "$httplib_dir"
    mkdir -p "$src"
    fetch_checked_source "$src" cpp-httplib "$httplib_version" \
        "cpp-httplib_${httplib_version%%-*}.orig.tar.xz" "$httplib_orig_sha256" \
        "cpp-httplib_$httplib_version.debian.tar.xz" "$httplib_debian_sha256"
    httplib_src=$(find "$src" -maxdepth 1 -type d -name 'cpp-httplib-*' | head -n1)
    mkdir -p "$httplib_dir"
    cp "$httplib_src/httplib.h" "$httplib_src/LICENSE" "$httplib_dir/"
    echo "cpp-httplib: Debian source package cpp-httplib $httplib_version" >"$httplib_dir/SOURCES"
    touch "$httplib_dir/.complete"
fi

# --- libmosquitto for morvaned's MQTT bridge -------------------------------------------
# Debian ships libmosquitto for Linux only; its source package's client library is plain
# C that MinGW-w64 builds as it is (winpthread for its thread, Winsock for its sockets),
# here without TLS, since Debian has no OpenSSL for Windows either. Built straight from
# lib/*.c, which is all its CMake list compiles, into a static library kept in the cache.
mosquitto_version=2.0.11-1.2+deb12u2
mosquitto_orig_sha256=7b36a7198bce85cf31b132f5c6ee36dcf5dadf86fb768501eb1e11ce95d4f78a
mosquitto_debian_sha256=e7a5c96b064b266ec7708591f110f8cce69430d0725b08a508ec8d515983767d
mosquitto_cflags=(-O2 -DWITH_THREADING -DLIBMOSQUITTO_STATIC -DWITH_SOCKS -DWITH_EC)
mosquitto_key=$(printf '%s\n' "mosquitto=$mosquitto_version" "gcc=$compiler_version" "${mosquitto_cflags[@]}" \
                | sha256sum | cut -c1-12)
mosquitto_dir=${XDG_CACHE_HOME:-$HOME/.cache}/morvane/libmosquitto-${mosquitto_version%%-*}-$mosquitto_key
stage "build libmosquitto $mosquitto_version with $jobs jobs"
if [ -f "$mosquitto_dir/.complete" ]; then
    echo "Found in the cache: $mosquitto_dir" >&2
else
    src=$work/mosquitto-src
    rm -rf "$src" "$mosquitto_dir"
    mkdir -p "$src/obj"
    fetch_checked_source "$src" mosquitto "$mosquitto_version" \
        "mosquitto_${mosquitto_version%%-*}.orig.tar.gz" "$mosquitto_orig_sha256" \
        "mosquitto_$mosquitto_version.debian.tar.xz" "$mosquitto_debian_sha256"
    mosquitto_src=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'mosquitto-*' | head -n1)
    (cd "$mosquitto_src/lib" && printf '%s\n' *.c | xargs -P "$jobs" -I{} \
        x86_64-w64-mingw32-gcc-posix "${mosquitto_cflags[@]}" -I.. -I. -I../include -I../deps \
            -c {} -o "$src/obj/{}.o") 2>"$src/build.log" || {
        grep -E -A5 'error' "$src/build.log" | head -n 40 >&2
        exit 1
    }
    mkdir -p "$mosquitto_dir/include" "$mosquitto_dir/lib" "$mosquitto_dir/licences"
    x86_64-w64-mingw32-gcc-ar-posix rcs "$mosquitto_dir/lib/libmosquitto.a" "$src"/obj/*.o
    cp "$mosquitto_src/include/mosquitto.h" "$mosquitto_src/include/mqtt_protocol.h" "$mosquitto_dir/include/"
    cp "$mosquitto_src/LICENSE.txt" "$mosquitto_src/epl-v20" "$mosquitto_src/edl-v10" "$mosquitto_dir/licences/"
    echo "libmosquitto: Debian source package mosquitto $mosquitto_version, lib/ without TLS" >"$mosquitto_dir/SOURCES"
    touch "$mosquitto_dir/.complete"
fi

# --- Old cache entries ------------------------------------------------------------------
# Only now that this build's entries are whole. Another key's entry may still serve another
# tree of this machine, so one is removed once unused for MORVANE_CACHE_KEEP_DAYS days
# (default 7; 0 removes every other at once, as a CI cache wants). Each use stamps its own.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/morvane
keep_days=${MORVANE_CACHE_KEEP_DAYS:-7}
stage "clean cache entries unused for $keep_days days"
touch "$qt_prefix/.last-used" "$httplib_dir/.last-used" "$mosquitto_dir/.last-used"
for entry in "$cache"/qt-*-mingw64-static-* "$cache"/cpp-httplib-* "$cache"/libmosquitto-*; do
    [ -d "$entry" ] && [ "$entry" != "$qt_prefix" ] && [ "$entry" != "$httplib_dir" ] &&
        [ "$entry" != "$mosquitto_dir" ] || continue
    # The newest of its stamps, or of the folder itself for an entry still being built.
    newest=$(find "$entry" -maxdepth 1 \( -name .last-used -o -name .complete \) -printf '%T@\n' | sort -n | tail -n 1)
    [ -n "$newest" ] || newest=$(find "$entry" -maxdepth 0 -printf '%T@')
    if [ "$(( ${newest%.*} + keep_days * 86400 ))" -le "$(date +%s)" ]; then
        rm -rf "$entry"
        echo "Removed $entry" >&2
    fi
done

# --- The panel --------------------------------------------------------------------------
version=$(sed -nE 's/^project\(Morvane VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
# The windows preset (CMakePresets.json) builds here: Release, warnings as errors, Ninja,
# wine to run what the build runs, and as toolchain the Qt's qt.toolchain.cmake, which
# brings the host Qt's tools (QT_HOST_PATH) and chains to cmake/mingw-w64-x86_64.cmake,
# named by the preset so that the cached Qt does not depend on where it was built from.
# The preset finds this Qt through MORVANE_WINDOWS_QT.
bin=$work/morvane
export MORVANE_WINDOWS_QT=$qt_prefix
stage "cross-build the panel$([ "$with_tests" -eq 0 ] || echo ' and its Windows tests')"
# A build made with another Qt (other options, another key) starts afresh.
if [ -f "$bin/CMakeCache.txt" ] && ! grep -qF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$qt_prefix/" "$bin/CMakeCache.txt"; then
    rm -rf "$bin"
fi
cmake --preset windows -DMORVANE_HTTPLIB_DIR="$httplib_dir" -DMORVANE_MQTT=ON -DMORVANE_MOSQUITTO_DIR="$mosquitto_dir" \
    -DBUILD_TESTING="$([ "$with_tests" -eq 1 ] && echo ON || echo OFF)" >"$work/morvane-configure.log" 2>&1 || {
    tail -n 40 "$work/morvane-configure.log" >&2
    exit 1
}
cmake --build --preset windows --parallel "$jobs"

stage "check and pack morvane-$version-win64.zip"
# The programs that go into the zip: the panel, its console companion and the service.
programs=()
for name in morvane morvane-ctl morvaned; do
    exe=$(find "$bin" -name "$name.exe" -type f -not -path "*/tests/*" | head -n 1)
    [ -n "$exe" ] || { echo "$name.exe was not built" >&2; exit 1; }
    programs+=("$exe")
done

dist=$work/dist/morvane-$version-win64
rm -rf "$work/dist"
mkdir -p "$dist/licences"
# Windows' own DLLs (Qt 6 wants Windows 10, which has all of these): anything else (the compiler's runtime, a Qt DLL) would have to ship.
windows_dlls='^(api-ms-win-[a-z0-9-]+|shcore|advapi32|comctl32|comdlg32|crypt32|dwmapi|dwrite|gdi32|imm32|kernel32|msvcrt|netapi32|ole32|oleaut32|setupapi|shell32|shlwapi|user32|userenv|uxtheme|version|winmm|ws2_32|wtsapi32|mpr|cfgmgr32|authz|d3d9|d3d11|dxgi|bcrypt|ntdll)\.dll$'
for exe in "${programs[@]}"; do
    out=$dist/$(basename "$exe")
    x86_64-w64-mingw32-strip -o "$out" "$exe"
    headers=$(x86_64-w64-mingw32-objdump -p "$out")
    extra=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$headers" | grep -vE "$windows_dlls" || true)
    if [ -n "$extra" ]; then
        echo "$(basename "$exe") needs DLLs that Windows does not have: $extra" >&2
        exit 1
    fi
    subsystem=$(awk '/^Subsystem/ { $1 = ""; print }' <<<"$headers")
    echo "$(basename "$exe"): $(du -h "$out" | cut -f1), subsystem$subsystem," \
         "DLLs: $(awk '/DLL Name:/ { printf "%s ", $3 }' <<<"$headers")" >&2
done
case "$(x86_64-w64-mingw32-objdump -p "$dist/morvane.exe" | awk '/^Subsystem/ { print $2 }')" in
    00000002) ;;
    *) echo "morvane.exe is not a window program (GUI subsystem)" >&2; exit 1 ;;
esac
# morvane-ctl.exe writes to the console it is started from, and cmd.exe waits for it.
case "$(x86_64-w64-mingw32-objdump -p "$dist/morvane-ctl.exe" | awk '/^Subsystem/ { print $2 }')" in
    00000003) ;;
    *) echo "morvane-ctl.exe is not a console program (CUI subsystem)" >&2; exit 1 ;;
esac

sed "s/@VERSION@/$version/g; s/@QTBASE@/$qtbase_deb_version/g" \
    packaging/windows/README.txt | sed 's/$/\r/' >"$dist/README.txt"
if [ -f LICENSE ]; then
    sed 's/$/\r/' LICENSE >"$dist/licences/LICENSE-Morvane.txt"
else
    echo "warning: LICENSE is missing from the repository: the zip goes without Morvane's licence" >&2
fi
mkdir -p "$dist/licences/Qt"
cp -r "$qt_prefix/licences/." "$dist/licences/Qt/"
cp "$qt_prefix/SOURCES" "$dist/licences/Qt/SOURCES.txt"
mkdir -p "$dist/licences/cpp-httplib"
sed 's/$/\r/' "$httplib_dir/LICENSE" >"$dist/licences/cpp-httplib/LICENSE.txt"
sed 's/$/\r/' "$httplib_dir/SOURCES" >"$dist/licences/cpp-httplib/SOURCES.txt"
mkdir -p "$dist/licences/libmosquitto"
for f in LICENSE.txt epl-v20 edl-v10; do
    sed 's/$/\r/' "$mosquitto_dir/licences/$f" >"$dist/licences/libmosquitto/${f%.txt}.txt"
done
sed 's/$/\r/' "$mosquitto_dir/SOURCES" >"$dist/licences/libmosquitto/SOURCES.txt"
(cd "$work/dist" && rm -f "morvane-$version-win64.zip" \
    && TZ=UTC find "morvane-$version-win64" -exec touch -d "@${SOURCE_DATE_EPOCH:-1113868800}" {} + \
    && find "morvane-$version-win64" -type f | LC_ALL=C sort | zip -q -X -@ "morvane-$version-win64.zip")
echo "Built $work/dist/morvane-$version-win64.zip ($(du -h "$work/dist/morvane-$version-win64.zip" | cut -f1))" >&2

stage "make the installer morvane-$version-win64-setup.exe"
# The same files as the zip, by NSIS (packaging/windows/installer.nsi), with the icon the
# programs carry.
setup=$work/dist/morvane-$version-win64-setup.exe
makensis -V2 -NOCD -DVERSION="$version" -DDIST="$dist" -DICON="$bin/windows/morvane.ico" -DOUTFILE="$setup" \
    packaging/windows/installer.nsi >"$work/makensis.log" 2>&1 || {
    cat "$work/makensis.log" >&2
    exit 1
}
echo "Built $setup ($(du -h "$setup" | cut -f1))" >&2
stage_end
