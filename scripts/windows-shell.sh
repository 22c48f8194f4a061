# shellcheck shell=sh
# Sourced by the scripts that drive Windows programs under Wine (scripts/wine-run,
# scripts/windows-check-installer, tests/windows_endtoend/*.sh). Plain sh, so that both bash
# and dash scripts can source it.

# The path Wine gives a Windows program for a file of this machine: its Z: drive is /.
#   windows_path <absolute path>
windows_path() {
    printf 'Z:%s' "$1" | sed 's|/|\\|g'
}

# Runs a command until it succeeds, quietly, for up to the seconds given; fails when they run
# out, leaving the message to the caller. Each wait's limit is generous: a loaded machine is
# slow, a hung one is not.
#   wait_for <seconds> <command> [<argument>...]
wait_for() {
    wait_for_deadline=$(($(date +%s) + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$(date +%s)" -lt "$wait_for_deadline" ] || return 1
        sleep 0.2
    done
}
