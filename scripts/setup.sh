#!/usr/bin/env bash
# Installs what the build needs from Debian's packages; does nothing when all of it is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache lld
  zlib1g-dev libjpeg62-turbo-dev libpixman-1-dev libcairo2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core fonts-droid-fallback libfreetype-dev
  libfontconfig-dev fonts-liberation2
  ghostscript strace
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
