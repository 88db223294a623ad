#!/usr/bin/env bash
# Installs every Debian package the project needs, then configures and builds Release
# into build/. Safe to run again: packages already present are not installed twice.
#   scripts/setup.sh [--deps-only]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config clang-format clang libclang-rt-14-dev
  qt6-base-dev qt6-svg-dev libgl-dev libsndfile1-dev libsdl2-dev libbenchmark-dev zlib1g-dev
  fonts-dejavu-core fonts-dejavu-extra
  # The text tests: Hebrew (Noto Sans Hebrew) and accents rising above the line (TeX Gyre).
  fonts-noto-core fonts-texgyre
  # A font whose family has a Japanese name beside its Latin one, for the check's tests.
  fonts-ipafont-gothic
  xvfb xauth xdotool imagemagick sox lcov graphviz
  # The installation's checks: desktop entry, software centre data, file type, manual pages.
  desktop-file-utils appstream libxml2-utils shared-mime-info libglib2.0-bin man-db groff-base
  # The Debian package: dpkg-shlibdeps finds its dependencies, lintian checks it.
  dpkg-dev lintian
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "Cannot install ${missing[*]}: run scripts/setup.sh as root or install sudo." >&2
      exit 1
    fi
    sudo="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ "${1:-}" == "--deps-only" ]]; then
  exit 0
fi

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQIV_BUILD_TESTS=OFF
cmake --build "$root/build" -j2
