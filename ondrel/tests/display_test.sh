#!/bin/sh
# Runs a program on a private X server; skips (77) when there is none.
# The server picks a free display itself and reports it, so parallel runs
# never collide.
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed"; exit 77; }
dir=$(mktemp -d) || exit 1
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1000x24 3>"$dir/display" >"$dir/log" 2>&1 &
server=$!
number=$(timeout 20 head -n 1 "$dir/display") || { cat "$dir/log"; echo "Xvfb did not start"; exit 1; }
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
