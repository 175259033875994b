#!/usr/bin/env python3
"""Draws the program's own icons, status lamps, window icon and splash.

Run from this folder; the images are kept in the tree, so the build does not
need this script."""
import colorsys
import struct
import zlib

ICONS = ["open", "save", "save_as", "copy", "paste", "table-view", "detail-view", "diagram-view", "default",
         "detect", "reset", "zoom-in", "zoom-out", "doubleminus", "addall", "cascade", "tile_horizontal",
         "tile_vertical", "PreferenceSetup", "about", "help", "stop", "stop-active", "start", "start-active",
         "auto", "auto-active", "single", "single-active", "graph", "reset_zoom_", "minus", "plus"]
LAMPS = {"Blue": (42, 111, 214), "Pink": (224, 90, 168), "Green": (53, 176, 74), "Red": (214, 58, 42)}


def png(path, w, h, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def badge(colour, size, active=False):
    r0 = size / 2 - 2
    def pixel(x, y):
        dx, dy = x - size / 2 + 0.5, y - size / 2 + 0.5
        d = (dx * dx + dy * dy) ** 0.5
        if d > r0:
            return (0, 0, 0, 0)
        if d < r0 / 3:
            return (255, 255, 255, 255)
        k = 1.0 if active else 0.8
        return (int(colour[0] * k), int(colour[1] * k), int(colour[2] * k), 255)
    return pixel


def ico(path, size, pixel):
    xor = b"".join(bytes((p[2], p[1], p[0], p[3])) for y in reversed(range(size)) for x in range(size)
                   for p in [pixel(x, y)])
    mask = b"\0" * (((size + 31) // 32) * 4 * size)
    bmp = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0) + xor + mask
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(bmp), 22) + bmp)


for i, name in enumerate(ICONS):
    r, g, b = colorsys.hls_to_rgb((i * 37 % 360) / 360.0, 0.45, 0.6)
    png(name + ".png", 32, 32, badge((int(r * 255), int(g * 255), int(b * 255)), 32, name.endswith("active")))
for name, colour in LAMPS.items():
    png(name + "Status.png", 16, 16, badge(colour, 16, True))
ico("KRVX.ico", 96, lambda x, y: (31, 78, 121, 255) if abs(x - 48) + abs(y - 48) < 44 else
    ((235, 193, 40, 255) if abs(y - 48) < 4 else (0, 0, 0, 0)))
png("Splashscreen.png", 240, 120, lambda x, y: (83 - x // 8, 83, 83 + x // 4, 255))


def arrows(up, down, right=False):
    # Grey triangles on a clear ground: up and down halves, or one pointing right.
    def pixel(x, y):
        if right:
            inside = 4 <= x <= 11 and abs(y - 7.5) <= (11 - x) * 0.6
        else:
            inside = (up and y < 8 and abs(x - 7.5) <= (y - 1) * 0.8 and y >= 2) or \
                     (down and y >= 8 and abs(x - 7.5) <= (14 - y) * 0.8 and y <= 13)
        return (80, 80, 80, 255) if inside else (0, 0, 0, 0)
    return pixel


png("up_down_arrow.png", 16, 16, arrows(True, True))
png("rightArrow.png", 16, 16, arrows(False, False, True))
png("downarrow.png", 16, 16, arrows(False, True))
png("StoppedStatus.png", 16, 16, badge((128, 128, 128), 16, True))


def channel_icon(x, y):
    # A sine trace across a dark screen.
    import math
    wave = 7.5 - 5 * math.sin((x - 1) * math.pi / 7)
    if 1 <= x <= 14 and 1 <= y <= 14:
        return (235, 193, 40, 255) if abs(y - wave) < 1.2 else (40, 40, 48, 255)
    return (0, 0, 0, 0)


def source_icon(x, y):
    # A plug: a box with two pins, pointing right.
    if 2 <= x <= 9 and 3 <= y <= 12:
        return (42, 111, 214, 255)
    if 10 <= x <= 14 and (5 <= y <= 6 or 9 <= y <= 10):
        return (80, 80, 80, 255)
    return (0, 0, 0, 0)


png("channel.png", 16, 16, channel_icon)
png("source.png", 16, 16, source_icon)
