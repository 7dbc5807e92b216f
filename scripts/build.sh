#!/usr/bin/env bash
# Configures and builds into build/ (or $KELVRIN_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KELVRIN_BUILD_DIR:-build}
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KELVRIN_CMAKE_ARGS:-}
fi
cmake --build "$BUILD_DIR" --parallel "${KELVRIN_JOBS:-$(nproc)}"
