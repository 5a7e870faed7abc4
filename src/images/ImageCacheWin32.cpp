#include "images/ImageCache.h"

#include "common/ScopedWin.h"

namespace {

// Files above this are refused before anything is read: no picture the viewer shows needs more, and the
// whole file is held in memory while it decodes.
constexpr LONGLONG kMaxImageFileBytes = 134217728;

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
    AutoCloseHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file.IsValid()) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle, &size) || size.QuadPart <= 0 || size.QuadPart > kMaxImageFileBytes) return false;
    bytes.resize(size_t(size.QuadPart));
    DWORD read = 0;
    return ReadFile(file.handle, &bytes[0], DWORD(size.QuadPart), &read, nullptr) && read == DWORD(size.QuadPart);
}

std::shared_ptr<Picture> DecodeOrEmpty(const std::string& bytes) {
    auto picture = std::make_shared<Picture>();
    if (!picture->Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return nullptr;
    return picture;
}

}  // namespace

ImageCache::~ImageCache() {
    // A download that finishes after the viewer is gone must find no window to post to.
    if (shared) {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->notifyWindow = nullptr;
    }
    shared.reset();
    pictures.clear();
}

std::shared_ptr<Picture> ImageCache::LoadFile(const std::wstring& path) {
    auto found = pictures.find(path);
    if (found != pictures.end()) return found->second;
    std::string bytes;
    std::shared_ptr<Picture> picture;
    if (ReadWholeFile(path, bytes)) picture = DecodeOrEmpty(bytes);
    pictures[path] = picture;
    return picture;
}

std::shared_ptr<Picture> ImageCache::LoadBytes(const std::wstring& key, const std::string& bytes) {
    auto found = pictures.find(key);
    if (found != pictures.end()) return found->second;
    std::shared_ptr<Picture> picture = DecodeOrEmpty(bytes);
    pictures[key] = picture;
    return picture;
}
