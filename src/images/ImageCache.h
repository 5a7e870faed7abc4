// ImageCache.h - the pictures of one viewer by key, and the state it shares with web download threads.
//
// Downloads of web pictures run on worker threads (Download.h) and deliver into Shared.
//
// Keys are the full path of a local file, "mem:" and the address of an embedded byte buffer, or a whole
// data URI; an entry with an empty pointer remembers that loading under that key failed, so it is not
// tried again until the viewer loads another file.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "images/Picture.h"

struct ImageCache {
    // Shared with the download threads; every field but the mutex is read and written under mutex.
    struct Shared {
        std::mutex mutex;
        std::map<std::wstring, std::shared_ptr<Picture>> results;  // by URL; empty pointer: failed
        std::set<std::wstring> pending;                              // URLs whose download runs
        std::set<std::wstring> unclaimed;  // finished downloads no layout has been handed yet
        HWND notifyWindow = nullptr;
        uint32_t notifyMessage = 0;
    };

    std::map<std::wstring, std::shared_ptr<Picture>> pictures;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    ImageCache() = default;
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;
    ~ImageCache();

    // The picture of a local file under its full path (also the key); empty when it cannot be shown.
    std::shared_ptr<Picture> LoadFile(const std::wstring& path);
    // The picture of encoded bytes under a key; empty when they cannot be shown.
    std::shared_ptr<Picture> LoadBytes(const std::wstring& key, const std::string& bytes);
    // The picture of an https address: the finished download's result (empty when it failed), or empty
    // while it downloads. The first request starts a download on a thread of its own, which posts
    // notifyMessage to notifyWindow when it ends. finished, when given, tells whether the download ended.
    std::shared_ptr<Picture> RequestDownload(const std::wstring& url, bool* finished = nullptr);
};
