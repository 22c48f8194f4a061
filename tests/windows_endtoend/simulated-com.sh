# Sourced by the Windows end-to-end drivers: the simulated sensor on a pseudo-terminal and
# Wine's COM ports mapped to it. Needs WINEPREFIX and a scratch folder in $scratch.

# windows_path and wait_for
# shellcheck source=scripts/windows-shell.sh
. "$(dirname "$0")/../../scripts/windows-shell.sh"

# Starts kv4627s-sim with the given arguments; its port is $scratch/com and its log
# $scratch/sim.log. The sensor reads commands from its standard input and ends at its end,
# so it gets a pipe that the calling script holds open.
start_sensor() {
    sim=$1
    shift
    mkfifo "$scratch/commands"
    "$sim" "$@" --link "$scratch/com" <"$scratch/commands" >"$scratch/sim.out" 2>"$scratch/sim.log" &
    sim_pid=$!
    exec 3>"$scratch/commands"
    wait_for 30 test -e "$scratch/com" || { echo "the simulated sensor made no port" >&2; exit 1; }
}

# Maps each COMn named to the sensor's port. Wine reads its port mapping when its server
# starts, so the server is restarted. Its mount manager turns the mapping into the prefix's
# device link only some time after a program has started, and a program that opens COMn first
# gets the link's old target: on a fresh prefix that is a real /dev/ttyS*, which opens and
# stays silent. So the link is set here too, to the same target.
map_ports() {
    for port in "$@"; do
        wine reg add 'HKLM\Software\Wine\Ports' /v "$port" /d "$scratch/com" /f >/dev/null 2>&1
        ln -sfn "$scratch/com" "$WINEPREFIX/dosdevices/$(echo "$port" | tr '[:upper:]' '[:lower:]')"
    done
    mapped_ports="$*"
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}

# Ends the sensor and takes the mappings back.
stop_sensor() {
    [ -z "${sim_pid:-}" ] || kill "$sim_pid" 2>/dev/null || true
    for port in ${mapped_ports:-}; do
        wine reg delete 'HKLM\Software\Wine\Ports' /v "$port" /f >/dev/null 2>&1 || true
        rm -f "$WINEPREFIX/dosdevices/$(echo "$port" | tr '[:upper:]' '[:lower:]')"
    done
}
