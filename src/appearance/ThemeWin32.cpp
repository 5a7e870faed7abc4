// The file system side of theme files: one-read file loading, the module's folder and the folder listing.
#include <windows.h>

#include "appearance/Theme.h"
#include "common/ScopedWin.h"

namespace {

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

bool ReadSmallFile(const std::wstring& path, std::string& bytes) {
    AutoCloseHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle, &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > kMaxThemeFileBytes) {
        return false;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && !ReadFile(file.handle, bytes.data(), DWORD(bytes.size()), &read, nullptr)) return false;
    return read == bytes.size();
}

std::wstring GetModuleFolder() {
    // The module that holds this code: the plug-in when linked into it.
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&GetModuleFolder), &module)) {
        return std::wstring();
    }
    wchar_t buffer[kModulePathChars];
    const DWORD length = GetModuleFileNameW(module, buffer, kModulePathChars);
    if (length == 0 || length >= kModulePathChars) return std::wstring();
    std::wstring path(buffer, length);
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
}

std::vector<ThemeFileEntry> FindThemeFiles(const std::wstring& folder) {
    std::vector<ThemeFileEntry> files;
    WIN32_FIND_DATAW found;
    FindHandle find(FindFirstFileW((folder + L"*.json").c_str(), &found));
    if (find.handle == INVALID_HANDLE_VALUE) return files;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        files.push_back(ThemeFileEntry{folder + found.cFileName, found.ftLastWriteTime.dwLowDateTime,
                                       found.nFileSizeLow});
    } while (FindNextFileW(find.handle, &found));
    return files;
}

int CompareNamesIgnoringCase(const std::wstring& a, const std::wstring& b) {
    const int result = CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE);
    return result == 0 ? 0 : result - CSTR_EQUAL;
}
