#!/bin/sh
# The README quotes the example's files whole: the fenced block after the
# first line that names a file (as `examples/<example>/<file>`) is that file,
# line for line.
# usage: check_readme_example.sh <README.md> <example folder>
set -eu
readme="$1" dir="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for file in "$dir"/*; do
  name="examples/$(basename "$dir")/$(basename "$file")"
  awk -v name="\`$name\`" '
    !want && index($0, name) { want = 1; next }
    want && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme" > "$tmp/quoted"
  [ -s "$tmp/quoted" ] || { echo "$readme quotes no $name"; exit 1; }
  diff -u "$file" "$tmp/quoted" || { echo "$readme quotes $name otherwise"; exit 1; }
done
echo "$readme quotes every file of $dir as it is"
