#!/bin/sh
# Checks that the shared library exports exactly the listed ZYN_* device
# operations: none missing, none besides them.
# usage: check_device_exports.sh <libzyn.so> <expected list>
set -eu
lib="$1"
expected="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
nm -D --defined-only "$lib" | awk 'NF >= 3 { print $3 }' | grep '^ZYN_' | sort -u > "$tmp/actual"
grep -v '^#' "$expected" | sort -u > "$tmp/expected"
if ! diff -u "$tmp/expected" "$tmp/actual" > "$tmp/diff"; then
  echo "ZYN_* exports differ from $expected (- missing, + unexpected):"
  grep '^[-+]ZYN_' "$tmp/diff" || true
  exit 1
fi
echo "$(wc -l < "$tmp/actual") ZYN_* device operations exported"
