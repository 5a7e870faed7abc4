// Drives the viewer's windows through the operations behind the exports, with a parent window standing in
// for Lister's: loading, closing, the host's commands, and keys passed on to the parent.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "plugin/Exports.h"
#include "plugin/ViewerState.h"

namespace {

std::vector<MSG> g_parentKeys;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_KEYDOWN) g_parentKeys.push_back(MSG{window, message, wp, lp, 0, {0, 0}});
    return DefWindowProcW(window, message, wp, lp);
}

// A top-level window in Lister's place, destroyed with the test.
struct ParentWindow {
    HWND hwnd = nullptr;
    ParentWindow() {
        static bool registered = false;
        if (!registered) {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = ParentProc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"ViewerTestParent";
            RegisterClassW(&wc);
            registered = true;
        }
        hwnd = CreateWindowExW(0, L"ViewerTestParent", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~ParentWindow() {
        if (hwnd) DestroyWindow(hwnd);
    }
};

void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

BOOL CALLBACK CountOne(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

int CountChildren(HWND parent) {
    int count = 0;
    EnumChildWindows(parent, CountOne, reinterpret_cast<LPARAM>(&count));
    return count;
}

}  // namespace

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
