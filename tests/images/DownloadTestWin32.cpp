// Web picture downloads against the local HTTPS server of scripts/https-test-server.py, which
// scripts/with-https-server.sh starts around this executable; without it these tests are skipped.
#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// Waits until the server has been asked for a path, at most 10 s: a hold begun after /releaseall is not released.
bool WaitForHit(const std::wstring& path) {
    for (int i = 0; i < 200; ++i) {
        if (Hits(path) > 0) return true;
        Sleep(50);
    }
    return false;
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

size_t Running(ImageCache& cache) {
    std::lock_guard<std::mutex> lock(cache.shared->mutex);
    return cache.shared->running;
}

// Eight downloads run at once; the ninth waits in the queue and starts as soon as one has finished, without
// another request.
TEST(Download, NinePicturesStartEightDownloads) {
    REQUIRE_SERVER();
    ImageCache cache;
    NotifyWindow window;
    Register(cache, window);
    for (int i = 1; i <= 9; ++i) cache.RequestDownload(Url(L"/hold/nine-" + std::to_wstring(i)));
    EXPECT_EQ(Pending(cache), 9u);
    EXPECT_EQ(Running(cache), 8u);
    ASSERT_TRUE(WaitForHit(L"/hold/nine-8"));
    EXPECT_EQ(Hits(L"/hold/nine-9"), 0) << "the ninth waits";
    Ask(L"/release/nine-1");
    ASSERT_EQ(window.Wait(1, 20), 1);
    ASSERT_NE(cache.RequestDownload(Url(L"/hold/nine-1")), nullptr);
    EXPECT_EQ(Running(cache), 8u) << "the ninth took the free place";
    ASSERT_TRUE(WaitForHit(L"/hold/nine-9"));
    Ask(L"/releaseall");
    EXPECT_EQ(window.Wait(8, 30), 8);
    EXPECT_EQ(Pending(cache), 0u);
    EXPECT_EQ(Running(cache), 0u);
    EXPECT_EQ(Hits(L"/hold/nine-9"), 1);
}

// Cancelling (a new document, a closed viewer) frees every place at once: the next request starts while
// the cancelled downloads still wait for their server, and they store nothing when it answers.
TEST(Download, CancelledDownloadsGiveWayAndStoreNothing) {
    REQUIRE_SERVER();
    ImageCache cache;
    NotifyWindow window;
    Register(cache, window);
    for (int i = 1; i <= 12; ++i) cache.RequestDownload(Url(L"/hold/cancel-" + std::to_wstring(i)));
    for (int i = 1; i <= 8; ++i) ASSERT_TRUE(WaitForHit(L"/hold/cancel-" + std::to_wstring(i)));
    cache.CancelDownloads();
    EXPECT_EQ(Pending(cache), 0u);
    EXPECT_EQ(Running(cache), 0u);
    cache.RequestDownload(Url(L"/picture/after-cancel.png"));
    ASSERT_EQ(window.Wait(1, 20), 1);
    EXPECT_NE(cache.RequestDownload(Url(L"/picture/after-cancel.png")), nullptr);
    Ask(L"/releaseall");
    EXPECT_EQ(window.Wait(1, 3), 0) << "a cancelled download posts nothing";
    std::lock_guard<std::mutex> lock(cache.shared->mutex);
    EXPECT_EQ(cache.shared->results.size(), 1u);
    EXPECT_TRUE(cache.shared->queue.empty());
}

std::wstring DribbleUrl(const std::wstring& path) {
    const char* port = std::getenv("KESTRANA_DRIBBLE_PORT");
    return L"https://localhost:" + std::wstring(port, port + std::strlen(port)) + path;
}

// Eight servers that dribble their TLS handshake, a byte before every time-out, are given up on at the
// deadline, and the ninth picture, waiting behind them, arrives.
TEST(Download, DribbledHandshakesEndAtTheDeadline) {
    REQUIRE_SERVER();
    ImageCache cache;
    NotifyWindow window;
    Register(cache, window);
    cache.shared->downloadSeconds = 2;
    const ULONGLONG start = GetTickCount64();
    for (int i = 1; i <= 8; ++i) cache.RequestDownload(DribbleUrl(L"/dribble-" + std::to_wstring(i)));
    cache.RequestDownload(Url(L"/picture/behind-dribbles.png"));
    ASSERT_EQ(window.Wait(9, 30), 9);
    EXPECT_LT(GetTickCount64() - start, 10000u) << "the deadline held";
    for (int i = 1; i <= 8; ++i) {
        bool finished = false;
        EXPECT_EQ(cache.RequestDownload(DribbleUrl(L"/dribble-" + std::to_wstring(i)), &finished), nullptr);
        EXPECT_TRUE(finished);
    }
    EXPECT_NE(cache.RequestDownload(Url(L"/picture/behind-dribbles.png")), nullptr);
    EXPECT_EQ(Running(cache), 0u);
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

// An answer that says it is shorter than it is leaves a second whole answer behind it; no later request
// reads that as its own, one after the other or side by side.
TEST(HttpsGet, ALyingLengthSpoilsNoLaterAnswer) {
    REQUIRE_SERVER();
    std::string bytes;
    HttpsGet(Url(L"/lying/alone"), bytes);
    ASSERT_TRUE(HttpsGet(Url(L"/size/3"), bytes));
    EXPECT_EQ(bytes, "xxx");
    ImageCache cache;
    NotifyWindow window;
    Register(cache, window);
    for (int i = 0; i < 4; ++i) {
        cache.RequestDownload(Url(L"/lying/side-" + std::to_wstring(i)));
        cache.RequestDownload(Url(L"/picture/beside-lies-" + std::to_wstring(i) + L".png"));
    }
    ASSERT_EQ(window.Wait(8, 30), 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(cache.RequestDownload(Url(L"/picture/beside-lies-" + std::to_wstring(i) + L".png")), nullptr) << i;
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

// Closing the viewer cancels its downloads: one whose server answers afterwards stores nothing in the
// orphaned shared record and posts nothing.
TEST(Download, ADownloadEndingAfterItsViewerPostsNothing) {
    REQUIRE_SERVER();
    NotifyWindow window;
    std::shared_ptr<ImageCache::Shared> shared;
    {
        ImageCache cache;
        Register(cache, window);
        shared = cache.shared;
        cache.RequestDownload(Url(L"/hold/orphan"));
        ASSERT_TRUE(WaitForHit(L"/hold/orphan"));
    }
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        EXPECT_TRUE(shared->pending.empty());
    }
    Ask(L"/release/orphan");
    EXPECT_EQ(window.Wait(1, 2), 0);
    std::lock_guard<std::mutex> lock(shared->mutex);
    EXPECT_EQ(shared->results.count(Url(L"/hold/orphan")), 0u);
}

// The viewer closes and the host unloads the plug-in while downloads wait for their answers: closing
// cancels them, the DLL stays loaded until their threads have let go of WinHTTP, and then goes.
TEST(Download, TheModuleStaysLoadedUntilItsDownloadsEnd) {
    REQUIRE_SERVER();
    const char* probePath = std::getenv("KESTRANA_DOWNLOAD_PROBE");
    ASSERT_NE(probePath, nullptr);
    const std::wstring path(probePath, probePath + std::strlen(probePath));
    HMODULE probe = LoadLibraryW(path.c_str());
    ASSERT_NE(probe, nullptr);
    auto start = reinterpret_cast<void (*)(const wchar_t*)>(
        reinterpret_cast<void*>(GetProcAddress(probe, "ProbeStartDownload")));
    auto close = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeClose")));
    ASSERT_TRUE(start && close);
    for (int i = 0; i < 10; ++i) start(Url(L"/hold/unload-" + std::to_wstring(i)).c_str());
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(WaitForHit(L"/hold/unload-" + std::to_wstring(i)));
    close();
    FreeLibrary(probe);
    Ask(L"/releaseall");
    HMODULE still = nullptr;
    bool unloaded = false;
    for (int i = 0; i < 400 && !unloaded; ++i) {
        Sleep(50);
        unloaded = !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &still);
    }
    EXPECT_TRUE(unloaded) << "the DLL goes once its downloads have ended";
    EXPECT_EQ(Hits(L"/hold/unload-9"), 0) << "the queued ones never started";
}

// The threads of this process, the platform's own included.
size_t ProcessThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    size_t count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

// Many pictures on a server that dribbles its TLS handshake for far longer than the deadline: however the
// platform treats their closed requests, the process's download threads stay within the bound, the stalling
// server gets no more than its share, a good picture beside them still arrives, and the viewer's end leaves
// only the stuck requests' threads. It runs in a program of its own: under wine the stuck requests of
// other tests would stay counted, and its own outlive it.
TEST(StalledDownloads, HoldBoundedThreads) {
    REQUIRE_SERVER();
    const size_t before = ProcessThreads();
    const size_t aliveBefore = DownloadThreadsAlive();
    const std::wstring stalling = DribbleUrl(L"");
    const std::wstring good = Url(L"/picture/beside-stalls.png");
    {
        ImageCache cache;
        NotifyWindow window;
        Register(cache, window);
        cache.shared->downloadSeconds = 2;
        std::vector<std::wstring> urls;
        for (int i = 0; i < 40; ++i) urls.push_back(stalling + L"/stall-" + std::to_wstring(i));
        urls.push_back(good);
        size_t most = 0, mostOurs = 0;
        bool arrived = false;
        const ULONGLONG start = GetTickCount64();
        while (GetTickCount64() - start < 15000) {
            // As the layouts do after each message: every picture is asked for again.
            for (const std::wstring& url : urls) {
                std::shared_ptr<Picture> picture = cache.RequestDownload(url);
                if (url == good && picture) arrived = true;
            }
            most = std::max(most, ProcessThreads());
            mostOurs = std::max(mostOurs, DownloadThreadsAlive());
            window.Wait(1, 1);
        }
        EXPECT_TRUE(arrived);
        EXPECT_LE(mostOurs, kMaxDownloadThreads);
        EXPECT_LE(most, before + 2 * kMaxDownloadThreads) << "each request holds at most a thread of the platform too";
        for (const std::wstring& url : urls) {
            bool finished = false;
            cache.RequestDownload(url, &finished);
            EXPECT_TRUE(finished) << "a stalling server's pictures fail";
        }
    }
    Sleep(500);
    EXPECT_LE(DownloadThreadsAlive(), aliveBefore + kMaxRequestsPerServer)
        << "only the stuck requests' threads are left";
    EXPECT_LE(ProcessThreads(), before + 2 * kMaxRequestsPerServer + 4);
}

}  // namespace
