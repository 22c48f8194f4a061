#!/bin/sh
# The packaged Windows tool as a technician starts it, under Wine on an X server: COM1 mapped to
# the simulated sensor, the window up with its caption exact, 单次 and 读地址 clicked where
# the window shows them, the requests on the line and the lamp green. Screenshots go to the
# folder given. Run inside xvfb-run (scripts/windows does).
#   run-windows-tool.sh <packaged folder> <kv4627s-sim> <ptymodemlines.so> <plugin folder> <screenshot folder>
set -eu
folder=$1 sim=$2 modemlines=$3 plugins=$4 shots=$5
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix to run in}"
: "${DISPLAY:?needs an X server}"
caption='KV4627S 温湿度传感器工具软件V14.11.13'

. "$(dirname "$0")/simulated-com.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d)
mkdir -p "$shots"
tool_pid=
finish() {
    [ -z "$tool_pid" ] || kill "$tool_pid" 2>/dev/null || true
    stop_sensor
    wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap finish EXIT

start_sensor "$sim" --steady
map_ports COM1

# The folder as shipped: plain wine, no DLL path of the build's; only the test's serial helpers.
# (Wine hands WINEQT_* to Windows programs as QT_*.)
WINEQT_PLUGIN_PATH=$(windows_path "$plugins") WINEQT_QPA_GENERIC_PLUGINS=kvwinecommcompletions \
    LD_PRELOAD=$modemlines wine "$folder/kv4627s-tool.exe" >"$scratch/tool.log" 2>&1 &
tool_pid=$!

window=
find_window() { window=$(xdotool search --onlyvisible --name 'KV4627S' | head -n 1); [ -n "$window" ]; }
wait_for 240 find_window || { cat "$scratch/tool.log" >&2; fail "no window within 240 s"; }
sleep 2 # the first paint
shown=$(xprop -id "$window" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
[ "$shown" = "$caption" ] || fail "caption \"$shown\", expected \"$caption\""
echo "ok   window up, caption \"$shown\""
import -window root "$shots/windows-startup.png"

eval "$(xdotool getwindowgeometry --shell "$window")"
lamp_colour() { convert "$shots/$1" -crop "1x1+$((X + 80))+$((Y + 160))" -depth 8 txt:- | sed -n 's/.*#\([0-9A-F]\{6\}\).*/\1/p'; }
is_green() { c=$(lamp_colour "$1"); r=$((0x$(echo "$c" | cut -c1-2))); g=$((0x$(echo "$c" | cut -c3-4))); [ "$g" -gt 150 ] && [ "$r" -lt 160 ]; }

# 单次 at its place in the design (400, 412); 读地址 at (520, 92).
xdotool mousemove --window "$window" 400 412 click 1
wait_for 30 grep -q '^rx 01 03 00 00 00 05 85 C9 00$' "$scratch/sim.log" || { cat "$scratch/sim.log" >&2; fail "no poll on the line"; }
wait_for 30 grep -q '^tx 01 03 0A 09 C4 17 70' "$scratch/sim.log" || fail "the sensor did not answer"
echo "ok   单次: 01 03 00 00 00 05 85 C9 00 on the line, the sensor answered"
sleep 2
import -window root "$shots/windows-after-poll.png"
is_green windows-after-poll.png || fail "lamp $(lamp_colour windows-after-poll.png) after the reply, expected green"
echo "ok   lamp green after the reply"

xdotool mousemove --window "$window" 520 92 click 1
wait_for 30 grep -q '^rx FA 03 00 00 00 01 91 81$' "$scratch/sim.log" || fail "no address query on the line"
wait_for 30 grep -q '^tx 01 03 02 00 01' "$scratch/sim.log" || fail "the sensor did not answer the address query"
sleep 2
import -window root "$shots/windows-after-address.png"
is_green windows-after-address.png || fail "lamp not green after the address reply"
echo "ok   读地址: FA 03 00 00 00 01 91 81 on the line, answered, lamp green"
echo "screenshots in $shots"
