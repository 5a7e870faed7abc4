#!/usr/bin/env python3
"""Writes src/document/EntityTable.inc, the named character references the readers decode.

The names are HTML5's (Python's html.entities.html5 holds its list), those written with their closing ";",
plus "nbhy" (U+2011), which the readers have always known. Run it from the top of the tree:

    python3 scripts/make-entity-table.py > src/document/EntityTable.inc
"""
import html.entities

EXTRA = {"nbhy": "\u2011"}


def main():
    names = {k[:-1]: v for k, v in html.entities.html5.items() if k.endswith(";")}
    names.update(EXTRA)
    ordered = sorted(names)
    seconds = sorted({v[1] for v in names.values() if len(v) > 1})
    assert all(1 <= len(v) <= 2 for v in names.values())
    assert all(ord(v[0]) < 1 << 24 for v in names.values()) and len(seconds) < 256
    assert all(n.isascii() and n.isalnum() for n in ordered)

    out = []
    out.append("// EntityTable.inc - the named character references the readers decode: HTML5's names, and nbhy.")
    out.append("// Written by scripts/make-entity-table.py; change the script, not this file.")
    out.append("//")
    out.append("// kEntityNames holds the names one after another in byte order; name i runs from kEntityStarts[i] to")
    out.append("// kEntityStarts[i + 1]. kEntityValues[i] is its code point in the low 24 bits and, in the top 8,")
    out.append("// 0 or one more than the index in kEntitySeconds of the code point that follows it.")
    out.append(f"constexpr size_t kEntityCount = {len(ordered)};")
    out.append(f"constexpr size_t kLongestEntityName = {max(len(n) for n in ordered)};")
    out.append("")
    out.append("constexpr char kEntityNames[] =")
    line = "    \""
    for n in ordered:
        if len(line) + len(n) > 116:
            out.append(line + "\"")
            line = "    \""
        line += n
    out.append(line + "\";")
    out.append("")
    starts = []
    offset = 0
    for n in ordered:
        starts.append(offset)
        offset += len(n)
    starts.append(offset)
    assert offset < 1 << 16

    def table(kind, name, values, per_line):
        out.append(f"constexpr {kind} {name}[] = {{")
        for i in range(0, len(values), per_line):
            out.append("    " + ", ".join(values[i:i + per_line]) + ",")
        out.append("};")
        out.append("")

    table("uint16_t", "kEntityStarts", [str(s) for s in starts], 16)
    values = []
    for n in ordered:
        v = names[n]
        second = seconds.index(v[1]) + 1 if len(v) > 1 else 0
        values.append(f"0x{ord(v[0]) | second << 24:X}")
    table("uint32_t", "kEntityValues", values, 10)
    table("uint32_t", "kEntitySeconds", [f"0x{ord(c):X}" for c in seconds], 10)
    print("\n".join(out).rstrip("\n"))


if __name__ == "__main__":
    main()
