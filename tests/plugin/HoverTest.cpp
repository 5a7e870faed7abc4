// Hover: the status link, the "Expand/collapse" text of a toggle, and the tracking tooltip with the title of
// a link or picture beside the pointer, hidden on leave, while dragging and on load.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "ViewerTestSupport.h"
#include "appearance/Localize.h"
#include "plugin/Exports.h"
#include "plugin/Hover.h"
#include "plugin/ViewerState.h"

namespace {

// Fixture that writes the given Markdown to a temporary file, loads a viewer for it under a 640 by
// 400 parent window and keeps the viewer's state, so tests read hover results straight from it.
// The default document holds a link without a title, one with a title, a picture with a title
// whose file does not exist, a details block and plain text.
struct HoverViewer {
    ParentWindow parent{640, 400};
    TempFile file;
    HWND main = nullptr;
    ViewerState* viewer = nullptr;
    // Members are built in declaration order, so the parent window and the file exist before the
    // constructor body loads the viewer; the destructor body closes the viewer before the file and
    // parent members are torn down.
    explicit HoverViewer(
        const std::string& text =
            "Go [plain](https://example.com/plain) or [titled](https://example.com/t \"The title\").\n\n"
            "![a picture](no-such-picture.png \"Picture title\")\n\n"
            "<details><summary>More</summary>\n\nInside\n\n</details>\n\nSome plain text to drag over.\n")
        : file(L"kestrana-hover.md", text) {
        ResetSettings();
        main = LoadViewer(parent.hwnd, file.path, 0);
        // Tests check viewer against null before use, since the load or the lookup may yield
        // nothing.
        viewer = FindViewerState(main);
        Pump();
    }
    ~HoverViewer() {
        if (main) CloseViewer(main);
    }
    // The client point in the middle of the first run that passes the test.
    template <typename Test>
    bool Find(Test test, POINT& client) const {
        // Runs are scanned in layout order and the first match wins, so a link wrapped over
        // several runs is hit in its first piece.
        for (const Run& run : viewer->layout.runs) {
            if (!test(run)) continue;
            // Run rectangles are in document coordinates; subtracting the scroll offset and adding
            // the margin gives client coordinates of the document window. For example, a run from
            // 100 to 140 with scrollX 0 and a side margin of 16 gives x = 136.
            client = POINT{(run.rect.left + run.rect.right) / 2 - viewer->scrollX + viewer->SideMargin(),
                           (run.rect.top + run.rect.bottom) / 2 - viewer->scrollY + viewer->TopMargin()};
            return true;
        }
        return false;
    }
    bool FindLink(const std::wstring& url, POINT& client) const {
        // linkId indexes document.linkUrls only when it is zero or more; -1 marks no link and
        // lower values mark toggles, so the check must come before the index.
        return Find([&](const ::Run& r) { return r.linkId >= 0 && viewer->document.linkUrls[size_t(r.linkId)] == url; },
                    client);
    }
    // Puts the pointer over the client point and tells the document window.
    void MoveTo(POINT client) const {
        // The real cursor is moved as well as the message sent, because tooltip placement and the
        // cursor checks read the system pointer; SendMessageW handles the move before returning.
        POINT screen = client;
        ClientToScreen(viewer->docWindow, &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageW(viewer->docWindow, WM_MOUSEMOVE, 0, PointParam(client.x, client.y));
    }
    // A tooltip window that was never made counts as hidden.
    bool TooltipShown() const { return viewer->tooltip && IsWindowVisible(viewer->tooltip); }
};

}  // namespace

TEST(Hover, ALinkShowsItsTargetAndItsTitleBesideThePointer) {
    HoverViewer v;
    ASSERT_NE(v.viewer, nullptr);
    ASSERT_NE(v.viewer->tooltip, nullptr);
    POINT plain, titled;
    ASSERT_TRUE(v.FindLink(L"https://example.com/plain", plain));
    ASSERT_TRUE(v.FindLink(L"https://example.com/t", titled));

    v.MoveTo(plain);
    EXPECT_EQ(v.viewer->statusLink, L"https://example.com/plain");
    // The untitled link is the first link of the document, hence id 0.
    EXPECT_EQ(v.viewer->hoverLinkId, 0);
    EXPECT_FALSE(v.TooltipShown()) << "a link without a title shows no tooltip";

    v.MoveTo(titled);
    EXPECT_EQ(v.viewer->statusLink, L"https://example.com/t");
    EXPECT_EQ(v.viewer->tooltipText, L"The title");
    EXPECT_TRUE(v.TooltipShown());
    POINT pointer;
    GetCursorPos(&pointer);
    // The expected tooltip corner comes from the screen pointer and the DPI; its x lies 12 pixels
    // right of the pointer, scaled for the DPI.
    const POINT expected = TooltipPosition(pointer, v.viewer->appearance.dpi);
    EXPECT_EQ(expected.x, pointer.x + ScaleForDpi(12, v.viewer->appearance.dpi));
    RECT tip;
    GetWindowRect(v.viewer->tooltip, &tip);
    // The control may draw its frame a pixel outside the point it tracks.
    EXPECT_NEAR(tip.left, expected.x, 1);
    EXPECT_NEAR(tip.top, expected.y, 1);

    // A small move inside the same link must not move the tooltip: it follows the pointer only on
    // entering a link.
    v.MoveTo(POINT{titled.x + 2, titled.y + 1});
    RECT still;
    GetWindowRect(v.viewer->tooltip, &still);
    EXPECT_EQ(still.left, tip.left) << "the tooltip stays put within the same link";
    EXPECT_EQ(still.top, tip.top);

    // Leaving the window clears the status link, resets the hovered id to -1 and hides the
    // tooltip.
    SendMessageW(v.viewer->docWindow, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(v.TooltipShown());
    EXPECT_TRUE(v.viewer->statusLink.empty());
    EXPECT_EQ(v.viewer->hoverLinkId, -1);
}

// A target's controls and bidirectional marks would hide or reorder what follows them in the status bar:
// they show as escapes there.
TEST(Hover, TheStatusLinkShowsControlsAndBidiMarksEscaped) {
    // The UTF-8 bytes in the Markdown become U+202E in the link's URL, as the lookup below shows;
    // the second link carries a percent escape as text.
    HoverViewer v("[spoof](<ms-msdt://x\xE2\x80\xAEtxt.exe>) and [nul](tool.exe%00.txt)\n");
    ASSERT_NE(v.viewer, nullptr);
    POINT spoof, nul;
    ASSERT_TRUE(v.FindLink(L"ms-msdt://x\u202Etxt.exe", spoof));
    ASSERT_TRUE(v.FindLink(L"tool.exe%00.txt", nul));
    v.MoveTo(spoof);
    // The mark shows as the percent-encoded bytes of its UTF-8 form.
    EXPECT_EQ(v.viewer->statusLink, L"ms-msdt://x%E2%80%AEtxt.exe");
    v.MoveTo(nul);
    // An escape already written in the target is shown unchanged, not escaped a second time.
    EXPECT_EQ(v.viewer->statusLink, L"tool.exe%00.txt") << "as written";
}

TEST(Hover, APictureTitleAndAToggleText) {
    HoverViewer v;
    ASSERT_NE(v.viewer, nullptr);
    POINT picture, toggle;
    // A picture's run has a title index but no link id; toggle runs carry ids below -1.
    ASSERT_TRUE(v.Find([](const ::Run& r) { return r.titleIndex >= 0 && r.linkId == -1; }, picture));
    ASSERT_TRUE(v.Find([](const ::Run& r) { return r.linkId < -1; }, toggle));
    v.MoveTo(picture);
    EXPECT_EQ(v.viewer->tooltipText, L"Picture title");
    EXPECT_TRUE(v.viewer->statusLink.empty());
    v.MoveTo(toggle);
    EXPECT_EQ(v.viewer->statusLink, L"Expand/collapse");
    EXPECT_FALSE(v.TooltipShown());

    // The leave clears the hover, so the next move over the same toggle sets the status text
    // afresh with the newly published wording.
    SendMessageW(v.viewer->docWindow, WM_MOUSELEAVE, 0, 0);
    EnsureLanguageLoaded();
    {
        // languageMutex is held across each publish; with the flag set the toggle reads in German
        // even from an empty table, and the second publish clears the flag again for later tests.
        std::lock_guard<std::mutex> lock(languageMutex);
        PublishStringTable(std::make_unique<StringTable>(), true);
    }
    v.MoveTo(toggle);
    EXPECT_EQ(v.viewer->statusLink, L"Ein-/ausklappen");
    {
        std::lock_guard<std::mutex> lock(languageMutex);
        PublishStringTable(std::make_unique<StringTable>(), false);
    }
}

// The source view kept the preview's "Expand/collapse" in the status bar until the mouse moved.
TEST(Hover, SwitchingTheViewShowsWhatLiesUnderTheMouseAtOnce) {
    HoverViewer v;
    ASSERT_NE(v.viewer, nullptr);
    POINT toggle, titled;
    ASSERT_TRUE(v.Find([](const ::Run& r) { return r.linkId < -1; }, toggle));
    ASSERT_TRUE(v.FindLink(L"https://example.com/t", titled));
    v.MoveTo(toggle);
    ASSERT_EQ(v.viewer->statusLink, L"Expand/collapse");
    // View 1 is the source view: switching clears the status link and the hovered id at once,
    // without a mouse move.
    v.viewer->SetView(1);
    EXPECT_TRUE(v.viewer->statusLink.empty());
    EXPECT_EQ(v.viewer->hoverLinkId, -1);
    // Back in view 0, hovering the titled link shows the tooltip, which the next switch must hide.
    v.viewer->SetView(0);
    v.MoveTo(titled);
    ASSERT_TRUE(v.TooltipShown());
    v.viewer->SetView(1);
    EXPECT_TRUE(v.viewer->statusLink.empty());
    EXPECT_FALSE(v.TooltipShown()) << "the link's title went with its view";
}

TEST(Hover, NoTooltipWhileDraggingAndNoneAfterALoad) {
    HoverViewer v;
    ASSERT_NE(v.viewer, nullptr);
    POINT titled, text;
    ASSERT_TRUE(v.FindLink(L"https://example.com/t", titled));
    ASSERT_TRUE(
        v.Find([&](const ::Run& r) { return r.kind == RunKind::Text && r.linkId == -1 && r.titleIndex < 0; }, text));
    v.MoveTo(titled);
    ASSERT_TRUE(v.TooltipShown());
    // A press over plain text with the left button starts a selection; the following move, sent
    // with no button flags, still counts as dragging because the viewer keeps the drag state
    // itself.
    SendMessageW(v.viewer->docWindow, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(text.x, text.y));
    v.MoveTo(POINT{titled.x + 20, titled.y + 20});
    EXPECT_TRUE(v.viewer->dragging);
    EXPECT_FALSE(v.TooltipShown());
    EXPECT_TRUE(v.viewer->statusLink.empty());
    v.MoveTo(titled);
    EXPECT_FALSE(v.TooltipShown()) << "still dragging";
    // Releasing over the titled link brings the tooltip back without a further move.
    SendMessageW(v.viewer->docWindow, WM_LBUTTONUP, 0, PointParam(titled.x, titled.y));
    EXPECT_TRUE(v.TooltipShown()) << "the release hovers again";

    // Reloading the same file through LoadNextFile drops the tooltip text, the tooltip and the
    // status link.
    EXPECT_EQ(LoadNextFile(v.main, v.file.path), kListOk);
    EXPECT_FALSE(v.TooltipShown());
    EXPECT_TRUE(v.viewer->tooltipText.empty());
    EXPECT_TRUE(v.viewer->statusLink.empty());
}

// A mouse event over a long document with titles looks inside a few groups of runs for each thing it asks
// (the link, the title, the cursor's shape), not at every run.
TEST(Hover, AMouseEventOverALongDocumentLooksInsideAFewRunGroups) {
    // The picture's title makes layout.titles non-empty, so each move also looks up a title; the
    // 2000 paragraphs each add a titled link.
    std::string text = "![a picture](no-such-picture.png \"Picture title\")\n\n";
    for (int i = 0; i < 2000; ++i)
        text += "Words of paragraph " + std::to_string(i) + " and [a link](https://example.com/" + std::to_string(i) +
                " \"Title " + std::to_string(i) + "\") after it.\n\n";
    HoverViewer v(text);
    ASSERT_NE(v.viewer, nullptr);
    Layout& layout = v.viewer->layout;
    // Guards that the layout is long enough in runs for the group bounds below to mean something.
    ASSERT_GT(layout.runs.size(), 64u * 90);
    ASSERT_FALSE(layout.titles.empty()) << "the title of a picture is looked up on every move";
    // Scrolling to the middle puts the point far from the start of the run list.
    v.viewer->ScrollToY(layout.height / 2);
    POINT link, plain;
    // The 40-pixel offset below the scroll position keeps the chosen run off the top edge of the
    // window.
    ASSERT_TRUE(v.Find([&](const ::Run& r) { return r.linkId >= 0 && r.rect.top >= v.viewer->scrollY + 40; }, link));
    ASSERT_TRUE(v.Find([&](const ::Run& r) {
        return r.kind == RunKind::Text && r.linkId == -1 && r.rect.top >= v.viewer->scrollY + 40;
    }, plain));
    struct Case {
        POINT at;
        LPCWSTR cursor;
        bool titled;
    };
    for (const Case& c : {Case{link, IDC_HAND, true}, Case{plain, IDC_IBEAM, false}}) {
        SCOPED_TRACE(c.titled ? "over the link" : "over plain text");
        // runGroupsEntered only grows, so differences taken before and after each message count
        // what that message entered.
        const int64_t before = layout.work.runGroupsEntered;
        v.MoveTo(c.at);
        const int64_t moved = layout.work.runGroupsEntered - before;
        // WM_SETCURSOR with HTCLIENT makes the document window pick the cursor: a hand over a
        // link, an I-beam over text.
        SendMessageW(v.viewer->docWindow, WM_SETCURSOR, WPARAM(v.viewer->docWindow), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        const int64_t set = layout.work.runGroupsEntered - before - moved;
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.cursor));
        EXPECT_EQ(v.viewer->tooltipText.empty(), !c.titled);
        // Each look-up (link and title on a move; link, then text on the cursor check) enters the groups
        // holding the point.
        EXPECT_GE(moved, 2);
        EXPECT_LE(moved, 8);
        // Over a link the cursor check stops after the link look-up, so one group may be enough;
        // over plain text it also looks up the text, so at least two.
        EXPECT_GE(set, c.titled ? 1 : 2);
        EXPECT_LE(set, 8);
    }
}
