#!/usr/bin/env bash
# Installs what is missing, builds, starts the board simulator on a pseudo-terminal and
# opens the panel with Com1 wired to it. The panel uses a private settings folder under
# build/default/demo, so the user's own saved port is never touched.
# Without a display it runs the panel under Xvfb instead, clicks through a short session
# and saves screenshots under build/default/demo/screenshots.
# Extra arguments go to the simulator (e.g. --silent, --delay 400; see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/deps.sh demo
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target morvane morvane-board-sim

bin=$root/build/default
demo=$bin/demo
mkdir -p "$demo/config/Morvane" "$demo/screenshots"
export XDG_CONFIG_HOME=$demo/config

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

"$bin/tools/board-sim/morvane-board-sim" "$@" >"$demo/board-sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$demo/board-sim.log" ] && break; sleep 0.05; done
device=$(head -n 1 "$demo/board-sim.log")
case "$device" in /dev/*) ;; *) echo "the board simulator did not start: $device" >&2; exit 1 ;; esac
echo "Board simulator on $device (log: $demo/board-sim.log)"

# Point Com1 at the simulator, keeping whatever the panel saved in earlier demo runs.
conf=$demo/config/Morvane/Morvane.conf
touch "$conf"
awk '/^\[/{skip=($0=="[Ports]")} !skip' "$conf" >"$conf.new"
printf '[Ports]\nCOM1=%s\n' "$device" >>"$conf.new"
mv "$conf.new" "$conf"

if [ -n "${DISPLAY:-}" ]; then
    "$bin/src/app/morvane"
    exit
fi

# --- No display: a scripted session under Xvfb ------------------------------------
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$demo/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

"$bin/src/app/morvane" >"$demo/morvane.log" 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Vandelo$' | head -n 1)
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
shots=()
shot() {
    local file=$demo/screenshots/$1.png
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$file"
    shots+=("$file")
}

sleep 0.5
shot 01-started
click_channel 2 960    # ON of LED 3
shot 02-led3-on
click_channel 0 960    # ON of LED 1
shot 03-led1-and-led3-on
click_channel 2 1680   # OFF of LED 3
shot 04-led1-on

echo "Commands the board received:"
grep '^rx' "$demo/board-sim.log" | sed 's/^/  /'
echo "Screenshots:"
printf '  %s\n' "${shots[@]}"
