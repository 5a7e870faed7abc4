// ViewerStyle.h - turns a viewer's settings, appearance and colour scheme into the RenderStyle of one
// layout or print job: the dark and light document palettes, the blends toward the text colour, the
// scheme's overrides, sizes with DPI and zoom, the content width and the font faces.
#pragma once

#include <string>

#include "layout/RenderStyle.h"

struct ViewerState;

// A complete style for the viewer's current state. Printing uses the light palette on white with no
// scheme; the print job then replaces fontPx, scale and contentWidth with its printer's values.
RenderStyle BuildRenderStyle(const ViewerState& viewer, bool printing);

// The monospaced face of code when none is chosen, and the face of icon glyphs: each decided once per
// process from the installed fonts.
const std::wstring& DefaultCodeFace();
const std::wstring& IconFace();
