#!/bin/sh
# Fails when the shared library exports a symbol outside the C families of
# its interface and the log-name functions, or misses one of the control
# unit's functions.
set -eu
lib="$1"
syms=$(nm -D --defined-only "$lib" | awk '{print $3}')
stray=$(printf '%s\n' "$syms" | grep -Ev '^(CreateZYNControlUnit|DeleteZYNControlUnit|unpack10to16|ZYN[A-Za-z0-9]*_[A-Za-z0-9_]+|RXT23_[A-Za-z0-9_]+|VexloAA_[A-Za-z0-9_]+|BKU_[A-Za-z0-9_]+|_ZN10LogHelpers(9Stringify|10Capitalize)[A-Za-z0-9_]+)$' || true)
if [ -n "$stray" ]; then
  echo "exported outside the interface:"; printf '%s\n' "$stray"; exit 1
fi
for f in CreateZYNControlUnit DeleteZYNControlUnit ZYNAPI_GetRevision ZYNAPI_ValidateVersion ZYNAPI_GetObjectSize \
         ZYNControlUnit_GetZYN ZYNControlUnit_NofEXT ZYNControlUnit_DeleteZYN504 ZYNControlUnit_PlotAssist unpack10to16; do
  printf '%s\n' "$syms" | grep -qx "$f" || { echo "not exported: $f"; exit 1; }
done
printf '%s\n' "$syms" | grep -q '^_ZN10LogHelpers9Stringify' || { echo "not exported: LogHelpers::Stringify"; exit 1; }
if printf '%s\n' "$syms" | grep -qx ZYNControlUnit_DeleteVexloAA; then
  echo "ZYNControlUnit_DeleteVexloAA is not part of the interface"; exit 1
fi
