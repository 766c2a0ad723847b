#!/usr/bin/env bash
# The package's version from the history (cmake/packageversion.cmake), on histories made
# here: each later build sorts after the one before by dpkg's own rule, a release's tag
# gives the release's version, and a shallow clone or a tree without history still gets
# one. Usage: check-version.sh CMAKE PACKAGEVERSION.CMAKE
set -euo pipefail
cmake=$1
module=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@localhost GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@localhost
export GIT_CONFIG_NOSYSTEM=1 HOME=$work
failures=0

version_of() {  # directory [release]
    "$cmake" -DSOURCE_DIR="$1" -DVERSION="${2:-1.0.3}" -P "$module" 2>&1 | tail -n 1
}
expect() {  # what got wanted
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1: got \"$2\", wanted \"$3\"" >&2
        failures=$((failures + 1))
    fi
}
sorts() {  # older newer: installing newer over older updates it
    if ! dpkg --compare-versions "$1" lt "$2"; then
        echo "FAIL: $1 does not sort before $2" >&2
        failures=$((failures + 1))
    fi
}
commit() {
    echo "$1" >>"$work/repo/file"
    git -C "$work/repo" add file
    git -C "$work/repo" commit -q -m "$1"
}

mkdir "$work/repo"
git -C "$work/repo" init -q
commit one
v1=$(version_of "$work/repo")
expect "one commit" "$v1" "1.0.3+git1"
commit two
v2=$(version_of "$work/repo")
expect "two commits" "$v2" "1.0.3+git2"
# The release's own package sorts before every build after it.
sorts "1.0.3-1" "$v1-1"
sorts "$v1-1" "$v2-1"
for n in $(seq 3 10); do commit "$n"; done
v10=$(version_of "$work/repo")
expect "ten commits" "$v10" "1.0.3+git10"
# By number, not by text: git10 after git2.
sorts "$v2-1" "$v10-1"

# The release's tag gives the release's version; the commit after it counts on.
git -C "$work/repo" tag v1.0.3
expect "at the tag v1.0.3" "$(version_of "$work/repo")" "1.0.3"
expect "at the tag, another release" "$(version_of "$work/repo" 1.0.4)" "1.0.4+git10"
commit eleven
v11=$(version_of "$work/repo")
expect "after the tag" "$v11" "1.0.3+git11"
sorts "$v10-1" "$v11-1"
git -C "$work/repo" tag 1.0.4
expect "at the tag 1.0.4" "$(version_of "$work/repo" 1.0.4)" "1.0.4"
# The next release sorts after every build of this one.
sorts "$v11-1" "1.0.4-1"

# A shallow clone cannot count: it sorts after the release, before every counted build.
git clone -q --depth 1 "file://$work/repo" "$work/shallow"
commit twelve
git -C "$work/shallow" pull -q --depth 1 >/dev/null 2>&1 || true
shallow_out=$("$cmake" -DSOURCE_DIR="$work/shallow" -DVERSION=1.0.3 -P "$module" 2>&1)
shallow=$(tail -n 1 <<<"$shallow_out")
expect "a shallow clone" "$shallow" "1.0.3+git0~shallow"
grep -q "shallow clone" <<<"$shallow_out" || { echo "FAIL: a shallow clone is not warned of" >&2; failures=$((failures + 1)); }
sorts "1.0.3-1" "$shallow-1"
sorts "$shallow-1" "$v1-1"

# Sources without a history are a release's.
mkdir "$work/tarball"
expect "no history" "$(version_of "$work/tarball")" "1.0.3"
# A packager's own version stands.
expect "given" "$("$cmake" -DMORVANE_PACKAGE_VERSION=1.0.3+local2 -DSOURCE_DIR="$work/repo" -DVERSION=1.0.3 \
    -P "$module" 2>&1 | tail -n 1)" "1.0.3+local2"

[ "$failures" -eq 0 ] || exit 1
echo "package versions sort as they were built"
