#!/bin/sh
# Checks that the shared library exports exactly the listed functions of one
# family (by default the ZYN_* device operations): none missing, none besides
# them.
# usage: check_device_exports.sh <libzyn.so> <expected list> [prefix]
set -eu
lib="$1"
expected="$2"
prefix="${3:-ZYN_}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
nm -D --defined-only "$lib" | awk 'NF >= 3 { print $3 }' | grep "^$prefix" | sort -u > "$tmp/actual" || true
grep -v '^#' "$expected" | sort -u > "$tmp/expected"
if ! diff -u "$tmp/expected" "$tmp/actual" > "$tmp/diff"; then
  echo "$prefix* exports differ from $expected (- missing, + unexpected):"
  grep "^[-+]$prefix" "$tmp/diff" || true
  exit 1
fi
echo "$(wc -l < "$tmp/actual") $prefix* functions exported"
