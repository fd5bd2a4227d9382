#!/usr/bin/env bash
# Speed of vespin-source against vespin's listing of the same image.
#
# Makes a 64 KiB image of pseudo-random bytes with a fixed seed and a copy
# of a real FX2 firmware image when Debian's sigrok-firmware-fx2lafw is
# there, and times `vespin-source IMAGE` against `vespin IMAGE` on each with
# hyperfine, output to /dev/null, the two commands alternating run by run
# (several rounds of hyperfine, whose medians are taken). Prints the
# medians and their ratio. A measurement, not a test: it exits 0 whatever
# the figures are. It builds nothing: give it built tools, or run it
# through `cmake --build build --target bench-source`.
#
# Usage: bench/source_speed.sh [--vespin PATH] [--vespin-source PATH]
#                              [--make-image PATH] [--rounds N] [--runs N]
# Run by sh, it hands itself to bash.
if [ -z "${BASH_VERSION:-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
vespin=$root/build/disassembler/vespin
source_tool=$root/build/source_writer/vespin-source
make_image=$root/build/bench/make_image
rounds=5
runs=40
seed=8051

while [ $# -gt 0 ]; do
    case $1 in
    --vespin) vespin=$2; shift 2 ;;
    --vespin-source) source_tool=$2; shift 2 ;;
    --make-image) make_image=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h | --help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1 (see --help)" >&2; exit 2 ;;
    esac
done

. "$root/bench/need.sh"
need hyperfine hyperfine
need awk mawk
for tool in "$vespin" "$source_tool" "$make_image"; do need_built "$tool" "cmake --build build --target bench-source"; done
[ "$missing" -eq 0 ] || exit 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_image" 65536 "$seed" "$work/random-64k.bin"
images=$work/random-64k.bin
firmware=/usr/share/sigrok-firmware/fx2lafw-saleae-logic.fw
if [ -f "$firmware" ]; then
    cp "$firmware" "$work/fx2lafw-saleae-logic.fw"
    images="$images $work/fx2lafw-saleae-logic.fw"
fi

cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "machine: $(nproc) cores${cpu:+, $cpu}; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "random image: 64 KiB, seed $seed, sha256 $(sha256sum "$work/random-64k.bin" | cut -d' ' -f1)"
echo

for image in $images; do
    name=$(basename "$image")
    : > "$work/medians"
    for round in $(seq "$rounds"); do
        # Alternate the order from round to round, so that neither command
        # always runs first.
        if [ $((round % 2)) -eq 1 ]; then
            first=("vespin" "$vespin $image") second=("vespin-source" "$source_tool $image")
        else
            first=("vespin-source" "$source_tool $image") second=("vespin" "$vespin $image")
        fi
        hyperfine --shell=none --style none --warmup 3 --runs "$runs" --output=null \
            --export-csv "$work/round.csv" \
            --command-name "${first[0]}" "${first[1]}" --command-name "${second[0]}" "${second[1]}" 2>/dev/null
        awk -F, 'NR > 1 { print $1, $4 }' "$work/round.csv" >> "$work/medians"
    done
    awk -v name="$name" '
        { t[$1] = t[$1] " " $2 }
        END {
            split(substr(t["vespin"], 2), v, " "); split(substr(t["vespin-source"], 2), s, " ")
            n = length(v); lo = 1e9; hi = 0
            for (i = 1; i <= n; ++i) { r = s[i] / v[i]; if (r < lo) lo = r; if (r > hi) hi = r; sv += v[i]; ss += s[i] }
            printf "%s: vespin %.2f ms, vespin-source %.2f ms (means of %d medians)\n", name, 1000 * sv / n, 1000 * ss / n, n
            printf "  ratio vespin-source/vespin: %.2f (rounds: %.2f to %.2f; goal: at most 5)\n", ss / sv, lo, hi
        }' "$work/medians"
done
