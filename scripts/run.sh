#!/usr/bin/env bash
# Installs what is missing, builds and starts Kelvrin. Arguments go to the app.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec "${KELVRIN_BUILD_DIR:-build}/Sources/kelvrin" "$@"
