#!/usr/bin/env bash
# Installs what is missing, builds, starts the test-time services and runs the
# whole suite. Extra arguments go to CTest ("scripts/test.sh -L audio").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
bash scripts/build.sh
BUILD_DIR=${KELVRIN_BUILD_DIR:-build}
# Only read by a sanitizer build (KELVRIN_CMAKE_ARGS=-DKELVRIN_SANITIZE=ON):
# leaks are reported, except the few inside system libraries listed in the
# suppression file. The areas whose suppressions need whole stacks of system
# libraries turn the slow unwinder on for themselves (WHOLE_STACKS).
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$PWD/Tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
exec dbus-run-session -- bash scripts/with-test-services.sh \
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${KELVRIN_JOBS:-$(nproc)}" "$@"
