#!/bin/sh
# Runs a Windows test of the serial port under Wine (the tool's end-to-end test, the serial
# control's errors, the assistant's window): the simulated sensor on a pseudo-terminal, started
# with the arguments given, Wine's COM ports named mapped to it, the modem-line preload and the
# completions plugin.
#   run-windows-endtoend.sh <wine runner> <test .exe> <kv4627s-sim> <ptymodemlines.so> <plugin folder>
#                           "<COMn>..." <kv4627s-sim arguments>...
set -eu
runner=$1 test_exe=$2 sim=$3 modemlines=$4 plugins=$5 ports=$6
shift 6
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix the tests run in}"

. "$(dirname "$0")/simulated-com.sh"

scratch=$(mktemp -d)
finish() {
    stop_sensor
    rm -rf "$scratch"
}
trap finish EXIT

start_sensor "$sim" "$@"
# shellcheck disable=SC2086 # one COMn a word
map_ports $ports

status=0
# The sensor's log, its command pipe and its answers to commands, as Windows paths.
QTEST_FUNCTION_TIMEOUT=120000 KV_SIM_LOG=$(windows_path "$scratch/sim.log") \
    KV_SIM_COMMANDS=$(windows_path "$scratch/commands") KV_SIM_ANSWERS=$(windows_path "$scratch/sim.out") \
    KV_SCREENSHOTS=$(windows_path "${KV_SCREENSHOTS:-$scratch/screenshots}") \
    QT_PLUGIN_PATH=$(windows_path "$plugins") \
    QT_QPA_GENERIC_PLUGINS=kvwinecommcompletions LD_PRELOAD=$modemlines \
    "$runner" "$test_exe" || status=$?
if [ "$status" -ne 0 ]; then
    echo "--- the simulated sensor's log:" >&2
    cat "$scratch/sim.log" >&2
fi
exit "$status"
