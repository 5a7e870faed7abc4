#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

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
// (or failed), and the handle is closing, after which no callback comes. The closing event comes first: the
// closing notice reads it from there (see DownloadRequestClosing).
struct RequestEvents {
    AutoCloseHandle closed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    AutoCloseHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool failed = false;
    DWORD count = 0;  // bytes available, or read
};
static_assert(offsetof(RequestEvents, closed) == 0 && sizeof(AutoCloseHandle) == sizeof(HANDLE),
              "the closing notice finds the closed event at the start of the record");

}  // namespace

// The status callback of every request. WinHTTP calls it on threads of its own, and the closing notice is
// what lets the thread that closed the request go on, drop its reference to this module and perhaps unload
// it. So that notice may not return into this module: DownloadRequestClosing jumps into SetEvent with the
// closed event in place of its own arguments, and SetEvent returns straight to WinHTTP. Every other notice
// goes on to DownloadRequestProgress, which returns before the request can close.
extern "C" void CALLBACK DownloadRequestClosing(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length);
extern "C" __attribute__((used)) void CALLBACK DownloadRequestProgress(HINTERNET, DWORD_PTR context, DWORD status,
                                                                       void* info, DWORD length) {
    auto* events = reinterpret_cast<RequestEvents*>(context);
    if (!events) return;
    switch (status) {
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

static_assert(WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING == 0x800, "the value DownloadRequestClosing compares with");
#if defined(__x86_64__)
// x64: the arguments are in registers, so SetEvent takes over the frame as it is.
asm(R"(
    .text
    .globl DownloadRequestClosing
    .def DownloadRequestClosing; .scl 2; .type 32; .endef
DownloadRequestClosing:
    cmpl $0x800, %r8d
    jne DownloadRequestProgress
    testq %rdx, %rdx
    jz 1f
    movq (%rdx), %rcx
    jmp *__imp_SetEvent(%rip)
1:  ret
)");
#elif defined(__i386__)
// x86, stdcall: the five arguments (20 bytes) give way to SetEvent's one, in the slot of the last, below
// the return address, so that SetEvent's own clean-up leaves the stack as WinHTTP expects.
asm(R"(
    .text
    .globl _DownloadRequestClosing@20
    .def _DownloadRequestClosing@20; .scl 2; .type 32; .endef
_DownloadRequestClosing@20:
    cmpl $0x800, 12(%esp)
    jne _DownloadRequestProgress@20
    movl 8(%esp), %eax
    testl %eax, %eax
    jz 1f
    movl (%eax), %ecx
    popl %edx
    addl $16, %esp
    movl %ecx, (%esp)
    pushl %edx
    jmp *__imp__SetEvent@4
1:  ret $20
)");
#else
#error "DownloadRequestClosing is written for x86 and x64"
#endif

namespace {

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
        WinHttpSetStatusCallback(r.request.h, DownloadRequestClosing,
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

// The downloads of the whole process, whichever viewer asked for them: the threads alive, and the
// requests alive to each server, counting those stuck past their deadline that WinHTTP has not let go of
// (under wine, closing a request leaves a dribbled TLS handshake running until the server ends it). A
// server whose every place is held by a stuck request gets no more requests; its further pictures fail.
struct ProcessDownloads {
    std::mutex mutex;
    size_t threads = 0;
    struct Server {
        size_t alive = 0;
        size_t stuck = 0;
    };
    std::map<std::wstring, Server> servers;
    std::vector<std::weak_ptr<ImageCache::Shared>> waiting;  // viewers with pictures waiting for a place
};

ProcessDownloads& Downloads() {
    static ProcessDownloads downloads;
    return downloads;
}

// The server an https address reaches: its host and port, folded to lower case.
std::wstring ServerOf(const std::wstring& url) {
    const size_t start = url.find(L"://");
    const size_t from = start == std::wstring::npos ? 0 : start + 3;
    size_t end = url.find_first_of(L"/?#\\", from);
    if (end == std::wstring::npos) end = url.size();
    std::wstring server = url.substr(from, end - from);
    const size_t at = server.rfind(L'@');
    if (at != std::wstring::npos) server.erase(0, at + 1);
    for (wchar_t& c : server)
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    return server;
}

enum class Admission { Start, Wait, Fail };

// Whether a request to the server may begin now; Start takes its place (and a thread's, when asked).
// Called under the viewer's mutex; takes the process's.
Admission Admit(const std::wstring& server, bool newThread, const std::shared_ptr<ImageCache::Shared>& viewer) {
    ProcessDownloads& all = Downloads();
    std::lock_guard<std::mutex> lock(all.mutex);
    ProcessDownloads::Server& state = all.servers[server];
    if (state.stuck >= kMaxRequestsPerServer) return Admission::Fail;
    if (state.alive >= kMaxRequestsPerServer || (newThread && all.threads >= kMaxDownloadThreads)) {
        bool known = false;
        for (const auto& waiting : all.waiting) known = known || waiting.lock() == viewer;
        if (!known) all.waiting.push_back(viewer);
        return Admission::Wait;
    }
    ++state.alive;
    if (newThread) ++all.threads;
    return Admission::Start;
}

void StartWaiting(const std::shared_ptr<ImageCache::Shared>& shared);

// Gives the places back; viewers whose pictures waited for one try again.
void Release(const std::wstring* server, bool stuck, bool thread) {
    std::vector<std::weak_ptr<ImageCache::Shared>> waiting;
    {
        ProcessDownloads& all = Downloads();
        std::lock_guard<std::mutex> lock(all.mutex);
        if (server) {
            auto found = all.servers.find(*server);
            if (found != all.servers.end()) {
                --found->second.alive;
                if (stuck) --found->second.stuck;
                if (found->second.alive == 0) all.servers.erase(found);
            }
        }
        if (thread) --all.threads;
        waiting.swap(all.waiting);
    }
    for (const auto& viewer : waiting)
        if (auto shared = viewer.lock()) StartWaiting(shared);
}

// The request of a server's place: given back when the request has ended, stuck or not.
struct ServerPlace {
    std::wstring server;
    bool held = true;
    bool stuck = false;
    void MarkStuck() {
        ProcessDownloads& all = Downloads();
        std::lock_guard<std::mutex> lock(all.mutex);
        ++all.servers[server].stuck;
        stuck = true;
    }
    void Give() {
        if (held) Release(&server, stuck, false);
        held = false;
    }
    ~ServerPlace() { Give(); }
};

struct DownloadJob {
    std::shared_ptr<ImageCache::Shared> shared;
    std::wstring url;
    uint64_t generation = 0;
    std::shared_ptr<AutoCloseHandle> cancel;  // of the job's generation
    HMODULE module = nullptr;                 // the reference that keeps this code loaded while the thread runs

    void Run();
};

DWORD WINAPI DownloadThreadProc(void* parameter);

// Marks a URL that got no download as failed; called under the viewer's mutex.
void RecordFailure(ImageCache::Shared& shared, const std::wstring& url) {
    shared.pending.erase(url);
    shared.results[url] = nullptr;
    shared.unclaimed.insert(url);
}

// Starts a worker for a URL that counts among `running` and holds a thread's and a server's place; a
// worker that cannot start leaves the URL failed.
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
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->generation == generation) {
            shared->pending.erase(url);
            shared->results[url] = nullptr;
            --shared->running;
        }
    }
    const std::wstring server = ServerOf(url);
    Release(&server, false, true);
}

// The next URL of the viewer's queue that may start now, on the calling worker's thread (empty: none);
// URLs of servers that only stall are failed on the way. Called under the viewer's mutex.
std::wstring TakeNext(const std::shared_ptr<ImageCache::Shared>& shared, bool& failed) {
    for (auto it = shared->queue.begin(); it != shared->queue.end();) {
        const Admission admission = Admit(ServerOf(*it), false, shared);
        if (admission == Admission::Wait) {
            ++it;
            continue;
        }
        std::wstring url = std::move(*it);
        it = shared->queue.erase(it);
        if (admission == Admission::Start) return url;
        RecordFailure(*shared, url);
        failed = true;
    }
    return std::wstring();
}

// Starts workers for the viewer's waiting URLs while it has room and the process has places.
void StartWaiting(const std::shared_ptr<ImageCache::Shared>& shared) {
    std::vector<std::wstring> starts;
    bool failed = false;
    uint64_t generation;
    std::shared_ptr<AutoCloseHandle> cancel;
    HWND window;
    UINT message;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        for (auto it = shared->queue.begin(); it != shared->queue.end() && shared->running < kMaxDownloadsInFlight;) {
            const Admission admission = Admit(ServerOf(*it), true, shared);
            if (admission == Admission::Wait) {
                ++it;
                continue;
            }
            std::wstring url = std::move(*it);
            it = shared->queue.erase(it);
            if (admission == Admission::Fail) {
                RecordFailure(*shared, url);
                failed = true;
                continue;
            }
            ++shared->running;
            starts.push_back(std::move(url));
        }
        generation = shared->generation;
        cancel = shared->cancel;
        window = shared->notifyWindow;
        message = shared->notifyMessage;
    }
    for (const std::wstring& url : starts) StartWorker(shared, url, generation, cancel);
    if (failed && window) PostMessageW(window, message, 0, 0);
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
// records the failure and hands its place in the viewer to a new worker, while it waits for WinHTTP to let
// go; its thread and its server's place stay counted until then.
void DownloadJob::Run() {
    while (true) {
        std::shared_ptr<Picture> picture;
        bool stuck = false;
        std::wstring next;
        {
            ServerPlace place{ServerOf(url)};
            WebRequest request;
            std::string bytes;
            const ULONGLONG deadline = GetTickCount64() + ULONGLONG(shared->downloadSeconds) * 1000;
            const CallEnd end = Fetch(request, url, bytes, deadline, cancel->handle);
            stuck = end == CallEnd::Stopped;
            if (stuck) {
                // A cancelled request leaves its server's count at once (the next document may want that
                // server); one past its deadline stays there while it lasts. Both keep their thread counted.
                if (WaitForSingleObject(cancel->handle, 0) == WAIT_OBJECT_0)
                    place.Give();
                else
                    place.MarkStuck();
            } else {
                request.End();  // the connection closes before the decode
                place.Give();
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
                bool failed = false;
                if (!stuck) next = TakeNext(shared, failed);
                if (next.empty()) --shared->running;
                window = shared->notifyWindow;
                message = shared->notifyMessage;
            }
            if (window) PostMessageW(window, message, 0, 0);
            if (stuck) StartWaiting(shared);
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
    Release(nullptr, false, true);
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
        const Admission admission = shared->running >= kMaxDownloadsInFlight ? Admission::Wait
                                                                              : Admit(ServerOf(url), true, shared);
        if (admission == Admission::Wait) {
            shared->queue.push_back(url);
            return nullptr;
        }
        if (admission == Admission::Fail) {
            RecordFailure(*shared, url);
            if (finished) *finished = true;
            shared->unclaimed.erase(url);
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

size_t DownloadThreadsAlive() {
    ProcessDownloads& all = Downloads();
    std::lock_guard<std::mutex> lock(all.mutex);
    return all.threads;
}
