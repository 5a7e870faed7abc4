#!/usr/bin/env python3
"""Checks the PDFs that the print tests made (see with-pdf-printer.sh): page count, paper size, that the
text stays inside the margins, that the document's text is there once and whole, and the "n / N" page
numbers centred at the foot of each page."""
import re
import subprocess
import sys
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
