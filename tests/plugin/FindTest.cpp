// Lister's find: the matcher over a plain text with each flag, and the find through the exported search on
// a viewer's preview and source view, selecting and revealing the hit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ViewerTestSupport.h"
#include "plugin/Exports.h"
#include "plugin/Find.h"
#include "plugin/ViewerState.h"

TEST(FindInText, EachFlagFromTheSelection) {
    using namespace FindFlag;
    static const struct {
        const wchar_t* text;
        const wchar_t* pattern;
        int flags;
        int anchor, caret;
        long long expected;
    } kCases[] = {
        {L"a cat and a cat", L"cat", 0, 0, 0, 2},
        {L"a cat and a cat", L"cat", 0, 2, 5, 12},           // the next one after the selection
        {L"a cat and a cat", L"cat", First, 12, 15, 2},      // find first starts again
        {L"a cat and a cat", L"cat", 0, 12, 15, -1},         // nothing after the last
        {L"a cat and a cat", L"cat", Backwards, 15, 12, 2},  // ends at or before the selection's start
        {L"a cat and a cat", L"cat", Backwards, 12, 12, 2},
        {L"a cat and a cat", L"cat", Backwards | First, 2, 5, 12},  // from the end
        {L"a cat and a cat", L"cat", Backwards, 2, 5, -1},
        {L"Cat cat", L"cat", MatchCase, 0, 0, 4},
        {L"Cat cat", L"CAT", 0, 0, 0, 0},
        {L"Cat cat", L"CAT", MatchCase, 0, 0, -1},
        {L"concatenate cat_food a cat.", L"cat", WholeWords, 0, 0, 23},
        {L"concatenate cat_food a cat.", L"cat", WholeWords | Backwards | First, 0, 0, 23},
        {L"cat", L"cat", WholeWords, 0, 0, 0},
        {L"Stra\u00DFe", L"SS", 0, 0, 0, -1},  // each character folds on its own
        {L"STRASSE", L"\u00DF", 0, 0, 0, -1},
        {L"aaaaab", L"aab", 0, 0, 0, 3},  // the scan steps back by the table
        {L"abababa", L"aba", Backwards | First, 0, 0, 4},
        {L"short", L"a longer pattern", 0, 0, 0, -1},
        {L"text", L"", First, 0, 0, -1},
        {L"", L"x", First, 0, 0, -1},
        {L"a cat", L"cat", 0, -7, 999, -1},  // selection ends kept inside the text
        {L"a cat", L"cat", Backwards, 999, 999, 2},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FindInText(c.text, c.pattern, c.flags, c.anchor, c.caret), c.expected)
            << "text '" << testing::PrintToString(std::wstring(c.text)) << "' pattern '"
            << testing::PrintToString(std::wstring(c.pattern)) << "' flags " << c.flags;
}

// The line feeds of hard breaks (at 10, 23 and 35 here) are matched by a space of the pattern; a
// paragraph's own line feed (at 17 and 46) only by a line feed.
TEST(FindInText, ASpaceMatchesTheLineFeedOfAHardBreak) {
    using namespace FindFlag;
    const std::wstring text = L"first line\nsecond\nthird\nfourth line\nfifth line\n";
    const std::vector<int> breaks = {10, 23, 35};
    static const struct {
        const wchar_t* pattern;
        int flags;
        int anchor, caret;
        long long expected;
    } kCases[] = {
        {L"line second", First, 0, 0, 6},
        {L"LINE SECOND", First, 0, 0, 6},
        {L"LINE SECOND", First | MatchCase, 0, 0, -1},
        {L"line second", First | WholeWords, 0, 0, 6},
        {L"linesecond", First, 0, 0, -1},
        {L"line\nsecond", First, 0, 0, -1},  // the break reads as a space, not as the line feed it is
        {L"second third", First, 0, 0, -1},  // paragraphs stay apart
        {L"second\nthird", First, 0, 0, 11},
        {L"third fourth", First, 0, 0, 18},
        {L"third fourth", Backwards | First, 0, 0, 18},
        {L"line fifth", First, 0, 0, 31},
        {L"line", Backwards | First, 0, 0, 42},
        {L" ", 0, 6, 10, 10},
        {L" ", 0, 10, 11, 23},
        {L" ", Backwards, 23, 24, 10},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(FindInText(text, c.pattern, c.flags, c.anchor, c.caret, &breaks), c.expected)
            << "pattern '" << testing::PrintToString(std::wstring(c.pattern)) << "' flags " << c.flags;
    EXPECT_EQ(FindInText(text, L"line second", First, 0, 0), -1) << "without the breaks' offsets";
}

TEST(FindInText, AccentedLettersFoldLikeTheStandardClassification) {
    const bool folds = std::towlower(L'\u00C4') == L'\u00E4';
    EXPECT_EQ(FindInText(L"x \u00E4pfel", L"\u00C4PFEL", 0, 0, 0), folds ? 2 : -1);
}

TEST(FindInText, AHostilePatternCostsLinearTime) {
    // Every position nearly matches; a naive scan would compare the whole pattern at each of them.
    std::wstring text(2000000, L'a');
    std::wstring pattern(100000, L'a');
    pattern.back() = L'b';
    EXPECT_EQ(FindInText(text, pattern, FindFlag::First, 0, 0), -1);
    EXPECT_EQ(FindInText(text, pattern, FindFlag::First | FindFlag::Backwards, 0, 0), -1);
}

namespace {

struct FindViewer {
    ParentWindow parent{640, 300};
    TempFile file;
    HWND main = nullptr;
    ViewerState* viewer = nullptr;
    explicit FindViewer(const std::string& contents) : file(L"kestrana-find.md", contents) {
        ResetSettings();
        main = LoadViewer(parent.hwnd, file.path, 0);
        viewer = FindViewerState(main);
        Pump();
    }
    ~FindViewer() {
        if (main) CloseViewer(main);
    }
    std::wstring Selected() const {
        const int a = std::min(viewer->selAnchor, viewer->caret);
        const int b = std::max(viewer->selAnchor, viewer->caret);
        return viewer->layout.text.substr(size_t(a), size_t(b - a));
    }
};

}  // namespace

TEST(ViewerFind, SelectsTheNextHitAndScrollsItIntoView) {
    std::string doc = "The cat sat.\n\n";
    for (int i = 0; i < 80; ++i) doc += "Filler paragraph number " + std::to_string(i) + ".\n\n";
    doc += "Another Cat at the end.\n";
    FindViewer f(doc);
    ASSERT_NE(f.viewer, nullptr);
    EXPECT_EQ(SearchViewerText(f.main, L"cat", 0), kListOk);
    EXPECT_EQ(f.viewer->selAnchor, 4);
    EXPECT_EQ(f.Selected(), L"cat");
    EXPECT_EQ(f.viewer->scrollY, 0);

    EXPECT_EQ(SearchViewerText(f.main, L"cat", 0), kListOk) << "the second search goes on to the next one";
    EXPECT_EQ(f.Selected(), L"Cat");
    RECT hit = f.viewer->layout.OffsetRect(f.viewer->selAnchor);
    RECT client = f.viewer->DocClientRect();
    const int top = hit.top + f.viewer->TopMargin() - f.viewer->scrollY;
    EXPECT_GT(f.viewer->scrollY, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(top + (hit.bottom - hit.top), client.bottom);

    EXPECT_EQ(SearchViewerText(f.main, L"cat", 0), kListError);
    EXPECT_EQ(f.Selected(), L"Cat") << "a search that finds nothing keeps the selection";
    EXPECT_EQ(SearchViewerText(f.main, L"cat", FindFlag::MatchCase | FindFlag::Backwards), kListOk);
    EXPECT_EQ(f.viewer->selAnchor, 4);
    EXPECT_EQ(SearchViewerText(f.main, L"CAT", FindFlag::First | FindFlag::MatchCase), kListError);
}

TEST(ViewerFind, SearchesTheSourceTextInTheSourceView) {
    FindViewer f("# Title\n\nSome **bold** text.\n");
    ASSERT_NE(f.viewer, nullptr);
    EXPECT_EQ(SearchViewerText(f.main, L"**bold**", FindFlag::First), kListError) << "the preview shows no stars";
    f.viewer->SetView(1);
    EXPECT_EQ(SearchViewerText(f.main, L"**bold**", FindFlag::First), kListOk);
    EXPECT_EQ(f.Selected(), L"**bold**");
    EXPECT_EQ(SearchViewerText(f.main, L"# title", FindFlag::First | FindFlag::WholeWords), kListOk);
    EXPECT_EQ(f.viewer->selAnchor, 0);
}
