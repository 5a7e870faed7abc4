// The file system side of theme and language files: one-read file loading, the module's path and folder, and
// the folder listings.
#include <windows.h>

#include <algorithm>

#include "appearance/Theme.h"
#include "common/ScopedWin.h"

namespace {

// Closes a handle from FindFirstFileW at scope exit, the way AutoCloseHandle does for CreateFileW.
// INVALID_HANDLE_VALUE holds nothing, and copies are barred so the handle is closed only once.
struct FindHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit FindHandle(HANDLE h) : handle(h) {}
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
};

// MAX_PATH: the module's path is read into a fixed buffer.
constexpr DWORD kModulePathChars = 260;

}  // namespace

// Opens with every share flag, so a file another program has open for writing or deleting can
// still be read. A file larger than maxBytes fails before any read. An empty file skips ReadFile
// and returns true with empty bytes, since read stays 0.
bool ReadFileUpTo(const std::wstring& path, size_t maxBytes, std::string& bytes) {
    AutoCloseHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle, &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
        return false;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file.handle, bytes.data(), DWORD(bytes.size()), &read, nullptr)) return false;
    return read == bytes.size();
}

// Reads only the start of the file, while fileSize reports the whole size. For example, a
// 10,000-byte file with maxBytes 4096 gives 4096 bytes and fileSize 10,000. fileSize is set before
// the read, so it is filled in even when the read then fails.
bool ReadFileHead(const std::wstring& path, size_t maxBytes, std::string& bytes, uint64_t& fileSize) {
    AutoCloseHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle, &size) || size.QuadPart < 0) return false;
    fileSize = static_cast<uint64_t>(size.QuadPart);
    bytes.assign(static_cast<size_t>(std::min<uint64_t>(fileSize, maxBytes)), '\0');
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file.handle, bytes.data(), DWORD(bytes.size()), &read, nullptr)) return false;
    return read == bytes.size();
}

bool FileAtMost(const std::wstring& path, uint64_t maxBytes) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A missing file or folder counts as within the limit. Any other failure returns false.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    return (uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow) <= maxBytes;
}

std::wstring GetModulePath() {
    // The module that holds this code: the plug-in when linked into it.
    HMODULE module = nullptr;
    // Passing this function's own address finds the module that holds the code. With an unchanged
    // reference count, nothing has to be freed afterwards.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&GetModulePath), &module)) {
        return std::wstring();
    }
    wchar_t buffer[kModulePathChars];
    const DWORD length = GetModuleFileNameW(module, buffer, kModulePathChars);
    // A length that fills the whole buffer means the path was cut short, so an empty path is
    // returned instead of a wrong one.
    if (length == 0 || length >= kModulePathChars) return std::wstring();
    return std::wstring(buffer, length);
}

std::wstring GetModuleFolder() {
    const std::wstring path = GetModulePath();
    const size_t cut = path.find_last_of(L"\\/");
    // Keeps the trailing separator, so callers can append a pattern directly. For example,
    // C:\x\a.dll gives C:\x\. An empty module path gives an empty folder.
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

std::vector<std::wstring> ListFileNames(const std::wstring& folder, const std::wstring& extension, size_t maxFiles) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // The folder must end in a separator, and the extension carries its dot. For example, L".json"
    // makes the pattern folder*.json.
    FindHandle find(FindFirstFileW((folder + L"*" + extension).c_str(), &found));
    if (find.handle == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (names.size() < maxFiles && FindNextFileW(find.handle, &found));
    return names;
}

std::vector<ThemeFileEntry> FindThemeFiles(const std::wstring& folder, size_t maxFiles) {
    std::vector<ThemeFileEntry> files;
    WIN32_FIND_DATAW found;
    FindHandle find(FindFirstFileW((folder + L"*.json").c_str(), &found));
    if (find.handle == INVALID_HANDLE_VALUE) return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // Each entry stores the full path, only the low 32 bits of the last-write time, and the
        // 64-bit size.
        files.push_back(ThemeFileEntry{folder + found.cFileName, found.ftLastWriteTime.dwLowDateTime,
                                       uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow});
    } while (files.size() < maxFiles && FindNextFileW(find.handle, &found));
    return files;
}

int CompareNamesIgnoringCase(const std::wstring& a, const std::wstring& b) {
    const int result = CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE);
    // CompareStringOrdinal returns 1, 2 or 3 for less, equal or greater, and 0 on failure.
    // Subtracting CSTR_EQUAL maps those results to -1, 0 and 1, and a failure also reads as equal.
    return result == 0 ? 0 : result - CSTR_EQUAL;
}
