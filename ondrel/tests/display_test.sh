#!/bin/sh
# Runs a program on a private X server; skips (77) when there is none.
set -u
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed"; exit 77; }
. "$(dirname "$0")/../../Shared/TestSupport/private_xvfb.sh"
dir=$(mktemp -d) || exit 1
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null; rm -rf "$dir"' EXIT
start_private_xvfb "$dir/log" || { cat "$dir/log"; echo "Xvfb did not start"; exit 1; }
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
