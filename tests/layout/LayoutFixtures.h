// LayoutFixtures.h - small builders for documents and styles shared by the layout tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/Document.h"
#include "layout/Layout.h"
#include "layout/RenderStyle.h"

// Distinct colours, so that a run's role can be told from its colour.
inline RenderStyle TestStyle() {
    RenderStyle style;
    style.background = RGB(255, 255, 255);
    style.text = RGB(20, 20, 20);
    style.mutedText = RGB(100, 100, 100);
    style.link = RGB(0, 90, 200);
    style.codeBackground = RGB(240, 240, 240);
    style.codeText = RGB(30, 30, 30);
    style.inlineCodeText = RGB(150, 30, 30);
    style.border = RGB(200, 200, 200);
    style.headerFill = RGB(230, 230, 250);
    style.quoteBar = RGB(180, 180, 180);
    style.stripeFill = RGB(245, 245, 245);
    style.markBackground = RGB(255, 240, 150);
    for (int i = 1; i <= 5; ++i) style.alertColors[i] = RGB(10 * i, 100, 50);
    style.fontPx = 20.0;
    style.contentWidth = 600;
    return style;
}

inline Block& AddParagraph(Block& parent, const std::wstring& text, BlockKind kind = BlockKind::Paragraph) {
    Block& block = parent.AppendChild(kind);
    block.AddSpan(text, 0, -1);
    return block;
}

// A table of rows given as cell texts; the first row is the header.
// With spansInCells, each cell holds its text's span itself, as a Markdown table's cells do; otherwise each
// holds a paragraph.
inline Block& AddTable(Document& doc, const std::vector<std::vector<std::wstring>>& rows, bool spansInCells = false) {
    Block& table = doc.root.AppendChild(BlockKind::Table);
    for (size_t r = 0; r < rows.size(); ++r) {
        Block& row = table.AppendChild(BlockKind::TableRow);
        for (const std::wstring& text : rows[r]) {
            Block& cell = row.AppendChild(BlockKind::TableCell);
            cell.header = r == 0;
            if (text.empty()) continue;
            if (spansInCells)
                cell.AddSpan(text, 0, -1);
            else
                AddParagraph(cell, text);
        }
    }
    return table;
}

// Text runs of the layout in emission order.
inline std::vector<const Run*> TextRuns(const Layout& layout) {
    std::vector<const Run*> out;
    for (const Run& run : layout.runs)
        if (run.kind == RunKind::Text) out.push_back(&run);
    return out;
}

inline std::wstring RunText(const Layout& layout, const Run& run) {
    return layout.text.substr(size_t(run.textStart), size_t(run.textLength));
}

inline const Run* FindTextRun(const Layout& layout, const std::wstring& text) {
    for (const Run& run : layout.runs)
        if (run.kind == RunKind::Text && RunText(layout, run) == text) return &run;
    return nullptr;
}

// A white 32-bit top-down DIB section to paint into; pixels read back as COLORREF.
struct Canvas {
    int width, height;
    HDC dc = CreateCompatibleDC(nullptr);
    uint32_t* bits = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;

    Canvas(int w, int h) : width(w), height(h) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        previous = SelectObject(dc, bitmap);
        for (int i = 0; i < w * h; ++i) bits[i] = 0xFFFFFF;
    }
    ~Canvas() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF At(int x, int y) const {
        GdiFlush();
        uint32_t p = bits[y * width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Columns of row y that hold the colour.
    std::pair<int, int> Span(int y, COLORREF colour) const {
        int first = -1, last = -1;
        for (int x = 0; x < width; ++x)
            if (At(x, y) == colour) {
                if (first < 0) first = x;
                last = x;
            }
        return {first, last};
    }
};
