#!/usr/bin/env bash
# packages-named.sh DEPS_SH DOC
#
# Every Debian package that scripts/deps.sh can install is named in DOC (the table of the
# packages each script installs), so a package added to a group is not left unsaid.
set -u
deps=$1
doc=$2
# The groups are bash arrays, name=(pkg pkg ... ), possibly over several lines.
packages=$(awk '
    /^[a-z]+=\(/ { on = 1; sub(/^[a-z]+=\(/, "") }
    on { line = $0; sub(/#.*/, "", line); if (line ~ /\)/) { sub(/\).*/, "", line); on = 0 } print line }
' "$deps" | tr -s ' \t' '\n' | grep -v '^$' | grep -v '[$"]' | sort -u)
if [ -z "$packages" ]; then
    echo "FAIL: no package groups read from $deps"
    exit 1
fi
missing=0
for package in $packages; do
    pattern=$(sed 's/[.+]/\\&/g' <<<"$package")
    if ! grep -qE "(^|[^a-z0-9.+-])$pattern([^a-z0-9.+-]|$)" "$doc"; then
        echo "FAIL: $package, which $deps installs, is not named in $doc"
        missing=$((missing + 1))
    fi
done
[ "$missing" -eq 0 ] || exit 1
echo "PASS: $(wc -w <<<"$packages") packages of $deps named in $doc"
