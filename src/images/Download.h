// Download.h - web pictures fetched over HTTPS with asynchronous WinHTTP on short-lived worker threads:
// at most kMaxDownloadsInFlight per viewer, kMaxRequestsPerServer per server and kMaxDownloadThreads in the
// whole process at a time, further requested pictures waiting in the viewer's queue for a place; each
// result goes to ImageCache::Shared.
//
// A download ends at its deadline however the server trickles its answer (the handshake included), and a
// viewer that loads another document or closes cancels what its workers still fetch.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// Downloads of one viewer running at once; further pictures wait in its queue.
constexpr size_t kMaxDownloadsInFlight = 8;
// Download threads of the whole process at once, those whose request is stuck past its deadline included
// (closing a request does not end every stalled TLS handshake on every platform): pictures beyond this wait.
constexpr size_t kMaxDownloadThreads = 16;
// Requests alive to one server (host and port) at once in the process, stuck ones included. Pictures beyond
// this wait; once every one of them is stuck, the server's further pictures fail at once.
constexpr size_t kMaxRequestsPerServer = kMaxDownloadsInFlight;
// Pictures of one viewer running or waiting for a worker; a layout asks again for those beyond it.
constexpr size_t kMaxQueuedDownloads = 1024;
// Finished results kept for a viewer across documents; beyond this the ones already handed to a layout
// are dropped (the document that showed them keeps its own copies).
constexpr size_t kMaxDownloadResults = 64;
// A web picture's body may not exceed this: pictures larger than that are not worth the wait.
constexpr size_t kMaxDownloadBytes = 10485760;
// A download is given up this long after it began however the server trickles its answer, so a slow server
// holds a viewer's worker for at most about a minute.
constexpr unsigned kMaxDownloadSeconds = 60;

// The download threads of the process alive now (at most kMaxDownloadThreads).
size_t DownloadThreadsAlive();

// GET of an https address: true when the answer had status 200 and a body of 1..kMaxDownloadBytes that
// arrived within maxSeconds of the call. A set event `cancel` ends it early, as a failure. The call returns
// once WinHTTP has let go of the request.
bool HttpsGet(const std::wstring& url, std::string& bytes, unsigned maxSeconds = kMaxDownloadSeconds,
              HANDLE cancel = nullptr);
