// Drives the viewer's windows through the operations behind the exports, with a parent window standing in
// for Lister's: loading, closing, the host's commands, and keys passed on to the parent.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ViewerTestSupport.h"
#include "appearance/Localize.h"
#include "plugin/Exports.h"
#include "plugin/Find.h"
#include "plugin/ViewerState.h"

TEST(ViewerWindow, LoadsPaintsAndCloses) {
    ParentWindow parent;
    ASSERT_NE(parent.hwnd, nullptr);
    // LoadViewer builds the layout before any paint; the main window is a child of the parent, and
    // the document window is a child of the main window.
    HWND main = LoadViewer(parent.hwnd, TestDataPath("layout/every-block.md"), 0);
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(GetParent(main), parent.hwnd);
    EXPECT_EQ(GetParent(viewer->docWindow), main);
    // Only the main window's handle resolves to viewer state; the document window and the parent
    // both give null.
    EXPECT_EQ(FindViewerState(viewer->docWindow), nullptr);
    EXPECT_EQ(FindViewerState(parent.hwnd), nullptr);
    EXPECT_FALSE(viewer->layout.text.empty());
    EXPECT_GT(viewer->laidOutWidth, 0);
    UpdateWindow(main);
    Pump();

    // Select all puts the anchor at 0 and the caret at the end of the laid-out text.
    EXPECT_EQ(SendViewerCommand(main, kCommandSelectAll, 0), kListOk);
    EXPECT_EQ(viewer->selAnchor, 0);
    EXPECT_EQ(viewer->caret, int(viewer->layout.text.size()));
    // Command 4 is rejected, and so is any call made with a handle other than the main window,
    // such as the parent for search or the document window for a command.
    EXPECT_EQ(SendViewerCommand(main, 4, 0), kListError);
    EXPECT_EQ(SearchViewerText(parent.hwnd, L"x", 1), kListError);
    EXPECT_EQ(SendViewerCommand(viewer->docWindow, kCommandSelectAll, 0), kListError);

    CloseViewer(main);
    EXPECT_FALSE(IsWindow(main));
    // Closing destroys the main window together with its document window, leaving the parent
    // without children.
    EXPECT_EQ(CountChildren(parent.hwnd), 0);
}

TEST(ViewerWindow, AFileThatCannotBeReadLeavesNoWindow) {
    ParentWindow parent;
    // A read failure returns null and leaves no partly built child window behind.
    EXPECT_EQ(LoadViewer(parent.hwnd, TestDataPath("layout/no-such-file.md"), 0), nullptr);
    EXPECT_EQ(CountChildren(parent.hwnd), 0);
}

TEST(ViewerWindow, NextFileResetsScrollAndSelectionAndKeepsTheViewerOnFailure) {
    ParentWindow parent;
    HWND main = LoadViewer(parent.hwnd, TestDataPath("layout/every-block.md"), 0);
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    // Scroll and selection are moved away from zero so that the reset done by the next load can be
    // seen.
    viewer->ScrollTo(0, 200);
    viewer->selAnchor = 3;
    viewer->caret = 9;
    EXPECT_EQ(LoadNextFile(main, TestDataPath("layout/lines.gmi")), kListOk);
    // The .gmi file switches the same viewer to Gemtext.
    EXPECT_EQ(viewer->docKind, DocKind::Gemtext);
    EXPECT_EQ(viewer->scrollY, 0);
    EXPECT_EQ(viewer->selAnchor, 0);
    EXPECT_EQ(viewer->caret, 0);
    std::wstring shown = viewer->layout.text;
    // A failed next file leaves the text already shown unchanged.
    EXPECT_EQ(LoadNextFile(main, TestDataPath("layout/missing.gmi")), kListError);
    EXPECT_EQ(viewer->layout.text, shown);
    EXPECT_EQ(LoadNextFile(parent.hwnd, TestDataPath("layout/lines.gmi")), kListError);
    CloseViewer(main);
}

TEST(ViewerWindow, UnusedKeysArePostedToLister) {
    ParentWindow parent;
    HWND main = LoadViewer(parent.hwnd, TestDataPath("layout/lines.gmi"), 0);
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    // Pumping first and then clearing drops anything queued during the load, since g_parentKeys is
    // shared by every test.
    Pump();
    g_parentKeys.clear();
    SendMessageW(viewer->docWindow, WM_KEYDOWN, VK_ESCAPE, 0x10001);
    SendMessageW(viewer->docWindow, WM_KEYDOWN, VK_SHIFT, 0x2A0001);
    SendMessageW(viewer->docWindow, WM_KEYDOWN, VK_APPS, 0x5D0001);
    // Escape and N are expected to reach the parent, in order and with their lParam unchanged;
    // Shift and the Apps key are kept by the viewer.
    SendMessageW(main, WM_KEYDOWN, 'N', 0x310001);
    // The keys are posted to the parent, so they only arrive once the queue is pumped.
    Pump();
    ASSERT_EQ(g_parentKeys.size(), 2u);
    EXPECT_EQ(g_parentKeys[0].wParam, WPARAM(VK_ESCAPE));
    EXPECT_EQ(g_parentKeys[0].lParam, LPARAM(0x10001));
    EXPECT_EQ(g_parentKeys[1].wParam, WPARAM('N'));
    CloseViewer(main);
}

namespace {

// A red dot of 16 x 16 pixels.
const char kDotPng[] =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAMAAAAoLQ9TAAAAGFBMVEXoVT7oWUPwlYb63tr+/v7qaVT////qaFRrvDBC"
    "AAAAQElEQVQY052OOQ4AIAgEufn/j9WANAQLp9thAwB8gsTChJVV7CB655G3yQ7ZhUJwCQ4hJWxotB3tCnj+4eOnTxYJ7QIZNNUMMgAAAABJRU5ErkJggg==";

}  // namespace

// A picture whose document asks for a height of 2^31 - 1 pixels: the text before and after it is shown,
// and the scroll range covers the page instead of wrapping around.
TEST(ViewerWindow, APictureOfAHugeSizeLeavesThePageAndItsScrollRange) {
    ParentWindow parent;
    // 2147483647 is INT_MAX, the largest height a signed 32-bit int can hold.
    TempFile file(L"kestrana-huge-picture.md", std::string("Before the picture.\n\n<img src=\"") + kDotPng +
                                                   "\" width=\"10\" height=\"2147483647\">\n\nAfter the picture.\n");
    HWND main = LoadViewer(parent.hwnd, file.path, 0);
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    ASSERT_NE(viewer, nullptr);
    Pump();
    const Layout& layout = viewer->layout;
    const ::Run* picture = nullptr;
    const ::Run* after = nullptr;
    for (const ::Run& run : layout.runs) {
        if (run.kind == RunKind::Picture) picture = &run;
        if (run.kind == RunKind::Text && layout.text.compare(size_t(run.textStart), 5, L"After") == 0) after = &run;
    }
    ASSERT_NE(picture, nullptr) << "the picture was decoded and laid out";
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(picture->rect.right - picture->rect.left, 10);
    // The picture keeps its width of 10 but gets a height above 1000, and the text after it is
    // laid out below it.
    EXPECT_GT(picture->rect.bottom - picture->rect.top, 1000);
    EXPECT_GE(after->rect.top, picture->rect.bottom);
    EXPECT_GE(layout.height, after->rect.bottom);
    SCROLLINFO info = {sizeof(info), SIF_RANGE | SIF_PAGE};
    ASSERT_TRUE(GetScrollInfo(viewer->docWindow, SB_VERT, &info));
    EXPECT_GT(info.nMax, after->rect.bottom) << "the range reaches the text after the picture";
    // A scroll maximum below INT_MAX / 2 shows that the huge height did not wrap the range around.
    EXPECT_LT(info.nMax, INT_MAX / 2);
    CloseViewer(main);
}

// A layout cut at its memory ceiling in the viewer: its end says so, find reaches what it shows and no
// further, and the status bar counts the words shown.
TEST(ViewerWindow, ACutLayoutIsFoundAndCountedAsFarAsItShows) {
    ParentWindow parent;
    std::string text;
    // Each paragraph has four words ("Paragraph", "number100000", "of", "many."), with numbers
    // running from 100000 to 119999.
    for (int i = 0; i < 20000; ++i) text += "Paragraph number" + std::to_string(100000 + i) + " of many.\n\n";
    TempFile file(L"kestrana-cut-layout.md", text);
    TempFile small(L"kestrana-cut-small.md", "A small file.\n");
    HWND main = LoadViewer(parent.hwnd, file.path, 0);
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    ASSERT_NE(viewer, nullptr);
    // At the default ceiling the whole file fits, so every paragraph's words are counted: 4 ×
    // 20000 = 80000.
    EXPECT_FALSE(viewer->layout.truncated);
    EXPECT_EQ(viewer->layout.wordCount, 4 * 20000);
    EXPECT_EQ(SearchViewerText(main, L"number119999", FindFlag::First), kListOk);
    CloseViewer(main);

    // A layout keeps the room of its arrays from one document to the next: the ceiling is lowered while
    // the viewer shows a small file.
    main = LoadViewer(parent.hwnd, small.path, 0);
    viewer = FindViewerState(main);
    ASSERT_NE(viewer, nullptr);
    // size_t(3) << 20 is 3,145,728 bytes; it is set before LoadFile so that the large file is cut
    // during this load.
    viewer->layout.memoryCeiling = size_t(3) << 20;
    ASSERT_TRUE(viewer->LoadFile(file.path));
    const Layout& layout = viewer->layout;
    ASSERT_TRUE(layout.truncated);
    // Which notice is expected depends on the interface language in force at run time.
    const std::wstring notice = interfaceGerman.load()
                                    ? L"Das Dokument ist zu gro\u00DF, um es ganz anzuzeigen: Die Ansicht endet hier.\n"
                                    : L"The document is too large to be shown whole: the view ends here.\n";
    ASSERT_GT(layout.text.size(), notice.size());
    EXPECT_EQ(layout.text.substr(layout.text.size() - notice.size()), notice);
    // A paragraph past the cut cannot be found, but an early one still is.
    EXPECT_EQ(SearchViewerText(main, L"number119999", FindFlag::First), kListError);
    EXPECT_EQ(SearchViewerText(main, L"number100100", FindFlag::First), kListOk);
    const size_t shown = layout.text.rfind(L"number1");
    ASSERT_NE(shown, std::wstring::npos);
    // The six digits after "number" give the last shown paragraph's index; for example,
    // "number101234" gives 1234.
    const int lastShown = std::stoi(layout.text.substr(shown + 6, 6)) - 100000;
    EXPECT_GT(lastShown, 1000);
    EXPECT_LT(lastShown, 19999);
    // Paragraphs 0 through lastShown give 4 × (lastShown + 1) words, so the notice's words must
    // not be counted.
    EXPECT_EQ(layout.wordCount, 4 * (lastShown + 1)) << "the words of the paragraphs shown, the notice's not";
    CloseViewer(main);
}
