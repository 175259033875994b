#!/bin/sh
# The program as built, started where the build put it, on a private X
# server: its refresh button runs the zynupdater built beside it, which
# lists (no board needed) into the device list file of a new account that
# has no ~/.local/share yet.
# Usage: program_build_tree_test.sh GUI TWIN PROBE
set -u
gui=$1 twin=$2 probe=$3
. "$(dirname "$0")/program_test_setup.sh"

[ -x "$(dirname "$gui")/zynupdater" ] || fail "no zynupdater beside $gui"
start_xvfb
QT_QPA_PLATFORM=xcb "$probe" >"$dir/probe.txt" 2>/dev/null || fail "probe failed"
rm -rf "$dir/home/.config" "$dir/home/.local"
start_gui "$dir/x.err" "$gui"
park
until_true $((2 * hung)) "the window was not drawn still" unfilled
set -- $(grep '^refresh ' "$dir/probe.txt")
click "$2" "$3"
park
list="$HOME/.local/share/KRVX/ZYNDevices.txt"
until_true "$hung" "the refresh wrote no $list" test -f "$list"
until_true $((2 * hung)) "the refresh did not end" refreshed
exit_gui "$dir/x.err"
echo "the program as built ran the zynupdater beside it"
