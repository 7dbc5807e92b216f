#!/usr/bin/env bash
# Runs a command with the services the tests meet for real: a Secret Service
# (gnome-keyring on the private D-Bus session this script is started in), a
# PulseAudio server with null devices, and an Xvfb display. Everything started
# here is stopped on exit, whether the command passed or not.
set -uo pipefail

if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
    echo "with-test-services.sh must run inside dbus-run-session" >&2
    exit 2
fi

source "$(dirname "${BASH_SOURCE[0]}")/service-helpers.sh"

SERVICE_ROOT=$(mktemp -d /tmp/kelvrin-services-XXXXXX)
chmod 700 "$SERVICE_ROOT"

cleanup() {
    if [[ -n "${PULSE_SERVER_PID:-}" ]]; then
        pactl exit >/dev/null 2>&1 || true
    fi
    stop_started
    rm -rf "$SERVICE_ROOT"
}
trap cleanup EXIT

# The services keep their state in throwaway folders, never in the user's.
export HOME="$SERVICE_ROOT/home"
export XDG_RUNTIME_DIR="$SERVICE_ROOT/runtime"
export XDG_DATA_HOME="$SERVICE_ROOT/data"
export XDG_CONFIG_HOME="$SERVICE_ROOT/config"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# Secret Service. The password must not be empty, or the daemon asks a GUI prompter.
eval "$(printf 'kelvrin-test' | gnome-keyring-daemon --unlock --components=secrets)"
[[ -n "${GNOME_KEYRING_PID:-}" ]] && PIDS+=("$GNOME_KEYRING_PID")
if ! wait_for 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets; then
    echo "gnome-keyring did not start" >&2
    exit 1
fi

# Audio server: a null sink as the speakers (its monitor is "system audio"), and a
# second null sink whose monitor is remapped into a source that acts as the
# microphone, so tests can play into both.
export KELVRIN_TEST_SPEAKERS_SINK=kelvrin_speakers
export KELVRIN_TEST_MIC_SINK=kelvrin_mic_in
export KELVRIN_TEST_MIC_SOURCE=kelvrin_mic
pulseaudio --daemonize=no --exit-idle-time=-1 -n --disable-shm=false \
    --load="module-native-protocol-unix" \
    --load="module-null-sink sink_name=$KELVRIN_TEST_SPEAKERS_SINK sink_properties=device.description=Speakers" \
    --load="module-null-sink sink_name=$KELVRIN_TEST_MIC_SINK sink_properties=device.description=MicFeed" \
    --load="module-remap-source master=$KELVRIN_TEST_MIC_SINK.monitor source_name=$KELVRIN_TEST_MIC_SOURCE source_properties=device.description=TestMicrophone" \
    >"$SERVICE_ROOT/pulseaudio.log" 2>&1 &
PULSE_SERVER_PID=$!
PIDS+=("$PULSE_SERVER_PID")
if ! wait_for 10 pactl info; then
    echo "PulseAudio did not start:" >&2
    cat "$SERVICE_ROOT/pulseaudio.log" >&2
    exit 1
fi
pactl set-default-sink "$KELVRIN_TEST_SPEAKERS_SINK"
pactl set-default-source "$KELVRIN_TEST_MIC_SOURCE"

# X display for window tests and screen grabs. The display number must be
# unique on the machine: Xvfb also listens on the abstract socket (shared by
# every run, whatever its /tmp), whose bind fails for a number in use, so a
# second run moves on to the next number. With only the socket file, runs
# could take the same number and remove each other's socket on exit.
# -noreset: the server would otherwise reset whenever its last client leaves,
# refusing a test process that connects in that moment.
# Only holders of the cookie in this private folder get in; without -auth the
# server would admit every local account.
export XAUTHORITY="$SERVICE_ROOT/Xauthority"
new_x_cookie "$XAUTHORITY" || { echo "xauth could not write the display's cookie" >&2; exit 1; }
exec 3>"$SERVICE_ROOT/display"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -noreset -nolisten tcp -screen 0 1600x1000x24 >"$SERVICE_ROOT/xvfb.log" 2>&1 &
PIDS+=("$!")
exec 3>&-
if ! wait_for 10 test -s "$SERVICE_ROOT/display"; then
    echo "Xvfb did not start:" >&2
    cat "$SERVICE_ROOT/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$SERVICE_ROOT/display")"
# The tests run on this private X display, not in the developer's own
# session: a Wayland session's variables would make the app refuse screen grabs.
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=x11

"$@"
