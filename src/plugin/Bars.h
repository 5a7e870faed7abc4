// Bars.h - the main window's top bar and status bar: the tool buttons (About, Preview and Code, the source
// view's alignment buttons, and the switch for word wrap or web pictures), the target of the link under
// the mouse and the status text. The texts that depend on nothing but their inputs are here; placing,
// painting and clicking the buttons are ViewerState's (Bars.cpp).
#pragma once

#include <cstdint>
#include <functional>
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

// Where the status bar's two texts meet, in client x: the status text ends 10 pixels (96 DPI) before the
// window's right edge and starts at statusLeft; the link text runs from linkStart to linkRight. The status
// text takes what it needs of the room right of linkStart, up to half of it, and more where the link text
// (linkWidth wide, 0 when there is none) leaves the rest empty.
struct StatusTextPlaces {
    int statusLeft;
    int linkRight;
};
StatusTextPlaces PlaceStatusTexts(int width, int linkStart, int statusWidth, int linkWidth, int dpi);

// The link target as the status bar shows it in `room` pixels, `measure` giving a text's width: whole when
// it fits; otherwise its start up to the end of its host ("https://host", "\\\\host"), "…" and as much of
// its end as fits, so that where a link leads stays visible. A host too long for the room is cut at its end.
std::wstring FitStatusLink(const std::wstring& link, int room, const std::function<int(const std::wstring&)>& measure);
