#!/bin/sh
# Runs a program under xvfb-run on the xcb platform; skips (77) when there
# is no X server to start. xvfb-run -a picks a free display.
set -u
command -v xvfb-run >/dev/null 2>&1 && command -v xauth >/dev/null 2>&1 || { echo "xvfb-run not installed"; exit 77; }
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
