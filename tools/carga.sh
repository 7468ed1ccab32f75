#!/usr/bin/env bash
# Bounded load runs against a private Firebird server on 127.0.0.1, stopped by the program itself.
#   bash tools/carga.sh [clients] [seconds] [port]
#       20 clients for 30 s (by default) on the sample database, each reloading the list, searching it and
#       reading a product's details in turn: actions per second, each kind's median, p99 and slowest, errors.
#   bash tools/carga.sh balcao [clients] [samples] [port] [products]
#       on a generated database (100,000 products by default, built in build/dados-balcao on first use): one
#       workstation's keystroke and drill-down timed alone, then while 10 others (by default) each do one
#       action a second, as counters do; the medians' ratio against 1.2.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=("${TEST_PACKAGES[@]}")
install_packages
build_targets zelquimo-carga zelquimo-amostra
if [ "${1:-}" = balcao ]; then
    products=${5:-100000}
    data=$BUILD/dados-balcao
    if [ ! -f "$data/mxskin99.skn" ] || [ "$(cat "$data/.made" 2>/dev/null)" != "$products" ]; then
        "$AMOSTRA" "$data" --products "$products"
        echo "$products" > "$data/.made"
    fi
    exec timeout 3700 "$BUILD/bench/zelquimo-carga" --balcao "$data" "${2:-10}" "${3:-60}" "${4:-3062}"
fi
data=$BUILD/dados-carga
[ -f "$data/mxskin99.skn" ] || "$AMOSTRA" "$data"
exec timeout 3700 "$BUILD/bench/zelquimo-carga" "$data" "${1:-20}" "${2:-30}" "${3:-3062}"
