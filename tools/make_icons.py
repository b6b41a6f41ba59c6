#!/usr/bin/env python3
"""Draws the four window icons and writes them as Windows icon files into ui/img.

Standard library only (struct, zlib), so it runs on any machine with Python 3. The pictures are
drawn from signed distance functions with analytic anti-aliasing; the output is the same bytes on
every run for a given zlib build, so the committed files can be regenerated and compared.

    python3 tools/make_icons.py [icon_folder [png_folder]]

Files written into icon_folder (default src/window/ui/img):
    company_logo.ico  one 256 x 256 image, 32 bits per pixel, stored as PNG
    error.ico         one 16 x 16 image, 32 bits per pixel (BMP), 1150 bytes
    warning.ico       one 16 x 16 image, 4 bits per pixel with a 16-colour palette, 318 bytes
    info.ico          one 16 x 16 image, 32 bits per pixel (BMP), 1150 bytes
and into png_folder (default dist/icons), for the desktop's icon theme:
    company_logo_SIZE.png  the logo drawn at each size of LOGO_SIZES, 8-bit RGBA; the 256 one
                           is the very image inside company_logo.ico
"""

import math
import os
import struct
import sys
import zlib

# --- shapes: signed distance in pixels, negative inside ---------------------------------------


def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_capsule(ax, ay, bx, by, r):
    """A stroke from a to b with round ends, half-width r."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def d(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / length2
        t = min(1.0, max(0.0, t))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - r

    return d


def sd_round_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return d


def sd_polygon(points, r=0.0):
    """Convex or concave polygon, corners rounded by r (the outline grows by r)."""
    n = len(points)

    def d(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            t = ((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey)
            t = min(1.0, max(0.0, t))
            best = min(best, math.hypot(x - ax - t * ex, y - ay - t * ey))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / (by - ay):
                inside = not inside
        return (-best if inside else best) - r

    return d


def sd_union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def sd_intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


# --- paints: colour at a point, as (r, g, b, a) floats 0..1 ----------------------------------


def hex_colour(text, alpha=1.0):
    text = text.lstrip("#")
    return tuple(int(text[i : i + 2], 16) / 255.0 for i in (0, 2, 4)) + (alpha,)


def solid(text, alpha=1.0):
    colour = hex_colour(text, alpha)
    return lambda x, y: colour


def vertical_gradient(top, bottom, y0, y1):
    a, b = hex_colour(top), hex_colour(bottom)

    def paint(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(a[i] + (b[i] - a[i]) * t for i in range(4))

    return paint


# --- rendering -------------------------------------------------------------------------------


def render(size, layers):
    """Composites (shape, paint) layers bottom to top; returns rows of straight RGBA floats."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            x, y = px + 0.5, py + 0.5  # pixel centre
            # premultiplied accumulation, "over" operator
            pr = pg = pb = pa = 0.0
            for shape, paint in layers:
                coverage = min(1.0, max(0.0, 0.5 - shape(x, y)))
                if coverage == 0.0:
                    continue
                r, g, b, a = paint(x, y)
                a *= coverage
                pr = r * a + pr * (1 - a)
                pg = g * a + pg * (1 - a)
                pb = b * a + pb * (1 - a)
                pa = a + pa * (1 - a)
            if pa > 0:
                row.append((pr / pa, pg / pa, pb / pa, pa))
            else:
                row.append((0.0, 0.0, 0.0, 0.0))
        rows.append(row)
    return rows


def to_byte(v):
    return max(0, min(255, int(math.floor(v * 255 + 0.5))))


# --- file formats ----------------------------------------------------------------------------


def png_bytes(rows):
    """8-bit RGBA PNG; each row gets the filter with the smallest sum of absolute values."""
    height, width = len(rows), len(rows[0])
    bpp = 4
    raw = bytearray()
    previous = bytes(width * bpp)
    for row in rows:
        line = bytes(b for (r, g, b_, a) in row for b in map(to_byte, (r, g, b_, a)))
        candidates = []
        for ftype in range(5):
            out = bytearray([ftype])
            for i, v in enumerate(line):
                left = line[i - bpp] if i >= bpp else 0
                up = previous[i]
                up_left = previous[i - bpp] if i >= bpp else 0
                if ftype == 0:
                    pred = 0
                elif ftype == 1:
                    pred = left
                elif ftype == 2:
                    pred = up
                elif ftype == 3:
                    pred = (left + up) // 2
                else:
                    p = left + up - up_left
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                    pred = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                out.append((v - pred) & 0xFF)
            score = sum(b if b < 128 else 256 - b for b in out[1:])
            candidates.append((score, ftype, out))
        raw += min(candidates, key=lambda c: (c[0], c[1]))[2]
        previous = line

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def and_mask(rows, transparent):
    """1 bit per pixel, bottom-up, rows padded to 4 bytes; a set bit marks a transparent pixel."""
    width = len(rows[0])
    stride = ((width + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for x, pixel in enumerate(row):
            if transparent(pixel):
                bits[x // 8] |= 0x80 >> (x % 8)
        out += bits
    return bytes(out)


def bitmap_header(size, bit_count, image_bytes, colours):
    # height counts the colour rows and the mask rows together, as icon bitmaps require
    return struct.pack(
        "<IiiHHIIiiII", 40, size, size * 2, 1, bit_count, 0, image_bytes, 0, 0, colours, 0
    )


def bmp32_image(rows):
    size = len(rows)
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((to_byte(b), to_byte(g), to_byte(r), to_byte(a)))
    mask = and_mask(rows, lambda p: to_byte(p[3]) == 0)
    return bitmap_header(size, 32, len(pixels) + len(mask), 0) + bytes(pixels) + mask


def bmp4_image(rows, palette):
    """Each pixel at least half covered takes the nearest palette colour; the rest is masked."""
    size = len(rows)

    def opaque(p):
        return p[3] >= 0.5

    def nearest(p):
        rgb = tuple(to_byte(v) for v in p[:3])
        return min(
            range(len(palette)),
            key=lambda i: (sum((rgb[k] - palette[i][k]) ** 2 for k in range(3)), i),
        )

    stride = ((size * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, p in enumerate(row):
            index = nearest(p) if opaque(p) else 0
            line[x // 2] |= index << 4 if x % 2 == 0 else index
        pixels += line
    mask = and_mask(rows, lambda p: not opaque(p))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    header = bitmap_header(size, 4, len(pixels) + len(mask), len(palette))
    return header + table + bytes(pixels) + mask


def ico_file(size, bit_count, colour_count, image):
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack(
        "<BBBBHHII", size % 256, size % 256, colour_count, 0, 1, bit_count, len(image), 22
    )
    return directory + entry + image


# --- the pictures ----------------------------------------------------------------------------


# The sizes of the desktop icon theme's folders (hicolor) that the logo is drawn at.
LOGO_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def at_size(layers, size, drawn=256):
    """Layers drawn on a drawn x drawn canvas, rendered at size x size: every shape and paint is
    evaluated at the canvas point under the pixel, distances turned back into pixels. At the drawn
    size the numbers are untouched, so the pixels are exactly those of the drawn size."""
    k = drawn / size
    return [
        (lambda x, y, s=shape: s(x * k, y * k) / k, lambda x, y, p=paint: p(x * k, y * k))
        for shape, paint in layers
    ]


def logo(size=256):
    """A white V with a small handset arc over it, on a blue rounded square."""
    square = sd_round_rect(8, 8, 248, 248, 52)
    gloss = sd_intersect(square, sd_circle(128, -150, 290))
    v_shape = sd_union(sd_capsule(80, 100, 128, 200, 18), sd_capsule(176, 100, 128, 200, 18))
    arc_ring = lambda x, y: abs(math.hypot(x - 128, y - 160) - 104) - 7  # noqa: E731
    arc = sd_intersect(arc_ring, lambda x, y: y - 76)
    layers = [
        (sd_round_rect(10, 14, 250, 252, 52), solid("#0B2A5C", 0.35)),  # soft shadow
        (square, vertical_gradient("#3C8DF0", "#1646A0", 8, 248)),
        (gloss, solid("#FFFFFF", 0.10)),
        (arc, solid("#BFE0FF")),
        (v_shape, solid("#FFFFFF")),
    ]
    return render(size, at_size(layers, size))


def error_picture():
    layers = [
        (sd_circle(8, 8, 7.5), solid("#A8201A")),
        (sd_circle(8, 8, 6.5), solid("#E5483B")),
        (sd_capsule(5.3, 5.3, 10.7, 10.7, 1.0), solid("#FFFFFF")),
        (sd_capsule(10.7, 5.3, 5.3, 10.7, 1.0), solid("#FFFFFF")),
    ]
    return render(16, layers)


def info_picture():
    layers = [
        (sd_circle(8, 8, 7.5), solid("#15509E")),
        (sd_circle(8, 8, 6.5), solid("#2F7ED8")),
        (sd_circle(8, 4.7, 1.2), solid("#FFFFFF")),
        (sd_capsule(8, 7.4, 8, 11.6, 1.0), solid("#FFFFFF")),
    ]
    return render(16, layers)


def warning_picture():
    triangle = [(8, 1.6), (14.9, 14.2), (1.1, 14.2)]
    layers = [
        (sd_polygon(triangle, 0.8), solid("#9A6200")),
        (sd_polygon(triangle, -0.3), solid("#FFCC33")),
        (sd_capsule(8, 5.6, 8, 9.2, 0.95), solid("#1A1A1A")),
        (sd_circle(8, 11.7, 1.0), solid("#1A1A1A")),
    ]
    return render(16, layers)


# 16 colours: black (also the colour under masked pixels), the picture's three colours and
# blends between them for the edges.
def warning_palette():
    black, outline, yellow, mark = (0, 0, 0), (0x9A, 0x62, 0x00), (0xFF, 0xCC, 0x33), (26, 26, 26)

    def mix(a, b, t):
        return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))

    palette = [black, mark, outline, yellow]
    palette += [mix(yellow, mark, t) for t in (0.2, 0.4, 0.6, 0.8)]
    palette += [mix(outline, yellow, t) for t in (0.25, 0.5, 0.75)]
    palette += [mix(outline, mark, t) for t in (0.33, 0.66)]
    palette += [(0x80, 0x80, 0x80), (0xC0, 0xC0, 0xC0), (0xFF, 0xFF, 0xFF)]
    assert len(palette) == 16
    return palette


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "window", "ui", "img")
    png_dir = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "dist", "icons")
    os.makedirs(out_dir, exist_ok=True)
    os.makedirs(png_dir, exist_ok=True)
    files = {
        "company_logo.ico": ico_file(256, 32, 0, png_bytes(logo())),
        "error.ico": ico_file(16, 32, 0, bmp32_image(error_picture())),
        "warning.ico": ico_file(16, 4, 16, bmp4_image(warning_picture(), warning_palette())),
        "info.ico": ico_file(16, 32, 0, bmp32_image(info_picture())),
    }
    expected = {"error.ico": 1150, "warning.ico": 318, "info.ico": 1150}
    for name, data in files.items():
        if name in expected and len(data) != expected[name]:
            raise SystemExit(f"{name}: {len(data)} bytes, expected {expected[name]}")
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")
    for size in LOGO_SIZES:
        name = f"company_logo_{size}.png"
        data = files["company_logo.ico"][22:] if size == 256 else png_bytes(logo(size))
        with open(os.path.join(png_dir, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
