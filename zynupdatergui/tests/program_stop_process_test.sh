#!/bin/sh
# The program ended during an erase of one twin board, on a private X
# server: through File > Exit (the question says what stopping leaves; the
# window then shows the updater's stop lines and way back, drawn, and keeps
# the console log) and through SIGINT (the same lines on standard error, the
# log kept, the program ended by the signal). The box as shown is kept as
# the screenshot.
# Usage: program_stop_process_test.sh GUI TWIN PROBE SCREENSHOT.png
set -u
gui=$1 twin=$2 probe=$3 shot=$4
. "$(dirname "$0")/program_test_setup.sh"
fail_shot="${shot%.png}-failed.png"
# The third block's erase is held until the updater is asked to stop.
printf 'Zyn21Usb2 stall_erase=3\n' >"$dir/scenario/scenario.txt"

start_xvfb
QT_QPA_PLATFORM=xcb "$probe" >"$dir/probe.txt" 2>/dev/null || fail "probe failed"
rm -rf "$dir/home/.config" "$dir/home/.local/share/KRVX"

shown() { xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null | head -n 1; }
box_up() { box=$(shown "$1") && [ -n "$box" ]; }
# Answers box $1 with key $2: a key sent before the box takes input is
# lost, so it is sent again, a second apart, while the box stays.
answer() {
  until_true "$hung" "no box $1" box_up "^$1\$"
  end=$(($(date +%s) + 2 * hung)) pressed=0
  while box_up "^$1\$"; do
    [ "$(date +%s)" -lt "$end" ] || { grab "$dir/now.png"; fail "the box $1 took no $2"; }
    if [ $(($(date +%s) - pressed)) -ge 1 ]; then
      xdotool key --window "$box" "$2"
      pressed=$(date +%s)
    fi
    sleep 0.2
  done
}
logs() { ls "$dir"/bin/zynupdater_*.krv 2>/dev/null; }
held() { logs >/dev/null && grep -q 'Erasing block 0002/0255' $(logs); }
# The one board listed and chosen, its erase asked for and held.
erase_held() {
  start_gui "$1"
  park
  until_true $((2 * hung)) "the window was not drawn still" unfilled
  set -- $(grep '^refresh ' "$dir/probe.txt")
  click "$2" "$3"
  park
  until_true $((2 * hung)) "the refresh did not end" refreshed
  # Where the filled box has moved the erase button to.
  QT_QPA_PLATFORM=xcb "$probe" --erase >"$dir/erase.txt" 2>/dev/null || fail "erase probe failed"
  set -- $(grep '^erase ' "$dir/erase.txt")
  click "$2" "$3"
  answer "Risky Firmware Operation" y
  until_true "$hung" "the erase was not held: $(cat $(logs) 2>/dev/null | tr '\b' ' ' | tail -n 3)" held
}
way_back='Flash image 0 may now be partly erased'
restore='(-i 0 -e -u)'

# File > Exit: asked, then the box with the updater's last words.
erase_held "$dir/exit.err"
set -- $(grep '^file ' "$dir/probe.txt")
click "$2" "$3"
until_true "$hung" "no File menu" windows_are 2
asked() { box_up "^Child process still running!$" || { windows_are 2 && xdotool key x; false; }; }
until_true $((2 * hung)) "File > Exit asked nothing" asked
answer "Child process still running!" y
until_true $((2 * hung)) "no box after the stop" box_up "^Child process stopped$"
# Drawn, once it stands still: the box is where a person reads the way back.
eval "$(xdotool getwindowgeometry --shell "$box" | sed 's/^/BOX_/')"
box_crop() { convert "$1" -crop "${BOX_WIDTH}x${BOX_HEIGHT}+${BOX_X}+${BOX_Y}" +repage "$2"; }
until_true $((2 * hung)) "the box was not drawn still" still box_crop
cp "$dir/now.png" "$shot" || fail "no screenshot"
drawn "$dir/now-crop.png" || fail "the box is blank"
# Tall enough for the updater's last lines and the log's name (its text is
# checked offscreen).
[ "$BOX_HEIGHT" -ge 200 ] || fail "the box is $BOX_HEIGHT high"
kill -0 "$pid" 2>/dev/null || fail "the program went before its box was answered"
log=$(logs)
[ -n "$log" ] || fail "no console log"
answer "Child process stopped" Return
until_true "$hung" "the program did not end after the box" ended
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "File > Exit: exit status $status"
if own_errors "$dir/exit.err" | grep -q .; then fail "standard error: $(own_errors "$dir/exit.err")"; fi
[ -f "$log" ] || fail "the cut run's console log was removed"
grep -q "$way_back" "$log" && grep -qF "$restore" "$log" || fail "the log lacks the way back: $(tail -n 5 "$log")"
! grep -q 'An error occured' "$log" || fail "the log says an error after the stop asked for"
echo "xvfb: File > Exit during an erase asked, showed the way back in a drawn box and kept $(basename "$log")"
rm -f "$log"

# SIGINT: the same last words on standard error, the log kept.
printf 'Zyn21Usb2 stall_erase=3\n' >"$dir/scenario/scenario.txt"
rm -f "$dir"/scenario/board*
erase_held "$dir/int.err"
kill -INT "$pid"
until_true $((2 * hung)) "SIGINT did not end the program" ended
wait "$pid"
status=$?
[ "$status" = 130 ] || fail "SIGINT: exit status $status"
log=$(logs)
[ -n "$log" ] || fail "the cut run's console log was removed"
grep -q "$way_back" "$dir/int.err" && grep -qF "$restore" "$dir/int.err" && grep -qF "kept in:" "$dir/int.err" &&
  grep -qF "$log" "$dir/int.err" || fail "standard error lacks the way back or the log: $(cat "$dir/int.err")"
grep -q "$way_back" "$log" || fail "the log lacks the way back"
echo "xvfb: SIGINT during an erase put the way back and $(basename "$log") on standard error and kept the log"
