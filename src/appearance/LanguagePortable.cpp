// Stand-in for the platform side of language files in the native sanitizer build (POSIX environment,
// paths in UTF-8). There is no host, registry or ini file here: the settings read as empty,
// writes fail, and the interface language is English.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "appearance/Language.h"
#include "appearance/Theme.h"
#include "document/TextFile.h"

std::wstring HostExecutableFolder() {
    const std::wstring path = GetModulePath();
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::wstring ReadEnvironment(const wchar_t* name) {
    const char* value = std::getenv(WideToUtf8(name).c_str());
    return value ? Utf8ToWide(value) : std::wstring();
}

std::wstring ReadHostIniFileNameValue() { return std::wstring(); }

bool ExpandEnvironment(const std::wstring&, std::wstring&) { return false; }

bool FileExists(const std::wstring& path) {
    std::string native = WideToUtf8(path);
    std::replace(native.begin(), native.end(), '\\', '/');
    struct stat info;
    return stat(native.c_str(), &info) == 0;
}

std::wstring ReadIniString(const std::wstring&, const wchar_t*, const wchar_t*, size_t) { return std::wstring(); }

bool WriteIniString(const std::wstring&, const wchar_t*, const wchar_t*, const std::wstring&) { return false; }

std::wstring SystemLanguageCode() { return L"en"; }
