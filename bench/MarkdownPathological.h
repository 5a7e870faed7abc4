// MarkdownPathological.h - hostile inputs for the readers, shared by the pathological tests and their
// benchmark.
//
// Each shape builds a text from a repeat count n; at its default count the text is about 1 to 2 MB, which
// a reader that is quadratic on the shape (or recursive on its nesting) cannot finish in time. The
// benchmark times every shape at n and 2n; the tests bound the work the readers do on them per input unit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Which reader a shape is for: the whole Markdown reader, or the HTML conversion alone (as notebook
// text/html outputs reach it).
enum class PathologicalReader { Markdown, Html };

// One hostile input: make builds its text from a repeat count, and reader picks whether the text
// goes to the Markdown reader or to the HTML conversion alone.
struct PathologicalShape {
    const char* name;
    PathologicalReader reader;
    size_t n;  // the default repeat count
    std::wstring (*make)(size_t n);
};

// Reserves the exact final size, so the loop never grows the string; a times of 0 gives an empty
// string.
inline std::wstring RepeatText(const std::wstring& piece, size_t times) {
    std::wstring out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// One line of prose with the inline markup real paragraphs use, different from line to line.
inline std::wstring MarkupProseLine(size_t i) {
    // k makes every line's code, link destination and reference label differ. Only some r labels
    // are defined by the shape that uses this line, so the other references find no definition.
    std::wstring k = std::to_wstring(i);
    return L"Some *emphasis " + k + L"* and **strong** words, `code " + k + L"` and a [link](https://example.com/" +
           k + L" \"title\") or [ref][r" + k + L"], _under_ ~~gone~~ <b>tag</b> &amp; more.\n";
}

// Built once, on the first call, as a function-local static; every later call returns the same
// vector.
inline const std::vector<PathologicalShape>& PathologicalShapes() {
    using R = PathologicalReader;
    // Each lambda captures nothing, so it converts to the plain function pointer that make holds.
    static const std::vector<PathologicalShape> shapes = {
        {"nested '>'", R::Markdown, 20,
         [](size_t n) { return RepeatText(std::wstring(100000, L'>') + L" a\n", n); }},
        {"nested list markers", R::Markdown, 10, [](size_t n) { return RepeatText(RepeatText(L"- ", 100000) + L"a\n", n); }},
        {"nested ordered markers", R::Markdown, 7,
         [](size_t n) { return RepeatText(RepeatText(L"1. ", 100000) + L"a\n", n); }},
        {"'[' openers", R::Markdown, 40, [](size_t n) { return RepeatText(std::wstring(50000, L'[') + L"\n\n", n); }},
        {"'![' openers", R::Markdown, 20, [](size_t n) { return RepeatText(RepeatText(L"![", 50000) + L"\n\n", n); }},
        {"one paragraph of '[' openers", R::Markdown, 1000000, [](size_t n) { return std::wstring(n, L'['); }},
        {"alternating '*' and '_'", R::Markdown, 1000000, [](size_t n) { return RepeatText(L"*_", n); }},
        {"'*a **a' repeated", R::Markdown, 300000, [](size_t n) { return RepeatText(L"*a **a ", n); }},
        {"'*a ' openers, then '_a*_ ' closers", R::Markdown, 100000,
         [](size_t n) { return RepeatText(L"*a ", n) + RepeatText(L"_a*_ ", n); }},
        {"'**a ' openers, then '_a*_ ' closers", R::Markdown, 100000,
         [](size_t n) { return RepeatText(L"**a ", n) + RepeatText(L"_a*_ ", n); }},
        {"'~a ' openers, then '_a~~_ ' closers", R::Markdown, 100000,
         [](size_t n) { return RepeatText(L"~a ", n) + RepeatText(L"_a~~_ ", n); }},
        {"unclosed backtick runs of growing length", R::Markdown, 30000,
         [](size_t n) {
             std::wstring text;
             // Run length is 1 + i / 230, so each length appears 230 times in a row; at the
             // default n of 30000 the runs grow from 1 to 131 backticks.
             for (size_t i = 0; i < n; ++i) text += std::wstring(1 + i / 230, L'`') + L"a";
             return text;
         }},
        {"link reference definitions and uses", R::Markdown, 50000,
         [](size_t n) {
             // All definitions come first, one per line, then a blank line and a single paragraph
             // that uses every label once; at n = 50000 that is 50000 of each.
             std::wstring definitions, uses;
             for (size_t i = 0; i < n; ++i) {
                 std::wstring k = std::to_wstring(i);
                 definitions += L"[l" + k + L"]: /u" + k + L"\n";
                 uses += L"[l" + k + L"] ";
             }
             return definitions + L"\n" + uses;
         }},
        {"one paragraph of prose full of markup", R::Markdown, 10000,
         [](size_t n) {
             std::wstring text;
             for (size_t i = 0; i < n; ++i) text += MarkupProseLine(i);
             // The prose ends in a newline, so the first definition follows a blank line. Only
             // every seventh label is defined: at n = 10000, labels r0, r7 and so on up to r9996,
             // 1429 in all.
             for (size_t i = 0; i < n; i += 7) text += L"\n[r" + std::to_wstring(i) + L"]: /ref";
             return text;
         }},
        {"unclosed '<div>' in one HTML block", R::Markdown, 20000, [](size_t n) { return RepeatText(L"<div>\n", n); }},
        {"unclosed '<div>' blocks", R::Markdown, 20000, [](size_t n) { return RepeatText(L"<div>\n\n", n) + L"x"; }},
        {"unclosed '<div>' inline", R::Markdown, 20000, [](size_t n) { return L"x " + RepeatText(L"<div>", n); }},
        {"'<a x=' in an HTML block", R::Markdown, 200000, [](size_t n) { return L"<div>\n" + RepeatText(L"<a x=", n); }},
        {"'<a b' in an HTML block", R::Markdown, 200000, [](size_t n) { return L"<div>\n" + RepeatText(L"<a b", n); }},
        {"'<ax=' without spaces in an HTML block", R::Markdown, 200000,
         [](size_t n) { return L"<div>\n" + RepeatText(L"<ax=", n); }},
        {"'<a x=1 y' in an HTML block", R::Markdown, 100000,
         [](size_t n) { return L"<div>\n" + RepeatText(L"<a x=1 y", n); }},
        {"'<a x=\"' and '<a y='' in an HTML block", R::Markdown, 100000,
         [](size_t n) { return L"<div>\n" + RepeatText(L"<a x=\"<a y='", n); }},
        {"'<a x=' as HTML", R::Html, 200000, [](size_t n) { return RepeatText(L"<a x=", n); }},
        {"'<a b' as HTML", R::Html, 200000, [](size_t n) { return RepeatText(L"<a b", n); }},
        {"'<pre><a x=' as HTML", R::Html, 200000, [](size_t n) { return L"<pre>" + RepeatText(L"<a x=", n); }},
        {"unclosed '<script>' as HTML", R::Html, 200000, [](size_t n) { return RepeatText(L"<script>", n); }},
        {"unclosed HTML comment at the start", R::Markdown, 100000,
         [](size_t n) { return L"<!--\n" + RepeatText(L"a <!-- b *c* [d](e)\n", n); }},
        {"unclosed comments inline", R::Markdown, 300000, [](size_t n) { return L"x " + RepeatText(L"<!-- a ", n); }},
        {"headings with the same text", R::Markdown, 20000, [](size_t n) { return RepeatText(L"# a\n", n); }},
        {"one paragraph of text around empty links", R::Markdown, 100000,
         [](size_t n) { return RepeatText(L"a [](u) ", n); }},
        {"open link destinations", R::Markdown, 50000,
         [](size_t n) { return RepeatText(L"[a](<b ", n) + L"\n\n" + RepeatText(L"[a](b ", n); }},
        {"nested brackets and parentheses", R::Markdown, 500000,
         [](size_t n) {
             // n of each bracket in four solid runs: at the default n of 500000, two million units
             // with no other text.
             return std::wstring(n, L'[') + std::wstring(n, L']') + std::wstring(n, L'(') + std::wstring(n, L')');
         }},
        {"wide table header with one-cell rows", R::Markdown, 200000,
         [](size_t n) { return RepeatText(L"|a", n) + L"\n" + RepeatText(L"|-", n) + L"\n" + RepeatText(L"x\n", 2 * n); }},
        {"table rows", R::Markdown, 100000,
         [](size_t n) { return L"| a | b |\n| - | - |\n" + RepeatText(L"| c | d |\n", n); }},
        {"footnote definitions and references", R::Markdown, 50000,
         [](size_t n) { return RepeatText(L"x[^a]\n\n", n * 2 / 5) + RepeatText(L"[^a]: y [^a]\n", n); }},
        {"unclosed '<b>' in one paragraph", R::Markdown, 100000, [](size_t n) { return L"x" + RepeatText(L"<b>a", n); }},
        {"open HTML elements at every quote level", R::Markdown, 20,
         [](size_t n) {
             // At every level of quote nesting an HTML block leaves 100 elements open around what follows.
             std::wstring text, divs = RepeatText(L"<div>", 100);
             // Levels 0 to 69: each puts its 100 divs after a prefix of i '>' marks, then a line
             // holding only that prefix (an empty line at level 0). The whole pattern is repeated
             // n times, with blank lines between the copies.
             for (size_t i = 0; i < 70; ++i) {
                 std::wstring prefix(i, L'>');
                 text += prefix + L" " + divs + L"\n" + prefix + L"\n";
             }
             return RepeatText(text + L"\n\n", n);
         }},
    };
    return shapes;
}
