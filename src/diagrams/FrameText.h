// FrameText.h - the one way diagram strings are drawn: into the frame's own pixels from grey glyph
// bitmaps cached per font and glyph where the string allows it, through GDI+ DrawString otherwise.
//
// GDI+ under wine renders every glyph of every string again and blends the string's box pixel by pixel
// (about 200 us for a short label); a cached glyph costs a copy. The fast path takes one line of simple
// text (FrameGlyphs.h) in a font the string's characters all have, drawn by a graphics object of a
// RenderToPicture frame that only scales and translates, with no clip, and places it as DrawString does.
#pragma once

#include <cstddef>
#include <string>

#include "diagrams/DiagramDraw.h"

// Draws the text in the rectangle as graphics.DrawString with the format and an opaque solid brush of the
// COLORREF does. `typographic`: the format is a copy of GenericTypographic, which leaves no padding at the
// sides (the padding is not something a format can be asked for).
void DrawDiagramString(Gdiplus::Graphics& graphics, const std::wstring& text, const Gdiplus::Font& font,
                       const Gdiplus::RectF& rect, const Gdiplus::StringFormat& format, bool typographic,
                       uint32_t colour);

// The fast path alone: true when the text was drawn into the frame's pixels (or was empty), false when
// nothing was drawn and the string needs GDI+.
bool DrawFrameText(Gdiplus::Graphics& graphics, const std::wstring& text, const Gdiplus::Font& font,
                   const Gdiplus::RectF& rect, const Gdiplus::StringFormat& format, bool typographic, uint32_t colour);

// The glyph cache lives as long as the process (a layout draws every diagram again, in the same fonts),
// within these bounds: a label of the diagram fonts at supersampling 4 takes about 1 KB a glyph, so this
// holds several scripts in every font and size a few documents use. Past a bound when a string starts,
// the cache is emptied and fills again; one string of many new glyphs may take it to twice the bounds,
// never further (beyond that the string goes to GDI+).
constexpr size_t kMaxFrameTextBytes = 4u << 20;
constexpr size_t kMaxFrameTextGlyphs = 8192;
constexpr size_t kMaxFrameTextFonts = 24;

// What the cache holds, and its release (the viewer releases it with the diagram frames when a window
// closes; it is released at unload in any case).
struct FrameTextCacheSize {
    size_t bytes = 0;
    size_t glyphs = 0;
    size_t fonts = 0;
};
FrameTextCacheSize FrameTextCacheUse();
void ReleaseFrameText();
