# Sourced by scripts that start servers of their own: `work`, a temporary folder (made from
# `work_template` when the script sets one, else mktemp's default), and `started`, the ids of what the script starts.
# Both go when the script ends, however it ends. `wait_for` waits up to 30 s for a command.
work=$(mktemp -d ${work_template:+"$work_template"})
started=()

cleanup() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
    for _ in $(seq 1 300); do
        "$@" && return 0
        sleep 0.1
    done
    echo "timed out waiting for: $*" >&2
    return 1
}
