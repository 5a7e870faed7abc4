// Bars.h - the main window's top bar and status bar: the tool buttons (About, Preview and Code, the source
// view's alignment buttons, and the switch for word wrap or web pictures), the target of the link under
// the mouse and the status text. The texts that depend on nothing but their inputs are here; placing,
// painting and clicking the buttons are ViewerState's (Bars.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "plugin/ViewerState.h"

// The decimal digits with a separator before every group of three from the right: "." in the German
// interface, "," otherwise.
std::wstring FormatGroupedNumber(uint64_t n);

// The name of a document kind in the status text, the same in every language.
const wchar_t* DocKindName(DocKind kind);

// The status text: the kind, the encoding, the word count (preview, view 0) or line count (source view),
// and the zoom when it is not 100, separated by "  ·  ".
std::wstring FormatStatusText(DocKind kind, const std::wstring& encoding, int view, uint64_t count, int zoom);
