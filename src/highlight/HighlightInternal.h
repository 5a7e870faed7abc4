// HighlightInternal.h - character classes and line helpers shared by the tokenizers.
//
// The classes are the C library's wide classification; ASCII units, which make up nearly all code, are
// answered without the library call, with the answer every locale gives them.
#pragma once

#include <cwctype>
#include <string>

inline bool IsAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
inline bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

inline bool IsAlphaUnit(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return IsAsciiLetter(c);
    return std::iswalpha(static_cast<wint_t>(c)) != 0;
}

inline bool IsAlnumUnit(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return IsAsciiLetter(c) || IsAsciiDigit(c);
    return std::iswalnum(static_cast<wint_t>(c)) != 0;
}

inline bool IsDigitUnit(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return IsAsciiDigit(c);
    return std::iswdigit(static_cast<wint_t>(c)) != 0;
}

inline bool IsSpaceUnit(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return c == L' ' || (c >= L'\t' && c <= L'\r');
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

inline wchar_t LowerUnit(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c;
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
}

// Index of the next LF at or after from, or the text's length.
inline size_t EndOfLine(const std::wstring& text, size_t from) {
    size_t lf = text.find(L'\n', from);
    return lf == std::wstring::npos ? text.size() : lf;
}
