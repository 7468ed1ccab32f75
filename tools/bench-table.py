#!/usr/bin/env python3
"""One table from the benchmark's runs at several sizes: a row per scenario, a column per size with the ratio of
ours to the floor (ours / floor ms) and a mark where the ratio is over the target.

    python3 tools/bench-table.py bench-10000.txt bench-100000.txt bench-1000000.txt
"""
import re
import sys


def read(path):
    products, rows = None, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            found = re.match(r"\s+(\d+) products, ", line)
            if found:
                products = int(found.group(1))
            cells = [c.strip() for c in line.split("|")]
            if len(cells) < 7 or not cells[1] or cells[1] in ("scenario", "---"):
                continue
            # A label names its own row counts ("(541 of 541 rows)"): the row is the scenario, the counts its cell's.
            counts = re.search(r"\s*\(([^)]*\brows\b[^)]*)\)", cells[1])
            label = re.sub(r"\s*\([^)]*\brows\b[^)]*\)", "", cells[1])
            ours, floor, ratio, target = cells[2], cells[3], cells[4], cells[5]
            over = not cells[6].startswith("PASS")
            rows[label] = (ours, floor, ratio, target, over, counts.group(1) if counts else "")
    return products, rows


def main(paths):
    runs = [read(p) for p in paths]
    labels = []
    for _, rows in runs:
        labels += [label for label in rows if label not in labels]
    heads = []
    for (products, _), path in zip(runs, paths):
        # The size asked for, as the run's file is named (bench-N.txt); else the products the run counted.
        named = re.search(r"bench-(\d+)\.txt$", path)
        size = int(named.group(1)) if named else products
        heads.append("{:,} products".format(size) if size else path)
    print("| scenario | target | " + " | ".join(heads) + " |")
    print("|---|---|" + "---|" * len(runs))
    for label in labels:
        target = next((rows[label][3] for _, rows in runs if label in rows), "")
        cells = []
        for _, rows in runs:
            if label not in rows:
                cells.append("—")
                continue
            ours, floor, ratio, _, over, counts = rows[label]
            cell = "{} ({} / {})".format(ratio, ours, floor)
            if counts:
                cell += ", " + counts
            cells.append(cell + (" **over**" if over else ""))
        print("| {} | {} | {} |".format(label, target, " | ".join(cells)))


if __name__ == "__main__":
    main(sys.argv[1:])
