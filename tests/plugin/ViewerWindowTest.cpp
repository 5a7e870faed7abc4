// Drives the viewer's windows through the operations behind the exports, with a parent window standing in
// for Lister's: loading, closing, the host's commands, and keys passed on to the parent.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ViewerTestSupport.h"
#include "plugin/Exports.h"
#include "plugin/ViewerState.h"

TEST(ViewerWindow, LoadsPaintsAndCloses) {
    ParentWindow parent;
    ASSERT_NE(parent.hwnd, nullptr);
    HWND main = LoadViewer(parent.hwnd, TestDataPath("layout/every-block.md"), 0);
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(GetParent(main), parent.hwnd);
    EXPECT_EQ(GetParent(viewer->docWindow), main);
    EXPECT_EQ(FindViewerState(viewer->docWindow), nullptr);
    EXPECT_EQ(FindViewerState(parent.hwnd), nullptr);
    EXPECT_FALSE(viewer->layout.text.empty());
    EXPECT_GT(viewer->laidOutWidth, 0);
    UpdateWindow(main);
    Pump();

    EXPECT_EQ(SendViewerCommand(main, kCommandSelectAll, 0), kListOk);
    EXPECT_EQ(viewer->selAnchor, 0);
    EXPECT_EQ(viewer->caret, int(viewer->layout.text.size()));
    EXPECT_EQ(SendViewerCommand(main, 4, 0), kListError);
    EXPECT_EQ(SearchViewerText(parent.hwnd, L"x", 1), kListError);
    EXPECT_EQ(SendViewerCommand(viewer->docWindow, kCommandSelectAll, 0), kListError);

    CloseViewer(main);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(CountChildren(parent.hwnd), 0);
}

TEST(ViewerWindow, AFileThatCannotBeReadLeavesNoWindow) {
    ParentWindow parent;
    EXPECT_EQ(LoadViewer(parent.hwnd, TestDataPath("layout/no-such-file.md"), 0), nullptr);
    EXPECT_EQ(CountChildren(parent.hwnd), 0);
}

TEST(ViewerWindow, NextFileResetsScrollAndSelectionAndKeepsTheViewerOnFailure) {
    ParentWindow parent;
    HWND main = LoadViewer(parent.hwnd, TestDataPath("layout/every-block.md"), 0);
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    viewer->ScrollTo(0, 200);
    viewer->selAnchor = 3;
    viewer->caret = 9;
    EXPECT_EQ(LoadNextFile(main, TestDataPath("layout/lines.gmi")), kListOk);
    EXPECT_EQ(viewer->docKind, DocKind::Gemtext);
    EXPECT_EQ(viewer->scrollY, 0);
    EXPECT_EQ(viewer->selAnchor, 0);
    EXPECT_EQ(viewer->caret, 0);
    std::wstring shown = viewer->layout.text;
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
    Pump();
    g_parentKeys.clear();
    SendMessageW(viewer->docWindow, WM_KEYDOWN, VK_ESCAPE, 0x10001);
    SendMessageW(viewer->docWindow, WM_KEYDOWN, VK_SHIFT, 0x2A0001);
    SendMessageW(viewer->docWindow, WM_KEYDOWN, VK_APPS, 0x5D0001);
    SendMessageW(main, WM_KEYDOWN, 'N', 0x310001);
    Pump();
    ASSERT_EQ(g_parentKeys.size(), 2u);
    EXPECT_EQ(g_parentKeys[0].wParam, WPARAM(VK_ESCAPE));
    EXPECT_EQ(g_parentKeys[0].lParam, LPARAM(0x10001));
    EXPECT_EQ(g_parentKeys[1].wParam, WPARAM('N'));
    CloseViewer(main);
}
