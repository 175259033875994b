#!/usr/bin/python3
# Draws the program's button, menu and state icons (16x16 PNG, anti-aliased
# polygons) into this folder. Run again after changing a drawing; the PNGs
# are kept.
import math
import os
import struct
import zlib

SIZE = 16
SAMPLES = 4


def inside(poly, x, y):
    hit = False
    j = len(poly) - 1
    for i in range(len(poly)):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def render(shapes, width=SIZE, height=SIZE):
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for colour, poly in shapes:
        for py in range(height):
            for px in range(width):
                n = sum(inside(poly, px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                        for sx in range(SAMPLES) for sy in range(SAMPLES))
                if n == 0:
                    continue
                a = n / (SAMPLES * SAMPLES)
                r, g, b, old = pixels[py][px]
                oa = old / 255
                out = a + oa * (1 - a)
                mix = lambda c, o: int((c * a + o * oa * (1 - a)) / out)
                pixels[py][px] = (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), int(out * 255))
    return pixels


def write_png(path, pixels):
    raw = b"".join(b"\0" + b"".join(struct.pack("4B", *p) for p in row) for row in pixels)
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", len(pixels[0]), len(pixels), 8, 6, 0, 0, 0)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def circle(cx, cy, r, n=24):
    return [(cx + r * math.cos(2 * math.pi * k / n), cy + r * math.sin(2 * math.pi * k / n)) for k in range(n)]


def taper(x0, y0, w0, x1, y1, w1):
    # A band from (x0, y0) to (x1, y1), w0 wide at the start and w1 at the end.
    length = math.hypot(x1 - x0, y1 - y0)
    nx, ny = (y0 - y1) / length / 2, (x1 - x0) / length / 2
    return [(x0 + nx * w0, y0 + ny * w0), (x1 + nx * w1, y1 + ny * w1), (x1 - nx * w1, y1 - ny * w1),
            (x0 - nx * w0, y0 - ny * w0)]


def stroke(x0, y0, x1, y1, width):
    return taper(x0, y0, width, x1, y1, width)


def ring(cx, cy, outer, inner, start, end, n=20):
    # Degrees clockwise on screen from three o'clock.
    angles = [math.radians(start + (end - start) * k / n) for k in range(n + 1)]
    return ([(cx + outer * math.cos(a), cy + outer * math.sin(a)) for a in angles] +
            [(cx + inner * math.cos(a), cy + inner * math.sin(a)) for a in reversed(angles)])


def circular_arrow(colour, cx, cy, outer, inner, start, end):
    # A ring from start to end with its head at the end, pointing clockwise.
    spread, mid = (outer - inner) * 0.75, (outer + inner) / 2
    a, tip = math.radians(end), math.radians(end) + 1.4 * (outer - inner) / mid
    head = [(cx + (outer + spread) * math.cos(a), cy + (outer + spread) * math.sin(a)),
            (cx + mid * math.cos(tip), cy + mid * math.sin(tip)),
            (cx + (inner - spread) * math.cos(a), cy + (inner - spread) * math.sin(a))]
    return [(colour, ring(cx, cy, outer, inner, start, end)), (colour, head)]


FUNNEL = [(1.5, 2), (14.5, 2), (9.5, 8), (9.5, 14), (6.5, 12), (6.5, 8)]
GREY, BLUE, RED, ORANGE, GREEN, BROWN = (70, 70, 80), (40, 90, 200), (210, 20, 20), (240, 140, 0), (30, 140, 50), (150, 90, 40)
BLACK, PAPER = (30, 30, 35), (235, 235, 240)
UP_ARROW = [(8, 1.5), (14, 8), (10.5, 8), (10.5, 14.5), (5.5, 14.5), (5.5, 8), (2, 8)]
OCTAGON = [(8 + 6.8 * math.cos(math.pi / 8 * (2 * k + 1)), 8 + 6.8 * math.sin(math.pi / 8 * (2 * k + 1))) for k in range(8)]


def runner(colour, dx):
    limbs = [(9.5, 5, 7.5, 9.5), (9.3, 5.6, 11.5, 7.5), (11.5, 7.5, 13.5, 6), (9, 5.6, 6, 6), (6, 6, 4.5, 8),
             (7.5, 9.5, 10, 11.5), (10, 11.5, 10, 15), (7.5, 9.5, 5.5, 12.5), (5.5, 12.5, 2, 13.5)]
    return [(colour, circle(10.5 + dx, 2.5, 1.8))] + [(colour, stroke(x0 + dx, y0, x1 + dx, y1, 1.8))
                                                       for x0, y0, x1, y1 in limbs]


def bulb(glass, shine):
    return [(glass, circle(8, 6, 5)), (glass, [(5, 9), (11, 9), (10, 11.5), (6, 11.5)]), (shine, circle(6.3, 4.5, 1.2)),
            (GREY, rect(6, 12, 10, 13)), (GREY, rect(6.5, 13.5, 9.5, 15))]


def listing(lines, bullets, size=3):
    # Three rows of a bullet and a line, on whole pixels.
    shapes, h = [], 2 - size % 2
    for row, bullet in enumerate(bullets):
        top = 1 + (4 - size) // 2 + 5 * row
        mid = top + (size - h) / 2
        shapes += [(bullet, rect(1, top, 1 + size, top + size)), (lines, rect(3 + size, mid, 15, mid + h))]
    return shapes


def chip():
    # A flash image as a chip with pins, down at the left.
    shapes = [(GREY, rect(1, 7, 10, 14))]
    for x in (2, 4.5, 7):
        shapes += [(GREY, rect(x, 5.5, x + 1.2, 7)), (GREY, rect(x, 14, x + 1.2, 15.5))]
    return shapes + [(PAPER, circle(3, 9, 0.8))]


def star(cx, cy, outer, inner):
    return [(cx + (outer if k % 2 == 0 else inner) * math.cos(math.pi * (k / 5 - 0.5)),
             cy + (outer if k % 2 == 0 else inner) * math.sin(math.pi * (k / 5 - 0.5))) for k in range(10)]


def flask(liquid):
    return [(GREY, [(5.5, 1), (10.5, 1), (10.5, 2), (9.5, 2), (9.5, 6), (14, 13.5), (14, 15), (2, 15), (2, 13.5),
                    (6.5, 6), (6.5, 2), (5.5, 2)]),
            (PAPER, [(7.5, 2), (8.5, 2), (8.5, 6.3), (12.8, 13.5), (12.8, 14), (3.2, 14), (3.2, 13.5), (7.5, 6.3)]),
            (liquid, [(5.3, 10), (10.7, 10), (12.8, 13.5), (12.8, 14), (3.2, 14), (3.2, 13.5)])]


def page():
    # A file: a sheet with its corner folded.
    return [(GREY, [(2.5, 0.5), (9.5, 0.5), (13.5, 4.5), (13.5, 15.5), (2.5, 15.5)]),
            (PAPER, [(3.5, 1.5), (9, 1.5), (12.5, 5), (12.5, 14.5), (3.5, 14.5)]), (GREY, [(9, 1.5), (9, 5), (12.5, 5)])]

ICONS = {
    "filter.png": [(GREY, FUNNEL)],
    "filter_error.png": [(RED, FUNNEL)],
    "filter_warn.png": [(ORANGE, FUNNEL)],
    "next.png": [(BLUE, [(2, 4), (14, 4), (8, 13)])],
    "previous.png": [(BLUE, [(2, 12), (14, 12), (8, 3)])],
    "scrollarrow_up.png": [(GREY, [(3, 11), (13, 11), (8, 4)])],
    "scrollarrow_down.png": [(GREY, [(3, 5), (13, 5), (8, 12)])],
    "reloadtext.png": [(GREEN, [(8, 1.5), (13, 4.5), (8, 7.5)]),
                       (GREEN, [(7, 3), (9, 3), (9, 6), (5.5, 6), (4, 8), (4.5, 10.5), (6.5, 12), (9.5, 12),
                                (11.5, 10.5), (12, 8.5), (14, 8.5), (13, 12), (10.5, 14), (5.5, 14), (2.5, 12),
                                (2, 8), (3.5, 4.5)])],
    "linenumbers.png": [(GREY, rect(1, 2, 4, 4)), (GREY, rect(6, 2, 15, 4)), (GREY, rect(1, 7, 4, 9)),
                        (GREY, rect(6, 7, 15, 9)), (GREY, rect(1, 12, 4, 14)), (GREY, rect(6, 12, 15, 14))],
    "clearedit.png": [(GREY, [(3, 4.5), (4.5, 3), (13, 11.5), (11.5, 13)]),
                      (GREY, [(11.5, 3), (13, 4.5), (4.5, 13), (3, 11.5)])],
    "save.png": [(BLUE, rect(2, 2, 14, 14)), ((235, 235, 240), rect(4.5, 2.5, 11.5, 7)),
                 ((235, 235, 240), rect(5, 10, 11, 14))],
    "broom.png": [(BROWN, [(11, 1), (12.5, 2), (8, 8.5), (6.5, 7.5)]),
                  (ORANGE, [(5, 6.5), (9.5, 9.5), (7, 15), (1, 11)])],
    # The plot tool bar's buttons.
    "pov.png": [(BLUE, [(1, 12), (5, 5), (9, 10), (15, 3), (15, 5), (9, 13), (5, 8), (2.5, 13)]),
                ((160, 180, 230), [(1, 9), (5, 3), (9, 7), (15, 1), (15, 2.5), (9, 9), (5, 5), (2, 10)])],
    "copy_marker.png": [(GREY, rect(2, 1, 10, 11)), ((235, 235, 240), rect(3, 2, 9, 10)),
                        (GREY, rect(6, 5, 14, 15)), ((255, 215, 0), rect(8, 8, 12, 12))],
    "LockXZoom.png": [(GREY, rect(1, 7, 15, 9)), (GREY, [(1, 8), (4, 5), (4, 11)]), (GREY, [(15, 8), (12, 5), (12, 11)]),
                      (RED, rect(6, 3, 10, 13))],
    "LockYZoom.png": [(GREY, rect(7, 1, 9, 15)), (GREY, [(8, 1), (5, 4), (11, 4)]), (GREY, [(8, 15), (5, 12), (11, 12)]),
                      (RED, rect(3, 6, 13, 10))],
    "XLineMarker.png": [(BLUE, rect(1, 7, 15, 9)), ((255, 215, 0), rect(6, 5, 10, 11))],
    "YLineMarker.png": [(BLUE, rect(7, 1, 9, 15)), ((255, 215, 0), rect(5, 6, 11, 10))],
    "XYLineMarker.png": [(BLUE, rect(1, 7, 15, 9)), (BLUE, rect(7, 1, 9, 15)), ((255, 215, 0), rect(5.5, 5.5, 10.5, 10.5))],
    "rows.png": [(GREY, rect(1, 3, 15, 4)), (GREY, rect(1, 7.5, 15, 8.5)), (GREY, rect(1, 12, 15, 13))],
    "columns.png": [(GREY, rect(3, 1, 4, 15)), (GREY, rect(7.5, 1, 8.5, 15)), (GREY, rect(12, 1, 13, 15))],
    "grid.png": [(GREY, rect(1, 3, 15, 4)), (GREY, rect(1, 7.5, 15, 8.5)), (GREY, rect(1, 12, 15, 13)),
                 (GREY, rect(3, 1, 4, 15)), (GREY, rect(7.5, 1, 8.5, 15)), (GREY, rect(12, 1, 13, 15))],
    "export.png": [(GREY, rect(2, 9, 14, 15)), ((235, 235, 240), rect(3.5, 10, 12.5, 14)),
                   (GREEN, [(8, 1), (13, 6), (10, 6), (10, 11), (6, 11), (6, 6), (3, 6)])],
    # The canvas cursor: a thin cross with a dot, PNG data in a .cur name.
    "CrossdotPrecision.cur": [((0, 0, 0), rect(7.5, 0, 8.5, 6)), ((0, 0, 0), rect(7.5, 10, 8.5, 16)),
                              ((0, 0, 0), rect(0, 7.5, 6, 8.5)), ((0, 0, 0), rect(10, 7.5, 16, 8.5)),
                              (RED, rect(7, 7, 9, 9))],
    # The main window's and the monitor panel's buttons.
    "folder.png": [(ORANGE, [(1, 4), (6, 4), (7.5, 5.5), (15, 5.5), (15, 14), (1, 14)])],
    "exit.png": [(GREY, rect(2, 1, 10, 15)), (RED, [(8, 7), (12, 7), (12, 4.5), (15.5, 8), (12, 11.5), (12, 9), (8, 9)])],
    "drop-down-list.png": [(GREY, rect(1, 2, 15, 4)), (GREY, rect(1, 6, 15, 8)), (BLUE, [(4, 10), (12, 10), (8, 14.5)])],
    "monitoring.png": [(GREY, rect(1, 2, 15, 12)), ((235, 235, 240), rect(2.5, 3.5, 13.5, 10.5)),
                       (GREY, [(3, 8), (6, 5), (9, 8.5), (13, 4.5), (13, 6), (9, 10), (6, 6.5), (3, 9.5)]),
                       (GREY, rect(6, 13, 10, 15))],
    "monitoring_blue.png": [(BLUE, rect(1, 2, 15, 12)), ((235, 235, 240), rect(2.5, 3.5, 13.5, 10.5)),
                            (BLUE, [(3, 8), (6, 5), (9, 8.5), (13, 4.5), (13, 6), (9, 10), (6, 6.5), (3, 9.5)]),
                            (BLUE, rect(6, 13, 10, 15))],
    "copy_text.png": [(GREY, rect(2, 1, 10, 11)), ((235, 235, 240), rect(3, 2, 9, 10)),
                      (GREY, rect(6, 5, 14, 15)), ((235, 235, 240), rect(7, 6, 13, 14)),
                      (GREY, rect(8, 8, 12, 9)), (GREY, rect(8, 11, 12, 12))],
    # The file explorer's buttons and menu entries.
    "home.png": [(BROWN, [(8, 1.5), (15, 8), (13, 8), (13, 14.5), (3, 14.5), (3, 8), (1, 8)]),
                 ((235, 235, 240), rect(6.5, 9.5, 9.5, 14.5))],
    "UpToParent.png": [(GREEN, [(8, 1), (13.5, 6.5), (10, 6.5), (10, 11), (15, 11), (15, 14), (6, 14), (6, 6.5),
                                (2.5, 6.5)])],
    "go.png": [(GREEN, [(1, 6), (8, 6), (8, 2), (15, 8), (8, 14), (8, 10), (1, 10)])],
    "graph.png": [(GREY, rect(1, 1, 2.5, 15)), (GREY, rect(1, 13.5, 15, 15)),
                  (BLUE, [(3, 10), (6, 4), (9, 9), (13, 2), (14.5, 3), (9, 12), (6, 7), (4.5, 11)])],
    "add_red.png": [(RED, rect(6.5, 2, 9.5, 14)), (RED, rect(2, 6.5, 14, 9.5))],
    "copy.png": [(GREY, rect(2, 1, 10, 11)), ((235, 235, 240), rect(3, 2, 9, 10)),
                 (GREY, rect(6, 5, 14, 15)), ((235, 235, 240), rect(7, 6, 13, 14))],
    "play.png": [(GREEN, [(3, 1.5), (14, 8), (3, 14.5)])],
    # The updater panel's tool bar, its task list's buttons and menu entries.
    "up.png": [(BLUE, UP_ARROW)],
    "down.png": [(BLUE, [(x, 16 - y) for x, y in UP_ARROW])],
    "delete.png": [(RED, stroke(3.5, 3.5, 12.5, 12.5, 3)), (RED, stroke(12.5, 3.5, 3.5, 12.5, 3))],
    "stop.png": [(RED, OCTAGON), (PAPER, rect(4, 7, 12, 9))],
    "recycle.png": (circular_arrow(GREEN, 8, 8, 6.5, 4, 190, 320) + circular_arrow(GREEN, 8, 8, 6.5, 4, 10, 140)),
    "refresh_blue.png": circular_arrow(BLUE, 8, 8.5, 6.5, 4, 0, 270),
    "flashlight.png": [((255, 215, 0), taper(9.5, 6.5, 5, 14.5, 1.5, 10)), (GREY, stroke(2, 14, 7.5, 8.5, 3.5)),
                       (GREY, taper(7, 9, 3.5, 9.5, 6.5, 6))],
    "running_black.png": runner(BLACK, 0),
    "running_greenblue.png": [(GREEN, rect(0, 3, 4, 4)), (GREEN, rect(0, 9, 4, 10)), (GREEN, rect(1, 15, 7, 16))] + runner(BLUE, 1),
    "lightbulb_black.png": bulb(BLACK, (150, 150, 160)),
    "lightbulb_green.png": bulb((40, 200, 60), (210, 255, 210)),
    "list_black.png": listing(BLACK, [BLACK] * 3),
    "list_blue.png": listing(BLUE, [BLUE] * 3),
    "list_images.png": listing(GREY, [ORANGE, GREEN, BLUE], 4),
    "mem_layout.png": [(GREY, rect(3, 1, 13, 15)), (BLUE, rect(4, 2, 12, 5)), (ORANGE, rect(4, 6, 12, 9)),
                       (GREEN, rect(4, 10, 12, 14))],
    "reboot_image.png": chip() + [(BLUE, ring(11.5, 4.5, 4.3, 2.7, 300, 600)), (BLUE, rect(10.75, 0, 12.25, 4.5))],
    "default_image.png": chip() + [((255, 190, 0), star(11.5, 4.5, 4.5, 1.9))],
    "set_candidate.png": chip() + [(BLUE, rect(10, 0.5, 11.3, 9)), (BLUE, [(11.3, 0.5), (15.5, 2.5), (11.3, 4.5)])],
    "confirm_candidate.png": chip() + [(GREEN, [(8.5, 4.5), (10.5, 3), (11.5, 5), (14.5, 0.5), (16, 2), (11.5, 8.5)])],
    "eraser.png": [((240, 120, 140), stroke(3.5, 12.5, 7, 9, 6)), (BLUE, stroke(7, 9, 12.5, 3.5, 6)),
                   (GREY, rect(1, 15, 15, 16))],
    "test_primary.png": flask(BLUE) + [(BLACK, rect(14, 1, 15, 7)), (BLACK, rect(13, 1, 14, 2))],
    "test_secondary.png": flask(ORANGE) + [(BLACK, rect(12, 1, 15, 2)), (BLACK, rect(14, 2, 15, 3)),
                                           (BLACK, rect(12, 3, 15, 4)), (BLACK, rect(12, 4, 13, 6)),
                                           (BLACK, rect(12, 6, 15, 7))],
    # The plot items' states: file changed, gone, locked, being plotted again.
    "refreshfile.png": page() + circular_arrow(GREEN, 10.5, 11, 4.3, 2.6, 0, 270),
    "deletedfile.png": page() + [(RED, stroke(7.5, 8.5, 14.5, 15.5, 2.2)), (RED, stroke(14.5, 8.5, 7.5, 15.5, 2.2))],
    "lockedfile.png": page() + [(BLACK, ring(11, 9.5, 3.2, 1.7, 180, 360)), (BLACK, rect(7.8, 9.5, 9.3, 11)),
                                (BLACK, rect(12.7, 9.5, 14.2, 11)), (ORANGE, rect(7, 11, 15, 16))],
    "ReplotFile.png": page() + [(GREEN, [(7.5, 7.5), (15, 11.5), (7.5, 15.5)])],
}
KRVX_ICON = [(BLUE, rect(0, 0, 16, 16)), ((235, 235, 240), [(3, 3), (6, 3), (6, 7), (10, 3), (13.5, 3), (9, 8), (13.5, 13), (10, 13), (6, 9), (6, 13), (3, 13)])]


def write_ico(path, pixels):
    # One 32-bit bitmap image: rows bottom-up in BGRA, then an empty mask.
    xor = b"".join(struct.pack("4B", p[2], p[1], p[0], p[3]) for row in reversed(pixels) for p in row)
    mask = b"\0" * (4 * SIZE)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22) + image)


def write_gif(path, frames, palette):
    # Literal LZW codes of 8 bits, a clear code before the table would widen them.
    def lzw(indices):
        clear, end, bits = 128, 129, []
        for i, index in enumerate(indices):
            if i % 120 == 0:
                bits.append(clear)
            bits.append(index)
        bits.append(end)
        data = bytearray()
        acc = nbits = 0
        for code in bits:
            acc |= code << nbits
            nbits += 8
            while nbits >= 8:
                data.append(acc & 0xFF)
                acc >>= 8
                nbits -= 8
        out = bytearray([7])
        for i in range(0, len(data), 255):
            out += bytes([len(data[i:i + 255])]) + data[i:i + 255]
        return bytes(out) + b"\0"
    table = b"".join(bytes(c) for c in palette) + b"\0\0\0" * (128 - len(palette))
    gif = b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0xF6, 0, 0) + table
    gif += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\0\0\0"
    for frame in frames:
        gif += b"\x21\xF9\x04\x04" + struct.pack("<H", 8) + b"\x00\0"
        gif += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0) + lzw(frame)
    with open(path, "wb") as f:
        f.write(gif + b"\x3B")


def spinner_frames():
    # Eight dots on a circle, the bright one moving on by one each frame.
    import math
    frames = []
    for step in range(8):
        frame = [0] * (SIZE * SIZE)
        for dot in range(8):
            angle = 2 * math.pi * dot / 8
            cx, cy = 7.5 + 5.5 * math.cos(angle), 7.5 + 5.5 * math.sin(angle)
            shade = 1 + (dot - step) % 8
            for y in range(SIZE):
                for x in range(SIZE):
                    if (x - cx) ** 2 + (y - cy) ** 2 <= 2.2:
                        frame[y * SIZE + x] = shade
        frames.append(frame)
    palette = [(255, 255, 255)] + [(40 + 25 * k, 90 + 18 * k, 200 + 6 * k) for k in range(8)]
    return frames, palette

# The blue dock title bar: a rounded left end, a band tiled between the
# ends, and a right end carrying its three click zones (20 pixels each from
# 7 pixels off the right edge: close, float, vertical title bar).
TITLE_H = 22
TITLE_BANDS = [((70, 120, 215), 0, 6), ((50, 100, 200), 6, 14), ((35, 80, 180), 14, TITLE_H)]
RIGHT_W = 70


def title_band(x0, x1):
    return [(colour, rect(x0, y0, x1, y1)) for colour, y0, y1 in TITLE_BANDS]


def rounded_end(width, left):
    # The bands clipped to an end with a 5-pixel radius at its outer corners.
    r, shapes = 5.0, []

    def inset(y):
        dy = r - y if y < r else y - (TITLE_H - r) if y > TITLE_H - r else 0.0
        return r - math.sqrt(max(0.0, r * r - dy * dy)) if dy > 0 else 0.0

    for colour, y0, y1 in TITLE_BANDS:
        ys = [y0 + (y1 - y0) * k / 16 for k in range(17)]
        edge = [(inset(y), y) if left else (width - inset(y), y) for y in ys]
        inner = [(width, y1), (width, y0)] if left else [(0, y1), (0, y0)]
        shapes.append((colour, edge + inner))
    return shapes


def title_right():
    centre = lambda d: RIGHT_W - 1 - d  # x of a distance d from the right edge
    close, float_, vertical = centre(17), centre(37), centre(57)
    glyphs = [(PAPER, stroke(close - 4, 7, close + 4, 15, 1.8)), (PAPER, stroke(close - 4, 15, close + 4, 7, 1.8)),
              (PAPER, rect(float_ - 5, 8, float_ + 2, 15)), ((35, 80, 180), rect(float_ - 4, 10, float_ + 1, 14)),
              (PAPER, rect(float_ - 2, 5, float_ + 5, 12)), ((50, 100, 200), rect(float_ - 1, 7, float_ + 4, 11)),
              (PAPER, rect(vertical - 1, 5, vertical + 1, 17)), (PAPER, [(vertical - 4, 8), (vertical, 4), (vertical + 4, 8)])]
    return rounded_end(RIGHT_W, False) + glyphs


TITLE_BAR = {
    "titlebarLeft.png": (rounded_end(8, True), 8),
    "titlebarCenter.png": (title_band(0, 4), 4),
    "titlebarRight.png": (title_right(), RIGHT_W),
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, shapes in ICONS.items():
        write_png(os.path.join(here, name), render(shapes))
    write_ico(os.path.join(here, "KRVX.ico"), render(KRVX_ICON))
    for name, (shapes, width) in TITLE_BAR.items():
        write_png(os.path.join(here, name), render(shapes, width, TITLE_H))
    write_gif(os.path.join(here, "loading.gif"), *spinner_frames())
