#!/usr/bin/env python3
"""Draws the application icon and writes it as a Windows .ico file.

The mark: a white "L" and a golden larkspur bud on a violet tile. Each of the
four sizes (48, 32, 24 and 16 pixels) is written three times: with a 16-colour
palette, a 256-colour palette and as 32-bit colour with alpha, each as a
bottom-up DIB with its AND mask, which is what the resource compiler and the
icon loader expect. The output depends on nothing but this script.

Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

SIZES = (48, 32, 24, 16)
DEPTHS = (4, 8, 32)
SUPERSAMPLE = 8

TILE_TOP = (112, 100, 226)
TILE_BOTTOM = (68, 54, 170)
TILE_EDGE = (46, 36, 122)
LETTER = (255, 255, 255)
BUD = (250, 196, 40)


def inside_rounded_square(x, y, inset, radius):
    lo, hi = inset, 1.0 - inset
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_letter(x, y):
    stem = 0.25 <= x <= 0.4375 and 0.1875 <= y <= 0.8125
    foot = 0.25 <= x <= 0.75 and 0.625 <= y <= 0.8125
    return stem or foot


def inside_bud(x, y):
    return (x - 0.6875) ** 2 + (y - 0.3125) ** 2 <= 0.125 ** 2


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def sample(x, y):
    """Colour and coverage of one point of the unit square (y downwards)."""
    if not inside_rounded_square(x, y, 0.03, 0.2):
        return None
    if inside_letter(x, y):
        return LETTER
    if inside_bud(x, y):
        return BUD
    if not inside_rounded_square(x, y, 0.07, 0.16):
        return TILE_EDGE
    return mix(TILE_TOP, TILE_BOTTOM, y)


def render(size):
    """Rows top-down of (r, g, b, a), antialiased by supersampling."""
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = []
        for px in range(size):
            total = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(n):
                for sx in range(n):
                    c = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            total[i] += c[i]
            if hits == 0:
                row.append((0, 0, 0, 0))
            else:
                r, g, b = (int(round(t / hits)) for t in total)
                row.append((r, g, b, int(round(255 * hits / (n * n)))))
        rows.append(row)
    return rows


def median_cut(colours, count):
    """A palette of at most count colours for a list of (r, g, b)."""
    boxes = [sorted(set(colours))]
    while len(boxes) < count:
        # Split the box with the widest channel range.
        best, best_range, best_channel = None, -1, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for ch in range(3):
                values = [c[ch] for c in box]
                spread = max(values) - min(values)
                if spread > best_range:
                    best, best_range, best_channel = i, spread, ch
        if best is None:
            break
        box = sorted(boxes.pop(best), key=lambda c: (c[best_channel], c))
        half = len(box) // 2
        boxes += [box[:half], box[half:]]
    palette = []
    for box in boxes:
        palette.append(tuple(int(round(sum(c[ch] for c in box) / len(box))) for ch in range(3)))
    return sorted(set(palette))


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: (sum((palette[i][ch] - colour[ch]) ** 2 for ch in range(3)), i))


def row_bytes(bits_per_row):
    return (bits_per_row + 31) // 32 * 4


def pack_indices(indices, depth):
    out = bytearray()
    if depth == 8:
        out += bytes(indices)
    else:
        for i in range(0, len(indices), 2):
            hi = indices[i]
            lo = indices[i + 1] if i + 1 < len(indices) else 0
            out.append((hi << 4) | lo)
    return out


def dib(rows, depth):
    size = len(rows)
    opaque = [[p[3] >= 128 for p in row] for row in rows]
    palette = []
    if depth < 32:
        colours = [p[:3] for row in rows for p in row if p[3] >= 128]
        palette = median_cut(colours, (1 << depth) - 1)
        # Index 0 is black, the colour behind the mask's transparent pixels.
        palette = [(0, 0, 0)] + [c for c in palette if c != (0, 0, 0)]
        palette = palette[: 1 << depth]
        palette += [(0, 0, 0)] * ((1 << depth) - len(palette))

    stride = row_bytes(size * depth)
    mask_stride = row_bytes(size)
    xor = bytearray()
    mask = bytearray()
    for y in range(size - 1, -1, -1):  # bottom-up
        row = rows[y]
        if depth == 32:
            line = bytearray()
            for r, g, b, a in row:
                line += bytes((b, g, r, a))
        else:
            indices = [nearest(palette, p[:3]) if opaque[y][x] else 0 for x, p in enumerate(row)]
            line = pack_indices(indices, depth)
        xor += line + bytes(stride - len(line))
        bits = bytearray(mask_stride)
        for x in range(size):
            if not opaque[y][x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits

    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, depth, 0, len(xor) + len(mask), 0, 0,
                         len(palette), 0)
    colour_table = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + colour_table + bytes(xor) + bytes(mask)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = []
    for size in SIZES:
        rows = render(size)
        for depth in DEPTHS:
            images.append((size, depth, dib(rows, depth)))

    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b''
    data = b''
    for size, depth, image in images:
        colour_count = 16 if depth == 4 else 0
        entries += struct.pack('<BBBBHHII', size, size, colour_count, 0, 1, depth, len(image), offset + len(data))
        data += image
    with open(sys.argv[1], 'wb') as out:
        out.write(directory + entries + data)


if __name__ == '__main__':
    main()
