#include "TextFile.h"

#include <windows.h>

#include "common/ScopedWin.h"

#include <climits>

bool DecodeBytes(unsigned codePage, const char* bytes, size_t count, std::wstring& text, bool strict) {
    text.clear();
    if (count == 0) return true;
    if (count > static_cast<size_t>(INT_MAX)) return false;
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int length = static_cast<int>(count);
    // One conversion into room for one unit per byte, which UTF-8 and the single-byte code pages never
    // exceed, rather than a first pass that only counts the units; a code page that needs more is
    // counted first after all.
    text.resize(count);
    int units = MultiByteToWideChar(codePage, flags, bytes, length, &text[0], length);
    if (units <= 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        units = MultiByteToWideChar(codePage, flags, bytes, length, nullptr, 0);
        if (units > 0) {
            text.resize(static_cast<size_t>(units));
            if (MultiByteToWideChar(codePage, flags, bytes, length, &text[0], units) != units) units = 0;
        }
    }
    if (units <= 0) {
        text.clear();
        return false;
    }
    text.resize(static_cast<size_t>(units));
    // Text mostly beyond ASCII gives back the room it did not use.
    if (text.size() < count / 2) text.shrink_to_fit();
    return true;
}

std::wstring Utf8ToWide(const std::string& utf8) {
    std::wstring text;
    DecodeBytes(CP_UTF8, utf8.data(), utf8.size(), text, false);
    return text;
}

std::string WideToUtf8(std::wstring_view wide) {
    if (wide.empty() || wide.size() > static_cast<size_t>(INT_MAX)) return std::string();
    const int length = static_cast<int>(wide.size());
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string utf8(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &utf8[0], bytes, nullptr, nullptr) != bytes) {
        return std::string();
    }
    return utf8;
}

bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    // Another program may hold the file open for writing (an editor saving it, a log being written).
    AutoCloseHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.IsValid()) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle, &size)) return false;
    if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > kMaxTextFileBytes) return false;

    std::string buffer(static_cast<size_t>(size.QuadPart), '\0');
    size_t filled = 0;
    while (filled < buffer.size()) {
        // The size limit keeps the rest within ReadFile's 32-bit count.
        const DWORD rest = static_cast<DWORD>(buffer.size() - filled);
        DWORD got = 0;
        if (!ReadFile(file.handle, &buffer[filled], rest, &got, nullptr) || got == 0) break;
        filled += got;
    }
    buffer.resize(filled);
    bytes = std::move(buffer);
    return true;
}
