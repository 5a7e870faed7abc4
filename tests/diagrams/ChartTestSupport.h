// ChartTestSupport.h - helpers of the chart tests: a fixed-width text measure and the fixtures' diagrams.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "diagrams/Chart.h"
#include "diagrams/Diagram.h"

// Every character 8 px wide (10 in the bold and title fonts), every line 18 px high; a wrap width folds the
// text into as many lines as it needs. Lines apart at LF measure as their widest.
inline TextExtent FixedMeasure(const std::wstring& text, ChartFont font, double wrapWidth) {
    if (text.empty()) return {};
    const size_t cut = text.find(L'\n');
    if (cut != std::wstring::npos) {
        const TextExtent first = FixedMeasure(text.substr(0, cut), font, wrapWidth);
        const TextExtent rest = FixedMeasure(text.substr(cut + 1), font, wrapWidth);
        return {std::max(first.width, rest.width), first.height + rest.height};
    }
    double perChar = font == ChartFont::Bold || font == ChartFont::Title ? 10 : 8;
    double width = perChar * double(text.size());
    double lines = 1;
    if (wrapWidth > 0 && width > wrapWidth) {
        lines = std::ceil(width / wrapWidth);
        width = wrapWidth;
    }
    return {width, 18 * lines};
}

// The text of a mermaid fence (the first, or the one of that index) of a fixture document under
// tests/data/diagrams.
inline std::wstring FixtureDiagram(const std::string& name, int index = 0) {
    std::string doc = ReadTestData("diagrams/" + name);
    size_t open = doc.find("```mermaid\n");
    for (int i = 0; i < index && open != std::string::npos; ++i) open = doc.find("```mermaid\n", open + 1);
    if (open == std::string::npos) return std::wstring();
    open += 11;
    size_t close = doc.find("\n```", open);
    std::string body = doc.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
    return std::wstring(body.begin(), body.end());  // the fixtures are ASCII
}
