#!/usr/bin/python3
"""Draws the images of the web pages (PNG, animated GIF, ICO) into trovsrs/web/resources from simple
vector shapes, so that every picture is our own and can be drawn again. Needs only the standard library.
Usage: draw_images.py [output folder]"""

import math
import os
import struct
import sys
import zlib

SS = 4  # samples per pixel along each axis

# ---- Shapes: functions of a point in a 16-unit square ---------------------------------------------------


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        if radius <= 0:
            return True
        qx = max(x0 + radius - x, 0, x - (x1 - radius))
        qy = max(y0 + radius - y, 0, y - (y1 - radius))
        return qx * qx + qy * qy <= radius * radius
    return inside


def line(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9
    half = width / 2.0

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= half * half
    return inside


def polyline(points, width):
    parts = [line(*points[k], *points[k + 1], width) for k in range(len(points) - 1)]
    return lambda x, y: any(p(x, y) for p in parts)


def polygon(points):
    def inside(x, y):
        result = False
        n = len(points)
        for k in range(n):
            ax, ay = points[k]
            bx, by = points[(k + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                result = not result
        return result
    return inside


def arc(cx, cy, r, width, a0, a1):
    """An arc stroke from angle a0 to a1 (degrees, clockwise from 12 o'clock) with round caps."""
    def norm(a):
        return a % 360.0
    span = (a1 - a0) % 360.0 or 360.0
    half = width / 2.0
    ends = []
    for a in (a0, a1):
        t = math.radians(a)
        ends.append((cx + r * math.sin(t), cy - r * math.cos(t)))

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        angle = norm(math.degrees(math.atan2(x - cx, -(y - cy))))
        if abs(d - r) <= half and (angle - a0) % 360.0 <= span:
            return True
        return any((x - ex) ** 2 + (y - ey) ** 2 <= half * half for ex, ey in ends)
    return inside


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# ---- Raster ------------------------------------------------------------------------------------------------


def hex_color(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


def render(layers, size):
    """layers: (shape, colour) in 16 units, painted in order. Returns rows of RGBA tuples."""
    scale = size / 16.0
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for shape, color in layers:
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if shape((px + (sx + 0.5) / SS) / scale, (py + (sy + 0.5) / SS) / scale):
                            hits += 1
                if not hits:
                    continue
                cover = hits / (SS * SS) * color[3] / 255.0
                # "over" with premultiplied values
                r = color[0] * cover + r * (1 - cover)
                g = color[1] * cover + g * (1 - cover)
                b = color[2] * cover + b * (1 - cover)
                a = cover + a * (1 - cover)
            if a > 0:
                row.append((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


def png_bytes(pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def flatten(p, background=(255, 255, 255)):
    """A GIF pixel: transparent below half cover, else the colour over the page's white."""
    if p[3] < 100:
        return None
    f = p[3] / 255.0
    return tuple(round(p[k] * f + background[k] * (1 - f)) for k in range(3))


def lzw_uncompressed(indices):
    """GIF LZW data with 8-bit roots that never grows the code table: a clear code every 254 codes."""
    clear, end = 256, 257
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    emit(clear)
    for k, index in enumerate(indices):
        if k and k % 254 == 0:
            emit(clear)
        emit(index)
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray([8])
    for k in range(0, len(out), 255):
        piece = out[k:k + 255]
        blocks.append(len(piece))
        blocks += piece
    blocks.append(0)
    return bytes(blocks)


def gif_bytes(frames, delay_cs):
    height, width = len(frames[0]), len(frames[0][0])
    palette = [(0, 0, 0)]  # index 0: transparent
    lookup = {}
    flat_frames = []
    for frame in frames:
        flat = []
        for row in frame:
            for p in row:
                c = flatten(p)
                if c is None:
                    flat.append(0)
                    continue
                if c not in lookup:
                    if len(palette) >= 256:
                        # Nearest colour already in the palette.
                        best = min(range(1, len(palette)),
                                   key=lambda i: sum((palette[i][k] - c[k]) ** 2 for k in range(3)))
                        lookup[c] = best
                    else:
                        lookup[c] = len(palette)
                        palette.append(c)
                flat.append(lookup[c])
        flat_frames.append(flat)
    while len(palette) < 256:
        palette.append((0, 0, 0))
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0xF7, 0, 0)
    data += bytes(c for p in palette for c in p)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for flat in flat_frames:
        data += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0x09, delay_cs, 0, 0)  # restore to background
        data += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
        data += lzw_uncompressed(flat)
    data += b"\x3B"
    return bytes(data)


def ico_bytes(pngs):
    """An ICO file holding PNG images: (size, png bytes)."""
    header = struct.pack("<HHH", 0, 1, len(pngs))
    offset = 6 + 16 * len(pngs)
    entries = b""
    body = b""
    for size, data in pngs:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    return header + entries + body


# ---- The pictures -----------------------------------------------------------------------------------------

WHITE = hex_color("ffffff")
RED = hex_color("d92d20")
GREEN = hex_color("1f9d55")
BLUE = hex_color("2f7ebd")
NAVY = hex_color("1f3b57")
AMBER = hex_color("f0a30a")
GREY = hex_color("8a97a6")
VIOLET = hex_color("6e56cf")
PAPER = hex_color("fdfdfd")
PAPER_LINE = hex_color("7d8b99")
YELLOW = hex_color("f5c04a")
YELLOW_DARK = hex_color("d99a1e")
DARK = hex_color("2b3440")


def disc(color, *glyph):
    return [(circle(8, 8, 7.5), color)] + [(g, WHITE) for g in glyph]


def check():
    return polyline([(4.4, 8.3), (7, 10.8), (11.6, 5.6)], 1.9)


def cross():
    return union(line(5.2, 5.2, 10.8, 10.8, 1.9), line(10.8, 5.2, 5.2, 10.8, 1.9))


def question():
    return union(arc(8, 6.2, 2.4, 1.7, 270, 160), line(8.6, 8.4, 8, 9.6, 1.7), circle(8, 12, 1.05))


def clock_hands(cx=8, cy=8, scale=1.0, minute_angle=0.0):
    t = math.radians(minute_angle)
    return union(line(cx, cy, cx + 4.2 * scale * math.sin(t), cy - 4.2 * scale * math.cos(t), 1.5 * scale),
                 line(cx, cy, cx + 2.6 * scale, cy + 0.4 * scale, 1.5 * scale))


def document(*extra, fold=True):
    body = polygon([(3, 1), (10, 1), (13, 4), (13, 15), (3, 15)])
    layers = [(body, PAPER_LINE), (polygon([(3.9, 1.9), (9.6, 1.9), (12.1, 4.4), (12.1, 14.1), (3.9, 14.1)]), PAPER)]
    if fold:
        layers.append((polygon([(9.6, 1.9), (12.1, 4.4), (9.6, 4.4)]), PAPER_LINE))
    return layers + list(extra)


def person(cx, cy, s, color):
    return [(circle(cx, cy - 2.6 * s, 2.3 * s), color),
            (minus(ellipse(cx, cy + 4.2 * s, 4.6 * s, 4.2 * s), rect(0, cy + 4.6 * s, 16, 16)), color)]


def magnifier(color=WHITE, s=1.0, ox=0.0, oy=0.0):
    return union(ring(6.8 * s + ox, 6.8 * s + oy, 3.9 * s, 2.4 * s),
                 line(9.7 * s + ox, 9.7 * s + oy, 12.6 * s + ox, 12.6 * s + oy, 2.2 * s))


def gear(cx, cy, r_out, r_in, teeth, hole):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        a = math.atan2(y - cy, x - cx)
        tooth = (math.cos(a * teeth) > 0.2)
        r = r_out if tooth else r_in
        return hole <= d <= r
    return inside


def spinner_frame(k, frames, size_units=16, color=BLUE):
    start = 360.0 * k / frames
    return [(ring(8, 8, 7, 5.2), hex_color("d6e4f0")), (arc(8, 8, 6.1, 1.8, start, start + 100), color)]


PICTURES = {
    "error_16px.png": disc(RED, cross()),
    "ready_16px.png": disc(GREEN, check()),
    "idle_16px.png": [(circle(8, 8, 7.5), GREY), (rect(4.5, 7, 11.5, 9, 1), WHITE)],
    "pending_16px.png": [(circle(8, 8, 7.5), AMBER), (ring(8, 8, 5.6, 4.3), WHITE), (clock_hands(scale=0.8), WHITE)],
    "warning_16px.png": [(polygon([(8, 0.8), (15.4, 14.6), (0.6, 14.6)]), AMBER),
                         (line(8, 5.4, 8, 9.6, 1.9), WHITE), (circle(8, 12.2, 1.1), WHITE)],
    "ask_16px.png": disc(VIOLET, question()),
    "start_16px.png": disc(GREEN, polygon([(6, 4.4), (12, 8), (6, 11.6)])),
    "stop_16px.png": [(rect(0.8, 0.8, 15.2, 15.2, 3), RED), (rect(5, 5, 11, 11, 0.8), WHITE)],
    "delete_16px.png": disc(RED, line(4.6, 8, 11.4, 8, 2.0)),
    "save_16px.png": [(polygon([(1.5, 1.5), (12, 1.5), (14.5, 4), (14.5, 14.5), (1.5, 14.5)]), BLUE),
                      (rect(4, 1.5, 11, 5.6, 0.5), WHITE), (rect(8.6, 2.2, 10.1, 4.9), BLUE),
                      (rect(3.6, 8.4, 12.4, 14.5, 0.6), WHITE), (rect(5, 10.2, 11, 10.9), PAPER_LINE),
                      (rect(5, 12.1, 11, 12.8), PAPER_LINE)],
    "options_16px.png": [(gear(8, 8, 7.4, 5.6, 8, 2.3), hex_color("5d6b7a"))],
    "details_16px.png": document((rect(5, 6, 11, 6.9), PAPER_LINE), (rect(5, 8.4, 11, 9.3), PAPER_LINE),
                                 (rect(5, 10.8, 9, 11.7), PAPER_LINE)),
    "bullet_16px.png": [(circle(8, 8, 3), BLUE)],
    "actions_16px.png": [(polygon([(9.5, 0.8), (3, 9), (7.4, 9), (6, 15.2), (13, 6.6), (8.6, 6.6)]), AMBER)],
    "attr_16px.png": [(polygon([(1, 2.5), (8.5, 2.5), (15, 9), (9, 15), (1, 8.5)]), BLUE), (circle(4.6, 5.9, 1.3), WHITE)],
    "bin_16px.png": [(rect(2.5, 3, 13.5, 4.6, 0.6), GREY), (rect(6, 1.2, 10, 3.2, 0.6), GREY),
                     (polygon([(3.6, 5.4), (12.4, 5.4), (11.5, 15), (4.5, 15)]), GREY),
                     (rect(6.2, 7, 7.1, 13.4), WHITE), (rect(8.9, 7, 9.8, 13.4), WHITE)],
    "console_16px.png": [(rect(0.8, 1.8, 15.2, 14.2, 2), DARK), (polyline([(3.6, 5.6), (6.4, 8), (3.6, 10.4)], 1.5), WHITE),
                         (rect(7.6, 10, 12, 11.2), WHITE)],
    "database_16px.png": [(rect(2.5, 3, 13.5, 13), BLUE), (ellipse(8, 13, 5.5, 2.2), BLUE), (ellipse(8, 3, 5.5, 2.2), hex_color("5fa2d6")),
                          (arc(8, 1.6, 6.9, 0.8, 143, 217), WHITE), (arc(8, 4.9, 6.9, 0.8, 143, 217), WHITE)],
    "date_16px.png": [(rect(1.2, 2.4, 14.8, 14.8, 1.6), hex_color("5d6b7a")), (rect(2.4, 6, 13.6, 13.6, 0.5), WHITE),
                      (rect(4, 0.8, 5.4, 4, 0.6), DARK), (rect(10.6, 0.8, 12, 4, 0.6), DARK),
                      (rect(4, 7.6, 6.2, 9.6), RED), (rect(7, 7.6, 9.2, 9.6), PAPER_LINE), (rect(10, 7.6, 12.2, 9.6), PAPER_LINE),
                      (rect(4, 10.8, 6.2, 12.8), PAPER_LINE), (rect(7, 10.8, 9.2, 12.8), PAPER_LINE)],
    "email_16px.png": [(rect(0.8, 3, 15.2, 13, 1.4), BLUE), (rect(1.9, 4.1, 14.1, 11.9, 0.6), WHITE),
                       (polyline([(2.4, 4.8), (8, 9.2), (13.6, 4.8)], 1.3), BLUE)],
    "extension_16px.png": document((rect(3.9, 9.2, 12.1, 12.6), BLUE)),
    "file_attr_16px.png": document((polygon([(6.5, 8), (10.5, 8), (13.5, 11), (10.5, 14), (6.5, 14)]), AMBER),
                                   (circle(8, 11, 0.9), WHITE)),
    "folder_16px.png": [(polygon([(0.8, 3), (6, 3), (7.6, 4.6), (15.2, 4.6), (15.2, 13.8), (0.8, 13.8)]), YELLOW_DARK),
                        (rect(0.8, 6.2, 15.2, 13.8, 0.8), YELLOW)],
    "image_16px.png": [(rect(0.8, 2, 15.2, 14, 1.4), hex_color("5d6b7a")), (rect(2, 3.2, 14, 12.8), hex_color("dff0fb")),
                       (circle(11, 6, 1.6), AMBER), (polygon([(2, 12.8), (6.4, 6.6), (10, 12.8)]), GREEN),
                       (polygon([(7.6, 12.8), (10.6, 8.6), (14, 12.8)]), hex_color("147a40"))],
    "login_16px.png": [(ring(5, 8, 4, 1.6), AMBER), (rect(8.5, 7, 15, 9), AMBER), (rect(12, 9, 13.4, 11.6), AMBER),
                       (rect(9.8, 9, 11, 10.8), AMBER)],
    "name_16px.png": [(rect(0.8, 2.5, 15.2, 13.5, 1.6), BLUE), (circle(5, 6.6, 1.8), WHITE),
                      (minus(ellipse(5, 11.6, 3.2, 2.6), rect(0, 11.6, 16, 16)), WHITE),
                      (rect(9, 5.4, 13.4, 6.6), WHITE), (rect(9, 8, 13.4, 9.2), WHITE), (rect(9, 10.6, 12, 11.8), WHITE)],
    "periodic_jobs_16px.png": [(circle(8, 8, 7.5), BLUE), (ring(8, 8, 5.6, 4.3), WHITE), (clock_hands(scale=0.8), WHITE),
                               (polygon([(12.6, 0.6), (15.6, 3.6), (11.6, 4.6)]), WHITE)],
    "plugin_16px.png": [(rect(3, 5, 13, 11.5, 2), GREEN), (rect(5, 1, 6.6, 5.5, 0.6), GREEN), (rect(9.4, 1, 11, 5.5, 0.6), GREEN),
                        (rect(7, 11, 9, 15.2, 0.6), GREEN)],
    "ports_16px.png": [(line(4, 12, 12, 4, 1.6), PAPER_LINE), (circle(3.6, 12.4, 3), BLUE), (circle(12.4, 3.6, 3), BLUE),
                       (circle(3.6, 12.4, 1.2), WHITE), (circle(12.4, 3.6, 1.2), WHITE)],
    "profiles_16px.png": person(10.8, 7, 0.8, hex_color("8fb5d9")) + person(6, 8.2, 0.95, BLUE),
    "size_16px.png": [(rect(0.8, 4.5, 15.2, 11.5, 1), AMBER)] + [(rect(2.2 + 2.4 * k, 4.5, 2.9 + 2.4 * k, 8.6 if k % 2 else 7.2), DARK) for k in range(6)],
    "text_16px.png": [(rect(1.5, 2.6, 14.5, 4), DARK), (rect(1.5, 6, 12, 7.4), PAPER_LINE), (rect(1.5, 9.2, 14.5, 10.6), PAPER_LINE),
                      (rect(1.5, 12.4, 9.5, 13.8), PAPER_LINE)],
    "time_16px.png": [(circle(8, 8, 7.5), hex_color("5d6b7a")), (circle(8, 8, 6.1), WHITE), (clock_hands(), DARK)],
    "user_16px.png": person(8, 7.2, 1.05, BLUE),
    "trovix_16px.png": [(rect(0.5, 0.5, 15.5, 15.5, 3.5), BLUE), (magnifier(), WHITE)],
    "trovix_64px.png": [(rect(0.5, 0.5, 15.5, 15.5, 3.5), BLUE), (magnifier(), WHITE)],
    "job_completed.png": disc(GREEN, check()),
}

SIZES = {"trovix_64px.png": 64, "job_completed.png": 32}


def animated(name, size, frames, layers_of):
    return name, size, [render(layers_of(k), size) for k in range(frames)]


def pending_frame(k, frames):
    return [(circle(8, 8, 7.5), AMBER), (ring(8, 8, 5.8, 4.5), WHITE),
            (clock_hands(scale=0.85, minute_angle=360.0 * k / frames), WHITE)]


ANIMATIONS = [
    ("active_16px.gif", 16, 8, lambda k: spinner_frame(k, 8)),
    ("active_64px.gif", 64, 12, lambda k: spinner_frame(k, 12)),
    ("job_active.gif", 32, 12, lambda k: spinner_frame(k, 12)),
    ("pending_64px.gif", 64, 12, lambda k: pending_frame(k, 12)),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for name, layers in PICTURES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(png_bytes(render(layers, SIZES.get(name, 16))))
    for name, size, frames, layers_of in ANIMATIONS:
        with open(os.path.join(out, name), "wb") as f:
            f.write(gif_bytes([render(layers_of(k), size) for k in range(frames)], 8))
    logo = PICTURES["trovix_16px.png"]
    with open(os.path.join(out, "favicon.ico"), "wb") as f:
        f.write(ico_bytes([(16, png_bytes(render(logo, 16))), (32, png_bytes(render(logo, 32)))]))


if __name__ == "__main__":
    main()
