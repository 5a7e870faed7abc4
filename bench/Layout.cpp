// Lays out a long document of ordinary paragraphs (about 1 MB of text) again and again, as every resize and
// every expand or collapse does, and reports the time of one layout.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "layout/LineBreak.h"

namespace {

const wchar_t* const kWords[] = {
    L"the",     L"layout",  L"breaks", L"every", L"paragraph", L"into", L"lines", L"of",  L"runs",  L"and",
    L"measures", L"words",  L"with",   L"fonts", L"Uniscribe", L"orders", L"right-to-left", L"text", L"while",
    L"Lister",  L"shows",   L"a",      L"document", L"whose",  L"sentences", L"wrap", L"at", L"spaces", L"2024,",
    L"README.md", L"(see",  L"notes)", L"quickly.", L"Markdown", L"headings", L"tables", L"lists", L"in",
};

// Builds one inline span; the defaults, style 0 and link -1, are what every plain-text span here
// takes, while a styled word gets link 0 only when its pick is 5.
InlineSpan Span(const std::wstring& text, int32_t style = 0, int32_t link = -1) {
    InlineSpan span;
    span.text = text;
    span.style = style;
    span.link = link;
    return span;
}

struct Para {
    SpanList spans;
};

// Appends paragraphs until chars reaches targetChars, so the last paragraph may go past it. Only
// the plain spans are counted: a styled word adds nothing to chars, so the figure (and the MB/s
// printed from it) is somewhat below the real text size. The seed is fixed, so every run lays out
// the same document.
std::vector<Para> MakeDocument(size_t targetChars, size_t& chars) {
    std::vector<Para> doc;
    chars = 0;
    unsigned seed = 12345;
    // A linear congruential step that returns bits 16 to 30 of the new state, a value from 0 to
    // 32767.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    while (chars < targetChars) {
        Para p;
        // Two to six sentences per paragraph, and below, 8 to 21 words per sentence.
        const int sentences = 2 + int(next() % 5);
        for (int s = 0; s < sentences; ++s) {
            std::wstring plain;
            const int words = 8 + int(next() % 14);
            for (int w = 0; w < words; ++w) {
                // pick decides the word's kind: 0 to 5 (six in a hundred) make a styled span, with
                // 0 and 1 bold, 2 and 3 code, 4 and 5 italic.
                const unsigned pick = next() % 100;
                std::wstring word = kWords[next() % (sizeof(kWords) / sizeof(kWords[0]))];
                if (pick < 6) {
                    // The plain text so far is closed with a space before the styled word gets its
                    // own span; plain then restarts as a single space, so the next word stays
                    // apart from it.
                    if (!plain.empty()) p.spans.push_back(Span(plain + L" "));
                    plain.clear();
                    const int32_t style = pick < 2 ? SpanStyle::Bold : pick < 4 ? SpanStyle::Code : SpanStyle::Italic;
                    p.spans.push_back(Span(word, style, pick == 5 ? 0 : -1));
                    plain = L" ";
                } else {
                    // A space goes in only when plain does not already end in one, as it does
                    // right after a styled word.
                    if (!plain.empty() && plain.back() != L' ') plain += L' ';
                    plain += word;
                }
            }
            plain += L". ";
            chars += plain.size();
            p.spans.push_back(Span(plain));
        }
        doc.push_back(std::move(p));
    }
    return doc;
}

}  // namespace

int main() {
    size_t chars = 0;
    const std::vector<Para> doc = MakeDocument(1000000, chars);
    Layout layout;
    RenderStyle style;
    constexpr int kRounds = 5;
    // Each width is timed over five full layouts, each starting from a cleared layout with its
    // faces set again, and the best time is kept. Lines are taken from the last round.
    for (int width : {500, 900, 1600}) {
        double best = 1e30;
        size_t lines = 0;
        for (int round = 0; round < kRounds; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            layout.Clear();
            layout.SetFaces(style);
            LayoutPass pass(layout, style);
            LayoutBox box;
            box.width = width;
            ParagraphStyle body;
            int y = 0;
            // Each paragraph starts 10 px below the y that LayoutInlines returns for the one
            // before it.
            for (const Para& p : doc) y = LayoutInlines(pass, p.spans, body, box, y, Alignment::Default) + 10;
            auto t1 = std::chrono::steady_clock::now();
            best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
            lines = layout.lines.size();
        }
        std::printf("layout of %zu paragraphs, %.2f MB of text, width %d: %zu lines, %zu runs, best of %d: %.1f ms "
                    "(%.1f MB/s)\n",
                    doc.size(), chars / 1e6, width, lines, layout.runs.size(), kRounds, best,
                    chars / 1e6 / (best / 1000.0));
    }
    // A word of a megabyte, as a file without spaces gives, is cut into one part per line.
    const SpanList word = {Span(std::wstring(1000000, L'w'))};
    // Timed once, with no best of several rounds.
    auto t0 = std::chrono::steady_clock::now();
    layout.Clear();
    layout.SetFaces(style);
    LayoutPass pass(layout, style);
    LayoutBox box;
    box.width = 900;
    LayoutInlines(pass, word, ParagraphStyle(), box, 0, Alignment::Default);
    auto t1 = std::chrono::steady_clock::now();
    std::printf("layout of one 1 MB word, width 900: %zu lines, %.1f ms\n", layout.lines.size(),
                std::chrono::duration<double, std::milli>(t1 - t0).count());
    return 0;
}
