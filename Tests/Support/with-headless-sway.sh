#!/usr/bin/env bash
# Runs a command in a Wayland session of its own: sway on a headless output
# (with XWayland, where the app's windows live as on GNOME), PipeWire, and a
# private D-Bus session whose desktop portal (xdg-desktop-portal with the
# wlroots backend) takes screenshots of that output. Everything started here
# is stopped on exit.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/service-helpers.sh"

ROOT=$(mktemp -d /tmp/kelvrin-sway-XXXXXX)
chmod 755 "$ROOT"
cleanup() {
    stop_started
    rm -rf "$ROOT"
}
trap cleanup EXIT

# sway refuses to run as root: as root it runs as nobody, in folders of its own.
COMPOSITOR_RUNTIME="$ROOT/compositor"
mkdir -m 700 -p "$COMPOSITOR_RUNTIME" "$ROOT/compositor-home"
AS_USER=()
if [[ $(id -u) -eq 0 ]]; then
    chown 65534:65534 "$COMPOSITOR_RUNTIME" "$ROOT/compositor-home"
    AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

# The desktop's colour: what a picture shows where no window is. XWayland
# admits the compositor's user only: the tests' user (root) is let in by name.
cat >"$ROOT/sway.config" <<CONFIG
xwayland enable
output * bg ${KELVRIN_TEST_DESKTOP_COLOR:-#204080} solid_color
exec sh -c 'xhost +si:localuser:$(id -un) >/dev/null && echo "\$DISPLAY" > "$COMPOSITOR_RUNTIME/display.tmp" && mv "$COMPOSITOR_RUNTIME/display.tmp" "$COMPOSITOR_RUNTIME/display"'
CONFIG
chmod 644 "$ROOT/sway.config"

env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$COMPOSITOR_RUNTIME" HOME="$ROOT/compositor-home" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${AS_USER[@]}" sway -c "$ROOT/sway.config" >"$ROOT/sway.log" 2>&1 &
PIDS+=($!)
if ! wait_for 20 test -s "$COMPOSITOR_RUNTIME/display"; then
    echo "sway did not start:" >&2
    cat "$ROOT/sway.log" >&2
    exit 1
fi
WAYLAND_SOCKET=$(cd "$COMPOSITOR_RUNTIME" && ls wayland-[0-9]* 2>/dev/null | grep -v lock | head -n1)
export WAYLAND_DISPLAY="$COMPOSITOR_RUNTIME/$WAYLAND_SOCKET"
export DISPLAY=$(cat "$COMPOSITOR_RUNTIME/display")
# The compositor's own interface, for tests that ask it how it shows a window.
export SWAYSOCK=$(ls "$COMPOSITOR_RUNTIME"/sway-ipc.*.sock 2>/dev/null | head -n1)
export XDG_CURRENT_DESKTOP=sway
export XDG_SESSION_TYPE=wayland
export QT_QPA_PLATFORM=xcb

# This side's own runtime folder, for PipeWire and the portal.
export XDG_RUNTIME_DIR="$ROOT/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS

# The wlroots portal will not start without PipeWire (for screen casts).
pipewire >"$ROOT/pipewire.log" 2>&1 &
PIDS+=($!)
if ! wait_for 10 test -S "$XDG_RUNTIME_DIR/pipewire-0"; then
    echo "pipewire did not start:" >&2
    cat "$ROOT/pipewire.log" >&2
    exit 1
fi

dbus-run-session -- "$@"
