#!/usr/bin/env bash
# Configures and builds into build/ (or $KELVRIN_BUILD_DIR): every target, or
# only the targets given ("scripts/build.sh kelvrin kelvrin-standin").
#
# How many compilers run at once: KELVRIN_JOBS when set, else CMake's own
# CMAKE_BUILD_PARALLEL_LEVEL, else one per core. A lower number keeps a
# machine that is busy with other work responsive.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KELVRIN_BUILD_DIR:-build}
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${KELVRIN_CMAKE_ARGS:-}
fi
arguments=(--build "$BUILD_DIR")
if [[ -n "${KELVRIN_JOBS:-}" ]]; then
    arguments+=(--parallel "$KELVRIN_JOBS")
elif [[ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]]; then
    arguments+=(--parallel "$(nproc)")
fi # else cmake reads CMAKE_BUILD_PARALLEL_LEVEL itself
(($# > 0)) && arguments+=(--target "$@")
cmake "${arguments[@]}"
