// PendingText.h - stand-ins for the diagram text helpers until the shared ones are in place.
#pragma once

#include <cwctype>
#include <string>

#include "document/Document.h"

// Trims from both ends by index, so an empty or all-whitespace string gives an empty result,
// because e never drops below b.
inline std::wstring TrimWhitespace(const std::wstring& text) {
    size_t b = 0, e = text.size();
    while (b < e && iswspace(text[b])) ++b;
    while (e > b && iswspace(text[e - 1])) --e;
    return text.substr(b, e - b);
}

inline bool StartsWithKeyword(const std::wstring& text, const std::wstring& keyword) {
    if (text.compare(0, keyword.size(), keyword) != 0) return false;
    // The keyword counts only as a whole word: "if" matches "if x" or "if", but not "iffy".
    return text.size() == keyword.size() || iswspace(text[keyword.size()]);
}

inline std::wstring CleanLabelText(const std::wstring& text) {
    std::wstring t = TrimWhitespace(text);
    // Only one pair of surrounding quotes is dropped, then the text is trimmed again, so "\" a \""
    // gives "a" and a lone quote stays.
    if (t.size() >= 2 && t.front() == L'"' && t.back() == L'"') t = t.substr(1, t.size() - 2);
    return TrimWhitespace(t);
}
