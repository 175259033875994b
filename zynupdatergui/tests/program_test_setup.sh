# Sourced by the program's process tests: a temporary folder with the
# program beside zynupdater's simulation twin over two boards, HOME and
# settings inside it, and helpers for a private X server.
# Needs gui and twin (paths); sets dir, server and settings.
dir=$(mktemp -d) || exit 1
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT
# A failure keeps the last screenshot taken, where the script names one
# (fail_shot), for the run that cannot be repeated.
fail() {
  echo "FAIL: $*"
  if [ -n "${fail_shot:-}" ] && [ -f "$dir/now.png" ] && cp "$dir/now.png" "$fail_shot"; then
    echo "the last screenshot: $fail_shot"
  fi
  exit 1
}
# The bound of every wait for what the program or its child shows, in
# seconds: far beyond a loaded run. The build sets it longer under the
# sanitizers, whose full leak stacks make the program and its zynupdater
# child many times slower.
hung=${ZYN_TEST_HUNG_S:-30}

mkdir -p "$dir/bin" "$dir/home/.local/share" "$dir/scenario" "$dir/run" && chmod 700 "$dir/run"
cp "$gui" "$dir/bin/ZYNUpdaterGUI" && cp "$twin" "$dir/bin/zynupdater" || exit 1
printf 'Zyn21Usb2\nZyn21Usb2\n' >"$dir/scenario/scenario.txt"
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config" XDG_RUNTIME_DIR="$dir/run" ZYN_SIM_SCENARIO="$dir/scenario"
unset DISPLAY
settings="$XDG_CONFIG_HOME/KRVX/zynassist.conf"
# Only the platform plugin's own notes are not the program's.
own_errors() { grep -v -e '^This plugin does not support' "$1"; }

# A private X server on a display nobody holds; skips without the tools.
. "$(dirname "$0")/../../Shared/TestSupport/private_xvfb.sh"
start_xvfb() {
  command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed"; exit 77; }
  command -v xdotool >/dev/null 2>&1 || { echo "xdotool not installed"; exit 77; }
  command -v import >/dev/null 2>&1 || { echo "imagemagick not installed"; exit 77; }
  start_private_xvfb "$dir/xvfb.log" || fail "Xvfb did not start: $(cat "$dir/xvfb.log")"
  export DISPLAY=":$number" QT_QPA_PLATFORM=xcb
}

# Starts the program (pid) with standard error into $1 and waits for its
# main window (win, X, Y, WIDTH, HEIGHT). $2: another copy of the program.
start_gui() {
  (cd "$dir" && exec "${2:-$dir/bin/ZYNUpdaterGUI}" 2>"$1") &
  pid=$!
  title="^ZYNAssist - .Build 20231.$" # a pattern: the brackets would group
  win=$(timeout $((2 * hung)) xdotool search --sync --onlyvisible --name "$title" | head -n 1)
  [ -n "$win" ] || fail "no window"
  eval "$(xdotool getwindowgeometry --shell "$win")"
}
click() { xdotool mousemove --sync $((X + $1)) $((Y + $2)) click "${3:-1}"; }
# The pointer where nothing shows a tool tip: the status bar's middle.
park() { xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT - 8)); }

# Every wait is bounded and ends on what the screen or the process shows.
until_true() { # seconds, what, command...
  limit=$1 what=$2
  shift 2
  end=$(($(date +%s) + limit))
  until "$@"; do
    [ "$(date +%s)" -lt "$end" ] || fail "$what"
    sleep 0.2
  done
}
# Screenshots of the private X server.
grab() { import -window root "$1"; }
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# The device box of shot $1 into $2, and whether it is drawn (not flat).
devices() {
  set -- "$1" "$2" $(grep '^devices ' "$dir/probe.txt")
  convert "$1" -crop "$6x$7+$((X + $4))+$((Y + $5))" +repage "$2"
}
drawn() { awk "BEGIN { exit !($(convert "$1" -format '%[fx:standard_deviation]' info:) > 0.01) }"; }
# The window above its status bar, whose clock ticks every second: on a
# loaded machine two shots are more than a second apart.
body() { convert "$1" -crop "${WIDTH}x$((HEIGHT - 30))+$X+$Y" +repage "$2"; }
# Two shots in a row agree within crop $1 (body: all but the status bar);
# now.png is the later, now-crop.png its crop.
still() {
  grab "$dir/next.png" && "${1:-body}" "$dir/next.png" "$dir/next-crop.png" || return 1
  if [ -f "$dir/now-crop.png" ] && same "$dir/now-crop.png" "$dir/next-crop.png"; then s=0; else s=1; fi
  mv "$dir/next.png" "$dir/now.png"
  mv "$dir/next-crop.png" "$dir/now-crop.png"
  return $s
}
# The busy animation's label of shot $1 into $2: it plays while an updater
# runs and is empty again once the program has seen the last one end.
busy_look() {
  set -- "$1" "$2" $(grep '^busy ' "$dir/probe.txt")
  convert "$1" -crop "$7x$8+$((X + $5))+$((Y + $6))" +repage "$2"
}
unfilled() {
  still && devices "$dir/now.png" "$dir/box-before.png" && drawn "$dir/box-before.png" &&
    busy_look "$dir/now.png" "$dir/busy-before.png"
}
filled() { still && devices "$dir/now.png" "$dir/box-now.png" && ! same "$dir/box-before.png" "$dir/box-now.png"; }
# A refresh has ended as the program sees it: the box has filled, the busy
# animation is gone, and then no child is left. Neither alone is enough: the
# program starts the serial listing once the first has ended and learns of
# an end only in its event loop, and an animation of few frames can look
# still. The pointer must be parked.
refreshed() {
  filled && busy_look "$dir/now.png" "$dir/busy-now.png" && same "$dir/busy-before.png" "$dir/busy-now.png" &&
    ! pgrep -P "$pid" >/dev/null
}
# The program's shown windows: the main window, then each open pop-up.
windows_are() { [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | grep -c .)" = "$1" ]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

# A menu can be shown before it has taken the keyboard, and a key pressed
# then goes to the main window: while the menu stays open, its Exit key is
# pressed again, every two seconds.
exit_taken() {
  ended && return 0
  ! xdotool search --all --onlyvisible --pid "$pid" --name "^Child process still running" >/dev/null 2>&1 ||
    fail "File > Exit found an updater still running"
  now=$(date +%s)
  if [ $((now - exit_pressed)) -ge 2 ] && windows_are 2; then
    xdotool key x
    exit_pressed=$now
  fi
  return 1
}
# File > Exit ("file x y" from the probe's output); the program must end
# with status 0 and nothing of its own on standard error ($1).
exit_gui() {
  set -- "$1" $(grep '^file ' "$dir/probe.txt")
  click "$3" "$4"
  until_true "$hung" "no File menu" windows_are 2
  exit_pressed=0
  until_true $((2 * hung)) "File > Exit did not end the program" exit_taken
  wait "$pid"
  status=$?
  [ "$status" = 0 ] || fail "exit status $status"
  if own_errors "$1" | grep -q .; then fail "standard error: $(own_errors "$1")"; fi
}
