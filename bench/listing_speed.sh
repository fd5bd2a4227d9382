#!/usr/bin/env bash
# Listing speed of vespin against xxd and against the write floor, and its
# peak memory.
#
# Makes images of pseudo-random bytes with a fixed seed and times, on the
# 16 MiB image with hyperfine, in rounds that alternate the commands:
# vespin and xxd with output to /dev/null, and vespin and write_floor (a
# program that only write()s as many bytes as the listing holds) with
# output to a pipe that hyperfine reads. It prints the ranges of their times and ratios over the
# rounds, and the peak resident memory of vespin for the 1 MiB and the
# 64 MiB image. It builds nothing: give it a built vespin, write_floor and
# make_image, or run it through `cmake --build build --target bench`, which
# builds them first. A measurement, not a test: it exits 0 whatever the
# figures are.
#
# Usage: bench/listing_speed.sh [--vespin PATH] [--floor PATH] [--make-image PATH] [--runs N] [--rounds N]
# Run by sh, it hands itself to bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
vespin=$root/build/disassembler/vespin
make_image=$root/build/bench/make_image
floor=$root/build/bench/write_floor
runs=10
rounds=6
seed=8051

while [ $# -gt 0 ]; do
    case $1 in
    --vespin) vespin=$2; shift 2 ;;
    --make-image) make_image=$2; shift 2 ;;
    --floor) floor=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    -h | --help) sed -n '2,17s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
done

. "$root/bench/need.sh"
need hyperfine hyperfine
need xxd xxd
need awk mawk
if [ ! -x /usr/bin/time ]; then
    echo "missing /usr/bin/time: install the Debian package 'time' (apt-get install time)" >&2
    missing=1
fi
for tool in "$vespin" "$floor" "$make_image"; do need_built "$tool" "cmake --build build --target bench"; done
[ "$missing" -eq 0 ] || exit 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mib=$((1024 * 1024))
for size in 1 16 64; do
    "$make_image" $((size * mib)) "$seed" "$work/random-${size}m.bin"
done
image=$work/random-16m.bin

cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "machine: $(nproc) cores${cpu:+, $cpu}"
echo "images:  1, 16 and 64 MiB of pseudo-random bytes, seed $seed"
echo "16 MiB image sha256: $(sha256sum "$image" | cut -d' ' -f1)"
"$vespin" "$image" | wc -lc | awk '{ printf "vespin listing of it: %d lines, %d bytes\n", $1, $2 }'
listing_bytes=$("$vespin" "$image" | wc -c)
xxd "$image" | wc -c | awk '{ printf "xxd dump of it:       %d bytes\n", $1 }'
echo

# xxd's times swing widely within one run: the commands alternate, round
# by round with the order swapped, so that none takes another's quiet or
# busy spells. Each round's fastest run and median give a ratio; the
# figures are the ranges of both over the rounds. Against xxd the output
# goes to /dev/null; against the floor, which only writes, to a pipe, as a
# listing read by another program goes, so that the writing that both do
# is counted.
: > "$work/rounds"
# One hyperfine run of two named commands, output as $1 says; adds each
# command's median and fastest time to the rounds.
time_pair() {
    local output=$1
    shift
    hyperfine --shell=none --style none --warmup 1 --runs "$runs" --output="$output" \
        --export-csv "$work/round.csv" \
        --command-name "$1" "$2" --command-name "$3" "$4" 2>/dev/null
    # Columns: command, mean, stddev, median, user, system, min, max.
    awk -F, 'NR > 1 { print $1, $4, $7 }' "$work/round.csv" >> "$work/rounds"
}
for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        time_pair null vespin "$vespin $image" xxd "xxd $image"
        time_pair pipe vespin-to-pipe "$vespin $image" floor "$floor $listing_bytes"
    else
        time_pair null xxd "xxd $image" vespin "$vespin $image"
        time_pair pipe floor "$floor $listing_bytes" vespin-to-pipe "$vespin $image"
    fi
done
awk '
    { median[$1] = median[$1] " " $2; fastest[$1] = fastest[$1] " " $3 }
    function range(name, a, b,    n, i, x, y, r, lo, hi) {
        n = split(substr(a, 2), x, " "); split(substr(b, 2), y, " "); lo = 1e9; hi = 0
        for (i = 1; i <= n; ++i) { r = x[i] / y[i]; if (r < lo) lo = r; if (r > hi) hi = r }
        printf "%s: %.2f to %.2f\n", name, lo, hi
    }
    function ms(a, name,    n, i, x, lo, hi) {
        n = split(substr(a, 2), x, " "); lo = 1e9; hi = 0
        for (i = 1; i <= n; ++i) { if (x[i] < lo) lo = x[i]; if (x[i] > hi) hi = x[i] }
        printf "%s: %.1f to %.1f ms\n", name, lo * 1000, hi * 1000
    }
    END {
        ms(median["vespin"], "median vespin"); ms(median["xxd"], "median xxd   ")
        ms(fastest["vespin"], "fastest vespin"); ms(fastest["xxd"], "fastest xxd   ")
        range("ratio vespin/xxd of the medians", median["vespin"], median["xxd"])
        range("ratio vespin/xxd of the fastest runs", fastest["vespin"], fastest["xxd"])
        ms(median["vespin-to-pipe"], "median vespin to a pipe"); ms(median["floor"], "median floor to a pipe  ")
        range("ratio vespin/floor of the medians, to a pipe", median["vespin-to-pipe"], median["floor"])
        range("ratio vespin/floor of the fastest runs, to a pipe", fastest["vespin-to-pipe"], fastest["floor"])
    }' "$work/rounds"

peak_kib() {  # the largest peak resident set of three runs, in KiB
    local best=0 kib
    for _ in 1 2 3; do
        /usr/bin/time -f %M -o "$work/peak" "$vespin" "$1" >/dev/null
        kib=$(tail -n 1 "$work/peak")
        [ "$kib" -gt "$best" ] && best=$kib
    done
    echo "$best"
}
small=$(peak_kib "$work/random-1m.bin")
large=$(peak_kib "$work/random-64m.bin")
echo "peak memory, 1 MiB image:  $small KiB"
echo "peak memory, 64 MiB image: $large KiB"
awk -v a="$small" -v b="$large" 'BEGIN {
    d = b - a; if (d < 0) d = -d
    printf "difference: %d KiB (goal: within 1024 KiB)\n", d
}'
