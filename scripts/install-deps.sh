#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the screenshots need; only what is missing.
set -euo pipefail
packages=(
  g++ make cmake pkg-config
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libpng-dev zlib1g-dev libdeflate-dev libjpeg62-turbo-dev libgif-dev
  libopencc-dev libudev-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-zenhei xfonts-wqy
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
