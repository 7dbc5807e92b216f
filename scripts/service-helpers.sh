# Shared by the scripts that start services for a command (the test
# services, the headless Wayland session, the run command, the measuring
# run). Sourced, not run.

# The pids of what the script started, stopped by stop_started.
PIDS=()

# Asks each started process to end, then waits for all of them.
stop_started() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" >/dev/null 2>&1 || true
    done
    for pid in "${PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}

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
