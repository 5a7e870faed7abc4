// Fuzzes the highlighter. The first byte picks the language (its low bits) and how the rest becomes
// text: with bit 7 clear each byte is one unit, with it set each two bytes are one UTF-16LE unit.
// Every span must lie inside the text, be non-empty, carry a class and keep the order rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "highlight/Highlight.h"

namespace {

// One name for each family and for each set of code rules.
const wchar_t* const kLanguages[] = {
    L"cpp",   L"php",  L"python", L"ruby", L"bash", L"bat",  L"ps1",      L"sql",
    L"lua",   L"html", L"json",   L"diff", L"yaml", L"markdown", L"gemtext", L"{r, echo=FALSE}",
};

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckSpans(const std::wstring& text, const std::vector<HighlightSpan>& spans, bool tablePipes) {
    size_t endOther = 0;
    size_t endPipe = 0;
    for (const HighlightSpan& s : spans) {
        unsigned cls = static_cast<unsigned>(s.tokenClass);
        Check(s.length > 0 && s.start < text.size() && s.length <= text.size() - s.start);
        Check(cls >= 1 && cls <= 14);
        // Table pipes come ahead of their line's other spans and may lie inside them.
        bool pipe = tablePipes && s.tokenClass == TokenClass::Punctuation && s.length == 1 && text[s.start] == L'|';
        size_t& end = pipe ? endPipe : endOther;
        Check(s.start >= end);
        end = s.start + s.length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t count = sizeof(kLanguages) / sizeof(kLanguages[0]);
    std::wstring language = kLanguages[data[0] % count];
    bool wide = (data[0] & 0x80) != 0;
    std::wstring text;
    if (wide) {
        for (size_t k = 1; k + 1 < size; k += 2) text += static_cast<wchar_t>(data[k] | (data[k + 1] << 8));
    } else {
        for (size_t k = 1; k < size; ++k) text += static_cast<wchar_t>(data[k]);
    }
    std::vector<HighlightSpan> spans = HighlightCode(text, language);
    CheckSpans(text, spans, LookupLanguage(language).family == HighlightFamily::Markdown);
    return 0;
}
