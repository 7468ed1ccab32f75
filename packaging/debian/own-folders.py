"""Copies a package's data archive without the entries of the folders named after it."""
import sys
import tarfile

source, target, *folders = sys.argv[1:]
with tarfile.open(source, "r:*") as old, tarfile.open(target, "w:gz", format=old.format) as new:
    for member in old:
        if member.name.rstrip("/") in folders:
            continue
        new.addfile(member, old.extractfile(member) if member.isfile() else None)
