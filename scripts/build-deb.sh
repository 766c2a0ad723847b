#!/usr/bin/env bash
# Builds the Debian package with CPack in build/package, lists what it holds, validates
# its desktop entry and metainfo, and has lintian judge it: any error or warning fails.
#   build/package/morvane_<version>-<revision>_<arch>.deb
# Install it with: apt install ./build/package/morvane_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh package
build=build/package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
echo "Building in $build (log: $build/build.log)" >&2
cmake --build "$build" -j"$(nproc)" >"$build/build.log" 2>&1 || { tail -n 40 "$build/build.log" >&2; exit 1; }
rm -f "$build"/morvane_*.deb
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }

debs=("$build"/morvane_*_"$(dpkg --print-architecture)".deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "CPack made no package in $build" >&2; exit 1; }

dpkg-deb --info "$deb"
echo
dpkg-deb --contents "$deb"

# The entry as packaged, not as in the source tree.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked"
desktop-file-validate "$unpacked"/usr/share/applications/*.desktop
appstreamcli validate --no-net "$unpacked"/usr/share/metainfo/*.metainfo.xml

# Information tags are shown too, but only errors and warnings fail the package.
echo
lintian --allow-root --display-info --fail-on error,warning "$deb"
echo "lintian: no errors or warnings"
echo
echo "Package: $deb"
