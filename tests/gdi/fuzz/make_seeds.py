#!/usr/bin/env python3
"""Writes the fuzz target's seed corpus: one small bitmap for each header,
depth and encoding the loader reads. Run from this folder; the output is
committed in corpus/."""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def bmp(width, height, bits, pixels, palette=(), compression=0, header=40, masks=(), cs=b"BGRs"):
    core = header == 12
    entry = 3 if core else 4
    masks_after = header == 40 and masks
    pal = b"".join(struct.pack("<BBB", c & 255, c >> 8 & 255, c >> 16 & 255) + (b"" if core else b"\0")
                   for c in palette)
    if core:
        ih = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        ih = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression, len(pixels) if compression in (1, 2) else 0,
                         2835, 2835, len(palette), 0)
        extra = b""
        if header > 40:
            m = list(masks) + [0] * (4 - len(masks))
            extra += struct.pack("<IIII", *m)[: header - 40]
        if header >= 108:
            extra = extra[:16] + cs + bytes(header - 40 - 20)
        ih += extra[: header - 40]
        if masks_after:
            ih += struct.pack("<III", *masks[:3])
    offset = 14 + len(ih) + len(pal)
    data = ih + pal + pixels
    return b"BM" + struct.pack("<IHHI", 14 + len(data), 0, 0, offset) + data


def rows(width, height, bits, value):
    stride = (width * bits + 31) // 32 * 4
    out = b""
    for y in range(height):
        row = bytes(value(x, y) for x in range(stride))
        out += row
    return out


GREYS = [i * 0x111111 for i in range(16)]
seeds = {
    "pal1.bmp": bmp(9, 3, 1, rows(9, 3, 1, lambda x, y: 0xA5 ^ y), [0x000000, 0xffffff]),
    "pal4.bmp": bmp(5, 3, 4, rows(5, 3, 4, lambda x, y: (x * 17 + y) & 255), GREYS),
    "pal8.bmp": bmp(5, 3, 8, rows(5, 3, 8, lambda x, y: (x + 3 * y) & 7), GREYS[:8]),
    "pal8topdown.bmp": bmp(4, -3, 8, rows(4, 3, 8, lambda x, y: x), GREYS[:4]),
    "pal8core.bmp": bmp(4, 2, 8, rows(4, 2, 8, lambda x, y: x), GREYS[:4], header=12),
    "rle8.bmp": bmp(6, 4, 8, bytes([3, 1, 0, 3, 2, 3, 2, 0, 0, 0, 0, 2, 1, 1, 2, 5, 0, 0, 6, 7, 0, 1]),
                    GREYS[:8], compression=1),
    "rle4.bmp": bmp(7, 3, 4, bytes([5, 0x12, 0, 0, 0, 2, 2, 0, 0, 5, 0x31, 0x23, 0x10, 0, 0, 0, 3, 0x45, 0, 1]),
                    GREYS, compression=2),
    "rgb16.bmp": bmp(3, 2, 16, rows(3, 2, 16, lambda x, y: (x * 37 + y * 11) & 255)),
    "rgb16-565.bmp": bmp(3, 2, 16, rows(3, 2, 16, lambda x, y: (x * 53 + y) & 255), compression=3,
                         masks=(0xf800, 0x07e0, 0x001f)),
    "rgb24.bmp": bmp(5, 2, 24, rows(5, 2, 24, lambda x, y: (x * 7 + y) & 255)),
    "rgb24topdown.bmp": bmp(3, -2, 24, rows(3, 2, 24, lambda x, y: x * 20 & 255)),
    "rgb32.bmp": bmp(3, 2, 32, rows(3, 2, 32, lambda x, y: (x * 29 + y) & 255)),
    "rgb32bf.bmp": bmp(3, 2, 32, rows(3, 2, 32, lambda x, y: (x * 31) & 255), compression=3,
                       masks=(0x000000ff, 0x0000ff00, 0x00ff0000)),
    "rgb32v4.bmp": bmp(2, 2, 32, rows(2, 2, 32, lambda x, y: x * 90 & 255), compression=3, header=108,
                       masks=(0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000)),
    "rgb24v5.bmp": bmp(2, 2, 24, rows(2, 2, 24, lambda x, y: x * 60 & 255), header=124),
    "rgb16v3.bmp": bmp(2, 2, 16, rows(2, 2, 16, lambda x, y: x * 60 & 255), compression=3, header=56,
                       masks=(0x0f00, 0x00f0, 0x000f, 0xf000)),
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
