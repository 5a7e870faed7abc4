#!/usr/bin/env python3
"""Checks the PDFs that the print tests made (see with-pdf-printer.sh): page count, paper size, that the
text stays inside the margins, that the document's text is there once and whole, and the "n / N" page
numbers centred at the foot of each page; and that the pictures of the sample document are printed."""
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

A4 = (595.0, 842.0)
failures = []


def fail(case, message):
    failures.append(f"{case}: {message}")


def pages_of(pdf):
    """Each page as (width, height, words), a word being (xMin, yMin, xMax, yMax, text)."""
    html = subprocess.run(["pdftotext", "-bbox", pdf, "-"], check=True, capture_output=True, text=True).stdout
    html = re.sub(r"<!DOCTYPE[^>]*>", "", html).replace('xmlns="http://www.w3.org/1999/xhtml"', "")
    pages = []
    for page in ET.fromstring(html).iter("page"):
        words = [(float(w.get("xMin")), float(w.get("yMin")), float(w.get("xMax")), float(w.get("yMax")), w.text or "")
                 for w in page.iter("word")]
        pages.append((float(page.get("width")), float(page.get("height")), words))
    return pages


def lines_of(words):
    """Words grouped into lines by their top, joined by blanks, top to bottom."""
    rows = {}
    for w in words:
        rows.setdefault(round(w[1], 1), []).append(w)
    return [(top, " ".join(w[4] for w in sorted(row))) for top, row in sorted(rows.items())]


def check(case, pdf, margin, numbered, paragraphs=None, must_contain=()):
    pages = pages_of(pdf)
    count = len(pages)
    if count == 0:
        fail(case, "no pages")
        return 0
    body_texts = []
    for index, (width, height, words) in enumerate(pages, 1):
        if (round(width), round(height)) != A4:
            fail(case, f"page {index} is {width} x {height} pt, not A4")
        lines = lines_of(words)
        if numbered:
            top, last = lines[-1]
            if last != f"{index} / {count}":
                fail(case, f"page {index} ends with {last!r}, not its number")
            number = [w for w in words if w[1] >= top - 0.1]
            centre = (min(w[0] for w in number) + max(w[2] for w in number)) / 2
            if abs(centre - width / 2) > 2:
                fail(case, f"page {index}: its number is not centred ({centre:.1f})")
            lines = lines[:-1]
        elif any(re.fullmatch(r"\d+ / \d+", text) for _, text in lines):
            fail(case, f"page {index} has a page number")
        body_texts += [text for _, text in lines]
        # Inside the margins; the text's left edge is the left margin itself.
        inset = margin * 72 / 1000
        for w in words:
            if w[0] < inset - 1 or w[2] > width - inset + 1 or w[1] < inset - 1 or w[3] > height - inset + 1:
                fail(case, f"page {index}: {w[4]!r} at {w[:4]} lies in the margin")
                break
        if words and abs(min(w[0] for w in words) - inset) > 2:
            fail(case, f"page {index}: text starts at {min(w[0] for w in words):.1f} pt, not at the margin")
    if paragraphs:
        expected = [f"Paragraph {i:04d} of the printed document." for i in range(1, paragraphs + 1)]
        found = [t for t in body_texts if t.startswith("Paragraph")]
        if found != expected:
            fail(case, f"paragraphs out of order, missing, doubled or split ({len(found)} of {len(expected)})")
    joined = "\n".join(body_texts)
    for text in must_contain:
        if text not in joined:
            fail(case, f"{text!r} is not printed")
    return count


def rendered_pages(pdf, dpi):
    """Each page rendered at dpi as (width, height, bytes of R, G, B rows)."""
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["pdftoppm", "-r", str(dpi), pdf, f"{out}/page"], check=True)
        pages = []
        for name in sorted(os.listdir(out)):
            with open(f"{out}/{name}", "rb") as f:
                data = f.read()
            # A binary PPM: "P6", width, height, maximum, each after white space, then the pixels.
            fields = data.split(maxsplit=4)
            if fields[0] != b"P6":
                raise ValueError(f"{name} is not a binary PPM")
            pages.append((int(fields[1]), int(fields[2]), fields[4]))
        return pages


def count_pixels(page, test):
    width, height, pixels = page
    return sum(1 for i in range(0, width * height * 3, 3) if test(pixels[i], pixels[i + 1], pixels[i + 2]))


def check_pictures(folder):
    """The sample document: its local picture, its data-URI picture and its flowchart are images in the
    PDF, the two pictures at their size on a 300 dpi printer, and their colours stand on the page: the
    yellow bar and the blue sky of tests/data/images/sample.png (240 x 120 pixels at 96 dpi), and the pale
    blue fills of the flowchart's nodes."""
    pdf = f"{folder}/pictures.pdf"
    pages = check("pictures", pdf, 500, True, None, ["Pictures and diagrams"])
    listing = subprocess.run(["pdfimages", "-list", pdf], check=True, capture_output=True, text=True).stdout
    sizes = [tuple(int(n) for n in line.split()[3:5]) for line in listing.splitlines()[2:] if line.strip()]
    if len(sizes) < 3:
        fail("pictures", f"{len(sizes)} images in the PDF, not the three pictures of the document")
    for size, what in (((750, 375), "the local picture"), ((75, 75), "the data-URI picture")):
        if size not in sizes:
            fail("pictures", f"{what} is not an image of {size[0]} x {size[1]} ({sizes})")
    dpi = 48
    scale = dpi / 96
    yellow = blue = pale = 0
    for page in rendered_pages(pdf, dpi):
        yellow += count_pixels(page, lambda r, g, b: r > 230 and 180 < g < 235 and b < 130)
        blue += count_pixels(page, lambda r, g, b: r < 110 and g > 120 and b > 200)
        pale += count_pixels(page, lambda r, g, b: 210 <= r <= 235 and 222 <= g <= 245 and b >= 240)
    # The bar is 80 x 28 pixels of the picture and the sky most of the rest; the flowchart's nodes hold
    # about 20,000 pixels of their fill at 96 dpi, the rest of the document fewer than 500 of that colour.
    if yellow < 80 * 28 * scale * scale * 0.6:
        fail("pictures", f"the picture's yellow bar is missing ({yellow} pixels)")
    if blue < 240 * 120 * scale * scale * 0.5:
        fail("pictures", f"the picture's blue is missing ({blue} pixels)")
    if pale < 6000 * scale * scale:
        fail("pictures", f"the flowchart's node fills are missing ({pale} pixels)")
    return pages


def check_diagrams(folder):
    """Twenty diagrams printed at 300 and 600 dpi: every one a picture, none shown as its source text, each
    followed by its paragraph, and the pale node fills of the flowcharts and class boxes on the pages."""
    for dpi in (300, 600):
        case = f"diagrams-{dpi}"
        pdf = f"{folder}/{case}.pdf"
        check(case, pdf, 500, True, 20, ["Printed diagrams"])
        text = subprocess.run(["pdftotext", pdf, "-"], check=True, capture_output=True, text=True).stdout
        for source in ("graph LR", "sequenceDiagram", "classDiagram", "-->", "pie title"):
            if source in text:
                fail(case, f"a diagram is printed as its source ({source!r})")
        listing = subprocess.run(["pdfimages", "-list", pdf], check=True, capture_output=True, text=True).stdout
        rows = [line.split() for line in listing.splitlines()[2:] if line.strip()]
        if len(rows) < 20:
            fail(case, f"{len(rows)} images in the PDF for 20 diagrams")
        # The PDF printer keeps pictures at up to 300 ppi whatever the job's resolution: they must not be
        # coarser than that.
        ppi = sorted(int(row[12]) for row in rows if len(row) > 12 and row[12].isdigit())
        if not ppi or ppi[len(ppi) // 2] < 290:
            fail(case, f"the pictures are coarser than the PDF keeps ({ppi[:3]}...)")
        pale = 0
        for page in rendered_pages(pdf, 48):
            pale += count_pixels(page, lambda r, g, b: 210 <= r <= 235 and 222 <= g <= 245 and b >= 240)
        if pale < 10 * 200:
            fail(case, f"the node fills of the diagrams are missing ({pale} pixels)")


def check_host(folder):
    """The job the Lister-like host printed through the plug-in's export, with the host's margins."""
    pages = check("host", f"{folder}/host.pdf", 500, True, 60, ["Printed document"])
    if pages < 2:
        fail("host", f"{pages} pages for 60 paragraphs")


def check_plugin(folder):
    pages = check("pages", f"{folder}/pages.pdf", 500, True, 60, ["Printed document"])
    if pages < 2:
        fail("pages", f"{pages} pages for 60 paragraphs")
    zoomed = check("zoomed", f"{folder}/zoomed.pdf", 500, True, 60)
    if zoomed != pages:
        fail("zoomed", f"{zoomed} pages at zoom 200 against {pages} at 100")
    check("source", f"{folder}/source.pdf", 1000, False, None, ["# Source heading", "Some *text*."])
    check_pictures(folder)
    check_diagrams(folder)
    long_pages = check("long", f"{folder}/long.pdf", 500, True, 7200)
    if long_pages < 300:
        fail("long", f"only {long_pages} pages")


def main(folder, cases):
    """Checks the PDFs of the cases named (plugin: the viewer's print tests, host: the host's print)."""
    for case in cases or ["plugin"]:
        {"plugin": check_plugin, "host": check_host}[case](folder)
    for line in failures:
        print("check-print:", line)
    if not failures:
        print("check-print: every PDF as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
