#!/usr/bin/env bash
# Builds large databases and runs the benchmark on each, under a virtual X server with its window manager and the
# xcb platform (tests/under-x.sh), as a desktop would run the program.
#
#   bash tools/bench.sh [N] [ROUNDS] [PATTERN]          one size: 100,000 products by default, 15 rounds
#   bash tools/bench.sh N1,N2,... [ROUNDS] [PATTERN]    several sizes, e.g. 10000,100000,1000000: each run's table
#                                                       as it comes, then one table with a column per size
#
# PATTERN picks scenarios by their labels (see bench/Bench.cpp). Each size's output is kept in
# $BUILD/bench-N.txt.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=("${TEST_PACKAGES[@]}")
install_packages
build_targets zelquimo-bench zelquimo-bench-reader zelquimo-amostra
IFS=, read -ra sizes <<< "${1:-100000}"
rounds=${2:-15}
pattern=${3:-}
# Built again when the product count, the database contract or the sample's data, scripts or generator change.
contents="$(cat "$ROOT/data/sql/contract.sql" "$ROOT"/data/sample/*.sql "$ROOT/data/sample/amostra.txt" \
    "$ROOT/data/sample/Amostra.cpp" | sha1sum | cut -d' ' -f1)"
outputs=()
for products in "${sizes[@]}"; do
    data=$BUILD/dados-grande-$products
    if [ ! -f "$data/mxskin99.skn" ] || [ "$(cat "$data/.made" 2>/dev/null)" != "$products $contents" ]; then
        "$AMOSTRA" "$data" --products "$products"
        echo "$products $contents" > "$data/.made"
    fi
    out=$BUILD/bench-$products.txt
    echo "== $products products"
    echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), load $(cut -d' ' -f1-3 /proc/loadavg)"
    # A run that fails still leaves its lines for the table; the other sizes run on.
    bash "$ROOT/tests/own-world.sh" bash "$ROOT/tests/under-x.sh" "$BUILD/bench/zelquimo-bench" "$data" "$rounds" \
        ${pattern:+"$pattern"} | tee "$out" || echo "error: the run on $products products ended with status $?" | tee -a "$out"
    outputs+=("$out")
done
if [ ${#outputs[@]} -gt 1 ]; then
    echo
    python3 "$ROOT/tools/bench-table.py" "${outputs[@]}"
fi
