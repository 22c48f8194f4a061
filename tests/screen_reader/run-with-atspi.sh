#!/bin/sh
# Runs a test program on a private X server with a private D-Bus session and its accessibility
# bus, the way a screen reader meets the tool on a Linux desktop:
#   run-with-atspi.sh <test program> <reader script>
# Exits 77 (skipped) with the reason when any of them cannot be had.
set -u
if [ "${1:-}" != --inside ]; then
    skip() { echo "SKIP: $*"; exit 77; }
    command -v xvfb-run >/dev/null || skip "no xvfb-run (package xvfb)"
    command -v dbus-run-session >/dev/null || skip "no dbus-run-session (packages dbus, dbus-x11)"
    command -v dbus-send >/dev/null || skip "no dbus-send (package dbus)"
    [ -x /usr/libexec/at-spi-bus-launcher ] || skip "no at-spi-bus-launcher (package at-spi2-core)"
    /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
        skip "/usr/bin/python3 cannot load Atspi (packages python3-gi, gir1.2-atspi-2.0)"
    exec xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- sh "$0" --inside "$@"
fi
shift
program=$1
reader=$2

/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
stop() { kill "$launcher" 2>/dev/null; }
trap stop EXIT

# The accessibility bus and its registry come up on demand; give them a little while.
bus_up() {
    timeout 10 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress >/dev/null 2>&1 &&
        timeout 10 /usr/bin/python3 "$reader" probe >/dev/null 2>&1
}
tries=0
until bus_up; do
    tries=$((tries + 1))
    if [ "$tries" -ge 10 ]; then
        echo "SKIP: the accessibility bus did not start"
        exit 77
    fi
    sleep 1
done

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 KV_ATSPI_READER=$reader "$program"
