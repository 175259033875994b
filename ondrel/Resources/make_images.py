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


# ---- Block diagrams: a labelled box at each editor's place ----
# The places come from the program's own table (views/DiagramRects.def), so
# the pictures fit the editors laid over them. JPEG, baseline, 4:4:4.
import math
import re

FONT = {  # 5 x 7, one byte per column, bit 0 on top
    "0": "3e5149453e", "1": "00427f4000", "2": "4261514946", "3": "2141454b31", "4": "1814127f10",
    "5": "2745454539", "6": "3c4a494930", "7": "0171090503", "8": "3649494936", "9": "064949291e",
    "A": "7e1111117e", "B": "7f49494936", "C": "3e41414122", "D": "7f4141221c", "E": "7f49494941",
    "F": "7f09090101", "G": "3e41415132", "H": "7f0808087f", "I": "00417f4100", "J": "2040413f01",
    "K": "7f08142241", "L": "7f40404040", "M": "7f0204027f", "N": "7f0408107f", "O": "3e4141413e",
    "P": "7f09090906", "Q": "3e4151215e", "R": "7f09192946", "S": "4649494931", "T": "01017f0101",
    "U": "3f4040403f", "V": "1f2040201f", "W": "7f2018207f", "X": "6314081463", "Y": "0304780403",
    "Z": "6151494543", ".": "0060600000", "(": "001c224100", ")": "0041221c00", "-": "0808080808",
    "_": "4040404040", " ": "0000000000"}


class Canvas:
    def __init__(self, w, h, colour):
        self.w, self.h = w, h
        self.px = [[colour] * w for _ in range(h)]

    def fill(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.h, y1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.w, x1)):
                row[x] = colour

    def box(self, x, y, w, h, fill, edge):
        self.fill(x, y, x + w, y + h, edge)
        self.fill(x + 1, y + 1, x + w - 1, y + h - 1, fill)

    def text(self, x, y, s, colour, right=None):
        for ch in s.upper():
            if right is not None and x + 5 > right:
                return
            cols = FONT.get(ch, FONT[" "])
            for c in range(5):
                bits = int(cols[2 * c:2 * c + 2], 16)
                for r in range(7):
                    if bits >> r & 1 and 0 <= x + c < self.w and 0 <= y + r < self.h:
                        self.px[y + r][x + c] = colour
            x += 6


def huffman(freq):
    # Code lengths of at most 16 bits, none all ones (JPEG's Annex K.2):
    # returns the per-length counts, the symbols by length and each code.
    freq = list(freq) + [1]
    others = [-1] * 257
    size = [0] * 257
    while True:
        live = [i for i in range(257) if freq[i] > 0]
        if len(live) < 2:
            break
        live.sort(key=lambda i: (freq[i], -i))
        a, b = live[0], live[1]
        freq[a] += freq[b]
        freq[b] = 0
        size[a] += 1
        while others[a] >= 0:
            a = others[a]
            size[a] += 1
        others[a] = b
        size[b] += 1
        while others[b] >= 0:
            b = others[b]
            size[b] += 1
    bits = [0] * 33
    for i in range(257):
        if size[i]:
            bits[size[i]] += 1
    for i in range(32, 16, -1):
        while bits[i] > 0:
            j = i - 2
            while bits[j] == 0:
                j -= 1
            bits[i] -= 2
            bits[i - 1] += 1
            bits[j + 1] += 2
            bits[j] -= 1
    i = 16
    while bits[i] == 0:
        i -= 1
    bits[i] -= 1
    order = sorted((i for i in range(256) if size[i]), key=lambda i: (size[i], i))
    lengths = []
    for n in range(1, 17):
        lengths += [n] * bits[n]
    code, table, prev = 0, {}, 0
    for symbol, n in zip(order, lengths):
        code <<= n - prev
        prev = n
        table[symbol] = (code, n)
        code += 1
    return bits[1:17], order, table


def jpeg(path, canvas, quality=90):
    base_y = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17,
              22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78,
              87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
    base_c = [17, 18, 24, 47] + [99] * 4 + [18, 21, 26, 66] + [99] * 4 + [24, 26, 56] + [99] * 5 + [47, 66] + \
        [99] * 6 + [99] * 32
    scale = 5000 / quality if quality < 50 else 200 - 2 * quality
    qy = [min(255, max(1, (q * scale + 50) // 100)) for q in base_y]
    qc = [min(255, max(1, (q * scale + 50) // 100)) for q in base_c]
    zig = sorted(range(64), key=lambda i: (i // 8 + i % 8, (i % 8) if (i // 8 + i % 8) % 2 == 0 else (i // 8)))
    cos = [[(math.sqrt(0.5) if u == 0 else 1.0) * math.cos((2 * x + 1) * u * math.pi / 16) / 2 for x in range(8)]
           for u in range(8)]
    # First pass: the symbols of each table (DC and AC, luminance and
    # chrominance), then Huffman codes built for this picture.
    tokens = []
    counts = [[0] * 256 for _ in range(4)]

    def put(table, symbol, bits, n):
        counts[table][symbol] += 1
        tokens.append((table, symbol, bits, n))

    def magnitude(v):
        s = 0 if v == 0 else abs(v).bit_length()
        return s, (v if v >= 0 else v + (1 << s) - 1)

    def block(samples, q, prev, t):
        if min(samples) == max(samples):
            coeffs = [round(8 * (samples[0] - 128) / q[0])] + [0] * 63
        else:
            rows = [[sum(cos[u][x] * samples[y * 8 + x] - 128 * cos[u][x] for x in range(8)) for u in range(8)]
                    for y in range(8)]
            f = [sum(cos[v][y] * rows[y][u] for y in range(8)) for v in range(8) for u in range(8)]
            coeffs = [round(f[i] / q[i]) for i in range(64)]
        zz = [coeffs[i] for i in zig]
        s, bits = magnitude(zz[0] - prev)
        put(2 * t, s, bits, s)
        run = 0
        for v in zz[1:]:
            if v == 0:
                run += 1
                continue
            while run > 15:
                put(2 * t + 1, 0xF0, 0, 0)
                run -= 16
            s, bits = magnitude(v)
            put(2 * t + 1, (run << 4) | s, bits, s)
            run = 0
        if run:
            put(2 * t + 1, 0x00, 0, 0)
        return zz[0]

    w, h = canvas.w, canvas.h
    prev = [0, 0, 0]
    for by in range(0, h, 8):
        for bx in range(0, w, 8):
            comps = ([], [], [])
            for y in range(by, by + 8):
                row = canvas.px[min(y, h - 1)]
                for x in range(bx, bx + 8):
                    r, g, b = row[min(x, w - 1)]
                    comps[0].append(0.299 * r + 0.587 * g + 0.114 * b)
                    comps[1].append(128 - 0.168736 * r - 0.331264 * g + 0.5 * b)
                    comps[2].append(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)
            for c in range(3):
                prev[c] = block(comps[c], qy if c == 0 else qc, prev[c], min(c, 1))
    codes = [huffman(c) for c in counts]
    out = bytearray()
    acc, nacc = 0, 0

    def emit(value, n):
        nonlocal acc, nacc
        acc = (acc << n) | (value & ((1 << n) - 1))
        nacc += n
        while nacc >= 8:
            nacc -= 8
            b = (acc >> nacc) & 0xFF
            out.append(b)
            if b == 0xFF:
                out.append(0)
        acc &= (1 << nacc) - 1

    for table, symbol, bits, n in tokens:
        emit(*codes[table][2][symbol])
        emit(bits, n)
    if nacc:
        emit((1 << (8 - nacc)) - 1, 8 - nacc)

    def segment(marker, data):
        return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data

    def dht(kind, ident, code):
        return bytes([kind << 4 | ident] + code[0] + code[1])

    head = b"\xff\xd8" + segment(0xE0, b"JFIF\0\x01\x01\0\0\x01\0\x01\0\0")
    head += segment(0xDB, bytes([0] + [qy[i] for i in zig]) + bytes([1] + [qc[i] for i in zig]))
    head += segment(0xC0, struct.pack(">BHHB", 8, h, w, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    tables = b""
    for ident in (0, 1):
        tables += dht(0, ident, codes[2 * ident]) + dht(1, ident, codes[2 * ident + 1])
    head += segment(0xC4, tables)
    head += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    with open(path, "wb") as f:
        f.write(head + bytes(out) + b"\xff\xd9")


def diagram_rows():
    text = open("../views/DiagramRects.def").read()
    rects = [(m[0], m[1], set(re.findall(r"\d+|ANY", m[2])), tuple(map(int, m[3:7])))
             for m in re.findall(r'DIAGRAM_RECT\((\w+), "([^"]+)", ([^,]+), (\d+), (\d+), (\d+), (\d+)\)', text)]
    events = [(m[0], m[1], tuple(map(int, m[2:7])))
              for m in re.findall(r'EVENT_RECT\("([^"]+)", (\w+), (\d+), (\d+), (\d+), (\d+), (\d+)\)', text)]
    return rects, events


def picture(path, size, title, places):
    c = Canvas(size[0], size[1], (236, 239, 244))
    c.box(8, 8, size[0] - 16, size[1] - 16, (247, 248, 250), (120, 130, 150))
    c.text(20, size[1] - 28, title, (90, 100, 120))
    for key, (x, y, w, h) in places:
        if w and h:
            # The editor's own caption names the block; a name drawn here
            # showed through beside it.
            c.box(x, y, w, h, (214, 226, 244), (52, 88, 150))
    jpeg(path, c)


def rows_for(rects, diagram, models):
    # Each key's first row that holds, for any of the models the picture serves.
    seen, places = set(), []
    for model in models:
        got = set()
        for kind, key, cases, rect in rects:
            if kind == diagram and key not in got and ("ANY" in cases or str(model) in cases):
                got.add(key)
                if (key, rect) not in seen:
                    seen.add((key, rect))
                    places.append((key, rect))
    return places


MODEL_IDS = {"ZYN5DC": 1, "ZYN5WB": 2, "ZYN6": 3, "ZYN19DC": 4, "ZYN21AC": 5, "ZYN21DC": 6, "ZYN43": 7, "ZYN44": 8}
RECTS, EVENTS = diagram_rows()
WIDE = (1280, 720)
for name, models in [("TriggerDiagram", [0]), ("TriggerDiagramZYN5DC", [1]), ("TriggerDiagramZYN5WB", [2]),
                     ("TriggerDiagramZYN6", [3]), ("TriggerDiagramZYN6_PXI", [3]), ("TriggerDiagramZYN6_MTCA", [3]),
                     ("TriggerDiagramZYN19DC_2", [4]), ("TriggerDiagramZYN19DC_4", [4]),
                     ("TriggerDiagramZYN21_1", [5, 6]), ("TriggerDiagramZYN21_2", [5, 6]),
                     ("TriggerDiagramZYN21_4", [5, 6])]:
    picture(name + ".jpg", WIDE, name, rows_for(RECTS, "Trigger", models))
picture("ChannelDiagram.jpg", WIDE, "Channel", rows_for(RECTS, "Channel", [1, 16, 4, 5, 6, 9]))
picture("ChannelDiagramZYNB.jpg", WIDE, "Channel ZYNB", rows_for(RECTS, "Channel", [7, 8]))
for model in ["ZYN5DC", "ZYN5WB", "ZYN6", "ZYN19DC", "ZYN21AC", "ZYN21DC", "ZYN44"]:
    picture("ClockDiagram" + model + ".jpg", WIDE, "Clock " + model, rows_for(RECTS, "Clock", [MODEL_IDS[model]]))
picture("DBSDiagram.jpg", WIDE, "DC baseline stabilization", rows_for(RECTS, "DBS", [0]))
picture("UserLogicFilterDiagram.jpg", WIDE, "User logic filter", rows_for(RECTS, "UserLogicFilter", [0]))
for model in ["ZYN43", "ZYN44"]:
    picture("ChannelTriggerDiagram" + model + ".jpg", WIDE, "Channel trigger " + model,
            rows_for(RECTS, "ChannelTrigger", [MODEL_IDS[model]]))
picture("PortDiagram.jpg", WIDE, "Ports", rows_for(RECTS, "OutputPort", [0]))
picture("FunctionsDiagram.jpg", WIDE, "Functions", rows_for(RECTS, "Functions", [0]))
for model in ["ZYN43", "ZYN44"]:
    for n in (1, 2):
        places = []
        for key, case, (x, y, w, h, step) in EVENTS:
            if case == "ALWAYS" or case == ("ONE" if n == 1 else "MANY"):
                places.append((key, (x, y, w, h)))
            elif case == "EACH":
                places += [(key.replace("%1", "C%d" % (i + 1)), (x, y + step * i, w, h)) for i in range(n)]
        picture("EventSourceDiagram%s_%d.jpg" % (model, n), (1280, 1000), "Event source " + model, places)


def grid_preview(x, y):
    # A yellow sine over a black screen with a dotted ten by eight grid.
    w, h = 294, 193
    wave = (h - 1) / 2 - (h * 0.35) * math.sin(2 * math.pi * x / (w - 1) * 2)
    if abs(y - wave) < 1.6:
        return (255, 230, 0, 255)
    on_line = (x * 10) % (w - 1) < 10 or (y * 8) % (h - 1) < 8
    if on_line and (x + y) % 3 == 0:
        return (150, 150, 150, 255)
    return (0, 0, 0, 255)


png("GridPreview.png", 294, 193, grid_preview)
