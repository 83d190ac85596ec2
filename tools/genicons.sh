#!/usr/bin/env bash
# Renders the game's icon (packaging/icons/sinkhole.svg) into the hicolor PNG sizes the package
# installs (rsvg-convert from librsvg2-bin, ImageMagick). Run from the repository root after
# changing the drawing; the PNGs are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
for size in 16 32 48 64 128 256; do
  rsvg-convert -w $size -h $size packaging/icons/sinkhole.svg | convert - \
    -strip "PNG32:packaging/icons/sinkhole-$size.png"
done
