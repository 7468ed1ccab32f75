#!/usr/bin/env bash
# Runs one test program in a world of its own, so that nothing it does reaches a test running beside it nor
# the developer's own Zelquimo: a home, runtime, temporary, configuration, data and cache folder of its own,
# the engine's lock folder inside it, no display or session bus from outside, and a loopback address of its
# own for the servers it starts (ZELQUIMO_TEST_LOOPBACK). All of it goes when the test ends.
# Usage: own-world.sh PROGRAM [ARGS...]
set -euo pipefail

world=$(mktemp -d "${TMPDIR:-/tmp}/zelquimo-teste.XXXXXX")
cleanup() {
    # A test may leave folders without write permission behind (it tests them): give them back first.
    chmod -R u+rwX "$world" 2>/dev/null || true
    rm -rf "$world"
}
trap cleanup EXIT

mkdir -p "$world/home" "$world/tmp" "$world/config" "$world/data" "$world/cache" "$world/lock"
mkdir -m 700 "$world/run"
export HOME=$world/home TMPDIR=$world/tmp XDG_RUNTIME_DIR=$world/run XDG_CONFIG_HOME=$world/config
export XDG_DATA_HOME=$world/data XDG_CACHE_HOME=$world/cache FIREBIRD_LOCK=$world/lock
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS FIREBIRD FIREBIRD_TMP ISC_PASSWORD XAUTHORITY
# A login that names no user is the system's user to the embedded engine: root may read what the databases'
# owner made, anyone else is refused every table. The tests log in as that owner, as the package's login
# file does, so that the suite proves the same for root and for an ordinary user.
export ISC_USER=SYSDBA

# Two processes alive at once never share a process number, so neither do their addresses: 127.1.0.0 and up,
# away from 127.0.0.1 and the addresses the tests name themselves.
pid=$$
export ZELQUIMO_TEST_LOOPBACK=127.$((1 + (pid >> 16 & 255))).$((pid >> 8 & 255)).$((pid & 255))

status=0
"$@" || status=$?
exit $status
