#!/usr/bin/env bash
# Runs a command on a D-Bus session of its own, so that the desktop settings
# store it meets (dconf, started by the bus on first use) writes into a
# throwaway folder and never into the user's settings.
set -uo pipefail

ROOT=$(mktemp -d /tmp/kelvrin-settings-XXXXXX)
chmod 700 "$ROOT"
trap 'rm -rf "$ROOT"' EXIT

export HOME="$ROOT/home"
export XDG_CONFIG_HOME="$ROOT/config"
export XDG_CACHE_HOME="$ROOT/cache"
export XDG_RUNTIME_DIR="$ROOT/runtime"
export GSETTINGS_BACKEND=dconf
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

dbus-run-session -- "$@"
