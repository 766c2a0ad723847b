#!/usr/bin/env bash
# Tests the Windows build under Wine: builds it (scripts/build-windows.sh --tests), runs the
# unit tests that need no POSIX on the offscreen platform, then morvane-ctl.exe and
# morvane.exe (under Xvfb) against the board simulator, with Wine's COM1 on the
# simulator's pseudo-terminal; reads the programs' resources; installs with the installer,
# runs the installed panel and morvaned.exe, and uninstalls. Prints the time each stage
# takes.
# Skips, saying so, only where the Windows toolchain cannot be installed.
#   scripts/test-windows.sh
# MORVANE_JOBS and MORVANE_QTSERIALPORT_TARBALL as for scripts/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

stage_label="windows tests"
. "$repo/scripts/lib.sh"

if ! scripts/deps.sh windows; then
    echo "SKIPPED: the Windows toolchain (MinGW-w64, Wine) cannot be installed here;" \
         "the Windows build was not tested" >&2
    exit 0
fi
scripts/build-windows.sh --tests
jobs=${MORVANE_JOBS:-$(nproc)}
[ "$jobs" -le 6 ] || jobs=6
bin=$repo/build/windows/morvane

stage "the board simulator, native"
[ -f build/test/CMakeCache.txt ] || cmake --preset test >/dev/null
cmake --build --preset test --target morvane-board-sim -j"$jobs" >/dev/null
sim_exe=$repo/build/test/tools/board-sim/morvane-board-sim

run=$repo/build/windows/wine-run
rm -rf "$run"
mkdir -p "$run"
export WINEPREFIX=$run/prefix WINEARCH=win64 WINEDEBUG=-all
# The programs speak their own Italian, whose texts the checks compare, as the Linux tests
# do; one check below runs without it, in Wine's own English.
export LC_ALL=C.UTF-8
# No Mono or Gecko: nothing here needs them, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
# COM1 is this link, re-pointed at each simulator's pseudo-terminal. Until one runs it
# leads nowhere.
link=$run/com1
ln -sfn /dev/null "$link"

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

stage "Xvfb and a Wine prefix with COM1 on a pseudo-terminal"
display=:$((150 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$run/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
wineboot -i >"$run/wineboot.log" 2>&1
# Set before any program of ours runs: with Wine's default, COM1 is the machine's
# /dev/ttyS0, which can be a live console. Wine rewrites dosdevices/com1 from this key at
# every start.
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$link" /f >/dev/null
wineserver -w
# One server for the whole run, so that what it reports when it ends goes to its log.
wineserver -p 2>>"$run/wineserver.log"
wine reg query 'HKLM\Software\Wine\Ports' /v COM1 >/dev/null
com1_is_ours() { [ "$(readlink "$WINEPREFIX/dosdevices/com1")" = "$link" ]; }
com1_is_ours || { echo "Wine's COM1 is not on the test's link: $(readlink "$WINEPREFIX/dosdevices/com1")" >&2; exit 1; }

# --- The simulator --------------------------------------------------------------------
sim_pid=
sim_log=
start_sim() {
    stop_sim
    sim_log=$run/sim-$((++sim_runs)).log
    "$sim_exe" "$@" >"$sim_log" 2>&1 &
    sim_pid=$!
    pids+=("$sim_pid")
    for _ in $(seq 100); do [ -s "$sim_log" ] && break; sleep 0.05; done
    local pty
    pty=$(head -n 1 "$sim_log")
    case "$pty" in /dev/pts/*) ;; *) echo "the board simulator did not start: $pty" >&2; exit 1 ;; esac
    ln -sfn "$pty" "$link"
}
sim_runs=0
stop_sim() {
    [ -n "$sim_pid" ] || return 0
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=
}

stage "unit tests under Wine, offscreen"
start_sim
# The offscreen platform draws text with FreeType and no font of its own: the DejaVu fonts
# the Linux tests see, by Wine's Z: drive. (Wine passes QT_ variables only as WINEQT_.)
WINEQT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu' MORVANE_TEST_COM1=1 \
    ctest --test-dir "$bin" -j"$jobs" --output-on-failure --timeout 120
stop_sim

# --- The panel under Xvfb ---------------------------------------------------------------
failures=0
checks=0
check() {  # check WHAT EXPECTED ACTUAL
    checks=$((checks + 1))
    if [ "$2" = "$3" ]; then
        echo "ok: $1" >&2
    else
        failures=$((failures + 1))
        echo "FAIL: $1: expected \"$2\", got \"$3\"" >&2
    fi
}

key='HKCU\Software\Morvane\Morvane'
reg_set() { wine reg add "$key\\$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null; }
reg_clear() { wine reg delete "$key" /f >/dev/null 2>&1 || true; }
# "REG_SZ value" of a value, as reg prints it.
reg_get() {
    wine reg query "$key\\$1" /v "$2" 2>/dev/null | tr -d '\r' |
        awk -v name="$2" '$1 == name { type = $2; $1 = ""; $2 = ""; sub(/^ +/, ""); print type, $0 }'
}
# reg_settled SECTION NAME EXPECTED: reg_get once it answers EXPECTED, or after 3 s,
# so that a check does not race a save still on its way.
reg_settled() {
    local value
    for _ in $(seq 30); do
        value=$(reg_get "$1" "$2")
        [ "$value" = "$3" ] && break
        sleep 0.1
    done
    echo "$value"
}

# The simulator's report of the last command: what it received and the line's settings.
last_rx() { grep '^rx ' "$sim_log" | tail -n 1 | cut -d' ' -f2-; }
rx_count() { grep -c '^rx ' "$sim_log" || true; }

# --- morvane-ctl.exe, a console program, under Wine ----------------------------------
ctl_exe=$bin/morvane-ctl.exe
# Runs morvane-ctl.exe; its exit status, stdout and stderr (without Windows' CRs) in
# ctl_rc, ctl_out and ctl_err.
ctl() {
    ctl_rx_before=$(rx_count)
    ctl_rc=0
    wine "$ctl_exe" "$@" >"$run/ctl.out" 2>"$run/ctl.err" || ctl_rc=$?
    ctl_out=$(tr -d '\r' <"$run/ctl.out")
    ctl_err=$(tr -d '\r' <"$run/ctl.err")
}
# The simulator's report of the last command morvane-ctl sent, once it is in the log
# (up to 3 s); empty when it sent none.
ctl_rx() {
    for _ in $(seq 60); do [ "$(rx_count)" -gt "$ctl_rx_before" ] && break; sleep 0.05; done
    [ "$(rx_count)" -gt "$ctl_rx_before" ] && last_rx
}
# The simulator's commands so far, the command alone: "L31 L30".
rx_commands() { grep '^rx ' "$sim_log" | cut -d' ' -f2 | paste -sd' ' || true; }
wait_for_rx() {  # wait_for_rx COUNT: up to 5 s for the simulator to have COUNT commands
    for _ in $(seq 100); do [ "$(rx_count)" -ge "$1" ] && return 0; sleep 0.05; done
    return 0
}
line_of_port() {  # line_of_port COMn: that port's line of "ports", blanks squeezed
    awk -v com="$1" 'substr($0, 3) ~ "^" com " " { $1 = $1; print; exit }' <<<"$ctl_out"
}

stage "morvane-ctl.exe under Wine: the system's language, a switch, --json, the saved settings on the line"
# Windows users set no locale variable: then the system's language decides, here Wine's English.
help_first=$({ env -u LC_ALL -u LANG -u LANGUAGE -u LC_MESSAGES wine "$ctl_exe" --help 2>/dev/null || true; } | head -n 1 | tr -d '\r')
check "ctl --help with no locale variable, in the system's language" "Usage:" "${help_first%% *}"
start_sim --initial 4
reg_clear
ctl 1 on
check "ctl 1 on: exit status" "0" "$ctl_rc"
check "ctl 1 on prints the LEDs of the answer 5" "LED1=1 LED2=0 LED3=1 LED4=0" "$ctl_out"
check "ctl 1 on: nothing on stderr" "" "$ctl_err"
check "ctl 1 on sends L11 on COM1's default line" \
    "L11 speed=9600 data=8 parity=n stop=1 crtscts=0 ixon=0 ixoff=0" "$(ctl_rx)"
ctl --json 2 on
check "ctl --json 2 on" "0 {\"status\":7,\"LED1\":1,\"LED2\":1,\"LED3\":1,\"LED4\":0}" "$ctl_rc $ctl_out"
# What the panel saved in the registry is what the line gets; RTS/CTS with XON/XOFF is
# the mode added to the DCB by hand.
reg_set Properties Settings 19200,n,8,2
reg_set Properties Handshaking 3
ctl 3 off
check "ctl 3 off with the registry's 19200,n,8,2 and flow control 3" \
    "0 L30 speed=19200 data=8 parity=n stop=2 crtscts=1 ixon=1 ixoff=1" "$ctl_rc $(ctl_rx)"
ctl --settings 2400,n,8,1 4 on
check "ctl --settings 2400,n,8,1 4 on" \
    "0 L41 speed=2400 data=8 parity=n stop=1 crtscts=1 ixon=1 ixoff=1" "$ctl_rc $(ctl_rx)"
check "--settings is not saved" "REG_SZ 19200,n,8,2" "$(reg_get Properties Settings)"
ctl --help
check "ctl --help lists Windows' exit statuses" "0 yes" \
    "$ctl_rc $(grep -qF '  130     pulse interrotto da Ctrl+C' <<<"$ctl_out" && echo yes)"
check "ctl --help to a file is UTF-8" "yes" \
    "$(grep -qF '  3       la porta non si è aperta' <<<"$ctl_out" && echo yes)"

stage "morvane-ctl.exe under Wine: no answer, a missing port, a pulse cut short by Ctrl+C"
reg_clear
start_sim --silent
ctl 1 on
check "ctl 1 on, no answer: exit status 1 and the message" \
    "1|morvane-ctl: Com1 (COM1): Nessuna risposta dal BX24 o dal modulo Bluetooth|" "$ctl_rc|$ctl_err|$ctl_out"
check "the command went out" "L11" "$(rx_commands)"
start_sim
# Wine has no COM250: nothing of the machine's own is opened.
reg_set Ports COM9 COM250
ctl --port 9 1 on
check "ctl --port 9 on a missing port: exit status 3 and the message" \
    "3|morvane-ctl: La porta Com9 (COM250) non esiste" "$ctl_rc|$ctl_err"
ctl pulse 2 0.2
check "ctl pulse 2 0.2 switches on, then off" "0|L21 L20|LED1=0 LED2=0 LED3=0 LED4=0" \
    "$ctl_rc|$(rx_commands)|$ctl_out"
# Wine turns SIGINT into the console's Ctrl+C event.
wine "$ctl_exe" pulse 3 60 >"$run/ctl.out" 2>"$run/ctl.err" &
ctl_pid=$!
pids+=("$ctl_pid")
wait_for_rx 3
sleep 0.3
kill -INT "$ctl_pid"
ctl_rc=0
wait "$ctl_pid" || ctl_rc=$?
check "Ctrl+C in a pulse: switched off, exit status 130" \
    "130|L21 L20 L31 L30|LED1=0 LED2=0 LED3=0 LED4=0|morvane-ctl: pulse interrotto da Ctrl+C: uscita 3 spenta" \
    "$ctl_rc|$(rx_commands)|$(tr -d '\r' <"$run/ctl.out")|$(tr -d '\r' <"$run/ctl.err")"

stage "morvane-ctl.exe under Wine: map, ports, unmap in the registry"
ctl map 5 '\\.\com1'
check "ctl map 5 \\\\.\\com1" "0 Com5: COM1 (presente)" "$ctl_rc $ctl_out"
check "map saved Ports\\COM5 as COM1" "REG_SZ COM1" "$(reg_get Ports COM5)"
reg_set Properties CommPort 5
ctl 2 on
check "the saved port Com5 reaches the board through the map" "0 L21" "$ctl_rc $(ctl_rx | cut -d' ' -f1)"
ctl map 7 /dev/ttyS0
check "ctl map 7 /dev/ttyS0 refused" \
    "2|morvane-ctl: Com7 non associata: Il dispositivo deve essere una porta COM, come COM3: \"/dev/ttyS0\"" \
    "$ctl_rc|$ctl_err"
check "nothing saved for Com7" "" "$(reg_get Ports COM7)"
ctl ports
check "ctl ports: exit status" "0" "$ctl_rc"
check "ports: Com5, the panel's, mapped to COM1" "* Com5 COM1 presente" "$(line_of_port Com5)"
check "ports: Com9 mapped to a missing port" "Com9 COM250 non trovato" "$(line_of_port Com9)"
check "ports: Com1 by default" "Com1 COM1 presente" "$(line_of_port Com1)"
check "ports: COM1 among the ports found" "yes" "$(grep -qx '  COM1' <<<"$ctl_out" && echo yes)"
ctl unmap 5
check "ctl unmap 5" "0 Com5: COM5 (predefinito)" "$ctl_rc $ctl_out"
check "unmap removed Ports\\COM5" "" "$(reg_get Ports COM5)"
check "unmap left Ports\\COM9" "REG_SZ COM250" "$(reg_get Ports COM9)"
stop_sim

tw() { echo $((($1 + 7) / 15)); }
# The first visible window named by the pattern, within the seconds given. Asked again
# and again, since xdotool's own --sync wait dies of an X error when any window goes away
# while it looks (Wine's short-lived windows do).
find_window() {
    local deadline=$((SECONDS + $2)) found
    while [ "$SECONDS" -lt "$deadline" ]; do
        found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.2
    done
    return 1
}
panel_pid=
window=
panel_exe=$bin/morvane.exe
start_panel() {
    wine "$panel_exe" >>"$run/morvane.log" 2>&1 &
    panel_pid=$!
    pids+=("$panel_pid")
    window=$(find_window '^Vandelo$' 30) ||
        { echo "the panel's window did not appear" >&2; exit 1; }
    # Wine has rewritten dosdevices/com1 by now; no click has opened it yet.
    com1_is_ours || { echo "Wine's COM1 left the test's link" >&2; exit 1; }
    eval "$(xdotool getwindowgeometry --shell "$window")"
    menubar=$((HEIGHT - (3435 + 7) / 15))
    sleep 0.5
}
stop_panel() {
    xdotool key --window "$window" alt+F4 2>/dev/null
    for _ in $(seq 100); do kill -0 "$panel_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$panel_pid" 2>/dev/null; then
        echo "the panel did not close" >&2
        exit 1
    fi
    wait "$panel_pid" 2>/dev/null || true
}
# A channel's ON (row 960) or OFF (row 1680) button, index 0..3. Returns once the
# simulator has the command, or after 3 s when none comes.
click_channel() {
    local x=$(($(tw $((120 + 1320 * $1 + 120))) + $(tw 975) / 2))
    local y=$((menubar + $(tw $((360 + $2))) + $(tw 615) / 2))
    local before
    before=$(rx_count)
    xdotool mousemove --window "$window" "$x" "$y" click 1
    for _ in $(seq 60); do [ "$(rx_count)" -gt "$before" ] && break; sleep 0.05; done
    sleep 0.3
}
# The lamp's colour at its centre, as #RRGGBB.
lamp() {
    local x=$((X + $(tw $((120 + 1320 * $1 + 360 + 247)))))
    local y=$((Y + menubar + $(tw $((360 + 360 + 187)))))
    import -window root -crop "1x1+$x+$y" +repage -depth 8 txt:- | grep -oE '#[0-9A-F]{6}\b' | head -n 1
}
lamps() { echo "$(lamp 0) $(lamp 1) $(lamp 2) $(lamp 3)"; }
# Checks the four lamps, giving the answer up to 3 s to arrive and be painted.
check_lamps() {
    local seen
    for _ in $(seq 30); do
        seen=$(lamps)
        [ "$seen" = "$2" ] && break
        sleep 0.1
    done
    check "$1" "$2" "$seen"
}
on='#FF0000'
off='#800000'
# The n-th title of the menu bar: the menus have no access keys, so it is found where the
# bar's text is, from the dark columns of its middle rows grouped into words.
menu_title_x() {
    import -window root -crop "${WIDTH}x$((menubar / 2))+${X}+$((Y + menubar / 4))" +repage png:- |
        convert png:- -colorspace gray -threshold 50% -scale "${WIDTH}x1!" -depth 8 txt:- |
        awk -v n="$1" -F'[,:]' '
            BEGIN { start = -1 }
            NR == 1 { next }
            !/#FFFFFF/ { if (start < 0) start = $1; end = $1; next }
            start >= 0 && $1 - end > 6 { words[++count] = int((start + end) / 2); start = -1 }
            END { if (start >= 0) words[++count] = int((start + end) / 2); print words[n] }'
}
# "Opzioni" -> "Setup COM", the flow control option, OK.
choose_flow() {
    local x settings
    x=$(menu_title_x 2)
    [ -n "$x" ] || { echo "the menu \"Opzioni\" was not found" >&2; exit 1; }
    xdotool mousemove --window "$window" "$x" $((menubar / 2)) click 1
    sleep 0.4
    xdotool key Down Return 2>/dev/null
    settings=$(wait_for_window '^Propriet')
    xdotool mousemove --window "$settings" "$(($(tw $((255 + 2595 + 180))) + 8))" \
        "$(tw $((570 + 1635 + 345 + 300 * $1 + 127)))" click 1
    sleep 0.2
    xdotool mousemove --window "$settings" "$(tw $((255 + 4335 + 540)))" "$(tw $((570 + 705 + 150)))" click 1
    wait_until_gone '^Propriet'
}

stage "the panel under Xvfb: a click, the lamps, the line settings and flow control"
start_sim
reg_clear
reg_set Properties CommPort 1
reg_set Properties Settings 19200,n,8,2
start_panel
check_lamps "lamps at start" "$off $off $off $off"
click_channel 2 960
check "ON of LED 3 sends L31 with the restored 19200 baud and 2 stop bits, no flow control" \
    "L31 speed=19200 data=8 parity=n stop=2 crtscts=0 ixon=0 ixoff=0" "$(last_rx)"
check_lamps "LED 3 lit by the answer 4" "$off $off $on $off"
click_channel 0 960
check "ON of LED 1 sends L11" "L11" "$(last_rx | cut -d' ' -f1)"
check_lamps "LEDs 1 and 3 lit by the answer 5" "$on $off $on $off"
click_channel 2 1680
check "OFF of LED 3 sends L30" "L30" "$(last_rx | cut -d' ' -f1)"
check_lamps "LED 1 alone lit by the answer 1" "$on $off $off $off"

# Each flow control option as the pty's termios shows it while the port is open, and
# what the window saved.
flows=(
    "1 crtscts=0 ixon=1 ixoff=1"
    "2 crtscts=1 ixon=0 ixoff=0"
    "3 crtscts=1 ixon=1 ixoff=1"
    "0 crtscts=0 ixon=0 ixoff=0"
)
for row in "${flows[@]}"; do
    mode=${row%% *}
    choose_flow "$mode"
    check "flow control $mode saved as text" "REG_SZ $mode" "$(reg_settled Properties Handshaking "REG_SZ $mode")"
    check "settings saved with flow control $mode" "REG_SZ 19200,n,8,2" "$(reg_get Properties Settings)"
    check "port saved with flow control $mode" "REG_SZ 1" "$(reg_get Properties CommPort)"
    click_channel 3 960
    check "flow control $mode on the line" "L41 speed=19200 data=8 parity=n stop=2 ${row#* }" "$(last_rx)"
done
stop_panel
check "flow control kept in the registry after the panel closed" "REG_SZ 0" "$(reg_get Properties Handshaking)"

stage "the panel under Xvfb: 1.5 stop bits, 4 data bits, the port map"
# 1.5 stop bits, which POSIX refuses with 8 data bits; Wine's driver sets 2 on the pty.
reg_set Properties Settings 1200,n,8,1.5
start_sim
start_panel
click_channel 1 960
check "1.5 stop bits restored and taken by the driver" \
    "L21 speed=1200 data=8 parity=n stop=2 crtscts=0 ixon=0 ixoff=0" "$(last_rx)"
check_lamps "LED 2 lit" "$off $on $off $off"
stop_panel

# 4 data bits: Wine's driver refuses them, so nothing may go out (in 8-bit characters).
reg_set Properties Settings 9600,n,4,1
start_sim
start_panel
click_channel 0 960
check "4 data bits refused by the driver: nothing sent" "0" "$(rx_count)"
check "no lamp lit" "$off $off $off $off" "$(lamps)"
stop_panel

# Com5 through an entry in Ports: Wine has no COM5, so only the entry can reach the board.
reg_set Properties Settings 9600,n,8,1
reg_set Properties CommPort 5
reg_set Ports COM5 COM1
start_sim --initial 8
start_panel
click_channel 1 960
check "Com5 mapped to COM1 by Ports" "L21 speed=9600 data=8 parity=n stop=1 crtscts=0 ixon=0 ixoff=0" "$(last_rx)"
check_lamps "LEDs 2 and 4 lit by the answer 10" "$off $on $off $on"
stop_panel

stage "the panel under Xvfb: no answer"
reg_set Properties CommPort 1
start_sim --silent
start_panel
click_channel 0 960
box=$(find_window '^Attenzione$' 10 || true)
check "the command went out" "L11" "$(last_rx | cut -d' ' -f1)"
check "the no-answer box appeared" "yes" "$([ -n "$box" ] && echo yes || echo no)"
[ -z "$box" ] || { xdotool key --window "$box" Return 2>/dev/null; wait_until_gone '^Attenzione$'; }
check "no lamp lit" "$off $off $off $off" "$(lamps)"
stop_panel

stage "the panel under Xvfb: the port window binds Com6 to COM1"
reg_clear
start_sim
start_panel
x=$(menu_title_x 2)
[ -n "$x" ] || { echo "the menu \"Opzioni\" was not found" >&2; exit 1; }
xdotool mousemove --window "$window" "$x" $((menubar / 2)) click 1
sleep 0.4
xdotool key Down Down Return 2>/dev/null
ports_window=$(wait_for_window '^Porte seriali$')
# By the window's own access keys, which hold however large its layout has grown:
# "Porta:" Com6 (five down from Com1), "Dispositivo:" typed in, "Assegna".
xdotool windowfocus --sync "$ports_window" 2>/dev/null || true
sleep 0.3
xdotool key alt+o 2>/dev/null
sleep 0.2
xdotool key Home Down Down Down Down Down 2>/dev/null
sleep 0.2
xdotool key alt+d ctrl+a 2>/dev/null
xdotool type --delay 20 com1 2>/dev/null
sleep 0.2
xdotool key alt+a 2>/dev/null
check "the port window saved Ports\\COM6 as COM1" "REG_SZ COM1" "$(reg_settled Ports COM6 "REG_SZ COM1")"
xdotool key alt+c 2>/dev/null
wait_until_gone '^Porte seriali$'
stop_panel
ctl --port 6 1 on
check "morvane-ctl's Com6 reaches the board through the window's binding" "0 L11" "$ctl_rc $(ctl_rx | cut -d' ' -f1)"
stop_sim

# --- The resources and the installer -------------------------------------------------
version=$(sed -nE 's/^project\(Morvane VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
dist=$repo/build/windows/dist
stage "the programs' resources, read from Linux: icon, version data, manifest"
# "Name=value" of each string of the version data, from the resource as the file holds it.
version_strings() {
    wrestool -x --raw --type=16 "$1" | strings -el |
        awk 'prev != "" { print prev "=" $0; prev = ""; next }
             /^(CompanyName|FileDescription|FileVersion|LegalCopyright|OriginalFilename|ProductName|ProductVersion)$/ { prev = $0 }'
}
for row in "morvane|Pannello per scheda a quattro uscite" "morvane-ctl|Morvane da riga di comando" \
           "morvaned|Morvane in rete: API HTTP/JSON della scheda"; do
    name=${row%%|*}
    exe=$dist/morvane-$version-win64/$name.exe
    check "$name.exe has the icon IDI_ICON1 in seven sizes, 256 pixels among them" "7 1 yes" \
        "$(wrestool -l --type=3 "$exe" | wc -l) $(wrestool -l --type=14 --name=IDI_ICON1 "$exe" | wc -l) \
$(wrestool -x --type=14 --name=IDI_ICON1 "$exe" >"$run/icon.ico" && icotool -l "$run/icon.ico" | grep -q -- '--width=256' && echo yes)"
    check "$name.exe's version data" \
        "CompanyName=The Morvane developers|FileDescription=${row#*|}|FileVersion=$version|LegalCopyright=Copyright (c) 2026 The Morvane developers|OriginalFilename=$name.exe|ProductName=Morvane|ProductVersion=$version" \
        "$(version_strings "$exe" | paste -sd'|')"
    check "$name.exe's fixed file version" "$version" \
        "$(wrestool -x --raw --type=16 "$exe" | od -An -tu2 -j48 -N8 | awk '{ print $2 "." $1 "." $4 }')"
    manifest=$(wrestool -x --raw --type=24 "$exe")
    check "$name.exe's manifest: asInvoker and per-monitor DPI awareness v2" "yes yes" \
        "$(grep -q 'level="asInvoker"' <<<"$manifest" && echo yes) $(grep -q '>PerMonitorV2<' <<<"$manifest" && echo yes)"
done

setup=$dist/morvane-$version-win64-setup.exe
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Morvane'
# A value of the uninstall entry, "TYPE value" as reg prints it.
entry_get() {
    wine reg query "$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' |
        awk -v name="$1" '$1 == name { type = $2; $1 = ""; $2 = ""; sub(/^ +/, ""); print type, $0 }'
}
# A folder of the Wine user's, as a Linux path.
user_folder() { winepath -u "$(wine cmd /c echo "%$1%" | tr -d '\r')" 2>/dev/null; }
stage "the installer under Wine: a silent install, the shortcut, the uninstall entry"
check "the installer is a 64-bit program" "yes" \
    "$(x86_64-w64-mingw32-objdump -f "$setup" | grep -q 'pei-x86-64' && echo yes)"
reg_clear
reg_set Properties CommPort 1
setup_rc=0
wine "$setup" /S || setup_rc=$?
check "silent install: exit status" "0" "$setup_rc"
installed=$(user_folder LOCALAPPDATA)/Programs/Morvane
win_installed=$(wine cmd /c echo '%LOCALAPPDATA%\Programs\Morvane' | tr -d '\r')
check "the programs and the uninstaller in %LOCALAPPDATA%\\Programs\\Morvane" "yes yes yes yes" \
    "$(for f in morvane.exe morvane-ctl.exe morvaned.exe uninstall.exe; do [ -f "$installed/$f" ] && echo yes; done | paste -sd' ')"
shortcut="$(user_folder APPDATA)/Microsoft/Windows/Start Menu/Programs/Morvane.lnk"
check "the Start-menu shortcut \"Morvane\"" "yes" "$([ -f "$shortcut" ] && echo yes)"
check "no desktop shortcut and no start at logon unless chosen" "no no" \
    "$([ -f "$(user_folder USERPROFILE)/Desktop/Morvane.lnk" ] && echo yes || echo no) \
$([ -f "$(user_folder APPDATA)/Microsoft/Windows/Start Menu/Programs/Startup/morvaned.lnk" ] && echo yes || echo no)"
check "uninstall entry: name" "REG_SZ Morvane" "$(entry_get DisplayName)"
check "uninstall entry: version" "REG_SZ $version" "$(entry_get DisplayVersion)"
check "uninstall entry: publisher" "REG_SZ The Morvane developers" "$(entry_get Publisher)"
check "uninstall entry: icon" "REG_SZ $win_installed\\morvane.exe,0" "$(entry_get DisplayIcon)"
check "uninstall entry: the silent uninstaller" "REG_SZ \"$win_installed\\uninstall.exe\" /S" \
    "$(entry_get QuietUninstallString)"
size=$(entry_get EstimatedSize)
check "uninstall entry: the size in KiB, near the programs' own" "yes" \
    "$(kib=$(du -sk "$installed" | cut -f1); [ "${size%% *}" = REG_DWORD ] &&
       awk -v s="$((${size#* }))" -v k="$kib" 'BEGIN { exit !(s > k / 2 && s < k * 2) }' && echo yes)"
check "the install left the settings" "REG_SZ 1" "$(reg_get Properties CommPort)"
# An upgrade over it: the same installer again, as a newer one would run.
reg_set Properties Settings 19200,n,8,2
setup_rc=0
wine "$setup" /S || setup_rc=$?
check "an install over an install keeps the settings" "0 REG_SZ 19200,n,8,2" "$setup_rc $(reg_get Properties Settings)"

stage "the installed morvane.exe under Xvfb switches the lamps"
reg_set Properties Settings 9600,n,8,1
start_sim
panel_exe=$installed/morvane.exe
start_panel
click_channel 1 960
check "the installed panel's ON of LED 2 sends L21" "L21 speed=9600" "$(last_rx | cut -d' ' -f1-2)"
check_lamps "LED 2 lit by the answer 2" "$off $on $off $off"
click_channel 1 1680
check_lamps "LED 2 off again" "$off $off $off $off"
stop_panel
panel_exe=$bin/morvane.exe

stage "the installed morvaned.exe under Wine: GET and PUT on the loopback"
# One request to the service on the loopback, within 5 s: "STATUS BODY".
http() {  # http METHOD PATH [BODY]
    python3 - "$service_port" "$@" <<'PY'
import http.client, sys
port, method, path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
body = sys.argv[4].encode() if len(sys.argv) > 4 else None
try:
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    c.request(method, path, body=body, headers={"Content-Type": "application/json"} if body else {})
    r = c.getresponse()
    print(r.status, r.read().decode())
except OSError as e:
    print("error", e)
PY
}
start_sim --initial 1
service_port=$((20000 + RANDOM % 20000))
wine "$installed/morvaned.exe" --listen "127.0.0.1:$service_port" --port 1 >"$run/morvaned.out" 2>"$run/morvaned.err" &
service_pid=$!
pids+=("$service_pid")
for _ in $(seq 150); do grep -q 'in ascolto su' "$run/morvaned.err" 2>/dev/null && break; sleep 0.2; done
check "morvaned.exe listens on the loopback" "morvaned: in ascolto su http://127.0.0.1:$service_port/" \
    "$(tr -d '\r' <"$run/morvaned.err" | grep 'in ascolto su')"
# A GET reads no board: the state is the last one known to any program.
answer=$(http GET /api/v1/boards/1)
check "GET /api/v1/boards/1" '200 {"com":1,"status":' "${answer%%\"status\":*}\"status\":"
check "GET /api/v1/boards/1: the four outputs" "1 2 3 4" \
    "$(grep -oE '"output":[0-9]+' <<<"$answer" | cut -d: -f2 | paste -sd' ')"
rx_before=$(rx_count)
answer=$(http PUT /api/v1/boards/1/outputs/3 '{"on":true}')
check "PUT outputs/3 on: the board's answer 5" '200 {"com":1,"status":5,"outputs":[{"output":1,"on":true' \
    "${answer%%,\"name\"*}"
check "the PUT sent L31 to the simulator" "L31" "$(wait_for_rx $((rx_before + 1)); last_rx | cut -d' ' -f1)"
answer=$(http GET /api/v1/boards/1)
check "GET after the PUT shows output 3 on" "yes" \
    "$(grep -q '{"output":3,"on":true' <<<"$answer" && echo yes)"
# The state is the shared record's, kept on Windows under names that are no device's.
check "the board's record of Com1 kept as board-COM1" "yes" \
    "$([ -f "$(user_folder LOCALAPPDATA)/Morvane/board/board-COM1" ] && echo yes)"
# Ctrl+C, as Wine turns SIGINT into, stops it.
kill -INT "$service_pid" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$service_pid" 2>/dev/null || break; sleep 0.1; done
service_rc=running
if ! kill -0 "$service_pid" 2>/dev/null; then
    service_rc=0
    wait "$service_pid" || service_rc=$?
fi
check "morvaned.exe stops on Ctrl+C with exit status 0" "0" "$service_rc"
kill "$service_pid" 2>/dev/null || true
wait "$service_pid" 2>/dev/null || true
stop_sim

stage "the installed morvaned.exe under Wine: its MQTT bridge on a loopback broker"
mqtt_port=$((20000 + RANDOM % 20000))
[ "$mqtt_port" -ne "$service_port" ] || mqtt_port=$((mqtt_port + 1))
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$mqtt_port" >"$run/mosquitto.conf"
mosquitto -c "$run/mosquitto.conf" >"$run/mosquitto.log" 2>&1 &
broker_pid=$!
pids+=("$broker_pid")
# The first value of a topic, retained or to come, within 10 s.
mqtt_first() { timeout 15 mosquitto_sub -h 127.0.0.1 -p "$mqtt_port" -t "$1" -C 1 -W 10 2>/dev/null || true; }
# The topic's retained value, read again until it is WANTED, up to 40 reads a quarter second
# apart; prints the last one read. Just after the board's answer it can still be the one before.
mqtt_until() {  # mqtt_until TOPIC WANTED
    local value=
    for _ in $(seq 40); do
        value=$(timeout 3 mosquitto_sub -h 127.0.0.1 -p "$mqtt_port" -t "$1" -C 1 -W 1 2>/dev/null || true)
        [ "$value" = "$2" ] && break
        sleep 0.25
    done
    printf '%s\n' "$value"
}
for _ in $(seq 50); do mosquitto_pub -h 127.0.0.1 -p "$mqtt_port" -t probe -n 2>/dev/null && break; sleep 0.1; done
start_sim --initial 0
wine "$installed/morvaned.exe" --port 1 --mqtt "127.0.0.1:$mqtt_port" --mqtt-id winboard \
    >"$run/morvaned-mqtt.out" 2>"$run/morvaned-mqtt.err" &
service_pid=$!
pids+=("$service_pid")
check "the bridge says it is online" "online" "$(mqtt_first morvane/winboard/availability)"
rx_before=$(rx_count)
mosquitto_pub -h 127.0.0.1 -p "$mqtt_port" -t morvane/winboard/2/set -m ON -q 1
check "ON on morvane/winboard/2/set sends L21" "L21" "$(wait_for_rx $((rx_before + 1)); last_rx | cut -d' ' -f1)"
check "the state of output 2 published" "ON" "$(mqtt_until morvane/winboard/2/state ON)"
kill -INT "$service_pid" 2>/dev/null || true
for _ in $(seq 100); do kill -0 "$service_pid" 2>/dev/null || break; sleep 0.1; done
check "on its stop the bridge says it is offline" "offline" "$(mqtt_first morvane/winboard/availability)"
kill "$service_pid" "$broker_pid" 2>/dev/null || true
wait "$service_pid" "$broker_pid" 2>/dev/null || true
# Its libmosquitto has no TLS: asked for, it is refused, not sent in plain text.
tls_rc=0
wine "$installed/morvaned.exe" --port 1 --mqtt "127.0.0.1:$mqtt_port" --mqtt-tls \
    >"$run/morvaned-tls.out" 2>"$run/morvaned-tls.err" || tls_rc=$?
check "--mqtt-tls refused: exit status 2 and the reason" \
    "2|morvaned: MQTT con TLS non disponibile: questa versione di morvaned è senza TLS" \
    "$tls_rc|$(tr -d '\r' <"$run/morvaned-tls.err" | grep -m1 'TLS')"
stop_sim

stage "the uninstaller under Wine: silent, files and entry gone, settings kept"
setup_rc=0
wine "$installed/uninstall.exe" /S || setup_rc=$?
check "silent uninstall: exit status" "0" "$setup_rc"
# The uninstaller runs from a copy of itself in the temporary folder, so it may still be
# at work when the first one exits.
for _ in $(seq 100); do [ -e "$installed" ] || break; sleep 0.1; done
check "the install folder is gone" "gone" "$([ -e "$installed" ] && echo left || echo gone)"
check "the Start-menu shortcut is gone" "gone" "$([ -e "$shortcut" ] && echo left || echo gone)"
check "the uninstall entry is gone" "gone" \
    "$(wine reg query "$uninstall_key" >/dev/null 2>&1 && echo left || echo gone)"
check "the settings stay unless the box is ticked" "REG_SZ 9600,n,8,1" "$(reg_get Properties Settings)"
stage_end

echo "windows: $((checks - failures)) passed, $failures failed" >&2
echo "=== windows tests: all took ${SECONDS}s" >&2
[ "$failures" -eq 0 ]
