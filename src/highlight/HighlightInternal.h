// HighlightInternal.h - character classes and line helpers shared by the tokenizers.
//
// The classes are the C library's wide classification; ASCII units, which make up nearly all code, are
// answered without the library call, with the answer every locale gives them.
#pragma once

#include <cwctype>
#include <string>

#include "document/TextClass.h"


inline bool IsAlphaUnit(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return IsAsciiLetter(c);
    return std::iswalpha(static_cast<wint_t>(c)) != 0;
}

inline bool IsAlnumUnit(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return IsAsciiAlnum(c);
    return std::iswalnum(static_cast<wint_t>(c)) != 0;
}

inline bool IsDigitUnit(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return IsAsciiDigit(c);
    return std::iswdigit(static_cast<wint_t>(c)) != 0;
}

inline bool IsSpaceUnit(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return IsAsciiSpace(c);
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

inline wchar_t LowerUnit(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return FoldAscii(c);
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// Index of the next LF at or after from, or the text's length.
inline size_t EndOfLine(const std::wstring& text, size_t from) {
    size_t lf = text.find(L'\n', from);
    return lf == std::wstring::npos ? text.size() : lf;
}
