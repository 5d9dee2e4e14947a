#!/usr/bin/env python3
"""Generates the program's own artwork and sound: kapturix.svg, kapturix-16.png,
kapturix-32.png (16 colours), the capture dialog's button pictures (tool-*.png, print.png),
its logo (logo.png) and capture.wav (the capture click). Run it from any folder; it writes
next to itself. The outputs are kept in the repository."""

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
BLACK, MAROON, GREEN, OLIVE, NAVY, TEAL = 0, 1, 2, 3, 4, 6
SILVER, GREY, RED, LIME, YELLOW, BLUE, CYAN, WHITE = 7, 8, 9, 10, 11, 12, 14, 15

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


# The capture dialog's button pictures, on a 24 x 24 grid.
PRINTER = [
    ("rect", (6, 2, 12, 8), WHITE, True),      # paper in
    ("rect", (2, 9, 20, 9), SILVER, True),     # body
    ("rect", (5, 15, 14, 7), WHITE, True),     # paper out
    ("rect", (7, 17, 10, 1), GREY, False),     # printed line
    ("rect", (7, 19, 7, 1), GREY, False),      # printed line
    ("rect", (18, 11, 2, 2), LIME, False),     # lamp
]
TOOLS = {
    "save": [                                   # a disk
        ("rect", (3, 3, 18, 18), NAVY, True),
        ("rect", (7, 3, 10, 7), WHITE, True),
        ("rect", (13, 4, 2, 5), NAVY, False),
        ("rect", (6, 13, 12, 8), SILVER, True),
    ],
    "load": [                                   # an opened folder
        ("rect", (2, 6, 8, 3), OLIVE, True),
        ("rect", (2, 8, 18, 13), OLIVE, True),
        ("rect", (5, 11, 17, 10), YELLOW, True),
    ],
    "copy": [                                   # a picture onto the clipboard
        ("rect", (4, 4, 14, 18), MAROON, True),
        ("rect", (8, 2, 6, 4), GREY, True),
        ("rect", (6, 7, 10, 13), WHITE, False),
        ("rect", (12, 12, 10, 9), CYAN, True),
        ("circle", (16, 15, 1.5), YELLOW, False),
    ],
    "paste": [                                  # a picture off the clipboard
        ("rect", (4, 4, 14, 18), MAROON, True),
        ("rect", (8, 2, 6, 4), GREY, True),
        ("rect", (6, 7, 10, 13), WHITE, False),
        ("rect", (15, 9, 8, 3), GREEN, False),
        ("rect", (19, 9, 3, 9), GREEN, False),
    ],
    "edit": [                                   # a palette with paint
        ("circle", (12, 12, 10), OLIVE, False),
        ("circle", (12, 12, 9), YELLOW, False),
        ("circle", (8, 8, 2), RED, False),
        ("circle", (14, 7, 2), BLUE, False),
        ("circle", (17, 12, 2), GREEN, False),
        ("circle", (9, 15, 2.5), WHITE, False),
    ],
    "rectangle": [                              # a dashed rectangle with a corner grip
        ("rect", (3, 4, 4, 1), BLACK, False), ("rect", (10, 4, 4, 1), BLACK, False),
        ("rect", (17, 4, 4, 1), BLACK, False), ("rect", (3, 19, 4, 1), BLACK, False),
        ("rect", (10, 19, 4, 1), BLACK, False), ("rect", (17, 19, 4, 1), BLACK, False),
        ("rect", (3, 7, 1, 4), BLACK, False), ("rect", (3, 14, 1, 4), BLACK, False),
        ("rect", (20, 7, 1, 4), BLACK, False), ("rect", (20, 14, 1, 4), BLACK, False),
        ("rect", (18, 17, 5, 5), RED, True),
    ],
    "printer-setup": PRINTER[:2] + [           # a printer with its adjusting knobs
        ("rect", (5, 15, 14, 7), WHITE, True),
        ("circle", (7, 12, 1.5), RED, False),
        ("circle", (12, 12, 1.5), YELLOW, False),
        ("circle", (17, 12, 1.5), LIME, False),
    ],
}

# Glyphs of the logo's lettering, 5 x 7 cells each ("#" is ink).
GLYPHS = {
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    ".": [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


def lettering(pixels, text, left, top, scale, colour):
    """Writes `text` into `pixels` with the 5 x 7 glyphs, one blank cell between letters."""
    for n, char in enumerate(text):
        for gy, line in enumerate(GLYPHS[char]):
            for gx, cell in enumerate(line):
                if cell != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        pixels[top + gy * scale + dy][left + (n * 6 + gx) * scale + dx] = colour


def render_logo():
    """134 x 54: the program icon at 48 pixels on a white card, the name and the version."""
    width, height = 134, 54
    pixels = [[WHITE] * width for _ in range(height)]
    for x in range(width):
        pixels[0][x] = pixels[height - 1][x] = NAVY
    for y in range(height):
        pixels[y][0] = pixels[y][width - 1] = NAVY
    icon = render(48)
    for y in range(48):
        for x in range(48):
            if icon[y][x] != TRANSPARENT:
                pixels[3 + y][3 + x] = icon[y][x]
    lettering(pixels, "KAPTURIX", 54, 10, 1, NAVY)
    lettering(pixels, "KAPTURIX", 55, 10, 1, NAVY)  # a second pass one pixel on: bold
    lettering(pixels, "V4.00", 62, 28, 2, RED)
    return pixels


def covers(kind, g, x, y):
    """Whether the point (x, y) of the 32 grid lies in the shape."""
    if kind == "rect":
        return g[0] <= x < g[0] + g[2] and g[1] <= y < g[1] + g[3]
    return (x - g[0]) ** 2 + (y - g[1]) ** 2 <= g[2] ** 2


def render(size, shapes=None, grid=32):
    """Paints the shapes (the icon's by default) at `size` pixels by sampling each pixel's
    centre; outlines are the shape's own pixels with a neighbour outside it."""
    shapes = SHAPES if shapes is None else shapes
    scale = float(grid) / size
    pixels = [[TRANSPARENT] * size for _ in range(size)]
    for kind, g, fill, outlined in shapes:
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
    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 3, 0, 0, 0)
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
    for name, shapes in TOOLS.items():
        write_png(os.path.join(HERE, "tool-%s.png" % name), render(24, shapes, 24))
    write_png(os.path.join(HERE, "print.png"), render(24, PRINTER, 24))
    write_png(os.path.join(HERE, "logo.png"), render_logo())
    write_wav(os.path.join(HERE, "capture.wav"))
