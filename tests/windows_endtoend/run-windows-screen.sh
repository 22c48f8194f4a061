#!/bin/sh
# Runs a Windows screen test under Wine on an X server of its own, of the size given, so that
# a window at 200 % fits as it would on a 4K screen: run-windows-endtoend.sh inside it, then
# the prefix's Wine server ended, as its desktop was on that server.
#   run-windows-screen.sh <width>x<height> <run-windows-endtoend.sh arguments>...
set -eu
screen=$1
shift
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix the tests run in}"
status=0
xvfb-run -a -s "-screen 0 ${screen}x24" sh "$(dirname "$0")/run-windows-endtoend.sh" "$@" || status=$?
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
exit "$status"
