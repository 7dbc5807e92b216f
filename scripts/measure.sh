#!/usr/bin/env bash
# Measures what listening costs, side by side in one run, and prints one table.
#
#   scripts/measure.sh                 (after scripts/build.sh)
#
# Figures (each from a function below; add a function and a call for more):
#   - capture plus streaming: kelvrin-listen-load capturing both channels and
#     streaming them to a stand-in realtime service over loopback;
#   - the floor: two bare PulseAudio record streams (parec) in the same format
#     (24 kHz mono float, 100 ms fragments), one per channel, in the same window;
#   - their ratio, the figure that holds from machine to machine.
#
# Environment:
#   KELVRIN_BUILD_DIR          build folder (default: build)
#   KELVRIN_MEASURE_SECONDS    length of the measured window (default: 60)
#   KELVRIN_MEASURE_WARMUP     seconds before the window opens (default: 5)
#   KELVRIN_MEASURE_SESSION_AUDIO=1   use the session's audio server instead of
#                              a private one with null devices
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${KELVRIN_BUILD_DIR:-build}
WINDOW=${KELVRIN_MEASURE_SECONDS:-60}
WARMUP=${KELVRIN_MEASURE_WARMUP:-5}
LOAD_BIN="$BUILD_DIR/bench/kelvrin-listen-load"

WORK=$(mktemp -d /tmp/kelvrin-measure-XXXXXX)
chmod 700 "$WORK"
PIDS=()

cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" >/dev/null 2>&1 || true
    done
    for pid in "${PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

die() { echo "measure.sh: $*" >&2; exit 1; }

wait_for() { # wait_for <seconds> <command...>
    local deadline=$((SECONDS + $1)); shift
    until "$@" >/dev/null 2>&1; do
        (( SECONDS >= deadline )) && return 1
        sleep 0.1
    done
}

# ---- Table -------------------------------------------------------------------

ROWS=()
add_row() { # add_row <figure> <value> <note>
    ROWS+=("$1"$'\t'"$2"$'\t'"$3")
}

print_table() {
    printf '\n%-44s %16s  %s\n' "figure" "value" "note"
    printf '%-44s %16s  %s\n' "--------------------------------------------" "----------------" "----"
    local row figure value note
    for row in "${ROWS[@]}"; do
        IFS=$'\t' read -r figure value note <<<"$row"
        printf '%-44s %16s  %s\n' "$figure" "$value" "$note"
    done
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

# ---- Services ---------------------------------------------------------------------

# A private PulseAudio server with null devices, like the test services: a
# speakers sink (its monitor is system audio) and a microphone remapped from a
# second sink.
start_audio_server() {
    if [[ "${KELVRIN_MEASURE_SESSION_AUDIO:-0}" == 1 ]]; then
        pactl info >/dev/null 2>&1 || die "no session audio server"
        MIC_SOURCE=$(pactl get-default-source)
        SPEAKERS_MONITOR="$(pactl get-default-sink).monitor"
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
    SPEAKERS_MONITOR=speakers.monitor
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

# ---- Figures ------------------------------------------------------------------------

# Samples every load at the start and the end of one window, so all figures
# come from the same stretch of time on the same machine.
measure_window() {
    sleep "$WARMUP"
    kill -0 "$LOAD_PID" 2>/dev/null || { cat "$WORK/load.err" >&2; die "kelvrin-listen-load stopped"; }
    local load_start bare_start written_start
    load_start=$(cpu_sum "$LOAD_PID")
    bare_start=$(cpu_sum "${BARE_PIDS[@]}")
    written_start=$(written_bytes "$LOAD_PID")
    sleep "$WINDOW"
    kill -0 "$LOAD_PID" 2>/dev/null || { cat "$WORK/load.err" >&2; die "kelvrin-listen-load stopped"; }
    LOAD_NS=$(($(cpu_sum "$LOAD_PID") - load_start))
    BARE_NS=$(($(cpu_sum "${BARE_PIDS[@]}") - bare_start))
    LOAD_WRITTEN=$(($(written_bytes "$LOAD_PID") - written_start))
}

figure_capture_streaming() {
    add_row "capture + streaming (CPU, one core)" "$(percent_of_core "$LOAD_NS" "$WINDOW")" \
        "kelvrin-listen-load, both channels to the stand-in"
}

# Shows the audio really went out: two channels of ten 100 ms appends a second
# are about 130 KB/s of WebSocket frames.
figure_stream_rate() {
    add_row "streamed to the stand-in" "$(awk -v b="$LOAD_WRITTEN" -v s="$WINDOW" 'BEGIN { printf "%.1f KB/s", b / s / 1000 }')" \
        "expected about 130 KB/s (2 x 10 appends of 6.4 KB)"
}

figure_bare_streams() {
    add_row "two bare Pulse record streams (CPU)" "$(percent_of_core "$BARE_NS" "$WINDOW")" \
        "parec x2, 24 kHz mono float, 100 ms fragments"
}

figure_ratio() {
    local ratio
    ratio=$(awk -v a="$LOAD_NS" -v b="$BARE_NS" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "n/a" }')
    add_row "capture + streaming / bare streams" "$ratio" "goal: under 3x"
}

# ---- Run --------------------------------------------------------------------------------

main() {
    [[ -x "$LOAD_BIN" ]] || die "build first: $LOAD_BIN is missing (scripts/build.sh)"
    command -v parec >/dev/null || die "parec is missing (pulseaudio-utils)"
    start_audio_server
    start_realtime_stand_in
    start_capture_and_streaming
    start_bare_streams
    echo "measuring ${WINDOW} s after ${WARMUP} s of warm-up..." >&2
    measure_window
    figure_capture_streaming
    figure_stream_rate
    figure_bare_streams
    figure_ratio
    print_table
}

main "$@"
