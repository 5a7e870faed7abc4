/*
 * Tests the layout record and its helpers: the defaults of Run, RenderStyle and Layout, and how
 * LayoutPass rounds the base font. Further tests cover the face names SetFaces picks, GetFont's
 * font store with its bound on GDI objects, the width cache of MeasureText, and XAtOffset's x
 * within a run. Others check that Clear and destruction leave no fonts or device context behind.
 * The second half drives ChunkedVector, whose elements sit in chunks that double in size up to a
 * largest size and are kept across clear; it also checks that a new LayoutSource writes its runs
 * into the previous layout's chunks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GdiCount.h"
#include "layout/ChunkedVector.h"
#include "layout/CodeLayout.h"
#include "layout/Layout.h"

namespace {

// Counts the live copies, so that a test sees every element destroyed once.
struct Counted {
    // Raised by every construction, copies included, and lowered by every destruction, so it
    // equals the number of Counted objects alive at any moment.
    static inline int live = 0;
    int value = 0;
    Counted(int v = 0) : value(v) { ++live; }
    Counted(const Counted& other) : value(other.value) { ++live; }
    ~Counted() { --live; }
};

struct FreshLayout {
    Layout layout;
    RenderStyle style;
    // SetFaces runs first so that every test's GetFont calls find face names filled in from a
    // default style.
    FreshLayout() { layout.SetFaces(style); }
};

TEST(LayoutModel, NewRecordsHoldTheirDefaults) {
    ::Run run;
    EXPECT_EQ(run.kind, RunKind::Text);
    EXPECT_EQ(run.linkId, -1);
    EXPECT_EQ(run.titleIndex, -1);
    EXPECT_EQ(run.textStart, 0);
    RenderStyle style;
    EXPECT_EQ(style.fontPx, 19.0);
    EXPECT_EQ(style.codeRatio, 0.85);
    EXPECT_EQ(style.contentWidth, 800);
    EXPECT_TRUE(style.wrap);
    EXPECT_EQ(style.images, nullptr);
    Layout layout;
    EXPECT_NE(layout.measureDC, nullptr);
    EXPECT_EQ(layout.selectedFont, -1);
}

TEST(LayoutModel, PassRoundsTheBaseFontHalfAwayFromZero) {
    Layout layout;
    RenderStyle style;
    static const struct {
        double fontPx;
        int expected;
    } kCases[] = {{19.0, 19}, {18.5, 19}, {18.49, 18}, {2.0, 6}, {6.5, 7}};
    for (const auto& c : kCases) {
        style.fontPx = c.fontPx;
        EXPECT_EQ(LayoutPass(layout, style).baseFontPx, c.expected) << c.fontPx;
    }
    // -2.5 goes to -3, away from zero rather than upward.
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
}

TEST(LayoutModel, SetFacesFallsBackToTheTextFaceForRightToLeft) {
    Layout layout;
    RenderStyle style;
    style.textFace = L"Body";
    // With no right-to-left face set, the Rtl slot takes the text face; once rtlFace is given, it
    // is used instead.
    layout.SetFaces(style);
    EXPECT_EQ(layout.faces[FaceIndex::Rtl], L"Body");
    style.rtlFace = L"Arabic";
    layout.SetFaces(style);
    EXPECT_EQ(layout.faces[FaceIndex::Rtl], L"Arabic");
    EXPECT_EQ(layout.faces[FaceIndex::Code], L"Consolas");
    EXPECT_EQ(layout.faces[FaceIndex::Icon], L"Segoe MDL2 Assets");
}

TEST(LayoutModel, GetFontMakesEachFontOnce) {
    FreshLayout f;
    // The same face, size, bold and italic return the same index; changing any one of them makes a
    // new font, four in all here.
    int a = f.layout.GetFont(0, 20, false, false);
    EXPECT_EQ(f.layout.GetFont(0, 20, false, false), a);
    int bold = f.layout.GetFont(0, 20, true, false);
    int code = f.layout.GetFont(1, 20, false, false);
    int big = f.layout.GetFont(0, 40, false, false);
    EXPECT_NE(bold, a);
    EXPECT_NE(code, a);
    EXPECT_EQ(f.layout.fonts.size(), 4u);
    const LayoutFont& small = f.layout.fonts[size_t(a)];
    const LayoutFont& large = f.layout.fonts[size_t(big)];
    EXPECT_NE(small.font, nullptr);
    EXPECT_GT(small.ascent, 0);
    EXPECT_GT(large.ascent + large.descent, small.ascent + small.descent);
    // Making fonts leaves no font selected into the measuring device context.
    EXPECT_EQ(f.layout.selectedFont, -1);
}

// Every font is a GDI object of the host's process: past the bound, the nearest made font stands in.
TEST(LayoutModel, FontsStopAtTheirBoundAndTheNearestStandsInThen) {
    FreshLayout f;
    const int gdi = CountGdiObjects();
    int size = 6;
    // Makes text fonts of sizes 6, 7, 8 and upward until the store is full; each font adds exactly
    // one GDI object.
    for (; f.layout.fonts.size() < kMaxLayoutFonts; ++size) f.layout.GetFont(FaceIndex::Text, size, false, false);
    EXPECT_EQ(CountGdiObjects(), gdi + int(kMaxLayoutFonts));
    const int largest = size - 1;
    static const struct {
        int face, size;
        bool bold, italic;
        int expectedSize;
    } kCases[] = {
        {FaceIndex::Text, 1000, false, false, largest},
        {FaceIndex::Text, 2, false, false, 6},
        {FaceIndex::Code, 50, true, true, 50},  // no font of that face and style: the nearest size
    };
    // Past the bound a request makes nothing new: 1000 gets the largest size made, 2 gets the
    // smallest (6), and a bold italic Code font, of which none exists, gets the text font of size
    // 50.
    for (const auto& c : kCases) {
        const int index = f.layout.GetFont(c.face, c.size, c.bold, c.italic);
        ASSERT_GE(index, 0) << c.size;
        EXPECT_EQ(f.layout.fonts[size_t(index)].pixelSize, c.expectedSize) << c.size;
    }
    // A font of the face and style asked for wins over a nearer size of another.
    f.layout.Clear();
    f.layout.GetFont(FaceIndex::Code, 20, false, false);
    f.layout.GetFont(FaceIndex::Text, 20, true, false);
    // Text sizes from 100 upward fill the store, so every one of them is nearer to 90 than the
    // Code font of 20, yet a Code request of 90 still gets that Code font.
    for (size = 100; f.layout.fonts.size() < kMaxLayoutFonts; ++size)
        f.layout.GetFont(FaceIndex::Text, size, false, false);
    const LayoutFont& code = f.layout.fonts[size_t(f.layout.GetFont(FaceIndex::Code, 90, false, false))];
    EXPECT_EQ(code.faceIndex, FaceIndex::Code);
    EXPECT_EQ(f.layout.fonts.size(), kMaxLayoutFonts);
    // Clear released the first set of fonts, so refilling the store leaves the GDI count where the
    // first fill put it.
    EXPECT_EQ(CountGdiObjects(), gdi + int(kMaxLayoutFonts));
}

TEST(LayoutModel, MeasureTextCachesShortTextsPerFont) {
    FreshLayout f;
    int small = f.layout.GetFont(0, 16, false, false);
    int large = f.layout.GetFont(0, 32, false, false);
    // A length of 0 measures nothing and gives 0.
    EXPECT_EQ(f.layout.MeasureText(small, L"word", 0), 0);
    EXPECT_TRUE(f.layout.widthCache.empty());
    EXPECT_EQ(f.layout.selectedFont, -1) << "a length of 0 does not touch the device context";

    // Texts GDI measures (here with a combining mark) are cached; texts of characters whose advances add up
    // are summed anew each time instead.
    const wchar_t* word = L"wo\u0301rd";
    int ws = f.layout.MeasureText(small, word, 5);
    int wl = f.layout.MeasureText(large, word, 5);
    EXPECT_GT(ws, 0);
    EXPECT_GT(wl, ws);
    EXPECT_EQ(f.layout.widthCache.size(), 2u) << "the same word in two fonts is cached twice";
    EXPECT_EQ(f.layout.MeasureText(small, word, 5), ws);
    EXPECT_EQ(f.layout.widthCache.size(), 2u);
    EXPECT_GT(f.layout.MeasureText(small, L"word", 4), 0);
    EXPECT_EQ(f.layout.widthCache.size(), 2u) << "a summed text is not cached";

    std::wstring s24, s25;
    // Twelve pairs of a letter and a combining mark make 24 characters, the longest text cached;
    // one more letter makes 25.
    for (int i = 0; i < 12; ++i) s24 += L"x\u0301";
    s25 = s24 + L"x";
    int w24 = f.layout.MeasureText(small, s24.data(), 24);
    EXPECT_EQ(f.layout.widthCache.size(), 3u);
    EXPECT_GT(f.layout.MeasureText(small, s25.data(), 25), w24);
    EXPECT_EQ(f.layout.widthCache.size(), 3u) << "25 characters are never cached";
    // A cached width answers without measuring: plant a value and read it back.
    f.layout.widthCache[std::wstring(1, wchar_t(small + 1)) + word] = 999;
    EXPECT_EQ(f.layout.MeasureText(small, word, 5), 999);
}

TEST(LayoutModel, XAtOffsetClampsToTheRun) {
    FreshLayout f;
    f.layout.text = L"hello world";
    ::Run run;
    run.font = int16_t(f.layout.GetFont(0, 20, false, false));
    run.textStart = 6;
    run.textLength = 5;
    run.rect = {100, 0, 100 + f.layout.MeasureText(run.font, L"world", 5), 30};
    // Offset 8 is two characters into the run, which starts at 6 in the layout text.
    int mid = f.layout.XAtOffset(run, 8);
    // Offsets at or before the run's start give its left edge; offsets past its end give its right
    // edge.
    EXPECT_EQ(f.layout.XAtOffset(run, 0), 100);
    EXPECT_EQ(f.layout.XAtOffset(run, 6), 100);
    EXPECT_GT(mid, 100);
    EXPECT_LT(mid, run.rect.right);
    EXPECT_EQ(f.layout.XAtOffset(run, 99), run.rect.right);
    // A right-to-left run is mirrored: the distance is measured from the right edge, so offset 8
    // lands mid - 100 pixels left of rect.right.
    run.rtl = 1;
    EXPECT_EQ(f.layout.XAtOffset(run, 0), run.rect.right);
    EXPECT_EQ(f.layout.XAtOffset(run, 99), run.rect.left);
    EXPECT_EQ(f.layout.XAtOffset(run, 8), run.rect.right - (mid - 100));
}

TEST(LayoutModel, ClearEmptiesEverything) {
    FreshLayout f;
    f.layout.GetFont(0, 20, false, false);
    f.layout.MeasureText(0, L"a", 1);
    f.layout.runs.emplace_back();
    f.layout.lines.emplace_back();
    f.layout.textRunOrder.push_back(0);
    f.layout.titles.push_back(L"t");
    f.layout.text = L"a\n";
    f.layout.width = 5;
    f.layout.height = 6;
    f.layout.wordCount = 7;
    f.layout.lineCount = 8;
    f.layout.headingY.push_back(1);
    f.layout.anchors.push_back({L"a", 1});
    // Clear resets every container and count set above, and puts selectedFont back to -1.
    f.layout.Clear();
    EXPECT_TRUE(f.layout.fonts.empty() && f.layout.widthCache.empty() && f.layout.runs.empty() &&
                f.layout.lines.empty() && f.layout.textRunOrder.empty() && f.layout.titles.empty() &&
                f.layout.text.empty() && f.layout.headingY.empty() && f.layout.anchors.empty());
    EXPECT_EQ(f.layout.width + f.layout.height + f.layout.lineCount, 0);
    EXPECT_EQ(f.layout.wordCount, 0);
    EXPECT_EQ(f.layout.selectedFont, -1);
}

TEST(LayoutModel, FontsAndDeviceContextAreReleased) {
    // Each cycle makes a Layout, clears and refills its fonts three times with faces 0 to 2 and
    // sizes 6 to 27, measures with each font, and then destroys the layout.
    auto cycle = [] {
        Layout layout;
        layout.SetFaces(RenderStyle());
        for (int round = 0; round < 3; ++round) {
            layout.Clear();
            for (int size = 6; size < 30; size += 3) {
                int font = layout.GetFont(round % 4, size, size % 2 == 0, size % 3 == 0);
                layout.MeasureText(font, L"measure me", 10);
            }
        }
    };
    // One cycle runs before the baseline is taken, so anything made only on first use is already
    // counted; forty more cycles must then add nothing.
    cycle();
    int before = CountGdiObjects();
    HFONT probe = CreateFontW(-20, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI");
    // The probe shows that CountGdiObjects sees a single new font, so an unchanged count later is
    // meaningful.
    EXPECT_EQ(CountGdiObjects(), before + 1) << "the counter sees a new object";
    DeleteObject(probe);
    for (int i = 0; i < 40; ++i) cycle();
    EXPECT_EQ(CountGdiObjects(), before);
}

}  // namespace

namespace {

TEST(LayoutModel, ChunkedElementsNeverMoveAndClearingKeepsTheirChunks) {
    ChunkedVector<Counted, 4> items;  // chunks of 16, 32, 64, ...
    std::vector<const Counted*> addresses;
    // emplace_back returns a reference to the new element; its address is kept to check that no
    // element moves.
    for (int i = 0; i < 100; ++i) addresses.push_back(&items.emplace_back(i));
    for (size_t i = 0; i < 100; ++i) {
        EXPECT_EQ(&items[i], addresses[i]);
        EXPECT_EQ(items[i].value, int(i));
    }
    EXPECT_EQ(Counted::live, 100);
    // 100 elements need chunks of 16, 32 and 64: 112 places in 3 chunks.
    EXPECT_EQ(items.ChunkCount(), 3u);
    EXPECT_EQ(items.capacity(), 112u);
    EXPECT_EQ(items.end() - items.begin(), 100);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const Counted& c) { return c.value % 2 == 0; }), 50);
    // Shrinking to 40 destroys the last 60 elements.
    items.resize(40);
    EXPECT_EQ(Counted::live, 40);
    EXPECT_EQ(items.back().value, 39);
    items.clear();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_EQ(items.ChunkCount(), 3u);
    EXPECT_EQ(&items.emplace_back(7), addresses[0]);  // the first chunk again
    for (int i = 0; i < 60; ++i) items.emplace_back(i);
    // The first two chunks hold only 48 places, so 61 elements reach into the third.
    items.TrimWhenMostlyUnused();  // 61 elements: all 3 chunks in use
    EXPECT_EQ(items.ChunkCount(), 3u);
    items.resize(1);
    items.TrimWhenMostlyUnused();
    // With one element left, the trim gives back the two later chunks.
    EXPECT_EQ(items.ChunkCount(), 1u);
    ChunkedVector<Counted, 4> copy = items;
    // The copy constructs its own element, so two are live, one for each vector.
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(copy.front().value, 7);
    ChunkedVector<Counted, 4> moved = std::move(copy);
    // Moving takes over the chunks without constructing anything and leaves the source empty.
    EXPECT_EQ(Counted::live, 2);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.size(), 1u);
}

TEST(LayoutModel, ChunksStopDoublingSoTheRoomPastTheElementsStaysUnderOneChunk) {
    ChunkedVector<Counted, 4> items;  // chunks of 16, 32, 64 and 128, then 128 each
    std::vector<const Counted*> addresses;
    for (int i = 0; i < 1000; ++i) {
        addresses.push_back(&items.emplace_back(i));
        // Once chunks reach the largest size of 128, the unused places stay fewer than one chunk
        // at every size.
        ASSERT_LT(items.capacity() - items.size(), items.kLargestChunk) << i + 1 << " elements";
    }
    EXPECT_EQ(items.ChunkCount(), 10u);
    // Chunks of 16, 32, 64 and 128 hold 240 places; six more of 128 reach 1008, the first total of
    // at least 1000, which makes 10 chunks.
    EXPECT_EQ(items.capacity(), 1008u);
    EXPECT_EQ(items.NextChunkSize(), 128u);
    // These are the first and last indexes of each of the first chunks.
    for (size_t i : {size_t(0), size_t(15), size_t(16), size_t(239), size_t(240), size_t(367), size_t(368), size_t(999)}) {
        EXPECT_EQ(&items[i], addresses[i]) << i;
        EXPECT_EQ(items[i].value, int(i)) << i;
    }
    for (size_t i = 1; i < 1000; ++i)
        if (addresses[i] != addresses[i - 1] + 1) EXPECT_TRUE(i == 16 || i == 48 || i == 112 || (i - 240) % 128 == 0) << i;
    items.resize(300);
    items.Trim();
    // 300 elements reach into the fifth chunk (indexes 240 to 367), so Trim keeps five chunks and
    // 368 places.
    EXPECT_EQ(items.ChunkCount(), 5u);
    EXPECT_EQ(items.capacity(), 368u);
    // The next element goes into the slot that element 300 had before.
    EXPECT_EQ(&items.emplace_back(1), addresses[300]);
}

TEST(LayoutModel, ANewLayoutWritesItsRunsWhereTheLastOnesWere) {
    std::wstring text;
    for (int i = 0; i < 12000; ++i) text += L"line " + std::to_wstring(i) + L"\n";
    Layout layout;
    RenderStyle style;
    LayoutSource(layout, text, L"", style);
    const size_t runs = layout.runs.size();
    // There are more runs than two chunks hold, so several chunks are in use.
    ASSERT_GT(runs, 2 * ChunkedVector<::Run>::kChunk);
    const ::Run* first = &layout.runs[0];
    const ::Run* last = &layout.runs[runs - 1];
    style.contentWidth = 500;
    // Laid out again at another width, the same number of runs is written to the same addresses,
    // reusing the old chunks.
    LayoutSource(layout, text, L"", style);
    ASSERT_EQ(layout.runs.size(), runs);
    EXPECT_EQ(&layout.runs[0], first);
    EXPECT_EQ(&layout.runs[runs - 1], last);
    // A far smaller text gives the chunks back.
    LayoutSource(layout, L"one line\n", L"", style);
    // One line needs only the first chunk; the rest are given back.
    EXPECT_EQ(layout.runs.ChunkCount(), 1u);
}

}  // namespace
