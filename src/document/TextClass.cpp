/*
 * Implements the text helpers that TextClass.h declares but does not define inline: ASCII-folded
 * matching and search, trimming of ASCII space, joining lines, and appending UTF-16 code points or
 * decimal numbers to a wide string. FindFolded passes the number of units it stepped over to
 * CountReaderWork.
 */
#include "document/TextClass.h"

#include "document/ReaderWork.h"

bool StartsWithFoldedAt(std::wstring_view text, size_t pos, std::wstring_view literal) {
    // Checking pos first and then subtracting avoids the overflow that pos + literal.size() could
    // hit. Only the text is folded, so an upper-case letter in the literal never matches.
    if (pos > text.size() || text.size() - pos < literal.size()) return false;
    for (size_t k = 0; k < literal.size(); ++k) {
        if (FoldAscii(text[pos + k]) != literal[k]) return false;
    }
    return true;
}

size_t FindFolded(std::wstring_view text, std::wstring_view literal, size_t start) {
    // An empty literal matches at start only while start lies inside the text, so start == size
    // gives npos.
    if (literal.empty()) return start < text.size() ? start : std::wstring::npos;
    const wchar_t first = literal[0];
    for (size_t p = start; p < text.size(); ++p) {
        if (FoldAscii(text[p]) == first && StartsWithFoldedAt(text, p, literal)) {
            CountReaderWork(p - start);
            return p;
        }
    }
    // With no match the whole remaining span is counted: for a text of 10 units searched from 3,
    // that is 7.
    if (start < text.size()) CountReaderWork(text.size() - start);
    return std::wstring::npos;
}

std::wstring_view TrimmedAsciiSpace(std::wstring_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsAsciiSpace(s[b])) ++b;
    while (e > b && IsAsciiSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::wstring JoinLines(const std::vector<std::wstring>& lines) {
    // A single line comes back as it is, and an empty vector yields an empty string.
    if (lines.size() == 1) return lines[0];
    size_t total = 0;
    // Each line gets room for one separator, one more than needed, so the string grows only once.
    for (const std::wstring& l : lines) total += l.size() + 1;
    std::wstring out;
    out.reserve(total);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back(L'\n');
        out += lines[i];
    }
    return out;
}

void AppendCodePoint(std::wstring& out, uint32_t cp) {
    // 0x1F600 becomes 0xD83D 0xDE00: 0xF600 >> 10 is 0x3D, and 0xF600 & 0x3FF is 0x200.
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        out.push_back(wchar_t(0xFFFD));
    } else if (cp >= 0x10000) {
        out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

void AppendDecimal(uint64_t n, std::wstring& out) {
    // UINT64_MAX has 20 decimal digits. The do-while writes "0" for zero, and the digits, taken
    // least significant first, are emitted reversed.
    wchar_t digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<wchar_t>(L'0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0) out.push_back(digits[--count]);
}
