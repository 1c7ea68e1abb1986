#!/usr/bin/env bash
# Installs everything the project needs to build and test on Debian 12.
# Safe to run again: it only installs what is missing.
set -euo pipefail

need_root() { if [ "$(id -u)" -ne 0 ]; then echo sudo; fi; }
SUDO=$(need_root)

PKGS=(
  build-essential cmake ninja-build pkg-config
  g++-mingw-w64-i686 mingw-w64-i686-dev libz-mingw-w64-dev
  zlib1g-dev libgtest-dev libgmock-dev libbenchmark-dev libstb-dev
  libmpg123-dev fonts-liberation2
  # the MP3 encoder the sound tests make their MP3 tones with
  lame
  wine wine32:i386 xvfb xdotool x11-utils imagemagick icoutils python3 clang libclang-rt-14-dev
  # printing under Wine: a PDF print queue, the 32-bit CUPS library Wine
  # loads to see printers, and pdftotext to read the jobs back
  cups printer-driver-cups-pdf poppler-utils libcups2:i386
)

missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
  missing=(force-update)
fi
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi
echo "setup: installing ${#missing[@]} package(s)"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${PKGS[@]}"
