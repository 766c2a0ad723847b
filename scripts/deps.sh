#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, and only those that are missing.
#   deps.sh build   compiler, CMake, Qt 6 Widgets and Serial Port, libmosquitto
#   deps.sh demo    build + an X server for running the panel without a display
#   deps.sh test    build + what the test suite uses (clang for fuzzing, man and the AppStream validator,
#                   an X server with a small window manager for the placement test, a headless
#                   browser for the service's web page)
#   deps.sh bench   build + an X server and the X damage extension's headers, for the benchmark's
#                   screen probe, and valgrind, whose callgrind counts the instructions of
#                   morvane-ctl's runs, and strace, which counts the idle windows' system
#                   calls (scripts/run-bench.sh)
#   deps.sh package build + what makes and checks the .deb (dpkg-shlibdeps, lintian, the AppStream validator)
#   deps.sh icons   the SVG renderer that packaging/icons/render.sh redraws the icon PNGs with
#   deps.sh windows build + the MinGW-w64 cross compilers, Wine and an X server, for
#                   scripts/build-windows.sh and scripts/test-windows.sh
set -euo pipefail

# desktop-file-utils: the install check of the test suite validates the desktop entry.
# libcpp-httplib-dev: the HTTP server that carries morvaned's requests; libmosquitto-dev
# the MQTT client of its bridge to a broker (not on Windows). qt6-l10n-tools: lrelease makes
# the English catalogue built into the programs (the Windows build uses this host's too),
# lupdate keeps it in step with the sources.
build=(build-essential cmake qt6-base-dev qt6-serialport-dev qt6-l10n-tools libgl-dev fonts-dejavu-core
       desktop-file-utils libcpp-httplib-dev libmosquitto-dev)
demo=(xvfb xauth x11-utils xdotool imagemagick)
# clang with its runtime libraries builds the libFuzzer targets (scripts/fuzz.sh);
# the install check reads the manual pages with man and validates the metainfo. Xvfb with
# openbox frames a window as a desktop does, for the test that the settings window is
# centred by its outer frame; xwininfo reads that frame from the X server. The test and asan
# presets build the benchmark too, so they need its xcb DAMAGE headers. iproute2 makes the
# network namespace in which morvaned's token is asked of a peer off the loopback.
# Headless Chromium with its WebDriver, driven from Python's Selenium, runs the service's
# web page. mosquitto is the real broker the MQTT bridge's tests start on a loopback port,
# and mosquitto-clients (mosquitto_pub, mosquitto_sub) the benchmark's reference.
# qt6-translations-l10n holds Qt's own Italian catalogue, which the programs load under an
# Italian locale and the locale test expects.
test=(clang-14 libclang-rt-14-dev man-db appstream xvfb openbox x11-utils libxcb-damage0-dev iproute2
      chromium chromium-driver python3-selenium mosquitto mosquitto-clients qt6-translations-l10n)
# The benchmark times the lamps as the X server sees them drawn: Xvfb to run on, and the
# DAMAGE extension through xcb for its probe; callgrind counts instructions, which a machine
# busy with other work does not change.
bench=(xvfb xauth libxcb-damage0-dev valgrind strace)
# dpkg-shlibdeps (dpkg-dev) works out the package's dependencies; lintian judges the .deb.
package=(dpkg-dev lintian appstream)
icons=(librsvg2-bin)
# The posix-threads MinGW-w64 flavour, as Qt's threads need it; dpkg-dev for apt-get source;
# Ninja to build Qt; Wine (64-bit) and Xvfb to run the .exe files, ImageMagick to read their
# pixels; zip for the archive; nsis for the installer, icoutils for the programs' icon and
# for reading their resources; mosquitto and its clients, the broker that morvaned.exe's
# MQTT bridge is tried against.
windows=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
         mingw-w64-x86-64-dev dpkg-dev ninja-build perl python3 xz-utils wine wine64
         xvfb xauth xdotool x11-utils imagemagick zip unzip nsis icoutils mosquitto mosquitto-clients)

wanted=("${build[@]}")
case "${1:-build}" in
    build) ;;
    demo) wanted+=("${demo[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    package) wanted+=("${package[@]}") ;;
    icons) wanted=("${icons[@]}") ;;
    windows) wanted+=("${windows[@]}") ;;
    all) wanted+=("${demo[@]}" "${test[@]}" "${bench[@]}" "${package[@]}") ;;
    *) echo "usage: $0 build|demo|test|bench|package|icons|windows|all" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
