// MarkupTokenizers.h - the scanners for markup (XML, HTML, SVG and their relatives), JSON and unified
// diffs.
//
// Each reads the text once from left to right and appends spans in ascending order without overlap.
#pragma once

#include <string>
#include <vector>

#include "highlight/Highlight.h"

void TokenizeMarkup(const std::wstring& text, std::vector<HighlightSpan>& spans);
void TokenizeJson(const std::wstring& text, std::vector<HighlightSpan>& spans);
void TokenizeDiff(const std::wstring& text, std::vector<HighlightSpan>& spans);
