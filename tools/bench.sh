#!/usr/bin/env bash
# Builds a large database (100,000 products by default) and runs the benchmark on it, under a virtual X
# server with its window manager and the xcb platform (tests/under-x.sh), as a desktop would run the program.
#
#   bash tools/bench.sh [N] [ROUNDS]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=("${TEST_PACKAGES[@]}")
install_packages
build_targets zelquimo-bench zelquimo-amostra
data=$BUILD/dados-grande
products=${1:-100000}
rounds=${2:-15}
# Built again when the product count, the database contract or the sample's data or scripts change.
made="$products $(cat "$ROOT/data/sql/contract.sql" "$ROOT"/data/sample/*.sql "$ROOT/data/sample/amostra.txt" |
    sha1sum | cut -d' ' -f1)"
if [ ! -f "$data/mxskin99.skn" ] || [ "$(cat "$data/.made" 2>/dev/null)" != "$made" ]; then
    "$AMOSTRA" "$data" --products "$products"
    echo "$made" > "$data/.made"
fi
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), load $(cut -d' ' -f1-3 /proc/loadavg)"
bash "$ROOT/tests/own-world.sh" bash "$ROOT/tests/under-x.sh" "$BUILD/bench/zelquimo-bench" "$data" "$rounds"
