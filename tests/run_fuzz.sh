#!/bin/sh
# Builds the fuzz targets with clang++ and runs each from its seed corpus for
# FUZZ_SECONDS (60 by default); fails when a target finds a fault.
set -eu
cd "$(dirname "$0")/.."
jobs=${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}
seconds=${FUZZ_SECONDS:-60}
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$dir" -j "$jobs"
for target in vespin_listing_fuzz plovan_image_fuzz; do
    corpus="$dir/corpus/$target"
    log="$dir/$target.log"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    "$dir/fuzz/make_seed_corpus" "$target" "$corpus"
    if ! "$dir/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$dir/$target-" "$corpus" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "$target: FAILED (log in $log)"
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} executions in ${seconds} s, no fault"
done
