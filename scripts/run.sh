#!/usr/bin/env bash
# Installs what is missing, builds and starts Kelvrin. Arguments go to the app.
#
# With KELVRIN_BACKEND_URL unset there is no backend to talk to: the local
# stand-in services are started for the run (on 127.0.0.1), every unset
# KELVRIN_* address points at them, and the app keeps its data, settings and
# secrets apart from a real installation's. The stand-in stops with the app.
# Services the desktop normally provides (session bus, secret service, audio
# server, display) are used when present and started for the run when not.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh >/dev/null
BUILD_DIR=${KELVRIN_BUILD_DIR:-build}
APP="$BUILD_DIR/Sources/kelvrin"
STANDIN="$BUILD_DIR/StandIn/kelvrin-standin"

if [[ -n "${KELVRIN_BACKEND_URL:-}" ]]; then
    exec "$APP" "$@"
fi

# No session bus (a bare machine or a console): run inside a private one.
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" && -z "${KELVRIN_RUN_IN_BUS:-}" ]]; then
    echo "kelvrin: no D-Bus session bus; starting one for this run"
    KELVRIN_RUN_IN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

RUN_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/kelvrin-run-XXXXXX")
chmod 700 "$RUN_ROOT"
PIDS=()
cleanup() {
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    [[ -n "${STARTED_PULSE:-}" ]] && pactl exit >/dev/null 2>&1 || true
    rm -rf "$RUN_ROOT"
}
trap cleanup EXIT
# Services started here run in sessions of their own, so that Ctrl+C in the
# terminal reaches only the app (and this script): they stay up while the app
# quits and are stopped after it.
wait_for() { # wait_for <seconds> <command...>
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        (( SECONDS >= deadline )) && return 1
        sleep 0.1
    done
}

# Writes an X authorization file (0600, as xauth makes it) with one fresh
# cookie for any display number: a server started with -auth on it admits
# only those who can read the file.
new_x_cookie() { # new_x_cookie <file>
    local magic=4d49542d4d414749432d434f4f4b49452d31 # "MIT-MAGIC-COOKIE-1"
    echo "ffff 0000  0000  0012 $magic 0010 $(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" \
        | xauth -q -f "$1" nmerge - 2>/dev/null
    [[ -s "$1" ]]
}

# A stand-in run never touches the real login, settings or history.
STATE="${XDG_STATE_HOME:-$HOME/.local/state}/kelvrin-standin"
# It holds the demo account's history and settings: this user's alone, also
# where an earlier run made the folders open to others.
(umask 077 && mkdir -p "$STATE/data" "$STATE/config")
chmod 700 "$STATE" "$STATE/data" "$STATE/config"
export XDG_DATA_HOME="$STATE/data" XDG_CONFIG_HOME="$STATE/config"
export KELVRIN_SECRET_PREFIX="standin-"

if ! wait_for 2 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets; then
    echo "kelvrin: no secret service; starting gnome-keyring on a throwaway keyring"
    mkdir -p "$RUN_ROOT/keyring"
    eval "$(printf 'kelvrin-standin' | XDG_DATA_HOME="$RUN_ROOT/keyring" setsid gnome-keyring-daemon --unlock --components=secrets)"
    [[ -n "${GNOME_KEYRING_PID:-}" ]] && PIDS+=("$GNOME_KEYRING_PID")
fi

if ! pactl info >/dev/null 2>&1; then
    echo "kelvrin: no audio server; starting PulseAudio with a null sink"
    export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$RUN_ROOT/runtime}"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    setsid pulseaudio --daemonize=no --exit-idle-time=-1 -n \
        --load="module-native-protocol-unix" \
        --load="module-null-sink sink_name=kelvrin_speakers sink_properties=device.description=Speakers" \
        --load="module-null-sink sink_name=kelvrin_mic_in sink_properties=device.description=MicFeed" \
        --load="module-remap-source master=kelvrin_mic_in.monitor source_name=kelvrin_mic source_properties=device.description=Microphone" \
        >"$RUN_ROOT/pulseaudio.log" 2>&1 &
    PIDS+=("$!")
    STARTED_PULSE=1
    wait_for 10 pactl info || { echo "kelvrin: PulseAudio did not start" >&2; cat "$RUN_ROOT/pulseaudio.log" >&2; exit 1; }
    pactl set-default-sink kelvrin_speakers
    pactl set-default-source kelvrin_mic
fi

if [[ -z "${DISPLAY:-}" ]]; then
    echo "kelvrin: no display; starting Xvfb"
    # Only holders of a cookie in this private folder get in; without one the
    # server would admit every local account.
    export XAUTHORITY="$RUN_ROOT/Xauthority"
    new_x_cookie "$XAUTHORITY"
    exec 3>"$RUN_ROOT/display"
    setsid Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1600x1000x24 >"$RUN_ROOT/xvfb.log" 2>&1 &
    PIDS+=("$!")
    exec 3>&-
    wait_for 10 test -s "$RUN_ROOT/display" || { echo "kelvrin: Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(head -n1 "$RUN_ROOT/display")"
fi

SECRET=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
CODE=${KELVRIN_STANDIN_CODE:-123456}
ACCOUNT=${KELVRIN_STANDIN_ACCOUNT:-user@example.com}
# The secret goes through the environment: a command line is visible to every user.
COACHING_PROFILE_SIGNING_SECRET="$SECRET" setsid "$STANDIN" --code "$CODE" --account "$ACCOUNT" >"$RUN_ROOT/standin.log" 2>&1 &
PIDS+=("$!")
wait_for 10 grep -q "listening on" "$RUN_ROOT/standin.log" || { echo "kelvrin: the stand-in did not start" >&2; cat "$RUN_ROOT/standin.log" >&2; exit 1; }
BASE=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$RUN_ROOT/standin.log" | head -n1)
BASE=${BASE%/}
export KELVRIN_BACKEND_URL="$BASE"
export KELVRIN_AUTH_URL="${KELVRIN_AUTH_URL:-$BASE}"
export KELVRIN_AUTH_KEY="${KELVRIN_AUTH_KEY:-$(sed -n 's/.*KELVRIN_AUTH_KEY=\(.*\)/\1/p' "$RUN_ROOT/standin.log" | head -n1)}"
export KELVRIN_REALTIME_URL="${KELVRIN_REALTIME_URL:-${BASE/http:/ws:}}"
export KELVRIN_UPDATE_FEED_URL="${KELVRIN_UPDATE_FEED_URL:-$BASE/updates/feed.json}"
export KELVRIN_NEWS_RSS_URL="${KELVRIN_NEWS_RSS_URL:-$BASE}"
export KELVRIN_SEC_SEARCH_URL="${KELVRIN_SEC_SEARCH_URL:-$BASE}"
export COACHING_PROFILE_SIGNING_SECRET="$SECRET"

echo "kelvrin: no KELVRIN_BACKEND_URL; using the local stand-in at $BASE — sign in as $ACCOUNT with code $CODE"
"$APP" "$@" &
APP_PID=$!
forward() { SIGNALLED=1; kill -TERM "$APP_PID" 2>/dev/null || true; }
trap forward INT TERM HUP
status=0
wait "$APP_PID" || status=$?
# A signal interrupts the wait (its status is then the signal's, not the
# app's): wait again for the app's own exit status, which the shell keeps
# even when the app has already quit. 127: that status was the first wait's.
while [[ -n "${SIGNALLED:-}" ]]; do
    SIGNALLED=
    again=0
    wait "$APP_PID" || again=$?
    (( again != 127 )) && status=$again
done
exit "$status"
