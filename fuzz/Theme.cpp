// Fuzz target: a theme file read into a scheme (comment-tolerant reader, include resolution, scope
// matching, colour texts), and its listing from the file's start, which must agree with the whole read.
// The input is written to a theme file of a private folder; the first byte picks whether a second file,
// included by the first, holds the rest of the input too. The folder is made once per process and removed
// with its files when the process ends, so replays leave nothing behind.
#include "appearance/Theme.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

const char* const kFileNames[] = {"theme.json", "included.json"};

// A folder of its own under the temporary folder, removed with the files written into it.
struct PrivateFolder {
    std::string path;  // ends in "/"; empty when none could be made
    PrivateFolder() {
        const char* temp = getenv("TMPDIR");
        std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/kestrana-fuzz-theme-XXXXXX";
        if (mkdtemp(pattern.data())) path = pattern + "/";
    }
    ~PrivateFolder() {
        if (path.empty()) return;
        for (const char* name : kFileNames) unlink((path + name).c_str());
        rmdir(path.c_str());
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
};

const std::string& Folder() {
    static const PrivateFolder folder;
    return folder.path;
}

void Write(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string& folder = Folder();
    if (folder.empty()) return 0;
    const std::string theme = folder + kFileNames[0];
    Write(theme, text);
    Write(folder + kFileNames[1], (data[0] & 1) ? text : std::string_view("{}"));
    const std::wstring path(theme.begin(), theme.end());
    const auto scheme = LoadScheme(path);
    if (scheme) {
        for (uint32_t color : scheme->tokenColors) (void)color;
    }
    // The listing reads the start of the file only; of a file no longer than that start it must say what
    // the whole read says.
    SchemeEntry entry;
    size_t budget = kMaxThemeListingBytes;
    ThemeListWork work;
    const bool listed = ReadSchemeEntry(path, entry, budget, work);
    if (text.size() <= kThemeHeadBytes &&
        (listed != bool(scheme) || (scheme && (entry.name != scheme->name || entry.dark != scheme->dark)))) {
        __builtin_trap();
    }
    uint32_t color = 0;
    (void)ParseThemeColor(text, 0x123456, color);
    (void)SplitScopeList(text);
    return 0;
}
