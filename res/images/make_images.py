#!/usr/bin/env python3
"""Draws the module's icon, IM button bitmaps and status strip and writes them into res/ as ICO and BMP files.

Standard library only, so the pictures can be regenerated anywhere; the outputs are kept in the repository and the
build uses them as they are. Run: python3 res/images/make_images.py
"""

import math
import os
import struct

RES_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Button face of current Windows: the bitmap buttons are flat and show every pixel, background included.
BUTTON_FACE = (240, 240, 240)
# The tree that shows the status strip is white and its image list has no mask colour.
TREE_WHITE = (255, 255, 255)

CLEAR = None


class Canvas:
    """RGBA pixels, row 0 at the top."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[CLEAR] * width for _ in range(height)]

    def put(self, x, y, rgba):
        if 0 <= x < self.width and 0 <= y < self.height and rgba is not CLEAR:
            if len(rgba) == 3:
                rgba = rgba + (255,)
            self.pixels[y][x] = over(rgba, self.pixels[y][x])

    def sprite(self, rows, palette, x0=0, y0=0, mirror=False):
        """Paints a character grid; '.' (or any letter missing from the palette) leaves the pixel alone."""
        for dy, row in enumerate(rows):
            if mirror:
                row = row[::-1]
            for dx, ch in enumerate(row):
                colour = palette.get(ch)
                if colour is not None:
                    self.put(x0 + dx, y0 + dy, colour)

    def blit(self, other, x0, y0):
        for y in range(other.height):
            for x in range(other.width):
                self.put(x0 + x, y0 + y, other.pixels[y][x])

    def flat(self, background):
        """Rows of RGB with every pixel composed over the background."""
        out = []
        for row in self.pixels:
            out.append([over(p, background + (255,))[:3] if p is not CLEAR else background for p in row])
        return out


def over(top, bottom):
    """Source-over of straight-alpha RGBA colours; CLEAR is fully transparent."""
    if top is CLEAR:
        return bottom
    if bottom is CLEAR or top[3] == 255:
        return top
    ta = top[3] / 255.0
    ba = bottom[3] / 255.0
    a = ta + ba * (1 - ta)
    if a <= 0:
        return CLEAR
    rgb = tuple(round((top[i] * ta + bottom[i] * ba * (1 - ta)) / a) for i in range(3))
    return rgb + (round(a * 255),)


# --- File formats ---------------------------------------------------------------------------------------------

def bmp_bytes(rgb_rows):
    """24-bit uncompressed BMP, rows stored bottom-up and padded to four bytes."""
    height = len(rgb_rows)
    width = len(rgb_rows[0])
    stride = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rgb_rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    return header + info + bytes(data)


def ico_image_bytes(canvas):
    """One 32-bit icon image: header with doubled height, BGRA bottom-up, then the 1-bit AND mask."""
    w, h = canvas.width, canvas.height
    xor = bytearray()
    mask = bytearray()
    mask_stride = ((w + 31) // 32) * 4
    for row in reversed(canvas.pixels):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p is CLEAR or p[3] == 0:
                xor += b"\0\0\0\0"
                bits[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b, a = p
                xor += bytes((b, g, r, a))
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(mask)


def ico_bytes(canvases):
    images = [ico_image_bytes(c) for c in canvases]
    out = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for canvas, image in zip(canvases, images):
        out += struct.pack("<BBBBHHII", canvas.width % 256, canvas.height % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    return bytes(out)


def write(name, data):
    path = os.path.join(RES_DIR, name)
    with open(path, "wb") as f:
        f.write(data)
    print("wrote", path, len(data), "bytes")


# --- Icon: a blue speech bubble with three dots --------------------------------------------------------------

def render(width, height, shader, samples=4):
    """Anti-aliased rendering: shader(x, y) gives an RGBA colour or CLEAR for a point in pixel units."""
    canvas = Canvas(width, height)
    n = samples * samples
    for py in range(height):
        for px in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    c = shader(px + (sx + 0.5) / samples, py + (sy + 0.5) / samples)
                    if c is not CLEAR:
                        a = c[3] / 255.0
                        acc[0] += c[0] * a
                        acc[1] += c[1] * a
                        acc[2] += c[2] * a
                        acc[3] += a
            if acc[3] > 0:
                alpha = acc[3] / n
                canvas.pixels[py][px] = tuple(round(acc[i] / acc[3]) for i in range(3)) + (round(alpha * 255),)
    return canvas


def rounded_rect_distance(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return math.hypot(x - cx, y - cy) - radius


def triangle_distance(x, y, tri):
    """Signed distance to a triangle (negative inside), exact inside, taken from the edge lines outside."""
    # Orientation decides which side of each edge is inside.
    (ax, ay), (bx, by), (cx, cy) = tri
    sign = 1.0 if (bx - ax) * (cy - ay) - (by - ay) * (cx - ax) > 0 else -1.0
    worst = -float("inf")
    for (px, py), (qx, qy) in (((ax, ay), (bx, by)), ((bx, by), (cx, cy)), ((cx, cy), (ax, ay))):
        length = math.hypot(qx - px, qy - py)
        outside = -sign * ((qx - px) * (y - py) - (qy - py) * (x - px)) / length
        worst = max(worst, outside)
    return worst


def bubble_shader(scale):
    """The speech bubble at 32 pixels times scale: rounded body and a tail to the lower left as one outlined shape."""
    body = (2.0 * scale, 2.5 * scale, 30.0 * scale, 22.5 * scale, 8.0 * scale)
    tail = ((5.0 * scale, 15.0 * scale), (17.0 * scale, 19.0 * scale), (5.5 * scale, 30.0 * scale))
    line = 1.6 * scale
    dots = [(9.5 * scale, 12.5 * scale), (16.0 * scale, 12.5 * scale), (22.5 * scale, 12.5 * scale)]
    dot_r = 2.4 * scale
    outline = (24, 62, 140, 255)
    top_blue = (120, 190, 255)
    bottom_blue = (36, 110, 215)

    def shade(x, y):
        d = min(rounded_rect_distance(x, y, *body), triangle_distance(x, y, tail))
        if d > 0:
            return CLEAR
        if d > -line:
            return outline
        for dx, dy in dots:
            if math.hypot(x - dx, y - dy) <= dot_r:
                return (255, 255, 255, 255)
        t = min(max((y - body[1]) / (body[3] - body[1]), 0.0), 1.0)
        return tuple(round(top_blue[i] + (bottom_blue[i] - top_blue[i]) * t) for i in range(3)) + (255,)

    return shade


ICON_PALETTE = {
    "k": (24, 62, 140),
    "B": (120, 190, 255),
    "b": (70, 145, 235),
    "d": (40, 112, 215),
    "w": (255, 255, 255),
}

ICON_16 = [
    "................",
    "................",
    "...kkkkkkkkkk...",
    "..kBBBBBBBBBBk..",
    ".kBBBBBBBBBBBBk.",
    ".kbbbbbbbbbbbbk.",
    ".kbwwbbwwbbwwbk.",
    ".kbwwbbwwbbwwbk.",
    ".kbbbbbbbbbbbbk.",
    ".kddddddddddddk.",
    "..kddddddddddk..",
    "...kdddkkkkkk...",
    "...kddk.........",
    "...kdk..........",
    "...kk...........",
    "................",
]


def icon_32():
    return render(32, 32, bubble_shader(1.0))


def icon_16():
    canvas = Canvas(16, 16)
    canvas.sprite(ICON_16, ICON_PALETTE)
    return canvas


# --- IM window buttons, 24x24 inside a 29x29 flat button -----------------------------------------------------

PERSON_24 = [
    ".....kkkkk.....",
    "....khhhhhk....",
    "...khhhhhhhk...",
    "...khssssshk...",
    "...ksksssksk...",
    "...ksssssssk...",
    "...kssmmmssk...",
    "....ksssssk....",
    ".....kkkkk.....",
    "...kkkkkkkkk...",
    ".kkbbbbwbbbbkk.",
    "kbbbbbbwbbbbBBk",
    "kbbbbbbwbbbbBBk",
    "kbbbbbbbbbbbBBk",
    "kbbbbbbbbbbbBBk",
    "kbbbbbbbbbbbBBk",
    "kbbbbbbbbbbbBBk",
    "kkkkkkkkkkkkkkk",
]

PLUS_10 = [
    "...kkkk...",
    "...kGGk...",
    "...kggk...",
    "kkkkggkkkk",
    "kGGgggggGk",
    "kggggggggk",
    "kkkkggkkkk",
    "...kggk...",
    "...kggk...",
    "...kkkk...",
]

PAGE = [
    "kkkkkkkkkk....",
    "kwwwwwwwwkk...",
    "kwwwwwwwwkfk..",
    "kwwwwwwwwkffk.",
    "kwwwwwwwwkkkkk",
    "kwwwwwwwwwwwwk",
    "kwllllllllllwk",
    "kwwwwwwwwwwwwk",
    "kwllllllllllwk",
    "kwwwwwwwwwwwwk",
    "kwllllllllllwk",
    "kwwwwwwwwwwwwk",
    "kwllllllwwwwwk",
    "kwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwk",
    "kwwwwwwwwwwwwk",
    "kkkkkkkkkkkkkk",
]


def arrow(length, head_rows):
    """Right-pointing arrow: a head of 2*head_rows-1 rows and a shaft of three pixels inside a one-pixel outline."""
    height = 2 * head_rows - 1
    mid = head_rows - 1
    back = length - head_rows  # column of the head's back edge
    rows = []
    for r in range(height):
        off = abs(r - mid)           # 0 at the tip row
        edge = back + (mid - off)    # outline column of the slanted side on this row
        light = "G" if r < mid else "g"  # upper half lighter, for some depth
        row = ["."] * length
        if off <= 2:
            # Shaft rows: the outermost two are its outline, the three between are filled.
            row[0:edge] = ["k" if off == 2 else light] * edge
            row[0] = "k"
        else:
            row[back] = "k"
        row[back + 1:edge] = [light] * (edge - back - 1)
        row[edge] = "k"
        rows.append("".join(row))
    return rows


NOTEPAD = [
    "kkkkkkkkkkkkkkkkkk",
    "kwwrwwwwwwwwwwwwwkd",
    "kwwrwwwwwwwwwwwwwkd",
    "kwwrllllllllllllwkd",
    "kwwrwwwwwwwwwwwwwkd",
    "kwwrllllllllllllwkd",
    "kwwrwwwwwwwwwwwwwkd",
    "kwwrllllllllllllwkd",
    "kwwrwwwwwwwwwwwwwkd",
    "kwwrllllllllllllwkd",
    "kwwrwwwwwwwwwwwwwkd",
    "kwwrllllllllllllwkd",
    "kwwrwwwwwwwwwwwwwkd",
    "kwwrllllllllwwwwwkd",
    "kwwrwwwwwwwwwwwwwkd",
    "kwwrwwwwwwwwwwwwwkd",
    "kwwrwwwwwwwwwwwwwkd",
    "kkkkkkkkkkkkkkkkkkd",
    ".dddddddddddddddddd",
]

RING = [
    ".k.",
    "kmk",
    "kmk",
    "kmk",
    ".k.",
]

OUTLINE = (32, 36, 48)


def add_buddy():
    c = Canvas(24, 24)
    c.sprite(PERSON_24, {"k": OUTLINE, "h": (120, 78, 36), "s": (255, 214, 170), "m": (200, 96, 84),
                         "b": (64, 118, 214), "B": (40, 84, 170), "w": (235, 240, 255)}, 1, 3)
    c.sprite(PLUS_10, {"k": (20, 90, 30), "g": (46, 176, 64), "G": (120, 220, 120)}, 14, 13)
    return c


def send_file():
    c = Canvas(24, 24)
    c.sprite(PAGE, {"k": OUTLINE, "w": (255, 255, 255), "l": (150, 160, 185), "f": (200, 205, 215)}, 2, 1)
    c.sprite(arrow(15, 6), {"k": (20, 90, 30), "g": (46, 176, 64), "G": (120, 220, 120)}, 9, 12)
    return c


def view_log():
    c = Canvas(24, 24)
    c.sprite(NOTEPAD, {"k": OUTLINE, "w": (255, 255, 255), "l": (110, 150, 220), "r": (225, 80, 80),
                       "d": (170, 170, 170)}, 3, 3)
    for x in (5, 9, 13, 17):
        c.sprite(RING, {"k": OUTLINE, "m": (190, 195, 205)}, x, 1)
    return c


def join_summon():
    c = Canvas(24, 24)
    c.sprite(arrow(18, 5), {"k": (20, 90, 30), "g": (46, 176, 64), "G": (120, 220, 120)}, 5, 2)
    c.sprite(arrow(18, 5), {"k": (150, 70, 0), "g": (240, 140, 30), "G": (255, 200, 110)}, 1, 13, mirror=True)
    return c


# --- Status strip: online buddy, offline buddy, enabled group, disabled group --------------------------------

PERSON_16 = [
    "....kkkk....",
    "...kGGgdk...",
    "..kGGgggdk..",
    "..kGggggdk..",
    "..kgggggdk..",
    "...kgggdk...",
    "....kkkk....",
    "..kkkkkkkk..",
    ".kGGgggggdk.",
    "kGGggggggddk",
    "kGgggggggddk",
    "kggggggggddk",
    "kkkkkkkkkkkk",
]

# Red "off" dot, ringed in white so it stands apart from the figure under it.
OFF_BADGE = [
    ".ooooo.",
    "ooRRRoo",
    "oRrrrRo",
    "oRrrrRo",
    "oRrrrRo",
    "ooRRRoo",
    ".ooooo.",
]

FOLDER_16 = [
    ".kkkkk.........",
    "kTTTTTk........",
    "kTTTTTTkkkkkkk.",
    "kttttttttttttk.",
    "kkkkkkkkkkkkkkk",
    "kYYYYYYYYYYYYYk",
    "kYyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyk",
    "kkkkkkkkkkkkkkk",
]


def status_strip():
    strip = Canvas(64, 16)
    online = Canvas(16, 16)
    online.sprite(PERSON_16, {"k": (20, 100, 30), "g": (50, 190, 60), "G": (150, 235, 130), "d": (30, 145, 45)}, 2, 2)
    offline = Canvas(16, 16)
    offline.sprite(PERSON_16, {"k": (105, 105, 110), "g": (175, 175, 180), "G": (220, 220, 225),
                               "d": (145, 145, 150)}, 2, 2)
    offline.sprite(OFF_BADGE, {"o": TREE_WHITE, "R": (160, 20, 20), "r": (225, 45, 40), "w": (255, 255, 255)}, 9, 9)
    enabled = Canvas(16, 16)
    enabled.sprite(FOLDER_16, {"k": (150, 100, 10), "T": (255, 220, 120), "t": (240, 190, 60),
                               "Y": (255, 236, 150), "y": (250, 200, 60)}, 0, 2)
    disabled = Canvas(16, 16)
    disabled.sprite(FOLDER_16, {"k": (150, 150, 150), "T": (228, 228, 228), "t": (210, 210, 210),
                                "Y": (235, 235, 235), "y": (212, 212, 212)}, 0, 2)
    for i, image in enumerate((online, offline, enabled, disabled)):
        strip.blit(image, i * 16, 0)
    return strip


def main():
    write("tolvaris.ico", ico_bytes([icon_16(), icon_32()]))
    write("add_buddy.bmp", bmp_bytes(add_buddy().flat(BUTTON_FACE)))
    write("send_file.bmp", bmp_bytes(send_file().flat(BUTTON_FACE)))
    write("view_log.bmp", bmp_bytes(view_log().flat(BUTTON_FACE)))
    write("join_summon.bmp", bmp_bytes(join_summon().flat(BUTTON_FACE)))
    write("onoff.bmp", bmp_bytes(status_strip().flat(TREE_WHITE)))


if __name__ == "__main__":
    main()
