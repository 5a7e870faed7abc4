#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "images/Download.h"
#include "images/ImageCache.h"

namespace {

// WinHttpCrackUrl's buffers: longer host names and paths are refused.
constexpr DWORD kHostBuffer = 256;
constexpr DWORD kPathBuffer = 2048;
constexpr DWORD kReadBuffer = 16384;
constexpr DWORD kResolveTimeoutMs = 5000, kConnectTimeoutMs = 5000, kSendTimeoutMs = 10000, kReceiveTimeoutMs = 10000;
// Windows 8.1 and later pick the system's proxy settings themselves.
constexpr DWORD kAccessTypeAutomaticProxy = 4;

struct InternetHandle {
    HINTERNET h = nullptr;
    InternetHandle() = default;
    explicit InternetHandle(HINTERNET handle) : h(handle) {}
    ~InternetHandle() {
        if (h) WinHttpCloseHandle(h);
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
};

// Gives every call that waits on the network at most what is left before the deadline (and never more than
// its usual time-out), so that no single call can outlast it: a server that sends a byte now and then
// keeps each receive alive, so only the time left can end it. False once the deadline has passed.
bool LimitToDeadline(HINTERNET request, ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    const DWORD left = DWORD(std::min<ULONGLONG>(deadline - now, kReceiveTimeoutMs));
    DWORD send = std::min(left, kSendTimeoutMs), receive = std::min(left, kReceiveTimeoutMs);
    WinHttpSetOption(request, WINHTTP_OPTION_SEND_TIMEOUT, &send, sizeof send);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &receive, sizeof receive);
    WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receive, sizeof receive);
    return true;
}

struct DownloadJob {
    std::shared_ptr<ImageCache::Shared> shared;
    std::wstring url;
    HMODULE module = nullptr;  // the reference that keeps this code loaded while the thread runs

    void Run();
};

// Pixels held by the finished downloads of one viewer; called under the record's mutex.
uint64_t ResultBytes(const ImageCache::Shared& shared) {
    uint64_t total = 0;
    for (const auto& result : shared.results)
        if (result.second) total += result.second->pixels.size();
    return total;
}

void DownloadJob::Run() {
    std::shared_ptr<Picture> picture;
    {
        std::string bytes;
        if (HttpsGet(url, bytes)) {
            uint64_t held;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                held = ResultBytes(*shared);
            }
            // One download decodes at a time in the process: each decode may hold a frame of up to
            // kMaxDecodeBytes, and eight of them at once would not fit beside the host on x86.
            static std::mutex decoding;
            std::lock_guard<std::mutex> one(decoding);
            auto decoded = std::make_shared<Picture>();
            if (held < kPictureBudgetBytes && decoded->Decode(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                              bytes.size(), kPictureBudgetBytes - held))
                picture = std::move(decoded);
        }
    }
    HWND window;
    UINT message;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        // The finished downloads together stay within one document's budget of pixels.
        if (picture && ResultBytes(*shared) + picture->pixels.size() > kPictureBudgetBytes) picture = nullptr;
        shared->results[url] = std::move(picture);
        shared->pending.erase(url);
        shared->unclaimed.insert(url);
        window = shared->notifyWindow;
        message = shared->notifyMessage;
    }
    if (window) PostMessageW(window, message, 0, 0);
}

DWORD WINAPI DownloadThreadProc(void* parameter) {
    HMODULE module;
    {
        std::unique_ptr<DownloadJob> job(static_cast<DownloadJob*>(parameter));
        module = job->module;
        job->Run();
    }
    // Drops the reference and ends the thread without returning into code that may be unloaded then.
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

// Drops results that layouts have already been handed; only when even the unclaimed ones are too many
// does everything go.
void TrimResults(ImageCache::Shared& shared) {
    if (shared.results.size() <= kMaxDownloadResults) return;
    if (shared.unclaimed.size() > kMaxDownloadResults) {
        shared.results.clear();
        shared.unclaimed.clear();
        return;
    }
    for (auto it = shared.results.begin(); it != shared.results.end();) {
        if (shared.unclaimed.count(it->first))
            ++it;
        else
            it = shared.results.erase(it);
    }
}

}  // namespace

std::shared_ptr<Picture> ImageCache::RequestDownload(const std::wstring& url, bool* finished) {
    if (finished) *finished = false;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        auto found = shared->results.find(url);
        if (found != shared->results.end()) {
            if (finished) *finished = true;
            shared->unclaimed.erase(url);
            return found->second;
        }
        if (shared->pending.count(url) || shared->pending.size() >= kMaxDownloadsInFlight) return nullptr;
        TrimResults(*shared);
        shared->pending.insert(url);
    }
    // The module reference is taken here, before the thread exists: a thread that took it itself could
    // find the plug-in already unloaded when it first runs.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DownloadThreadProc), &module);
    auto* job = new (std::nothrow) DownloadJob{shared, url, module};
    HANDLE thread = job ? CreateThread(nullptr, 0, DownloadThreadProc, job, 0, nullptr) : nullptr;
    if (thread) {
        CloseHandle(thread);
        return nullptr;
    }
    delete job;
    if (module) FreeLibrary(module);
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->pending.erase(url);
    shared->results[url] = nullptr;
    return nullptr;
}

bool HttpsGet(const std::wstring& url, std::string& bytes, unsigned maxSeconds) {
    bytes.clear();
    // The deadline counts from the start: the name's look-up, the connection and the answer's headers
    // take from the same minute as the body.
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(maxSeconds) * 1000;
    wchar_t host[kHostBuffer];
    wchar_t path[kPathBuffer];
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = kHostBuffer;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = kPathBuffer;
    parts.dwExtraInfoLength = DWORD(-1);  // located within the address
    if (url.size() > 0xFFFF || !WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts)) return false;
    if (parts.nScheme != INTERNET_SCHEME_HTTPS) return false;
    std::wstring object(path, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo && parts.dwExtraInfoLength) object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    InternetHandle session(
        WinHttpOpen(L"Kestrana", kAccessTypeAutomaticProxy, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // Before Windows 8.1 the automatic proxy type is unknown; the default proxy stands in for it.
    if (!session.h)
        session.h = WinHttpOpen(L"Kestrana", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session.h) return false;
    WinHttpSetTimeouts(session.h, kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs, kReceiveTimeoutMs);
    InternetHandle connection(WinHttpConnect(session.h, host, parts.nPort, 0));
    if (!connection.h) return false;
    InternetHandle request(WinHttpOpenRequest(connection.h, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!request.h) return false;
    // The wait for the answer's headers has a time-out of its own (90 s on Windows, none under wine);
    // it gets the receive time-out, so a server that never answers is given up on after 10 s.
    if (!LimitToDeadline(request.h, deadline) ||
        !WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !LimitToDeadline(request.h, deadline) || !WinHttpReceiveResponse(request.h, nullptr))
        return false;
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &statusSize, WINHTTP_NO_HEADER_INDEX);
    if (status != 200) return false;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReadBuffer]);
    if (!buffer) return false;
    while (true) {
        // Only what has arrived is read: a read of a whole buffer would wait until the buffer is full, however
        // long the server takes to fill it. Waiting for the next piece is bounded by the time left.
        if (!LimitToDeadline(request.h, deadline)) return bytes.clear(), false;
        DWORD available = 0, read = 0;
        // A failed wait or read ends the body; what arrived so far is judged like a complete one, unless the
        // deadline is what ended it.
        if (!WinHttpQueryDataAvailable(request.h, &available) || available == 0 ||
            !WinHttpReadData(request.h, buffer.get(), std::min(available, kReadBuffer), &read) || read == 0) {
            if (GetTickCount64() >= deadline) return bytes.clear(), false;
            break;
        }
        if (bytes.size() + read > kMaxDownloadBytes) return bytes.clear(), false;
        bytes.append(buffer.get(), read);
    }
    return !bytes.empty();
}
