// RealMarkdown.h - the real Markdown the viewer benchmarks take as their argument (the file
// scripts/bench.sh gathers), read whole and cut at a line end to the sizes they measure.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// The sizes in MB the benchmarks cut the text to: 1, 2, 4 and 10 below the largest, then the largest.
inline std::vector<int> Sizes(int maxMb) {
    std::vector<int> sizes;
    for (int mb : {1, 2, 4, 10})
        if (mb < maxMb) sizes.push_back(mb);
    sizes.push_back(maxMb);
    return sizes;
}

}  // namespace real_markdown
