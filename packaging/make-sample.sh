#!/usr/bin/env bash
# Builds the sample data folder OUTDIR to install with the program zelquimo-amostra (PROGRAM): the sample
# database, in the engine's read-only mode and writable by nobody, and the skin beside it. Kept when newer
# than what it is made from (the program holds the sample's data and scripts).
#
#   make-sample.sh OUTDIR PROGRAM
set -euo pipefail
out=$1
program=$2
db=$out/mxskin99.skn
fresh=1
for s in "$program" "${BASH_SOURCE[0]}"; do
    [[ -f $db && $db -nt $s ]] || fresh=0
done
((fresh)) && exit 0

"$program" "$out"
chmod 0444 "$db"
