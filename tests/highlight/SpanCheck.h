// SpanCheck.h - the shared checks of highlighter output: the order rule and compact expected tables.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "highlight/Highlight.h"

// One row of an expected table, with the same three fields as HighlightSpan, so a test can list
// its spans as brace lists such as {0, 6, tc::Kw}.
struct ExpectedSpan {
    size_t start;
    size_t length;
    TokenClass tokenClass;
};

namespace tc {
// Short aliases, used only to keep expected tables to one line per span.
constexpr TokenClass Kw = TokenClass::Keyword;
constexpr TokenClass Str = TokenClass::String;
constexpr TokenClass Com = TokenClass::Comment;
constexpr TokenClass Num = TokenClass::Number;
constexpr TokenClass Typ = TokenClass::Type;
constexpr TokenClass Tag = TokenClass::Tag;
constexpr TokenClass Att = TokenClass::Attribute;
constexpr TokenClass Hd = TokenClass::Heading;
constexpr TokenClass Em = TokenClass::Emphasis;
constexpr TokenClass Cod = TokenClass::Code;
constexpr TokenClass Lnk = TokenClass::Link;
constexpr TokenClass Pun = TokenClass::Punctuation;
constexpr TokenClass Ins = TokenClass::Inserted;
constexpr TokenClass Del = TokenClass::Deleted;
}  // namespace tc

// Returns the name stored at the class's numeric value, so the list must stay in the enum's order;
// value 0 and any value past the last entry both give "?".
inline const char* TokenClassName(TokenClass c) {
    static const char* const kNames[] = {"?",    "Keyword", "String",      "Comment",  "Number",
                                         "Type", "Tag",     "Attribute",   "Heading",  "Emphasis",
                                         "Code", "Link",    "Punctuation", "Inserted", "Deleted"};
    unsigned v = static_cast<unsigned>(c);
    return v < sizeof(kNames) / sizeof(kNames[0]) ? kNames[v] : "?";
}

// Copies the span's characters as ASCII for failure messages: a newline becomes the two characters
// \n and any character from 128 up becomes '?'. The loop stops at the end of the text, so a span
// that runs past it still prints. Example: L"a\nb" gives a\nb.
inline std::string Narrow(const std::wstring& text, size_t start, size_t length) {
    std::string out;
    for (size_t k = start; k < start + length && k < text.size(); ++k) {
        wchar_t c = text[k];
        out += c == L'\n' ? std::string("\\n") : c < 128 ? std::string(1, static_cast<char>(c)) : std::string("?");
    }
    return out;
}

// Prints one line per span, for example "  {0, 6, Keyword} 'return'", so a mismatch can be read
// against the text.
inline std::string DumpSpans(const std::wstring& text, const std::vector<HighlightSpan>& spans) {
    std::string out;
    for (const HighlightSpan& s : spans) {
        out += "  {" + std::to_string(s.start) + ", " + std::to_string(s.length) + ", " + TokenClassName(s.tokenClass) +
               "} '" + Narrow(text, s.start, s.length) + "'\n";
    }
    return out;
}

// The order rule: every span lies in the text, is not empty and has a class; spans ascend without
// overlap. With tablePipes, a Punctuation span over a single '|' may come ahead of its line's other
// spans and lie inside one of them: the pipes and the other spans must each ascend on their own.
inline std::string OrderRuleViolation(const std::wstring& text, const std::vector<HighlightSpan>& spans,
                                      bool tablePipes) {
    // Each holds the end of the last span in its own sequence. Starting at 0 lets the first span
    // begin anywhere.
    size_t endOther = 0;
    size_t endPipe = 0;
    for (size_t k = 0; k < spans.size(); ++k) {
        const HighlightSpan& s = spans[k];
        unsigned cls = static_cast<unsigned>(s.tokenClass);
        // The length is compared with size minus start only after start is known to be within the
        // text, so the check cannot overflow. Class 0 counts as having no class.
        if (s.length == 0 || s.start > text.size() || s.length > text.size() - s.start || cls < 1 || cls > 14) {
            return "span " + std::to_string(k) + " is empty, outside the text or without a class";
        }
        bool pipe = tablePipes && s.tokenClass == TokenClass::Punctuation && s.length == 1 && text[s.start] == L'|';
        size_t& end = pipe ? endPipe : endOther;
        // Example with tablePipes: {5, 1, Pun} over '|' and then {0, 10, Str}. The pipe moves
        // endPipe to 6, and the string is checked only against endOther, which is 0, so the pair
        // passes. Without tablePipes the string starts at 0, which is below 6, and the pair is
        // reported.
        if (s.start < end) return "span " + std::to_string(k) + " starts before the end of the one before";
        end = s.start + s.length;
    }
    // An empty string means no rule is broken; ExpectSpans compares against "".
    return "";
}

inline void ExpectSpans(const std::wstring& text, const std::vector<HighlightSpan>& actual,
                        const std::vector<ExpectedSpan>& expected, bool tablePipes = false) {
    // This is an EXPECT, so a broken order rule is reported and the table comparison still runs.
    EXPECT_EQ(OrderRuleViolation(text, actual, tablePipes), "") << DumpSpans(text, actual);
    // Equal sizes are required first; the loop then stops at the first field that differs.
    bool same = actual.size() == expected.size();
    for (size_t k = 0; same && k < actual.size(); ++k) {
        same = actual[k].start == expected[k].start && actual[k].length == expected[k].length &&
               actual[k].tokenClass == expected[k].tokenClass;
    }
    // This copy of the expected table exists only so it prints in the same format as the actual
    // spans.
    std::vector<HighlightSpan> want;
    for (const ExpectedSpan& e : expected)
        want.push_back(HighlightSpan{e.start, e.length, e.tokenClass});
    EXPECT_TRUE(same) << "actual:\n" << DumpSpans(text, actual) << "expected:\n" << DumpSpans(text, want);
}
