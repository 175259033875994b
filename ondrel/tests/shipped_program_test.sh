#!/bin/sh
# Starts the built program as its README says, with the probe loaded into
# it, and checks what the probe saw and that the program ended with 0.
# Usage: shipped_program_test.sh <ondrel> <probe library> [display wrapper]
set -u
program=$1
probe=$2
shift 2
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
# A sanitizer runtime the program needs must come before the probe.
runtime=$(ldd "$program" | awk '/lib(a|t)san/ {print $3; exit}')
# The program's per-user folder (the setup files, the library's trace
# folder) lies below the home folder: that is the run's own folder, and the
# program starts from there.
cd "$dir" || exit 1
XDG_RUNTIME_DIR="$dir" HOME="$dir" LD_PRELOAD="${runtime:+$runtime }$probe" timeout 120 "$@" "$program" >"$dir/out" 2>"$dir/err"
code=$?
cat "$dir/out"
if [ -s "$dir/err" ]; then
  echo "--- stderr:"
  cat "$dir/err"
fi
fail=0
grep -qx 'probe: main window' "$dir/out" || { echo "no main window"; fail=1; }
grep -qx 'probe: views Acquisition.Digitizer1.A,Acquisition.Digitizer1.B' "$dir/out" || { echo "not Graph 1's two views"; fail=1; }
grep -qx 'probe: curves 1008,1008' "$dir/out" || { echo "Run put no ramps on the graph"; fail=1; }
[ "$code" -eq 0 ] || { echo "exit code $code"; fail=1; }
exit $fail
