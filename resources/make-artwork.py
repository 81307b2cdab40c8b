#!/usr/bin/env python3
"""Draws the product emblem and writes product.ico and product.bmp.

The emblem is a "Q": a shaded teal ring with an orange tail across its
lower right and a gold core in the middle.  Everything is drawn from a few
signed distances, sampled several times per pixel.

    python3 resources/make-artwork.py [output-directory]

The output directory defaults to the directory of this script.  The files
it writes are kept in the repository so the build does not need Python.
"""

import math
import os
import struct
import sys

# ---------------------------------------------------------------------------
# The emblem, in unit coordinates: (0, 0) is the middle of the emblem's
# square, x grows to the right, y grows downwards, the square spans -1..1.

RING_CENTRE = (-0.06, -0.10)
RING_MID = 0.62        # radius of the middle of the ring's tube
RING_HALF = 0.21       # half the thickness of the tube
TAIL_FROM = (0.16, 0.40)
TAIL_TO = (0.80, 0.80)
TAIL_RADIUS = 0.17
CORE_RADIUS = 0.25
OUTLINE = 0.07         # width of the dark edge round every shape; set per image

TEAL = (0.05, 0.55, 0.64)
ORANGE = (0.96, 0.48, 0.08)
GOLD = (1.00, 0.78, 0.16)
NAVY = (0.07, 0.11, 0.24)


def _normalise(x, y, z):
    n = math.sqrt(x * x + y * y + z * z)
    return (x / n, y / n, z / n)


LIGHT = _normalise(-0.55, -0.70, 0.85)
HALFWAY = _normalise(LIGHT[0], LIGHT[1], LIGHT[2] + 1.0)


def _lit(base, nx, ny, nz):
    """Colour of a surface with the given normal under the emblem's light."""
    diffuse = max(0.0, nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2])
    shine = max(0.0, nx * HALFWAY[0] + ny * HALFWAY[1] + nz * HALFWAY[2]) ** 24
    level = 0.28 + 0.80 * diffuse
    return tuple(min(1.0, c * level + 0.55 * shine) for c in base)


def _tube_normal(across, ax, ay):
    """Normal of a round tube at `across` (-1..1) along the direction (ax, ay)."""
    t = max(-1.0, min(1.0, across))
    return (ax * t, ay * t, math.sqrt(max(0.0, 1.0 - t * t)))


def _ring(u, v):
    """(signed distance, colour) of the ring at (u, v)."""
    dx, dy = u - RING_CENTRE[0], v - RING_CENTRE[1]
    d = math.hypot(dx, dy) or 1e-9
    sd = abs(d - RING_MID) - RING_HALF
    if sd > -OUTLINE:
        return sd, NAVY
    inner = RING_HALF - OUTLINE
    return sd, _lit(TEAL, *_tube_normal((d - RING_MID) / inner, dx / d, dy / d))


def _tail(u, v):
    """(signed distance, colour) of the Q's tail at (u, v)."""
    (x0, y0), (x1, y1) = TAIL_FROM, TAIL_TO
    lx, ly = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((u - x0) * lx + (v - y0) * ly) / (lx * lx + ly * ly)))
    px, py = u - (x0 + t * lx), v - (y0 + t * ly)
    sd = math.hypot(px, py) - TAIL_RADIUS
    if sd > -OUTLINE:
        return sd, NAVY
    length = math.hypot(lx, ly)
    nx, ny = -ly / length, lx / length          # across the tail
    inner = TAIL_RADIUS - OUTLINE
    return sd, _lit(ORANGE, *_tube_normal((px * nx + py * ny) / inner, nx, ny))


def _core(u, v):
    """(signed distance, colour) of the gold core at (u, v)."""
    dx, dy = u - RING_CENTRE[0], v - RING_CENTRE[1]
    sd = math.hypot(dx, dy) - CORE_RADIUS
    if sd > -OUTLINE:
        return sd, NAVY
    r = CORE_RADIUS - OUTLINE
    nx, ny = dx / r, dy / r
    return sd, _lit(GOLD, nx, ny, math.sqrt(max(0.0, 1.0 - nx * nx - ny * ny)))


def emblem(u, v):
    """Colour (r, g, b) of the emblem at (u, v), or None outside it."""
    # Drawn front to back: the first shape that covers the point wins.
    for shape in (_tail, _ring, _core):
        sd, colour = shape(u, v)
        if sd <= 0.0:
            return colour
    return None


def shadow(u, v):
    """True where the emblem's drop shadow falls."""
    return emblem(u - 0.05, v - 0.07) is not None


def sample_points(width, height, size, samples, outline_px, snap=False):
    """Rows, top to bottom, of lists of the (u, v) points to sample in each
    pixel, for the emblem drawn `size` pixels across in the middle of a
    width x height image with an edge `outline_px` pixels wide.  With `snap`
    the ring's centre falls on the middle of a pixel, so that the ring comes
    out symmetric at small sizes."""
    global OUTLINE
    cx, cy = width / 2.0, height / 2.0
    if snap:
        rx, ry = (c * size / 2.0 for c in RING_CENTRE)
        cx = math.floor(cx + rx) + 0.5 - rx
        cy = math.floor(cy + ry) + 0.5 - ry
    scale = 2.0 / size
    OUTLINE = outline_px * scale
    offsets = [(i + 0.5) / samples for i in range(samples)]
    return [[[((x + sx - cx) * scale, (y + sy - cy) * scale)
              for sy in offsets for sx in offsets]
             for x in range(width)]
            for y in range(height)]


# ---------------------------------------------------------------------------
# The icon: 16 colours, one palette shared by both sizes.

def _icon_palette():
    palette = [(0.0, 0.0, 0.0), NAVY, (1.0, 1.0, 1.0)]
    for base, levels in ((TEAL, (0.30, 0.50, 0.72, 0.94, 1.15)),
                         (ORANGE, (0.45, 0.72, 1.0)),
                         (GOLD, (0.45, 0.72, 1.0))):
        palette.extend(tuple(min(1.0, c * level) for c in base) for level in levels)
    palette.extend([(0.55, 0.85, 0.90), (1.0, 0.93, 0.70)])   # highlights
    assert len(palette) == 16
    return [tuple(int(round(c * 255)) for c in entry) for entry in palette]


def _nearest(palette, colour):
    r, g, b = (c * 255 for c in colour)
    best, best_index = None, 0
    for index, (pr, pg, pb) in enumerate(palette[1:], start=1):   # 0 is transparent
        d = 2 * (r - pr) ** 2 + 4 * (g - pg) ** 2 + 3 * (b - pb) ** 2
        if best is None or d < best:
            best, best_index = d, index
    return best_index


def icon_image(size, palette):
    """The bytes of one 4-bit icon image: header, palette, colours, mask."""
    colour_stride = ((size * 4 + 31) // 32) * 4
    mask_stride = ((size + 31) // 32) * 4
    colours, mask = bytearray(), bytearray()
    small = size < 24                 # thinner edge, ring on the pixel grid
    points = sample_points(size, size, size - 1, 5, 0.45 if small else 0.9, small)
    for row in reversed(points):
        indices, bits = [], 0                         # rows go bottom-up
        for x, points in enumerate(row):
            # Each pixel takes the palette colour most of its samples
            # agree on, which keeps small sizes crisp.
            votes = [0] * len(palette)
            for u, v in points:
                colour = emblem(u, v)
                votes[0 if colour is None else _nearest(palette, colour)] += 1
            if votes[0] * 2 >= len(points):
                indices.append(0)
                bits |= 1 << (mask_stride * 8 - 1 - x)
            else:
                indices.append(max(range(1, len(votes)), key=lambda i: votes[i]))
        line = bytearray((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2))
        colours += line + bytes(colour_stride - len(line))
        mask += bits.to_bytes(mask_stride, "big")
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(colours) + len(mask), 0, 0, 16, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + table + bytes(colours) + bytes(mask)


def make_icon(sizes):
    palette = _icon_palette()
    images = [icon_image(size, palette) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = len(out) + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


# ---------------------------------------------------------------------------
# The picture: 24-bit colour on a white ground.

def make_bitmap(width, height, size):
    ground = (1.0, 1.0, 1.0)
    shade_colour = (0.55, 0.60, 0.68)
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(sample_points(width, height, size, 8, 0.9)):
        line = bytearray()                                   # rows go bottom-up
        for points in row:
            # Mean colour of the samples on the emblem, the fraction of
            # samples on it, and the fraction in its shadow.
            hit, shaded, total = 0, 0, [0.0, 0.0, 0.0]
            for u, v in points:
                colour = emblem(u, v)
                if colour is None:
                    shaded += shadow(u, v)
                    continue
                hit += 1
                total = [t + c for t, c in zip(total, colour)]
            coverage = hit / len(points)
            colour = [t / hit for t in total] if hit else total
            misses = len(points) - hit
            darken = 0.45 * shaded / misses if misses else 0.0
            back = [g + (s - g) * darken for g, s in zip(ground, shade_colour)]
            mixed = [b + (c - b) * coverage for b, c in zip(back, colour)]
            r, g, b = (max(0, min(255, int(round(c * 255)))) for c in mixed)
            line += bytes((b, g, r))
        data += line + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data),
                       2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return head + info + bytes(data)


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    outputs = {
        "product.ico": make_icon((16, 32)),
        "product.bmp": make_bitmap(71, 66, 60),
    }
    for name, content in outputs.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(content)
        print("wrote %s (%d bytes)" % (os.path.join(out_dir, name), len(content)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
