#!/usr/bin/env python3
"""Draws the plug-ins' pictures into this folder as Windows BMP files:

  manual_icon.bmp  (bitmap 777) 20x24, 16 colours: a purple book with a
                   yellow question mark over "PDF" on magenta, the colour of
                   its top-left pixel, which the panel treats as transparent
  logo.bmp         (bitmap 778) 33x24, 24-bit: the Kestrivale logo
  title.bmp        (bitmap 106) 300x225, 256 colours: the About box picture

The files are kept in the repository; run this again only to change them.
Text in the pictures uses the glyphs of the stand-ins' built-in font
(platform/bitmap_font.cpp). Standard library only.
"""
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_SOURCE = os.path.join(HERE, "..", "..", "platform", "bitmap_font.cpp")

# The 16 colours of the standard Windows palette, as (r, g, b).
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def write_bmp(path, width, height, bits, rows, palette=None):
    """rows: top-down lists of palette indices (bits 4 or 8) or (r, g, b)."""
    stride = (width * bits + 31) // 32 * 4
    body = bytearray()
    for row in reversed(rows):  # BMP rows run bottom-up
        line = bytearray()
        if bits == 24:
            for r, g, b in row:
                line += bytes((b, g, r))
        elif bits == 8:
            line += bytes(row)
        elif bits == 4:
            for x in range(0, width, 2):
                hi = row[x]
                lo = row[x + 1] if x + 1 < width else 0
                line.append(hi << 4 | lo)
        line += bytes(stride - len(line))
        body += line
    colours = len(palette) if palette else 0
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in (palette or []))
    offset = 14 + 40 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(body), 2835, 2835, colours, 0)
    with open(path, "wb") as f:
        f.write(header + info + table + bytes(body))


def font_glyphs():
    """The built-in font's glyph art by character, read from its source."""
    text = open(FONT_SOURCE).read()
    table = text[text.index("kGlyphs[95]"):text.index("};", text.index("kGlyphs[95]"))]
    arts = re.findall(r'^\s*"([^"]*)",', table, re.M)
    assert len(arts) == 95, len(arts)
    return {chr(32 + i): art.split(" ") for i, art in enumerate(arts)}


def draw_text(canvas, glyphs, text, x, y, scale, colour):
    """Draws text with its top-left at (x, y); returns the x after it."""
    for ch in text:
        rows = glyphs[ch]
        for r, line in enumerate(rows):
            for c, cell in enumerate(line):
                if cell == "#":
                    for dy in range(scale):
                        for dx in range(scale):
                            px, py = x + c * scale + dx, y + (1 + r) * scale + dy
                            if 0 <= py < len(canvas) and 0 <= px < len(canvas[0]):
                                canvas[py][px] = colour
        x += (len(rows[0]) + 1) * scale
    return x


def text_width(glyphs, text, scale):
    return sum((len(glyphs[ch][0]) + 1) * scale for ch in text) - scale


def manual_icon():
    M, K, P, N, W, Y = 13, 0, 5, 4, 15, 11  # magenta, black, purple, navy, white, yellow
    img = [[M] * 20 for _ in range(24)]
    for y in range(1, 21):  # the cover, outlined
        for x in range(3, 17):
            img[y][x] = K if x in (3, 16) or y in (1, 20) else P
        img[y][4] = N if 1 < y < 20 else img[y][4]  # the spine
    for y in range(2, 23):  # the pages, right and below
        img[y][17] = W if y < 22 else K
        img[y][18] = K
    for x in range(4, 18):
        img[21][x] = W
        img[22][x] = K
    question = [".YYY.", "Y...Y", "....Y", "...Y.", "..Y..", ".....", "..Y.."]
    for r, line in enumerate(question):
        for c, cell in enumerate(line):
            if cell == "Y":
                img[3 + r][8 + c] = Y
    letters = {
        "P": ["###", "#.#", "###", "#..", "#.."],
        "D": ["##.", "#.#", "#.#", "#.#", "##."],
        "F": ["###", "#..", "##.", "#..", "#.."],
    }
    for i, ch in enumerate("PDF"):
        for r, line in enumerate(letters[ch]):
            for c, cell in enumerate(line):
                if cell == "#":
                    img[13 + r][5 + 4 * i + c] = W
    assert img[0][0] == M
    write_bmp(os.path.join(HERE, "manual_icon.bmp"), 20, 24, 4, img, VGA16)


def logo():
    """A kestrel's head in profile on a teal tile with rounded corners."""
    w, h = 33, 24
    panel = (192, 192, 192)
    img = [[panel] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            # rounded corners of radius 3
            cx = min(x, w - 1 - x)
            cy = min(y, h - 1 - y)
            if cx < 3 and cy < 3 and (3 - cx) ** 2 + (3 - cy) ** 2 > 10:
                continue
            t = y / (h - 1)
            img[y][x] = (int(16 + 20 * t), int(120 - 60 * t), int(140 - 50 * t))
    head = [
        "...........######...............",
        ".........##########.............",
        "........############............",
        ".......##############...........",
        "......########..#######.........",
        "......#######.oo.#######........",
        ".....########.oo.#########......",
        ".....#########..###########.....",
        ".....######################GG...",
        ".....#######################GGG.",
        "....########################GG..",
        "....#######cccccccccc####.......",
        "....######cccccccccccc##........",
        "....#####cccccccccccccc.........",
        "....####ccccccccccccccc.........",
        "....###cccccccccccccccc.........",
        "....##ccccccccccccccccc.........",
    ]
    colours = {"#": (176, 96, 40), "o": (20, 20, 20), "G": (250, 200, 40), "c": (245, 235, 215)}
    for r, line in enumerate(head):
        for c, cell in enumerate(line):
            if cell in colours:
                img[3 + r][c] = colours[cell]
    # the dark stripe below the eye, a kestrel's mark
    for r in range(9, 13):
        img[3 + r][12] = (40, 30, 30)
        img[3 + r][13] = (40, 30, 30)
    write_bmp(os.path.join(HERE, "logo.bmp"), w, h, 24, img)


def title():
    w, h = 300, 225
    glyphs = font_glyphs()
    # A dusk sky: 200 shades from deep blue to orange, then the fixed colours.
    sky = []
    for i in range(200):
        t = i / 199
        if t < 0.6:
            u = t / 0.6
            sky.append((int(10 + 90 * u), int(20 + 30 * u), int(70 + 60 * u)))
        else:
            u = (t - 0.6) / 0.4
            sky.append((int(100 + 150 * u), int(50 + 110 * u), int(130 - 90 * u)))
    WHITE, SHADOW, GOLD, HILL = 200, 201, 202, 203
    palette = sky + [(255, 255, 255), (20, 12, 40), (250, 200, 60), (24, 28, 36)]
    palette += [(0, 0, 0)] * (256 - len(palette))
    img = [[int(y * 199 / (h - 1))] * w for y in range(h)]
    # the sun on the horizon and the hills in front of it
    for y in range(h):
        for x in range(w):
            if (x - 210) ** 2 + (y - 178) ** 2 < 26 ** 2:
                img[y][x] = GOLD
            hill = 178 + 10 * ((x / 37.0) % 2 - 1) ** 2 - 6 * ((x / 61.0) % 1)
            if y > hill:
                img[y][x] = HILL
    scale = 5
    x0 = (w - text_width(glyphs, "KesTools", scale)) // 2
    draw_text(img, glyphs, "KesTools", x0 + 3, 38 + 3, scale, SHADOW)
    draw_text(img, glyphs, "KesTools", x0, 38, scale, WHITE)
    for line, y, s in (("Kestrivale", 10, 2), ("video effects", 110, 2), ("Version 1.0", 196, 1)):
        x = (w - text_width(glyphs, line, s)) // 2
        draw_text(img, glyphs, line, x, y, s, WHITE)
    write_bmp(os.path.join(HERE, "title.bmp"), w, h, 8, img, palette)


if __name__ == "__main__":
    manual_icon()
    logo()
    title()
