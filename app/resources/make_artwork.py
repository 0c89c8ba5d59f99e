#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the program's emblem: a white speaker with sound waves on a blue tile.

Writes the tray picture (255 x 255, 8-bit RGB, no alpha) and the window icon in six sizes
(RGBA, transparent rounded corners) next to this script. Only the standard library is used,
so the pictures can be redrawn on any machine: python3 make_artwork.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

TOP = (0x2F, 0x86, 0xEB)
BOTTOM = (0x17, 0x4E, 0xA6)
WHITE = (0xFF, 0xFF, 0xFF)
SAMPLES = 4  # per axis, for smooth edges


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows, channels):
    colour_type = {3: 2, 4: 6}[channels]
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def inside_polygon(x, y, points):
    inside = False
    n = len(points)
    for i in range(n):
        x1, y1 = points[i]
        x2, y2 = points[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def inside_rounded_square(x, y, margin, radius):
    lo, hi = margin + radius, 1.0 - margin - radius
    if x < margin or x > 1.0 - margin or y < margin or y > 1.0 - margin:
        return False
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


class Emblem:
    """The white shapes; the small icons get fewer, thicker waves so they stay readable."""

    def __init__(self, size):
        self.body = [(0.20, 0.40), (0.33, 0.40), (0.33, 0.60), (0.20, 0.60)]
        self.cone = [(0.31, 0.40), (0.49, 0.24), (0.49, 0.76), (0.31, 0.60)]
        if size <= 24:
            self.waves = [(0.17, 0.09), (0.31, 0.09)]
        else:
            self.waves = [(0.13, 0.055), (0.22, 0.055), (0.31, 0.055)]
        self.centre = (0.47, 0.50)
        self.spread = math.radians(48)

    def covers(self, x, y):
        if inside_polygon(x, y, self.body) or inside_polygon(x, y, self.cone):
            return True
        dx, dy = x - self.centre[0], y - self.centre[1]
        r = math.hypot(dx, dy)
        angle = abs(math.atan2(dy, dx))
        for radius, thickness in self.waves:
            if abs(r - radius) <= thickness / 2:
                if angle <= self.spread:
                    return True
                # round caps at both ends of the arc
                for sign in (1, -1):
                    ex = self.centre[0] + radius * math.cos(self.spread)
                    ey = self.centre[1] + sign * radius * math.sin(self.spread)
                    if math.hypot(x - ex, y - ey) <= thickness / 2:
                        return True
        return False


def render(size, tile_margin, tile_radius, channels):
    emblem = Emblem(size)
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            tile = white = 0
            for sy in range(SAMPLES):
                y = (py + (sy + 0.5) / SAMPLES) / size
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    if inside_rounded_square(x, y, tile_margin, tile_radius):
                        tile += 1
                        if emblem.covers(x, y):
                            white += 1
            t = (py + 0.5) / size
            back = [round(TOP[i] + (BOTTOM[i] - TOP[i]) * t) for i in range(3)]
            if channels == 3:
                # No alpha: the tile fills the whole square.
                w = white / n
                row += [round(back[i] * (1 - w) + WHITE[i] * w) for i in range(3)]
            else:
                w = white / tile if tile else 0.0
                row += [round(back[i] * (1 - w) + WHITE[i] * w) for i in range(3)]
                row.append(round(255 * tile / n))
        rows.append(row)
    return rows


def main():
    write_png(os.path.join(HERE, "tray.png"), 255, 255, render(255, 0.0, 0.0001, 3), 3)
    for size in (256, 128, 48, 32, 24, 16):
        margin = 0.0 if size <= 24 else 0.03
        write_png(os.path.join(HERE, "icon-%d.png" % size), size, size, render(size, margin, 0.18, 4), 4)


if __name__ == "__main__":
    main()
