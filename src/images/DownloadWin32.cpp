#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "common/ScopedWin.h"
#include "images/Download.h"
#include "images/ImageCache.h"

namespace {

// WinHttpCrackUrl's buffers: longer host names and paths are refused.
constexpr DWORD kHostBuffer = 256;
constexpr DWORD kPathBuffer = 2048;
constexpr DWORD kReadBuffer = 16384;
constexpr DWORD kResolveTimeoutMs = 5000, kConnectTimeoutMs = 5000, kSendTimeoutMs = 10000, kReceiveTimeoutMs = 10000;
constexpr ULONGLONG kHeadersTimeoutMs = kResolveTimeoutMs + kConnectTimeoutMs + kSendTimeoutMs + kReceiveTimeoutMs;
// Windows 8.1 and later pick the system's proxy settings themselves.
constexpr DWORD kAccessTypeAutomaticProxy = 4;

struct InternetHandle {
    HINTERNET h = nullptr;
    ~InternetHandle() { Close(); }
    void Close() {
        if (h) WinHttpCloseHandle(h);
        h = nullptr;
    }
};

// WinHTTP and the socket libraries run threads of their own (name look-ups, the connection pool's
// clean-up) that outlive every request. Once a download has used them they stay loaded for the life of the
// process: unloading the plug-in would otherwise unload them beneath those threads. Libraries not loaded
// yet are pinned by a later download.
void PinNetworkLibraries() {
    static const wchar_t* const kLibraries[] = {L"winhttp.dll", L"webio.dll", L"ws2_32.dll", L"mswsock.dll"};
    static std::atomic<unsigned> pinned{0};
    for (unsigned i = 0; i < sizeof kLibraries / sizeof kLibraries[0]; ++i) {
        if (pinned.load() & (1u << i)) continue;
        HMODULE module = nullptr;
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, kLibraries[i], &module)) pinned.fetch_or(1u << i);
    }
}

// What WinHTTP's callbacks report about the one request of a download: the call in progress has completed
// (or failed), and the handle is closing, after which no callback comes.
struct RequestEvents {
    AutoCloseHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    AutoCloseHandle closed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool failed = false;
    DWORD count = 0;  // bytes available, or read
};

void CALLBACK OnRequestStatus(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    auto* events = reinterpret_cast<RequestEvents*>(context);
    if (!events) return;
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
            SetEvent(events->closed);
            return;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            events->count = info ? *static_cast<const DWORD*>(info) : 0;
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
            events->count = length;
            break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            events->failed = true;
            break;
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
            break;
        default:
            return;
    }
    SetEvent(events->done);
}

// The handles of one asynchronous request. Its end closes the request and waits until WinHTTP has said that
// it let go of it: a callback may run until then, and it writes into this record.
struct WebRequest {
    RequestEvents events;
    InternetHandle session, connection, request;
    bool callbacks = false;  // the status callback is set, so the closing will be reported

    WebRequest() = default;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;
    ~WebRequest() { End(); }
    void End() {
        if (request.h) {
            request.Close();
            if (callbacks) WaitForSingleObject(events.closed, INFINITE);
        }
        connection.Close();
        session.Close();
    }
};

enum class CallEnd { Done, Failed, Stopped };  // Stopped: the deadline passed or the download was cancelled

// Starts one asynchronous call and waits for its completion, the deadline or the cancel event, and at most
// limitMs.
template <typename Start>
CallEnd Await(WebRequest& r, ULONGLONG deadline, HANDLE cancel, Start start, DWORD limitMs = INFINITE - 1) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline || (cancel && WaitForSingleObject(cancel, 0) == WAIT_OBJECT_0)) return CallEnd::Stopped;
    ResetEvent(r.events.done);
    r.events.failed = false;
    if (!start()) return CallEnd::Failed;
    const HANDLE waits[2] = {r.events.done, cancel};
    const DWORD left = DWORD(std::min<ULONGLONG>(deadline - now, limitMs));
    const DWORD woke = WaitForMultipleObjects(cancel ? 2 : 1, waits, FALSE, left);
    if (woke != WAIT_OBJECT_0) return CallEnd::Stopped;
    return r.events.failed ? CallEnd::Failed : CallEnd::Done;
}

// The GET itself; its handles stay open in `r` for the caller to end.
CallEnd Fetch(WebRequest& r, const std::wstring& url, std::string& bytes, ULONGLONG deadline, HANDLE cancel) {
    bytes.clear();
    wchar_t host[kHostBuffer];
    wchar_t path[kPathBuffer];
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host;
    parts.dwHostNameLength = kHostBuffer;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = kPathBuffer;
    parts.dwExtraInfoLength = DWORD(-1);  // located within the address
    if (url.size() > 0xFFFF || !WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts)) return CallEnd::Failed;
    if (parts.nScheme != INTERNET_SCHEME_HTTPS) return CallEnd::Failed;
    std::wstring object(path, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo && parts.dwExtraInfoLength) object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    PinNetworkLibraries();
    r.session.h = WinHttpOpen(L"Kestrana", kAccessTypeAutomaticProxy, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                              WINHTTP_FLAG_ASYNC);
    // Before Windows 8.1 the automatic proxy type is unknown; the default proxy stands in for it.
    if (!r.session.h)
        r.session.h = WinHttpOpen(L"Kestrana", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (!r.session.h) return CallEnd::Failed;
    WinHttpSetTimeouts(r.session.h, kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs, kReceiveTimeoutMs);
    r.connection.h = WinHttpConnect(r.session.h, host, parts.nPort, 0);
    if (!r.connection.h) return CallEnd::Failed;
    r.request.h = WinHttpOpenRequest(r.connection.h, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (!r.request.h) return CallEnd::Failed;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&r.events);
    if (!WinHttpSetOption(r.request.h, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
        WinHttpSetStatusCallback(r.request.h, OnRequestStatus,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
        return CallEnd::Failed;
    r.callbacks = true;
    // Each download has a connection of its own, closed when it ends: an answer longer than it said it was
    // leaves its surplus on that connection, where no later request reads it as its own answer.
    DWORD disable = WINHTTP_DISABLE_KEEP_ALIVE;
    WinHttpSetOption(r.request.h, WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable);

    // The answer's headers come within the time-outs of the steps before them added up, however the calls
    // share that time (wine reports the request sent only once the answer begins), and the wait for them
    // alone gets the receive time-out: a server that never answers is given up on after 10 s.
    const HINTERNET request = r.request.h;
    const ULONGLONG headers = std::min(deadline, GetTickCount64() + kHeadersTimeoutMs);
    CallEnd end = Await(r, headers, cancel, [&] {
        return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, context);
    });
    if (end == CallEnd::Done)
        end = Await(
            r, headers, cancel, [&] { return WinHttpReceiveResponse(request, nullptr); }, kReceiveTimeoutMs);
    if (end != CallEnd::Done) return end;
    DWORD status = 0;
    DWORD statusSize = sizeof status;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                        &status, &statusSize, WINHTTP_NO_HEADER_INDEX);
    if (status != 200) return CallEnd::Failed;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReadBuffer]);
    if (!buffer) return CallEnd::Failed;
    while (true) {
        // Only what has arrived is read: a read of a whole buffer would wait until the buffer is full, however
        // long the server takes to fill it.
        end = Await(r, deadline, cancel, [&] { return WinHttpQueryDataAvailable(request, nullptr); });
        if (end == CallEnd::Done && r.events.count > 0) {
            const DWORD want = std::min(r.events.count, kReadBuffer);
            end = Await(r, deadline, cancel, [&] { return WinHttpReadData(request, buffer.get(), want, nullptr); });
        }
        if (end == CallEnd::Stopped) return bytes.clear(), end;
        // A failed wait or read ends the body; what arrived so far is judged like a complete one.
        if (end == CallEnd::Failed || r.events.count == 0) break;
        if (bytes.size() + r.events.count > kMaxDownloadBytes) return bytes.clear(), CallEnd::Failed;
        bytes.append(buffer.get(), r.events.count);
    }
    return bytes.empty() ? CallEnd::Failed : CallEnd::Done;
}

struct DownloadJob {
    std::shared_ptr<ImageCache::Shared> shared;
    std::wstring url;
    uint64_t generation = 0;
    std::shared_ptr<AutoCloseHandle> cancel;  // of the job's generation
    HMODULE module = nullptr;                 // the reference that keeps this code loaded while the thread runs

    void Run();
};

DWORD WINAPI DownloadThreadProc(void* parameter);

// Starts a worker for a URL that counts among `running`; a worker that cannot start leaves the URL failed.
void StartWorker(const std::shared_ptr<ImageCache::Shared>& shared, const std::wstring& url, uint64_t generation,
                 const std::shared_ptr<AutoCloseHandle>& cancel) {
    // The module reference is taken here, before the thread exists: a thread that took it itself could
    // find the plug-in already unloaded when it first runs.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&DownloadThreadProc), &module);
    auto* job = new (std::nothrow) DownloadJob{shared, url, generation, cancel, module};
    HANDLE thread = job ? CreateThread(nullptr, 0, DownloadThreadProc, job, 0, nullptr) : nullptr;
    if (thread) {
        CloseHandle(thread);
        return;
    }
    delete job;
    if (module) FreeLibrary(module);
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->generation != generation) return;
    shared->pending.erase(url);
    shared->results[url] = nullptr;
    --shared->running;
}

// Pixels held by the finished downloads of one viewer; called under the record's mutex.
uint64_t ResultBytes(const ImageCache::Shared& shared) {
    uint64_t total = 0;
    for (const auto& result : shared.results)
        if (result.second) total += result.second->pixels.size();
    return total;
}

std::shared_ptr<Picture> DecodeWithinBudget(ImageCache::Shared& shared, const std::string& bytes) {
    uint64_t held;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        held = ResultBytes(shared);
    }
    // One download decodes at a time in the process: each decode may hold a frame of up to kMaxDecodeBytes,
    // and eight of them at once would not fit beside the host on x86.
    static std::mutex decoding;
    std::lock_guard<std::mutex> one(decoding);
    auto decoded = std::make_shared<Picture>();
    if (held < kPictureBudgetBytes &&
        decoded->Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kPictureBudgetBytes - held))
        return decoded;
    return nullptr;
}

// Each worker downloads its URL and then the queue's next ones. One whose request is stuck past its deadline
// records the failure and hands its place to a new worker, while it waits for WinHTTP to let go.
void DownloadJob::Run() {
    while (true) {
        std::shared_ptr<Picture> picture;
        bool stuck = false;
        std::wstring next;
        {
            WebRequest request;
            std::string bytes;
            const ULONGLONG deadline = GetTickCount64() + ULONGLONG(shared->downloadSeconds) * 1000;
            const CallEnd end = Fetch(request, url, bytes, deadline, cancel->handle);
            stuck = end == CallEnd::Stopped;
            if (!stuck) {
                request.End();  // the connection closes before the decode
                if (end == CallEnd::Done) picture = DecodeWithinBudget(*shared, bytes);
            }
            HWND window = nullptr;
            UINT message = 0;
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                // A cancelled generation's URLs are no longer pending: a new request may have taken them up.
                if (shared->generation != generation) return;
                // The finished downloads together stay within one document's budget of pixels.
                if (picture && ResultBytes(*shared) + picture->pixels.size() > kPictureBudgetBytes) picture = nullptr;
                shared->results[url] = std::move(picture);
                shared->pending.erase(url);
                shared->unclaimed.insert(url);
                if (!shared->queue.empty()) {
                    next = std::move(shared->queue.front());
                    shared->queue.pop_front();
                } else {
                    --shared->running;
                }
                window = shared->notifyWindow;
                message = shared->notifyMessage;
            }
            if (window) PostMessageW(window, message, 0, 0);
            if (stuck && !next.empty()) StartWorker(shared, next, generation, cancel);
        }
        if (stuck || next.empty()) return;
        url = std::move(next);
    }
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
// (results of earlier documents that no layout took) does everything go.
void TrimResults(ImageCache::Shared& shared) {
    if (shared.results.size() <= kMaxDownloadResults) return;
    if (shared.unclaimed.size() > kMaxDownloadResults + kMaxQueuedDownloads) {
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
    uint64_t generation;
    std::shared_ptr<AutoCloseHandle> cancel;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        auto found = shared->results.find(url);
        if (found != shared->results.end()) {
            if (finished) *finished = true;
            shared->unclaimed.erase(url);
            return found->second;
        }
        if (shared->pending.count(url) || shared->pending.size() >= kMaxQueuedDownloads) return nullptr;
        TrimResults(*shared);
        shared->pending.insert(url);
        if (shared->running >= kMaxDownloadsInFlight) {
            shared->queue.push_back(url);
            return nullptr;
        }
        ++shared->running;
        generation = shared->generation;
        cancel = shared->cancel;
    }
    StartWorker(shared, url, generation, cancel);
    return nullptr;
}

void ImageCache::CancelDownloads() {
    std::shared_ptr<AutoCloseHandle> cancelled;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->pending.empty()) return;
        ++shared->generation;
        shared->pending.clear();
        shared->queue.clear();
        shared->running = 0;
        cancelled = std::move(shared->cancel);
        shared->cancel = Shared::NewCancelEvent();
    }
    if (cancelled) SetEvent(cancelled->handle);
}

bool HttpsGet(const std::wstring& url, std::string& bytes, unsigned maxSeconds, HANDLE cancel) {
    // The deadline counts from the start: the name's look-up, the handshake and the answer's headers take
    // from the same time as the body.
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(maxSeconds) * 1000;
    WebRequest request;
    return Fetch(request, url, bytes, deadline, cancel) == CallEnd::Done;
}
