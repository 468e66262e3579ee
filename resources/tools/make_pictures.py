#!/usr/bin/env python3
"""Writes the program's cursors (.cur, 32x32 monochrome) and icons (.ico, 32x32 32-bit)
from the small ASCII drawings below. Run it again after changing a drawing:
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


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    (root / "cursors").mkdir(parents=True, exist_ok=True)
    (root / "icons").mkdir(parents=True, exist_ok=True)
    for name, drawing in CURSORS.items():
        (root / "cursors" / (name + ".cur")).write_bytes(cursor_file(drawing))
    for name, colour in ICONS.items():
        (root / "icons" / (name + ".ico")).write_bytes(icon_file(colour))


if __name__ == "__main__":
    main()
