#!/usr/bin/python3
# Builds the test-only icon font "Kestrana Test Icons" for the wine prefix, which has no Segoe MDL2 Assets:
# each code point the viewer draws from the icon face gets a glyph of the same meaning, copied from the
# freely licensed DejaVu Sans and Symbola or drawn from strokes, one em wide like the system's icons, so
# screenshots show every icon where it stands on Windows. Run with fontforge's Python module.
#   make-icon-font.py <out.ttf>
import os
import sys

import fontforge
import psMat

EM = 2048
BOX = (224, -96, 1824, 1504)  # where every icon is fitted: left, bottom, right, top
FONTS = "/usr/share/fonts/truetype"
SOURCES = {"dejavu": FONTS + "/dejavu/DejaVuSans.ttf", "symbola": FONTS + "/ancient-scripts/Symbola_hint.ttf"}

# Code point of the viewer -> (source font, its code point) or a list of strokes, each a polyline in a
# 0..100 square, drawn 11 units wide.
ICONS = {
    0xE946: ("symbola", 0x24D8),  # information: the About button, note alerts
    0xE890: ("symbola", 0x1F441), # eye: the Preview button
    0xE943: [[(30, 78), (4, 50), (30, 22)], [(70, 78), (96, 50), (70, 22)], [(58, 90), (42, 10)]],  # code
    0xE8E4: [[(0, 90), (100, 90)], [(0, 63), (60, 63)], [(0, 36), (100, 36)], [(0, 9), (60, 9)]],  # align left
    0xE8E2: [[(0, 90), (100, 90)], [(40, 63), (100, 63)], [(0, 36), (100, 36)], [(40, 9), (100, 9)]],  # right
    0xE8A5: ("symbola", 0x1F5CE), # document: the About window's tile
    0xE73E: ("dejavu", 0x2714),   # tick of a task box
    0xEB9F: ("symbola", 0x1F5BC), # framed picture: the placeholder of a picture
    0xE70D: [[(8, 70), (50, 28), (92, 70)]],  # chevron down: an open details block
    0xE76C: [[(30, 92), (72, 50), (30, 8)]],  # chevron right: a closed one
    0xE82F: ("symbola", 0x1F4A1), # light bulb: tip alerts
    0xE8C9: ("symbola", 0x2757),  # exclamation mark: important alerts
    0xE7BA: ("dejavu", 0x26A0),   # warning sign: warning alerts
    0xE783: ("symbola", 0x26D4),  # no entry: caution alerts
}


def fit(glyph):
    """Scales the glyph's outline evenly into BOX and centres it there; the advance is one em."""
    left, bottom, right, top = glyph.boundingBox()
    width, height = max(1.0, right - left), max(1.0, top - bottom)
    scale = min((BOX[2] - BOX[0]) / width, (BOX[3] - BOX[1]) / height)
    glyph.transform(psMat.translate(-(left + right) / 2, -(bottom + top) / 2))
    glyph.transform(psMat.scale(scale))
    glyph.transform(psMat.translate((BOX[0] + BOX[2]) / 2, (BOX[1] + BOX[3]) / 2))
    glyph.width = EM


def stroke(pen, a, b, half):
    """One straight stroke as a closed quadrilateral, half its width on each side of the line."""
    (x1, y1), (x2, y2) = a, b
    length = max(1e-6, ((x2 - x1) ** 2 + (y2 - y1) ** 2) ** 0.5)
    nx, ny = -(y2 - y1) / length * half, (x2 - x1) / length * half
    ex, ey = (x2 - x1) / length * half, (y2 - y1) / length * half  # square caps join the polyline's corners
    points = [(x1 - ex + nx, y1 - ey + ny), (x2 + ex + nx, y2 + ey + ny), (x2 + ex - nx, y2 + ey - ny),
              (x1 - ex - nx, y1 - ey - ny)]
    pen.moveTo(*[round(v * 16) for v in points[0]])
    for point in points[1:]:
        pen.lineTo(*[round(v * 16) for v in point])
    pen.closePath()


def main():
    out = sys.argv[1]
    font = fontforge.font()
    font.encoding = "UnicodeFull"
    font.em = EM
    font.ascent, font.descent = 1638, 410
    font.fontname = "KestranaTestIcons"
    font.familyname = font.fullname = "Kestrana Test Icons"
    font.copyright = "Test-only icons for Kestrana's screenshots, from DejaVu Sans and Symbola (free fonts)"
    sources = {}
    for code, how in sorted(ICONS.items()):
        glyph = font.createChar(code, "uni%04X" % code)
        if isinstance(how, tuple):
            name, source = how
            if name not in sources:
                sources[name] = fontforge.open(SOURCES[name])
                sources[name].em = EM
            sources[name].selection.select(source)
            sources[name].copy()
            font.selection.select(code)
            font.paste()
            glyph = font[code]
            if not glyph.foreground:
                raise SystemExit("make-icon-font: %s has no glyph at U+%04X" % (name, source))
        else:
            pen = glyph.glyphPen()
            for line in how:
                for a, b in zip(line, line[1:]):
                    stroke(pen, a, b, 5.5)
            pen = None
            glyph.removeOverlap()
        glyph.correctDirection()
        fit(glyph)
        glyph.round()
    for source in sources.values():
        source.close()
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    font.generate(out, flags=("opentype", "omit-instructions"))


main()
