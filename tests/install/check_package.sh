#!/usr/bin/env bash
# Makes the Debian package from a built tree and checks it: its name, its dependencies, the
# files it installs, and that the installed program, unpacked into a staging root owned by
# root, runs "/Backup" for a normal user (nobody) with every file in that user's
# ~/.config/quorvane. Starts a WebDAV server and the program's daemon (port 5572): run it
# under the machine-wide test lock.
#
#   tests/install/check_package.sh BUILD_DIR VERSION
set -uo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR VERSION}" && pwd)
version=${2:?usage: $0 BUILD_DIR VERSION}
work=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    stop_own_daemons
    rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/check_lib.sh"
fail_now() {
    echo "FAILED: $*" >&2
    exit 1
}

# Daemons started by the program under test: their command line names our temporary folder.
stop_own_daemons() {
    local cmdline pid
    for cmdline in /proc/[0-9]*/cmdline; do
        pid=${cmdline#/proc/}
        pid=${pid%/cmdline}
        if { tr '\0' ' ' <"$cmdline"; } 2>/dev/null | grep -qF -- "--config $work/"; then
            kill "$pid" 2>/dev/null
        fi
    done
}

# ---- The package --------------------------------------------------------------------------
if ! (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail_now "cpack -G DEB"
fi
deb="$work/package/quorvane_${version}_amd64.deb"
[ -f "$deb" ] || fail_now "no $deb (made: $(ls "$work/package"))"

field() { dpkg-deb -f "$deb" "$1"; }
depends_on() { field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx -- "$1"; }
check "package name" test "$(field Package)" = quorvane
check "package version" test "$(field Version)" = "$version"
check "architecture" test "$(field Architecture)" = amd64
check "description is plain text" test -z "$(field Description | grep -F ';')"
for package in rclone cron libqt6core6 libqt6gui6 libqt6widgets6 libcurl4 libssl3 libc6; do
    check "depends on $package" depends_on "$package"
done

listing=$(dpkg-deb -c "$deb")
listed() { grep -qE -- "$1" <<<"$listing"; }
check "program" listed '^-rwxr-xr-x root/root .* \./usr/lib/quorvane/quorvane$'
check "schtasks" listed '^-rwxr-xr-x root/root .* \./usr/lib/quorvane/schtasks$'
check "version.ini" listed '^-rw-r--r-- root/root .* \./usr/lib/quorvane/version\.ini$'
check "rclone link" listed '\./usr/lib/quorvane/rclone -> /usr/bin/rclone$'
check "launcher link" listed '\./usr/bin/quorvane -> \.\./lib/quorvane/quorvane$'
check "menu entry" listed '\./usr/share/applications/quorvane\.desktop$'
for size in 16 32 48 64 96; do
    check "icon ${size}x$size" listed "\./usr/share/icons/hicolor/${size}x$size/apps/quorvane\.png$"
done
check "nothing outside /usr" test -z "$(awk '{print $6}' <<<"$listing" | grep -vE '^\./(usr(/.*)?)?$')"
check "no settings shipped" test -z "$(grep -E 'Quorvane\.(conf|lst)|rc-credentials' <<<"$listing")"

# ---- Unpacked under a root-owned staging root ----------------------------------------------
stage="$work/stage"
chmod 755 "$work"
dpkg-deb -x "$deb" "$stage" || fail_now "dpkg-deb -x"
entry="$stage/usr/share/applications/quorvane.desktop"
check "menu entry names the installed program" grep -qxF 'Exec="/usr/lib/quorvane/quorvane"' "$entry"
if command -v desktop-file-validate >/dev/null; then
    check "menu entry is valid" desktop-file-validate "$entry"
fi
check "installed version" grep -qxF "version=$version" "$stage/usr/lib/quorvane/version.ini"

# A WebDAV account on loopback and one folder to back up, readable by the user.
account="$work/account"
data="$work/data"
mkdir -p "$account" "$data"
echo "copia de prueba" >"$data/marca.txt"
chmod -R a+rX "$data"
rclone serve webdav "$account" --addr 127.0.0.1:0 >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do
    address=$(grep -oE 'http://127\.0\.0\.1:[0-9]+/' "$work/server.log" | head -n1)
    [ -n "$address" ] && break
    sleep 0.1
done
[ -n "${address:-}" ] || fail_now "the WebDAV server did not start: $(cat "$work/server.log")"

# The user's own settings, where a first start keeps them (the folder as the program makes it).
home="$work/home"
files="$home/.config/quorvane"
mkdir -p "$files"
chmod 700 "$files"
printf '[Quorvane]\ntype=webdav\nurl=%s\nvendor=other\nuser=\n' "$address" >"$files/Quorvane.conf"
printf '%s\r\n' "$data" >"$files/Quorvane.lst"
chown -R nobody:nogroup "$home"
before=$(find "$stage" -printf '%p %m %s\n' | sort)

env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 \
    setpriv --reuid=nobody --regid=nogroup --clear-groups \
    timeout 120 "$stage/usr/bin/quorvane" /Backup >"$work/run.log" 2>&1
status=$?
check "/Backup as nobody ends well (status $status: $(cat "$work/run.log"))" test "$status" -eq 0
check "the folder reached the account" test -n "$(find "$account" -name marca.txt)"
check "settings kept in ~/.config/quorvane" grep -qxF "url=$address" "$files/Quorvane.conf"
check "credentials in ~/.config/quorvane" test -f "$files/.rc-credentials"
check "credentials private" test "$(stat -c %a "$files/.rc-credentials")" = 600
check "daemon log in ~/.config/quorvane" test -f "$files/rclone.log"
check "files owned by the user" test -z "$(find "$files" ! -user nobody)"
check "program folder untouched" test "$before" = "$(find "$stage" -printf '%p %m %s\n' | sort)"

summary package
