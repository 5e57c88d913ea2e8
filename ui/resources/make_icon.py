#!/usr/bin/env python3
"""Writes the program icon MAINICON: one 32 x 32 image of 4 bits per pixel (a BMP with its AND mask, in
an .ico container). The picture is drawn here from shapes: a parcel with a zip fastener down its front and a
quill laid across it, the product's name in a picture. Same bytes on every run.

usage: make_icon.py OUTPUT.ico
"""
import math
import struct
import sys

SIZE = 32
SAMPLES = 4  # per pixel and axis: edges are smoothed by averaging sub-pixel samples


def palette():
    """256 colours: the 6 x 6 x 6 cube, 24 greys, and 16 warm tones for the parcel."""
    colours = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    colours += [(8 + 10 * i, 8 + 10 * i, 8 + 10 * i) for i in range(24)]
    colours += [(min(255, 120 + 9 * i), min(255, 78 + 7 * i), min(255, 36 + 5 * i)) for i in range(16)]
    return colours


def inside_polygon(x, y, points):
    hit = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            hit = not hit
        j = i
    return hit


def quill(x, y):
    """Colour of the quill at (x, y), or None: a feather on the diagonal from the nib (9, 23) up to (30, 2)."""
    ax, ay, bx, by = 9.0, 23.0, 30.0, 2.0
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    t = ((x - ax) * dx + (y - ay) * dy) / (length * length)  # 0 at the nib, 1 at the tip
    across = ((x - ax) * dy - (y - ay) * dx) / length       # distance from the spine
    if t < 0 or t > 1:
        return None
    if t < 0.16:  # the nib: a narrow dark point
        if abs(across) < 0.35 + 3.0 * t:
            return (40, 40, 70)
        return None
    half = 4.2 * math.sin(math.pi * min(1.0, (t - 0.12) / 0.9)) + 0.6
    if abs(across) > half:
        return None
    if abs(across) < 0.55:
        return (150, 150, 165)  # the spine
    # Barbs: faint diagonal stripes over a white vane, a shade darker on one side.
    stripe = (t * 34 + across * 0.8) % 2 < 0.35
    base = 250 if across > 0 else 228
    return (base - 30, base - 30, base - 18) if stripe else (base, base, base)


def parcel(x, y):
    """Colour of the parcel at (x, y), or None: front face, top face and a zip fastener."""
    front = [(3, 14), (23, 14), (23, 30), (3, 30)]
    top = [(3, 14), (9, 8), (29, 8), (23, 14)]
    side = [(23, 14), (29, 8), (29, 24), (23, 30)]
    edge = 0.9
    if inside_polygon(x, y, front):
        if x < 3 + edge or x > 23 - edge or y < 14 + edge or y > 30 - edge:
            return (110, 70, 30)
        if 11.5 <= x <= 14.5 and y < 28:  # the fastener: teeth on both sides of a dark track
            if 12.6 <= x <= 13.4:
                return (60, 60, 60)
            return (200, 200, 210) if int(y * 2) % 2 == (0 if x < 13 else 1) else (90, 90, 100)
        if 11.0 <= x <= 15.0 and 27.5 <= y <= 29.0:
            return (200, 200, 210)  # the slider at the bottom
        return (214, 168, 100)
    if inside_polygon(x, y, top):
        return (236, 196, 130)
    if inside_polygon(x, y, side):
        return (170, 122, 62)
    return None


def render():
    """Rows of (colour, opaque) from top to bottom."""
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            total = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = quill(x, y) or parcel(x, y)
                    if colour:
                        covered += 1
                        total = [t + c for t, c in zip(total, colour)]
            opaque = covered * 2 >= SAMPLES * SAMPLES
            colour = tuple(t // covered for t in total) if covered else (0, 0, 0)
            row.append((colour, opaque))
        rows.append(row)
    return rows


def nearest(colours, colour):
    return min(range(len(colours)), key=lambda i: sum((a - b) ** 2 for a, b in zip(colours[i], colour)))


def merged_colours(counts, limit):
    """{colour: the colour it becomes} once the colours of counts ({colour: pixels}) are merged down to
    limit: each step merges the two whose merge moves the picture least (Ward's criterion: the pixels of
    both weigh in), into their mean by pixels. The rare colours of the edges go first, the parcel's and
    the quill's large areas keep their colours."""
    groups = [([colour], n, colour) for colour, n in sorted(counts.items())]

    def cost(a, b):
        return a[1] * b[1] / (a[1] + b[1]) * sum((x - y) ** 2 for x, y in zip(a[2], b[2]))

    while len(groups) > limit:
        i, j = min(((i, j) for i in range(len(groups)) for j in range(i + 1, len(groups))),
                   key=lambda pair: cost(groups[pair[0]], groups[pair[1]]))
        (members_a, na, a), (members_b, nb, b) = groups[i], groups[j]
        n = na + nb
        groups[i] = (members_a + members_b, n, tuple((x * na + y * nb) / n for x, y in zip(a, b)))
        del groups[j]
    return {member: tuple(round(c) for c in mean) for members, _, mean in groups for member in members}


def ico_bytes():
    colours = palette()
    rows = render()
    # Each pixel takes its nearest of the 256 colours; those the picture uses (26) are merged down to 15,
    # which with black, the colour under the mask, fill a 4-bit colour table. The picture keeps its look
    # (the merged colours are those of a few edge pixels) at half the pixel bytes of 8 bits.
    picked = [[colours[nearest(colours, colour)] if opaque else None for colour, opaque in row] for row in rows]
    counts = {}
    for row in picked:
        for colour in row:
            if colour:
                counts[colour] = counts.get(colour, 0) + 1
    merged = merged_colours(counts, 15)
    table_colours = [(0, 0, 0)] + sorted(set(merged.values()))
    index = {colour: table_colours.index(merged[colour]) for colour in counts}
    xor = bytearray()
    mask = bytearray()
    for row, chosen in zip(reversed(rows), reversed(picked)):  # a BMP stores its rows bottom-up
        indices = [index[colour] if colour else 0 for colour in chosen]
        xor += bytes(indices[x] << 4 | indices[x + 1] for x in range(0, SIZE, 2))  # 32 pixels: 16 bytes
        bits = 0
        for colour, opaque in row:
            bits = bits << 1 | (0 if opaque else 1)
        mask += struct.pack(">I", bits)  # 32 pixels: exactly one 4-byte row
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(xor) + len(mask), 0, 0,
                         len(table_colours), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table_colours)
    image = header + table + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 22)
    return directory + image


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(ico_bytes())
