#!/usr/bin/env python3
"""Writes the program's cursors (.cur, 32x32 monochrome), icons (.ico, 32x32 32-bit) and the
pictures of its draw buttons (.bmp, 24-bit: plain, checked and disabled) from the small
ASCII drawings below. Run it again after changing a drawing:
    python3 resources/tools/make_pictures.py resources
"""
import struct
import sys
from pathlib import Path

# Cursor drawings: '#' black, '.' white, ' ' transparent; 'X' marks the hot spot (black).
CURSORS = {
    "snooze": [
        "  ##########  ",
        "  #........#  ",
        "   #......#   ",
        "    #....#    ",
        "     #..#     ",
        "      X#      ",
        "     #..#     ",
        "    #....#    ",
        "   #..##..#   ",
        "  #..####..#  ",
        "  ##########  ",
    ],
    "wakeup": [
        "X          ",
        "##         ",
        "#.#        ",
        "#..#       ",
        "#...#      ",
        "#....#     ",
        "#.....#    ",
        "#......#   ",
        "#.......#  ",
        "#....#####  ",
        "#..#..#    ",
        "#.# #..#   ",
        "##  #..#   ",
        "     #..#  ",
        "     ####  ",
    ],
    "help": [
        "X            ",
        "##           ",
        "#.#   #####  ",
        "#..# #.....# ",
        "#...##..##..#",
        "#....#.# #..#",
        "#.....#  #..#",
        "#......###..#",
        "#....###..## ",
        "#..#..#..#   ",
        "#.# #..###   ",
        "##  #..#..#  ",
        "     #####   ",
        "      #..#   ",
        "      ####   ",
    ],
}

# The tool cursors: the arrow with a short label beside it, or a shape of their own.
# 3 x 5 letters of the labels, one string per row.
FONT = {
    "A": ["###", "#.#", "###", "#.#", "#.#"], "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": ["###", "#..", "#..", "#..", "###"], "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "E": ["###", "#..", "##.", "#..", "###"], "G": ["###", "#..", "#.#", "#.#", "###"],
    "I": ["###", ".#.", ".#.", ".#.", "###"], "K": ["#.#", "#.#", "##.", "#.#", "#.#"],
    "L": ["#..", "#..", "#..", "#..", "###"], "M": ["#.#", "###", "###", "#.#", "#.#"],
    "P": ["###", "#.#", "###", "#..", "#.."], "Q": ["###", "#.#", "#.#", "###", "..#"],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"], "S": ["###", "#..", "###", "..#", "###"],
    "T": ["###", ".#.", ".#.", ".#.", ".#."], "W": ["#.#", "#.#", "###", "###", "#.#"],
    "V": ["#.#", "#.#", "#.#", "#.#", ".#."], "X": ["#.#", "#.#", ".#.", "#.#", "#.#"], "+": ["...", ".#.", "###", ".#.", "..."],
    "|": [".#.", ".#.", ".#.", ".#.", ".#."],
}

LABELS = {
    "add": "+", "addmarker": "+|", "bias": "B", "cog": "CG", "extrude": "EX", "glue": "GL",
    "group": "G", "innerwheel": "IW", "movemarker": "M|", "paste": "P", "picker": "PK",
    "pivot": "PV", "quick": "Q", "quicklock": "QL", "render": "R", "rotate": "RT",
    "rotatecog": "RC", "rotatepivot": "RP", "scale": "S", "scaledecal": "SD",
    "startstride": "ST", "translate": "T",
}


def blank():
    return [[" "] * 32 for _ in range(32)]


def outline(grid):
    """Puts a white edge around every black pixel, so the shape shows on any colour."""
    for y in range(32):
        for x in range(32):
            if grid[y][x] not in "#X":
                continue
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    u, v = x + dx, y + dy
                    if 0 <= u < 32 and 0 <= v < 32 and grid[v][u] == " ":
                        grid[v][u] = "."
    return ["".join(row) for row in grid]


def labelled(label):
    grid = blank()
    for y, line in enumerate(CURSORS["wakeup"]):
        for x, ch in enumerate(line):
            grid[y][x] = ch
    x0 = 12
    for letter in label:
        for y, row in enumerate(FONT[letter]):
            for x, ch in enumerate(row):
                if ch == "#":
                    grid[15 + y][x0 + x] = "#"
        x0 += 4
    return outline(grid)


def shape(points, hot):
    grid = blank()
    for x, y in points:
        if 0 <= x < 32 and 0 <= y < 32:
            grid[y][x] = "#"
    grid[hot[1]][hot[0]] = "X"
    return outline(grid)


def circle(cx, cy, r, start=0, end=360):
    import math
    out = set()
    for a in range(start * 4, end * 4):
        t = math.radians(a / 4)
        out.add((round(cx + r * math.cos(t)), round(cy + r * math.sin(t))))
    return out


def line(x0, y0, x1, y1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    return {(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)) for i in range(n + 1)}


def arrows(c):
    """A cross of four arrows about (c, c)."""
    p = line(c - 9, c, c + 9, c) | line(c, c - 9, c, c + 9)
    for i in range(1, 4):
        p |= {(c - 9 + i, c - i), (c - 9 + i, c + i), (c + 9 - i, c - i), (c + 9 - i, c + i),
              (c - i, c - 9 + i), (c + i, c - 9 + i), (c - i, c + 9 - i), (c + i, c + 9 - i)}
    return p


TOOL_CURSORS = {
    # Magnifying glass: the hot spot is the middle of the lens.
    "zoom": shape(circle(10, 10, 6) | line(15, 15, 22, 22) | line(16, 15, 23, 22) | line(8, 10, 12, 10)
                  | line(10, 8, 10, 12), (10, 10)),
    "move": shape(arrows(12), (12, 12)),
    # Two curved arrows round the hot spot.
    "turn": shape(circle(12, 12, 8, 200, 340) | circle(12, 12, 8, 20, 160) | line(20, 9, 20, 13) | line(17, 12, 20, 12)
                  | line(4, 11, 4, 15) | line(4, 12, 7, 12) | {(12, 12)}, (12, 12)),
    "no": shape(circle(12, 12, 9) | line(6, 6, 18, 18) | line(7, 6, 18, 17), (12, 12)),
}
for _name, _label in LABELS.items():
    TOOL_CURSORS[_name] = labelled(_label)

# Icon colours (red, green, blue) for the frame and the document kinds.
ICONS = {
    "veldmark": (40, 90, 200),
    "direct": (200, 60, 40),
    "charact": (40, 160, 60),
    "sculpt": (200, 160, 30),
    "action": (150, 50, 170),
    "material": (30, 150, 160),
}


def cursor_file(drawing):
    size = 32
    and_rows = [[1] * size for _ in range(size)]
    xor_rows = [[0] * size for _ in range(size)]
    hot = (0, 0)
    for y, line in enumerate(drawing):
        for x, ch in enumerate(line):
            if ch == " ":
                continue
            and_rows[y][x] = 0
            xor_rows[y][x] = 1 if ch == "." else 0
            if ch == "X":
                hot = (x, y)

    def pack(rows):
        out = bytearray()
        for row in reversed(rows):  # bottom-up
            for i in range(0, size, 8):
                byte = 0
                for bit in range(8):
                    byte = (byte << 1) | row[i + bit]
                out.append(byte)
        return bytes(out)

    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<II", 0x00000000, 0x00FFFFFF)
    image = header + palette + pack(xor_rows) + pack(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", size, size, 2, 0, hot[0], hot[1], len(image), 6 + 16)
    return directory + entry + image


def icon_file(colour):
    size = 32
    r, g, b = colour
    pixels = bytearray()
    for y in range(size - 1, -1, -1):  # bottom-up
        for x in range(size):
            edge = x < 2 or y < 2 or x >= size - 2 or y >= size - 2
            diagonal = abs(x - y) < 3 or abs(x + y - size + 1) < 3
            if edge:
                pixels += bytes((0, 0, 0, 255))
            elif diagonal:
                pixels += bytes((255, 255, 255, 255))
            else:
                pixels += bytes((b, g, r, 255))
    mask = bytes(size * 4)  # 32 rows of 4 bytes, all opaque
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + bytes(pixels) + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


# Draw-button pictures: number, size and a drawing centred on a raised button face.
# '#' black, 'w' white, 'r' red, 'g' green, 'b' blue, 'y' yellow, 'd' dark grey, ' ' face.
# Each picture also gets its checked form (number + 4000: pressed in) and its disabled
# form (number + 8000: the drawing greyed).
BUTTONS = {
    20000: ("add_entry", 24, 12, [" ## ", "####", " ## "]),
    20019: ("remove_entry", 24, 12, ["######"]),
    20007: ("next_frame", 14, 16, ["#   ", "##  ", "### ", "####", "### ", "##  ", "#   "]),
    20010: ("previous_frame", 14, 16, ["   #", "  ##", " ###", "####", " ###", "  ##", "   #"]),
    20310: ("method_plus", 20, 20, ["  #  ", "  #  ", "#####", "  #  ", "  #  "]),
    20311: ("method_minus", 20, 20, ["#####"]),
    20400: ("material_save", 32, 27, [
        "##############",
        "#d#wwwwwwww#d#",
        "#d#wwwwwwww#d#",
        "#d#wwwwwwww#d#",
        "#d##########d#",
        "#dddddddddddd#",
        "#ddd######ddd#",
        "#ddd#ww#d#ddd#",
        "#ddd#ww#d#ddd#",
        "##############",
    ]),
    20401: ("material_picker", 32, 27, [
        "         ###",
        "        #rrr#",
        "       #rrrr#",
        "      ##rrr# ",
        "     #w###   ",
        "    #w#      ",
        "   #w#       ",
        "  #w#        ",
        " #w#         ",
        "##           ",
    ]),
    20402: ("material_preview", 32, 27, [
        "   #######   ",
        "  #wwwwwww#  ",
        " #ww#####ww# ",
        "#ww##bbb##ww#",
        "#ww#bb#bb#ww#",
        "#ww##bbb##ww#",
        " #ww#####ww# ",
        "  #wwwwwww#  ",
        "   #######   ",
    ]),
    20403: ("material_channels", 32, 27, [
        "#             ",
        "#        ##   ",
        "#       #  #  ",
        "#  ##  #    # ",
        "# #  ##      #",
        "##            ",
        "##############",
    ]),
    20404: ("material_turbulence", 32, 27, [
        "   ######   ",
        "  #      #  ",
        " #  ####  # ",
        " # #    # # ",
        " # # ## # # ",
        " # #  # # # ",
        " #  ##  # # ",
        "  #    #  # ",
        "   ####  #  ",
    ]),
    20405: ("global_axis", 22, 23, [
        "#        ",
        "#     g  ",
        "#    g   ",
        "#   g    ",
        "#  g     ",
        "# g      ",
        "#g       ",
        "#########",
    ]),
    20406: ("blob_to_blob", 22, 23, [" ##    ## ", "####  ####", "####  ####", " ##    ## "]),
    20407: ("blob_to_object", 22, 23, [" ##    #", "####   #", "####   #", " ##    #"]),
    20408: ("dies_on_impact", 22, 23, ["#   #", " # # ", "  #  ", " # # ", "#   #"]),
}

PALETTE = {
    "#": (0, 0, 0),
    "w": (255, 255, 255),
    "r": (200, 30, 30),
    "g": (30, 150, 30),
    "b": (40, 60, 200),
    "y": (230, 200, 40),
    "d": (96, 96, 96),
}
FACE = (192, 192, 192)
LIGHT = (255, 255, 255)
SHADOW = (128, 128, 128)


def button_pixels(width, height, drawing, pressed, greyed):
    rows = [[FACE] * width for _ in range(height)]
    top, bottom = (SHADOW, LIGHT) if pressed else (LIGHT, SHADOW)
    for x in range(width):
        rows[0][x] = top
        rows[height - 1][x] = (0, 0, 0) if not pressed else bottom
        if height > 2:
            rows[height - 2][x] = bottom if not pressed else rows[height - 2][x]
    for y in range(height):
        rows[y][0] = top
        rows[y][width - 1] = (0, 0, 0) if not pressed else bottom
        if width > 2 and not pressed:
            rows[y][width - 2] = bottom
    w = max(len(line) for line in drawing)
    h = len(drawing)
    shift = 1 if pressed else 0
    ox = (width - w) // 2 + shift
    oy = (height - h) // 2 + shift
    for y, line in enumerate(drawing):
        for x, ch in enumerate(line):
            if ch == " ":
                continue
            colour = PALETTE[ch]
            if greyed:
                colour = SHADOW if ch != "w" else LIGHT
            if 0 <= oy + y < height and 0 <= ox + x < width:
                rows[oy + y][ox + x] = colour
    return rows


def bitmap_file(rows):
    height = len(rows)
    width = len(rows[0])
    stride = (width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(stride - len(line))
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + bytes(pixels)


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    (root / "cursors").mkdir(parents=True, exist_ok=True)
    (root / "icons").mkdir(parents=True, exist_ok=True)
    for name, drawing in list(CURSORS.items()) + list(TOOL_CURSORS.items()):
        (root / "cursors" / (name + ".cur")).write_bytes(cursor_file(drawing))
    for name, colour in ICONS.items():
        (root / "icons" / (name + ".ico")).write_bytes(icon_file(colour))
    (root / "bitmaps").mkdir(parents=True, exist_ok=True)
    for number, (name, width, height, drawing) in BUTTONS.items():
        for suffix, pressed, greyed in (("", False, False), ("_checked", True, False), ("_disabled", False, True)):
            rows = button_pixels(width, height, drawing, pressed, greyed)
            (root / "bitmaps" / (name + suffix + ".bmp")).write_bytes(bitmap_file(rows))


if __name__ == "__main__":
    main()
