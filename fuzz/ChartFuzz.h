// ChartFuzz.h - what the chart fuzz targets share: the input as diagram text and lines, a fixed-width text
// measure, and a check that stops the run on a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include "diagrams/Chart.h"
#include "document/TextFile.h"

#define CHART_REQUIRE(condition)                                              \
    do {                                                                      \
        if (!(condition)) {                                                   \
            std::fprintf(stderr, "broken invariant: %s\n", #condition);       \
            std::abort();                                                     \
        }                                                                     \
    } while (0)

inline std::wstring FuzzText(const uint8_t* data, size_t size) {
    return Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
}

// Trimmed non-empty lines, as the diagram entry hands them to the chart readers.
inline std::vector<std::wstring> FuzzLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t lf = text.find(L'\n', begin);
        size_t end = lf == std::wstring::npos ? text.size() : lf;
        size_t b = begin, e = end;
        while (b < e && std::iswspace(text[b])) ++b;
        while (e > b && std::iswspace(text[e - 1])) --e;
        if (e > b) lines.push_back(text.substr(b, e - b));
        begin = end + 1;
    }
    return lines;
}

inline TextExtent FuzzMeasure(const std::wstring& text, ChartFont, double wrapWidth) {
    double width = 8.0 * double(text.size()), lines = 1;
    if (wrapWidth > 0 && width > wrapWidth) {
        lines = double(size_t(width / wrapWidth) + 1);
        width = wrapWidth;
    }
    return {width, text.empty() ? 0 : 18 * lines};
}
