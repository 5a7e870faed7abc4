// The main window's bars: the status texts in English and German, the places of the bars and buttons for
// each placement, the clicks on the buttons, and the picture-arrived message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "ViewerTestSupport.h"
#include "appearance/Localize.h"
#include "plugin/Bars.h"
#include "plugin/Exports.h"
#include "plugin/Settings.h"
#include "plugin/ViewerState.h"

namespace {

// The German interface for one scope.
struct GermanInterface {
    // Publishes the German table on construction and the non-German one on destruction, so German
    // texts hold only while the object lives.
    GermanInterface() { Publish(true); }
    ~GermanInterface() { Publish(false); }
    static void Publish(bool german) {
        // The language data is loaded before the lock is taken; the publication itself happens
        // under languageMutex.
        EnsureLanguageLoaded();
        std::lock_guard<std::mutex> lock(languageMutex);
        PublishStringTable(std::make_unique<StringTable>(), german);
    }
};

struct BarViewer {
    // parent is declared first, so it is built before the viewer is loaded into it and destroyed
    // after the destructor has closed the viewer.
    ParentWindow parent;
    HWND main = nullptr;
    ViewerState* viewer = nullptr;
    BarViewer(int placement, int width = 640, int height = 400) : parent(width, height) {
        // Settings are reset and the Buttons key written before the viewer loads, so the new
        // viewer starts with the wanted placement.
        ResetSettings();
        WritePrivateProfileStringW(kSettingsSection, L"Buttons", std::to_wstring(placement).c_str(),
                                   SettingsPath().c_str());
        main = LoadViewer(parent.hwnd, TestDataPath("layout/every-block.md"), 0);
        viewer = FindViewerState(main);
        // The messages left queued by the load are handled before any test reads the bars.
        Pump();
    }
    ~BarViewer() {
        if (main) CloseViewer(main);
        // Resetting again after the close leaves no placement behind for the next test.
        ResetSettings();
    }
    const ToolButton* Button(ToolButtonKind kind) const {
        // A kind that is not in viewer->buttons, such as a hidden button, gives nullptr.
        for (const ToolButton& b : viewer->buttons)
            if (b.kind == kind) return &b;
        return nullptr;
    }
    RECT DocRect() const {
        RECT r;
        GetWindowRect(viewer->docWindow, &r);
        // MapWindowPoints with a count of 2 converts both corners of the RECT from screen
        // coordinates to main's client coordinates.
        MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    static LPARAM Middle(const ToolButton* b) {
        // The button's centre, packed as a mouse message's lParam.
        return PointParam((b->rect.left + b->rect.right) / 2, (b->rect.top + b->rect.bottom) / 2);
    }
};

}  // namespace

TEST(StatusText, GroupsDigitsByLanguage) {
    static const struct {
        uint64_t n;
        const wchar_t* english;
        const wchar_t* german;
    } kCases[] = {
        {0, L"0", L"0"},
        {999, L"999", L"999"},
        {1000, L"1,000", L"1.000"},
        {1234567, L"1,234,567", L"1.234.567"},
        {18446744073709551615ull, L"18,446,744,073,709,551,615", L"18.446.744.073.709.551.615"},
    };
    // Digits are grouped by three from the right, so 1234567 becomes "1,234,567"; the largest
    // uint64_t value checks that all 20 digits group.
    for (const auto& c : kCases) EXPECT_EQ(FormatGroupedNumber(c.n), c.english) << c.n;
    // Kind, encoding and count are joined with middle dots; the count reads as words for a 0 in
    // the third argument and as lines for a 1, and the zoom is left out at 100 but shown as "150
    // %".
    EXPECT_EQ(FormatStatusText(DocKind::Markdown, L"UTF-8", 0, 1234567, 100),
              L"Markdown  \u00B7  UTF-8  \u00B7  1,234,567 words");
    EXPECT_EQ(FormatStatusText(DocKind::Gemtext, L"UTF-16 LE", 1, 12, 150),
              L"Gemtext  \u00B7  UTF-16 LE  \u00B7  12 lines  \u00B7  150 %");
    // From here to the end of the test the German table is published, and dots group the digits
    // instead of commas.
    GermanInterface german;
    for (const auto& c : kCases) EXPECT_EQ(FormatGroupedNumber(c.n), c.german) << c.n;
    EXPECT_EQ(FormatStatusText(DocKind::Notebook, L"UTF-8", 0, 1234567, 90),
              L"Jupyter Notebook  \u00B7  UTF-8  \u00B7  1.234.567 W\u00F6rter  \u00B7  90 %");
}

TEST(ViewerBars, EachPlacementFramesTheDocumentWindow) {
    {
        // With the buttons on top the client is 640 by 400: a 40-pixel top bar, a 30-pixel status
        // bar from 370, and the document window between them from 40 to 370.
        BarViewer v(int(ButtonsPlacement::Top));
        ASSERT_NE(v.viewer, nullptr);
        EXPECT_EQ(v.viewer->topBarRect.bottom, 40);
        EXPECT_EQ(v.viewer->statusBarRect.top, 400 - 30);
        RECT doc = v.DocRect();
        EXPECT_EQ(doc.top, 40);
        EXPECT_EQ(doc.bottom, 370);
        const ToolButton* preview = v.Button(ToolButtonKind::Preview);
        const ToolButton* code = v.Button(ToolButtonKind::Code);
        const ToolButton* web = v.Button(ToolButtonKind::WebImagesToggle);
        ASSERT_TRUE(preview && code && web && v.Button(ToolButtonKind::About));
        // The first button sits 8 pixels in and 5 down, the view buttons join without a gap, the
        // web pictures switch ends 8 pixels from the right, and About sits 2 pixels into the
        // status bar.
        EXPECT_EQ(preview->rect.left, 8);
        EXPECT_EQ(preview->rect.top, 5);
        EXPECT_EQ(preview->rect.right, code->rect.left) << "the view buttons touch";
        EXPECT_EQ(web->rect.right, 640 - 8);
        EXPECT_EQ(v.Button(ToolButtonKind::About)->rect.top, 370 + 2);
        EXPECT_EQ(v.Button(ToolButtonKind::AlignLeft), nullptr) << "alignment buttons are off by default";
    }
    {
        BarViewer v(int(ButtonsPlacement::Bottom));
        ASSERT_NE(v.viewer, nullptr);
        // With the buttons at the bottom the top bar has no height and the buttons share the
        // status bar: Preview starts 40 in and 3 below its top at 370, and the switch comes 8
        // pixels after Code.
        EXPECT_EQ(v.viewer->topBarRect.bottom, 0);
        EXPECT_EQ(v.DocRect().top, 0);
        const ToolButton* preview = v.Button(ToolButtonKind::Preview);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->rect.left, 40);
        EXPECT_EQ(preview->rect.top, 370 + 3);
        EXPECT_EQ(v.Button(ToolButtonKind::WebImagesToggle)->rect.left, v.Button(ToolButtonKind::Code)->rect.right + 8);
    }
    {
        BarViewer v(int(ButtonsPlacement::Hidden));
        ASSERT_NE(v.viewer, nullptr);
        // Hidden keeps only the About button, and the document fills the client from 0 down to the
        // status bar at 370.
        ASSERT_EQ(v.viewer->buttons.size(), 1u) << "only the About button stays";
        EXPECT_EQ(v.viewer->buttons[0].kind, ToolButtonKind::About);
        RECT doc = v.DocRect();
        EXPECT_EQ(doc.top, 0);
        EXPECT_EQ(doc.bottom, 370);
    }
    {
        // A window lower than both bars together: the status bar stays below the top bar, the document
        // window gets no height, and painting copes.
        BarViewer v(int(ButtonsPlacement::Top), 640, 60);
        ASSERT_NE(v.viewer, nullptr);
        // MoveWindow makes the main window 60 high, less than the 40 and 30 pixels the two bars
        // take.
        MoveWindow(v.main, 0, 0, 640, 60, TRUE);
        RECT client;
        GetClientRect(v.main, &client);
        ASSERT_EQ(client.bottom, 60);
        // The status bar is clamped to start at the top bar's bottom, 40, and takes the remaining
        // 20 pixels, leaving the document window zero high.
        EXPECT_EQ(v.viewer->topBarRect.bottom, 40);
        EXPECT_EQ(v.viewer->statusBarRect.top, 40) << "the status bar never rises above the top bar";
        EXPECT_EQ(v.viewer->statusBarRect.bottom, 60);
        RECT doc = v.DocRect();
        EXPECT_EQ(doc.top, 40);
        EXPECT_EQ(doc.bottom - doc.top, 0);
        UpdateWindow(v.main);
    }
}

TEST(ViewerBars, AClickRunsTheButtonItStartedAndEndedOn) {
    BarViewer v(int(ButtonsPlacement::Top));
    ASSERT_NE(v.viewer, nullptr);
    const ToolButton* preview = v.Button(ToolButtonKind::Preview);
    const ToolButton* code = v.Button(ToolButtonKind::Code);
    // Pressing captures the mouse to main, so the release reaches it wherever it happens.
    SendMessageW(v.main, WM_LBUTTONDOWN, 0, BarViewer::Middle(code));
    EXPECT_EQ(GetCapture(), v.main);
    SendMessageW(v.main, WM_LBUTTONUP, 0, BarViewer::Middle(preview));
    // A click runs a button only when press and release land on the same one, so view stays 0,
    // pressedButton goes back to -1 and the capture is released.
    EXPECT_EQ(v.viewer->view, 0) << "pressed on Code, let go on Preview";
    EXPECT_EQ(v.viewer->pressedButton, -1);
    EXPECT_NE(GetCapture(), v.main);

    const ToolButton* wrap = v.Button(ToolButtonKind::WrapToggle);
    const bool wrapBefore = v.viewer->wrap;
    SendMessageW(v.main, WM_LBUTTONDOWN, 0, BarViewer::Middle(wrap));
    SendMessageW(v.main, WM_LBUTTONUP, 0, BarViewer::Middle(wrap));
    EXPECT_EQ(v.viewer->wrap, wrapBefore) << "the word wrap switch is not there in the preview";

    SendMessageW(v.main, WM_MOUSEMOVE, 0, BarViewer::Middle(code));
    // hotButton becomes 2 while the mouse is over Code.
    EXPECT_EQ(v.viewer->hotButton, 2);
    SendMessageW(v.main, WM_LBUTTONDOWN, 0, BarViewer::Middle(code));
    SendMessageW(v.main, WM_LBUTTONUP, 0, BarViewer::Middle(code));
    // A press and release on Code switch to the code view, view 1, where a click on the wrap
    // switch then toggles wrap.
    EXPECT_EQ(v.viewer->view, 1);
    UpdateWindow(v.main);
    SendMessageW(v.main, WM_LBUTTONDOWN, 0, BarViewer::Middle(wrap));
    SendMessageW(v.main, WM_LBUTTONUP, 0, BarViewer::Middle(wrap));
    EXPECT_EQ(v.viewer->wrap, !wrapBefore);
    SendMessageW(v.main, WM_MOUSELEAVE, 0, 0);
    // Leaving the window clears the hot button to -1.
    EXPECT_EQ(v.viewer->hotButton, -1);
    UpdateWindow(v.main);
}

// In a window below about 190 pixels the switch's rectangle turned inverted and lay over the Code button,
// so that a click on the switch changed the view.
TEST(ViewerBars, NoButtonOverlapsAnotherOrPassesTheEdgeAtAnyWidth) {
    // Every mix of placement, view and alignment buttons is tried at widths from 100 to 520 in
    // steps of 3, 141 widths each.
    for (int placement : {int(ButtonsPlacement::Top), int(ButtonsPlacement::Bottom)}) {
        BarViewer v(placement);
        ASSERT_NE(v.viewer, nullptr);
        for (int view : {0, 1}) {
            v.viewer->SetView(view);
            for (bool align : {false, true}) {
                v.viewer->alignButtons = align;
                for (int width = 100; width <= 520; width += 3) {
                    MoveWindow(v.main, 0, 0, width, 300, TRUE);
                    // LayoutButtons is called directly after each move so the rectangles are
                    // current before they are checked.
                    v.viewer->LayoutButtons();
                    RECT client;
                    GetClientRect(v.main, &client);
                    SCOPED_TRACE(testing::Message() << "placement " << placement << ", view " << view << ", align "
                                                    << align << ", width " << client.right);
                    std::vector<RECT> shown;
                    for (const ToolButton& b : v.viewer->buttons) {
                        // Only visible buttons are checked; each must be non-empty, lie between 0
                        // and the client width, and meet none of the buttons checked before it.
                        if (!v.viewer->IsButtonVisible(b.kind)) continue;
                        EXPECT_LT(b.rect.left, b.rect.right) << int(b.kind);
                        EXPECT_LT(b.rect.top, b.rect.bottom) << int(b.kind);
                        EXPECT_GE(b.rect.left, 0) << int(b.kind);
                        EXPECT_LE(b.rect.right, client.right) << int(b.kind);
                        for (const RECT& other : shown) {
                            RECT both;
                            // IntersectRect answers false for rectangles that only share an edge,
                            // so touching buttons such as Preview and Code still pass.
                            EXPECT_FALSE(IntersectRect(&both, &b.rect, &other)) << int(b.kind) << " overlaps";
                        }
                        shown.push_back(b.rect);
                    }
                }
                MoveWindow(v.main, 0, 0, 640, 300, TRUE);
                // Back at 640 wide every button is laid out: seven with the alignment buttons,
                // five without.
                EXPECT_EQ(v.viewer->buttons.size(), align ? 7u : 5u) << "every button has room at 640";
            }
        }
        UpdateWindow(v.main);
    }
    // The case: at 160 wide a click where the switch was drawn changes nothing.
    BarViewer v(int(ButtonsPlacement::Top));
    ASSERT_NE(v.viewer, nullptr);
    // The press and release at 140, 20 fall inside the top bar's 40-pixel height.
    MoveWindow(v.main, 0, 0, 160, 300, TRUE);
    const bool webImages = v.viewer->webImages;
    SendMessageW(v.main, WM_LBUTTONDOWN, 0, PointParam(140, 20));
    SendMessageW(v.main, WM_LBUTTONUP, 0, PointParam(140, 20));
    EXPECT_EQ(v.viewer->view, 0);
    EXPECT_EQ(v.viewer->webImages, webImages);
    UpdateWindow(v.main);
}

// With the buttons at the bottom the status text was cut at half the free width while the other half,
// the link's, stood empty.
TEST(StatusText, TakesTheRoomTheLinkLeaves) {
    static const struct {
        const char* name;
        int width, linkStart, statusWidth, linkWidth;
        int statusLeft, linkRight;
    } kCases[] = {
        {"no link: the status text may take all the room", 640, 465, 200, 0, 465, 449},
        {"a long link keeps its half", 640, 465, 200, 300, 543, 527},
        {"a short link leaves the rest to the status text", 640, 465, 200, 40, 521, 505},
        {"a short status text needs only its width", 640, 465, 50, 0, 580, 564},
        {"no room at all", 100, 200, 80, 0, 90, 74},
    };
    for (const auto& c : kCases) {
        // Arguments are the client width, the link's start, the status text's and link's widths
        // and the DPI; in every 96-DPI case linkRight lies 16 pixels left of statusLeft, and a
        // status text 50 wide starts at 580, 10 short of 640 - 50, as 90 is 10 short of 100.
        const StatusTextPlaces places = PlaceStatusTexts(c.width, c.linkStart, c.statusWidth, c.linkWidth, 96);
        EXPECT_EQ(places.statusLeft, c.statusLeft) << c.name;
        EXPECT_EQ(places.linkRight, c.linkRight) << c.name;
    }
    const StatusTextPlaces doubled = PlaceStatusTexts(1280, 930, 400, 0, 192);
    EXPECT_EQ(doubled.statusLeft, 930) << "at 192 DPI";
    // At 192 DPI the 16-pixel gap doubles to 32.
    EXPECT_EQ(doubled.linkRight, 930 - 32);
}

// A shortened link keeps where it leads: its scheme and host, then "…" and as much of its end as fits
// (every character 10 pixels wide here).
TEST(StatusText, AShortenedLinkKeepsItsSchemeAndHost) {
    // Every character counts 10 pixels, so the first link's 21 characters exactly fill its room of
    // 210 and it is shown whole.
    const auto width = [](const std::wstring& text) { return int(text.size()) * 10; };
    static const struct {
        const wchar_t* link;
        int room;
        const wchar_t* shown;
    } kCases[] = {
        {L"https://example.com/a", 210, L"https://example.com/a"},
        {L"https://good.example/aaaaaaaaaaaaaaaa/evil.exe", 300, L"https://good.example\x2026/evil.exe"},
        {L"https://host/path?q=1", 170, L"https://host\x2026?q=1"},
        {L"\\\\server\\share\\folder\\file.txt", 180, L"\\\\server\x2026\\file.txt"},
        {L"C:\\folder\\sub\\file.txt", 100, L"\x2026\\file.txt"},
        {L"https://a-very-long-host-name.example/x", 100, L"https://a-very-long-host-name.example"},
    };
    // A link whose host alone passes the room keeps scheme and host whole, 37 characters where 100
    // pixels fit, so the room is checked only when an ellipsis was put in; a local path with no
    // host, such as the C: one, keeps just the ellipsis and "\file.txt", 100 pixels.
    for (const auto& c : kCases) {
        const std::wstring shown = FitStatusLink(c.link, c.room, width);
        EXPECT_EQ(shown, c.shown) << testing::PrintToString(std::wstring(c.link));
        if (shown.find(L'\x2026') != std::wstring::npos) {
            EXPECT_LE(width(shown), c.room);
        }
    }
    // A link of megabytes is looked at by its ends only.
    std::wstring huge = L"data:image/png;base64," + std::wstring(5000000, L'A') + L"END";
    int measured = 0;
    // The callback adds up the characters it is given to measure; fewer than 100000 for a link of
    // over five million shows only its ends were measured.
    const std::wstring shown = FitStatusLink(huge, 300, [&](const std::wstring& text) {
        measured += int(text.size());
        return int(text.size()) * 10;
    });
    // The shortened link still ends with the link's last characters, "END".
    EXPECT_EQ(shown.substr(shown.size() - 3), L"END");
    EXPECT_LT(measured, 100000);
}

TEST(ViewerBars, APictureArrivingLaysOutOnlyThePreviewWithWebPictures) {
    BarViewer v(int(ButtonsPlacement::Top));
    ASSERT_NE(v.viewer, nullptr);
    static const struct {
        int view;
        bool webImages;
        bool laysOut;
    } kCases[] = {{0, true, true}, {0, false, false}, {1, true, false}};
    for (const auto& c : kCases) {
        v.viewer->SetView(c.view);
        v.viewer->webImages = c.webImages;
        // laidOutWidth is set to -5 before each arrival so that any other value afterwards shows a
        // layout ran.
        v.viewer->laidOutWidth = -5;
        SendMessageW(v.main, kPictureArrivedMessage, 0, 0);
        // An arrival soon after a layout waits for the picture timer.
        for (ULONGLONG end = GetTickCount64() + 4 * kPictureLayoutIntervalMs; GetTickCount64() < end;) {
            // With no handles this sleeps up to 20 ms or until input arrives.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Pump();
        }
        // Only the preview, view 0, with web pictures on lays out; the code view and the preview
        // without web pictures keep -5.
        EXPECT_EQ(v.viewer->laidOutWidth != -5, c.laysOut) << c.view << " " << c.webImages;
    }
}
