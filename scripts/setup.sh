#!/usr/bin/env bash
# Installs the Debian packages the build needs. As root it runs apt-get itself;
# otherwise it prints the one command to run.
set -euo pipefail

# clang and its sanitizer and libFuzzer runtimes are for `make fuzz`. Qt 6 builds the
# desktop program; Xvfb and xdotool run its end-to-end test on an X server of its own,
# ImageMagick's import takes the screenshots of docs/, and the fonts give the windows
# Latin and Japanese (half-width katakana, the wave dash) glyphs. bsdutils's script
# gives the progress-line test a terminal. pybind11 builds the Python module for Debian's
# python3, whose pytest, Dask, distributed and pandas run its tests and the catalogue
# example; pkg-config reads the installed library's .pc file in the example's test.
packages=(bsdutils build-essential cmake libgtest-dev libcli11-dev nlohmann-json3-dev clang libclang-rt-14-dev
          qt6-base-dev xvfb xauth xdotool imagemagick fonts-dejavu-core fonts-vlgothic
          pybind11-dev python3-dev python3-pytest python3-dask python3-distributed python3-pandas
          pkg-config)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with:  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
