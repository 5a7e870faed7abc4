// Web picture downloads against the local HTTPS server of scripts/https-test-server.py, which
// scripts/with-https-server.sh starts around this executable; without it these tests are skipped.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "images/Download.h"
#include "images/ImageCache.h"

namespace {

constexpr UINT kNotify = 0x8001;

std::wstring Port() {
    const char* port = std::getenv("KESTRANA_HTTPS_PORT");
    return port ? std::wstring(port, port + std::strlen(port)) : std::wstring();
}

#define REQUIRE_SERVER() \
    if (Port().empty()) GTEST_SKIP() << "no local HTTPS server (run through scripts/with-https-server.sh)"

std::wstring Url(const std::wstring& path) { return L"https://localhost:" + Port() + path; }

void Ask(const std::wstring& path) {
    std::string ignored;
    HttpsGet(Url(path), ignored);
}

int Hits(const std::wstring& path) {
    std::string body;
    return HttpsGet(Url(L"/hits" + path), body) ? std::atoi(body.c_str()) : -1;
}

// A message-only window standing in for the viewer's main window.
struct NotifyWindow {
    HWND hwnd = CreateWindowExW(0, L"STATIC", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ~NotifyWindow() { DestroyWindow(hwnd); }

    // Waits for `count` download messages, at most `seconds`; returns how many arrived.
    int Wait(int count, int seconds) {
        int seen = 0;
        const ULONGLONG deadline = GetTickCount64() + ULONGLONG(seconds) * 1000;
        while (seen < count && GetTickCount64() < deadline) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            MSG msg;
            while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE))
                if (msg.message == kNotify) ++seen;
        }
        return seen;
    }
};

void Register(ImageCache& cache, const NotifyWindow& window) {
    std::lock_guard<std::mutex> lock(cache.shared->mutex);
    cache.shared->notifyWindow = window.hwnd;
    cache.shared->notifyMessage = kNotify;
}

size_t Pending(ImageCache& cache) {
    std::lock_guard<std::mutex> lock(cache.shared->mutex);
    return cache.shared->pending.size();
}

TEST(Download, APictureArrivesOnceForTwoRequests) {
    REQUIRE_SERVER();
    ImageCache cache;
    NotifyWindow window;
    Register(cache, window);
    const std::wstring url = Url(L"/picture/arrives.png");
    bool finished = true;
    EXPECT_EQ(cache.RequestDownload(url, &finished), nullptr);
    EXPECT_FALSE(finished);
    EXPECT_EQ(cache.RequestDownload(url), nullptr) << "still pending: no second download";
    EXPECT_EQ(Pending(cache), 1u);
    ASSERT_EQ(window.Wait(1, 20), 1);
    std::shared_ptr<Picture> picture = cache.RequestDownload(url, &finished);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(finished);
    EXPECT_EQ(picture->width, 20);
    EXPECT_EQ(picture->height, 10);
    EXPECT_EQ(cache.RequestDownload(url), picture);
    EXPECT_EQ(Hits(L"/picture/arrives.png"), 1);
    EXPECT_EQ(window.Wait(1, 1), 0) << "one message per download";
}

TEST(Download, AFailedAddressIsFetchedOnce) {
    REQUIRE_SERVER();
    ImageCache cache;
    NotifyWindow window;
    Register(cache, window);
    const std::wstring url = Url(L"/missing/gone.png");
    cache.RequestDownload(url);
    ASSERT_EQ(window.Wait(1, 20), 1) << "a failure posts its message too";
    for (int i = 0; i < 3; ++i) {
        bool finished = false;
        EXPECT_EQ(cache.RequestDownload(url, &finished), nullptr);
        EXPECT_TRUE(finished);
    }
    EXPECT_EQ(Hits(L"/missing/gone.png"), 1);
    // A body that no decoder knows fails the same way.
    cache.RequestDownload(Url(L"/size/100"));
    ASSERT_EQ(window.Wait(1, 20), 1);
    bool finished = false;
    EXPECT_EQ(cache.RequestDownload(Url(L"/size/100"), &finished), nullptr);
    EXPECT_TRUE(finished);
}

TEST(Download, NinePicturesStartEightDownloads) {
    REQUIRE_SERVER();
    ImageCache cache;
    NotifyWindow window;
    Register(cache, window);
    for (int i = 1; i <= 9; ++i) cache.RequestDownload(Url(L"/hold/nine-" + std::to_wstring(i)));
    EXPECT_EQ(Pending(cache), 8u);
    {
        std::lock_guard<std::mutex> lock(cache.shared->mutex);
        EXPECT_EQ(cache.shared->pending.count(Url(L"/hold/nine-9")), 0u);
        EXPECT_TRUE(cache.shared->results.empty()) << "the ninth is not remembered either";
    }
    Ask(L"/release/nine-1");
    ASSERT_EQ(window.Wait(1, 20), 1);
    ASSERT_NE(cache.RequestDownload(Url(L"/hold/nine-1")), nullptr);
    cache.RequestDownload(Url(L"/hold/nine-9"));
    EXPECT_EQ(Pending(cache), 8u) << "the ninth started once one had finished";
    Ask(L"/releaseall");
    EXPECT_EQ(window.Wait(8, 30), 8);
    EXPECT_EQ(Pending(cache), 0u);
}

TEST(Download, ASilentServerTimesOutWithoutHoldingTheCaller) {
    REQUIRE_SERVER();
    ImageCache cache;
    NotifyWindow window;
    Register(cache, window);
    const std::wstring url = Url(L"/silent/never");
    EXPECT_EQ(cache.RequestDownload(url), nullptr);
    EXPECT_EQ(Pending(cache), 1u) << "the request returned while the server keeps silent";
    ASSERT_EQ(window.Wait(1, 40), 1) << "the receive time-out ends the download";
    bool finished = false;
    EXPECT_EQ(cache.RequestDownload(url, &finished), nullptr);
    EXPECT_TRUE(finished);
}

// A server that keeps each receive alive with a byte now and then cannot hold a download past its
// deadline: the connection closes soon after it (the server counts the bytes it could send before its
// client went away: about 8 in 2 s, where the whole trickle takes 500 s).
TEST(HttpsGet, TheDeadlineHoldsAgainstATrickledBody) {
    REQUIRE_SERVER();
    std::string bytes;
    EXPECT_FALSE(HttpsGet(Url(L"/trickle/body"), bytes, 2));
    EXPECT_TRUE(bytes.empty());
    std::string sent;
    ASSERT_TRUE(HttpsGet(Url(L"/trickled/body"), sent));
    EXPECT_GE(std::atoi(sent.c_str()), 1);
    EXPECT_LT(std::atoi(sent.c_str()), 60) << "the connection outlived its deadline";
}

TEST(HttpsGet, StatusAndBodyRules) {
    REQUIRE_SERVER();
    std::string bytes;
    EXPECT_TRUE(HttpsGet(Url(L"/size/10485760"), bytes));
    EXPECT_EQ(bytes.size(), kMaxDownloadBytes);
    EXPECT_FALSE(HttpsGet(Url(L"/size/10485761"), bytes)) << "one byte over the limit";
    EXPECT_FALSE(HttpsGet(Url(L"/size/0"), bytes)) << "an empty body";
    EXPECT_FALSE(HttpsGet(Url(L"/missing/x"), bytes)) << "status 404";
    EXPECT_TRUE(HttpsGet(Url(L"/picture/q?size=2#part"), bytes)) << "query and fragment go with the path";
    EXPECT_FALSE(HttpsGet(L"http://localhost:" + Port() + L"/picture/x", bytes)) << "not https";
    EXPECT_FALSE(HttpsGet(L"https://" + std::wstring(300, L'a') + L"/x.png", bytes)) << "host name too long";
    EXPECT_FALSE(HttpsGet(L"not an address", bytes));
}

// Results that a layout has been handed are dropped first when many have gathered; finished ones that
// no layout has seen yet stay, so the document that asked for them never fetches them again.
TEST(Download, HandedResultsAreDroppedFirst) {
    REQUIRE_SERVER();
    ImageCache cache;
    NotifyWindow window;
    Register(cache, window);
    {
        std::lock_guard<std::mutex> lock(cache.shared->mutex);
        for (int i = 0; i < 65; ++i) cache.shared->results[L"https://old/" + std::to_wstring(i)] = nullptr;
        cache.shared->unclaimed = {L"https://old/3", L"https://old/40"};
    }
    // Held by the server, so that its own result cannot arrive before the count is taken.
    cache.RequestDownload(Url(L"/hold/dropped-first"));
    {
        std::lock_guard<std::mutex> lock(cache.shared->mutex);
        EXPECT_EQ(cache.shared->results.size(), 2u);
        EXPECT_EQ(cache.shared->results.count(L"https://old/40"), 1u);
    }
    bool finished = false;
    cache.RequestDownload(L"https://old/3", &finished);
    EXPECT_TRUE(finished);
    {
        std::lock_guard<std::mutex> lock(cache.shared->mutex);
        EXPECT_EQ(cache.shared->unclaimed.count(L"https://old/3"), 0u) << "handed out now";
    }
    Ask(L"/release/dropped-first");
    EXPECT_EQ(window.Wait(1, 20), 1);
}

// A download that ends after its viewer is gone stores into the orphaned shared record and posts nothing.
TEST(Download, ADownloadEndingAfterItsViewerPostsNothing) {
    REQUIRE_SERVER();
    NotifyWindow window;
    std::shared_ptr<ImageCache::Shared> shared;
    {
        ImageCache cache;
        Register(cache, window);
        shared = cache.shared;
        cache.RequestDownload(Url(L"/hold/orphan"));
    }
    Ask(L"/release/orphan");
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (shared->pending.empty()) break;
        }
        Sleep(50);
    }
    EXPECT_EQ(window.Wait(1, 1), 0);
    std::lock_guard<std::mutex> lock(shared->mutex);
    EXPECT_EQ(shared->results.count(Url(L"/hold/orphan")), 1u);
}

// The viewer closes and the host unloads the plug-in while a download waits for its answer: the DLL
// stays loaded until the download's thread has ended, and then goes.
TEST(Download, TheModuleStaysLoadedUntilItsDownloadsEnd) {
    REQUIRE_SERVER();
    const char* probePath = std::getenv("KESTRANA_DOWNLOAD_PROBE");
    ASSERT_NE(probePath, nullptr);
    const std::wstring path(probePath, probePath + std::strlen(probePath));
    HMODULE probe = LoadLibraryW(path.c_str());
    ASSERT_NE(probe, nullptr);
    auto start = reinterpret_cast<void (*)(const wchar_t*)>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeStartDownload")));
    auto close = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeClose")));
    ASSERT_TRUE(start && close);
    start(Url(L"/hold/unload").c_str());
    close();
    FreeLibrary(probe);
    HMODULE still = nullptr;
    EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &still))
        << "the running download keeps the DLL loaded";
    Ask(L"/release/unload");
    bool unloaded = false;
    for (int i = 0; i < 200 && !unloaded; ++i) {
        Sleep(50);
        unloaded = !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &still);
    }
    EXPECT_TRUE(unloaded) << "the DLL goes once its download has ended";
    EXPECT_EQ(Hits(L"/hold/unload"), 1);
}

}  // namespace
