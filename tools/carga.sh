#!/usr/bin/env bash
# Bounded load run: a private Firebird server on 127.0.0.1 and 20 clients for 30 s (by default) on the
# sample database; prints actions per second and errors, and stops the server by itself.
#   bash tools/carga.sh [clients] [seconds] [port]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=("${TEST_PACKAGES[@]}")
install_packages
build_targets zelquimo-carga zelquimo-amostra
data=$BUILD/dados-carga
[ -f "$data/mxskin99.skn" ] || "$AMOSTRA" "$data"
exec timeout 3700 "$BUILD/bench/zelquimo-carga" "$data" "${1:-20}" "${2:-30}" "${3:-3062}"
