#!/usr/bin/env bash
# Installs the Debian packages the build needs. As root it runs apt-get itself;
# otherwise it prints the one command to run.
set -euo pipefail

# clang and its sanitizer and libFuzzer runtimes are for `make fuzz`. Qt 6 builds the
# desktop program; Xvfb and xdotool run its end-to-end test on an X server of its own,
# ImageMagick's import takes the screenshots of docs/, and the fonts give the windows
# Latin and Japanese (half-width katakana, the wave dash) glyphs. bsdutils's script
# gives the progress-line test a terminal. help2man writes the manual page from --help;
# dpkg-dev's dpkg-shlibdeps works out the package's Depends; lintian, desktop-file-utils,
# appstream and man-db check the package, the desktop entry, the metainfo and the pages;
# zsh reads the zsh completion. chromium loads the HTML pages headless in their browser
# tests and takes their screenshots. pybind11 builds the Python module for Debian's
# python3, whose pytest, Dask, distributed and pandas run its tests and the catalogue
# example; pkg-config reads the installed library's .pc file in the example's test.
packages=(bsdutils build-essential cmake libgtest-dev libcli11-dev nlohmann-json3-dev clang libclang-rt-14-dev
          qt6-base-dev xvfb xauth xdotool imagemagick fonts-dejavu-core fonts-vlgothic
          help2man dpkg-dev lintian desktop-file-utils appstream man-db zsh chromium
          pybind11-dev python3-dev python3-pytest python3-dask python3-distributed python3-pandas
          pkg-config)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm installs the SARIF validator below; a Node.js that ships its own npm counts.
command -v npm >/dev/null || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    else
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with:  sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
fi

# The SARIF validator that the tests run on the --format sarif log, from the
# npm registry into the build's own folder (build/tools), where they look for
# it. Its Linux package carries a self-contained program: no .NET runtime.
# Without it those tests are skipped, so a failed install only says so.
tools="$(cd "$(dirname "$0")/.." && pwd)/build/tools"
validator=@microsoft/sarif-multitool@5.7.0
if ! grep -qs '"version": "5.7.0"' "$tools/node_modules/@microsoft/sarif-multitool/package.json"; then
    mkdir -p "$tools"
    if npm install --prefix "$tools" --no-audit --no-fund --loglevel=error "$validator"; then
        # What its own install script does, which npm may leave unrun.
        chmod u+x "$tools/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool"
    else
        echo "note: could not install $validator; the SARIF validation tests will be skipped" >&2
    fi
fi
