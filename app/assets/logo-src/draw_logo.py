#!/usr/bin/env python3
"""Draws the product logo (256 x 256 RGBA) and writes it as assets/logo.png.

A rounded square with a deep blue-to-violet gradient, a light folder and a quill
crossing it. Everything is computed from distance functions with 4 x 4 supersampling,
so the script needs nothing but the standard library.
"""
import math
import struct
import sys
import zlib

SIZE = 256
SS = 4


def rounded_box(px, py, cx, cy, hw, hh, r):
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    inside = min(max(qx, qy), 0.0)
    return outside + inside - r


def segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy), t


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def over(dst, src, alpha):
    return tuple(dst[i] * (1 - alpha) + src[i] * alpha for i in range(3))


def sample(x, y):
    badge = rounded_box(x, y, 128, 128, 116, 116, 52)
    if badge > 0:
        return (0.0, 0.0, 0.0, 0.0)
    t = (x + y) / (2 * SIZE)
    color = mix((0.13, 0.36, 0.93), (0.49, 0.25, 0.86), t)
    # soft highlight in the upper left
    glow = max(0.0, 1 - math.hypot(x - 70, y - 50) / 170)
    color = over(color, (1, 1, 1), 0.18 * glow)

    # folder: a tab and a body
    tab = rounded_box(x, y, 92, 92, 30, 14, 7)
    body = rounded_box(x, y, 128, 140, 72, 52, 12)
    if min(tab, body) < 0:
        color = over(color, (0.97, 0.97, 1.0), 1.0)
        # the folder's front flap, a little darker
        if rounded_box(x, y, 128, 152, 72, 40, 12) < 0:
            color = over(color, (0.86, 0.89, 0.99), 1.0)

    # quill: a tapered stroke from lower left to upper right with a nib
    d, t = segment(x, y, 96, 196, 200, 56)
    width = 3 + 15 * math.sin(math.pi * min(1.0, t * 1.15)) ** 0.8 if t > 0.12 else 3 * (t / 0.12) + 0.5
    if d < width:
        shade = mix((0.99, 0.73, 0.22), (0.98, 0.45, 0.20), t)
        # the shaft along the middle
        if d < 1.6 and t > 0.1:
            shade = (0.55, 0.22, 0.10)
        color = over(color, shade, 1.0)
    return (*color, 1.0)


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    r, g, b, a = sample(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [min(255, round(c / acc[3] * 255)) for c in acc[:3]]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "logo.png"
    with open(out, "wb") as f:
        f.write(png(render()))
