#!/bin/bash
# Wall time of "quorvane /Backup" (no display) for a tree of random files backed up to a local
# WebDAV account, next to "rclone copy" of the same tree to the same account alone. Each is run
# RUNS times, alternating which goes first, on an emptied account; prints every run, the medians
# and their ratio.
#
#   bench/backup_wall_time.sh BUILD_DIR [RUNS=3] [FILES=20] [MB_PER_FILE=10]
#
# The program's daemon takes port 5572, or a port of its own when that is taken; the program
# stops only its own daemon.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [RUNS] [FILES] [MB_PER_FILE]}
runs=${2:-3}
files=${3:-20}
megabytes=${4:-10}
rclone_path=$(command -v rclone)
# shellcheck source=scripts/lib/work_folder.sh
source "$(dirname "$0")/../scripts/lib/work_folder.sh"
# shellcheck source=scripts/lib/bench_figures.sh
source "$(dirname "$0")/../scripts/lib/bench_figures.sh"

count_files() { find "$1" -type f 2>/dev/null | wc -l; }

mkdir -p "$work/account" "$work/tree" "$work/program"

# The account: rclone's WebDAV server. It caches listings, so every run gets a new server on
# an emptied folder.
dav_port=$(free_port)
dav_pid=
start_account() {
    if [ -n "$dav_pid" ]; then kill "$dav_pid"; wait "$dav_pid" 2>/dev/null || true; fi
    rm -rf "${work:?}/account/"*
    rclone serve webdav "$work/account" --addr "127.0.0.1:$dav_port" \
        --user U --pass P --config "$work/server.conf" >>"$work/server.log" 2>&1 &
    dav_pid=$!
    started+=("$dav_pid")
    local status
    for _ in $(seq 1 300); do
        status=$(curl -s -o /dev/null -w '%{http_code}' -u U:P "http://127.0.0.1:$dav_port/" || true)
        [ "$status" = 200 ] && return
        sleep 0.1
    done
    echo "the WebDAV server did not answer" >&2
    exit 1
}

# The notification endpoint: takes every report and answers 200.
endpoint_port=$(free_port)
python3 - "$endpoint_port" >"$work/endpoint.log" 2>&1 <<'EOF' &
import http.server, sys
class Endpoint(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Endpoint).serve_forever()
EOF
started+=($!)

for i in $(seq 1 "$files"); do
    dd if=/dev/urandom of="$work/tree/file $i.bin" bs=1M count="$megabytes" status=none
done

cp "$build/quorvane" "$work/program/quorvane"
ln -s "$rclone_path" "$work/program/rclone"
cat >"$work/program/Quorvane.conf" <<EOF
[Quorvane]
type=webdav
url=http://127.0.0.1:$dav_port/
vendor=other
user=U
pass=$(rclone obscure P)
urlnotificaciones=http://127.0.0.1:$endpoint_port/mails/sendmail.php
exclude=*.{iso,exe}
EOF
printf '%s\r\n' "$work/tree" >"$work/program/Quorvane.lst"
# rclone alone gets the same remote from a copy, so neither run touches the other's file.
cp "$work/program/Quorvane.conf" "$work/alone.conf"
destination="$work/account/$(hostname)$work/tree"

run_program() {
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 900 "$work/program/quorvane" /Backup \
        >>"$work/program.log" 2>&1
}
run_alone() {
    timeout 900 rclone copy "$work/tree" "Quorvane:$(hostname)$work/tree" \
        --config "$work/alone.conf" --exclude '*.{iso,exe}' >>"$work/alone.log" 2>&1
}
show_logs() { tail -n 20 "$work/program.log" "$work/program/rclone.log" "$work/alone.log" >&2 || true; }
# Times one way of copying to an emptied account, and checks that every file arrived.
timed() {
    local start end
    start=$(now)
    "$1" || { echo "$1 failed" >&2; show_logs; exit 1; }
    end=$(now)
    local arrived
    arrived=$(count_files "$destination")
    [ "$arrived" -eq "$files" ] || { echo "$1: $arrived of $files files arrived" >&2; show_logs; exit 1; }
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

echo "tree: $files files of $megabytes MB; $runs runs each"
program_times=()
alone_times=()
for run in $(seq 1 "$runs"); do
    if [ $((run % 2)) -eq 1 ]; then
        start_account
        program_time=$(timed run_program)
        start_account
        alone_time=$(timed run_alone)
    else
        start_account
        alone_time=$(timed run_alone)
        start_account
        program_time=$(timed run_program)
    fi
    program_times+=("$program_time")
    alone_times+=("$alone_time")
    printf 'run %d: quorvane /Backup %.2f s, rclone copy %.2f s\n' "$run" \
        "${program_times[-1]}" "${alone_times[-1]}"
done
program_median=$(printf '%s\n' "${program_times[@]}" | median)
alone_median=$(printf '%s\n' "${alone_times[@]}" | median)
printf 'median quorvane /Backup: %.2f s\n' "$program_median"
printf 'median rclone copy:      %.2f s\n' "$alone_median"
awk -v p="$program_median" -v a="$alone_median" 'BEGIN { printf "ratio: %.2f\n", p / a }'
