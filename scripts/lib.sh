# Shell functions the project's scripts share; sourced, not run.

# stage NAME: starts a timed stage, ending the one before; stage_end ends the last one.
# Each prints "=== $stage_label: NAME" and then how long it took.
stage_label=${stage_label:-stage}
stage_name=
stage_started=0
stage() {
    stage_end
    stage_name=$1
    stage_started=$SECONDS
    echo "=== $stage_label: $stage_name" >&2
}
stage_end() {
    if [ -n "$stage_name" ]; then
        printf '=== %s: %s took %ds\n' "$stage_label" "$stage_name" "$((SECONDS - stage_started))" >&2
        stage_name=
    fi
}

# wait_for_window TITLE-REGEX: the id of the first visible window whose title matches,
# within 10 s; ends the script otherwise. wait_until_gone TITLE-REGEX: until none is left.
wait_for_window() {
    local id
    id=$(timeout 10 xdotool search --sync --onlyvisible --name "$1" | head -n 1) ||
        { echo "no window \"$1\" appeared" >&2; exit 1; }
    sleep 0.5
    echo "$id"
}
# A search that fails on an X error (a window destroyed while it is walking the tree)
# looks just like one that found nothing, so the window counts as gone only after three
# empty searches in a row.
wait_until_gone() {
    local misses=0
    for _ in $(seq 100); do
        if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then
            misses=0
        else
            misses=$((misses + 1))
            [ "$misses" -ge 3 ] && return 0
        fi
        sleep 0.05
    done
    echo "the window \"$1\" did not close" >&2
    exit 1
}
