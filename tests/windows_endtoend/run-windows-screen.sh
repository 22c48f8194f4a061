#!/bin/sh
# Runs a Windows screen test under Wine on an X server of its own, of the size given, at the
# desktop's dots per inch given (96 is 100 %, 192 is 200 %, as Windows sets them for a scale):
# run-windows-endtoend.sh inside it, then the prefix's Wine server ended, as its desktop was on
# that server, and the prefix back at 96 dpi for the tests after it.
#   run-windows-screen.sh <width>x<height> <dpi> <run-windows-endtoend.sh arguments>...
set -eu
screen=$1 dpi=$2
shift 2
: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix the tests run in}"

# Windows keeps the desktop's scale as its dots per inch; a new prefix has none set (96).
back_to_96() {
    wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true
}
back_to_96
trap 'back_to_96; wineserver -k 2>/dev/null || true' EXIT
trap 'exit 1' INT TERM
if [ "$dpi" -ne 96 ]; then
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
fi

status=0
xvfb-run -a -s "-screen 0 ${screen}x24" sh "$(dirname "$0")/run-windows-endtoend.sh" "$@" || status=$?
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
exit "$status"
