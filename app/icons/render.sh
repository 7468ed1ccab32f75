#!/usr/bin/env bash
# Renders the PNG sizes of the program's icon from zelquimo.svg (needs rsvg-convert, Debian's librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" zelquimo.svg -o "zelquimo-$size.png"
done
