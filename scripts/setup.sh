#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package Tavimar needs to build, run and test.
# Idempotent: does nothing (and says nothing) when everything is present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev
  libpng-dev zlib1g-dev
  libespeak-ng-dev espeak-ng-data espeak-ng
  libpulse-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  xvfb xauth x11-utils xdotool dbus-x11 dbus at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0
  pulseaudio pulseaudio-utils trayer fonts-wqy-microhei imagemagick sox
  desktop-file-utils appstream
  python3-jieba rime-data-terra-pinyin opencc golang-github-mozillazg-go-pinyin-dev libsoxr-dev
  speech-dispatcher
  speech-dispatcher-espeak-ng python3-speechd orca
  libsndfile1-dev libzip-dev libxml2-dev libtag1-dev libopus-dev libogg-dev
  libseccomp-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing: ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
