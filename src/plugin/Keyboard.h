// Keyboard.h - the text moves of the keyboard's text cursor that depend on the text alone: word
// characters, one character or one word left or right (never between the halves of a surrogate pair),
// the end of a line before its line feed, the number of line steps of a page and the caret's blink period.
// The keys themselves (shortcuts, caret keys, scroll keys, keys passed on to Lister) are ViewerState's
// (Keyboard.cpp).
#pragma once

#include <windows.h>

#include <string>

// A letter or digit, "_", or a character above 127 that is neither white space nor punctuation.
bool IsCaretWordChar(wchar_t c);
// The offset one step left of h (at least 0); with word set, the start of the previous word.
int CaretStepLeft(const std::wstring& text, int h, bool word);
// The offset one step right of h (at most the text's length); with word set, the start of the next word.
int CaretStepRight(const std::wstring& text, int h, bool word);
// The last caret stop of a line that ends at lineEnd: one less when the line is not empty and ends in LF.
int LineEndStop(const std::wstring& text, int lineStart, int lineEnd);
// Line steps of Page Up and Page Down: (client height - 2 lines) / line, at least 1.
int PageStepCount(int clientHeight, int lineHeight);
// The caret's blink period for the system's (GetCaretBlinkTime): 500 ms when the system gives 0, and 0
// (no blinking, the caret stays shown) when it gives INFINITE.
UINT CaretBlinkPeriod(UINT systemPeriod);
