#!/usr/bin/env bash
# Installs what is missing, builds the app and the stand-in, and starts Kelvrin.
# Arguments go to the app.
#
# With KELVRIN_BACKEND_URL unset there is no backend to talk to: the local
# stand-in services are started for the run (on 127.0.0.1), every unset
# KELVRIN_* address points at them, and the app keeps its data, settings and
# secrets apart from a real installation's. The stand-in stops with the app;
# its signing secret, its sessions and (on a machine without a keyring) its
# keyring stay in its own state folder, so a sign-in lasts across runs.
# Services the desktop normally provides (session bus, secret service, audio
# server, display) are used when present and answering, and started for the
# run when not, whichever backend the app uses; those keep to the run's own
# folder. A run that finds the app already running on its data folder hands
# over to it before it starts anything.
#
# The app runs in a session of its own, away from the terminal: each
# termination request this command gets (Ctrl+C, SIGTERM, a closed terminal)
# reaches the app once, from here, so it quits in order and a second Ctrl+C
# still ends it at once. Every service started here runs in a session of its
# own as well, stays up until the app has quit and is stopped however the app
# ended. Nothing outlives the command: a watcher of its own session waits for
# it to end, however it ends (kill -9 included), then quits the app, stops the
# services and the build, and removes the run folder. The command exits with
# the app's status.
#
# Environment:
#   KELVRIN_BUILD_DIR      build folder (default: build)
#   KELVRIN_RUN_NO_BUILD=1 start what the build folder holds, without
#                          installing or building anything first
#   KELVRIN_JOBS, CMAKE_BUILD_PARALLEL_LEVEL
#                          how many compilers the build runs at once (see
#                          scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/service-helpers.sh
BUILD_DIR=${KELVRIN_BUILD_DIR:-build}
APP="$BUILD_DIR/Sources/kelvrin"
STANDIN="$BUILD_DIR/StandIn/kelvrin-standin"

byte_length() { # byte_length <text>
    local LC_ALL=C
    echo "${#1}"
}

# The run's folder holds the sockets of the services it starts (the bus's,
# the keyring's, the audio server's, the app's own). A Unix socket's path
# holds 107 bytes at most, and an audio server's address no white space
# (PulseAudio reads a list of servers split at it): under a long TMPDIR, or
# one with a space, the folder goes to /tmp.
RUN_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/kelvrin-run-XXXXXX")
if (($(byte_length "$RUN_ROOT") > 56)) || [[ "$RUN_ROOT" == *[[:space:]]* ]]; then
    rmdir "$RUN_ROOT"
    RUN_ROOT=$(mktemp -d /tmp/kelvrin-run-XXXXXX)
fi
chmod 700 "$RUN_ROOT"
RUN_RUNTIME="$RUN_ROOT/runtime"
mkdir -m 700 "$RUN_RUNTIME"

# Stops what the run started: the app first (it quits in order on SIGTERM),
# then each process group still there (the services', the build's), then
# the run folder. It runs in the watcher, which this script's end wakes,
# however the script ended.
watch_run() { # watch_run <run folder>; reads "app PID", "group PID" and "ended PID" lines
    trap '' INT TERM HUP QUIT
    local line app= groups=() group deadline
    while IFS= read -r line; do
        case "$line" in
        "app "*) app=${line#app } ;;
        "group "*) groups+=("${line#group }") ;;
        # A group that ended by itself: its number may be given to another.
        "ended "*) for group in "${!groups[@]}"; do
                [[ "${groups[group]}" != "${line#ended }" ]] || unset 'groups[group]'
            done ;;
        esac
    done
    if [[ -n "$app" ]] && kill -0 "$app" 2>/dev/null; then
        kill -TERM "$app" 2>/dev/null || true
        deadline=$((SECONDS + 20))
        while kill -0 "$app" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
        kill -KILL -- "-$app" 2>/dev/null || true
    fi
    deadline=$((SECONDS + 5))
    for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done
    for group in "${groups[@]}"; do
        while kill -0 -- "-$group" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
        kill -KILL -- "-$group" 2>/dev/null || true
    done
    # A killed process still takes a moment to go, longer on a busy machine:
    # the command ends once they are all gone.
    deadline=$((SECONDS + 10))
    for group in "${groups[@]}"; do
        while kill -0 -- "-$group" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.05; done
    done
    rm -rf "$1"
}
# The watcher reads a pipe whose only writer is this script: every program
# started here gets it closed. In a session of its own, the terminal's
# signals never reach it.
exec {LIFELINE}> >(exec setsid bash -c "$(declare -f watch_run); watch_run \"\$1\"" kelvrin-run-watch "$RUN_ROOT")
WATCHER=$!

SERVICE_GROUPS=()
APP_PID=
stop_services() {
    # Nothing interrupts the stopping; it ends within a few seconds.
    trap '' INT TERM HUP
    exec {LIFELINE}>&-
    wait "$WATCHER" 2>/dev/null || true
}
trap stop_services EXIT

# Before the app runs, a termination request ends the run (the build, or the
# services started so far, are stopped on the way out). Once it runs, each
# request is passed on to it.
forward() { # forward <name> <number>
    [[ -n "$APP_PID" ]] || exit $((128 + $2))
    kill -s "$1" "$APP_PID" 2>/dev/null || true
}
trap 'forward INT 2' INT
trap 'forward TERM 15' TERM
# A closed terminal hangs up the run more than once (its shell passes the
# hangup on, and the kernel sends one of its own): only the first counts.
trap "trap '' HUP; forward HUP 1" HUP

start_service() { # start_service <log> <command...>
    local log=$1; shift
    setsid "$@" >"$log" 2>&1 {LIFELINE}>&- &
    SERVICE_GROUPS+=("$!")
    echo "group $!" >&"$LIFELINE"
}

case "${KELVRIN_RUN_NO_BUILD:-}" in
"" | 0 | no | false)
    # In the foreground: the package manager may ask for a password, and is
    # never interrupted halfway by this command.
    bash scripts/setup.sh
    # Only what the run needs: the test suite is scripts/test.sh's to build.
    echo "kelvrin: building the app and the stand-in in $BUILD_DIR (a first build takes several minutes)"
    # In a session of its own, which the watcher stops with the run however
    # the run ends: a termination request cuts this wait short and ends the
    # run, a kill -9 ends it as well. Its output still goes to the terminal.
    setsid bash scripts/build.sh kelvrin kelvrin-standin {LIFELINE}>&- &
    build=$!
    echo "group $build" >&"$LIFELINE"
    build_status=0
    wait "$build" || build_status=$?
    echo "ended $build" >&"$LIFELINE"
    ((build_status == 0)) || exit "$build_status"
    ;;
esac
for program in "$APP" "$STANDIN"; do
    [[ -x "$program" ]] || { echo "kelvrin: $program is missing; build it with scripts/build.sh" >&2; exit 1; }
done

bus_answers() {
    timeout 5 dbus-send --session --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetId >/dev/null 2>&1
}

# Waits until the service started last answers the check. A slow machine gets
# time while the service runs; one that ended is reported at once, in its
# own words.
wait_for_service() { # wait_for_service <name> <log> <command...>
    local name=$1 log=$2; shift 2
    local pid=${SERVICE_GROUPS[-1]} deadline=$((SECONDS + 60))
    until "$@" >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
            echo "kelvrin: $name did not start; it ended with:" >&2
            cat "$log" >&2
            exit 1
        fi
        if (( SECONDS >= deadline )); then
            echo "kelvrin: $name did not start within a minute; its output so far:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
}

# A stand-in run never touches the real login, settings or history: it keeps
# them in a state folder of its own.
use_standin_state() {
    STATE="${XDG_STATE_HOME:-$HOME/.local/state}/kelvrin-standin"
    # It holds the demo account's history, settings, keyring and sessions:
    # this user's alone, also where an earlier run made the folders open to
    # others.
    (umask 077 && mkdir -p "$STATE/data" "$STATE/config")
    chmod 700 "$STATE" "$STATE/data" "$STATE/config"
    # The app's own settings go there through a variable of its own: the XDG
    # config home stays the session's, where the app reads the desktop's own
    # settings (its keyboard shortcuts, which the desktop's dconf writes there).
    export XDG_DATA_HOME="$STATE/data" KELVRIN_CONFIG_HOME="$STATE/config"
    export KELVRIN_SECRET_PREFIX="standin-"
}

# A value as a D-Bus address holds it: bytes other than [-0-9A-Za-z_/.\*]
# written as %XX.
dbus_address_value() { # dbus_address_value <text>
    local LC_ALL=C text=$1 escaped= byte i
    for ((i = 0; i < ${#text}; i++)); do
        byte=${text:i:1}
        case "$byte" in
        [-0-9A-Za-z_/.\\*]) escaped+=$byte ;;
        *) printf -v byte '%%%02X' "'$byte"; escaped+=$byte ;;
        esac
    done
    printf '%s' "$escaped"
}

# Starts what the desktop would provide and does not here: the app needs
# them whichever backend it talks to.
start_desktop_services() {
    # Sockets of the services started here go into the run's own runtime
    # folder, never into the desktop's: there they would take over its
    # keyring's or audio server's, and remove them on the way out. Without
    # one at all, the run's folder is the app's runtime folder too.
    [[ -n "${XDG_RUNTIME_DIR:-}" ]] || export XDG_RUNTIME_DIR="$RUN_RUNTIME"

    # No session bus (a bare machine or a console), or one that does not
    # answer (an address left over from an earlier login, as after
    # re-attaching tmux or screen): a private one for the run.
    local own_bus=
    if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || ! bus_answers; then
        if [[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]]; then
            echo "kelvrin: the D-Bus session bus in DBUS_SESSION_BUS_ADDRESS does not answer; starting one for this run"
        else
            echo "kelvrin: no D-Bus session bus; starting one for this run"
        fi
        exec 3>"$RUN_ROOT/bus"
        XDG_RUNTIME_DIR="$RUN_RUNTIME" start_service "$RUN_ROOT/dbus.log" dbus-daemon --session --nofork --nopidfile \
            --address="unix:dir=$(dbus_address_value "$RUN_RUNTIME")" --print-address=3
        exec 3>&-
        wait_for_service D-Bus "$RUN_ROOT/dbus.log" test -s "$RUN_ROOT/bus"
        export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$RUN_ROOT/bus")"
        own_bus=1
    fi

    # A desktop's keyring may still be starting; on the run's own bus there
    # is none. The stand-in's keyring is kept in its state folder, so what
    # the app stored there (its sign-in) is there on the next run; any other
    # is thrown away with the run.
    local secrets=(dbus-send --session --print-reply --dest=org.freedesktop.DBus /
                   org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets)
    if [[ -n "$own_bus" ]] || ! wait_for 2 "${secrets[@]}"; then
        local keyring="$RUN_ROOT/keyring"
        if [[ -n "${STATE:-}" ]]; then
            keyring="$STATE/keyring"
            echo "kelvrin: no secret service; starting gnome-keyring on the stand-in's own keyring"
        else
            echo "kelvrin: no secret service; starting gnome-keyring on a throwaway keyring"
        fi
        (umask 077 && mkdir -p "$keyring")
        printf 'kelvrin-standin' | XDG_DATA_HOME="$keyring" XDG_RUNTIME_DIR="$RUN_RUNTIME" \
            setsid gnome-keyring-daemon --foreground --unlock --components=secrets \
            >"$RUN_ROOT/keyring.env" 2>"$RUN_ROOT/keyring.log" {LIFELINE}>&- &
        SERVICE_GROUPS+=("$!")
        echo "group $!" >&"$LIFELINE"
        wait_for_service gnome-keyring "$RUN_ROOT/keyring.log" "${secrets[@]}"
    fi

    local own_audio=
    if ! pactl info >/dev/null 2>&1; then
        echo "kelvrin: no audio server; starting PulseAudio with a null sink"
        XDG_RUNTIME_DIR="$RUN_RUNTIME" start_service "$RUN_ROOT/pulseaudio.log" \
            pulseaudio --daemonize=no --exit-idle-time=-1 -n \
            --load="module-native-protocol-unix" \
            --load="module-null-sink sink_name=kelvrin_speakers sink_properties=device.description=Speakers" \
            --load="module-null-sink sink_name=kelvrin_mic_in sink_properties=device.description=MicFeed" \
            --load="module-remap-source master=kelvrin_mic_in.monitor source_name=kelvrin_mic source_properties=device.description=Microphone"
        # The run folder's path holds no white space, which would split
        # this address in two.
        export PULSE_SERVER="unix:$RUN_RUNTIME/pulse/native"
        wait_for_service PulseAudio "$RUN_ROOT/pulseaudio.log" pactl info
        pactl set-default-sink kelvrin_speakers
        pactl set-default-source kelvrin_mic
        own_audio=1
    fi

    if [[ -z "${DISPLAY:-}" ]]; then
        echo "kelvrin: no display; starting Xvfb"
        # Only holders of a cookie in this private folder get in; without one the
        # server would admit every local account.
        export XAUTHORITY="$RUN_ROOT/Xauthority"
        new_x_cookie "$XAUTHORITY"
        exec 3>"$RUN_ROOT/display"
        start_service "$RUN_ROOT/xvfb.log" Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1600x1000x24
        exec 3>&-
        wait_for_service Xvfb "$RUN_ROOT/xvfb.log" test -s "$RUN_ROOT/display"
        export DISPLAY=":$(head -n1 "$RUN_ROOT/display")"
        # A bare display has no window manager: every window would sit at
        # 0,0 over the last one (the overlay over the welcome window's
        # buttons), none could be moved and none would come up above the
        # overlay. openbox, light and installed with the app, manages it;
        # the app connects once it does (Qt reads whether windows are
        # managed when it connects).
        if command -v openbox >/dev/null; then
            # openbox splits its startup command as a plain shell would (no
            # $'...' quoting): the path, spaces and accents and all, goes in
            # through the environment.
            local managed="$RUN_ROOT/window-manager-ready"
            KELVRIN_WM_READY="$managed" start_service "$RUN_ROOT/openbox.log" \
                openbox --sm-disable --startup 'sh -c '\''touch "$KELVRIN_WM_READY"'\'
            wait_for_service openbox "$RUN_ROOT/openbox.log" test -e "$managed"
        else
            echo "kelvrin: openbox is not installed, so the display has no window manager: windows open at the top left, over each other, and cannot be moved (sudo apt-get install openbox)"
        fi
        # A VNC server admits whoever reaches its port, which every local
        # account can: the live view asks for a password kept beside the
        # cookie. VNC reads eight characters of it.
        local password="$RUN_ROOT/vnc-password" word
        word=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
        (umask 077 && printf '%s\n' "${word:0:8}" >"$password")
        # Nobody sees this display: say how to look at it, in commands that
        # work as pasted whatever the folder's name holds.
        local cookie_word password_word
        printf -v cookie_word '%q' "$XAUTHORITY"
        printf -v password_word '%q' "$password"
        echo "kelvrin: the app shows on display $DISPLAY, cookie in $XAUTHORITY; to look at it:"
        echo "kelvrin:   DISPLAY=$DISPLAY XAUTHORITY=$cookie_word xwd -root -silent | convert xwd:- screen.png"
        echo "kelvrin:   or watch it live: x11vnc -display $DISPLAY -auth $cookie_word -passwdfile $password_word -localhost -once"
        echo "kelvrin:   then a VNC viewer on localhost:5900 (or the port x11vnc names), with the password in $password"
        command -v x11vnc >/dev/null || echo "kelvrin:   (x11vnc is not installed: sudo apt-get install x11vnc)"
    fi
    if [[ -n "$own_audio" ]]; then
        local server_word
        printf -v server_word '%q' "$PULSE_SERVER"
        echo "kelvrin: audio server $PULSE_SERVER; the microphone hears what plays into kelvrin_mic_in:"
        echo "kelvrin:   PULSE_SERVER=$server_word paplay -d kelvrin_mic_in speech.wav   (system audio: -d kelvrin_speakers)"
    fi
}

# The stand-in's signing secret, made on its first run and kept in its state
# folder: the app verifies what the stand-in signs with it, so a secret of
# each run's own would undo the sign-in of the run before.
standin_secret() {
    local file="$STATE/signing-secret" secret=
    [[ -f "$file" ]] && secret=$(head -n1 "$file")
    if [[ ! "$secret" =~ ^[A-Za-z0-9]{16,}$ ]]; then
        secret=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
        (umask 077 && printf '%s\n' "$secret" >"$file.new")
        mv -f "$file.new" "$file"
    fi
    chmod 600 "$file"
    printf '%s' "$secret"
}

start_standin() {
    local secret code account base
    secret=$(standin_secret)
    code=${KELVRIN_STANDIN_CODE:-123456}
    account=${KELVRIN_STANDIN_ACCOUNT:-user@example.com}
    # The secret goes through the environment: a command line is visible to every user.
    COACHING_PROFILE_SIGNING_SECRET="$secret" start_service "$RUN_ROOT/standin.log" \
        "$STANDIN" --code "$code" --account "$account" --keep-sessions "$STATE/sessions.json"
    wait_for_service "the stand-in" "$RUN_ROOT/standin.log" grep -q "listening on" "$RUN_ROOT/standin.log"
    base=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$RUN_ROOT/standin.log" | head -n1)
    base=${base%/}
    export KELVRIN_BACKEND_URL="$base"
    export KELVRIN_AUTH_URL="${KELVRIN_AUTH_URL:-$base}"
    export KELVRIN_AUTH_KEY="${KELVRIN_AUTH_KEY:-$(sed -n 's/.*KELVRIN_AUTH_KEY=\(.*\)/\1/p' "$RUN_ROOT/standin.log" | head -n1)}"
    export KELVRIN_REALTIME_URL="${KELVRIN_REALTIME_URL:-${base/http:/ws:}}"
    export KELVRIN_UPDATE_FEED_URL="${KELVRIN_UPDATE_FEED_URL:-$base/updates/feed.json}"
    export KELVRIN_NEWS_RSS_URL="${KELVRIN_NEWS_RSS_URL:-$base}"
    export KELVRIN_SEC_SEARCH_URL="${KELVRIN_SEC_SEARCH_URL:-$base}"
    export COACHING_PROFILE_SIGNING_SECRET="$secret"

    echo "kelvrin: no KELVRIN_BACKEND_URL; using the local stand-in at $base — sign in as $account with code $code"
}

STATE=
[[ -n "${KELVRIN_BACKEND_URL:-}" ]] || use_standin_state

# An app already running on this data folder is found before anything
# starts: the app hands over to it, which needs no display or service, and
# exits 0 (1 when it does not answer). It exits 3, having done nothing, when
# none runs or it is asked for the self-test, which runs with the services.
handed_over=0
KELVRIN_HAND_OVER_ONLY=1 "$APP" "$@" {LIFELINE}>&- || handed_over=$?
((handed_over == 3)) || exit "$handed_over"

start_desktop_services
if [[ -n "$STATE" ]]; then
    start_standin
fi

# Its output still goes to the terminal.
setsid "$APP" "$@" {LIFELINE}>&- &
APP_PID=$!
echo "app $APP_PID" >&"$LIFELINE"
# A signal cuts a wait short (it then says 128 + the signal's number), and
# so may one that came just before it: wait while the app is there.
while kill -0 "$APP_PID" 2>/dev/null; do
    wait "$APP_PID" || true
done
# The shell has collected the app by now and keeps its status: this wait
# says how it ended.
status=0
wait "$APP_PID" || status=$?
exit "$status"
