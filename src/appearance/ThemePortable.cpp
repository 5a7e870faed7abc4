// Stand-in for the file system side of theme and language files in the native sanitizer build (POSIX files,
// paths in UTF-8), so that their readers run under AddressSanitizer and libFuzzer.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cwctype>

#include "appearance/Theme.h"
#include "document/TextFile.h"

namespace {

// Closes the stream on every return path, so the early returns after fopen leave nothing open; a
// null handle from a failed open is allowed.
struct File {
    FILE* file;
    ~File() {
        if (file) std::fclose(file);
    }
};

// Closes the directory on every return from the listing loops; a null handle from a failed opendir
// is allowed.
struct Dir {
    DIR* dir;
    ~Dir() {
        if (dir) closedir(dir);
    }
};

// Theme paths are joined with the Windows separator; the native file system wants '/'.
std::string NativePath(const std::wstring& path) {
    std::string utf8 = WideToUtf8(path);
    for (char& c : utf8) {
        if (c == '\\') c = '/';
    }
    return utf8;
}

}  // namespace

// Only regular files pass the stat check, and the size is checked before opening, so a larger file
// is never read at all.
bool ReadFileUpTo(const std::wstring& path, size_t maxBytes, std::string& bytes) {
    const std::string native = NativePath(path);
    struct stat info;
    if (stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (static_cast<unsigned long long>(info.st_size) > maxBytes) return false;
    File file{std::fopen(native.c_str(), "rb")};
    if (!file.file) return false;
    bytes.assign(static_cast<size_t>(info.st_size), '\0');
    // One fread must fill the whole buffer: a file that shrank between stat and read comes up
    // short and fails.
    return std::fread(bytes.data(), 1, bytes.size(), file.file) == bytes.size();
}

bool ReadFileHead(const std::wstring& path, size_t maxBytes, std::string& bytes, uint64_t& fileSize) {
    const std::string native = NativePath(path);
    struct stat info;
    if (stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    fileSize = static_cast<uint64_t>(info.st_size);
    File file{std::fopen(native.c_str(), "rb")};
    if (!file.file) return false;
    // The buffer is the smaller of the file size and maxBytes: a 200000-byte file with a
    // 65536-byte head gives 65536 bytes and fileSize 200000.
    bytes.assign(static_cast<size_t>(std::min<uint64_t>(fileSize, maxBytes)), '\0');
    return std::fread(bytes.data(), 1, bytes.size(), file.file) == bytes.size();
}

bool FileAtMost(const std::wstring& path, uint64_t maxBytes) {
    struct stat info;
    // errno is read straight after the failed stat: a missing file, or a path whose parent is no
    // directory, counts as at most maxBytes; any other failure gives false.
    if (stat(NativePath(path).c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
    return static_cast<uint64_t>(info.st_size) <= maxBytes;
}

std::wstring GetModulePath() {
    char buffer[4096];
    // readlink writes no terminator, so the length it returns bounds the string; one byte is kept
    // spare, and a failure gives an empty path.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return length > 0 ? Utf8ToWide(std::string(buffer, size_t(length))) : std::wstring();
}

// Relative to the working directory, so folders joined to it are looked up from wherever the
// process runs.
std::wstring GetModuleFolder() { return L"./"; }

std::vector<std::wstring> ListFileNames(const std::wstring& folder, const std::wstring& extension, size_t maxFiles) {
    std::vector<std::wstring> names;
    Dir dir{opendir(NativePath(folder).c_str())};
    if (!dir.dir) return names;
    const std::string suffix = WideToUtf8(extension);
    while (names.size() < maxFiles) {
        const dirent* entry = readdir(dir.dir);
        if (!entry) break;
        const std::string name = entry->d_name;
        // The suffix match is case-sensitive: "a.json" matches ".json", "a.JSON" does not.
        if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        struct stat info;
        // Entries that vanished or are directories are skipped without counting toward maxFiles.
        if (stat((NativePath(folder) + name).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        names.push_back(Utf8ToWide(name));
    }
    return names;
}

std::vector<ThemeFileEntry> FindThemeFiles(const std::wstring& folder, size_t maxFiles) {
    std::vector<ThemeFileEntry> files;
    Dir dir{opendir(NativePath(folder).c_str())};
    if (!dir.dir) return files;
    while (files.size() < maxFiles) {
        const dirent* entry = readdir(dir.dir);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        const std::wstring path = folder + Utf8ToWide(name);
        struct stat info;
        if (stat(NativePath(path).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        // Seconds and nanoseconds become 100-nanosecond ticks, kept to their low 32 bits: tv_sec 1
        // with tv_nsec 500 gives 10000005.
        const uint64_t stamp = uint64_t(info.st_mtim.tv_sec) * 10000000u + uint64_t(info.st_mtim.tv_nsec) / 100u;
        files.push_back(ThemeFileEntry{path, uint32_t(stamp), uint64_t(info.st_size)});
    }
    return files;
}

int CompareNamesIgnoringCase(const std::wstring& a, const std::wstring& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // towupper maps each wide character alone under the current locale; when one name is a
        // prefix of the other, the shorter sorts first, so "ab" comes before "abc".
        const wint_t x = std::towupper(wint_t(a[i])), y = std::towupper(wint_t(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
