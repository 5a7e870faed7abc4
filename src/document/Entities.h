// Entities.h - character references ("&amp;", "&#169;", "&#x2192;") in Markdown and HTML text.
//
// Follows the character reference rules of CommonMark 0.31.2: every name of HTML5's list (and "nbhy", the
// non-breaking hyphen) is known, some of them giving two characters. A reference is only decoded with its
// closing ";", the legacy forms of HTML without it are not.
#pragma once

#include <string>
#include <string_view>

// Decodes the body of one reference (the text between "&" and ";"). On success appends the character to
// out and returns true; otherwise appends nothing.
bool LookupEntity(std::wstring_view body, std::wstring& out);

// Replaces every decodable reference in the text.
std::wstring DecodeEntities(std::wstring_view text);
// The same appended to out, which a caller reuses: a text without '&' is only copied.
void AppendDecodedEntities(std::wstring_view text, std::wstring& out);

// Removes Markdown backslash escapes and replaces references (link destinations, titles, info strings).
std::wstring UnescapeMarkdown(std::wstring_view text);
// The same into out, whose memory is reused (the text must not be a view of out).
void AssignUnescapedMarkdown(std::wstring_view text, std::wstring& out);
