// A web picture that arrives while the viewer shows the preview: the main window hears of it and lays the
// document out again with the picture in place, keeping the text at the top of the view. Runs against the
// local HTTPS server of scripts/with-https-server.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ViewerTestSupport.h"
#include "plugin/Exports.h"
#include "plugin/Settings.h"
#include "plugin/ViewerState.h"

namespace {

bool ShowsPicture(const ViewerState& viewer) {
    for (const Run& run : viewer.layout.runs)
        if (run.kind == RunKind::Picture && run.picture) return true;
    return false;
}

}  // namespace

TEST(WebPictureViewer, AnArrivalLaysThePreviewOutKeepingThePosition) {
    const char* port = std::getenv("KESTRANA_HTTPS_PORT");
    if (!port) GTEST_SKIP() << "no local HTTPS server (run through scripts/with-https-server.sh)";
    std::string doc = "![web](https://localhost:" + std::string(port) + "/picture/viewer.png)\n\n";
    for (int i = 0; i < 80; ++i) doc += "Paragraph " + std::to_string(i) + " of filler.\n\n";
    TempFile file(L"kestrana-web-picture.md", doc);
    ResetSettings();
    WritePrivateProfileStringW(kSettingsSection, L"WebImages", L"1", SettingsPath().c_str());
    ParentWindow parent(640, 400);
    HWND main = LoadViewer(parent.hwnd, file.path, 0);
    ASSERT_NE(main, nullptr);
    ViewerState* viewer = FindViewerState(main);
    ASSERT_TRUE(viewer->webImages);
    EXPECT_FALSE(ShowsPicture(*viewer)) << "a placeholder while the download runs";
    ASSERT_GT(viewer->layout.lines.size(), 30u);
    viewer->ScrollTo(0, viewer->layout.lines[30].top + 1);
    const int scrolled = viewer->scrollY;
    const std::wstring topText = viewer->layout.text.substr(size_t(viewer->layout.HitTestText(0, scrolled)), 14);

    for (int i = 0; i < 1000 && !ShowsPicture(*viewer); ++i) {
        Pump();
        Sleep(10);
    }
    EXPECT_TRUE(ShowsPicture(*viewer)) << "the arrival laid the document out again";
    EXPECT_GT(viewer->scrollY, scrolled) << "the view follows its text down past the taller picture";
    // The position is kept by text offset, and the picture's text is shorter than its placeholder's: the
    // view may land on the next paragraph, never further.
    const std::wstring nowTop = viewer->layout.text.substr(size_t(viewer->layout.HitTestText(0, viewer->scrollY)), 14);
    EXPECT_TRUE(nowTop == topText || nowTop == L"Paragraph 30 o") << testing::PrintToString(nowTop);
    CloseViewer(main);
    ResetSettings();
}
