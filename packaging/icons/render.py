#!/usr/bin/env python3
# Renders data/movrel.svg (rectangles only) into the PNG sizes of the hicolor
# theme: python3 render.py 48 128. Standard library only.
import struct, sys, zlib

def hexcolor(h):
    return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5)) + (255,)

# (x, y, w, h, rx, colour) in the SVG's 64-unit square, painted in order;
# the first two draw the stroked body (stroke 2 centred on the edge).
SHAPES = [(7, 3, 50, 58, 5, '#8a6414'), (9, 5, 46, 54, 3, '#e8b84a'),
          (28, 4, 8, 34, 0, '#8a6414')] + \
         [(28 + 4 * (i % 2), 8 + 4 * i, 4, 4, 0, '#f7e2a8') for i in range(5)] + \
         [(24, 32, 16, 14, 2, '#5a4a2a'), (28, 38, 8, 4, 0, '#e8b84a')]

def inside(px, py, x, y, w, h, rx):
    if not (x <= px < x + w and y <= py < y + h):
        return False
    cx = min(max(px, x + rx), x + w - rx)
    cy = min(max(py, y + rx), y + h - rx)
    return (px - cx) ** 2 + (py - cy) ** 2 <= rx * rx

def render(size, ss=4):
    rows = []
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(ss):
                for si in range(ss):
                    px = (i + (si + 0.5) / ss) * 64 / size
                    py = (j + (sj + 0.5) / ss) * 64 / size
                    colour = (0, 0, 0, 0)
                    for x, y, w, h, rx, c in SHAPES:
                        if inside(px, py, x, y, w, h, rx):
                            colour = hexcolor(c)
                    for k in range(3):
                        acc[k] += colour[k] * colour[3]
                    acc[3] += colour[3]
            a = acc[3] / (ss * ss)
            row += bytes(int(acc[k] / acc[3] + 0.5) if acc[3] else 0 for k in range(3)) + bytes([int(a + 0.5)])
        rows.append(bytes(row))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))

for s in sys.argv[1:]:
    with open('movrel-%s.png' % s, 'wb') as f:
        f.write(render(int(s)))
