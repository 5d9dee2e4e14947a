#!/usr/bin/env python3
"""Generates the program's own artwork and sound: kapturix.svg, kapturix-16.png,
kapturix-32.png (16 colours) and capture.wav (the capture click). Run it from any folder;
it writes next to itself. The outputs are kept in the repository."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The sixteen colours of the classic 4-bit palette; the icon uses them only.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
    (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
    (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, SILVER, GREY, RED, BLUE, CYAN, WHITE = 0, 4, 7, 8, 9, 12, 14, 15

# A camera in front of a screen, on a 32 x 32 grid: (kind, geometry, fill, outlined).
SHAPES = [
    ("rect", (1, 3, 30, 21), NAVY, True),      # screen frame
    ("rect", (3, 5, 26, 17), CYAN, False),     # screen
    ("rect", (12, 24, 8, 3), GREY, False),     # stand
    ("rect", (8, 27, 16, 3), GREY, True),      # foot
    ("rect", (7, 10, 18, 11), SILVER, True),   # camera body
    ("rect", (10, 8, 5, 3), SILVER, True),     # viewfinder
    ("circle", (16, 15.5, 4), BLACK, False),   # lens ring
    ("circle", (16, 15.5, 2.5), BLUE, False),  # lens
    ("circle", (15, 14.5, 0.9), WHITE, False), # glint
    ("rect", (21, 11.5, 2.5, 1.5), RED, False),  # lamp
]
TRANSPARENT = 16  # palette index beyond the colours: no paint


def hex_colour(index):
    return "#%02x%02x%02x" % PALETTE[index]


def write_svg(path):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">']
    for kind, g, fill, outlined in SHAPES:
        stroke = ' stroke="#000000" stroke-width="1"' if outlined else ""
        if kind == "rect":
            lines.append('  <rect x="%g" y="%g" width="%g" height="%g" fill="%s"%s/>'
                         % (g[0], g[1], g[2], g[3], hex_colour(fill), stroke))
        else:
            lines.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"%s/>'
                         % (g[0], g[1], g[2], hex_colour(fill), stroke))
    lines.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def covers(kind, g, x, y):
    """Whether the point (x, y) of the 32 grid lies in the shape."""
    if kind == "rect":
        return g[0] <= x < g[0] + g[2] and g[1] <= y < g[1] + g[3]
    return (x - g[0]) ** 2 + (y - g[1]) ** 2 <= g[2] ** 2


def render(size):
    """Paints the shapes at `size` pixels by sampling each pixel's centre; outlines are the
    shape's own pixels with a neighbour outside it."""
    scale = 32.0 / size
    pixels = [[TRANSPARENT] * size for _ in range(size)]
    for kind, g, fill, outlined in SHAPES:
        inside = [[covers(kind, g, (x + 0.5) * scale, (y + 0.5) * scale) for x in range(size)]
                  for y in range(size)]
        for y in range(size):
            for x in range(size):
                if not inside[y][x]:
                    continue
                edge = outlined and any(
                    not (0 <= y + dy < size and 0 <= x + dx < size and inside[y + dy][x + dx])
                    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                pixels[y][x] = BLACK if edge else fill
    return pixels


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))


def write_png(path, pixels):
    """An 8-bit palette PNG holding the sixteen colours plus one transparent entry."""
    size = len(pixels)
    header = struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0)
    palette = b"".join(bytes(c) for c in PALETTE) + bytes((0, 0, 0))
    alpha = bytes([255] * 16 + [0])
    rows = b"".join(b"\x00" + bytes(row) for row in pixels)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(png_chunk(b"IHDR", header))
        f.write(png_chunk(b"PLTE", palette))
        f.write(png_chunk(b"tRNS", alpha))
        f.write(png_chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(png_chunk(b"IEND", b""))


def write_wav(path):
    """PCM, 1 channel, 22,050 samples/s, 8 bits unsigned, a fact chunk, 4,578 samples: the
    two clacks of a shutter, each a fast-decaying tone with a little hiss, then silence."""
    rate, count = 22050, 4578
    samples = []
    seed = 12345
    for n in range(count):
        t = n / rate
        value = 0.0
        for start, freq, decay, level in ((0.0, 1900.0, 260.0, 0.85), (0.085, 1300.0, 200.0, 0.6)):
            if t >= start:
                u = t - start
                seed = (seed * 1103515245 + 12345) & 0x7fffffff
                hiss = (seed / 0x7fffffff - 0.5) * 0.5
                value += level * math.exp(-decay * u) * (math.sin(2 * math.pi * freq * u) + hiss)
        samples.append(max(0, min(255, int(round(128 + 127 * max(-1.0, min(1.0, value)))))))
    data = bytes(samples)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
    fact = struct.pack("<I", count)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"fact" + struct.pack("<I", len(fact)) + fact
            + b"data" + struct.pack("<I", len(data)) + data)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    write_svg(os.path.join(HERE, "kapturix.svg"))
    write_png(os.path.join(HERE, "kapturix-16.png"), render(16))
    write_png(os.path.join(HERE, "kapturix-32.png"), render(32))
    write_wav(os.path.join(HERE, "capture.wav"))
