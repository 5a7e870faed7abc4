// MarkdownPathological.h - hostile Markdown inputs, shared by the pathological test and its benchmark.
//
// Each generator builds a text of about 2 MB (or the size its case names) that a naive Markdown reader
// handles in quadratic time or with deep recursion.
#pragma once

#include <string>
#include <vector>

struct PathologicalCase {
    const char* name;
    std::wstring text;
};

inline std::wstring RepeatText(const std::wstring& piece, size_t times) {
    std::wstring out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

inline std::vector<PathologicalCase> MakePathologicalCases() {
    std::vector<PathologicalCase> cases;
    cases.push_back({"100000 nested '>'", RepeatText(std::wstring(100000, L'>') + L" a\n", 20)});
    cases.push_back({"100000 nested list markers", RepeatText(RepeatText(L"- ", 100000) + L"a\n", 10)});
    cases.push_back({"100000 nested ordered markers", RepeatText(RepeatText(L"1. ", 100000) + L"a\n", 7)});
    cases.push_back({"50000 '[' openers", RepeatText(std::wstring(50000, L'[') + L"\n\n", 40)});
    cases.push_back({"50000 '![' openers", RepeatText(RepeatText(L"![", 50000) + L"\n\n", 20)});
    cases.push_back({"alternating '*' and '_'", RepeatText(L"*_", 1000000)});
    cases.push_back({"'*a **a' repeated", RepeatText(L"*a **a ", 300000)});
    {
        std::wstring text;
        for (size_t i = 0; i < 30000; ++i) text += std::wstring(1 + i / 230, L'`') + L"a";
        cases.push_back({"30000 unclosed backtick runs of growing length", std::move(text)});
    }
    {
        std::wstring definitions, uses;
        for (int i = 0; i < 50000; ++i) {
            std::wstring n = std::to_wstring(i);
            definitions += L"[l" + n + L"]: /u" + n + L"\n";
            uses += L"[l" + n + L"] ";
        }
        cases.push_back({"50000 link reference definitions and uses", definitions + L"\n" + uses});
    }
    cases.push_back({"20000 unclosed '<div>' in one HTML block", RepeatText(L"<div>\n", 20000)});
    cases.push_back({"20000 unclosed '<div>' blocks", RepeatText(L"<div>\n\n", 20000) + L"x"});
    cases.push_back({"20000 unclosed '<div>' inline", L"x " + RepeatText(L"<div>", 20000)});
    cases.push_back({"unclosed HTML comment at the start", L"<!--\n" + RepeatText(L"a <!-- b *c* [d](e)\n", 100000)});
    cases.push_back({"unclosed comments inline", L"x " + RepeatText(L"<!-- a ", 300000)});
    cases.push_back({"20000 headings with the same text", RepeatText(L"# a\n", 20000)});
    cases.push_back({"50000 open link destinations", RepeatText(L"[a](<b ", 50000) + L"\n\n" + RepeatText(L"[a](b ", 50000)});
    cases.push_back({"nested brackets and parentheses", std::wstring(500000, L'[') + std::wstring(500000, L']') +
                                                             std::wstring(500000, L'(') + std::wstring(500000, L')')});
    cases.push_back({"wide table header with one-cell rows",
                     RepeatText(L"|a", 200000) + L"\n" + RepeatText(L"|-", 200000) + L"\n" + RepeatText(L"x\n", 400000)});
    cases.push_back({"100000 table rows", L"| a | b |\n| - | - |\n" + RepeatText(L"| c | d |\n", 100000)});
    cases.push_back({"50000 footnote definitions and references",
                     RepeatText(L"x[^a]\n\n", 20000) + RepeatText(L"[^a]: y [^a]\n", 50000)});
    cases.push_back({"100000 unclosed '<b>' in one paragraph", L"x" + RepeatText(L"<b>a", 100000)});
    {
        // At every level of quote nesting an HTML block leaves 100 elements open around what follows.
        std::wstring text, divs = RepeatText(L"<div>", 100);
        for (size_t i = 0; i < 70; ++i) {
            std::wstring prefix(i, L'>');
            text += prefix + L" " + divs + L"\n" + prefix + L"\n";
        }
        cases.push_back({"open HTML elements at every quote level", RepeatText(text + L"\n\n", 20)});
    }
    return cases;
}
