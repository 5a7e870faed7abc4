/*
 * Parses the diagram's lines, rejects models past the participant and event limits, picks a font
 * family (the named one, else Segoe UI, else the generic sans serif) and lays the diagram out by
 * measuring text on a 1×1 bitmap. It also measures the block keywords and digit runs that the
 * painters need, then paints into a Picture. Painter bundles the shared model, layout, colours,
 * fonts and widths for the painting functions. Those run in layers, each drawn over the ones
 * before: block frames, sections, lifelines and bars, notes, messages, then the participant row at
 * the top and at the bottom.
 */
#include "diagrams/sequence/SequenceRender.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "diagrams/DiagramDraw.h"
#include "diagrams/graph/GraphDraw.h"
#include "diagrams/sequence/SequenceLayout.h"

namespace {

using Gdiplus::PointF;
using Gdiplus::REAL;

// GDI+ takes float coordinates while the layout works in doubles.
PointF Pt(double x, double y) { return PointF(REAL(x), REAL(y)); }

// The three fonts, all of one family, and the measuring seam over them.
struct SequenceFonts {
    // Only one of named and fallback is filled: Segoe UI is looked up only when the named family
    // is not found. The family used lives in this struct for as long as the fonts.
    std::unique_ptr<Gdiplus::FontFamily> named;
    std::unique_ptr<Gdiplus::FontFamily> fallback;
    std::unique_ptr<Gdiplus::Font> text;       // 15 px: participants, messages, notes
    std::unique_ptr<Gdiplus::Font> small;      // 13 px: block and section labels, numbers
    std::unique_ptr<Gdiplus::Font> smallBold;  // 13 px bold: block keywords
};

// GDI+ scales the dash and gap lengths by the pen's width.
void SetDashes(Gdiplus::Pen& pen, REAL on, REAL off) {
    const REAL dashes[] = {on, off};
    pen.SetDashPattern(dashes, 2);
}

// Draws nothing when a font could not be made or the text is empty.
void Text(Gdiplus::Graphics& g, const std::wstring& text, const Gdiplus::Font* font, double x, double y, double w,
          double h, uint32_t colour, int alignment) {
    if (font && !text.empty()) DrawTextInRect(g, text, *font, x, y, w, h, colour, alignment);
}

// One head at the tip T for a message travelling in direction d.
void DrawMessageHead(Gdiplus::Graphics& g, Gdiplus::Brush& brush, Gdiplus::Pen& pen, MessageHead head, double tx,
                     double ty, double dx, double dy) {
    // (px, py) is the direction turned a quarter and scaled to 5. With d = (1, 0), the filled
    // arrow's points are (tx, ty), (tx−10, ty+5) and (tx−10, ty−5), a head 10 long and 10 wide.
    // The open head is two 9 px strokes, and the cross is an 8×8 X centred 5 back from the tip.
    const double px = -5 * dy, py = 5 * dx;
    switch (head) {
    case MessageHead::Arrow: {
        const PointF points[] = {Pt(tx, ty), Pt(tx - 10 * dx + px, ty - 10 * dy + py),
                                 Pt(tx - 10 * dx - px, ty - 10 * dy - py)};
        FillPolygonShape(g, brush, points, 3);
        break;
    }
    case MessageHead::Open:
        StrokeLine(g, pen, Pt(tx, ty), Pt(tx - 9 * dx + px, ty - 9 * dy + py));
        StrokeLine(g, pen, Pt(tx, ty), Pt(tx - 9 * dx - px, ty - 9 * dy - py));
        break;
    case MessageHead::Cross: {
        const double cx = tx - 5 * dx, cy = ty - 5 * dy;
        StrokeLine(g, pen, Pt(cx - 4, cy - 4), Pt(cx + 4, cy + 4));
        StrokeLine(g, pen, Pt(cx - 4, cy + 4), Pt(cx + 4, cy - 4));
        break;
    }
    case MessageHead::None: break;
    }
}

// Message numbers count the events, so they have at most this many digits.
constexpr size_t kNumberDigits = 4;
// Fails the build if the event limit could give a number with more than kNumberDigits digits.
static_assert(kMaxSequenceEvents < 10000);

// Holds only references, so a Painter must not outlive the locals of RenderSequenceDiagram; it is
// made inside the picture callback.
struct Painter {
    Gdiplus::Graphics& g;
    const FramePixels& frame;
    const SequenceDiagram& model;
    const SequenceLayout& layout;
    const DiagramColors& colours;
    const SequenceFonts& fonts;
    const std::map<std::wstring, double>& keywordWidths;  // in the bold font, measured beside the layout
    const double* digitWidths;  // of numbers of 1 to kNumberDigits digits, in the small font
};

// Each block at depth d is inset 4 + 8d on both sides and is at least 20 tall, so the tag always
// fits. A rect block is only a translucent tint (alpha 0x46) with the low byte of its colour as
// red. Any other block gets a frame and a pentagon tag k + 18 wide, with its corner cut from
// (k+18, 12) to (k+10, 20). The keyword sits inside the tag and the bracketed condition follows it
// at left + k + 26.
void PaintBlocks(const Painter& p) {
    const double W = p.layout.width;
    Gdiplus::Pen frame(GdiplusColor(p.colours.nodeBorder), REAL(1.4));
    Gdiplus::SolidBrush tagFill(GdiplusColor(p.colours.clusterFill));
    for (const SequenceEvent& e : p.model.events) {
        if (e.kind != SequenceEventKind::BlockStart) continue;
        const double left = 4 + 8.0 * e.depth;
        const double right = std::max(W - 4 - 8.0 * e.depth, left);  // blocks nested deeper than the width allows
        const double top = e.y, bottom = std::max(top + 20, e.endY);
        if (e.keyword == L"rect") {
            const uint32_t c = e.hasColor ? e.color : p.colours.clusterFill;
            Gdiplus::SolidBrush tint(
                Gdiplus::Color(0x46, BYTE(c & 0xFF), BYTE((c >> 8) & 0xFF), BYTE((c >> 16) & 0xFF)));
            FillRectangleShape(p.g, tint, REAL(left), REAL(top), REAL(right - left), REAL(bottom - top));
            continue;
        }
        StrokeRectangle(p.g, frame, left, top, right - left, bottom - top);
        const auto found = p.keywordWidths.find(e.keyword);
        const double k = found == p.keywordWidths.end() ? 0 : found->second;
        const PointF tag[] = {Pt(left, top), Pt(left + k + 18, top), Pt(left + k + 18, top + 12),
                              Pt(left + k + 10, top + 20), Pt(left, top + 20)};
        FillPolygonShape(p.g, tagFill, tag, 5);
        StrokePolygon(p.g, frame, tag, 5);
        Text(p.g, e.keyword, p.fonts.smallBold.get(), left + 8, top, k + 4, 20, p.colours.text, 0);
        if (!e.text.empty())
            Text(p.g, L"[" + e.text + L"]", p.fonts.small.get(), left + k + 26, top, e.textWidth + 20, 20,
                 p.colours.text, 0);
    }
}

// The section's depth is that of the last earlier block start whose span from y to endY contains
// the section's y, or 0 when none does. The divider and label are inset to match that block, as in
// PaintBlocks. The scan is quadratic in the events, which kMaxSequenceEvents bounds.
void PaintSections(const Painter& p) {
    const double W = p.layout.width;
    Gdiplus::Pen divider(GdiplusColor(p.colours.nodeBorder), REAL(1.2));
    SetDashes(divider, 4, 3);
    const std::vector<SequenceEvent>& events = p.model.events;
    for (size_t i = 0; i < events.size(); ++i) {
        const SequenceEvent& e = events[i];
        if (e.kind != SequenceEventKind::BlockSection) continue;
        int32_t d = 0;
        for (size_t j = 0; j < i; ++j)
            if (events[j].kind == SequenceEventKind::BlockStart && events[j].y <= e.y && e.y <= events[j].endY)
                d = events[j].depth;
        StrokeLine(p.g, divider, Pt(4 + 8.0 * d, e.y), Pt(std::max(W - 4 - 8.0 * d, 4 + 8.0 * d), e.y));
        if (!e.text.empty())
            Text(p.g, L"[" + e.text + L"]", p.fonts.small.get(), 12 + 8.0 * d, e.y + 2, e.textWidth + 20, 18,
                 p.colours.text, 0);
    }
}

// Lifelines run from the bottom of the top participant row to the top of the repeated row. Each
// bar is 10 wide, centred on the lifeline at depth 0 and shifted 4 right per deeper level. Its
// height is at least 4, so an activation that opens and closes at one y still shows.
void PaintLifelinesAndBars(const Painter& p) {
    Gdiplus::Pen lifeline(GdiplusColor(p.colours.line), REAL(1));
    SetDashes(lifeline, 5, 4);
    for (const SequenceParticipant& person : p.model.participants)
        StrokeLine(p.g, lifeline, Pt(person.x, p.layout.header), Pt(person.x, p.layout.bottomRow));
    Gdiplus::SolidBrush fill(GdiplusColor(p.colours.nodeFill));
    Gdiplus::Pen border(GdiplusColor(p.colours.nodeBorder), REAL(1.4));
    for (const SequenceActivation& a : p.layout.activations) {
        const double x = p.model.participants[size_t(a.participant)].x - 5 + 4.0 * a.depth;
        const double h = std::max(a.bottom - a.top, 4.0);
        FillRectangleShape(p.g, fill, REAL(x), REAL(a.top), REAL(10), REAL(h));
        StrokeRectangle(p.g, border, REAL(x), REAL(a.top), REAL(10), REAL(h));
    }
}

// The box comes from SequenceNoteBox so that it matches the space the layout left for it, and it
// is textHeight + 14 tall, as that function's contract states.
void PaintNotes(const Painter& p) {
    Gdiplus::Pen border(GdiplusColor(p.colours.clusterBorder), REAL(1.2));
    for (const SequenceEvent& e : p.model.events) {
        if (e.kind != SequenceEventKind::Note) continue;
        double left = 0, w = 0;
        SequenceNoteBox(p.model, e, left, w);
        const double h = e.textHeight + 14;
        PaintRoundedRectangle(p.g, p.frame, left, e.y, w, h, 0, p.colours.clusterFill, &border);
        Text(p.g, e.text, p.fonts.text.get(), left, e.y, w, h, p.colours.text, 1);
    }
}

// The text row starts at e.y and the line is drawn at e.lineY below it.
void PaintMessages(const Painter& p) {
    Gdiplus::Pen solid(GdiplusColor(p.colours.line), REAL(1.6));
    solid.SetLineJoin(Gdiplus::LineJoinRound);
    Gdiplus::Pen dashed(GdiplusColor(p.colours.line), REAL(1.6));
    dashed.SetLineJoin(Gdiplus::LineJoinRound);
    SetDashes(dashed, 3, 3);
    Gdiplus::Pen headPen(GdiplusColor(p.colours.line), REAL(1.6));
    Gdiplus::SolidBrush headBrush(GdiplusColor(p.colours.line));
    for (const SequenceEvent& e : p.model.events) {
        if (e.kind != SequenceEventKind::Message) continue;
        Gdiplus::Pen& line = e.dashed ? dashed : solid;
        const double y = e.lineY;
        // A self message is a loop 30 wide and 20 tall, starting beside the activation bar. With a
        // filled arrow, the return leg stops 10 short so the head, pointing left, covers its end.
        if (e.participant1 == e.participant2) {
            const double s =
                p.model.participants[size_t(e.participant1)].x + ActivationOffset(p.layout, e.participant1, y);
            const PointF points[] = {Pt(s, y), Pt(s + 30, y), Pt(s + 30, y + 20),
                                     Pt(e.head == MessageHead::Arrow ? s + 10 : s, y + 20)};
            StrokeLines(p.g, line, points, 4);
            DrawMessageHead(p.g, headBrush, headPen, e.head, s, y + 20, -1, 0);
            Text(p.g, e.text, p.fonts.text.get(), s + 8, e.y, e.textWidth + 24, e.textHeight + 6, p.colours.text, 0);
            continue;
        }
        double start = 0, end = 0;
        int dir = 1;
        SequenceMessageEnds(p.model, p.layout, e, start, end, dir);
        // Each end carrying a filled head is pulled 9 px back so the stroke's square end does not
        // poke past the head's point. That covers the far end for an Arrow head and the start for
        // a bidirectional message.
        const double from = start + dir * (e.bidirectional ? 9 : 0);
        const double to = end - dir * (e.head == MessageHead::Arrow ? 9 : 0);
        StrokeLine(p.g, line, Pt(from, y), Pt(to, y));
        DrawMessageHead(p.g, headBrush, headPen, e.head, end, y, dir, 0);
        if (e.bidirectional) DrawMessageHead(p.g, headBrush, headPen, MessageHead::Arrow, start, y, -dir, 0);
        Text(p.g, e.text, p.fonts.text.get(), std::min(start, end), e.y, std::fabs(end - start), e.textHeight + 6,
             p.colours.text, 1);
        // A number 0 means the message is not numbered.
        if (e.number != 0) {
            const std::wstring digits = std::to_wstring(e.number);
            double left = 0, w = 0;
            // The digit count picks the measured width, clamped to the table; for number 12,
            // digits.size() is 2 and digitWidths[1] is used. A box no wider than 16 is a circle,
            // and anything wider becomes a pill with radius 8.
            SequenceNumberBox(p.model, p.layout, e, p.digitWidths[std::min(digits.size(), kNumberDigits) - 1], left,
                              w);
            if (w <= 16) {
                FillEllipseShape(p.g, headBrush, REAL(left), REAL(y - 8), REAL(16), REAL(16));
            } else {
                Gdiplus::GraphicsPath disc;
                AddRoundedRectangle(disc, left, y - 8, w, 16, 8);
                FillPathShape(p.g, headBrush, disc);
            }
            Text(p.g, digits, p.fonts.small.get(), left - 4, y - 9, w + 8, 18, SequenceNumberColour(p.colours), 1);
        }
    }
}

// An actor is a stick figure 45 tall with its label below from top + 46, 18 tall, which ends at
// 64, the header height for an actor row. Any other participant is a rounded box 38 tall, with its
// label in the box.
void PaintParticipants(const Painter& p, double top) {
    Gdiplus::Pen border(GdiplusColor(p.colours.nodeBorder), REAL(1.4));
    Gdiplus::Pen figure(GdiplusColor(p.colours.nodeBorder), REAL(1.6));
    for (const SequenceParticipant& person : p.model.participants) {
        const double x = person.x, w = person.boxWidth;
        if (person.isActor) {
            StrokeEllipse(p.g, figure, x - 6, top + 3, 12, 12);
            StrokeLine(p.g, figure, Pt(x, top + 15), Pt(x, top + 33));
            StrokeLine(p.g, figure, Pt(x - 10, top + 21), Pt(x + 10, top + 21));
            StrokeLine(p.g, figure, Pt(x, top + 33), Pt(x - 8, top + 45));
            StrokeLine(p.g, figure, Pt(x, top + 33), Pt(x + 8, top + 45));
            Text(p.g, person.label, p.fonts.text.get(), x - w / 2, top + 46, w, 18, p.colours.text, 1);
            continue;
        }
        PaintRoundedRectangle(p.g, p.frame, x - w / 2, top, w, 38, 6, p.colours.nodeFill, &border);
        Text(p.g, person.label, p.fonts.text.get(), x - w / 2, top, w, 38, p.colours.text, 1);
    }
}

}  // namespace

// Every failure returns nullptr: the parse, the size limits, GDI+ start-up or the layout.
std::shared_ptr<Picture> RenderSequenceDiagram(const std::vector<std::wstring>& lines, const std::wstring& fontName,
                                               const DiagramColors& colours, double scale, int availableWidth,
                                               int& displayWidth, int& displayHeight) {
    SequenceDiagram model;
    if (!ParseSequenceDiagram(model, lines)) return nullptr;
    // Checked before any font work, so an oversized diagram costs only the parse.
    if (model.participants.size() > kMaxSequenceParticipants || model.events.size() > kMaxSequenceEvents)
        return nullptr;
    if (!EnsureGdiplusStarted()) return nullptr;
    SequenceFonts fonts;
    fonts.named = FindFontFamily(fontName);
    if (!fonts.named) fonts.fallback = FindFontFamily(L"Segoe UI");
    const Gdiplus::FontFamily* family = fonts.named ? fonts.named.get() : fonts.fallback.get();
    if (!family) family = Gdiplus::FontFamily::GenericSansSerif();
    fonts.text = MakeDiagramFont(family, 15, Gdiplus::FontStyleRegular);
    fonts.small = MakeDiagramFont(family, 13, Gdiplus::FontStyleRegular);
    fonts.smallBold = MakeDiagramFont(family, 13, Gdiplus::FontStyleBold);

    SequenceLayout layout;
    std::map<std::wstring, double> keywordWidths;
    double digitWidths[kNumberDigits] = {};
    {
        Gdiplus::Bitmap measureBitmap(1, 1, PixelFormat32bppPARGB);
        Gdiplus::Graphics measureGraphics(&measureBitmap);
        measureGraphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
        GdiplusMeasure measure{&measureGraphics, {fonts.text.get(), fonts.small.get(), fonts.smallBold.get()}};
        if (!LayOutSequenceDiagram(model, DiagramMeasure{&measure, MeasureWithGdiplus}, layout)) return nullptr;
        for (const SequenceEvent& e : model.events) {
            // Each distinct keyword is measured once, whatever number of blocks use it.
            if (e.kind != SequenceEventKind::BlockStart || keywordWidths.count(e.keyword)) continue;
            double w = 0, h = 0;
            MeasureWithGdiplus(&measure, DiagramFont::SmallBold, e.keyword, w, h);
            keywordWidths[e.keyword] = w;
        }
        // Digits are as wide as each other in the usual interface fonts: a run of eights stands for any number.
        for (size_t n = 0; n < kNumberDigits; ++n) {
            double h = 0;
            MeasureWithGdiplus(&measure, DiagramFont::Small, std::wstring(n + 1, L'8'), digitWidths[n], h);
        }
    }
    return RenderToPicture(layout.width, layout.height, 0, 0, scale, availableWidth, displayWidth, displayHeight,
                           [&](Gdiplus::Graphics& graphics, const FramePixels& frame) {
                                    const Painter painter{graphics, frame, model, layout, colours, fonts, keywordWidths,
                                                          digitWidths};
                                    // The order is the stacking order: blocks and sections lie
                                    // beneath the lifelines, notes and messages, and the
                                    // participant rows are drawn last, over the lifeline ends.
                                    PaintBlocks(painter);
                                    PaintSections(painter);
                                    PaintLifelinesAndBars(painter);
                                    PaintNotes(painter);
                                    PaintMessages(painter);
                                    PaintParticipants(painter, 0);
                                    PaintParticipants(painter, layout.bottomRow);
                                }, FrameClearing::AsDrawn);
}
