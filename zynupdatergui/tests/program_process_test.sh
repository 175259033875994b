#!/bin/sh
# The built program as a process, beside zynupdater's simulation twin over
# two boards, HOME and settings in a temporary folder. Offscreen it must run
# until ended, with nothing of its own on standard error. On a private X
# server xdotool presses the refresh button and closes the window through
# File > Exit; a root-window screenshot (kept) shows the default arrangement.
# Usage: program_process_test.sh GUI TWIN PROBE SCREENSHOT.png
set -u
gui=$1 twin=$2 probe=$3 shot=$4
. "$(dirname "$0")/program_test_setup.sh"

# Offscreen: alive three seconds after the start, then ended by the test.
(cd "$dir" && QT_QPA_PLATFORM=offscreen exec "$dir/bin/ZYNUpdaterGUI" 2>"$dir/offscreen.err") &
pid=$!
if ! timeout 3 sh -c "while kill -0 $pid 2>/dev/null; do sleep 0.2; done"; then :; fi
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself: $(cat "$dir/offscreen.err")"
kill -TERM "$pid"; wait "$pid" 2>/dev/null
if own_errors "$dir/offscreen.err" | grep -q .; then fail "standard error: $(own_errors "$dir/offscreen.err")"; fi
echo "offscreen: ran until ended, standard error clean"

start_xvfb
rm -rf "$dir/home/.config" # the probe starts from the same first-start state
QT_QPA_PLATFORM=xcb "$probe" >"$dir/probe.txt" 2>/dev/null || fail "probe failed"
rm -rf "$dir/home/.config" "$dir/home/.local/share/KRVX"
start_gui "$dir/x.err"
[ "$WIDTH" = 1450 ] && [ "$HEIGHT" = 900 ] || fail "window $WIDTH x $HEIGHT"
set -- $(grep '^refresh ' "$dir/probe.txt")
click "$2" "$3"
list="$HOME/.local/share/KRVX/ZYNDevices.txt"
timeout 30 sh -c "until [ \$(grep -c . '$list' 2>/dev/null || echo 0) -ge 2 ]; do sleep 0.2; done" ||
  fail "the refresh listed no two boards: $(cat "$list" 2>/dev/null)"
# The device box fills once the listing process has ended; then one repaint.
timeout 30 sh -c "while pgrep -P $pid >/dev/null; do sleep 0.2; done" || fail "the listing did not end"
sleep 0.5
import -window root "$shot" || fail "no screenshot"
# Each shown dock is drawn (not one flat colour); there are exactly three.
docks=$(grep -c '^dock ' "$dir/probe.txt")
[ "$docks" = 3 ] || fail "$docks docks shown"
grep '^dock ' "$dir/probe.txt" | while read -r _ name x y w h; do
  spread=$(convert "$shot" -crop "${w}x${h}+$((X + x))+$((Y + y))" -format '%[fx:standard_deviation]' info:)
  awk "BEGIN { exit !($spread > 0.01) }" || { echo "FAIL: dock $name is blank"; exit 1; }
done || exit 1
grep '^dock Console ' "$dir/probe.txt" | awk '{ exit !($5 == 670) }' || fail "console not 670 wide"
exit_gui "$dir/x.err"
echo "xvfb: refreshed two boards, default arrangement, File > Exit ended with status 0"
