// The document window driven by its messages: zoom, resizing, scrolling keys and wheel, mouse selection,
// toggles, the text cursor's keys, the preview/source switch and the host's dark command.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "ViewerTestSupport.h"
#include "layout/BlockLayout.h"
#include "plugin/DocumentWindow.h"
#include "plugin/Exports.h"
#include "plugin/ViewerState.h"
#include "plugin/ViewerStyle.h"

namespace {

// Each paragraph is about 40 characters, and 300 of them make the document far taller than the
// window, so it scrolls and the vertical bar shows.
std::string LongMarkdown() {
    std::string text = "# A long document\n\n";
    for (int i = 0; i < 300; ++i)
        text += "Paragraph " + std::to_string(i) + " has a handful of words in it.\n\n";
    return text;
}

// The settings are reset before each test and again after the viewer is closed; main stays null
// when a load fails, so TearDown closes only a viewer that exists.
class DocumentWindow : public ::testing::Test {
protected:
    void SetUp() override { ResetSettings(); }
    void TearDown() override {
        if (main) CloseViewer(main);
        ResetSettings();
    }
    // Returns null when the load fails, so each test can assert on it before using the state.
    ViewerState* Open(const std::wstring& path) {
        main = LoadViewer(parent.hwnd, path, 0);
        return main ? FindViewerState(main) : nullptr;
    }
    ParentWindow parent;
    HWND main = nullptr;
};

// Turns a run's layout position into document window coordinates by adding the margins and taking
// off the scroll; for example, a run whose left is 0, with a side margin of 20 and scrollX 0,
// gives x = 21, one pixel inside the run, and y is the run's vertical middle.
POINT TextPoint(ViewerState& v, const ::Run& run) {
    return POINT{run.rect.left + v.SideMargin() - v.scrollX + 1,
                 (run.rect.top + run.rect.bottom) / 2 + v.TopMargin() - v.scrollY};
}

// The first plain text run outside any link (linkId -1) with at least minimumLength characters, so
// a click on it lands on text and not on a link; null when there is none.
const ::Run* FirstTextRun(const Layout& layout, int minimumLength) {
    for (const ::Run& run : layout.runs)
        if (run.kind == RunKind::Text && run.linkId == -1 && run.textLength >= minimumLength) return &run;
    return nullptr;
}

}  // namespace

TEST_F(DocumentWindow, ZoomKeepsTheLineAtTheTopOfTheView) {
    TempFile file(L"kestrana-long.md", LongMarkdown());
    ViewerState* v = Open(file.path);
    ASSERT_NE(v, nullptr);
    v->ScrollTo(0, 3000);
    // Asserting the position proves the document is tall enough that the scroll was not cut short.
    ASSERT_EQ(v->scrollY, 3000);
    // The text offset at the left edge of the top line of the view, compared with the offset found
    // there after the zoom.
    const int before = v->layout.HitTestText(0, v->scrollY);
    v->SetZoom(150);
    EXPECT_EQ(v->zoom, 150);
    const int after = v->layout.HitTestText(0, v->scrollY);
    // The same paragraph (about 40 characters each) stays at the top.
    EXPECT_LT(std::abs(after - before), 45) << before << " " << after;

    // At the very top the view stays at 0 after a zoom, with no line to keep.
    v->scrollY = 0;
    v->SetZoom(200);
    EXPECT_EQ(v->scrollY, 0);
}

// The room left for the vertical scroll bar while it is hidden is given back when the document fits.
TEST_F(DocumentWindow, TheContentWidthFollowsTheScrollBarOfLongAndShortDocuments) {
    TempFile file(L"kestrana-width.md", LongMarkdown());
    ViewerState* v = Open(file.path);
    ASSERT_NE(v, nullptr);
    // The client width less both side margins, never below 100; it is read again at each call, so
    // it follows the client area whether or not the bar is shown.
    auto expectedWidth = [&] { return std::max(100, int(v->DocClientRect().right) - 2 * v->SideMargin()); };
    // The long document is taller than the client area, so the laid-out width must be the one left
    // beside the bar.
    EXPECT_GT(v->layout.height, int(v->DocClientRect().bottom));
    EXPECT_EQ(v->laidOutWidth, expectedWidth());
    TempFile shortFile(L"kestrana-short.md", "# Short\n\nOne line.\n");
    ASSERT_EQ(LoadNextFile(main, shortFile.path), kListOk);
    // The short document fits with its margins, so its width must follow the client area without
    // the bar.
    ASSERT_LT(v->layout.height + 2 * v->TopMargin(), int(v->DocClientRect().bottom));
    EXPECT_EQ(v->laidOutWidth, expectedWidth());
    ASSERT_EQ(LoadNextFile(main, file.path), kListOk);
    EXPECT_EQ(v->laidOutWidth, expectedWidth());
}

// A document that fits the window at its full width, but not at the width left beside the vertical bar, got
// the bar and the narrower layout after the first pass.
TEST_F(DocumentWindow, ADocumentThatFitsAtTheFullWidthEndsThereWithoutTheBar) {
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "Some words that fill a line of the window nearly to its end, more or less.\n\n";
    TempFile file(L"kestrana-fits.md", text);
    ViewerState* v = Open(file.path);
    ASSERT_NE(v, nullptr);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    // A separate layout of the same document in the viewer's style, used only to measure heights
    // at chosen widths without touching the viewer's own layout.
    RenderStyle style = BuildRenderStyle(*v, false);
    Layout probe;
    auto heightAt = [&](int width) {
        style.contentWidth = width;
        LayoutDocument(probe, v->document, style);
        return probe.height;
    };
    // A content width at which the paragraphs need more lines once the bar's width is taken off.
    int width = 0;
    // Takes the first width at which taking off the bar's width makes a paragraph wrap onto
    // another line; for example, if all eight paragraphs fit one line each at 600 but one wraps at
    // 600 less the bar, the height grows and 600 is chosen.
    for (int w = 300; w <= 900 && !width; ++w)
        if (heightAt(w) < heightAt(w - bar)) width = w;
    ASSERT_GT(width, 0);
    const int height = heightAt(width);
    // Reads the window style, where the vertical bar shows as WS_VSCROLL.
    auto barShown = [&] { return (GetWindowLongPtrW(v->docWindow, GWL_STYLE) & WS_VSCROLL) != 0; };
    // Sizes the viewer so that the document window's client area, without the bar, is the content size
    // and its margins.
    auto resize = [&](int contentWidth, int contentHeight) {
        RECT outer;
        GetWindowRect(main, &outer);
        const RECT client = v->DocClientRect();
        // The client rect leaves out a shown bar, so its width is taken off too, leaving only the
        // frame; the new outer size then gives a client area of exactly the content and its
        // margins.
        const int frameX = outer.right - outer.left - client.right - (barShown() ? bar : 0);
        const int frameY = outer.bottom - outer.top - client.bottom;
        SetWindowPos(main, nullptr, 0, 0, contentWidth + 2 * v->SideMargin() + frameX,
                     contentHeight + 2 * v->TopMargin() + frameY, SWP_NOZORDER | SWP_NOMOVE);
    };
    auto expectFullWidth = [&](const char* how) {
        EXPECT_FALSE(barShown()) << how;
        EXPECT_EQ(v->laidOutWidth, width) << how;
        EXPECT_EQ(v->layout.height, height) << how;
        EXPECT_EQ(v->DocClientRect().right, width + 2 * v->SideMargin()) << how;
        // The client bottom equals the content height plus margins only when no horizontal bar
        // takes up height.
        EXPECT_EQ(v->DocClientRect().bottom, height + 2 * v->TopMargin()) << how << ": no horizontal bar either";
    };
    // The window is sized first and the file loaded again so that the layout is made for that
    // exact client area.
    resize(width, height);
    ASSERT_EQ(LoadNextFile(main, file.path), kListOk);
    expectFullWidth("loaded into a window without the bar");
    TempFile longFile(L"kestrana-fits-long.md", LongMarkdown());
    // The long document brings up the bar, so the next load of the fitting document must take it
    // away again.
    ASSERT_EQ(LoadNextFile(main, longFile.path), kListOk);
    ASSERT_TRUE(barShown());
    ASSERT_EQ(LoadNextFile(main, file.path), kListOk);
    expectFullWidth("loaded into a window with the bar");
    // Half the height forces the bar; growing back to the full height must drop both the bar and
    // the narrower layout.
    resize(width, height / 2);
    ASSERT_TRUE(barShown());
    resize(width, height);
    expectFullWidth("grown from a window with the bar");
    // A pixel lower it fits at neither width: the bar shows, beside the narrower layout.
    resize(width, height - 1);
    EXPECT_TRUE(barShown());
    EXPECT_EQ(v->laidOutWidth, width - bar);
    EXPECT_EQ(v->layout.height, heightAt(width - bar));
}

TEST_F(DocumentWindow, CtrlWheelZoomsWithinItsRange) {
    ViewerState* v = Open(TestDataPath("layout/lines.gmi"));
    ASSERT_NE(v, nullptr);
    // Fifty notches upward are more than enough to reach the top of the range, where the zoom
    // stops at 500.
    for (int i = 0; i < 50; ++i) SendMessageW(v->docWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, 120), 0);
    EXPECT_EQ(v->zoom, 500);
    v->SetZoom(30);
    // One notch down from 30 ends at 25, the bottom of the range.
    SendMessageW(v->docWindow, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WORD(-120)), 0);
    EXPECT_EQ(v->zoom, 25);
}

TEST_F(DocumentWindow, OnlyAWidthChangeLaysOutAgainAndNotInTheSourceViewWithoutWrap) {
    ViewerState* v = Open(TestDataPath("layout/every-block.md"));
    ASSERT_NE(v, nullptr);
    // A marker that only a new layout overwrites.
    v->layout.wordCount = -7;
    // This size is expected to keep the marker, so the layout stays; the next resize changes the
    // width to 500 and must replace it.
    SetWindowPos(main, nullptr, 0, 0, 640, 300, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(v->layout.wordCount, -7);
    SetWindowPos(main, nullptr, 0, 0, 500, 300, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_NE(v->layout.wordCount, -7);

    // In the source view without wrap no line depends on the width; laying out here makes sure no
    // pending layout overwrites the marker set next.
    v->SetView(1);
    v->wrap = false;
    v->Relayout(false);
    v->layout.wordCount = -7;
    SetWindowPos(main, nullptr, 0, 0, 620, 300, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(v->layout.wordCount, -7);
}

TEST_F(DocumentWindow, ScrollKeysAndWheelMoveTheView) {
    TempFile file(L"kestrana-scroll.md", LongMarkdown());
    ViewerState* v = Open(file.path);
    ASSERT_NE(v, nullptr);
    // ScrollLine is the step of one arrow key, checked against the first press.
    const int line = v->ScrollLine();
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(v->scrollY, line);
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_END, 0);
    RECT client;
    GetClientRect(v->docWindow, &client);
    // End scrolls to the bottom: the content height with the top and bottom margins, less the
    // client height.
    EXPECT_EQ(v->scrollY, v->layout.height + 2 * v->TopMargin() - client.bottom);
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(v->scrollY, 0);
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_NEXT, 0);
    // A page is the client height less one line, and at least one line; for example, with a client
    // 400 high and lines of 20, the view moves 380.
    EXPECT_EQ(v->scrollY, std::max(line, int(client.bottom) - line));
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(v->scrollY, 0);
    // A negative wheel delta scrolls down.
    SendMessageW(v->docWindow, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-120)), 0);
    EXPECT_GT(v->scrollY, 0);
    SendMessageW(v->docWindow, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(v->scrollY, v->layout.height + 2 * v->TopMargin() - client.bottom);
    // A document shorter than the window does not scroll.
    ASSERT_EQ(LoadNextFile(main, TestDataPath("layout/lines.gmi")), kListOk);
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_NEXT, 0);
    // The check holds only when lines.gmi really fits the window; otherwise nothing is asserted.
    if (v->layout.height + 2 * v->TopMargin() <= client.bottom) {
        EXPECT_EQ(v->scrollY, 0);
    }
}

TEST_F(DocumentWindow, PressDragAndShiftClickSelect) {
    ViewerState* v = Open(TestDataPath("layout/every-block.md"));
    ASSERT_NE(v, nullptr);
    // Eight characters make the run wide enough for the small moves below to stay on it.
    const ::Run* run = FirstTextRun(v->layout, 8);
    ASSERT_NE(run, nullptr);
    POINT p = TextPoint(*v, *run);
    SendMessageW(v->docWindow, WM_LBUTTONDOWN, 0, PointParam(p.x, p.y));
    EXPECT_TRUE(v->mouseDown);
    EXPECT_TRUE(v->textCursorMode);
    // A move of two pixels stays under the drag threshold; the move of 200 by 60 starts a drag.
    SendMessageW(v->docWindow, WM_MOUSEMOVE, MK_LBUTTON, PointParam(p.x + 2, p.y));
    EXPECT_FALSE(v->dragging);
    SendMessageW(v->docWindow, WM_MOUSEMOVE, MK_LBUTTON, PointParam(p.x + 200, p.y + 60));
    EXPECT_TRUE(v->dragging);
    SendMessageW(v->docWindow, WM_LBUTTONUP, 0, PointParam(p.x + 200, p.y + 60));
    EXPECT_FALSE(v->mouseDown);
    // The anchor stays where the button went down and the caret ends where it came up, so they
    // differ.
    const int anchor = v->selAnchor;
    EXPECT_NE(anchor, v->caret);

    // Shift with the click keeps the earlier anchor and only moves the caret.
    SendMessageW(v->docWindow, WM_LBUTTONDOWN, MK_SHIFT, PointParam(p.x + 40, p.y + 120));
    SendMessageW(v->docWindow, WM_LBUTTONUP, MK_SHIFT, PointParam(p.x + 40, p.y + 120));
    EXPECT_EQ(v->selAnchor, anchor);
    EXPECT_NE(v->caret, anchor);

    // A double click selects one word: the selection must be non-empty and hold no space, line
    // feed or tab.
    SendMessageW(v->docWindow, WM_LBUTTONDBLCLK, 0, PointParam(p.x + 3, p.y));
    SendMessageW(v->docWindow, WM_LBUTTONUP, 0, PointParam(p.x + 3, p.y));
    ASSERT_LT(v->selAnchor, v->caret);
    std::wstring word = v->layout.text.substr(size_t(v->selAnchor), size_t(v->caret - v->selAnchor));
    EXPECT_EQ(word.find_first_of(L" \n\t"), std::wstring::npos) << word.c_str();
}

TEST_F(DocumentWindow, ClickingAToggleOpensAndClosesItsBlock) {
    ViewerState* v = Open(TestDataPath("layout/every-block.md"));
    ASSERT_NE(v, nullptr);
    const ::Run* toggle = nullptr;
    // Toggle runs carry a linkId below -1, which sets them apart from links and plain text.
    for (const ::Run& run : v->layout.runs)
        if (run.linkId < -1) {
            toggle = &run;
            break;
        }
    ASSERT_NE(toggle, nullptr);
    // The block's index is -(linkId + 2): -2 gives 0 and -5 gives 3, indexing expanded.
    const size_t id = size_t(-(toggle->linkId + 2));
    ASSERT_LT(id, v->expanded.size());
    const char before = v->expanded[id];
    // Scrolling first makes the middle of the toggle land inside the client area, where the click
    // reaches it.
    v->ScrollRectIntoView(toggle->rect);
    POINT p = {(toggle->rect.left + toggle->rect.right) / 2 + v->SideMargin() - v->scrollX,
               (toggle->rect.top + toggle->rect.bottom) / 2 + v->TopMargin() - v->scrollY};
    SendMessageW(v->docWindow, WM_LBUTTONDOWN, 0, PointParam(p.x, p.y));
    SendMessageW(v->docWindow, WM_LBUTTONUP, 0, PointParam(p.x, p.y));
    EXPECT_NE(v->expanded[id], before);
    // Unlike a click on plain text, a click on a toggle does not enter the text cursor mode.
    EXPECT_FALSE(v->textCursorMode);
}

// GetCaretBlinkTime's INFINITE, the system's word that the caret must not blink, was turned into 500 ms.
TEST_F(DocumentWindow, TheCaretStaysShownWhenTheSystemSaysItMustNotBlink) {
    ViewerState* v = Open(TestDataPath("layout/lines.gmi"));
    ASSERT_NE(v, nullptr);
    // Keeps the system's blink period from before the test and sets it back at scope exit, with
    // 500 ms in place of INFINITE.
    struct RestoreBlink {
        UINT period = GetCaretBlinkTime();
        ~RestoreBlink() { SetCaretBlinkTime(period == INFINITE ? 500 : period); }
    } restore;
    ASSERT_TRUE(SetCaretBlinkTime(INFINITE));
    v->ToggleTextCursor();
    ASSERT_TRUE(v->textCursorMode);
    EXPECT_TRUE(v->caretOn);
    // KillTimer returns false when no such timer exists, so this proves none was started; the
    // later true both proves one runs and stops it.
    EXPECT_FALSE(KillTimer(v->docWindow, kCaretBlinkTimer)) << "no blink timer runs";
    SetCaretBlinkTime(530);
    // After the period is changed to one that blinks, a caret move must start the blink timer
    // again.
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_TRUE(KillTimer(v->docWindow, kCaretBlinkTimer)) << "a caret that may blink does";
}

TEST_F(DocumentWindow, CaretKeysMoveAndExtendOnlyInTextCursorMode) {
    ViewerState* v = Open(TestDataPath("layout/lines.gmi"));
    ASSERT_NE(v, nullptr);
    // Outside the text cursor mode the arrow keys leave the caret where it is.
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(v->caret, 0);
    v->ToggleTextCursor();
    ASSERT_TRUE(v->textCursorMode);
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(v->caret, 1);
    // Without Shift the anchor follows the caret, so the selection stays empty.
    EXPECT_EQ(v->selAnchor, 1);
    {
        // HeldKeys holds Shift down only for this scope, so the two presses extend the selection
        // from 1 to 3.
        HeldKeys shift({VK_SHIFT});
        SendMessageW(v->docWindow, WM_KEYDOWN, VK_RIGHT, 0);
        SendMessageW(v->docWindow, WM_KEYDOWN, VK_RIGHT, 0);
    }
    EXPECT_EQ(v->selAnchor, 1);
    EXPECT_EQ(v->caret, 3);
    // Left with a selection collapses it to its start, 1, rather than stepping back from the caret
    // to 2.
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(v->caret, 1);
    EXPECT_EQ(v->selAnchor, 1);
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(v->docWindow, WM_KEYDOWN, VK_END, 0);
    }
    EXPECT_EQ(v->caret, int(v->layout.text.size()));
    // Home goes to the start of the caret's line, found here through LineOfOffset and LineRange.
    SendMessageW(v->docWindow, WM_KEYDOWN, VK_HOME, 0);
    int first = 0;
    int last = 0;
    v->layout.LineRange(v->layout.LineOfOffset(v->caret), first, last);
    EXPECT_EQ(v->caret, first);
    {
        HeldKeys ctrl({VK_CONTROL});
        // Ctrl+K leaves the text cursor mode again.
        SendMessageW(v->docWindow, WM_KEYDOWN, 'K', 0);
    }
    EXPECT_FALSE(v->textCursorMode);
}

TEST_F(DocumentWindow, ShortcutsSwitchTheViewAndCtrlWReachesListerInThePreview) {
    ViewerState* v = Open(TestDataPath("layout/every-block.md"));
    ASSERT_NE(v, nullptr);
    const std::wstring preview = v->layout.text;
    // A non-empty selection is set so that the switch to the source view can be seen to reset it.
    v->selAnchor = 2;
    v->caret = 5;
    // Queued messages are dispatched before the record is cleared, so only the keys sent below are
    // counted.
    Pump();
    g_parentKeys.clear();
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(v->docWindow, WM_KEYDOWN, 'W', 0);
        SendMessageW(v->docWindow, WM_KEYDOWN, '2', 0);
    }
    Pump();
    // Only Ctrl+W reached the parent, since Ctrl+2 is handled by the viewer.
    ASSERT_EQ(g_parentKeys.size(), 1u);
    EXPECT_EQ(g_parentKeys[0].wParam, WPARAM('W'));
    EXPECT_EQ(v->view, 1);
    EXPECT_EQ(v->selAnchor, 0);
    EXPECT_EQ(v->caret, 0);
    EXPECT_NE(v->layout.text, preview);
    EXPECT_NE(v->layout.text.find(L"# "), std::wstring::npos);
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(v->docWindow, WM_KEYDOWN, 'W', 0);
    }
    // In the source view Ctrl+W stays with the viewer and turns wrapping off instead of reaching
    // the parent.
    EXPECT_FALSE(v->wrap);
    {
        HeldKeys ctrl({VK_CONTROL});
        SendMessageW(v->docWindow, WM_KEYDOWN, '1', 0);
    }
    EXPECT_EQ(v->view, 0);
    // Back in the preview the laid-out text is the same as before the switch.
    EXPECT_EQ(v->layout.text, preview);
}

TEST_F(DocumentWindow, SelectAllAndCopyGiveTheTextWithCrLf) {
    ViewerState* v = Open(TestDataPath("layout/lines.gmi"));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(SendViewerCommand(main, kCommandSelectAll, 0), kListOk);
    ASSERT_EQ(SendViewerCommand(main, kCommandCopy, 0), kListOk);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    // A null handle gives an empty string, which the expectation below then reports.
    std::wstring copied = data ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
    if (data) GlobalUnlock(data);
    CloseClipboard();
    EXPECT_FALSE(copied.empty());
    EXPECT_NE(copied.find(L"\r\n"), std::wstring::npos);
    // Every line feed must follow a carriage return, including one at the start of the text, which
    // fails the check.
    for (size_t i = copied.find(L'\n'); i != std::wstring::npos; i = copied.find(L'\n', i + 1))
        EXPECT_TRUE(i > 0 && copied[i - 1] == L'\r') << i;
}

TEST_F(DocumentWindow, TheDarkCommandRecolours) {
    // The theme setting is written before the load so the viewer reads it when it opens.
    WritePrivateProfileStringW(kSettingsSection, L"Theme", L"3", SettingsPath().c_str());
    ViewerState* v = Open(TestDataPath("layout/lines.gmi"));
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->appearance.dark);
    const COLORREF light = v->appearance.pageBackground;
    // The host's dark flag in the new parameters switches to dark colours; the command without it,
    // sent next, must give back the very same light background.
    EXPECT_EQ(SendViewerCommand(main, kCommandNewParams, kShowFlagDark), kListOk);
    EXPECT_TRUE(v->appearance.dark);
    EXPECT_NE(v->appearance.pageBackground, light);
    EXPECT_EQ(SendViewerCommand(main, kCommandNewParams, 0), kListOk);
    EXPECT_FALSE(v->appearance.dark);
    EXPECT_EQ(v->appearance.pageBackground, light);
}
