#!/usr/bin/env bash
# Installs a built tree into temporary prefixes and checks the layout that `cmake --install`
# promises: the program folder, the launcher link, the menu entry and the icons.
#
#   tests/install/check_install.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: $0 BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/check_lib.sh"

# Width and height of a PNG file, from its IHDR chunk.
png_size() {
    local bytes
    bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' \n' ' ')
    read -r w1 w2 w3 w4 h1 h2 h3 h4 <<<"$bytes"
    echo "$(((w1 << 24) | (w2 << 16) | (w3 << 8) | w4))x$(((h1 << 24) | (h2 << 16) | (h3 << 8) | h4))"
}
is_png_of_size() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] &&
    [ "$(png_size "$1")" = "$2" ]; }
links_to() { [ -L "$1" ] && [ "$(readlink -f "$1")" = "$(readlink -f "$2")" ]; }
line_is() { grep -qxF -- "$2" "$1"; }

# Checks the install below `root` (the staging folder) for the prefix `prefix`; `exec` is the
# program's path as the menu entry's Exec line must hold it, inside the quotes.
check_layout() {
    local root=$1 prefix=$2 exec=$3
    local folder="$root$prefix/lib/quorvane"
    check "program" test -x "$folder/quorvane" -a -f "$folder/quorvane"
    check "schtasks beside the program" test -x "$folder/schtasks"
    check "rclone link" links_to "$folder/rclone" "$(command -v rclone)"
    check "installed version" grep -qE '^version=[0-9]+\.[0-9]+\.[0-9]+$' "$folder/version.ini"
    check "launcher link into the program folder" links_to "$root$prefix/bin/quorvane" \
        "$folder/quorvane"
    check "launcher link is relative" test "$(readlink "$root$prefix/bin/quorvane")" = \
        ../lib/quorvane/quorvane

    local entry="$root$prefix/share/applications/quorvane.desktop"
    check "menu entry Exec names the installed program" line_is "$entry" "Exec=\"$exec\""
    check "menu entry TryExec" line_is "$entry" "TryExec=$prefix/lib/quorvane/quorvane"
    check "menu entry icon" line_is "$entry" "Icon=quorvane"
    if command -v desktop-file-validate >/dev/null; then
        check "menu entry is valid" desktop-file-validate "$entry"
    fi
    for size in 16 32 48 64 96; do
        check "icon ${size}x$size" is_png_of_size \
            "$root$prefix/share/icons/hicolor/${size}x$size/apps/quorvane.png" "${size}x$size"
    done
}

install_into() {
    if ! "$@" >"$work/install.log" 2>&1; then
        cat "$work/install.log" >&2
        echo "FAILED: $*" >&2
        exit 1
    fi
}

# A per-user style install into a plain prefix.
install_into cmake --install "$build" --prefix "$work/plain"
check_layout "" "$work/plain" "$work/plain/lib/quorvane/quorvane"
check "manifest lists the links" grep -qxF "$work/plain/bin/quorvane" \
    "$build/install_manifest.txt"

# A prefix with characters that the menu entry's Exec must quote or escape: within the quotes
# '$' and '"' take a backslash, which the entry's string escape doubles; '%' is doubled.
# shellcheck disable=SC2016 # the "$" is part of the folder name
odd="$work/"'odd $dir"%x'
install_into cmake --install "$build" --prefix "$odd"
# shellcheck disable=SC2016
check_layout "" "$odd" "$work/"'odd \\$dir\\"%%x/lib/quorvane/quorvane'

# A staged install (packaging): files under DESTDIR, the entry names the final place.
install_into env DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/qv-check
check_layout "$work/stage" /opt/qv-check /opt/qv-check/lib/quorvane/quorvane
check "nothing written outside DESTDIR" test ! -e /opt/qv-check

# Installing again over an install keeps working (links replaced, not failing).
install_into cmake --install "$build" --prefix "$work/plain"
check_layout "" "$work/plain" "$work/plain/lib/quorvane/quorvane"

summary install
