// A DLL that holds an image cache the way the plug-in does, so a test can close it and unload the DLL
// while one of its downloads still runs.
#include <windows.h>

#include "images/ImageCache.h"

namespace {
ImageCache* cache = nullptr;
}

extern "C" __declspec(dllexport) void ProbeStartDownload(const wchar_t* url) {
    if (!cache) cache = new ImageCache;
    cache->RequestDownload(url);
}

extern "C" __declspec(dllexport) void ProbeClose() {
    delete cache;
    cache = nullptr;
}
