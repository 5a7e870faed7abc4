// DiagramText.h - the small text functions every diagram reader uses: trimming, identifier characters,
// replacing, the keyword tests, the display form of a label and colour values.
//
// All text is UTF-16. Keyword tests are made by the callers on a lower-cased copy (ToLowerCopy); names,
// labels and identifiers keep the case in which they are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A copy without white space (iswspace) at both ends.
std::wstring TrimWhitespace(const std::wstring& text);

// Non-zero for letters and digits, '_' and every unit from U+0080 up.
int IdentifierCharClass(wchar_t c);

// Replaces every occurrence of from by to; an inserted text is never matched again.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);

// True when text begins with keyword (case-sensitive) and ends there or goes on with white space.
bool StartsWithKeyword(const std::wstring& text, const std::wstring& keyword);

// True when text begins with "accTitle" or "accDescr" in any case and ends there or goes on with white
// space, ':' or '{': the accessible title and description, which no diagram draws.
bool IsAccessibilityStatement(const std::wstring& text);

// Where the '{' of an "accDescr {" block stands in text (white space may come before it), or npos.
size_t AccessibilityBlockBrace(const std::wstring& text);

// When lines[n] is an accessibility statement, moves n to its last line and returns true. An "accDescr {"
// block runs to the line holding its '}', or to the last line when it is never closed, as an unclosed
// body of a class or entity does.
bool SkipAccessibilityStatement(const std::vector<std::wstring>& lines, size_t& n);

// An init directive ("%%{ ... }%%") that begins at `at` may run over several lines: where the line holding
// its closing "}%%" ends (the line feed, or the text's end), so that the directive and the rest of that line
// are dropped together as a comment is. npos when no directive begins there or none of them is closed;
// lastClose is text.rfind(L"}%%"), found once by the caller, so that an opener never closed costs no search.
size_t DirectiveLineEnd(const std::wstring& text, size_t at, size_t lastClose);

// The first ':' at or after from that is not part of a ":::" class suffix (a run of three or more), or
// npos: the colon that begins a label behind a name written ‘Name:::class : label’.
size_t FindLabelColon(const std::wstring& text, size_t from = 0);

// The text before its ":::" class suffix, trimmed; a suffix is looked for behind the last ']', so a
// bracketed alias or label may hold ":::". The whole text, trimmed, when there is none.
std::wstring StripCssClassSuffix(const std::wstring& text);

// The label as drawn: trimmed, one pair of enclosing double quotes removed, br tags made line feeds and
// every other HTML tag dropped (angle brackets around anything else stay), a few character references and
// "\n" decoded, tabs made blanks. A Markdown string ("`...`" inside the quotes) is shown as
// MarkdownStringText shows it.
std::wstring CleanLabelText(const std::wstring& text);

// A Markdown string ("`...`", with or without the double quotes around it) as plain text: without its
// backticks and without the stars of its emphasis (a run of stars that touches a word on one side). Any other
// text is returned as it is.
std::wstring MarkdownStringText(const std::wstring& text);

// Makes every tab a blank: a tab is white space between words, and the drawing has no tab stops to give it
// a width.
void TabsToBlanks(std::wstring& text);

// "#rgb", "#rrggbb" or one of the named colours, case-insensitive; the colour as COLORREF.
bool ParseColor(const std::wstring& text, uint32_t& colour);
