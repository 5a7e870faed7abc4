// RealMarkdown.h - the real Markdown the viewer benchmarks take as their argument (the file
// scripts/bench.sh gathers), read whole and cut at a line end to the sizes they measure.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace real_markdown {

// The file's bytes; a Unix path is read through wine's Z: drive. Empty when it cannot be read.
inline std::string ReadAll(const char* path) {
    std::string p = path;
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The start of the text up to a line end at about the size; the whole text when it is shorter.
inline std::string Cut(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    const size_t end = text.find('\n', bytes);
    return text.substr(0, end == std::string::npos ? text.size() : end + 1);
}

}  // namespace real_markdown
