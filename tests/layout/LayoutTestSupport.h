// LayoutTestSupport.h - a layout with a style, and checks of the geometry every laid-out paragraph keeps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/LineBreak.h"

inline InlineSpan TextSpanOf(const std::wstring& text, int32_t style = 0, int32_t link = -1) {
    InlineSpan span;
    span.text = text;
    span.style = style;
    span.link = link;
    return span;
}

inline InlineSpan LineBreakSpan() {
    InlineSpan span;
    span.kind = SpanKind::LineBreak;
    return span;
}

struct LayoutFixture {
    Layout layout;
    RenderStyle style;
    static constexpr int kLeft = 10;

    LayoutFixture() {
        style.fontPx = 20;
        style.text = RGB(1, 1, 1);
        style.link = RGB(0, 0, 200);
        style.mutedText = RGB(100, 100, 100);
        style.inlineCodeText = RGB(150, 0, 0);
        layout.SetFaces(style);
    }

    // Lays one body paragraph out at the given width; returns the y below it.
    int Lay(const SpanList& spans, int width, Alignment alignment = Alignment::Default,
            bool documentRtl = false, LayoutBox box = LayoutBox()) {
        LayoutPass pass(layout, style, documentRtl);
        box.left = kLeft;
        box.width = width;
        ParagraphStyle body;
        body.colour = style.text;
        return LayoutInlines(pass, spans, body, box, 0, alignment);
    }

    std::wstring RunText(const ::Run& run) const {
        return layout.text.substr(size_t(run.textStart), size_t(run.textLength));
    }

    // The Text runs of a line, left to right.
    std::vector<const ::Run*> LineRuns(const LayoutLine& line) const {
        std::vector<const ::Run*> out;
        for (int k = 0; k < line.runCount; ++k)
            out.push_back(&layout.runs[size_t(layout.textRunOrder[size_t(line.firstRun + k)])]);
        return out;
    }

    // The text of each line in logical order, from its runs.
    std::vector<std::wstring> LineTexts() const {
        std::vector<std::wstring> out;
        for (const LayoutLine& line : layout.lines) {
            std::vector<const ::Run*> runs = LineRuns(line);
            std::sort(runs.begin(), runs.end(), [](const ::Run* a, const ::Run* b) { return a->textStart < b->textStart; });
            std::wstring s;
            for (const ::Run* r : runs) s += RunText(*r);
            out.push_back(s);
        }
        return out;
    }

    // Geometry that holds for any font: lines stacked top to bottom, runs inside their line and side by side
    // from left to right, every run's slice inside the text, offsets growing line by line.
    void ExpectSoundGeometry(int width) const {
        int y = layout.lines.empty() ? 0 : layout.lines.front().top;
        int lastStart = -1;
        size_t textRuns = 0;
        for (size_t i = 0; i < layout.lines.size(); ++i) {
            const LayoutLine& line = layout.lines[i];
            SCOPED_TRACE("line " + std::to_string(i));
            EXPECT_EQ(line.top, y);
            EXPECT_GT(line.bottom, line.top);
            EXPECT_GT(line.baseline, line.top);
            EXPECT_LE(line.baseline, line.bottom);
            EXPECT_GE(line.textStart, lastStart);
            lastStart = line.textStart;
            y = line.bottom;
            EXPECT_EQ(line.firstRun, int(textRuns));
            textRuns += size_t(line.runCount);
            int x = line.left;
            for (const ::Run* run : LineRuns(line)) {
                EXPECT_EQ(run->kind, RunKind::Text);
                EXPECT_GE(run->rect.left, x);
                EXPECT_LE(run->rect.left, run->rect.right);
                EXPECT_LE(run->rect.right, line.right);
                EXPECT_EQ(run->rect.top, line.top);
                EXPECT_EQ(run->rect.bottom, line.bottom);
                EXPECT_GE(run->textStart, line.textStart);
                EXPECT_LE(size_t(run->textStart + run->textLength), layout.text.size());
                EXPECT_GT(run->textLength, 0);
                x = run->rect.right;
            }
            if (line.right - line.left <= width) {
                EXPECT_GE(line.left, kLeft);
                EXPECT_LE(line.right, kLeft + width);
            }
        }
        EXPECT_EQ(textRuns, layout.textRunOrder.size());
    }
};
