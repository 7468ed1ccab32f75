#!/usr/bin/env bash
# Profiles benchmark scenarios with perf: every on-CPU sample of every process (the program's threads, the
# engine's, the X server) is given to the side whose timed sample was running at that moment (ours, the floor
# that does the same work with bare parts, or a floor of the toolkit or the engine alone), and the split of each
# side is printed by what it was doing.
#
#   bash tools/bench-profile.sh PATTERN [ROUNDS]     e.g.  bash tools/bench-profile.sh '^P2 keystrokes'
#
# PATTERN selects scenarios as zelquimo-bench's third argument does. Needs the large database that
# tools/bench.sh builds, and perf allowed to record (root, or kernel.perf_event_paranoid <= 1).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
PACKAGES+=("${TEST_PACKAGES[@]}" linux-perf python3)
install_packages
build_targets zelquimo-bench
data=$BUILD/dados-grande
[ -f "$data/mxskin99.skn" ] || { echo "no large database: run tools/bench.sh first" >&2; exit 1; }
pattern=${1:?usage: bench-profile.sh PATTERN [ROUNDS]}
rounds=${2:-11}
# The recording and its samples stay in build/profile for a closer look (perf report -i build/profile/perf.data).
work=$BUILD/profile
rm -rf "$work" && mkdir -p "$work"
# Monotonic sample times, the clock the benchmark marks its samples with; deep stacks for Qt's painting.
ZELQUIMO_BENCH_MARKS=$work/marks perf record -q -k CLOCK_MONOTONIC -F 2000 --call-graph dwarf,40000 \
    -o "$work/perf.data" -- bash "$ROOT/tests/own-world.sh" bash "$ROOT/tests/under-x.sh" "$BUILD/bench/zelquimo-bench" "$data" "$rounds" "$pattern"
perf script -i "$work/perf.data" -F comm,pid,tid,time,ip,sym,dso --ns 2>/dev/null > "$work/samples"
python3 "$ROOT/tools/perf-split.py" "$work/marks" "$work/samples"
