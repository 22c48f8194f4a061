#!/bin/sh
# Runs the Windows end-to-end test under Wine: the simulated sensor on a pseudo-terminal, Wine's
# COM1 and COM12 mapped to it, the modem-line preload and the completions plugin.
#   run-windows-endtoend.sh <wine runner> <test .exe> <kv4627s-sim> <ptymodemlines.so> <plugin folder>
set -eu
runner=$1 test_exe=$2 sim=$3 modemlines=$4 plugins=$5
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix the tests run in}"

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

scratch=$(mktemp -d)
sim_pid=
finish() {
    [ -z "$sim_pid" ] || kill "$sim_pid" 2>/dev/null || true
    "$runner" reg delete 'HKLM\Software\Wine\Ports' /v COM1 /f >/dev/null 2>&1 || true
    "$runner" reg delete 'HKLM\Software\Wine\Ports' /v COM12 /f >/dev/null 2>&1 || true
    rm -rf "$scratch"
}
trap finish EXIT

# The sensor reads commands from its standard input and ends at its end, so it gets a pipe
# that this script holds open.
mkfifo "$scratch/commands"
"$sim" --steady --address 7 --link "$scratch/com" <"$scratch/commands" >"$scratch/sim.out" 2>"$scratch/sim.log" &
sim_pid=$!
exec 3>"$scratch/commands"
tries=0
until [ -e "$scratch/com" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "the simulated sensor made no port" >&2; exit 1; }
    sleep 0.1
done

# Wine reads its port mapping when its server starts.
"$runner" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$scratch/com" /f >/dev/null
"$runner" reg add 'HKLM\Software\Wine\Ports' /v COM12 /d "$scratch/com" /f >/dev/null
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

status=0
QTEST_FUNCTION_TIMEOUT=120000 KV_SIM_LOG=$(windows_path "$scratch/sim.log") QT_PLUGIN_PATH=$(windows_path "$plugins") \
    QT_QPA_GENERIC_PLUGINS=kvwinecommcompletions LD_PRELOAD=$modemlines \
    "$runner" "$test_exe" || status=$?
if [ "$status" -ne 0 ]; then
    echo "--- the simulated sensor's log:" >&2
    cat "$scratch/sim.log" >&2
fi
exit "$status"
