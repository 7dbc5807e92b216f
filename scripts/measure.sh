#!/usr/bin/env bash
# Measures what Kelvrin costs, side by side in one run, and prints one table.
#
#   scripts/measure.sh                 (after scripts/build.sh)
#
# Figures (each from a function below; add a function and a call for more):
#   - the app itself (build/Sources/kelvrin, as scripts/run.sh starts it),
#     signed in to the stand-in services under a private Xvfb display with a
#     window manager: resident memory (RSS and PSS) idle and after the
#     listening window, CPU over the window while speech plays into both
#     channels (the overlay showing live lines), time from spawn to the panel
#     mapped and from the show/hide hot key (sent through XTEST, no helper
#     process started) to the overlay mapped;
#   - beside each, the same figure for a bare Qt Widgets program
#     (kelvrin-bare-widgets) and for two bare PulseAudio record streams (parec)
#     in the app's format (24 kHz mono float, 100 ms fragments), one per
#     channel, all in the same window; and the ratio, the figure that holds
#     from machine to machine;
#   - capture plus streaming alone: kelvrin-listen-load capturing both channels
#     and streaming them to a stand-in realtime service over loopback.
#
# It runs inside a private D-Bus session with a throwaway keyring, its own
# audio server, display and settings: nothing of the user's is touched.
#
# Environment:
#   KELVRIN_BUILD_DIR          build folder (default: build)
#   KELVRIN_MEASURE_SECONDS    length of the measured window (default: 60)
#   KELVRIN_MEASURE_WARMUP     seconds before the window opens (default: 5)
#   KELVRIN_MEASURE_SESSION_AUDIO=1   use the session's audio server instead of
#                              a private one with null devices
#   KELVRIN_MEASURE_SPAWNS     app and bare-program starts timed (default: 3)
#   KELVRIN_MEASURE_HOTKEY_ROUNDS  hide/show rounds of the hot key (default: 9)
#   KELVRIN_MEASURE_SHOT       save a PNG of the display after the window here
#
#   scripts/measure.sh --environment-only COMMAND...   runs COMMAND in the
#   same private, signed-in environment instead (for profiling by hand)
set -euo pipefail
cd "$(dirname "$0")/.."

# The app's sign-in goes to a keyring: never the user's.
if [[ -z "${KELVRIN_MEASURE_IN_BUS:-}" ]]; then
    KELVRIN_MEASURE_IN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

BUILD_DIR=${KELVRIN_BUILD_DIR:-build}
WINDOW=${KELVRIN_MEASURE_SECONDS:-60}
WARMUP=${KELVRIN_MEASURE_WARMUP:-5}
LOAD_BIN="$BUILD_DIR/bench/kelvrin-listen-load"
APP_BIN="$BUILD_DIR/Sources/kelvrin"
STANDIN_BIN="$BUILD_DIR/StandIn/kelvrin-standin"
SIGN_IN_BIN="$BUILD_DIR/bench/kelvrin-sign-in"
MAP_WATCH_BIN="$BUILD_DIR/bench/kelvrin-map-watch"
BARE_QT_BIN="$BUILD_DIR/bench/kelvrin-bare-widgets"
SPAWNS=${KELVRIN_MEASURE_SPAWNS:-3}
HOTKEY_ROUNDS=${KELVRIN_MEASURE_HOTKEY_ROUNDS:-9}

WORK=$(mktemp -d /tmp/kelvrin-measure-XXXXXX)
chmod 700 "$WORK"
source scripts/service-helpers.sh

cleanup() {
    stop_started
    rm -rf "$WORK"
}
trap cleanup EXIT

die() { echo "measure.sh: $*" >&2; exit 1; }

# ---- Table -------------------------------------------------------------------

ROWS=()
add_row() { # add_row <figure> <kelvrin> <bare Qt> <bare streams> <ratio> <accepted figure or note>
    local IFS=$'\t'
    ROWS+=("$*")
}

print_table() {
    local format='%-34s %12s %12s %12s %8s  %s\n'
    printf "\n$format" "figure" "kelvrin" "bare Qt" "2 bare recs" "ratio" "accepted / note"
    printf "$format" "----------------------------------" "------------" "------------" "------------" "--------" "-----------"
    local row figure app qt streams ratio note
    for row in "${ROWS[@]}"; do
        IFS=$'\t' read -r figure app qt streams ratio note <<<"$row"
        printf "$format" "$figure" "$app" "$qt" "$streams" "$ratio" "$note"
    done
}

ratio_of() { # ratio_of <a> <b>: a / b, as "1.23x"
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "n/a" }'
}

# ---- CPU accounting ------------------------------------------------------------

# CPU time of a process in nanoseconds: the sum over its threads' scheduler
# statistics (nanosecond resolution), else utime+stime from /proc/PID/stat.
cpu_ns() {
    local pid=$1 total=0 task value
    if [[ -r /proc/$pid/schedstat ]]; then
        for task in /proc/"$pid"/task/*/schedstat; do
            read -r value _ <"$task" 2>/dev/null || continue
            total=$((total + value))
        done
        echo "$total"
        return
    fi
    local ticks hz
    ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    hz=$(getconf CLK_TCK)
    echo $((ticks * 1000000000 / hz))
}

# cpu_sum <pid...>: total CPU time of the processes, in nanoseconds.
cpu_sum() {
    local sum=0 pid
    for pid in "$@"; do
        sum=$((sum + $(cpu_ns "$pid")))
    done
    echo "$sum"
}

# Bytes a process has handed to write/send calls (its socket writes included).
written_bytes() {
    awk '/^wchar:/ {print $2}' "/proc/$1/io"
}

percent_of_core() { # percent_of_core <ns> <seconds>
    awk -v ns="$1" -v s="$2" 'BEGIN { printf "%.3f%%", ns / (s * 1e9) * 100 }'
}

# ---- Memory accounting -----------------------------------------------------------

# memory_kb <Rss|Pss> <pid...>: the processes' resident (or proportional) set, summed, in kB.
memory_kb() {
    local field=$1 sum=0 pid value; shift
    for pid in "$@"; do
        value=$(awk -v f="$field:" '$1 == f {print $2}' "/proc/$pid/smaps_rollup")
        sum=$((sum + value))
    done
    echo "$sum"
}

megabytes() { awk -v kb="$1" 'BEGIN { printf "%.1f MB", kb / 1024 }'; }

# ---- Services ---------------------------------------------------------------------

# A private PulseAudio server with null devices, like the test services: a
# speakers sink (its monitor is system audio) and a microphone remapped from a
# second sink.
start_audio_server() {
    if [[ "${KELVRIN_MEASURE_SESSION_AUDIO:-0}" == 1 ]]; then
        pactl info >/dev/null 2>&1 || die "no session audio server"
        MIC_SOURCE=$(pactl get-default-source)
        SPEAKERS_SINK=$(pactl get-default-sink)
        SPEAKERS_MONITOR="$SPEAKERS_SINK.monitor"
        MIC_SINK=""
        return
    fi
    export XDG_RUNTIME_DIR="$WORK/runtime"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    export PULSE_SERVER="unix:$WORK/pulse-native"
    pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --disable-shm=yes \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$WORK/pulse-native" \
        --load="module-null-sink sink_name=speakers sink_properties=device.description=Speakers" \
        --load="module-null-sink sink_name=mic_in sink_properties=device.description=MicFeed" \
        --load="module-remap-source master=mic_in.monitor source_name=mic source_properties=device.description=Microphone" \
        >"$WORK/pulseaudio.log" 2>&1 &
    PIDS+=("$!")
    wait_for 10 pactl info || { cat "$WORK/pulseaudio.log" >&2; die "PulseAudio did not start"; }
    pactl set-default-sink speakers
    pactl set-default-source mic
    MIC_SOURCE=mic
    MIC_SINK=mic_in
    SPEAKERS_SINK=speakers
    SPEAKERS_MONITOR=speakers.monitor
}

# An Xvfb display of the run's own with openbox managing it, as a desktop would.
# Only holders of the cookie in the run's private folder get in.
start_display() {
    export XAUTHORITY="$WORK/Xauthority"
    new_x_cookie "$XAUTHORITY" || die "xauth could not write the display's cookie"
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1600x1000x24 >"$WORK/xvfb.log" 2>&1 &
    PIDS+=("$!")
    exec 3>&-
    wait_for 10 test -s "$WORK/display" || { cat "$WORK/xvfb.log" >&2; die "Xvfb did not start"; }
    export DISPLAY=":$(head -n1 "$WORK/display")"
    unset WAYLAND_DISPLAY
    export XDG_SESSION_TYPE=x11
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    PIDS+=("$!")
    wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || die "openbox did not start"
}

start_keyring() {
    mkdir -p "$WORK/keyring"
    eval "$(printf 'kelvrin-measure' | XDG_DATA_HOME="$WORK/keyring" gnome-keyring-daemon --unlock --components=secrets)"
    [[ -n "${GNOME_KEYRING_PID:-}" ]] && PIDS+=("$GNOME_KEYRING_PID")
    wait_for 10 dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.GetNameOwner string:org.freedesktop.secrets || die "gnome-keyring did not start"
}

# The stand-in services the run command starts, and the app's environment
# pointing at them, with settings, data and secrets of the run's own.
start_services_stand_in() {
    local secret account=measure@example.com code=123456
    secret=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
    COACHING_PROFILE_SIGNING_SECRET="$secret" "$STANDIN_BIN" --code "$code" --account "$account" >"$WORK/standin.log" 2>&1 &
    STANDIN_PID=$!
    PIDS+=("$STANDIN_PID")
    wait_for 10 grep -q "listening on" "$WORK/standin.log" || { cat "$WORK/standin.log" >&2; die "the stand-in did not start"; }
    local base
    base=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$WORK/standin.log" | head -n1)
    base=${base%/}
    mkdir -p "$WORK/app-config" "$WORK/app-data"
    # A returning user: no first-run sheet beside the panel.
    printf '[General]\ndidCompleteOnboarding=true\n' >"$WORK/app-config/com.kelvrin.app.ini"
    export XDG_CONFIG_HOME="$WORK/app-config" XDG_DATA_HOME="$WORK/app-data"
    export KELVRIN_SECRET_PREFIX="measure-"
    export KELVRIN_BACKEND_URL="$base" KELVRIN_AUTH_URL="$base" KELVRIN_REALTIME_URL="${base/http:/ws:}"
    export KELVRIN_AUTH_KEY="$(sed -n 's/.*KELVRIN_AUTH_KEY=\(.*\)/\1/p' "$WORK/standin.log" | head -n1)"
    export KELVRIN_UPDATE_FEED_URL="$base/updates/feed.json" KELVRIN_NEWS_RSS_URL="$base" KELVRIN_SEC_SEARCH_URL="$base"
    export COACHING_PROFILE_SIGNING_SECRET="$secret"
    export QT_QPA_PLATFORM=xcb
    "$SIGN_IN_BIN" --email "$account" --code "$code" || die "signing in to the stand-in failed"
}

start_realtime_stand_in() {
    "$LOAD_BIN" --serve >"$WORK/stand-in.out" 2>"$WORK/stand-in.err" &
    PIDS+=("$!")
    wait_for 10 test -s "$WORK/stand-in.out" || { cat "$WORK/stand-in.err" >&2; die "stand-in did not start"; }
    REALTIME_URL=$(head -n1 "$WORK/stand-in.out")
}

# ---- Loads --------------------------------------------------------------------------

start_capture_and_streaming() {
    # Its own settings folder: the user's input choice must not apply here.
    mkdir -p "$WORK/config"
    XDG_CONFIG_HOME="$WORK/config" QT_LOGGING_RULES="${QT_LOGGING_RULES:-com.kelvrin.app.*.debug=false}" \
        "$LOAD_BIN" --realtime "$REALTIME_URL" >"$WORK/load.out" 2>"$WORK/load.err" &
    LOAD_PID=$!
    PIDS+=("$LOAD_PID")
}

start_bare_streams() {
    local source
    BARE_PIDS=()
    for source in "$MIC_SOURCE" "$SPEAKERS_MONITOR"; do
        parec --device="$source" --format=float32le --rate=24000 --channels=1 --latency-msec=100 --raw \
            >/dev/null 2>>"$WORK/parec.err" &
        BARE_PIDS+=("$!")
        PIDS+=("$!")
    done
}

# spawn_mapped <label> <program> [args...]: starts the program under the X
# event watcher; sets SPAWNED_PID and SPAWNED_MS (spawn to its window mapped).
spawn_mapped() {
    local label=$1 out; shift
    out=$(mktemp "$WORK/spawn-XXXXXX")
    "$MAP_WATCH_BIN" spawn --log "$WORK/$label.log" "$@" >"$out" 2>>"$WORK/map-watch.err" &
    local watcher=$!
    wait_for 5 grep -q '^pid ' "$out" || die "$label did not start"
    SPAWNED_PID=$(sed -n 's/^pid //p' "$out")
    PIDS+=("$SPAWNED_PID")
    wait "$watcher" || { cat "$WORK/map-watch.err" "$WORK/$label.log" >&2; die "no window of $label was mapped"; }
    SPAWNED_MS=$(sed -n 's/^mapped //p' "$out")
}

# stop_spawned <pid>: ends a program started by spawn_mapped (not this shell's child).
stop_spawned() {
    kill -TERM "$1" 2>/dev/null || true
    wait_for 20 sh -c "! kill -0 $1" || die "pid $1 did not exit on SIGTERM"
}

median() { tr ' ' '\n' | awk 'NF' | sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

# Starts each program SPAWNS times and keeps the last one running; sets
# <VAR>_PID, <VAR>_MS (the median) and <VAR>_FIRST_MS.
time_spawns() { # time_spawns <VAR> <label> <program> [args...]
    local var=$1 label=$2 times=() i; shift 2
    for ((i = 1; i <= SPAWNS; i++)); do
        spawn_mapped "$label" "$@"
        times+=("$SPAWNED_MS")
        (( i < SPAWNS )) && stop_spawned "$SPAWNED_PID"
    done
    printf -v "${var}_PID" '%s' "$SPAWNED_PID"
    printf -v "${var}_MS" '%s' "$(echo "${times[*]}" | median)"
    printf -v "${var}_FIRST_MS" '%s' "${times[0]}"
}

start_bare_qt() {
    time_spawns BARE_QT bare-widgets "$BARE_QT_BIN"
}

start_app() {
    time_spawns APP kelvrin "$APP_BIN"
}

# Opens the panel's transcript, so the live lines are drawn while they come.
show_transcript() {
    local window
    window=$(xdotool search --onlyvisible --pid "$APP_PID" --name '^Kelvrin$' | head -n1)
    [[ -n "$window" ]] || die "the panel is not shown"
    # The "Transcript" toggle, at the bottom left of the expanded panel.
    xdotool mousemove --window "$window" 74 337 click 1
    xdotool mousemove 5 5
}

# Speech in both channels for the whole window, so the overlay shows live lines.
start_speech() {
    command -v espeak-ng >/dev/null || die "espeak-ng is missing"
    espeak-ng -s 150 -w "$WORK/them.wav" "Thanks for joining today. Can you tell me about the budget for this project? \
What is the timeline for the first release, and who owns security on your side?"
    espeak-ng -s 150 -w "$WORK/me.wav" "Sure. The budget is fixed for this quarter and the first release ships in March. \
Our platform team owns security and reviews every change."
    local sink wav
    for pair in "$SPEAKERS_SINK:them" "$MIC_SINK:me"; do
        sink=${pair%%:*} wav=${pair##*:}
        [[ -z "$sink" ]] && continue
        ( while true; do paplay --device="$sink" "$WORK/$wav.wav" 2>/dev/null || exit 0; sleep 1; done ) &
        PIDS+=("$!")
    done
}

sample_memory() { # sample_memory <when>: sets <WHEN>_{APP,QT,BARE}_{RSS,PSS}
    local when=$1 kind
    for kind in Rss Pss; do
        printf -v "${when}_APP_${kind^^}" '%s' "$(memory_kb "$kind" "$APP_PID")"
        printf -v "${when}_QT_${kind^^}" '%s' "$(memory_kb "$kind" "$BARE_QT_PID")"
        printf -v "${when}_BARE_${kind^^}" '%s' "$(memory_kb "$kind" "${BARE_PIDS[@]}")"
    done
}

# Samples every load at the start and the end of one window, so all figures
# come from the same stretch of time on the same machine.
measure_window() {
    kill -0 "$LOAD_PID" 2>/dev/null || { cat "$WORK/load.err" >&2; die "kelvrin-listen-load stopped"; }
    kill -0 "$APP_PID" 2>/dev/null || { cat "$WORK/kelvrin.log" >&2; die "kelvrin stopped"; }
    local load_start bare_start written_start app_start qt_start
    load_start=$(cpu_sum "$LOAD_PID")
    bare_start=$(cpu_sum "${BARE_PIDS[@]}")
    app_start=$(cpu_sum "$APP_PID")
    qt_start=$(cpu_sum "$BARE_QT_PID")
    written_start=$(written_bytes "$LOAD_PID")
    sleep "$WINDOW"
    kill -0 "$LOAD_PID" 2>/dev/null || { cat "$WORK/load.err" >&2; die "kelvrin-listen-load stopped"; }
    kill -0 "$APP_PID" 2>/dev/null || { cat "$WORK/kelvrin.log" >&2; die "kelvrin stopped"; }
    LOAD_NS=$(($(cpu_sum "$LOAD_PID") - load_start))
    BARE_NS=$(($(cpu_sum "${BARE_PIDS[@]}") - bare_start))
    APP_NS=$(($(cpu_sum "$APP_PID") - app_start))
    QT_NS=$(($(cpu_sum "$BARE_QT_PID") - qt_start))
    LOAD_WRITTEN=$(($(written_bytes "$LOAD_PID") - written_start))
    (( LOAD_WRITTEN > 0 )) || { cat "$WORK/load.err" >&2; die "kelvrin-listen-load streamed nothing"; }
}

measure_hotkey() {
    local out="$WORK/hotkey.out"
    "$MAP_WATCH_BIN" key "$APP_PID" ctrl+alt+c "$HOTKEY_ROUNDS" >"$out" 2>>"$WORK/map-watch.err" \
        || { cat "$WORK/map-watch.err" >&2; die "the hot key did not show the overlay"; }
    HOTKEY_MS=$(awk '/^mapped / {print $2}' "$out" | tr '\n' ' ' | median)
    HOTKEY_MAX_MS=$(awk '/^mapped / {print $2}' "$out" | sort -n | tail -n1)
    HOTKEY_HIDE_MS=$(awk '/^mapped / && $4 != "-" {print $4}' "$out" | tr '\n' ' ' | median)
}

save_shot() {
    [[ -n "${KELVRIN_MEASURE_SHOT:-}" ]] || return 0
    import -window root "$KELVRIN_MEASURE_SHOT" 2>/dev/null || echo "measure.sh: no screenshot (ImageMagick import)" >&2
}

figure_memory() {
    local mb=megabytes
    add_row "RSS idle" "$($mb "$IDLE_APP_RSS")" "$($mb "$IDLE_QT_RSS")" "$($mb "$IDLE_BARE_RSS")" \
        "$(ratio_of "$IDLE_APP_RSS" "$IDLE_QT_RSS")" "accepted: about 1.9x bare Qt"
    add_row "PSS idle" "$($mb "$IDLE_APP_PSS")" "$($mb "$IDLE_QT_PSS")" "$($mb "$IDLE_BARE_PSS")" \
        "$(ratio_of "$IDLE_APP_PSS" "$IDLE_QT_PSS")" "ratio to bare Qt"
    add_row "RSS after ${WINDOW} s listening" "$($mb "$LISTENING_APP_RSS")" "$($mb "$LISTENING_QT_RSS")" \
        "$($mb "$LISTENING_BARE_RSS")" "$(ratio_of "$LISTENING_APP_RSS" "$LISTENING_QT_RSS")" "accepted: about 2.3x bare Qt"
    add_row "PSS after ${WINDOW} s listening" "$($mb "$LISTENING_APP_PSS")" "$($mb "$LISTENING_QT_PSS")" \
        "$($mb "$LISTENING_BARE_PSS")" "$(ratio_of "$LISTENING_APP_PSS" "$LISTENING_QT_PSS")" "ratio to bare Qt"
}

figure_cpu() {
    add_row "CPU listening (one core)" "$(percent_of_core "$APP_NS" "$WINDOW")" "$(percent_of_core "$QT_NS" "$WINDOW")" \
        "$(percent_of_core "$BARE_NS" "$WINDOW")" "$(ratio_of "$APP_NS" "$BARE_NS")" "accepted: about 5x the bare recs"
}

figure_start() {
    add_row "spawn to window mapped" "${APP_MS} ms" "${BARE_QT_MS} ms" "-" "$(ratio_of "$APP_MS" "$BARE_QT_MS")" \
        "accepted: about 1.8x bare Qt; median of $SPAWNS (first: ${APP_FIRST_MS} / ${BARE_QT_FIRST_MS} ms)"
    add_row "hot key to overlay mapped" "${HOTKEY_MS} ms" "-" "-" "-" \
        "accepted: under 50 ms (no floor); median of ${HOTKEY_ROUNDS} (max ${HOTKEY_MAX_MS}), from the XTEST press"
    add_row "  hot key to overlay unmapped" "${HOTKEY_HIDE_MS:--} ms" "-" "-" "-" "median of the hiding presses"
}

figure_capture_streaming() {
    add_row "capture + streaming CPU (listen-load)" "$(percent_of_core "$LOAD_NS" "$WINDOW")" "-" \
        "$(percent_of_core "$BARE_NS" "$WINDOW")" "$(ratio_of "$LOAD_NS" "$BARE_NS")" "no windows; accepted: about 2x the bare recs"
}

# Shows the audio really went out: two channels of ten 100 ms appends a second
# are about 130 KB/s of WebSocket frames.
figure_stream_rate() {
    add_row "listen-load streamed" "$(awk -v b="$LOAD_WRITTEN" -v s="$WINDOW" 'BEGIN { printf "%.1f KB/s", b / s / 1000 }')" \
        "-" "-" "-" "expected about 130 KB/s"
}

# ---- Run --------------------------------------------------------------------------------

main() {
    local bin
    for bin in "$LOAD_BIN" "$APP_BIN" "$STANDIN_BIN" "$SIGN_IN_BIN" "$MAP_WATCH_BIN" "$BARE_QT_BIN"; do
        [[ -x "$bin" ]] || die "build first: $bin is missing (scripts/build.sh)"
    done
    local tool
    for tool in parec paplay Xvfb xauth openbox xdotool xprop gnome-keyring-daemon; do
        command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup.sh installs it)"
    done
    start_audio_server
    start_display
    start_keyring
    start_services_stand_in
    start_realtime_stand_in
    echo "timing ${SPAWNS} starts of the bare Qt program and of kelvrin..." >&2
    start_bare_qt
    start_app
    start_bare_streams
    start_capture_and_streaming
    echo "idle for ${WARMUP} s..." >&2
    sleep "$WARMUP"
    sample_memory IDLE
    show_transcript
    start_speech
    echo "measuring ${WINDOW} s of listening..." >&2
    measure_window
    sample_memory LISTENING
    save_shot
    measure_hotkey
    figure_memory
    figure_cpu
    figure_start
    figure_capture_streaming
    figure_stream_rate
    print_table
}

if [[ "${1:-}" == "--environment-only" ]]; then
    # For profiling by hand: the same services and signed-in environment, then
    # the given command instead of the measurement.
    shift
    start_audio_server
    start_display
    start_keyring
    start_services_stand_in
    "$@"
    exit
fi

main "$@"
