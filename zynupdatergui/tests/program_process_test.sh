#!/bin/sh
# The built program as a process, beside zynupdater's simulation twin over
# two boards, HOME and settings in a temporary folder. Offscreen it must run
# until SIGTERM ends it at once (143), with nothing of its own on standard
# error. On a private X server xdotool presses the refresh button and closes
# the window through File > Exit; a root-window screenshot (kept), taken once
# the device box has filled and the screen stands still, shows the default
# arrangement.
# Usage: program_process_test.sh GUI TWIN PROBE SCREENSHOT.png
set -u
gui=$1 twin=$2 probe=$3 shot=$4
. "$(dirname "$0")/program_test_setup.sh"
fail_shot="${shot%.png}-failed.png"

# Offscreen: alive three seconds after its window is made (the start-up
# layout is saved just before it is shown), then ended by the test.
(cd "$dir" && QT_QPA_PLATFORM=offscreen exec "$dir/bin/ZYNUpdaterGUI" 2>"$dir/offscreen.err") &
pid=$!
laid_out() { [ -s "$settings" ] || ended; }
until_true "$hung" "the program saved no start-up layout" laid_out
if ! timeout 3 sh -c "while kill -0 $pid 2>/dev/null; do sleep 0.2; done"; then :; fi
kill -0 "$pid" 2>/dev/null || fail "the program ended by itself: $(cat "$dir/offscreen.err")"
kill -TERM "$pid"; wait "$pid" 2>/dev/null
status=$?
[ "$status" = 143 ] || fail "SIGTERM: exit status $status"
if own_errors "$dir/offscreen.err" | grep -q .; then fail "standard error: $(own_errors "$dir/offscreen.err")"; fi
echo "offscreen: ran until ended by SIGTERM (143), standard error clean"

# The monitor started at start-up logs beside the program. Its port is the
# fixed one: only on a network of the test's own.
if [ -n "${ZYN_TEST_OWN_NETWORK:-}" ]; then
  mkdir -p "$(dirname "$settings")"
  printf '[ZYNMonitorStartupOption]\nStartupOption=true\n[ZYNMonitorLastUsedState]\nLastUsedMonitor=BuiltIn\n' >"$settings"
  (cd "$dir" && QT_QPA_PLATFORM=offscreen exec "$dir/bin/ZYNUpdaterGUI" 2>/dev/null) &
  pid=$!
  monitor_log() { ls "$dir"/bin/zynmon_*.krv >/dev/null 2>&1 || ended; }
  until_true "$hung" "the monitor wrote no log" monitor_log
  ended && fail "the program ended by itself"
  kill -TERM "$pid"; wait "$pid" 2>/dev/null
  rm -f "$dir"/bin/zynmon_*.krv
  echo "offscreen: the monitor's log beside the program"
fi

start_xvfb
rm -rf "$dir/home/.config" # the probe starts from the same first-start state
QT_QPA_PLATFORM=xcb "$probe" >"$dir/probe.txt" 2>/dev/null || fail "probe failed"
rm -rf "$dir/home/.config" "$dir/home/.local/share/KRVX"
start_gui "$dir/x.err"
[ "$WIDTH" = 1450 ] && [ "$HEIGHT" = 900 ] || fail "window $WIDTH x $HEIGHT"
# The device box as drawn before the refresh.
park
until_true $((2 * hung)) "the window was not drawn still" unfilled
set -- $(grep '^refresh ' "$dir/probe.txt")
click "$2" "$3"
park
list="$HOME/.local/share/KRVX/ZYNDevices.txt"
timeout "$hung" sh -c "until [ \$(cat '$list' 2>/dev/null | grep -c .) -ge 2 ]; do sleep 0.2; done" ||
  fail "the refresh listed no two boards: $(cat "$list" 2>/dev/null)"
# The device box fills once the listing process has ended; the shot is
# taken when the serial listing after it has ended too and the screen has
# stopped changing.
timeout "$hung" sh -c "while pgrep -P $pid >/dev/null; do sleep 0.2; done" || fail "the listing did not end"
# While the program runs, the console's log lies in the explorer's folder,
# at the first start the program's own.
ls "$dir"/bin/zynupdater_*.krv >/dev/null 2>&1 || fail "no console log beside the program: $(find "$dir" -name '*.krv')"
until_true $((2 * hung)) "the refresh did not end" refreshed
cp "$dir/now.png" "$shot" || fail "no screenshot"
# Each shown dock is drawn (not one flat colour); there are exactly three.
docks=$(grep -c '^dock ' "$dir/probe.txt")
[ "$docks" = 3 ] || fail "$docks docks shown"
grep '^dock ' "$dir/probe.txt" | while read -r _ name x y w h; do
  spread=$(convert "$shot" -crop "${w}x${h}+$((X + x))+$((Y + y))" -format '%[fx:standard_deviation]' info:)
  awk "BEGIN { exit !($spread > 0.01) }" || { echo "FAIL: dock $name is blank"; exit 1; }
done || exit 1
grep '^dock Console ' "$dir/probe.txt" | awk '{ exit !($5 == 670) }' || fail "console not 670 wide"
exit_gui "$dir/x.err"
! ls "$dir"/bin/zynupdater_*.krv >/dev/null 2>&1 || fail "the console log stayed after the exit"
echo "xvfb: refreshed two boards, default arrangement, File > Exit ended with status 0 and removed the console log"
