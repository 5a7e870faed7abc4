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

struct HoverViewer {
    ParentWindow parent{640, 400};
    TempFile file;
    HWND main = nullptr;
    ViewerState* viewer = nullptr;
    HoverViewer()
        : file(L"kestrana-hover.md",
               "Go [plain](https://example.com/plain) or [titled](https://example.com/t \"The title\").\n\n"
               "![a picture](no-such-picture.png \"Picture title\")\n\n"
               "<details><summary>More</summary>\n\nInside\n\n</details>\n\nSome plain text to drag over.\n") {
        ResetSettings();
        main = LoadViewer(parent.hwnd, file.path, 0);
        viewer = FindViewerState(main);
        Pump();
    }
    ~HoverViewer() {
        if (main) CloseViewer(main);
    }
    // The client point in the middle of the first run that passes the test.
    template <typename Test>
    bool Find(Test test, POINT& client) const {
        for (const Run& run : viewer->layout.runs) {
            if (!test(run)) continue;
            client = POINT{(run.rect.left + run.rect.right) / 2 - viewer->scrollX + viewer->SideMargin(),
                           (run.rect.top + run.rect.bottom) / 2 - viewer->scrollY + viewer->TopMargin()};
            return true;
        }
        return false;
    }
    bool FindLink(const std::wstring& url, POINT& client) const {
        return Find([&](const ::Run& r) { return r.linkId >= 0 && viewer->document.linkUrls[size_t(r.linkId)] == url; },
                    client);
    }
    // Puts the pointer over the client point and tells the document window.
    void MoveTo(POINT client) const {
        POINT screen = client;
        ClientToScreen(viewer->docWindow, &screen);
        SetCursorPos(screen.x, screen.y);
        SendMessageW(viewer->docWindow, WM_MOUSEMOVE, 0, PointParam(client.x, client.y));
    }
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
    EXPECT_EQ(v.viewer->hoverLinkId, 0);
    EXPECT_FALSE(v.TooltipShown()) << "a link without a title shows no tooltip";

    v.MoveTo(titled);
    EXPECT_EQ(v.viewer->statusLink, L"https://example.com/t");
    EXPECT_EQ(v.viewer->tooltipText, L"The title");
    EXPECT_TRUE(v.TooltipShown());
    POINT pointer;
    GetCursorPos(&pointer);
    const POINT expected = TooltipPosition(pointer, v.viewer->appearance.dpi);
    EXPECT_EQ(expected.x, pointer.x + ScaleForDpi(12, v.viewer->appearance.dpi));
    RECT tip;
    GetWindowRect(v.viewer->tooltip, &tip);
    // The control may draw its frame a pixel outside the point it tracks.
    EXPECT_NEAR(tip.left, expected.x, 1);
    EXPECT_NEAR(tip.top, expected.y, 1);

    v.MoveTo(POINT{titled.x + 2, titled.y + 1});
    RECT still;
    GetWindowRect(v.viewer->tooltip, &still);
    EXPECT_EQ(still.left, tip.left) << "the tooltip stays put within the same link";
    EXPECT_EQ(still.top, tip.top);

    SendMessageW(v.viewer->docWindow, WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(v.TooltipShown());
    EXPECT_TRUE(v.viewer->statusLink.empty());
    EXPECT_EQ(v.viewer->hoverLinkId, -1);
}

TEST(Hover, APictureTitleAndAToggleText) {
    HoverViewer v;
    ASSERT_NE(v.viewer, nullptr);
    POINT picture, toggle;
    ASSERT_TRUE(v.Find([](const ::Run& r) { return r.titleIndex >= 0 && r.linkId == -1; }, picture));
    ASSERT_TRUE(v.Find([](const ::Run& r) { return r.linkId < -1; }, toggle));
    v.MoveTo(picture);
    EXPECT_EQ(v.viewer->tooltipText, L"Picture title");
    EXPECT_TRUE(v.viewer->statusLink.empty());
    v.MoveTo(toggle);
    EXPECT_EQ(v.viewer->statusLink, L"Expand/collapse");
    EXPECT_FALSE(v.TooltipShown());

    SendMessageW(v.viewer->docWindow, WM_MOUSELEAVE, 0, 0);
    EnsureLanguageLoaded();
    {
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

TEST(Hover, NoTooltipWhileDraggingAndNoneAfterALoad) {
    HoverViewer v;
    ASSERT_NE(v.viewer, nullptr);
    POINT titled, text;
    ASSERT_TRUE(v.FindLink(L"https://example.com/t", titled));
    ASSERT_TRUE(
        v.Find([&](const ::Run& r) { return r.kind == RunKind::Text && r.linkId == -1 && r.titleIndex < 0; }, text));
    v.MoveTo(titled);
    ASSERT_TRUE(v.TooltipShown());
    SendMessageW(v.viewer->docWindow, WM_LBUTTONDOWN, MK_LBUTTON, PointParam(text.x, text.y));
    v.MoveTo(POINT{titled.x + 20, titled.y + 20});
    EXPECT_TRUE(v.viewer->dragging);
    EXPECT_FALSE(v.TooltipShown());
    EXPECT_TRUE(v.viewer->statusLink.empty());
    v.MoveTo(titled);
    EXPECT_FALSE(v.TooltipShown()) << "still dragging";
    SendMessageW(v.viewer->docWindow, WM_LBUTTONUP, 0, PointParam(titled.x, titled.y));
    EXPECT_TRUE(v.TooltipShown()) << "the release hovers again";

    EXPECT_EQ(LoadNextFile(v.main, v.file.path), kListOk);
    EXPECT_FALSE(v.TooltipShown());
    EXPECT_TRUE(v.viewer->tooltipText.empty());
    EXPECT_TRUE(v.viewer->statusLink.empty());
}
