// CodeLayout.h - monospaced text: fenced code blocks (in a rounded panel), notebook outputs, the body of
// an open front matter block, and the source view. Tabs are expanded, the highlighter's spans become token
// colours and fonts, long lines optionally wrap, and each visual line is put in bidi order.
#pragma once

#include <string>
#include <string_view>

#include "layout/Layout.h"

// A copy without CR in which every TAB becomes the spaces up to the next multiple of 4 columns (the
// column counts UTF-16 units since the last LF).
std::wstring ExpandCodeTabs(std::wstring_view text);
// The same into out, whose room is reused.
void ExpandCodeTabsInto(std::wstring_view text, std::wstring& out);

// Lays the code out at y and returns the y below it. A ratio of 0 or less means the style's code ratio;
// Right alignment right-aligns every visual line, any other leaves lines at the left.
int LayoutCodeBlock(LayoutPass& pass, std::wstring_view text, const std::wstring& language, const LayoutBox& box,
                    int y, bool panel, COLORREF textColour, bool wrap, double ratio, Alignment alignment);

// The source view: the whole file as one block of code in the style's wrap and alignment.
void LayoutSource(Layout& layout, std::wstring_view text, const std::wstring& language, const RenderStyle& style);
