// Fuzz target: a theme file read into a scheme (comment-tolerant reader, include resolution, scope
// matching, colour texts). The input is written to a theme file of a private folder; the first byte picks
// whether a second file, included by the first, holds the rest of the input too.
#include "appearance/Theme.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/kestrana-fuzz-theme-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return folder;
}

void Write(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string folder = Folder();
    Write(folder + "theme.json", text);
    Write(folder + "included.json", (data[0] & 1) ? text : std::string_view("{}"));
    const std::wstring wide(folder.begin(), folder.end());
    if (auto scheme = LoadScheme(wide + L"theme.json")) {
        for (uint32_t color : scheme->tokenColors) (void)color;
    }
    uint32_t color = 0;
    (void)ParseThemeColor(text, 0x123456, color);
    (void)SplitScopeList(text);
    return 0;
}
