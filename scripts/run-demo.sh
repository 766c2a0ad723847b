#!/usr/bin/env bash
# Installs what is missing, builds, starts the board simulator on a pseudo-terminal and
# opens the panel with Com1 bound to a link to it. The panel uses a private settings
# folder under the build folder's demo/, so the user's own saved port is never touched.
# Without a display it starts an Xvfb of its own instead, runs the panel there, clicks
# through a short session (channels, "Setup COM", "About") and saves screenshots under
# demo/screenshots; it never drives an X server it did not start.
#   --update-readme-pictures   always the session under Xvfb; then copies the pictures of
#                              the three windows into docs/screenshots for the README
# Other arguments go to the simulator (e.g. --silent, --delay 400; see --help).
# MORVANE_DEMO_BUILD=<folder> builds there instead of the default preset's build/default.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

update_pictures=false
sim_args=()
for arg in "$@"; do
    case "$arg" in
        --update-readme-pictures) update_pictures=true ;;
        *) sim_args+=("$arg") ;;
    esac
done

scripts/deps.sh demo
bin=${MORVANE_DEMO_BUILD:-$root/build/default}
if [ -z "${MORVANE_DEMO_BUILD:-}" ]; then
    cmake --preset default >/dev/null
else
    cmake -S . -B "$bin" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$bin" -j"$(nproc)" --target morvane morvane-board-sim

demo=$bin/demo
mkdir -p "$demo/config/Morvane" "$demo/screenshots"
export XDG_CONFIG_HOME=$demo/config
# The simulated board's answers go in a record of the demo's own, not the user's: a
# private folder, as the programs want it.
mkdir -p "$demo/run" && chmod 700 "$demo/run"
export XDG_RUNTIME_DIR=$demo/run

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

# Com1 is bound to a link the simulator makes to its pseudo-terminal and removes when it
# exits, never to /dev/pts/N itself: pty numbers are reused within seconds, and a binding
# left from an earlier run would write the board's commands into whatever program holds
# that terminal next.
link=$demo/board
"$bin/tools/board-sim/morvane-board-sim" --link "$link" "${sim_args[@]}" >"$demo/board-sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$demo/board-sim.log" ] && break; sleep 0.05; done
device=$(head -n 1 "$demo/board-sim.log")
case "$device" in /dev/*) ;; *) echo "the board simulator did not start: $device" >&2; exit 1 ;; esac
echo "Board simulator on $device, linked as $link (log: $demo/board-sim.log)"

# Point Com1 at the link, keeping whatever the panel saved in earlier demo runs.
conf=$demo/config/Morvane/Morvane.conf
touch "$conf"
awk '/^\[/{skip=($0=="[Ports]")} !skip' "$conf" >"$conf.new"
printf '[Ports]\nCOM1=%s\n' "$link" >>"$conf.new"
mv "$conf.new" "$conf"

if [ -n "${DISPLAY:-}" ] && ! $update_pictures; then
    "$bin/src/app/morvane"
    exit
fi

# --- No display: a scripted session under an X server of its own -------------------
# Xvfb picks a free display itself and writes its number once it takes clients, so the
# session never reaches a server someone else runs; if it does not start, nothing runs.
displayfile=$demo/xvfb.display
: >"$displayfile"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$displayfile" >"$demo/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 200); do
    # The number is in once its line is whole.
    [ -s "$displayfile" ] && [ -z "$(tail -c 1 "$displayfile")" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
number=$(head -n 1 "$displayfile")
case "$number" in
    '' | *[!0-9]*)
        echo "Xvfb did not start, so no session was run; its messages are in $demo/xvfb.log" >&2
        exit 1 ;;
esac
export DISPLAY=:$number
xdpyinfo >/dev/null 2>&1 || { echo "the X server started on $DISPLAY does not answer" >&2; exit 1; }

"$bin/src/app/morvane" >"$demo/morvane.log" 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vandelo$' | head -n 1) || true
[ -n "$window" ] || { echo "the main window did not appear; see $demo/morvane.log" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$window")"
menubar=$((HEIGHT - (3435 + 7) / 15))

tw() { echo $((($1 + 7) / 15)); }
# Centre of a channel button: index 0..3, row 960 for ON or 1680 for OFF.
click_channel() {
    local x=$(($(tw $((120 + 1320 * $1 + 120))) + $(tw 975) / 2))
    local y=$((menubar + $(tw $((360 + $2))) + $(tw 615) / 2))
    xdotool mousemove --window "$window" "$x" "$y" click 1
    sleep 0.6
}
# Moves the mouse to a point given in twips from a window's top-left corner.
point_at() { xdotool mousemove --window "$1" "$(tw "$2")" "$(tw "$3")"; }
shots=()
# A window's own picture, with no time stamps in the file so that an unchanged window
# gives an unchanged file.
shot_window() {
    # shellcheck disable=SC2034  # all set by the eval, kept from the main window's
    local file=$demo/screenshots/$1.png X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$2")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage \
        -strip -define png:exclude-chunks=date,time "$file"
    shots+=("$file")
}
shot() { shot_window "$1" "$window"; }
# Opens the n-th menu of the bar and chooses its first item. The titles have no access
# keys and lie where the font puts them, so the bar is used as from the keyboard: Alt
# takes it to its first menu, Right moves along, Down opens a menu on its first item.
choose_first_item() {
    local keys=(alt) i
    for ((i = 1; i < $1; i++)); do keys+=(Right); done
    xdotool windowfocus --sync "$window"
    [ "$(xdotool getwindowfocus)" = "$window" ] || { echo "the main window did not take the keyboard" >&2; exit 1; }
    xdotool key "${keys[@]}" Down
    sleep 0.3
    xdotool key Return
}
. scripts/lib.sh

sleep 0.5
shot 01-started
click_channel 2 960    # ON of LED 3
shot 02-led3-on
click_channel 0 960    # ON of LED 1
shot 03-led1-and-led3-on
click_channel 2 1680   # OFF of LED 3
shot 04-led1-on

choose_first_item 2    # "Opzioni" -> "Setup COM"
settings=$(wait_for_window '^Propriet')
shot_window 05-setup-com "$settings"
# "Annulla": its frame starts near (255, 570), the top of the tab strip's client area.
point_at "$settings" $((255 + 4335 + 540)) $((570 + 1065 + 150))
xdotool click 1
wait_until_gone '^Propriet'

choose_first_item 3    # "?" -> "About"
about=$(wait_for_window '^Info$')
# With the mouse on the link line, which lights up as a link does.
point_at "$about" $((120 + 120 + 2100)) $((960 + 97))
sleep 0.3
shot_window 06-about "$about"
point_at "$about" $((120 + 1560 + 667)) $((2040 + 247))   # "OK"
xdotool click 1
wait_until_gone '^Info$'

echo "Commands the board received:"
grep '^rx' "$demo/board-sim.log" | sed 's/^/  /'
echo "Screenshots:"
printf '  %s\n' "${shots[@]}"

if $update_pictures; then
    mkdir -p docs/screenshots
    cp "$demo/screenshots/03-led1-and-led3-on.png" docs/screenshots/main-window.png
    cp "$demo/screenshots/05-setup-com.png" docs/screenshots/setup-com.png
    cp "$demo/screenshots/06-about.png" docs/screenshots/about.png
    echo "README pictures updated in docs/screenshots"
fi
