// Stand-in for the platform side of language files in the native sanitizer build (POSIX files and
// environment, paths in UTF-8). There is no host, registry or ini file here: the settings read as empty,
// writes fail, and the interface language is English.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "appearance/Language.h"
#include "document/TextFile.h"

namespace {

// Closes the file when the scope ends, on every return path.
struct File {
    FILE* file;
    ~File() {
        if (file) std::fclose(file);
    }
};

// Closes the directory listing when the scope ends, on every return path.
struct Dir {
    DIR* dir;
    ~Dir() {
        if (dir) closedir(dir);
    }
};

// Paths are joined with the Windows separator; the native file system wants '/'.
std::string NativePath(const std::wstring& path) {
    std::string utf8 = WideToUtf8(path);
    for (char& c : utf8) {
        if (c == '\\') c = '/';
    }
    return utf8;
}

std::wstring ExecutablePath() {
    char buffer[4096];
    // readlink writes no terminator, so the returned length bounds the string; a failure gives an
    // empty path.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? Utf8ToWide(std::string(buffer, size_t(length))) : std::wstring();
}

}  // namespace

bool ReadLanguageBytes(const std::wstring& path, std::string& bytes) {
    const std::string native = NativePath(path);
    struct stat info;
    // Only regular files are read, and the size is checked before any memory is set aside.
    if (stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (static_cast<unsigned long long>(info.st_size) > kMaxLanguageFileBytes) return false;
    File file{std::fopen(native.c_str(), "rb")};
    if (!file.file) return false;
    bytes.assign(static_cast<size_t>(info.st_size), '\0');
    // A zero-length file succeeds with no bytes; a short read fails.
    return std::fread(bytes.data(), 1, bytes.size(), file.file) == bytes.size();
}

std::vector<std::wstring> ListLanguageFileNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    Dir dir{opendir(NativePath(folder).c_str())};
    if (!dir.dir) return names;
    while (const dirent* entry = readdir(dir.dir)) {
        const std::string name = entry->d_name;
        // The ".lng" suffix is matched case-sensitively here.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lng") != 0) continue;
        struct stat info;
        // folder is expected to end with a separator, as pluginDirectory does; directories and
        // entries whose stat fails are skipped.
        if (stat((NativePath(folder) + name).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        names.push_back(Utf8ToWide(name));
    }
    return names;
}

// The native build has no plug-in module, so the executable stands for it.
std::wstring PluginModulePath() { return ExecutablePath(); }

std::wstring HostExecutableFolder() {
    const std::wstring path = ExecutablePath();
    const size_t cut = path.find_last_of(L"\\/");
    // The folder without its trailing separator; empty when the path has none, which a failed
    // readlink also gives.
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::wstring ReadEnvironment(const wchar_t* name) {
    const char* value = std::getenv(WideToUtf8(name).c_str());
    return value ? Utf8ToWide(value) : std::wstring();
}

// There is no registry here, so the host's ini name is always empty.
std::wstring ReadHostIniFileNameValue() { return std::wstring(); }

// Always fails, so nothing is ever expanded.
bool ExpandEnvironment(const std::wstring&, std::wstring&) { return false; }

bool FileExists(const std::wstring& path) {
    struct stat info;
    return stat(NativePath(path).c_str(), &info) == 0;
}

// Settings always read as empty, and every write below fails.
std::wstring ReadIniString(const std::wstring&, const wchar_t*, const wchar_t*, size_t) { return std::wstring(); }

bool WriteIniString(const std::wstring&, const wchar_t*, const wchar_t*, const std::wstring&) { return false; }

// The interface language is always English here.
std::wstring SystemLanguageCode() { return L"en"; }
