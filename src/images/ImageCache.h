// ImageCache.h - the pictures of one viewer by key, and the state it shares with web download threads.
//
// Downloads of web pictures run on worker threads (Download.h) and deliver into Shared. Loading another
// document or closing the viewer cancels the downloads still running or waiting (CancelDownloads).
//
// Keys are the full path of a local file, "mem:" and the address of an embedded byte buffer, or a whole
// data URI; an entry with an empty pointer remembers that loading under that key failed, so it is not
// tried again until the viewer loads another file. Paths are compared as the file system compares them
// (PictureKeyLess), so that one file named in several spellings is decoded once.
//
// The pictures of one document share a budget of memory (kPictureBudgetBytes) for their pixels and the
// bitmaps drawn of them; a picture whose pixels would pass it is not decoded and shows its placeholder.
#pragma once

#include <windows.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "common/ScopedWin.h"
#include "images/Download.h"
#include "images/Picture.h"

// What the pictures of one document may hold together: their stored pixels, and the bitmaps kept of the
// pictures drawn most recently, whose share (kMaxKeptBitmapBytes, Picture.h) is set aside first. Each
// picture stores at most 64 MiB (4096 x 4096), so a document shows at least eight full-size pictures, and
// any number of smaller ones up to the budget; x86 keeps room in its 2 GB address space for the host and the
// layout.
constexpr uint64_t kPictureBudgetBytes =
    (sizeof(void*) >= 8 ? uint64_t(512) << 20 : uint64_t(192) << 20) + kMaxKeptBitmapBytes;
// The part of the budget that stored pixels may take.
constexpr uint64_t kPicturePixelBytes = kPictureBudgetBytes - kMaxKeptBitmapBytes;

// What one layout may decode, so that a document of many pictures shows its text at once: the work of
// its decodes in pixels decoded (DecodedPixels: about 10 ns each, so near a third of a second in all) and
// the files it opens (a file costs its opening beyond its bytes: about 0.4 ms under wine on a loaded
// machine, so again near a third of a second). Both are reckoned
// before each decode or opening; the first decode of a layout always goes ahead. The pictures past either
// ceiling show their placeholder and are decoded by a later layout, which the viewer makes while any
// are left (LayoutDecodes::deferred).
constexpr uint64_t kMaxLayoutDecodedPixels = uint64_t(32) << 20;
constexpr uint32_t kMaxLayoutOpenedFiles = 1000;

// The decoding a layout has done, against its ceilings.
struct LayoutDecodes {
    uint64_t pixels = 0;
    uint32_t files = 0;
    uint64_t maxPixels = kMaxLayoutDecodedPixels;
    uint32_t maxFiles = kMaxLayoutOpenedFiles;
    bool deferred = false;  // a picture was left for a later layout
};

// What decoding these encoded bytes costs, in pixels decoded: the frame's own pixels, or for a JPEG the
// work of its reduced decode; the bytes themselves for what has no raster header.
uint64_t DecodedPixels(const uint8_t* bytes, size_t count);

// Orders picture keys. Keys that name a local file compare as Windows' file systems compare names:
// without case, "/" the same as "\", runs of separators as one and a leading "\\?\" before a drive
// letter ignored. Every other key (embedded bytes, data URIs, web addresses) compares exactly.
struct PictureKeyLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const;
};

struct ImageCache {
    // Shared with the download threads; every field but the mutex is read and written under mutex.
    struct Shared {
        std::mutex mutex;
        std::map<std::wstring, std::shared_ptr<Picture>> results;  // by URL; empty pointer: failed
        std::set<std::wstring> pending;                            // URLs downloading or waiting in queue
        std::deque<std::wstring> queue;                            // URLs waiting for a worker, in request order
        std::set<std::wstring> unclaimed;                          // finished downloads no layout has been handed yet
        size_t running = 0;                                        // workers of the current generation
        uint64_t generation = 0;                                   // raised by each cancellation
        // Set when the current generation is cancelled; each generation has its own.
        std::shared_ptr<AutoCloseHandle> cancel = NewCancelEvent();
        HWND notifyWindow = nullptr;
        uint32_t notifyMessage = 0;
        unsigned downloadSeconds = kMaxDownloadSeconds;  // each download's deadline; set before the first request only

        static std::shared_ptr<AutoCloseHandle> NewCancelEvent() {
            return std::make_shared<AutoCloseHandle>(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        }
    };

    std::map<std::wstring, std::shared_ptr<Picture>, PictureKeyLess> pictures;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    uint64_t pixelBytes = 0;  // pixels held by the pictures that this cache stored, against the budget
    LayoutDecodes layoutDecodes;  // since the layout began

    ImageCache() = default;
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;
    ~ImageCache();

    // The picture of a local file under its full path (also the key); empty when it cannot be shown, or
    // when this layout has done its decoding (then nothing is stored, and a later layout tries again).
    std::shared_ptr<Picture> LoadFile(const std::wstring& path);
    // The picture of encoded bytes under a key; empty when they cannot be shown, or left for a later
    // layout as a file is.
    std::shared_ptr<Picture> LoadBytes(const std::wstring& key, const std::string& bytes);
    // Forgets every picture (a new document begins) and with them what they took of the budget.
    void Clear();
    // A layout begins: its decoding is counted afresh against these ceilings (a printout takes them all).
    void BeginLayout(uint64_t maxPixels = kMaxLayoutDecodedPixels, uint32_t maxFiles = kMaxLayoutOpenedFiles);
    // The pixel memory left for further pictures of this document.
    uint64_t BudgetLeft() const { return pixelBytes < kPicturePixelBytes ? kPicturePixelBytes - pixelBytes : 0; }
    // Stores a picture under a key, charging its pixels to the budget; a picture that no longer fits is
    // stored as a failure. Returns what was stored.
    std::shared_ptr<Picture> Store(const std::wstring& key, std::shared_ptr<Picture> picture);
    // The picture of an https address: the finished download's result (empty when it failed), or empty
    // while it downloads. The first request starts a download on a worker thread, or queues it while all
    // workers are busy; each finished download posts notifyMessage to notifyWindow. finished, when given,
    // tells whether the download ended.
    std::shared_ptr<Picture> RequestDownload(const std::wstring& url, bool* finished = nullptr);
    // Ends the downloads running and waiting: their workers stop fetching and store nothing, and later
    // requests start afresh at once, without waiting for them to let go of their connections.
    void CancelDownloads();
};
