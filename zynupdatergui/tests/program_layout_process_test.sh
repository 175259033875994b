#!/bin/sh
# The built program as a process on a private X server, beside zynupdater's
# twin over two boards, driven by xdotool: F4 three times gives "Data Plot";
# a sine file plotted from the explorer in the Open button's drop-down, with
# an FFT chosen, shows in the item list and both plots (the root-window
# screenshot is kept); "Last Used" chosen as the start layout and File >
# Exit (status 0) make a second start come up in "Data Plot" again.
# Usage: program_layout_process_test.sh GUI TWIN PROBE PYTHON SCREENSHOT.png
set -u
gui=$1 twin=$2 probe=$3 python=$4 shot=$5
. "$(dirname "$0")/program_test_setup.sh"
fail_shot="${shot%.png}-failed.png"

grab() { import -window root "$1"; }
# Red pixels (the first curve colour) within a window rectangle of a shot.
red() {
  convert "$1" -crop "$4x$5+$((X + $2))+$((Y + $3))" +repage -channel GB -negate +channel -separate \
    -evaluate-sequence min -threshold 69% -format '%[fx:int(mean*w*h)]' info:
}
# The window at a twentieth of its size against the probe's arranged window:
# a few pixels of splitter aside, "Data Plot" and nothing plotted yet.
small() { convert "$1" -crop "${WIDTH}x$HEIGHT+$X+$Y" +repage -resize 5% "$2"; }
arranged() {
  grab "$dir/now.png" && small "$dir/now.png" "$dir/now-small.png" || return 1
  distance=$(compare -metric RMSE "$dir/now-small.png" "$dir/arranged-small.png" null: 2>&1 | sed 's/.*(\(.*\)).*/\1/')
  awk "BEGIN { exit !($distance < 0.03) }"
}
plotted() {
  grab "$dir/now.png" || return 1
  set -- $(grep '^canvas signal ' "$dir/probe.txt")
  [ "$(red "$dir/now.png" "$3" "$4" "$5" "$6")" -gt 5000 ] || return 1
  set -- $(grep '^canvas dsp ' "$dir/probe.txt")
  [ "$(red "$dir/now.png" "$3" "$4" "$5" "$6")" -gt 500 ] || return 1
  set -- $(grep '^arranged Plot_Items_List ' "$dir/probe.txt")
  [ "$(red "$dir/now.png" "$3" "$4" "$5" "$6")" -gt 100 ]
}
# The explorer lists its folder some time after the drop-down shows: a click
# before that finds no row. The row is drawn once it is listed.
row_shown() {
  grab "$dir/now.png" || return 1
  set -- $(grep '^rowrect ' "$dir/probe.txt")
  convert "$dir/now.png" -crop "$5x$6+$((X + $3))+$((Y + $4))" +repage "$dir/row.png" && drawn "$dir/row.png"
}
last_used_stored() { grep -qx 'StartupLayoutOption=1' "$settings" 2>/dev/null; }
at() { grep "^$1 " "$dir/probe.txt" | cut -d' ' -f2-; }
start_settings() {
  rm -rf "$dir/home/.config" "$dir/home/.local/share/KRVX"
  mkdir -p "$(dirname "$settings")"
  printf '[FSExplorerSettings]\nMostRecentPath=%s\n' "$dir/data" >"$settings"
}

# 1024 samples of a sine, 16-bit little-endian.
mkdir -p "$dir/data"
"$python" -c "
import math, struct, sys
sys.stdout.buffer.write(b''.join(struct.pack('<h', round(12000 * math.sin(2 * math.pi * 100.5 * i / 1024)))
                                 for i in range(1024)))" >"$dir/data/sine.bin" || fail "no sine file"

start_xvfb
start_settings # the probe starts from the same state
"$probe" sine.bin "$dir/arranged.png" >"$dir/probe.txt" 2>/dev/null || fail "probe failed"
convert "$dir/arranged.png" -resize 5% "$dir/arranged-small.png" || fail "no arranged window"
start_settings
start_gui "$dir/x.err"
[ "$WIDTH" = 1450 ] && [ "$HEIGHT" = 900 ] || fail "window $WIDTH x $HEIGHT"
xdotool windowfocus --sync "$win"
park
xdotool key F4 F4 F4
until_true $((2 * hung)) "F4 three times did not give Data Plot" arranged

# The explorer: its drop-down, the sine's row, its menu, "Plot [Int16]".
click $(at open)
until_true "$hung" "no explorer drop-down" windows_are 2
until_true "$hung" "the explorer did not list the sine" row_shown
click $(at row) 3
until_true "$hung" "no menu on the sine's row" windows_are 3
xdotool key Down Return
until_true "$hung" "the menu stayed open" windows_are 2
xdotool key Escape
until_true "$hung" "the explorer stayed open" windows_are 1
park
# The spectrum: the DSP box's list, "FFT Magn".
click $(at dsp)
until_true "$hung" "no DSP list" windows_are 2
click $(at fft)
until_true "$hung" "the DSP list stayed open" windows_are 1
park
until_true $((2 * hung)) "the sine is not in the item list and both plots" plotted
cp "$dir/now.png" "$shot" || fail "no screenshot kept"
echo "xvfb: Data Plot after F4 three times, the sine plotted from the explorer in the item list and both plots"

# Layout > Startup Layout > Last Used, by the keys a person would use.
click $(at layout)
until_true "$hung" "no Layout menu" windows_are 2
xdotool key Down Down Right
until_true "$hung" "no Startup Layout menu" windows_are 3
xdotool key Down Return
until_true "$hung" "Last Used was not stored" last_used_stored
until_true "$hung" "the Layout menu stayed open" windows_are 1
park
exit_gui "$dir/x.err"
grep -q '^\[MainWindowLastUsedLayout\]' "$settings" || fail "no last-used layout stored"

start_gui "$dir/x2.err"
until_true $((2 * hung)) "the second start did not come up in Data Plot" arranged
exit_gui "$dir/x2.err"
echo "xvfb: Last Used stored, File > Exit ended with status 0, the second start came up in Data Plot"
