#!/bin/bash
# What a run and a verification cost beside rclone doing the same work, on a lighttpd WebDAV
# account on loopback. Each figure is the median of RUNS, alternating which goes first.
#
#   bench/run_beside_rclone.sh BUILD_DIR [RUNS=5] [FOLDERS=5] [FILES=400] [VERIFY_FILES=100]
#
# 1. An unchanged run: FOLDERS folders of FILES files of 4 KB, already on the account, backed
#    up by "quorvane /Backup" started alone, and handed to a running instance (the tray), beside
#    FOLDERS "rclone copy" of the same folders run at once.
# 2. A verification of FOLDERS folders of VERIFY_FILES files (under the sample bound, so every
#    byte is compared): "quorvane /Verificar" beside FOLDERS "rclone check --download" at once.
# 3. A verification of one file of LARGE_MB MB (200 unless set in the environment), larger than
#    the 100 MB sample: each verification compares its next 100 MB where they lie on the
#    account. Its rate in MB/s beside "rclone check --download" reading the whole file.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [RUNS] [FOLDERS] [FILES] [VERIFY_FILES]}
build=$(cd "$build" && pwd)
runs=${2:-5}
folders=${3:-5}
files=${4:-400}
verify_files=${5:-100}
rclone_path=$(command -v rclone)
# shellcheck source=scripts/lib/work_folder.sh
source "$(dirname "$0")/../scripts/lib/work_folder.sh"
# shellcheck source=scripts/lib/bench_figures.sh
source "$(dirname "$0")/../scripts/lib/bench_figures.sh"

since() { awk -v a="$1" -v b="$(now)" 'BEGIN { print b - a }'; }

mkdir -p "$work/account" "$work/lighttpd" "$work/program"
dav_port=$(free_port)
printf 'U:P\n' >"$work/lighttpd/users"
{
    echo 'server.modules = ("mod_webdav", "mod_auth", "mod_authn_file", "mod_dirlisting")'
    echo "server.document-root = \"$work/account\""
    echo 'server.bind = "127.0.0.1"'
    echo "server.port = $dav_port"
    echo "server.upload-dirs = (\"$work/lighttpd\")"
    echo 'dir-listing.activate = "enable"'
    echo 'webdav.activate = "enable"'
    echo 'auth.backend = "plain"'
    echo "auth.backend.plain.userfile = \"$work/lighttpd/users\""
    echo 'auth.require = ("/" => ("method" => "basic", "realm" => "cuenta", "require" => "valid-user"))'
} >"$work/lighttpd/lighttpd.conf"
/usr/sbin/lighttpd -D -f "$work/lighttpd/lighttpd.conf" >"$work/lighttpd/output" 2>&1 &
started+=($!)
wait_for curl -s -o /dev/null -u U:P "http://127.0.0.1:$dav_port/"

# Folders of small files, last changed a day ago.
make_tree() { # ROOT FILES
    for f in $(seq 1 "$folders"); do
        mkdir -p "$1/carpeta$f"
        for i in $(seq 1 "$2"); do head -c 4096 /dev/urandom >"$1/carpeta$f/archivo$i.bin"; done
    done
    find "$1" -type f -exec touch -d '1 day ago' {} +
}
make_tree "$work/run" "$files"
make_tree "$work/verify" "$verify_files"

cp "$build/quorvane" "$work/program/quorvane"
ln -s "$rclone_path" "$work/program/rclone"
{
    echo '[Quorvane]'
    echo 'type=webdav'
    echo "url=http://127.0.0.1:$dav_port/"
    echo 'vendor=other'
    echo 'user=U'
    echo "pass=$(rclone obscure P)"
    echo 'versiones=0'
} >"$work/program/Quorvane.conf"
cp "$work/program/Quorvane.conf" "$work/rclone.conf"
host=$(hostname)
list_folders() { for f in $(seq 1 "$folders"); do printf '%s\r\n' "$1/carpeta$f"; done; }
quorvane() {
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen timeout 1200 \
        "$work/program/quorvane" "$@" >>"$work/program.log" 2>&1
}
rclone_each() { # COMMAND ROOT [OPTIONS...]: one rclone per folder, all at once
    local command=$1 root=$2 pids=()
    shift 2
    for f in $(seq 1 "$folders"); do
        rclone "$command" "$root/carpeta$f" "Quorvane:$host$root/carpeta$f" \
            --config "$work/rclone.conf" "$@" >>"$work/rclone.log" 2>&1 &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
}
timed() {
    local start
    start=$(now)
    "$@" || { tail -n 20 "$work/program.log" "$work/rclone.log" >&2; exit 1; }
    since "$start"
}
report() { # NAME "PROGRAM TIMES" "RCLONE TIMES"
    local p r
    p=$(printf '%s\n' $2 | median)
    r=$(printf '%s\n' $3 | median)
    printf '%-28s quorvane %7.2f s   rclone %7.2f s   ratio %6.2f\n' "$1" "$p" "$r" \
        "$(awk -v p="$p" -v r="$r" 'BEGIN { print p / r }')"
}

echo "account: lighttpd on loopback; medians of $runs runs"
echo "unchanged run: $folders folders x $files files of 4 KB"
list_folders "$work/run" >"$work/program/Quorvane.lst"
quorvane /Backup # the first run fills the account
alone=() handed=() copies=()
for run in $(seq 1 "$runs"); do
    if [ $((run % 2)) -eq 1 ]; then
        alone+=("$(timed quorvane /Backup)")
        copies+=("$(timed rclone_each copy "$work/run")")
    else
        copies+=("$(timed rclone_each copy "$work/run")")
        alone+=("$(timed quorvane /Backup)")
    fi
done
# The tray: a windowed start that stays, and runs handed to it.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$work/program/quorvane" \
    >>"$work/tray.log" 2>&1 &
tray=$!
started+=("$tray")
sleep 3
for run in $(seq 1 "$runs"); do handed+=("$(timed quorvane /Backup)"); done
kill -TERM "$tray"
wait "$tray" 2>/dev/null || true
report "started alone" "${alone[*]}" "${copies[*]}"
report "handed to the tray" "${handed[*]}" "${copies[*]}"

echo "verification: $folders folders x $verify_files files of 4 KB, every byte"
list_folders "$work/verify" >"$work/program/Quorvane.lst"
quorvane /Backup
verifications=() checks=()
for run in $(seq 1 "$runs"); do
    verifications+=("$(timed quorvane /Verificar)")
    checks+=("$(timed rclone_each check "$work/verify" --download)")
done
report "verification" "${verifications[*]}" "${checks[*]}"

large_mb=${LARGE_MB:-200}
sample_mb=100
echo "verification in parts: one file of $large_mb MB, $sample_mb MB compared a verification"
mkdir -p "$work/large/carpeta1"
head -c $((large_mb * 1024 * 1024)) /dev/urandom >"$work/large/carpeta1/grande.bin"
touch -d '1 day ago' "$work/large/carpeta1/grande.bin"
printf '%s\r\n' "$work/large/carpeta1" >"$work/program/Quorvane.lst"
quorvane /Backup
parts=() wholes=()
for run in $(seq 1 "$runs"); do
    parts+=("$(timed quorvane /Verificar)")
    wholes+=("$(timed rclone check "$work/large/carpeta1" "Quorvane:$host$work/large/carpeta1" \
        --download --config "$work/rclone.conf" --log-file "$work/rclone.log")")
done
p=$(printf '%s\n' "${parts[@]}" | median)
r=$(printf '%s\n' "${wholes[@]}" | median)
printf '%-28s quorvane %7.1f MB/s   rclone %7.1f MB/s   ratio %6.2f\n' "bytes compared a second" \
    "$(awk -v t="$p" -v m="$sample_mb" 'BEGIN { print m / t }')" \
    "$(awk -v t="$r" -v m="$large_mb" 'BEGIN { print m / t }')" \
    "$(awk -v p="$p" -v r="$r" -v m="$sample_mb" -v l="$large_mb" 'BEGIN { print (l / r) / (m / p) }')"
grep -o 'Cobertura: .*' "$work/program.log" | tail -n 1
