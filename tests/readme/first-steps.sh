#!/usr/bin/env bash
# first-steps.sh README BINDIR...
#
# Runs the README's first steps as a new user types them: the fenced blocks whose info
# string is "sh first-steps", in order, in one bash, with the given folders of the built
# programs first on the PATH, a home folder of its own and the panel on the offscreen
# platform. Twice: with XDG_RUNTIME_DIR unset, as under su, ssh or cron, and with it set.
# Then checks what the commands printed, what the simulated board received, and that the
# steps left no binding and no folder behind.
#
# The panel runs until its window is closed, which nobody does here: `morvane` is a
# function that starts the real program, lets it run for a while and closes it, failing
# when it ended on its own. Every run is bounded in time. Nothing but a pseudo-terminal
# is opened: no network at all.
set -u

readme=$1
shift
path=
for dir in "$@"; do path=$path$(cd "$dir" && pwd):; done
path=$path/usr/bin:/bin

blocks=$(awk '/^```sh first-steps[[:space:]]*$/ { on = 1; next } on && /^```/ { on = 0 } on' "$readme")
if [ -z "$blocks" ]; then
    echo "FAIL: $readme has no fenced block marked sh first-steps"
    exit 1
fi

# Here, not in /tmp, which one run hides under a tmpfs of its own.
scratch=$(mktemp -d "$PWD/first-steps.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL ($case): $*"; failures=$((failures + 1)); }

# What a user's shell has in place of the panel's window being closed by hand. It fails
# the steps (set -e) when the panel did not start or ended by itself.
cat >"$scratch/prelude.sh" <<'EOF'
set -e
# A step that fails leaves no simulator running behind it.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
morvane() {
    command morvane "$@" &
    local pid=$!
    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        local status=0
        wait "$pid" || status=$?
        echo "first-steps: the panel ended by itself with status $status" >&2
        return 1
    fi
    kill -TERM "$pid"
    wait "$pid" || true
    echo "first-steps: the panel ran and was closed"
}
EOF

run_case() {
    case=$1
    local home=$scratch/$case/home
    mkdir -p "$home"
    local env=(env -i "PATH=$path" "HOME=$home" "USER=$(id -un)" "LOGNAME=$(id -un)" "SHELL=/bin/bash"
               "LANG=C.UTF-8" "QT_QPA_PLATFORM=offscreen" "TERM=dumb")
    local base
    local isolate=()
    if [ "$case" = runtime-set ]; then
        base=$scratch/$case/run
        mkdir -m 700 "$base"
        env+=("XDG_RUNTIME_DIR=$base")
    else
        # /tmp is then where the steps' folder goes, and the programs' own records too
        # (under /run/user/UID or /tmp): both get an empty tmpfs of this run's own, so
        # nothing reaches the machine's.
        base=/tmp
        if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
            isolate=(unshare -m --propagation private)
        elif unshare -r -m --propagation private true 2>/dev/null; then
            isolate=(unshare -r -m --propagation private)
        else
            echo "SKIP ($case): no private mount namespace for a /tmp of its own"
            return
        fi
    fi
    cat "$scratch/prelude.sh" - >"$scratch/$case/steps.sh" <<EOF
$blocks
echo "first-steps: dir was \$dir"
[ ! -e "\$dir" ] || echo "first-steps: \$dir is still there"
echo "first-steps: done"
EOF
    local mounts=':'
    if [ ${#isolate[@]} -gt 0 ]; then
        # A build kept under /tmp (a CI's clone) would be hidden with the rest: its top
        # folder is bound back over the fresh /tmp, from the old one still open as the
        # current folder (-c: "." as it is, not its path, which then names the new one).
        local keep=
        case $scratch in /tmp/*) keep=/tmp/$(printf '%s' "${scratch#/tmp/}" | cut -d/ -f1) ;; esac
        mounts='here=$(pwd)
if [ -n "'"$keep"'" ]; then cd "'"$keep"'" || exit 1; fi
mount -t tmpfs -o mode=1777 tmpfs /tmp || exit 1
if [ -n "'"$keep"'" ]; then mkdir -p "'"$keep"'" && mount -c --bind . "'"$keep"'" || exit 1; fi
if [ -d /run/user ]; then mount -t tmpfs -o mode=755 tmpfs /run/user || exit 1; fi
cd "$here" || exit 1'
    fi
    (cd "$home" && timeout -k 5 90 "${isolate[@]}" sh -c "$mounts"'
exec "$@"' sh "${env[@]}" bash "$scratch/$case/steps.sh" </dev/null >"$scratch/$case/out" 2>&1)
    local status=$?
    local out
    out=$(cat "$scratch/$case/out")
    printf -- '--- %s: the steps printed (status %d):\n%s\n' "$case" "$status" "$out"

    [ "$status" -eq 0 ] || fail "the steps ended with status $status"
    grep -q '^first-steps: done$' <<<"$out" || fail "the steps did not all run"
    local dir
    dir=$(sed -n 's/^first-steps: dir was //p' <<<"$out")
    case $dir in
        "$base"/morvane-try.*) ;;
        *) fail "the steps' folder \"$dir\" is not in $base" ;;
    esac
    # map names the link it bound, the switch prints the states, the board got the command.
    # (a long path is cut short there)
    local bound=$dir/board
    grep -qF "Com1: ${bound:0:24}" <<<"$out" || fail "morvane-ctl map did not bind Com1 to $bound"
    grep -qx 'LED1=0 LED2=1 LED3=0 LED4=0' <<<"$out" || fail "morvane-ctl 2 on did not print the states"
    grep -q '^rx L21 ' <<<"$out" || fail "the simulated board did not receive L21"
    grep -q '^first-steps: the panel ran and was closed$' <<<"$out" || fail "the panel did not run"
    grep -q 'is still there$' <<<"$out" && fail "the steps left their folder behind"
    # unmap took the binding away again; the settings file stays, as the user's own.
    local conf=$home/.config/Morvane/Morvane.conf
    if [ ! -f "$conf" ]; then
        fail "no settings file $conf: map saved nothing"
    elif grep -q '^COM1=' "$conf"; then
        fail "Com1 is still bound after the steps: $(grep '^COM1=' "$conf")"
    fi
}

run_case runtime-unset
run_case runtime-set

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "PASS: the README's first steps"
