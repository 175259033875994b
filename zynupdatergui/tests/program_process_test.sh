#!/bin/sh
# The built program as a process, beside zynupdater's simulation twin over
# two boards, HOME and settings in a temporary folder. Offscreen it must run
# until ended, with nothing of its own on standard error. On a private X
# server xdotool presses the refresh button and closes the window through
# File > Exit; a root-window screenshot (kept) shows the default arrangement.
# Usage: program_process_test.sh GUI TWIN PROBE SCREENSHOT.png
set -u
gui=$1 twin=$2 probe=$3 shot=$4
dir=$(mktemp -d) || exit 1
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$dir/bin" "$dir/home/.local/share" "$dir/scenario" "$dir/run" && chmod 700 "$dir/run"
cp "$gui" "$dir/bin/ZYNUpdaterGUI" && cp "$twin" "$dir/bin/zynupdater" || exit 1
printf 'Zyn21Usb2\nZyn21Usb2\n' >"$dir/scenario/scenario.txt"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_RUNTIME_DIR="$dir/run" ZYN_SIM_SCENARIO="$dir/scenario"
unset DISPLAY
# Only the platform plugin's own notes are not the program's.
own_errors() { grep -v -e '^This plugin does not support' "$1"; }

# Offscreen: alive three seconds after the start, then ended by the test.
(cd "$dir" && QT_QPA_PLATFORM=offscreen exec "$dir/bin/ZYNUpdaterGUI" 2>"$dir/offscreen.err") &
pid=$!
if ! timeout 3 sh -c "while kill -0 $pid 2>/dev/null; do sleep 0.2; done"; then :; fi
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself: $(cat "$dir/offscreen.err")"
kill -TERM "$pid"; wait "$pid" 2>/dev/null
if own_errors "$dir/offscreen.err" | grep -q .; then fail "standard error: $(own_errors "$dir/offscreen.err")"; fi
echo "offscreen: ran until ended, standard error clean"

command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed"; exit 77; }
command -v xdotool >/dev/null 2>&1 || { echo "xdotool not installed"; exit 77; }
command -v import >/dev/null 2>&1 || { echo "imagemagick not installed"; exit 77; }
mkfifo "$dir/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1000x24 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
server=$!
number=$(timeout 20 head -n 1 "$dir/display") || fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
rm -rf "$dir/home/.config" # the probe starts from the same first-start state
QT_QPA_PLATFORM=xcb "$probe" >"$dir/probe.txt" 2>/dev/null || fail "probe failed"
rm -rf "$dir/home/.config" "$dir/home/.local/share/KRVX"
(cd "$dir" && exec "$dir/bin/ZYNUpdaterGUI" 2>"$dir/x.err") &
pid=$!
title="^ZYNAssist - .Build 20231.$" # a pattern: the brackets would group
win=$(timeout 30 xdotool search --sync --onlyvisible --name "$title" | head -n 1)
[ -n "$win" ] || fail "no window"
eval "$(xdotool getwindowgeometry --shell "$win")" # X, Y, WIDTH, HEIGHT
[ "$WIDTH" = 1450 ] && [ "$HEIGHT" = 900 ] || fail "window $WIDTH x $HEIGHT"
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1; }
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
set -- $(grep '^file ' "$dir/probe.txt")
click "$2" "$3"
sleep 0.5
xdotool key x
timeout 30 sh -c "while kill -0 $pid 2>/dev/null; do sleep 0.2; done" || fail "File > Exit did not end the program"
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "exit status $status"
if own_errors "$dir/x.err" | grep -q .; then fail "standard error: $(own_errors "$dir/x.err")"; fi
echo "xvfb: refreshed two boards, default arrangement, File > Exit ended with status 0"
