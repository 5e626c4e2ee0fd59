#!/usr/bin/env python3
"""Draws every picture of the bundled demo game into demo/.

Only the Python standard library is used: PNG files are written with zlib and
struct, the cursor and lookback images as 24-bit BMP. Everything is drawn
procedurally at script size (640 x 480 coordinates); the engine shrinks loose
pictures to the 320 x 240 display when it loads them. The output is
deterministic: no timestamps, a fixed pseudo-random sequence, fixed zlib level,
so running this again reproduces the committed files byte for byte.

    python3 scripts/make-demo-art.py [output-directory]
    python3 scripts/make-demo-art.py --icon morvane.png

The second form draws the player's icon (128 x 128, the little star over a
paper lantern on the night sky) for the desktop entry that `cmake --install`
puts in place.
"""

import math
import os
import struct
import sys
import zlib

W, H = 640, 480


# ---------------------------------------------------------------- encoders

def _png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_rows(raw, width, height, bpp):
    """Per row, the PNG filter whose output has the smallest sum of magnitudes
    (the usual heuristic); smooth gradients shrink to almost nothing this way."""
    stride = width * bpp
    out = bytearray()
    prev = bytes(stride)
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        left = bytes(bpp) + row[:-bpp]
        upleft = bytes(bpp) + prev[:-bpp]
        candidates = [
            (0, row),
            (1, bytes((x - a) & 255 for x, a in zip(row, left))),
            (2, bytes((x - b) & 255 for x, b in zip(row, prev))),
            (3, bytes((x - ((a + b) >> 1)) & 255 for x, a, b in zip(row, left, prev))),
        ]
        # Paeth costs the most to compute; only try it where the others do badly.
        best = min(candidates, key=lambda c: sum(v if v < 128 else 256 - v for v in c[1]))
        if sum(v if v < 128 else 256 - v for v in best[1]) > stride // 4:
            paeth = bytes((x - _paeth(a, b, c)) & 255
                          for x, a, b, c in zip(row, left, prev, upleft))
            candidates.append((4, paeth))
            best = min(candidates, key=lambda c: sum(v if v < 128 else 256 - v for v in c[1]))
        out.append(best[0])
        out += best[1]
        prev = row
    return bytes(out)


def write_png(path, canvas, alpha):
    """RGBA canvas to PNG; colour type 6 with alpha, else 2 (the alpha is dropped)."""
    if alpha:
        raw, bpp, ctype = bytes(canvas.px), 4, 6
    else:
        px = canvas.px
        rgb = bytearray(canvas.w * canvas.h * 3)
        rgb[0::3] = px[0::4]
        rgb[1::3] = px[1::4]
        rgb[2::3] = px[2::4]
        raw, bpp, ctype = bytes(rgb), 3, 2
    ihdr = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, ctype, 0, 0, 0)
    idat = zlib.compress(_filter_rows(raw, canvas.w, canvas.h, bpp), 9)
    data = (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", ihdr) + _png_chunk(b"IDAT", idat)
            + _png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def write_bmp(path, canvas):
    """24-bit uncompressed BMP, bottom-up rows padded to four bytes."""
    w, h = canvas.w, canvas.h
    row_size = (w * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            i = (y * w + x) * 4
            r, g, b = canvas.px[i], canvas.px[i + 1], canvas.px[i + 2]
            row += bytes((b, g, r))
        row += bytes(row_size - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


# ---------------------------------------------------------------- drawing

class Rng:
    """A fixed linear congruential generator, so that stars and sparkles land
    in the same places on every run and every Python version."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state

    def uniform(self, lo, hi):
        return lo + (hi - lo) * (self.next() / 0x7FFFFFFF)

    def randint(self, lo, hi):
        return lo + self.next() % (hi - lo + 1)


def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


def mix(c1, c2, t):
    return tuple(clamp8(a + (b - a) * t + 0.5) for a, b in zip(c1, c2))


class Canvas:
    def __init__(self, w, h, color=(0, 0, 0), alpha=255):
        self.w, self.h = w, h
        self.px = bytearray(bytes((color[0], color[1], color[2], alpha)) * (w * h))

    def blend(self, x, y, color, a=255):
        if not (0 <= x < self.w and 0 <= y < self.h) or a <= 0:
            return
        i = (y * self.w + x) * 4
        p = self.px
        if a >= 255:
            p[i], p[i + 1], p[i + 2], p[i + 3] = color[0], color[1], color[2], 255
            return
        da = p[i + 3]
        oa = a + da * (255 - a) // 255
        if oa == 0:
            return
        for k in range(3):
            p[i + k] = min(255, (color[k] * a + p[i + k] * da * (255 - a) // 255) // oa)
        p[i + 3] = oa

    def span(self, y, x0, x1, color, a=255):
        """Fills pixels x0 <= x < x1 of row y."""
        if y < 0 or y >= self.h:
            return
        x0, x1 = max(0, int(x0)), min(self.w, int(x1))
        if x1 <= x0:
            return
        if a >= 255:
            i = (y * self.w + x0) * 4
            self.px[i:i + (x1 - x0) * 4] = bytes((color[0], color[1], color[2], 255)) * (x1 - x0)
        else:
            for x in range(x0, x1):
                self.blend(x, y, color, a)

    def rect(self, x0, y0, x1, y1, color, a=255):
        for y in range(int(y0), int(y1)):
            self.span(y, x0, x1, color, a)

    def vgradient(self, y0, y1, stops):
        """Vertical gradient through (position 0..1, colour) stops over rows y0..y1."""
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
                if t0 <= t <= t1:
                    self.span(y, 0, self.w, mix(c0, c1, (t - t0) / max(1e-9, t1 - t0)))
                    break

    def ellipse(self, cx, cy, rx, ry, color, a=255):
        for y in range(int(cy - ry), int(cy + ry) + 1):
            d = (y + 0.5 - cy) / ry
            if abs(d) >= 1:
                continue
            half = rx * math.sqrt(1 - d * d)
            self.span(y, round(cx - half), round(cx + half), color, a)

    def polygon(self, pts, color, a=255):
        ys = [p[1] for p in pts]
        n = len(pts)
        for y in range(int(min(ys)), int(max(ys)) + 1):
            sy = y + 0.5
            xs = []
            for i in range(n):
                (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
                if (y0 <= sy < y1) or (y1 <= sy < y0):
                    xs.append(x0 + (sy - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for j in range(0, len(xs) - 1, 2):
                self.span(y, round(xs[j]), round(xs[j + 1]), color, a)

    def line(self, x0, y0, x1, y1, width, color, a=255):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)],
                     color, a)

    def glow(self, cx, cy, radius, color, strength):
        """A soft round light: alpha falls off with the square of the distance."""
        for y in range(int(cy - radius), int(cy + radius) + 1):
            for x in range(int(cx - radius), int(cx + radius) + 1):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy) / radius
                if d < 1:
                    self.blend(x, y, color, int(strength * (1 - d) * (1 - d)))

    def outline(self, color, radius):
        """Puts an outline of the given width behind everything drawn with alpha:
        the alpha mask is dilated by a square, separable max filter."""
        w, h = self.w, self.h
        mask = [self.px[i * 4 + 3] for i in range(w * h)]
        tmp = [0] * (w * h)
        for y in range(h):
            row = mask[y * w:(y + 1) * w]
            for x in range(w):
                tmp[y * w + x] = max(row[max(0, x - radius):x + radius + 1])
        grown = [0] * (w * h)
        for x in range(w):
            col = tmp[x::w]
            for y in range(h):
                grown[y * w + x] = max(col[max(0, y - radius):y + radius + 1])
        p = self.px
        for i in range(w * h):
            a = p[i * 4 + 3]
            if grown[i] and a < 255:
                # the outline goes underneath: blend the existing pixel over it
                oc = color
                na = a / 255.0
                for k in range(3):
                    p[i * 4 + k] = clamp8(p[i * 4 + k] * na + oc[k] * (1 - na))
                p[i * 4 + 3] = max(a, grown[i])

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                i = (y * other.w + x) * 4
                a = other.px[i + 3]
                if a:
                    self.blend(ox + x, oy + y, other.px[i:i + 3], a)


def star_points(cx, cy, r_out, r_in, rotation=-math.pi / 2, points=5):
    pts = []
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        ang = rotation + i * math.pi / points
        pts.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    return pts


def sparkle(c, cx, cy, size, color, a=255):
    """A four-pointed twinkle."""
    c.polygon([(cx, cy - size), (cx + size * 0.28, cy), (cx, cy + size), (cx - size * 0.28, cy)], color, a)
    c.polygon([(cx - size, cy), (cx, cy - size * 0.28), (cx + size, cy), (cx, cy + size * 0.28)], color, a)


def hill_profile(x, base, waves):
    return base + sum(amp * math.sin(x * freq + phase) for amp, freq, phase in waves)


def draw_hills(c, base, waves, color):
    for x in range(c.w):
        top = int(hill_profile(x, base, waves))
        for y in range(max(0, top), c.h):
            i = (y * c.w + x) * 4
            c.px[i:i + 4] = bytes((color[0], color[1], color[2], 255))


def draw_house(c, x, ground, body, roof, window):
    c.rect(x, ground - 46, x + 64, ground + 4, body)
    c.polygon([(x - 10, ground - 44), (x + 32, ground - 80), (x + 74, ground - 44)], roof)
    c.rect(x + 44, ground - 78, x + 54, ground - 58, roof)
    c.rect(x + 12, ground - 34, x + 30, ground - 14, window)
    c.rect(x + 38, ground - 30, x + 52, ground + 4, mix(body, (0, 0, 0), 0.4))


# ---------------------------------------------------------------- backgrounds

def make_dusk():
    c = Canvas(W, H)
    c.vgradient(0, H, [(0.0, (46, 52, 128)), (0.34, (150, 90, 150)),
                       (0.6, (240, 140, 110)), (0.75, (255, 196, 128)), (1.0, (255, 210, 150))])
    c.glow(430, 330, 150, (255, 210, 140), 120)
    c.ellipse(430, 330, 52, 52, (255, 226, 160))
    for cx, cy, s in ((120, 110, 1.0), (500, 80, 0.8), (300, 180, 0.6)):
        for dx, dy, rx, ry in ((0, 0, 70, 18), (-40, 8, 44, 14), (44, 6, 50, 15), (10, -12, 40, 16)):
            c.ellipse(cx + dx * s, cy + dy * s, rx * s, ry * s, (252, 178, 160), 170)
    draw_hills(c, 350, [(18, 0.011, 0.3), (9, 0.031, 1.7)], (126, 78, 124))
    draw_hills(c, 392, [(26, 0.007, 2.1), (7, 0.023, 0.4)], (66, 40, 82))
    ground = int(hill_profile(150, 392, [(26, 0.007, 2.1), (7, 0.023, 0.4)]))
    draw_house(c, 120, ground, (52, 32, 66), (40, 24, 52), (255, 214, 120))
    # a tree beside the house, its leaves turning
    c.rect(232, ground - 60, 240, ground + 6, (44, 28, 40))
    c.ellipse(236, ground - 84, 40, 34, (196, 96, 56))
    c.ellipse(220, ground - 70, 24, 20, (214, 118, 60))
    c.ellipse(254, ground - 74, 24, 22, (180, 80, 52))
    return c


def make_room():
    c = Canvas(W, H)
    c.vgradient(0, 330, [(0.0, (226, 206, 176)), (1.0, (238, 220, 190))])
    c.rect(0, 300, W, 330, (176, 128, 92))
    c.rect(0, 296, W, 302, (140, 96, 64))
    # floor boards
    c.vgradient(330, H, [(0.0, (160, 110, 72)), (1.0, (122, 80, 50))])
    for x in range(-200, W, 90):
        c.line(x + 200, 330, x, H, 2, (110, 72, 46))
    # the window and the evening outside
    wx0, wy0, wx1, wy1 = 360, 50, 560, 230
    for y in range(wy0, wy1):
        t = (y - wy0) / (wy1 - wy0)
        c.span(y, wx0, wx1, mix((60, 60, 140), (250, 160, 120), t))
    rng = Rng(7)
    for _ in range(14):
        sparkle(c, rng.randint(wx0 + 8, wx1 - 8), rng.randint(wy0 + 8, wy0 + 80), 3, (255, 250, 220))
    # the hill across the valley
    for x in range(wx0, wx1):
        top = int(200 + 10 * math.sin(x * 0.03))
        for y in range(top, wy1):
            c.span(y, x, x + 1, (70, 44, 84))
    frame = (120, 80, 52)
    c.rect(wx0 - 10, wy0 - 10, wx1 + 10, wy0, frame)
    c.rect(wx0 - 10, wy1, wx1 + 10, wy1 + 12, frame)
    c.rect(wx0 - 10, wy0, wx0, wy1, frame)
    c.rect(wx1, wy0, wx1 + 10, wy1, frame)
    c.rect((wx0 + wx1) // 2 - 4, wy0, (wx0 + wx1) // 2 + 4, wy1, frame)
    # curtains
    for x0, x1, lean in ((wx0 - 40, wx0 + 14, 1), (wx1 - 14, wx1 + 40, -1)):
        c.polygon([(x0, wy0 - 20), (x1, wy0 - 20), (x1 - lean * 8, wy1 + 30), (x0 + lean * 4, wy1 + 30)],
                  (196, 84, 88))
        for k in range(1, 3):
            xx = x0 + (x1 - x0) * k / 3
            c.line(xx, wy0 - 18, xx - lean * 3, wy1 + 28, 2, (160, 60, 70))
    c.rect(wx0 - 50, wy0 - 26, wx1 + 50, wy0 - 18, (96, 64, 40))
    # a bookshelf
    c.rect(40, 90, 210, 300, (132, 88, 56))
    c.rect(48, 98, 202, 292, (100, 64, 40))
    rng = Rng(11)
    palette = [(190, 70, 70), (70, 120, 180), (230, 190, 90), (90, 150, 100), (160, 110, 170)]
    for shelf_y in (98, 168, 238):
        c.rect(48, shelf_y + 62, 202, shelf_y + 70, (132, 88, 56))
        x = 54
        while x < 190:
            bw = rng.randint(10, 18)
            bh = rng.randint(40, 58)
            c.rect(x, shelf_y + 62 - bh, min(x + bw, 196), shelf_y + 62, palette[rng.next() % len(palette)])
            x += bw + 2
    # a low table with a teacup
    c.ellipse(330, 392, 170, 34, (150, 96, 58))
    c.ellipse(330, 386, 170, 34, (186, 124, 76))
    c.rect(190, 392, 206, 440, (120, 78, 46))
    c.rect(454, 392, 470, 440, (120, 78, 46))
    c.ellipse(380, 372, 30, 8, (90, 150, 160))
    c.rect(352, 350, 408, 372, (110, 170, 178))
    c.ellipse(380, 350, 28, 7, (150, 100, 60))
    c.glow(380, 346, 22, (255, 255, 230), 60)
    # a small lamp on the shelf
    c.glow(180, 70, 60, (255, 220, 150), 90)
    c.polygon([(160, 50), (200, 50), (210, 84), (150, 84)], (246, 214, 150))
    c.rect(176, 84, 184, 90, (90, 60, 40))
    return c


def make_night():
    c = Canvas(W, H)
    c.vgradient(0, H, [(0.0, (6, 10, 36)), (0.6, (22, 30, 80)), (1.0, (46, 50, 104))])
    rng = Rng(2024)
    # a faint band of the milky way
    for _ in range(1600):
        x = rng.uniform(0, W)
        y = 40 + x * 0.35 + rng.uniform(-60, 60) * rng.uniform(0, 1)
        c.blend(int(x), int(y), (170, 180, 230), rng.randint(20, 70))
    for _ in range(170):
        x, y = rng.randint(0, W - 1), rng.randint(0, 330)
        bright = rng.randint(150, 255)
        col = mix((bright, bright, bright), (255, 236, 180), rng.uniform(0, 0.6))
        s = rng.randint(0, 9)
        if s < 6:
            c.rect(x, y, x + 2, y + 2, col)
        elif s < 9:
            c.rect(x - 1, y - 1, x + 2, y + 2, col)
        else:
            sparkle(c, x, y, 6, col)
    # crescent moon: a disc with a second, sky-coloured disc bitten out of it
    c.glow(520, 90, 80, (200, 210, 255), 70)
    for y in range(50, 130):
        for x in range(480, 560):
            px, py = x + 0.5, y + 0.5
            if math.hypot(px - 520, py - 90) < 34 and math.hypot(px - 536, py - 80) >= 30:
                c.blend(x, y, (250, 246, 214))
    draw_hills(c, 370, [(16, 0.012, 0.9), (6, 0.04, 2.0)], (26, 30, 62))
    waves = [(24, 0.008, 2.4), (8, 0.027, 0.8)]
    draw_hills(c, 402, waves, (12, 14, 34))
    ground = int(hill_profile(500, 402, waves))
    draw_house(c, 470, ground, (20, 20, 44), (14, 14, 32), (255, 208, 110))
    c.glow(491, ground - 24, 30, (255, 200, 110), 70)
    return c


def make_wipe_mask():
    """Grey ramp for the mask wipes: dark pixels change first, so the new picture
    opens from the middle outward with a soft spiral edge."""
    c = Canvas(W, H)
    cx, cy = W / 2, H / 2
    rmax = math.hypot(cx, cy)
    for y in range(H):
        row = bytearray()
        for x in range(W):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            r = math.hypot(dx, dy) / rmax
            ang = math.atan2(dy, dx)
            v = clamp8(8 + 200 * r + 40 * (0.5 + 0.5 * math.sin(5 * ang + 9 * r)))
            row += bytes((v, v, v, 255))
        c.px[y * W * 4:(y + 1) * W * 4] = row
    return c


# ---------------------------------------------------------------- figures

def draw_aoi(smile):
    """The girl, front view; transparency from the PNG alpha."""
    c = Canvas(240, 400, alpha=0)
    skin = (255, 226, 204)
    hair = (78, 50, 46)
    dress = (84, 132, 204)
    dark = (46, 32, 44)
    cx = 120
    # hair behind the head
    c.ellipse(cx, 96, 78, 82, hair)
    c.rect(cx - 78, 96, cx + 78, 170, hair)
    # legs, shoes
    c.rect(cx - 30, 320, cx - 12, 384, skin)
    c.rect(cx + 12, 320, cx + 30, 384, skin)
    c.ellipse(cx - 22, 388, 20, 10, (150, 60, 60))
    c.ellipse(cx + 22, 388, 20, 10, (150, 60, 60))
    # arms
    c.polygon([(cx - 56, 196), (cx - 40, 192), (cx - 66, 300), (cx - 82, 296)], dress)
    c.polygon([(cx + 56, 196), (cx + 40, 192), (cx + 66, 300), (cx + 82, 296)], dress)
    c.ellipse(cx - 74, 304, 11, 12, skin)
    c.ellipse(cx + 74, 304, 11, 12, skin)
    # neck and dress
    c.rect(cx - 12, 160, cx + 12, 190, skin)
    c.polygon([(cx - 40, 186), (cx + 40, 186), (cx + 78, 330), (cx - 78, 330)], dress)
    c.polygon([(cx - 40, 186), (cx, 186), (cx - 18, 216)], (250, 250, 246))
    c.polygon([(cx + 40, 186), (cx, 186), (cx + 18, 216)], (250, 250, 246))
    c.ellipse(cx, 222, 6, 6, (230, 80, 90))
    c.rect(cx - 72, 318, cx + 72, 330, (60, 100, 170))
    # pocket with a paper lantern badge
    c.ellipse(cx + 34, 268, 12, 15, (240, 130, 70))
    # face
    c.ellipse(cx, 110, 60, 62, skin)
    # bangs
    c.polygon([(cx - 66, 100), (cx - 60, 50), (cx - 20, 30), (cx + 30, 32), (cx + 64, 56), (cx + 68, 104),
               (cx + 50, 80), (cx + 30, 92), (cx + 10, 74), (cx - 14, 92), (cx - 36, 76), (cx - 52, 100)], hair)
    # side locks
    c.polygon([(cx - 64, 96), (cx - 48, 96), (cx - 50, 168), (cx - 70, 160)], hair)
    c.polygon([(cx + 64, 96), (cx + 48, 96), (cx + 50, 168), (cx + 70, 160)], hair)
    # ribbon
    c.polygon([(cx + 36, 38), (cx + 70, 18), (cx + 66, 58)], (226, 64, 84))
    c.polygon([(cx + 36, 38), (cx + 14, 8), (cx + 6, 44)], (226, 64, 84))
    c.ellipse(cx + 36, 38, 8, 8, (190, 40, 64))
    # eyes
    for ex in (cx - 24, cx + 24):
        if smile:
            c.line(ex - 11, 118, ex, 108, 4, dark)
            c.line(ex, 108, ex + 11, 118, 4, dark)
        else:
            c.ellipse(ex, 114, 9, 13, dark)
            c.ellipse(ex + 3, 108, 3, 4, (255, 255, 255))
    # cheeks and mouth
    c.ellipse(cx - 38, 134, 11, 6, (250, 150, 150), 150)
    c.ellipse(cx + 38, 134, 11, 6, (250, 150, 150), 150)
    if smile:
        c.ellipse(cx, 144, 12, 8, (190, 70, 80))
        c.rect(cx - 13, 136, cx + 13, 144, skin)
    else:
        c.ellipse(cx, 144, 7, 4, (200, 90, 96))
    c.outline(dark, 3)
    return c


def draw_pip(bright):
    """The little star with its tail. Its background is pure black, which the
    engine keys out from the top-left pixel; no pixel of the figure is pure black."""
    c = Canvas(220, 400, (0, 0, 0))
    body = (255, 222, 88) if bright else (196, 180, 128)
    edge = (196, 130, 30) if bright else (120, 104, 70)
    spark = (255, 248, 196) if bright else (170, 166, 150)
    cx, cy = 110, 100
    # the tail of sparkles, growing fainter and smaller downward
    rng = Rng(5 if bright else 6)
    for i in range(18):
        t = i / 17
        x = cx + 30 * math.sin(t * 5.0) * t + rng.uniform(-10, 10)
        y = cy + 90 + t * 270
        size = (16 - 12 * t) * (1.0 if bright else 0.7)
        sparkle(c, x, y, size, mix(spark, (90, 90, 110), t * 0.6))
    c.polygon(star_points(cx, cy + 4, 100, 46), edge)
    c.polygon(star_points(cx, cy, 92, 40), body)
    c.polygon(star_points(cx - 6, cy - 8, 40, 18), mix(body, (255, 255, 255), 0.45))
    dark = (70, 44, 30)
    if bright:
        c.ellipse(cx - 20, cy + 4, 7, 10, dark)
        c.ellipse(cx + 20, cy + 4, 7, 10, dark)
        c.ellipse(cx - 18, cy, 2, 3, (255, 255, 255))
        c.ellipse(cx + 22, cy, 2, 3, (255, 255, 255))
        c.ellipse(cx, cy + 26, 10, 7, (180, 70, 60))
        c.rect(cx - 11, cy + 19, cx + 11, cy + 26, body)
    else:
        c.line(cx - 28, cy + 6, cx - 12, cy + 6, 4, dark)
        c.line(cx + 12, cy + 6, cx + 28, cy + 6, 4, dark)
        c.line(cx - 8, cy + 26, cx + 8, cy + 24, 3, dark)
    c.ellipse(cx - 36, cy + 20, 9, 5, (250, 150, 120) if bright else (200, 150, 130))
    c.ellipse(cx + 36, cy + 20, 9, 5, (250, 150, 120) if bright else (200, 150, 130))
    return c


# ---------------------------------------------------------------- sprites

def make_leaf():
    """Four cells of a turning leaf, 48 x 48 each."""
    c = Canvas(48 * 4, 48, alpha=0)
    shape = [(0, -20), (7, -10), (16, -12), (11, 0), (18, 8), (5, 8), (2, 20), (-2, 20), (-5, 8),
             (-18, 8), (-11, 0), (-16, -12), (-7, -10)]
    colors = [(232, 120, 44), (220, 96, 40), (240, 150, 60), (226, 110, 50)]
    for cell in range(4):
        ang = cell * math.pi / 4
        squash = 1.0 - 0.5 * abs(math.sin(ang * 2))
        ox, oy = 48 * cell + 24, 24
        pts = []
        for x, y in shape:
            x *= squash
            pts.append((ox + x * math.cos(ang) - y * math.sin(ang), oy + x * math.sin(ang) + y * math.cos(ang)))
        c.polygon(pts, colors[cell])
        c.line(ox, oy, ox - 22 * math.sin(ang), oy + 22 * math.cos(ang), 2, (120, 60, 30))
    return c


def make_lantern():
    """Three cells of a paper lantern whose flame flickers, 64 x 96 each."""
    c = Canvas(64 * 3, 96, alpha=0)
    for cell, (flame, glow) in enumerate(((0.0, 150), (0.35, 190), (0.15, 120))):
        ox = cell * 64 + 32
        c.line(ox, 0, ox, 16, 2, (90, 70, 60))
        c.glow(ox, 56, 32, (255, 200, 110), glow)
        c.ellipse(ox, 56, 26, 32, mix((232, 96, 60), (255, 190, 110), flame))
        c.ellipse(ox, 56, 14, 22, mix((255, 170, 90), (255, 236, 170), flame))
        for dy in (-18, -6, 6, 18):
            half = 26 * math.sqrt(max(0.0, 1 - (dy / 32) ** 2))
            c.line(ox - half, 56 + dy, ox + half, 56 + dy, 1.5, (200, 80, 50))
        c.rect(ox - 14, 18, ox + 14, 26, (60, 40, 36))
        c.rect(ox - 14, 86, ox + 14, 92, (60, 40, 36))
    return c


def make_fallstar():
    """A shooting star heading down and to the right, 160 x 80."""
    c = Canvas(160, 80, alpha=0)
    for i in range(40):
        t = i / 39
        x, y = 8 + t * 128, 8 + t * 56
        c.ellipse(x, y, 2 + 6 * t, 2 + 6 * t, (255, 240, 190), int(40 + 120 * t))
    c.glow(140, 66, 16, (255, 250, 220), 200)
    sparkle(c, 140, 66, 14, (255, 255, 235))
    return c


def make_twinkle():
    """Two cells of a distant star blinking, 40 x 40 each."""
    c = Canvas(80, 40, alpha=0)
    for cell, size in enumerate((6, 15)):
        ox = cell * 40 + 20
        c.glow(ox, 20, 8 + size, (255, 240, 170), 90 + 8 * size)
        sparkle(c, ox, 20, size, (255, 250, 214))
    return c


# ---------------------------------------------------------------- cursors

def make_cursor(kind):
    """Three cells of 24 x 24 on black (keyed out by the top-left pixel):
    kind 0, the click wait, a small triangle that bobs; kind 1, the new page,
    a star that twinkles."""
    c = Canvas(72, 24, (0, 0, 0))
    for cell in range(3):
        ox = cell * 24 + 12
        if kind == 0:
            dy = (0, 2, 4)[cell]
            c.polygon([(ox - 8, 6 + dy), (ox + 8, 6 + dy), (ox, 16 + dy)], (255, 236, 160))
        else:
            size = (7, 9, 11)[cell]
            c.polygon(star_points(ox, 12, size, size * 0.45), (255, 220, 110))
    return c


def make_lookback_arrow(up, on):
    """Lookback scroll arrows, 32 x 32 on black (keyed out by the top-left pixel)."""
    c = Canvas(32, 32, (0, 0, 0))
    col = (255, 230, 140) if on else (120, 120, 140)
    if up:
        c.polygon([(16, 5), (29, 25), (3, 25)], col)
    else:
        c.polygon([(3, 7), (29, 7), (16, 27)], col)
    return c


def make_icon():
    """The player's icon, 128 x 128: a rounded night sky, a paper lantern and
    the little star above it."""
    size = 128
    c = Canvas(size, size, alpha=0)
    sky = Canvas(size, size)
    sky.vgradient(0, size, [(0.0, (18, 24, 64)), (1.0, (60, 52, 110))])
    rng = Rng(15)
    for _ in range(14):
        sky.ellipse(rng.uniform(8, 120), rng.uniform(8, 70), 1.2, 1.2, (230, 230, 255), rng.randint(120, 230))
    # The sky's rounded square: its pixels inside the corner circles only.
    r = 22
    for y in range(size):
        for x in range(size):
            cx = min(max(x, r), size - 1 - r)
            cy = min(max(y, r), size - 1 - r)
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                i = (y * size + x) * 4
                c.blend(x, y, sky.px[i:i + 3], 255)
    ox, oy = 64, 84
    c.line(ox, 46, ox, 58, 2, (120, 96, 80))
    c.glow(ox, oy, 40, (255, 200, 110), 170)
    c.ellipse(ox, oy, 28, 32, (236, 104, 62))
    c.ellipse(ox, oy, 15, 22, (255, 214, 140))
    for dy in (-18, -6, 6, 18):
        half = 28 * math.sqrt(max(0.0, 1 - (dy / 32) ** 2))
        c.line(ox - half, oy + dy, ox + half, oy + dy, 1.5, (200, 80, 50))
    c.rect(ox - 15, 50, ox + 15, 57, (60, 40, 36))
    c.rect(ox - 15, 112, ox + 15, 118, (60, 40, 36))
    c.glow(64, 26, 20, (255, 250, 210), 200)
    c.polygon(star_points(64, 26, 16, 7), (255, 236, 150))
    return c


# ---------------------------------------------------------------- main

def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--icon":
        write_png(sys.argv[2], make_icon(), True)
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "..", "demo")
    os.makedirs(out, exist_ok=True)
    jobs = [
        ("dusk.png", make_dusk, False),
        ("room.png", make_room, False),
        ("night.png", make_night, False),
        ("wipe.png", make_wipe_mask, False),
        ("aoi.png", lambda: draw_aoi(False), True),
        ("aoi_smile.png", lambda: draw_aoi(True), True),
        ("pip.png", lambda: draw_pip(True), False),
        ("pip_dim.png", lambda: draw_pip(False), False),
        ("leaf.png", make_leaf, True),
        ("lantern.png", make_lantern, True),
        ("fallstar.png", make_fallstar, True),
        ("twinkle.png", make_twinkle, True),
    ]
    for name, make, alpha in jobs:
        write_png(os.path.join(out, name), make(), alpha)
        print("wrote", name)
    for name, canvas in (("cursor0.bmp", make_cursor(0)), ("cursor1.bmp", make_cursor(1)),
                         ("uoncur.bmp", make_lookback_arrow(True, True)),
                         ("uoffcur.bmp", make_lookback_arrow(True, False)),
                         ("doncur.bmp", make_lookback_arrow(False, True)),
                         ("doffcur.bmp", make_lookback_arrow(False, False))):
        write_bmp(os.path.join(out, name), canvas)
        print("wrote", name)


if __name__ == "__main__":
    main()
