#!/usr/bin/env python3
"""Splits perf samples by the benchmark side whose timed sample was running at that moment.

usage: perf-split.py MARKS SAMPLES
MARKS: lines "side start_ns end_ns scenario" written by zelquimo-bench (ZELQUIMO_BENCH_MARKS).
SAMPLES: `perf script -F comm,pid,tid,time,ip,sym,dso --ns` of a run recorded with -k CLOCK_MONOTONIC.
"""
import bisect
import collections
import re
import sys

# What a sample was doing: the first group whose frame text occurs in its stack (the groups add up to 100%),
# then, within painting and the engine, finer parts counted alike.
GROUPS = [
    ("X server", None),
    ("painting and flushing the windows", "QWidgetRepaintManager::paintAndFlush"),
    ("the engine and its client library", "libfbclient"),
    ("minimising a child window", "QMdiSubWindow::showMinimized"),
    ("locate in the buffered list", "Query::locate"),
    ("rows into the row buffer", "Query::fetchBlock"),
    ("grids laid out again after their rows changed", "doItemsLayout"),
    ("grids following the current row", "DBGrid::followQuery"),
    ("threads waking and waiting (futex)", "futex"),
    ("bare client loop (engine floor)", "BareEngine::"),
]
PARTS = [
    ("painting: grid cells (QTableView)", "QTableView::paintEvent"),
    ("painting: of which cell texts", "TSkinStyle::drawCellText"),
    ("painting: labels (details strip)", "QLabel::paintEvent"),
    ("painting: grid titles", "QHeaderView::paintEvent"),
    ("painting: child window frames", "QMdiSubWindow::paintEvent"),
    ("painting: line edit", "QLineEdit::paintEvent"),
    ("engine: database pages read from the file", "pread64"),
    ("pointer position asked of the X server (QCursor::pos)", "QCursor::pos"),
]

# "comm pid/tid seconds.nanoseconds:"; a thread's name may hold blanks.
HEAD = re.compile(r"^\s*(.*?)\s+(\d+)/(\d+)\s+(\d+)\.(\d+):")


def load_marks(path):
    marks = []
    for line in open(path):
        side, start, end, scenario = line.rstrip("\n").split(" ", 3)
        marks.append((int(start), int(end), (scenario, side)))
    marks.sort()
    return marks


def samples(path):
    head, frames = None, []
    for line in open(path, errors="replace"):
        if not line.strip():
            if head:
                yield head, frames
            head, frames = None, []
        elif not line[0].isspace():
            head, frames = line.rstrip("\n"), []
        elif head is not None:
            frames.append(line.strip())
    if head:
        yield head, frames


def main():
    marks = load_marks(sys.argv[1])
    starts = [m[0] for m in marks]
    count = collections.Counter(m[2] for m in marks)
    wall = collections.Counter()
    for start, end, side in marks:
        wall[side] += end - start
    found = collections.defaultdict(collections.Counter)
    where = collections.defaultdict(collections.Counter)
    totals = collections.Counter()
    for head, frames in samples(sys.argv[2]):
        parsed = HEAD.match(head)
        if not parsed:
            continue
        comm, pid, tid, seconds, fraction = parsed.groups()
        ns = int(seconds) * 1_000_000_000 + int((fraction + "000000000")[:9])
        i = bisect.bisect_right(starts, ns) - 1
        if i < 0 or ns > marks[i][1]:
            continue
        side = marks[i][2]
        totals[side] += 1
        if comm.startswith("Xvfb") or comm.startswith("Xorg"):
            where[side]["X server"] += 1
        elif pid == tid and comm == "zelquimo-bench":
            where[side]["window thread"] += 1
        elif comm == "zelquimo-bench":
            where[side]["other threads (connection, engine)"] += 1
        else:
            where[side]["other processes"] += 1
        stack = "\n".join(frames)
        group = "other"
        for label, needle in GROUPS:
            if (comm.startswith(("Xvfb", "Xorg")) if needle is None else needle in stack):
                group = label
                break
        found[side][group] += 1
        for label, needle in PARTS:
            if needle in stack:
                found[side][label] += 1

    for side in sorted(count, key=lambda k: (min(m[0] for m in marks if m[2] == k), k[1])):
        n = totals[side]
        if side[1] == "ours":
            print(f"== {side[0]}")
        print(f"{side[1]}: {count[side]} samples, {wall[side] / count[side] / 1e6:.2f} ms each on the wall clock; "
              f"{n} profiler samples on a CPU during them ({n / count[side]:.1f} per sample)")
        print("  by thread: " + ", ".join(f"{k} {100 * v / max(1, n):.0f}%" for k, v in where[side].most_common()))
        for label in [g[0] for g in GROUPS] + ["other"] + [p[0] for p in PARTS]:
            if found[side][label]:
                print(f"  {100 * found[side][label] / max(1, n):5.1f}%  {label}")


if __name__ == "__main__":
    main()
