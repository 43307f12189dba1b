#!/usr/bin/env bash
# Installs what Quorvane needs to build, run and test (Debian 12). Needs root or sudo.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  qt6-base-dev libgl-dev
  # the chart of past runs; Qt Charts' CMake package needs Qt6OpenGL's, which apt only recommends
  qt6-charts-dev libqt6opengl6-dev
  libboost-dev libcurl4-openssl-dev nlohmann-json3-dev libssl-dev
  googletest libgtest-dev libgmock-dev
  rclone cron xvfb xauth curl openssl
  # a second WebDAV server for the tests, one that keeps no modification time
  lighttpd lighttpd-mod-webdav
  dpkg-dev desktop-file-utils
  clang-14 libclang-rt-14-dev clang-format
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
