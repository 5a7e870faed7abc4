// RenderStyle.h - the one input record of a layout: every colour, size, font face and switch it reads.
//
// The viewer fills a fresh record before every layout and print job. The layout only reads it and keeps
// no reference to it: every colour that painting needs is copied into the runs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct ImageCache;

// A hook that a long layout calls now and then (ContinueLayout in LayoutInternal.h says when), so that its
// caller can keep its window answering and stop the layout: an answer of false ends the layout at once,
// which leaves it holding part of the document, marked Layout::cancelled. Without a step, nothing is called.
struct LayoutHook {
    bool (*step)(void* context) = nullptr;
    void* context = nullptr;
};

struct RenderStyle {
    COLORREF background = 0;
    COLORREF text = 0;
    COLORREF mutedText = 0;
    COLORREF link = 0;
    COLORREF codeBackground = 0;
    COLORREF codeText = 0;
    COLORREF inlineCodeText = 0;
    COLORREF border = 0;
    COLORREF headerFill = 0;
    COLORREF quoteBar = 0;
    COLORREF stripeFill = 0;
    COLORREF markBackground = 0;
    COLORREF onAccent = 0;  // carried for the viewer; the layout does not read it
    // The 11 token colours, in the order of the scheme's token slots Keyword to Deleted.
    COLORREF keywordColor = 0;
    COLORREF stringColor = 0;
    COLORREF commentColor = 0;
    COLORREF numberColor = 0;
    COLORREF typeColor = 0;
    COLORREF tagColor = 0;
    COLORREF attributeColor = 0;
    COLORREF headingColor = 0;
    COLORREF emphasisColor = 0;
    COLORREF insertedColor = 0;
    COLORREF deletedColor = 0;
    COLORREF alertColors[6] = {};  // by AlertKind; entry 0 unused
    double fontPx = 19.0;          // base text size in pixels, DPI and zoom applied
    double scale = 1.0;            // device scale: DPI / 96 * zoom / 100
    double codeRatio = 0.85;
    double rtlRatio = 1.0;
    int contentWidth = 800;
    bool wrap = true;  // the source view wraps long lines
    int sourceAlign = 0;  // 0 left, 2 right
    std::wstring textFace = L"Segoe UI";
    std::wstring codeFace = L"Consolas";
    std::wstring iconFace = L"Segoe MDL2 Assets";
    std::wstring rtlFace;  // empty: textFace
    std::wstring baseDirectory;
    std::vector<char> expanded;  // one flag per expand/collapse id; an id outside is closed
    ImageCache* images = nullptr;  // borrowed; none: pictures are never resolved
    bool webImages = false;
    // Laid out for a print job: diagrams take their size now and are drawn page by page as they are
    // printed (DrawPrintedDiagrams, Diagrams.h).
    bool printing = false;
    LayoutHook progress;
};
