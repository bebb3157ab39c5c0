#!/usr/bin/env bash
# Whole-process wall times of three commands of the program next to `midicsv` (Debian package
# midicsv) on one song, in pairs taken in turn (program, midicsv, program, ...) on one processor:
#   check    `vormel --no-config SONG > /dev/null`   against `midicsv SONG > /dev/null`
#   full     `vormel --no-config --text --errors --info -o DIR/ SONG`  against
#            `midicsv SONG DIR/song.csv` (each on an emptied folder)
#   events   `vormel --events SONG > /dev/null`       against `midicsv SONG > /dev/null`
# It prints the median of each side and the median of the pairs' ratios.
#   bench/midicsv_ratios.sh VORMEL SONG [PAIRS [CPU]]     (default 9 pairs, processor 2)
set -euo pipefail

vormel=${1:?usage: midicsv_ratios.sh VORMEL SONG [PAIRS [CPU]]}
song=${2:?usage: midicsv_ratios.sh VORMEL SONG [PAIRS [CPU]]}
pairs=${3:-9}
cpu=${4:-2}
command -v midicsv >/dev/null || { echo "midicsv is not installed (apt-get install midicsv)" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Wall seconds of one command, pinned; its exit status does not matter (findings give 1).
seconds() {
    local start=$EPOCHREALTIME
    taskset -c "$cpu" "$@" || true
    local end=$EPOCHREALTIME
    echo "$end - $start" | bc -l
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

figure() {
    local name=$1 ours theirs ratios=""
    local -a a=() b=()
    for ((i = 0; i < pairs; ++i)); do
        rm -f "$dir"/out/*
        mkdir -p "$dir/out"
        case $name in
            check)  ours=$(seconds sh -c '"$0" --no-config "$1" >/dev/null' "$vormel" "$song")
                    theirs=$(seconds sh -c 'midicsv "$0" >/dev/null' "$song") ;;
            full)   ours=$(seconds sh -c '"$0" --no-config --text --errors --info -o "$2/" "$1" >/dev/null' \
                                "$vormel" "$song" "$dir/out")
                    rm -f "$dir"/out/*
                    theirs=$(seconds midicsv "$song" "$dir/out/song.csv") ;;
            events) ours=$(seconds sh -c '"$0" --events "$1" >/dev/null' "$vormel" "$song")
                    theirs=$(seconds sh -c 'midicsv "$0" >/dev/null' "$song") ;;
        esac
        a+=("$ours")
        b+=("$theirs")
        ratios+="$(echo "$ours / $theirs" | bc -l)"$'\n'
    done
    printf "%-7s vormel %s s  midicsv %s s  ratio %s\n" "$name" \
        "$(printf '%s\n' "${a[@]}" | median)" "$(printf '%s\n' "${b[@]}" | median)" \
        "$(printf '%s' "$ratios" | median)"
}

for f in check full events; do
    figure "$f"
done
