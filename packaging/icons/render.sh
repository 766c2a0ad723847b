#!/usr/bin/env bash
# Renders the program's icon from its SVG into the PNG sizes of the hicolor theme.
# The PNGs are committed, so building and packaging never need a renderer; run this
# again after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"

../../scripts/deps.sh icons
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" org.morvane.Morvane.svg \
        --output "org.morvane.Morvane-$size.png"
done
ls -l org.morvane.Morvane-*.png
