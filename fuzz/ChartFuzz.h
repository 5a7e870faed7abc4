// ChartFuzz.h - what the chart fuzz targets share: the input as diagram text, a fixed-width text
// measure, and a check that stops the run on a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagrams/Chart.h"
#include "diagrams/Diagram.h"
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

inline TextExtent FuzzMeasure(const std::wstring& text, ChartFont, double wrapWidth) {
    double width = 8.0 * double(text.size()), lines = 1;
    if (wrapWidth > 0 && width > wrapWidth) {
        lines = double(size_t(width / wrapWidth) + 1);
        width = wrapWidth;
    }
    return {width, text.empty() ? 0 : 18 * lines};
}
