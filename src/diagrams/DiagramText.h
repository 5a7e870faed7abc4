// DiagramText.h - the small text functions every diagram reader uses: trimming, identifier characters,
// replacing, the keyword test, the display form of a label and colour values.
//
// All text is UTF-16. Keyword tests are made by the callers on a lower-cased copy (ToLowerCopy); names,
// labels and identifiers keep the case in which they are written.
#pragma once

#include <cstdint>
#include <string>

// A copy without white space (iswspace) at both ends.
std::wstring TrimWhitespace(const std::wstring& text);

// Non-zero for letters and digits, '_' and every unit from U+0080 up.
int IdentifierCharClass(wchar_t c);

// Replaces every occurrence of from by to; an inserted text is never matched again.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);

// True when text begins with keyword (case-sensitive) and ends there or goes on with white space.
bool StartsWithKeyword(const std::wstring& text, const std::wstring& keyword);

// The label as drawn: trimmed, one pair of enclosing double quotes removed, br tags made line feeds and
// every other tag dropped, a few character references and "\n" decoded.
std::wstring CleanLabelText(const std::wstring& text);

// "#rgb", "#rrggbb" or one of the named colours, case-insensitive; the colour as COLORREF.
bool ParseColor(const std::wstring& text, uint32_t& colour);
