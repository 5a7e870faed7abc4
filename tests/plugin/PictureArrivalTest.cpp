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

namespace {

std::string Port() {
    const char* port = std::getenv("KESTRANA_HTTPS_PORT");
    return port ? port : "";
}

int PicturesShown(const ViewerState& viewer) {
    int shown = 0;
    for (const Run& run : viewer.layout.runs)
        if (run.kind == RunKind::Picture && run.picture) ++shown;
    return shown;
}

// A document of `count` distinct web pictures under `stem`, each in a paragraph of its own.
std::string WebPictureDocument(const std::string& port, const std::string& stem, int count) {
    std::string doc;
    for (int i = 0; i < count; ++i)
        doc += "![p](https://localhost:" + port + "/picture/" + stem + std::to_string(i) + ".png) Text " +
               std::to_string(i) + ".\n\n";
    return doc;
}

size_t DownloadsLeft(ViewerState& viewer) {
    std::lock_guard<std::mutex> lock(viewer.images.shared->mutex);
    return viewer.images.shared->pending.size();
}

struct WebViewer {
    ParentWindow parent{640, 400};
    HWND main = nullptr;
    ViewerState* viewer = nullptr;
    explicit WebViewer(const std::wstring& path) {
        ResetSettings();
        WritePrivateProfileStringW(kSettingsSection, L"WebImages", L"1", SettingsPath().c_str());
        main = LoadViewer(parent.hwnd, path, 0);
        viewer = main ? FindViewerState(main) : nullptr;
    }
    ~WebViewer() {
        if (main) CloseViewer(main);
        ResetSettings();
    }
    // Runs the message loop until `count` pictures are shown, at most `seconds`.
    bool PumpUntilShown(int count, int seconds) {
        const ULONGLONG deadline = GetTickCount64() + ULONGLONG(seconds) * 1000;
        while (PicturesShown(*viewer) < count && GetTickCount64() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            Pump();
        }
        return PicturesShown(*viewer) == count;
    }
};

}  // namespace

// Many pictures make few layouts: every arrival queued by the time the viewer gets to it is shown by one
// layout, and while more arrive the layouts come at most every kPictureLayoutIntervalMs.
TEST(WebPictureViewer, ManyArrivalsMakeFewLayouts) {
    const std::string port = Port();
    if (port.empty()) GTEST_SKIP() << "no local HTTPS server (run through scripts/with-https-server.sh)";
    constexpr int kPictures = 40;
    TempFile first(L"kestrana-many-pictures.md", WebPictureDocument(port, "many-", kPictures));
    WebViewer web(first.path);
    ASSERT_NE(web.viewer, nullptr);
    // All of them arrive while the viewer is not looking: one layout shows them all.
    for (int i = 0; i < 600 && DownloadsLeft(*web.viewer) > 0; ++i) Sleep(50);
    ASSERT_EQ(DownloadsLeft(*web.viewer), 0u);
    const unsigned before = web.viewer->relayouts;
    ASSERT_TRUE(web.PumpUntilShown(kPictures, 10));
    EXPECT_EQ(web.viewer->relayouts - before, 1u);

    // Arrivals while the viewer pumps its messages: layouts bounded by the time they took, not one each.
    TempFile second(L"kestrana-many-pictures-2.md", WebPictureDocument(port, "more-", kPictures));
    const unsigned loaded = web.viewer->relayouts;
    ASSERT_EQ(LoadNextFile(web.main, second.path), 0);
    const ULONGLONG start = GetTickCount64();
    ASSERT_TRUE(web.PumpUntilShown(kPictures, 60));
    const ULONGLONG took = GetTickCount64() - start;
    const unsigned layouts = web.viewer->relayouts - loaded - 1;
    EXPECT_LE(layouts, 2 + took / kPictureLayoutIntervalMs) << took << " ms";
    EXPECT_LT(layouts, unsigned(kPictures / 2));
}

// The pictures of the next document in the window do not wait behind the last one's downloads, stuck on a
// server that dribbles its handshake: loading the next document cancels them.
TEST(WebPictureViewer, ANextDocumentsPicturesDoNotWaitBehindStuckOnes) {
    const std::string port = Port();
    const char* dribble = std::getenv("KESTRANA_DRIBBLE_PORT");
    if (port.empty() || !dribble) GTEST_SKIP() << "no local HTTPS server (run through scripts/with-https-server.sh)";
    std::string stuck;
    for (int i = 0; i < 9; ++i)
        stuck += "![d](https://localhost:" + std::string(dribble) + "/stuck-" + std::to_string(i) + ".png)\n\n";
    TempFile first(L"kestrana-stuck-pictures.md", stuck);
    TempFile second(L"kestrana-after-stuck.md", WebPictureDocument(port, "after-stuck-", 3));
    WebViewer web(first.path);
    ASSERT_NE(web.viewer, nullptr);
    Sleep(500);
    ASSERT_EQ(LoadNextFile(web.main, second.path), 0);
    const ULONGLONG start = GetTickCount64();
    EXPECT_TRUE(web.PumpUntilShown(3, 30));
    EXPECT_LT(GetTickCount64() - start, ULONGLONG(kMaxDownloadSeconds) * 1000 / 2) << "well before the deadline";
}
