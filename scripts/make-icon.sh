#!/usr/bin/env bash
# Draws the party icon: a 256 x 256 RGBA PNG of a glowing screen with a play sign and three
# friends watching it, on a rounded violet tile. Usage: make-icon.sh OUTPUT.png
# Plain Python (zlib only): no downloads, the same bytes on every machine.
set -euo pipefail
out="${1:?usage: make-icon.sh OUTPUT.png}"
mkdir -p "$(dirname "$out")"
"${PYTHON3:-python3}" - "$out" <<'PY'
import math
import struct
import sys
import zlib

SIZE = 256


def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def rounded_box(px, py, cx, cy, hw, hh, r):
    # Signed distance to a rounded rectangle centred at (cx, cy).
    qx = abs(px - cx) - hw + r
    qy = abs(py - cy) - hh + r
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def triangle(px, py, a, b, c):
    # Signed distance to a triangle (negative inside).
    def edge(p0, p1):
        ex, ey = p1[0] - p0[0], p1[1] - p0[1]
        wx, wy = px - p0[0], py - p0[1]
        t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey))
        dx, dy = wx - ex * t, wy - ey * t
        return dx * dx + dy * dy, ex * wy - ey * wx
    d0, s0 = edge(a, b)
    d1, s1 = edge(b, c)
    d2, s2 = edge(c, a)
    d = math.sqrt(min(d0, d1, d2))
    inside = (s0 >= 0 and s1 >= 0 and s2 >= 0) or (s0 <= 0 and s1 <= 0 and s2 <= 0)
    return -d if inside else d


def coverage(d):
    # Anti-aliased coverage of a shape from its signed distance at a pixel centre.
    return clamp(0.5 - d)


def over(dst, color, alpha):
    # Paints a straight-alpha colour over a straight-alpha pixel.
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda s, d: (s * alpha + d * a * (1 - alpha)) / out_a
    return (mix(color[0], r), mix(color[1], g), mix(color[2], b), out_a)


def lerp(c0, c1, t):
    return tuple(c0[i] + (c1[i] - c0[i]) * t for i in range(3))


VIOLET = (0.36, 0.20, 0.86)
MAGENTA = (0.93, 0.26, 0.62)
SCREEN = (0.98, 0.97, 1.0)
GLOW = (1.0, 0.85, 0.45)
HEAD = (0.13, 0.08, 0.30)
CONFETTI = [((40, 46, 5), (1.0, 0.82, 0.30)), ((214, 40, 4), (0.45, 0.95, 0.75)),
            ((222, 92, 3.5), (1.0, 0.95, 0.95)), ((30, 104, 3), (0.55, 0.85, 1.0))]

rows = []
for y in range(SIZE):
    row = bytearray([0])  # filter type "none"
    py = y + 0.5
    for x in range(SIZE):
        px = x + 0.5
        pixel = (0.0, 0.0, 0.0, 0.0)
        # The tile: a diagonal violet-to-magenta gradient.
        tile = coverage(rounded_box(px, py, 128, 128, 120, 120, 52))
        if tile > 0:
            pixel = over(pixel, lerp(VIOLET, MAGENTA, clamp((px + py) / (2 * SIZE))), tile)
        # A warm glow behind the screen.
        glow = clamp(1 - math.hypot(px - 128, (py - 104) * 1.5) / 110) ** 2 * 0.45
        if glow > 0 and tile > 0:
            pixel = over(pixel, GLOW, glow * tile)
        # The screen and its play sign.
        screen = coverage(rounded_box(px, py, 128, 100, 78, 50, 14))
        if screen > 0:
            pixel = over(pixel, SCREEN, screen)
        play = coverage(triangle(px, py, (114, 76), (114, 124), (150, 100)) - 3)
        if play > 0:
            pixel = over(pixel, lerp(VIOLET, MAGENTA, clamp((px - 110) / 45)), play)
        # Three friends watching: heads and shoulders, the middle one a little taller.
        for cx, top in ((70, 182), (128, 174), (186, 182)):
            head = coverage(circle(px, py, cx, top, 15))
            shoulders = coverage(rounded_box(px, py, cx, top + 42, 26, 22, 18))
            body = max(head, shoulders) * tile
            if body > 0:
                pixel = over(pixel, HEAD, body)
        for (cx, cy, r), color in CONFETTI:
            dot = coverage(circle(px, py, cx, cy, r))
            if dot > 0:
                pixel = over(pixel, color, dot)
        row += bytes(int(round(clamp(v) * 255)) for v in pixel)
    rows.append(bytes(row))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


png = b"\x89PNG\r\n\x1a\n"
png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
png += chunk(b"IEND", b"")
with open(sys.argv[1] + ".part", "wb") as f:
    f.write(png)
PY
mv "$out.part" "$out"
