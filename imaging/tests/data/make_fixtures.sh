#!/usr/bin/env bash
# Regenerates the picture fixtures from the small PPM/PGM sources with netpbm and
# ImageMagick (independent writers), plus the two Targa depths no tool here writes
# (15/16-bit), built byte by byte from the format description.
set -euo pipefail
cd "$(dirname "$0")"

# Sources: a 9 x 5 colour picture (odd width, runs and distinct pixels), a 6 x 4 grey
# picture, a 9 x 3 picture of 5 colours and a 9 x 5 alpha mask.
python3 - <<'PY'
w, h = 9, 5
px = []
for y in range(h):
    for x in range(w):
        if y == 1 and x < 5: px.append((200, 10, 30))           # a run
        else: px.append(((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (255 - x * 29 - y * 7) % 256))
open('rgb.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + bytes(c for p in px for c in p))
open('alpha.pgm', 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + bytes(1 + (i * 23) % 255 for i in range(w * h)))
g = [0, 0, 0, 40, 80, 255, 255, 255, 255, 255, 17, 99, 3, 3, 3, 3, 200, 201, 7, 7, 7, 128, 64, 32]
open('grey.pgm', 'wb').write(b'P5\n6 4\n255\n' + bytes(g))
pal = [(0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 128, 255), (34, 177, 76)]
idx = [0, 1, 2, 3, 4, 4, 4, 2, 1, 0, 3, 3, 0, 1, 2, 2, 2, 2, 4, 3, 2, 1, 0, 0, 0, 1, 1]
open('few.ppm', 'wb').write(b'P6\n9 3\n255\n' + bytes(c for i in idx for c in pal[i]))

# 16-bit true colour (x rrrrr ggggg bbbbb, little-endian), bottom-up, raw, with a footer
# so that the 15-bit variant is accepted too.
def tga16(name, depth):
    w, h = 4, 3
    words = [(x * 9 + y * 5) % 32 << 10 | (x * 3 + 7 * y) % 32 << 5 | (31 - x - y) for y in range(h) for x in range(w)]
    head = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, w, 0, h, 0, depth, 0])
    rows = b''.join(b''.join(words[y * w + x].to_bytes(2, 'little') for x in range(w)) for y in reversed(range(h)))
    foot = (0).to_bytes(4, 'little') * 2 + b'TRUEVISION-XFILE.\0'
    open(name, 'wb').write(head + rows + foot)
    # The expected pixels as a PPM: each 5-bit field f as f * 8 + (7 when f is odd).
    e = lambda f: f * 8 + (7 if f & 1 else 0)
    ppm = bytes(c for v in words for c in (e(v >> 10 & 31), e(v >> 5 & 31), e(v & 31)))
    open(name.replace('.tga', '.ppm'), 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + ppm)
tga16('tga_16.tga', 16)
tga16('tga_15.tga', 15)

# The renderer's developer block ("TLEZ", version 2, three values, a count, then items of
# two points and three raw words) after 3 x 2 raw top-down pixels, then the extension area
# (key colour 10 20 30) and the footer naming both.
def tga_developer(name):
    le = lambda v: v.to_bytes(4, 'little')
    import struct
    head = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0x20])
    pixels = bytes((x * 80 + y * 30 + c * 50) % 256 for y in range(2) for x in range(3) for c in range(3))
    items = [((1.5, -2.0, 3.25), (0.0, 10.0, -0.5), (7, 8, 9)), ((-4.0, 5.0, 6.0), (1.0, 1.0, 1.0), (1, 2, 3)),
             ((100.0, 200.0, 300.0), (-1.0, -2.0, -3.0), (0xFFFFFFFF, 0, 42))]
    block = b'TLEZ' + le(2) + le(640) + le(480) + le(1) + le(len(items))
    for first, second, raw in items:
        block += struct.pack('<6f', *first, *second) + b''.join(le(v) for v in raw)
    developer = len(head) + len(pixels)
    extension = developer + len(block)
    area = bytearray(495)
    area[0:2] = (495).to_bytes(2, 'little')
    area[470:474] = bytes([0, 30, 20, 10])
    foot = le(extension) + le(developer) + b'TRUEVISION-XFILE.\0'
    open(name, 'wb').write(head + pixels + block + bytes(area) + foot)
tga_developer('tga_developer.tga')
PY

# Targa from netpbm: true colour, colour-mapped and grey, raw and run-length.
ppmtotga -rgb -norle rgb.ppm > tga_type2.tga
ppmtotga -rgb rgb.ppm > tga_type10.tga
ppmtotga -cmap -norle rgb.ppm > tga_type1.tga
ppmtotga -cmap rgb.ppm > tga_type9.tga
ppmtotga -mono -norle grey.pgm > tga_type3.tga
ppmtotga -mono grey.pgm > tga_type11.tga
# 32-bit with alpha, bottom-up from netpbm (run-length and raw).
pamstack -tupletype RGB_ALPHA rgb.ppm alpha.pgm 2>/dev/null > rgba.pam
pamtotga rgba.pam > tga_32_bottomup.tga
pamtotga -norle rgba.pam > tga_32_raw.tga
rm rgba.pam
# Top-down from ImageMagick (its default output is labelled bottom-up but holds its rows
# top first, which other readers show upside down, so the origin is set explicitly).
convert rgb.ppm alpha.pgm -alpha off -compose CopyOpacity -composite -compress RLE -orient TopLeft tga_32_topdown.tga
convert rgb.ppm -compress None -type TrueColor -orient TopLeft tga_24_im.tga

# PCX: 24-bit (odd width), 256-colour with the end palette, 16-colour planar.
ppmtopcx -24bit rgb.ppm > pcx_24.pcx 2>/dev/null
ppmtopcx -8bit rgb.ppm > pcx_8.pcx 2>/dev/null
ppmtopcx few.ppm > pcx_planar.pcx 2>/dev/null

# ILBM: 24 planes, colour-mapped planes, compressed and not.
ppmtoilbm -24force -compress rgb.ppm > ilbm_24.iff 2>/dev/null
ppmtoilbm -24force -nocompress rgb.ppm > ilbm_24_raw.iff 2>/dev/null
ppmtoilbm -compress few.ppm > ilbm_cmap.iff 2>/dev/null

# PICT: 8-bit PackBitsRect with colour table from netpbm; DirectBitsRect (32-bit, planar
# components) from ImageMagick.
ppmtopict rgb.ppm > pict_8.pict 2>/dev/null
ppmtopict few.ppm > pict_few.pict 2>/dev/null
convert rgb.ppm PICT:pict_direct.pict

# (program_steps.avi is the movie AviMovie.RenderedRangeBecomesAMovieThePictureCacheReads
# writes through the system's AVI writer: build/win64/imaging/win32/avi_probe/steps.avi.)
# A small movie as ffmpeg writes plain 24-bit frames (rows from the top, "dc" chunks, JUNK,
# an INFO list and a video properties chunk): the movie check's fixture of another writer.
ffmpeg -v error -y -f lavfi -i testsrc=size=5x3:rate=10 -frames:v 3 -c:v rawvideo -pix_fmt bgr24 \
  -fflags +bitexact -flags:v +bitexact ffmpeg_bgr24.avi
