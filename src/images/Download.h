// Download.h - web pictures fetched over HTTPS with WinHTTP on short-lived worker threads, one per
// picture and at most kMaxDownloadsInFlight per viewer; each result goes to ImageCache::Shared.
#pragma once

#include <cstddef>
#include <string>

// Downloads of one viewer running at once; further pictures wait for a later layout to ask again.
constexpr size_t kMaxDownloadsInFlight = 8;
// Finished results kept for a viewer across documents; beyond this the ones already handed to a layout
// are dropped (the document that showed them keeps its own copies).
constexpr size_t kMaxDownloadResults = 64;
// A web picture's body may not exceed this: pictures larger than that are not worth the wait.
constexpr size_t kMaxDownloadBytes = 10485760;
// A download ends after this long however the server trickles its answer, so no thread (and no plug-in
// kept loaded by it) outlives its viewer by more than about a minute.
constexpr unsigned kMaxDownloadSeconds = 60;

// GET of an https address: true when the answer had status 200 and a body of 1..kMaxDownloadBytes that
// arrived within maxSeconds of the call.
bool HttpsGet(const std::wstring& url, std::string& bytes, unsigned maxSeconds = kMaxDownloadSeconds);
