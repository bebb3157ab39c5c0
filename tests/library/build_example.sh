#!/usr/bin/env bash
# examples/cpp built as a user builds it: the library installed from the build
# folder into a folder of its own, the example configured there with
# find_package and compiled again with pkg-config's flags; both programs must
# check the demo song and a broken one as the command line does.
#   build_example.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
stage=$work/stage
for component in library development; do
    cmake --install "$build" --prefix "$stage" --component "$component" >/dev/null
done

cmake -S "$source/examples/cpp" -B "$work/example" -DCMAKE_PREFIX_PATH="$stage" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/example" >/dev/null

printf 'no song' >"$work/broken.mid"
expect_like_cli() {
    local program=$1 out status=0
    out=$("$program" "$source/examples/demo.mid" "$work/broken.mid") || status=$?
    # The demo song's four warnings, and the refused file with its reason.
    [ "$status" -eq 2 ] || { echo "$program: exit status $status, not 2"; exit 1; }
    [ "$(grep -c ': warning ' <<<"$out")" -eq 4 ] || { echo "$out"; exit 1; }
    grep -qx "$source/examples/demo.mid: checked, 0 errors, 4 warnings, 0 infos" <<<"$out" ||
        { echo "$out"; exit 1; }
    grep -qx "$work/broken.mid: refused (file too short for a MIDI header), 1 errors, 0 warnings, 0 infos" \
        <<<"$out" || { echo "$out"; exit 1; }
}
expect_like_cli "$work/example/check_song"

if ! command -v pkg-config >/dev/null; then
    echo "skipped the pkg-config build: pkg-config not found (Debian: pkg-config)"
    exit 77
fi
pc_dir=$(dirname "$(find "$stage" -name vormel.pc)")
flags=$(PKG_CONFIG_PATH=$pc_dir pkg-config --cflags --libs vormel)
libdir=$(PKG_CONFIG_PATH=$pc_dir pkg-config --variable=libdir vormel)
# shellcheck disable=SC2086
c++ -std=c++20 -o "$work/check_song_pc" "$source/examples/cpp/check_song.cpp" $flags
LD_LIBRARY_PATH=$libdir expect_like_cli "$work/check_song_pc"
echo "example built with find_package and with pkg-config; both check as the command line does"
