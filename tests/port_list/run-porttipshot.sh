#!/bin/sh
# Runs the tooltip screenshot driver on a private virtual X server (xvfb-run picks a free
# display and ends the server with the driver).
set -eu
driver=$1
out=$2
mkdir -p "$out"
rm -f "$out/port-tooltip-adapter.png" "$out/port-tooltip-no-permission.png"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" "$driver" "$out"
test -s "$out/port-tooltip-adapter.png"
test -s "$out/port-tooltip-no-permission.png"
