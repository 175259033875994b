#!/bin/sh
# Installs the build dependencies (scripts/install-deps.sh) and builds
# everything into build/.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
exec ./scripts/build.sh "$@"
