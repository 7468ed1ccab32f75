#!/usr/bin/env bash
# Builds a large database (100,000 products by default) and runs the benchmark on it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages
build -DBUILD_TESTING=OFF
data=$BUILD/dados-grande
products=${1:-100000}
if [ ! -f "$data/mxskin99.skn" ] || [ "$(cat "$data/.products" 2>/dev/null)" != "$products" ]; then
    bash "$ROOT/data/sample/build-sample-db.sh" "$data" --products "$products"
    echo "$products" > "$data/.products"
fi
"$BUILD/bench/zelquimo-bench" "$data"
echo
QT_QPA_PLATFORM=offscreen "$BUILD/bench/zelquimo-bench-janelas" "$data"
