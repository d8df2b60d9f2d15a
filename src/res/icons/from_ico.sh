#!/usr/bin/env bash
# Writes the application icon (id 128) as the PNGs the Linux window uses:
# the 32-bit images of ../larkspan.ico (drawn by ../make_icon.py for the
# Windows build) at 48, 32, 24 and 16 pixels, so both targets show the same
# picture. The PNGs are kept in the tree; run this again after the icon changes.
# Needs ImageMagick 6 (/usr/bin/convert).
set -euo pipefail
cd "$(dirname "$0")"
ico=../larkspan.ico

# ICO directory: a 6-byte header (count at byte 4), then 16 bytes per image
# with the width at byte 0 and the bits per pixel at byte 6.
u16() { od -An -tu2 -j "$1" -N2 "$ico" | tr -d ' '; }
u8() { od -An -tu1 -j "$1" -N1 "$ico" | tr -d ' '; }
found=0
count=$(u16 4)
for ((i = 0; i < count; i++)); do
  entry=$((6 + 16 * i))
  size=$(u8 "$entry")
  bits=$(u16 $((entry + 6)))
  [ "$bits" = 32 ] || continue
  case "$size" in 48 | 32 | 24 | 16) ;; *) continue ;; esac
  /usr/bin/convert "$ico[$i]" -strip -define png:color-type=6 "PNG32:larkspan-$size.png"
  found=$((found + 1))
done
[ "$found" -eq 4 ] || { echo "from_ico.sh: expected 4 32-bit images in $ico, found $found" >&2; exit 1; }
