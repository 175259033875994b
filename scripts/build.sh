#!/bin/sh
# Configures and builds. BUILD_DIR (default build) and extra cmake arguments
# may be given: scripts/build.sh -DZYN_SANITIZE=ON
set -eu
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja "$@"
cmake --build "$BUILD_DIR" -j "$(nproc)"
