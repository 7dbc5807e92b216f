#!/usr/bin/env bash
# Installs what is missing, builds, starts the test-time services and runs the
# whole suite. Extra arguments go to CTest ("scripts/test.sh -L audio").
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
bash scripts/build.sh
BUILD_DIR=${KELVRIN_BUILD_DIR:-build}
exec dbus-run-session -- bash scripts/with-test-services.sh \
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "${KELVRIN_JOBS:-$(nproc)}" "$@"
