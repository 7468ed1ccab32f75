#!/usr/bin/env bash
# Builds the sample data folder OUTDIR to install: the sample database, switched to the engine's read-only
# mode and writable by nobody, and the skin beside it. Kept when newer than what it is made from.
set -euo pipefail
out=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
db=$out/mxskin99.skn
sources=("$root/data/sample/build-sample-db.sh" "$root/data/sql/contract.sql" "$root/data/sample/mxskin49.skn"
    "${BASH_SOURCE[0]}")
fresh=1
for s in "${sources[@]}"; do
    [[ -f $db && $db -nt $s ]] || fresh=0
done
((fresh)) && exit 0

# A lock folder of our own: the system's one is open to the server's group only.
export FIREBIRD_LOCK=$out.lock
mkdir -p "$FIREBIRD_LOCK"
[[ -f $db ]] && chmod u+w "$db"
bash "$root/data/sample/build-sample-db.sh" "$out"
chmod u+w "$db"
# gfix takes the login from the environment, never from its command line, where any user could read it.
ISC_USER=SYSDBA ISC_PASSWORD="${ZELQUIMO_DB_PASSWORD:-masterkey}" gfix -mode read_only "$db"
chmod 0444 "$db"
