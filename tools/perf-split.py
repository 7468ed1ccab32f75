#!/usr/bin/env python3
"""Splits perf samples by the benchmark side whose timed sample was running at that moment.

usage: perf-split.py MARKS SAMPLES
MARKS: lines "side start_ns end_ns" written by zelquimo-bench (ZELQUIMO_BENCH_MARKS).
SAMPLES: `perf script -F comm,pid,tid,time,ip,sym,dso --ns` of a run recorded with -k CLOCK_MONOTONIC.
"""
import bisect
import collections
import re
import sys

# What a sample was doing: the first label whose frame text occurs in its stack (inclusive counts).
CATEGORIES = [
    ("painting and flushing the windows", "QWidgetRepaintManager::paintAndFlush"),
    ("  grid cells (QTableView)", "QTableView::paintEvent"),
    ("    cell texts", "TSkinStyle::drawCellText"),
    ("  labels (details strip)", "QLabel::paintEvent"),
    ("  grid titles", "QHeaderView::paintEvent"),
    ("  child window frames", "QMdiSubWindow::paintEvent"),
    ("  line edit", "QLineEdit::paintEvent"),
    ("locate in the buffered list", "Query::locate"),
    ("details of the current product", "TfrmProdutos::AtualizaDetalhes"),
    ("reopening the product list", "TfrmProdutos::AtualizaProdutos"),
    ("  rows into the buffer", "Query::fetchBlock"),
    ("minimising the lookup window", "TChildForm::minimize"),
    ("  pointer position asked of the X server", "QCursor::pos"),
    ("views re-laid out after a reset", "updateGeometries"),
    ("the engine and its client library", "libfbclient"),
    ("  database pages read from the file", "pread64"),
    ("bare client loop (engine floor)", "BareEngine::"),
]


def load_marks(path):
    marks = []
    for line in open(path):
        side, start, end = line.split()
        marks.append((int(start), int(end), side))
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
            head, frames = line.split(), []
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
    rate = None
    for head, frames in samples(sys.argv[2]):
        # head: comm pid/tid time:
        comm = head[0]
        pid, tid = head[1].split("/")
        t = head[2].rstrip(":")
        seconds, _, fraction = t.partition(".")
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
        for label, needle in CATEGORIES:
            if needle in stack:
                found[side][label] += 1
    for side in ("ours", "toolkit", "engine"):
        if not count[side]:
            continue
        n = totals[side]
        print(f"{side}: {count[side]} samples, {wall[side] / count[side] / 1e6:.2f} ms each on the wall clock; "
              f"{n} profiler samples on a CPU during them ({n / count[side]:.1f} per sample)")
        print("  by thread: " + ", ".join(f"{k} {100 * v / max(1, n):.0f}%" for k, v in where[side].most_common()))
        for label, _ in CATEGORIES:
            if found[side][label]:
                print(f"  {100 * found[side][label] / max(1, n):5.1f}%  {label}")


if __name__ == "__main__":
    main()
