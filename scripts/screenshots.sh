#!/usr/bin/env bash
# Pictures of the real window, one PNG per page, into docs/screenshots/. A demo program folder
# lists three folders to back up to a local WebDAV account; the window runs on an Xvfb display
# of its own, launches the backup, and is pictured while one folder is still on its way (see
# tools/screenshot/main.cpp). The program's port 5572 and running daemons are left alone.
#
#   scripts/screenshots.sh [BUILD_DIR=build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
output=docs/screenshots

scripts/install-deps.sh
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target screenshot_pages -j"$(nproc)"

work_template=/tmp/quorvane-demo.XXXXXX
# shellcheck source=scripts/lib/work_folder.sh
source scripts/lib/work_folder.sh

# The display: Xvfb picks a free display number and writes it once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
started+=($!)
wait_for test -s "$work/display"
display=":$(head -n1 "$work/display")"

# The account: rclone's WebDAV server on a port of its choosing.
mkdir -p "$work/account" "$work/program"
rclone serve webdav "$work/account" --addr 127.0.0.1:0 --user ana \
    --pass secreto --config /dev/null >"$work/webdav.log" 2>&1 &
started+=($!)
wait_for grep -q 'started on http://127.0.0.1:' "$work/webdav.log"
account_url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$work/webdav.log" | head -n1)

# The folders to back up: two small ones, and one whose large file keeps the backup running.
home="$work/home/ana"
mkdir -p "$home/Documentos" "$home/Fotos" "$home/Proyectos/informe"
for name in presupuesto.txt contrato.txt notas.txt; do
    head -c 20000 /dev/urandom | base64 >"$home/Documentos/$name"
done
head -c 48000000 /dev/urandom >"$home/Fotos/vacaciones.tar"
head -c 30000 /dev/urandom | base64 >"$home/Proyectos/informe/borrador.txt"

# The program folder as an install leaves it, with the settings a user would have saved.
version=$(sed -n 's/^project(Quorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
ln -s "$(command -v rclone)" "$work/program/rclone"
printf '[Quorvane]\nversion=%s\n' "$version" >"$work/program/version.ini"
cat >"$work/program/Quorvane.conf" <<EOF
[Quorvane]
type=webdav
url=$account_url
vendor=other
user=ana
pass=$(rclone obscure secreto)
dias=21
horaBackup=22:30:00
urlnotificaciones=http://127.0.0.1:9/mails/sendmail.php
actautomaticas=1
bandwidth=256k
loglevel=NOTICE
exclude=*.{iso,exe}
repetir=6
EOF
printf '%s\r\n' "$home/Documentos" "$home/Fotos" "$home/Proyectos" >"$work/program/Quorvane.lst"

# A history of earlier runs: the scheduled ones on Monday, Wednesday and Friday, one made up
# for after a day the computer was off, one started by hand, and one with errors.
report='Numero de trabajos: 3\\r\\n1.- Haciendo sync/copy de '"$home"'/Documentos\\r\\nEstadisticas de transferencia:\\r\\nErrores: %d Recuperados: No Fatales: No\\r\\n'
for days_ago in 13 11 9 8 6 4 2 1; do
    case $days_ago in 9) trigger=caughtUp ;; 4) trigger=button ;; *) trigger=scheduled ;; esac
    errors=0; [ "$days_ago" = 6 ] && errors=2
    run_started=$(date -d "$days_ago days ago 22:30" +%Y-%m-%dT%H:%M:%S.000%:z)
    run_ended=$(date -d "$days_ago days ago 22:33:41" +%Y-%m-%dT%H:%M:%S.000%:z)
    # shellcheck disable=SC2059 # the report is the format
    printf '{"trigger":"%s","started":"%s","ended":"%s","jobs":3,"errors":%d,"bytes":48150000,"delivered":true,"report":"'"$report"'"}\n' \
        "$trigger" "$run_started" "$run_ended" "$errors" "$errors" >>"$work/program/Historial.jsonl"
done

mkdir -p "$output"
DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/tools/screenshot/screenshot_pages" \
    "$work/program" "$output"
