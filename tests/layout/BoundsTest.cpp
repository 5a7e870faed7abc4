// The layout's bounds on hostile documents: work that grows linearly with the input (counted, not timed),
// columns that stop narrowing, paragraphs and code lines cut at their bound, allocations per document
// rather than per word, a layout that ran out of memory left consistent, and one cut at its memory
// ceiling saying so where it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <new>

#include "GdiCount.h"
#include "LayoutFixtures.h"
#include "LayoutTestSupport.h"
#include "TestSupport.h"
#include "appearance/Localize.h"
#include "document/MarkdownDocument.h"
#include "layout/BlockLayout.h"
#include "layout/CodeLayout.h"
#include "layout/LayoutInternal.h"

namespace {

std::atomic<int64_t> gAllocations{0};
std::atomic<int64_t> gLiveAllocations{0};
std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};
// The allocation count from which on every allocation fails, as when the memory has run out; -1: none.
std::atomic<int64_t> gFailFrom{-1};

void* CountedAlloc(size_t size) {
    const int64_t n = gAllocations++;
    const int64_t failFrom = gFailFrom.load();
    if (failFrom >= 0 && n >= failFrom) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) {
        ++gLiveAllocations;
        const int64_t live = gLiveBytes += int64_t(_msize(p));
        int64_t peak = gPeakBytes.load();
        while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
        }
        return p;
    }
    throw std::bad_alloc();
}

void CountedFree(void* p) {
    if (!p) return;
    --gLiveAllocations;
    gLiveBytes -= int64_t(_msize(p));
    std::free(p);
}

}  // namespace

void* operator new(size_t size) { return CountedAlloc(size); }
void* operator new[](size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }

namespace {

std::wstring Repeat(const std::wstring& piece, size_t times) {
    std::wstring out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

struct HostileShape {
    const char* name;
    bool source;  // the source view rather than the preview
    const wchar_t* language;
    std::function<std::wstring(size_t)> make;  // about n characters
};

const HostileShape kShapes[] = {
    {"a long word, then words", false, L"",
     [](size_t n) { return std::wstring(n / 2, L'w') + L" " + Repeat(L"word ", n / 10); }},
    {"words, then a long word", false, L"",
     [](size_t n) { return Repeat(L"word ", n / 10) + std::wstring(n / 2, L'w'); }},
    {"'>' x N, then 'a*' x N", false, L"",
     [](size_t n) { return std::wstring(n / 3, L'>') + Repeat(L"a*", n / 3); }},
    {"a quote nested 64 deep with emphasis", false, L"",
     [](size_t n) { return Repeat(std::wstring(64, L'>') + L" *a* b **c** d\n", n / 80); }},
    {"one long line in the source view", true, L"", [](size_t n) { return std::wstring(n, L'x'); }},
    {"minified JSON in the source view", true, L"json",
     [](size_t n) { return L"[" + Repeat(L"{\"id\":1,\"name\":\"a b\"},", n / 22) + L"{}]"; }},
};

LayoutWork LayOut(const HostileShape& shape, size_t n, Layout& layout, size_t& chars) {
    const std::wstring text = shape.make(n);
    chars = text.size();
    RenderStyle style = TestStyle();
    if (shape.source) {
        LayoutSource(layout, text, shape.language, style);
    } else {
        Document document;
        ParseMarkdownDocument(text, document);
        LayoutDocument(layout, document, style);
    }
    return layout.work;
}

TEST(LayoutBounds, WorkOnHostileShapesGrowsLinearly) {
    constexpr size_t kSize = 40000;
    for (const HostileShape& shape : kShapes) {
        SCOPED_TRACE(shape.name);
        Layout small, large;
        size_t smallChars = 0, largeChars = 0;
        const LayoutWork a = LayOut(shape, kSize, small, smallChars);
        const LayoutWork b = LayOut(shape, 2 * kSize, large, largeChars);
        ASSERT_FALSE(large.truncated);
        ASSERT_GT(large.lines.size(), small.lines.size());
        // Twice the input may cost at most 2.5 times the work of every kind.
        EXPECT_LE(b.measuredChars, 2.5 * a.measuredChars) << a.measuredChars << " then " << b.measuredChars;
        EXPECT_LE(b.measurements, 2.5 * a.measurements) << a.measurements << " then " << b.measurements;
        EXPECT_LE(b.itemsExamined, 2.5 * a.itemsExamined) << a.itemsExamined << " then " << b.itemsExamined;
        // And each character is handed to GDI a few times at most, not once per line it wraps into.
        EXPECT_LE(b.measuredChars, 8 * int64_t(largeChars));
    }
}

// Every line of text inside the quote, its depth and width.
TEST(LayoutBounds, DeepNestingStopsNarrowingAtAMinimumColumn) {
    std::wstring text = std::wstring(64, L'>') + L" " + Repeat(L"abc def ", 200);
    Document document;
    ParseMarkdownDocument(text, document);
    Layout layout;
    RenderStyle style = TestStyle();
    LayoutDocument(layout, document, style);
    ASSERT_FALSE(layout.lines.empty());
    const int minimum = RoundHalfAway(kMinColumnFonts * style.fontPx);
    int widest = 0;
    for (const LayoutLine& line : layout.lines) widest = std::max(widest, line.right - line.left);
    EXPECT_GE(widest, minimum / 2) << "lines hold several words";
    EXPECT_LE(layout.lines.size(), 200u) << "not a character or a word per line";
    EXPECT_GT(layout.width, style.contentWidth) << "the column moved right past the page instead of narrowing";
}

TEST(LayoutBounds, AParagraphIsCutAtItsLineBoundAndTheNextStillShows) {
    LayoutFixture f;
    // One character per line: the word wraps into more lines than a paragraph may have.
    const int y = f.Lay({TextSpanOf(std::wstring(kMaxParagraphLines + 5, L'i'))}, 1);
    EXPECT_EQ(f.layout.lines.size(), kMaxParagraphLines);
    EXPECT_TRUE(f.layout.truncated);
    LayoutPass pass(f.layout, f.style);
    LayoutBox box;
    box.width = 500;
    ParagraphStyle body;
    EXPECT_GT(LayoutInlines(pass, {TextSpanOf(L"after")}, body, box, y, Alignment::Default), y);
    EXPECT_EQ(f.layout.lines.size(), kMaxParagraphLines + 1);
}

TEST(LayoutBounds, ACodeLineIsCutAtItsLineBoundAndTheNextStillShows) {
    Layout layout;
    RenderStyle style = TestStyle();
    style.contentWidth = 50;  // a few characters per visual line
    const std::wstring text = std::wstring(12 * kMaxParagraphLines, L'x') + L"\nafter";
    LayoutSource(layout, text, L"", style);
    ASSERT_EQ(layout.lines.size(), kMaxParagraphLines + 1) << "the line after the cut one ends it, without a notice";
    EXPECT_TRUE(layout.truncated);
    const LayoutLine& last = layout.lines.back();
    ASSERT_EQ(last.runCount, 1);
    const ::Run& run = layout.runs[size_t(layout.textRunOrder[size_t(last.firstRun)])];
    EXPECT_EQ(RunText(layout, run), L"after");
    EXPECT_EQ(last.top, layout.lines[layout.lines.size() - 2].bottom);
}

TEST(LayoutBounds, ParagraphsAllocatePerDocumentNotPerWord) {
    Document document;
    for (int i = 0; i < 2000; ++i) {
        Block& paragraph = document.root.AppendChild(BlockKind::Paragraph);
        paragraph.AddSpan(L"Some words of a paragraph that wraps ", 0, -1);
        paragraph.AddSpan(L"bold", SpanStyle::Bold, -1);
        paragraph.AddSpan(L" and a link " + std::to_wstring(i) + L" and more words to wrap", 0, 0);
    }
    RenderStyle style = TestStyle();
    style.contentWidth = 200;
    Layout layout;
    LayoutDocument(layout, document, style);  // the first layout grows the buffers
    const int64_t before = gAllocations.load();
    LayoutDocument(layout, document, style);
    const int64_t allocations = gAllocations.load() - before;
    EXPECT_GT(layout.lines.size(), 6000u);
    EXPECT_LT(allocations, 400) << "about 40,000 words and 6,000 lines were laid out";
}

TEST(LayoutBounds, APartialLayoutIsSettledConsistent) {
    Layout layout;
    layout.text = L"ab\n";
    layout.runs.resize(2);
    layout.runs[0].textStart = 0;
    layout.runs[0].textLength = 2;
    layout.runs[0].rect = {0, 0, 30, 20};
    layout.runs[1].rect = {0, 20, 90, 45};  // a placeholder never completed
    layout.textRunOrder = {0, 1, 2};        // run 2 was never made
    layout.lines.resize(2);
    layout.lines[0] = {0, 20, 0, 30, 15, 0, 1, 0};
    layout.lines[1] = {20, 40, 0, 10, 35, 1, 2, 2};
    SettlePartialLayout(layout);
    EXPECT_TRUE(layout.truncated);
    ASSERT_EQ(layout.lines.size(), 1u) << "the line whose runs were not all made is dropped";
    EXPECT_EQ(layout.textRunOrder.size(), 1u);
    EXPECT_EQ(layout.width, 90);
    EXPECT_EQ(layout.height, 45);
}

// Memory running out part-way through laying out a real document, at each of its allocations: the layout
// keeps what it laid out so far, flagged truncated and consistent, paints it, and gives back every allocation and font.
TEST(LayoutBounds, RunningOutOfMemoryKeepsWhatWasLaidOut) {
    const std::string fixture = ReadTestData("layout/every-block.md");
    ASSERT_FALSE(fixture.empty());
    const std::wstring text(fixture.begin(), fixture.end());
    Document document;
    ParseMarkdownDocument(text, document);
    const RenderStyle style = TestStyle();
    const std::wstring language = L"markdown";
    Canvas canvas(700, 400);
    for (const bool source : {false, true}) {
        SCOPED_TRACE(source ? "the source view" : "the preview");
        auto layOut = [&](Layout& layout) {
            if (source)
                LayoutSource(layout, text, language, style);
            else
                LayoutDocument(layout, document, style);
        };
        size_t wholeLines = 0;
        int64_t total = 0;
        {
            Layout whole;
            layOut(whole);  // the first layout also fills what lives on (caches, tables of the highlighter)
            const int64_t before = gAllocations.load();
            layOut(whole);
            total = gAllocations.load() - before;
            wholeLines = whole.lines.size();
            ASSERT_FALSE(whole.truncated);
            // Wine keeps some objects it makes on a first use (fonts realised by a first paint).
            whole.Paint(canvas.dc, 0, 0, RECT{0, 0, canvas.width, canvas.height}, 0, int(whole.text.size()), -1, 0);
        }
        const int gdiBefore = CountGdiObjects();
        size_t previousLines = 0;
        for (int64_t failFrom = 0; failFrom < total; ++failFrom) {
            SCOPED_TRACE("allocations from " + std::to_string(failFrom) + " of " + std::to_string(total) + " fail");
            const int64_t liveBefore = gLiveAllocations.load();
            {
                Layout layout;
                auto failingLayOut = [&] {
                    struct Failing {
                        explicit Failing(int64_t from) { gFailFrom = gAllocations.load() + from; }
                        ~Failing() { gFailFrom = -1; }
                    } failing(failFrom);
                    layOut(layout);
                };
                EXPECT_NO_THROW(failingLayOut());
                EXPECT_TRUE(layout.truncated);
                EXPECT_LT(layout.lines.size(), wholeLines);
                EXPECT_GE(layout.lines.size(), previousLines) << "a later failure keeps at least as much";
                previousLines = layout.lines.size();
                // Every line's runs were made and slice the text; the size covers the lines.
                for (const LayoutLine& line : layout.lines) {
                    ASSERT_GE(line.firstRun, 0);
                    ASSERT_LE(size_t(line.firstRun) + size_t(line.runCount), layout.textRunOrder.size());
                    EXPECT_LE(line.bottom, layout.height);
                }
                for (int index : layout.textRunOrder) {
                    ASSERT_GE(index, 0);
                    ASSERT_LT(size_t(index), layout.runs.size());
                    const ::Run& run = layout.runs[size_t(index)];
                    EXPECT_LE(size_t(run.textStart) + size_t(run.textLength), layout.text.size());
                }
                layout.Paint(canvas.dc, 0, 0, RECT{0, 0, canvas.width, canvas.height}, 0, int(layout.text.size()), -1,
                             0);
                layout.HitTestText(50, 50);
                layout.HitTestLink(50, 50);
            }
            EXPECT_EQ(gLiveAllocations.load(), liveBefore) << "the layout gave back what it took";
            EXPECT_EQ(CountGdiObjects(), gdiBefore);
        }
        EXPECT_GT(previousLines, 0u) << "the latest failure kept some lines";
    }
}

namespace {

void PublishLanguage(bool german) {
    EnsureLanguageLoaded();
    std::lock_guard<std::mutex> lock(languageMutex);
    PublishStringTable(std::make_unique<StringTable>(), german);
}

int WordsOf(const std::wstring& text) {
    int words = 0;
    bool inWord = false;
    for (wchar_t c : text) {
        const bool wordChar = std::iswalnum(wint_t(c)) || c > 0x058F;
        words += wordChar && !inWord;
        inWord = wordChar;
    }
    return words;
}

}  // namespace

// A layout that reaches its memory ceiling stops at a block, line or row, and ends with a notice that says
// so, in the interface language, below everything else; its text, which find searches, and its word count,
// which the status bar shows, hold what it shows and no more; and it allocated no more than it counted.
TEST(LayoutBounds, ACutLayoutSaysSoWhereItEndsAndCountsWhatItShows) {
    std::wstring list, table = L"| name | words here |\n|---|---|\n", source;
    for (int i = 0; i < 20000; ++i) {
        list += L"- item" + std::to_wstring(i) + L" words here\n";
        table += L"| cell" + std::to_wstring(i) + L" | words here |\n";
        source += L"line" + std::to_wstring(i) + L" of code\n";
    }
    const struct {
        const char* name;
        const std::wstring& text;
        bool source;
        const wchar_t* last;  // a word of the last block, which the cut leaves out
    } kDocuments[] = {
        {"list", list, false, L"item19999"}, {"table", table, false, L"cell19999"},
        {"source view", source, true, L"line19999"},
    };
    const struct {
        bool german;
        const wchar_t* notice;
    } kLanguages[] = {
        {false, L"The document is too large to be shown whole: the view ends here."},
        {true, L"Das Dokument ist zu gro\u00DF, um es ganz anzuzeigen: Die Ansicht endet hier."},
    };
    constexpr size_t kCeiling = size_t(3) << 20;
    for (const auto& document : kDocuments) {
        Document parsed;
        if (!document.source) ParseMarkdownDocument(document.text, parsed);
        for (const auto& language : kLanguages) {
            SCOPED_TRACE(std::string(document.name) + (language.german ? ", German" : ", English"));
            PublishLanguage(language.german);
            Layout layout;
            layout.memoryCeiling = kCeiling;
            const int64_t liveBefore = gLiveBytes.load();
            gPeakBytes = liveBefore;
            if (document.source)
                LayoutSource(layout, document.text, L"", TestStyle());
            else
                LayoutDocument(layout, parsed, TestStyle());
            const int64_t peak = gPeakBytes.load() - liveBefore;
            ASSERT_TRUE(layout.truncated);
            // Besides the records: the highlighter's copy of a code text, and the buffers of one paragraph.
            const size_t code = document.source ? 3 * document.text.size() * sizeof(wchar_t) : 0;
            EXPECT_LT(peak, int64_t(kCeiling + code + (size_t(1) << 20)));
            EXPECT_GT(layout.lines.size(), 1000u) << "the ceiling holds thousands of lines";

            const std::wstring notice = std::wstring(language.notice) + L"\n";
            ASSERT_GE(layout.text.size(), notice.size());
            EXPECT_EQ(layout.text.substr(layout.text.size() - notice.size()), notice);
            // The notice's paragraph starts after the last LF before it (with the space after its icon).
            const int noticeStart = int(layout.text.rfind(L'\n', layout.text.size() - notice.size() - 1) + 1);
            int contentBottom = 0, noticeTop = INT_MAX, noticeBottom = 0;
            for (const LayoutLine& line : layout.lines) {
                if (line.textStart >= noticeStart) {
                    noticeTop = std::min(noticeTop, line.top);
                    noticeBottom = std::max(noticeBottom, line.bottom);
                } else {
                    contentBottom = std::max(contentBottom, line.bottom);
                }
            }
            EXPECT_GT(noticeTop, contentBottom) << "the notice stands below the last line shown";
            EXPECT_LE(noticeBottom, layout.height);

            const std::wstring shown = layout.text.substr(0, size_t(noticeStart));
            EXPECT_EQ(shown.find(document.last), std::wstring::npos);
            if (document.source) {
                EXPECT_EQ(layout.lineCount, 20000) << "the source view counts the lines of the whole text";
            } else {
                EXPECT_EQ(layout.wordCount, WordsOf(shown)) << "only the words shown are counted";
                EXPECT_LT(layout.wordCount, 3 * 20000);
            }
        }
    }
    PublishLanguage(false);
}

// A paragraph cut inside its lines keeps in the text, and counts, only the words of the lines it shows.
TEST(LayoutBounds, AParagraphCutInsideItsLinesKeepsTheTextItShows) {
    LayoutFixture f;
    auto word = [](size_t i) {
        wchar_t text[16];
        std::swprintf(text, 16, L"w%06u", unsigned(i));
        return std::wstring(text);
    };
    std::wstring words;
    for (size_t i = 0; i < kMaxParagraphLines + 100; ++i) words += word(i) + L" ";
    f.Lay({TextSpanOf(words)}, 150);  // a word a line
    ASSERT_TRUE(f.layout.truncated);
    ASSERT_EQ(f.layout.lines.size(), kMaxParagraphLines);
    const std::wstring last = word(kMaxParagraphLines - 1);
    ASSERT_GE(f.layout.text.size(), last.size() + 1);
    EXPECT_EQ(f.layout.text.substr(f.layout.text.size() - last.size() - 2), last + L" \n");
    EXPECT_EQ(f.layout.wordCount, int64_t(kMaxParagraphLines));
}

// The buffers of a big paragraph or file are not held beside the finished layout, which the viewer keeps.
TEST(LayoutBounds, AFinishedLayoutKeepsNoReusableBuffers) {
    const std::wstring words = Repeat(L"*a* word ", 20000);
    for (bool source : {false, true}) {
        SCOPED_TRACE(source ? "source view" : "preview");
        Layout layout;
        if (source) {
            LayoutSource(layout, words, L"markdown", TestStyle());
        } else {
            Document document;
            ParseMarkdownDocument(words, document);
            LayoutDocument(layout, document, TestStyle());
        }
        ASSERT_GT(layout.runs.size(), 20000u);
        const LayoutScratch& scratch = *layout.scratch;
        EXPECT_EQ(scratch.paragraph.items.capacity(), 0u);
        EXPECT_EQ(scratch.paragraph.text.capacity(), std::wstring().capacity());
        EXPECT_EQ(scratch.spans.capacity(), 0u);
        EXPECT_EQ(scratch.lineItems.capacity(), 0u);
        EXPECT_EQ(scratch.codePieces.capacity(), 0u);
    }
}

// The counts of one pass over the tree are those of counting each block's own tree, which deep nesting
// would repeat at every level.
TEST(LayoutBounds, OnePassCountsTheDirectionsOfEveryNestedBlock) {
    Document document;
    ParseMarkdownDocument(L"> \u05e9\u05dc\u05d5\u05dd a\n>\n> - b \u05e2\u05d5\u05dc\u05dd\n>   > c d e\n\n"
                          L"- `\u05d0` x\n- ```\n  \u05d1\u05d2\n  ```\n\n| \u05d0 | b |\n|---|---|\n| c | d |\n",
                          document);
    std::vector<BlockDirections> table;
    CountTreeDirections(document.root, table);
    EXPECT_EQ(table.size(), 6u) << "the root, two quotes, two lists and a table";
    for (const BlockDirections& entry : table) {
        DirectionCounter alone;
        alone.CountBlock(*entry.block);
        SCOPED_TRACE(int(entry.block->kind));
        EXPECT_EQ(entry.counter.rtlWords, alone.rtlWords);
        EXPECT_EQ(entry.counter.ltrWords, alone.ltrWords);
        EXPECT_EQ(entry.counter.firstStrong, alone.firstStrong);
    }
}

// Uniscribe is given room for far fewer items than characters at first; a paragraph whose direction
// changes at every word needs more, and still gets the level of every character.
TEST(LayoutBounds, ItemisationGrowsItsRoomForAParagraphOfDirectionChanges) {
    LayoutFixture f;
    const std::wstring text = Repeat(L"\u05d0\u05d1 cd ", 300);
    LayoutPass pass(f.layout, f.style);
    Paragraph paragraph;
    BuildParagraph(pass, {TextSpanOf(text)}, ParagraphStyle(), LayoutBox(), paragraph);
    int hebrew = 0, latin = 0;
    for (const LayoutItem& item : paragraph.items) {
        const wchar_t first = paragraph.text[size_t(item.start)];
        if (first == L' ') continue;
        const bool rtl = IsRtlChar(first);
        (rtl ? hebrew : latin)++;
        EXPECT_EQ(item.bidiLevel & 1, rtl ? 1 : 0) << "item at " << item.start;
    }
    EXPECT_EQ(hebrew, 300);
    EXPECT_EQ(latin, 300);
}

}  // namespace
