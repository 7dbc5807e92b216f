#!/usr/bin/env bash
# Configures and builds into build/ (or $KELVRIN_BUILD_DIR): every target, or
# only the targets given ("scripts/build.sh kelvrin kelvrin-standin").
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KELVRIN_BUILD_DIR:-build}
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KELVRIN_CMAKE_ARGS:-}
fi
targets=()
(($# > 0)) && targets=(--target "$@")
cmake --build "$BUILD_DIR" --parallel "${KELVRIN_JOBS:-$(nproc)}" "${targets[@]}"
