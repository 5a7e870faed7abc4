// The About window: opened by F1 with its own loop, sized from its description, closed by its keys, its
// button and its close box, and leaving no window or GDI object behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "GdiCount.h"
#include "TestSupport.h"
#include "ViewerTestSupport.h"
#include "appearance/Localize.h"
#include "plugin/About.h"
#include "plugin/Exports.h"
#include "plugin/ViewerState.h"

namespace {

// What the timer sees of the open window; the step runs inside the About window's own loop.
std::function<void(HWND about, AboutWindow& record)> g_aboutStep;
int g_aboutSeen = 0;

void CALLBACK OnAboutTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND about = FindWindowW(kAboutClassName, nullptr);
    if (!about || !IsWindowVisible(about)) return;
    auto* record = reinterpret_cast<AboutWindow*>(GetWindowLongPtrW(about, GWLP_USERDATA));
    if (!record || record->closed) return;
    KillTimer(nullptr, timer);
    ++g_aboutSeen;
    g_aboutStep(about, *record);
}

// Presses F1 in the document window and runs step once the About window shows; returns after it closes.
void WithAboutWindow(ViewerState& viewer, std::function<void(HWND, AboutWindow&)> step) {
    g_aboutStep = std::move(step);
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, OnAboutTimer);
    SendMessageW(viewer.docWindow, WM_KEYDOWN, VK_F1, 0);
    KillTimer(nullptr, timer);
    Pump();
}

BOOL CALLBACK CountOne(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

int CountThreadWindows() {
    int count = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountOne, reinterpret_cast<LPARAM>(&count));
    return count;
}

struct OpenViewer {
    ParentWindow parent{800, 600};
    TempFile file{L"about-test.md", "# About\n\nText.\n"};
    HWND main = nullptr;
    ViewerState* viewer = nullptr;
    OpenViewer() {
        main = LoadViewer(parent.hwnd, file.path, 0);
        viewer = FindViewerState(main);
    }
    ~OpenViewer() {
        if (main) CloseViewer(main);
    }
};

}  // namespace

TEST(About, F1OpensItAndEscapeClosesIt) {
    OpenViewer open;
    ASSERT_NE(open.viewer, nullptr);
    g_aboutSeen = 0;
    WithAboutWindow(*open.viewer, [&](HWND about, AboutWindow& record) {
        EXPECT_FALSE(IsWindowEnabled(open.parent.hwnd));  // modal: Lister waits
        EXPECT_EQ(GetWindow(about, GW_OWNER), open.parent.hwnd);
        wchar_t title[64] = {};
        GetWindowTextW(about, title, 64);
        EXPECT_EQ(std::wstring(title), std::wstring(Localize(L"\x00DC"
                                                             L"ber ",
                                                             L"About ")) +
                                           L"Kestrana");
        EXPECT_EQ(record.version, std::wstring(L"Version ") + kBuiltVersion);

        RECT client;
        GetClientRect(about, &client);
        const int dpi = open.viewer->appearance.dpi;
        EXPECT_EQ(client.right, MulDiv(440, dpi, 96));
        EXPECT_EQ(client.bottom - record.okRect.bottom, MulDiv(20, dpi, 96));
        EXPECT_EQ(record.okRect.right, client.right - MulDiv(24, dpi, 96));
        EXPECT_GT(record.descriptionHeight, MulDiv(20, dpi, 96));  // at least one line and a bit
        // Centred on the owner.
        RECT frame, owner;
        GetWindowRect(about, &frame);
        GetWindowRect(open.parent.hwnd, &owner);
        EXPECT_NEAR((frame.left + frame.right) / 2, (owner.left + owner.right) / 2, 1);
        EXPECT_NEAR((frame.top + frame.bottom) / 2, (owner.top + owner.bottom) / 2, 1);

        // The website link and the button light up under the mouse; Escape still closes over the link.
        UpdateWindow(about);
        const POINT onLink = {(record.linkRect.left + record.linkRect.right) / 2,
                              (record.linkRect.top + record.linkRect.bottom) / 2};
        EXPECT_GT(record.linkRect.right, record.linkRect.left);
        SendMessageW(about, WM_MOUSEMOVE, 0, PointParam(onLink.x, onLink.y));
        EXPECT_EQ(record.hot, 1);
        SendMessageW(about, WM_MOUSEMOVE, 0, PointParam(record.okRect.left + 2, record.okRect.top + 2));
        EXPECT_EQ(record.hot, 2);
        SendMessageW(about, WM_MOUSEMOVE, 0, PointParam(onLink.x, onLink.y));
        PostMessageW(about, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    EXPECT_EQ(g_aboutSeen, 1);
    EXPECT_EQ(FindWindowW(kAboutClassName, nullptr), nullptr);
    EXPECT_TRUE(IsWindowEnabled(open.parent.hwnd));
    EXPECT_EQ(GetFocus(), open.viewer->docWindow);
}

TEST(About, ClosesByItsButtonItsKeysAndItsCloseBox) {
    OpenViewer open;
    ASSERT_NE(open.viewer, nullptr);
    const struct {
        const char* name;
        std::function<void(HWND, AboutWindow&)> close;
    } kCases[] = {
        {"Enter", [](HWND w, AboutWindow&) { PostMessageW(w, WM_KEYDOWN, VK_RETURN, 0); }},
        {"Space", [](HWND w, AboutWindow&) { PostMessageW(w, WM_KEYDOWN, VK_SPACE, 0); }},
        {"close box", [](HWND w, AboutWindow&) { PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"OK button",
         [](HWND w, AboutWindow& r) {
             // A release outside the button does nothing; one inside closes.
             SendMessageW(w, WM_LBUTTONUP, 0, PointParam(2, 2));
             EXPECT_FALSE(r.closed);
             PostMessageW(w, WM_LBUTTONUP, 0, PointParam(r.okRect.left + 3, r.okRect.top + 3));
         }},
    };
    for (const auto& c : kCases) {
        g_aboutSeen = 0;
        WithAboutWindow(*open.viewer, c.close);
        EXPECT_EQ(g_aboutSeen, 1) << c.name;
        EXPECT_EQ(FindWindowW(kAboutClassName, nullptr), nullptr) << c.name;
        EXPECT_TRUE(IsWindowEnabled(open.parent.hwnd)) << c.name;
    }
}

TEST(About, HundredRoundsLeaveNothingBehind) {
    OpenViewer open;
    ASSERT_NE(open.viewer, nullptr);
    auto round = [&] {
        WithAboutWindow(*open.viewer, [](HWND w, AboutWindow&) {
            UpdateWindow(w);  // painted once, so that its fonts and bitmaps were made
            PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
        });
    };
    round();  // wine makes some objects on first use and keeps them
    const int gdiBefore = CountGdiObjects();
    const int windowsBefore = CountThreadWindows();
    g_aboutSeen = 0;
    for (int i = 0; i < 100; ++i) round();
    EXPECT_EQ(g_aboutSeen, 100);
    EXPECT_EQ(CountGdiObjects(), gdiBefore);
    EXPECT_EQ(CountThreadWindows(), windowsBefore);
}

TEST(About, ShowsTheVersionOfTheVersionResource) {
    const char* plugin = std::getenv("KESTRANA_PLUGIN");
    if (!plugin) GTEST_SKIP() << "KESTRANA_PLUGIN names no plug-in file";
    std::string path = plugin;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << path;
    EXPECT_EQ(ModuleVersionText(module), kBuiltVersion);
    FreeLibrary(module);
    // A module without a version resource (this test program) shows the version it was built with.
    EXPECT_EQ(ModuleVersionText(GetModuleHandleW(nullptr)), L"");
}
