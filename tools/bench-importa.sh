#!/usr/bin/env bash
# Imports a generated price list of N rows (100,000 by default), prints each step's time beside the engine's
# floor for the same rows, and compares the product list served by the imported database with a generated
# sample database of as many products.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=("${TEST_PACKAGES[@]}")
install_packages
build_targets zelquimo-bench zelquimo-bench-importa zelquimo-amostra
rows=${1:-100000}
imported=$BUILD/dados-importados
rm -rf "$imported"
report=$("$BUILD/bench/zelquimo-bench-importa" "$imported" "$rows")
echo "$report"
products=$(echo "$report" | sed -n 's/.* rows, \([0-9]*\) products.*/\1/p')
sample=$BUILD/dados-amostra-$products
if [ ! -f "$sample/mxskin99.skn" ]; then
    "$AMOSTRA" "$sample" --products "$products"
fi
echo
echo "== imported list ($products products)"
bash "$ROOT/tests/own-world.sh" bash "$ROOT/tests/under-x.sh" "$BUILD/bench/zelquimo-bench" "$imported"
echo
echo "== generated sample ($products products)"
bash "$ROOT/tests/own-world.sh" bash "$ROOT/tests/under-x.sh" "$BUILD/bench/zelquimo-bench" "$sample"
