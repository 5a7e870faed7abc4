// The Windows side of language files: reading and listing files, the module's path, the environment, the
// host's registry value, ini files and the user's interface language.
#include <windows.h>

#include "appearance/Language.h"
#include "document/Document.h"

namespace {

// Closes the handle once when the scope ends; copying is deleted so that no second owner can close
// it again.
struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit FileHandle(HANDLE h) : handle(h) {}
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
};

// The same ownership for a find handle, closed with FindClose.
struct FindHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit FindHandle(HANDLE h) : handle(h) {}
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
};

// Module paths are read into a fixed buffer of MAX_PATH characters.
constexpr DWORD kModulePathChars = 260;
// An expanded ini path must fit the host's own buffer.
constexpr DWORD kMaxExpandedChars = 520;
// The registry value names a file; its buffer holds 259 characters and the terminator.
constexpr DWORD kRegistryValueChars = 260;
// ISO 639 names are short; the locale query gets a buffer of this size.
constexpr int kLocaleNameChars = 16;

std::wstring ModuleFileName(HMODULE module) {
    wchar_t buffer[kModulePathChars];
    const DWORD length = GetModuleFileNameW(module, buffer, kModulePathChars);
    // GetModuleFileNameW returns the buffer size when it truncates, so a length of 260 or more
    // means the path did not fit and gives an empty path.
    if (length == 0 || length >= kModulePathChars) return std::wstring();
    return std::wstring(buffer, length);
}

std::wstring ReadRegistryString(HKEY root) {
    wchar_t buffer[kRegistryValueChars] = {};
    // RegGetValueW takes the size in bytes; a value too long for the buffer fails and reads as
    // empty, and RRF_NOEXPAND returns %NAME% references as written.
    DWORD bytes = sizeof(buffer);
    if (RegGetValueW(root, L"Software\\Ghisler\\Total Commander", L"IniFileName",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, buffer, &bytes) != ERROR_SUCCESS) {
        return std::wstring();
    }
    return std::wstring(buffer);
}

}  // namespace

bool ReadLanguageBytes(const std::wstring& path, std::string& bytes) {
    // The sharing flags let the file be read while another program has it open for writing or
    // deleting.
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    // The size is checked before memory is set aside, and a negative size is refused.
    if (!GetFileSizeEx(file.handle, &size) || size.QuadPart < 0 ||
        static_cast<unsigned long long>(size.QuadPart) > kMaxLanguageFileBytes) {
        return false;
    }
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips ReadFile and succeeds with read == 0. The size is at most
    // kMaxLanguageFileBytes, so it fits a DWORD; a short read fails.
    if (!bytes.empty() && !ReadFile(file.handle, bytes.data(), DWORD(bytes.size()), &read, nullptr)) return false;
    return read == bytes.size();
}

std::vector<std::wstring> ListLanguageFileNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // folder must end with a separator, as pluginDirectory does; the system matches the "*.lng"
    // pattern.
    FindHandle find(FindFirstFileW((folder + L"*.lng").c_str(), &found));
    if (find.handle == INVALID_HANDLE_VALUE) return names;
    // A do-while loop is used because FindFirstFileW has already returned the first entry.
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find.handle, &found));
    return names;
}

std::wstring PluginModulePath() {
    HMODULE module = nullptr;
    // The address of this very function finds the module that holds it, the plug-in rather than
    // the host; with the reference count unchanged, no FreeLibrary is owed.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&PluginModulePath), &module)) {
        return std::wstring();
    }
    return ModuleFileName(module);
}

std::wstring HostExecutableFolder() {
    // A null module names the host's executable.
    const std::wstring path = ModuleFileName(nullptr);
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::wstring ReadEnvironment(const wchar_t* name) {
    // The first call gives the size including the terminator, the second the length without it; a
    // value that grew between the two calls gives a length not below needed and reads as empty.
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) return std::wstring();
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
    if (length == 0 || length >= needed) return std::wstring();
    value.resize(length);
    return value;
}

std::wstring ReadHostIniFileNameValue() {
    // The user's value wins; the machine's is read only when the user's is missing or empty.
    std::wstring value = ReadRegistryString(HKEY_CURRENT_USER);
    if (value.empty()) value = ReadRegistryString(HKEY_LOCAL_MACHINE);
    return value;
}

bool ExpandEnvironment(const std::wstring& text, std::wstring& expanded) {
    wchar_t buffer[kMaxExpandedChars];
    const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), buffer, kMaxExpandedChars);
    // needed counts the terminator, so at most 519 characters fit the 520-character buffer and
    // anything longer fails.
    if (needed == 0 || needed > kMaxExpandedChars) return false;
    expanded.assign(buffer);
    return true;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring ReadIniString(const std::wstring& path, const wchar_t* section, const wchar_t* key, size_t maxChars) {
    // One more than maxChars leaves room for the terminator; longer values come back cut to
    // maxChars, and a missing key gives the empty default.
    std::wstring buffer(maxChars + 1, L'\0');
    const DWORD length = GetPrivateProfileStringW(section, key, L"", buffer.data(), DWORD(buffer.size()), path.c_str());
    buffer.resize(length);
    return buffer;
}

bool WriteIniString(const std::wstring& path, const wchar_t* section, const wchar_t* key, const std::wstring& value) {
    // An empty value writes an empty entry rather than removing the key.
    return WritePrivateProfileStringW(section, key, value.c_str(), path.c_str()) != FALSE;
}

std::wstring SystemLanguageCode() {
    wchar_t name[kLocaleNameChars] = {};
    // Uses the user's interface language with the default sort order; a failed query gives "en".
    const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, name, kLocaleNameChars) == 0) return L"en";
    return ToLowerCopy(name);
}
