#!/usr/bin/env bash
# Makes the small image fixtures under tests/data/images with ImageMagick and Python. The files are
# committed; run this again only to change them. Each real picture is 20 x 10 pixels (the ICO 16 x 16):
# red on the left half, blue on the right, so a test can check size and colours.
set -euo pipefail
cd "$(dirname "$0")/../tests/data/images"
# Without their date chunks the files come out the same on every run.
im() { /usr/bin/convert "$@"; }
strip=(-define png:exclude-chunk=date,time)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
im -size 10x10 xc:red -size 10x10 xc:blue +append "$tmp/base.ppm"

im "$tmp/base.ppm" -colors 4 -type Palette "${strip[@]}" PNG8:palette.png
im "$tmp/base.ppm" -depth 16 "${strip[@]}" PNG48:deep16.png
im -size 10x10 xc:none -size 10x10 'xc:rgba(255,0,0,0.5)' +append "${strip[@]}" PNG32:alpha.png
im "$tmp/base.ppm" -interlace PNG "${strip[@]}" PNG24:interlaced.png
im "$tmp/base.ppm" -colorspace CMYK -quality 95 cmyk.jpg
im "$tmp/base.ppm" -interlace JPEG -quality 95 progressive.jpg
im "$tmp/base.ppm" -quality 95 "$tmp/plain.jpg"
im -delay 10 -size 10x10 xc:red -size 10x10 xc:blue +append \
    \( -size 20x10 xc:lime \) -loop 0 animated.gif
im "$tmp/base.ppm" BMP3:image.bmp
im -size 8x16 xc:red -size 8x16 xc:blue +append image.ico
im "$tmp/base.ppm" -compress lzw image.tif
# The sample document's picture (tests/data/layout/every-block.md).
im -size 240x120 gradient:'#3a7bd5-#00d2ff' -fill white -draw 'circle 60,60 60,24' -fill '#ffd54f' \
    -draw 'rectangle 130,40 210,80' "${strip[@]}" PNG24:sample.png
# Wider than the stored limit: scaled to 4096 on the longer side.
im -size 4097x100 xc:red "${strip[@]}" PNG24:wide-4097.png
im -size 8000x1 xc:red "${strip[@]}" PNG24:line-8000.png

python3 - "$tmp/plain.jpg" <<'PY'
import struct, sys, zlib

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

# A JPEG carrying an EXIF block (orientation 1) ahead of its image data.
jpeg = open(sys.argv[1], "rb").read()
tiff = b"II*\x00" + struct.pack("<I", 8) + struct.pack("<H", 1) + struct.pack("<HHII", 0x0112, 3, 1, 1) + b"\0\0\0\0"
app1 = b"Exif\x00\x00" + tiff
open("exif.jpg", "wb").write(jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + jpeg[2:])

# A PNG whose header claims 60000 x 60000 pixels, with almost no image data behind it.
sig = b"\x89PNG\r\n\x1a\n"
ihdr = struct.pack(">IIBBBBB", 60000, 60000, 8, 6, 0, 0, 0)
row = zlib.compress(b"\0" + b"\0" * 4 * 60000)
open("claims-60000.png", "wb").write(sig + chunk(b"IHDR", ihdr) + chunk(b"IDAT", row) + chunk(b"IEND", b""))

# A PNG cut off in the middle of its image data, and one whose compressed image data is broken.
good = open("interlaced.png", "rb").read()
open("truncated.png", "wb").write(good[: len(good) // 2])
bad = bytearray(good)
idat = good.index(b"IDAT") + 4
bad[idat:idat + 2] = b"\xff\xff"  # the compressed stream's header
open("corrupt.png", "wb").write(bytes(bad))

# A JPEG start marker followed by noise, and a text file named like a picture.
open("corrupt.jpg", "wb").write(b"\xff\xd8\xff" + bytes((i * 37 + 11) & 0xFF for i in range(600)))
open("text.png", "wb").write(b"This is not a picture, only text that happens to be named like one.\n" * 4)
open("empty.png", "wb").write(b"")
PY
ls -la
